#pragma once

#include <QLineEdit>
#include <QValidator>

#include <functional>

#include "utils/input_masks.h"

namespace brivanta::widgets {

using MaskFn = std::function<masks::Edit(const QString& text, int cursor)>;

// Rewrites a line edit's text through a mask. As a validator it runs inside the edit, before
// textEdited and textChanged, so every listener sees the masked text only (a textEdited
// handler calling setText would be followed by a textChanged of the unmasked text). It also
// applies to setText: a stored text is shown through the mask.
class MaskValidator : public QValidator {
 public:
  MaskValidator(MaskFn mask, QObject* parent) : QValidator(parent), m_mask(std::move(mask)) {}
  State validate(QString& input, int& pos) const override {
    const masks::Edit out = m_mask(input, pos);
    input = out.text;
    pos = out.cursor;
    return Acceptable;
  }

 private:
  MaskFn m_mask;
};

inline void bindMask(QLineEdit* edit, MaskFn mask) { edit->setValidator(new MaskValidator(std::move(mask), edit)); }

}  // namespace brivanta::widgets
