/*
 * Provides a plain text box with a length limit, a handle that changes its height, a counter and
 * an error line. Drags travel from the handle through dragBy() to the state, which clamps the
 * height before it is applied to the box. The limit is enforced where text enters the editor:
 * keys, pasted data and input methods each ask room() first. Each change of the text then
 * refreshes the counter, rechecks a visible error and is passed on as textChanged().
 */
#include "widgets/pricing/resizable_text_field.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "widgets/pricing/pricing_widgets.h"

namespace brivanta::pricing {

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace {

// The strip under the box: a small grey bar; vertical drags resize the box.
class DragHandle : public QWidget {
 public:
  DragHandle(std::function<void(int)> onDrag, QWidget* parent) : QWidget(parent), m_onDrag(std::move(onDrag)) {
    setFixedHeight(20);
    setCursor(Qt::SizeVerCursor);
    setObjectName(u"dragHandle"_s);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF9E9E9E));
    p.drawRoundedRect(QRectF((width() - 40) / 2.0, (height() - 4) / 2.0, 40, 4), 2, 2);
  }
  // Uses screen coordinates because the handle itself moves as the box grows; local ones would
  // shift under the pointer.
  void mousePressEvent(QMouseEvent* e) override { m_lastY = int(e->globalPosition().y()); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const int y = int(e->globalPosition().y());
    // Passes the step since the last move, not the distance from the press, since drag() adds it
    // to the current height.
    m_onDrag(y - m_lastY);
    m_lastY = y;
  }

 private:
  std::function<void(int)> m_onDrag;
  int m_lastY = 0;
};

}  // namespace

ResizableTextFieldState::ResizableTextFieldState(int initialHeight, int minHeight, int maxHeight, int maxLength)
    : m_height(initialHeight), m_min(minHeight), m_max(std::max(minHeight, maxHeight)), m_maxLength(maxLength) {}

void ResizableTextFieldState::drag(int dy) { m_height = std::clamp(m_height + dy, m_min, m_max); }

bool ResizableTextFieldState::counterVisible(int length) const {
  // Compared in integers: 80 % of the limit, without rounding surprises.
  return qint64(length) * 5 >= qint64(m_maxLength) * 4;
}

QString ResizableTextFieldState::counterText(int length) const { return u"%1/%2"_s.arg(length).arg(m_maxLength); }

LimitedPlainTextEdit::LimitedPlainTextEdit(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLength(maxLength) {}

int LimitedPlainTextEdit::room() const {
  // Selected text counts as free because an insertion replaces it: a full field of 10 with 3
  // selected has room for 3.
  const int selected = int(textCursor().selectedText().size());
  return m_maxLength - int(toPlainText().size()) + selected;
}

void LimitedPlainTextEdit::keyPressEvent(QKeyEvent* e) {
  const QString text = e->text();
  const bool inserts = !text.isEmpty() && text.at(0).isPrint();
  // Return carries a control character, not a printable one, so it is tested apart and takes one
  // place. Backspace and Delete fail both tests and still work in a full field.
  const bool newline = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if ((inserts || newline) && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
      room() < (newline ? 1 : int(text.size()))) {
    // Accepting the swallowed key keeps it from travelling on to the parent widget.
    e->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

void LimitedPlainTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  const int free = room();
  if (free <= 0) return;
  // Inserts what fits and drops the rest, as plain text; insertText() replaces the selection that
  // room() counted as free.
  textCursor().insertText(source->text().left(free));
  ensureCursorVisible();
}

void LimitedPlainTextEdit::inputMethodEvent(QInputMethodEvent* e) {
  if (!e->commitString().isEmpty() && room() < int(e->commitString().size())) {
    QInputMethodEvent cut(e->preeditString(), e->attributes());
    // left() returns the whole string for a negative count, hence the floor of 0. Preedit text
    // passes uncut because it is not yet part of the document.
    cut.setCommitString(e->commitString().left(std::max(0, room())), e->replacementStart(), e->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
    return;
  }
  QPlainTextEdit::inputMethodEvent(e);
}

ResizableTextField::ResizableTextField(const QString& text, Validator validator, int initialHeight, int minHeight,
                                       int maxHeight, int maxLength, QWidget* parent)
    : QWidget(parent), m_state(initialHeight, minHeight, maxHeight, maxLength), m_validator(std::move(validator)) {
  const auto& s = AppTheme::current(parent).scheme;
  // As tall as the box the user dragged to, whatever room the form offers.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_edit = new LimitedPlainTextEdit(maxLength, this);
  m_edit->setPlainText(text.left(maxLength));
  m_edit->setFixedHeight(m_state.height());
  column->addWidget(m_edit);
  m_handle = new DragHandle([this](int dy) { dragBy(dy); }, this);
  column->addWidget(m_handle);
  auto* below = new QHBoxLayout;
  m_error = makeLabel(QString(), this, 11);
  setTextColour(m_error, s.error);
  m_error->setVisible(false);
  below->addWidget(m_error, 1);
  m_counter = makeLabel(QString(), this, 11);
  m_counter->setObjectName(u"lengthCounter"_s);
  below->addWidget(m_counter, 0, Qt::AlignRight);
  column->addLayout(below);
  // Connected after the opening text is set, so that text emits no textChanged(); the counter
  // therefore needs its own first refresh below.
  connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
    refreshCounter();
    // Rechecks only while an error shows: the message goes once the text is right, but none
    // appears before validate() is first called from outside.
    if (m_error->isVisible()) validate();
    emit textChanged(m_edit->toPlainText());
  });
  refreshCounter();
}

bool ResizableTextField::validate() {
  // Without a validator any text passes.
  const auto error = m_validator ? m_validator(text()) : std::nullopt;
  m_error->setText(error.value_or(QString()));
  m_error->setVisible(error.has_value());
  return !error;
}

void ResizableTextField::dragBy(int dy) {
  m_state.drag(dy);
  m_edit->setFixedHeight(m_state.height());
}

void ResizableTextField::refreshCounter() {
  const auto& s = AppTheme::current(this).scheme;
  const int length = int(m_edit->toPlainText().size());
  m_counter->setVisible(m_state.counterVisible(length));
  m_counter->setText(m_state.counterText(length));
  setTextColour(m_counter, m_state.atLimit(length) ? s.error : s.onSurfaceVariant);
}

}  // namespace brivanta::pricing
