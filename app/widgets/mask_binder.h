#pragma once

#include <QLineEdit>

#include <functional>

#include "utils/input_masks.h"

namespace brivanta::widgets {

using MaskFn = std::function<masks::Edit(const QString& text, int cursor)>;

// Reformats what the user types in `edit`. setText does not emit textEdited (no loop) but does
// emit textChanged, so listeners of textChanged see the masked text only.
inline void bindMask(QLineEdit* edit, MaskFn mask) {
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, mask = std::move(mask)](const QString& text) {
    const masks::Edit out = mask(text, edit->cursorPosition());
    if (out.text == text) return;
    edit->setText(out.text);
    edit->setCursorPosition(out.cursor);
  });
}

}  // namespace brivanta::widgets
