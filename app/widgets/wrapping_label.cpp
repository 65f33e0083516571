/*
 * A text label with word wrapping switched on at construction.
 */
#include "widgets/wrapping_label.h"

namespace brivanta::widgets {

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : TextLabel(text, parent) { setWordWrap(true); }

}  // namespace brivanta::widgets
