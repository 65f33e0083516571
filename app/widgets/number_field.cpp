#include "widgets/number_field.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include "theme/app_theme.h"
#include "widgets/input_field.h"

namespace brivanta::widgets {

namespace {

bool holds(QLayoutItem* item, const QWidget* w) {
  if (item->widget() == w) return true;
  if (QLayout* inner = item->layout())
    for (int i = 0; i < inner->count(); ++i)
      if (holds(inner->itemAt(i), w)) return true;
  return false;
}

// The deepest column (a top-to-bottom box) of `layout` that holds `w` in a row, and the place
// right under that row.
std::optional<std::pair<QBoxLayout*, int>> columnSlot(QLayout* layout, const QWidget* w) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (!holds(item, w)) continue;
    if (QLayout* inner = item->layout())
      if (auto deeper = columnSlot(inner, w)) return deeper;
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (box && box->direction() == QBoxLayout::TopToBottom) return std::make_pair(box, i + 1);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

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

void NumberField::setKind(numbers::Kind kind) {
  if (kind == m_kind || !m_edit) return;
  m_kind = kind;
  const numbers::Reading r = numbers::readTyped(kind, m_edit->text());
  const std::optional<qint64> units = r.refused() ? std::nullopt : r.units;
  if (r.refused()) write(QString(), 0);
  setError(r.error);
  if (units != m_units) {
    m_units = units;
    emit edited(m_units);
  }
}

void NumberField::setRefusalLabel(QLabel* label) {
  if (m_label && m_ownLabel) m_label->deleteLater();
  m_label = label;
  m_ownLabel = m_floating = false;
  showError();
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
  if (watched == m_edit && m_floating && m_label &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show ||
       event->type() == QEvent::Hide))
    placeFloating();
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
  showError();
  emit errorChanged(error);
}

void NumberField::showError() {
  if (!m_edit) return;
  auto* field = qobject_cast<InputField*>(m_edit->parentWidget());
  if (!m_label && field && field->lineEdit() == m_edit) {
    // The field's own error line; another check's message there is left alone.
    if (!m_error.isEmpty()) field->setErrorText(m_error);
    else if (!m_shownOnField.isEmpty() && field->errorText() == m_shownOnField) field->setErrorText(QString());
    m_shownOnField = m_error;
    return;
  }
  if (!m_label && m_error.isEmpty()) return;
  QLabel* label = m_label ? m_label.data() : ownLabel();
  label->setText(m_error);
  if (m_ownLabel)
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::AppTheme::current(m_edit).scheme.error.name()));
  label->setVisible(!m_error.isEmpty() && (!m_floating || m_edit->isVisible()));
  if (m_edit->accessibleDescription().isEmpty() || m_edit->accessibleDescription() == m_lastDescription) {
    m_edit->setAccessibleDescription(m_error);
    m_lastDescription = m_error;
  }
  if (m_floating) placeFloating();
}

// The field's own line under it: in the nearest column that holds the field (or the row it
// stands in), else floating under it over what is below.
QLabel* NumberField::ownLabel() {
  auto* label = new QLabel;
  label->setObjectName(QStringLiteral("numberRefusal"));
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPixelSize(12);
  label->setFont(font);
  m_label = label;
  m_ownLabel = true;
  QWidget* row = m_edit;
  for (int up = 0; up < 3 && row && !row->isWindow(); ++up, row = row->parentWidget()) {
    QWidget* parent = row->parentWidget();
    if (!parent || !parent->layout()) continue;
    if (const auto slot = columnSlot(parent->layout(), row)) {
      label->setParent(parent);
      slot->first->insertWidget(slot->second, label);
      return label;
    }
  }
  m_floating = true;
  label->setParent(m_edit->window());
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setAutoFillBackground(true);
  return label;
}

void NumberField::placeFloating() {
  QWidget* window = m_edit->window();
  const bool show = !m_error.isEmpty() && m_edit->isVisible();
  m_label->setVisible(show);
  if (!show) return;
  const QPoint at = m_edit->mapTo(window, QPoint(0, m_edit->height() + 2));
  const int width = qMin(qMax(m_edit->width(), 220), window->width() - at.x());
  m_label->setFixedWidth(qMax(80, width));
  m_label->adjustSize();
  m_label->move(at);
  m_label->raise();
}

}  // namespace brivanta::widgets
