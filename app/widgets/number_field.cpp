#include "widgets/number_field.h"

#include <QEvent>
#include <QLineEdit>
#include <QToolTip>

namespace brivanta::widgets {

NumberField::NumberField(QLineEdit* edit, numbers::Kind kind) : QObject(edit), m_edit(edit), m_kind(kind) {
  setObjectName(QStringLiteral("numberField"));
  edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  const numbers::Reading r = numbers::readTyped(kind, edit->text());
  if (!r.refused()) m_units = r.units;
  m_lastText = edit->text();
  // textChanged, not textEdited: a text set by assistive technology or a paste is read as typing is.
  connect(edit, &QLineEdit::textChanged, this, &NumberField::onTextChanged);
  connect(edit, &QLineEdit::editingFinished, this, &NumberField::settle);
  edit->installEventFilter(this);
}

NumberField* NumberField::attach(QLineEdit* edit, numbers::Kind kind) {
  if (NumberField* existing = of(edit)) return existing;
  return new NumberField(edit, kind);
}

NumberField* NumberField::of(const QLineEdit* edit) {
  return edit ? edit->findChild<NumberField*>(QStringLiteral("numberField"), Qt::FindDirectChildrenOnly) : nullptr;
}

void NumberField::setUnits(std::optional<qint64> units) {
  m_units = units;
  setError(QString());
  settle();
}

void NumberField::onTextChanged(const QString& text) {
  if (m_writing || !m_edit) return;
  const numbers::Reading r = numbers::readTyped(m_kind, text);
  if (r.refused()) {
    // Undone, the caret back where the refused characters went in.
    const int cursor = qBound(0, m_edit->cursorPosition() - int(text.size() - m_lastText.size()), int(m_lastText.size()));
    write(m_lastText, cursor);
    setError(r.error);
    return;
  }
  setError(QString());
  m_lastText = text;
  if (r.units == m_units) return;
  m_units = r.units;
  emit edited(m_units);
}

// Shown in the display form once the user leaves the field; with the focus, without thousands
// points. An empty field stays empty unless it shows zero.
void NumberField::settle() {
  if (!m_edit) return;
  const bool editing = m_edit->hasFocus();
  std::optional<qint64> shown = m_units;
  if (!shown && m_emptyShowsZero && !editing) shown = 0;
  // A zero is cleared for typing, so that a digit typed at its end is the amount's first.
  if (editing && shown == 0) shown.reset();
  const QString text = !shown ? QString() : editing ? numbers::editingText(m_kind, *shown) : numbers::displayText(m_kind, *shown);
  if (text != m_edit->text()) write(text, int(text.size()));
  else m_lastText = text;
}

bool NumberField::eventFilter(QObject* watched, QEvent* event) {
  // Focus changes settle the text whether or not the line edit reports the editing finished.
  if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) settle();
  return QObject::eventFilter(watched, event);
}

void NumberField::write(const QString& text, int cursor) {
  m_writing = true;
  m_edit->setText(text);
  m_edit->setCursorPosition(cursor);
  m_writing = false;
  m_lastText = text;
}

void NumberField::setError(const QString& error) {
  if (error == m_error) return;
  m_error = error;
  m_edit->setProperty("inputError", error);
  m_edit->setToolTip(error);
  if (!error.isEmpty() && m_edit->isVisible())
    QToolTip::showText(m_edit->mapToGlobal(QPoint(0, m_edit->height())), error, m_edit);
  emit errorChanged(error);
}

}  // namespace brivanta::widgets
