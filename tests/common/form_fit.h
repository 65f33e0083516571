#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace formfit {

// The visible inputs under `content` that stick out of `viewport` sideways, with where they lie:
// empty when a narrow window shows every input whole.
inline QStringList cutInputs(QWidget* content, QWidget* viewport) {
  if (!content || !viewport) return {QStringLiteral("no form")};
  QList<QWidget*> inputs;
  for (QLineEdit* w : content->findChildren<QLineEdit*>()) inputs << w;
  for (QComboBox* w : content->findChildren<QComboBox*>()) inputs << w;
  for (QAbstractButton* w : content->findChildren<QAbstractButton*>()) inputs << w;
  QStringList cut;
  for (QWidget* w : std::as_const(inputs)) {
    if (!w->isVisibleTo(viewport)) continue;
    const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
    if (r.left() < 0 || r.right() >= viewport->width())
      cut << QStringLiteral("%1 %2 at %3..%4 of %5")
                 .arg(w->metaObject()->className(), w->objectName())
                 .arg(r.left())
                 .arg(r.right())
                 .arg(viewport->width());
  }
  return cut;
}

}  // namespace formfit
