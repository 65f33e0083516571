#pragma once

#include "widgets/text_label.h"

namespace brivanta::widgets {

// A word-wrapped TextLabel: nested box layouts ask it its height for the same few widths many
// times in one pass, each answered from its text shaped once.
class WrappingLabel : public TextLabel {
 public:
  explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);
};

}  // namespace brivanta::widgets
