/*
 * Draws a combo-box-like control by hand and opens a QMenu of its choices on demand. A click, a
 * key or an accessibility action leads to showChoices(), whose menu reports an index to pick();
 * the arrow, Home and End keys reach pick() without the menu. pick() makes the index current and
 * then emits activated(), whereas setCurrentIndex() called directly changes the choice without
 * that signal. Sizing, painting and the menu are static functions that take what they need as
 * arguments, so the widget and lists that paint the control in their rows share one look.
 */
#include "widgets/choice_dropdown.h"

#include <qdrawutil.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>

#include "widgets/accessibility.h"

namespace brivanta::widgets {

namespace {

// The measures of the borderless combo boxes this stands in for: a 16 px drop button, the text
// field 4 px in from the left and 5 px short of the button (a longer text is cut there), and a
// width of the longest text plus 19 px, which cuts the last pixels of the longest: kept, so
// that the rows look as they did.
constexpr int kButtonWidth = 16;
constexpr int kFieldLeft = 4;
constexpr int kFieldRight = 5;

// What assistive technology sees: a combo box whose value is the current choice.
class ChoiceDropdownAccessible : public QAccessibleWidget, public ClickEquivalent {
 public:
  explicit ChoiceDropdownAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ComboBox) {
    addControllingSignal(QStringLiteral("activated(int)"));
  }
  // The cast holds because dropdownFactory makes this interface only for objects matched as
  // ChoiceDropdown.
  ChoiceDropdown* dropdown() const { return static_cast<ChoiceDropdown*>(widget()); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return dropdown()->currentText();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& name) override {
    if (name == showMenuAction() || name == pressAction()) dropdown()->showChoices();
  }
};

// Qt offers the factory each class name up an object's inheritance chain, so subclasses match
// through their base. Returning null lets other factories try.
QAccessibleInterface* dropdownFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(ChoiceDropdown::staticMetaObject.className()) && object && object->isWidgetType())
    return new ChoiceDropdownAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

ChoiceDropdown::ChoiceDropdown(QWidget* parent) : QWidget(parent) {
  // A static local is initialised once per process, so the factory is installed with the first
  // dropdown and not again for each later one.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(dropdownFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The first choice becomes current by itself, with no activated(). The same happens to a choice
// list added to after clearCurrent(), so a caller that wants the placeholder clears after the last
// addChoice().
void ChoiceDropdown::addChoice(const QString& text, const QString& value) {
  m_choices.append({text, value});
  if (m_current < 0) m_current = 0;
  m_hint = QSize();
  updateGeometry();
  update();
}

QString ChoiceDropdown::choiceText(int index) const {
  return index >= 0 && index < m_choices.size() ? m_choices[index].text : QString();
}

QString ChoiceDropdown::currentValue() const {
  return m_current >= 0 && m_current < m_choices.size() ? m_choices[m_current].value : QString();
}

// Out-of-range and unchanged indexes return early, so neither a repaint nor an accessibility event
// is spent on them.
void ChoiceDropdown::setCurrentIndex(int index) {
  // -1 leaves no choice current, as a combo box does: the placeholder shows.
  if (index < -1 || index >= m_choices.size() || index == m_current) return;
  m_current = index;
  update();
  QAccessibleValueChangeEvent event(this, currentText());
  QAccessible::updateAccessibility(&event);
}

void ChoiceDropdown::setTextColour(const QColor& colour) {
  m_colour = colour;
  update();
}

// With a widest text of 80 px the width is 80 + 3 + 16 = 99. The line counts as at least 14 px, so
// the height is never below 16, even with no texts.
QSize ChoiceDropdown::sizeFor(const QFont& font, const QStringList& texts) {
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
  const int lineHeight = std::max(14, qCeil(QFontMetricsF(font).height()));
  return QSize(widest + 3 + kButtonWidth, lineHeight + 2);
}

// For a rect at x 0, 100 px wide, the field starts at 4 and is 100 - 16 - 4 - 5 = 75 wide; the
// final inset makes that x 5 and width 73.
QRect ChoiceDropdown::textRect(const QRect& rect) {
  return QRect(rect.left() + kFieldLeft, rect.top(), rect.width() - kButtonWidth - kFieldLeft - kFieldRight,
               rect.height())
      .adjusted(1, 0, -1, 0);
}

QSize ChoiceDropdown::sizeHint() const {
  // Measured once and kept: addChoice() and changeEvent() reset the hint to an invalid size, which
  // makes the next call measure again.
  if (!m_hint.isValid()) {
    QStringList texts;
    for (const Choice& c : m_choices) texts << c.text;
    m_hint = sizeFor(font(), texts);
  }
  return m_hint;
}

void ChoiceDropdown::paintControl(QPainter& painter, const QWidget& owner, const QRect& rect, const QFont& font,
                                  const QString& text, const QColor& colour, const QColor& textColour, bool focused,
                                  bool focusTint) {
  // The painter may be a list's, in the middle of a row: save and restore keep the font, pen and
  // clip set here from leaking into what it draws next.
  painter.save();
  const QPalette& pal = owner.palette();
  painter.fillRect(rect, pal.brush(QPalette::Base));
  if (focusTint) {
    // Keyboard users must see where they are: a tint in the text's colour, as buttons show it.
    QColor tint = colour.isValid() ? colour : pal.color(QPalette::ButtonText);
    tint.setAlphaF(0.12);
    painter.fillRect(rect, tint);
  }
  // A raised drop button along the right side with the style's down arrow.
  const QRect button(rect.right() + 1 - kButtonWidth, rect.top(), kButtonWidth, rect.height());
  QPalette shades(pal);
  // Light and Button trade places for the frame's shading only; the face is filled with the
  // unswapped Button brush passed separately.
  shades.setColor(QPalette::Button, pal.color(QPalette::Light));
  shades.setColor(QPalette::Light, pal.color(QPalette::Button));
  qDrawWinButton(&painter, button, shades, false, &pal.brush(QPalette::Button));
  QStyleOption arrow;
  arrow.initFrom(&owner);
  arrow.rect = button.adjusted(3, 3, -3, -3);
  // Only the enabled flag survives from the owner's state. An owner painting many rows would
  // otherwise pass its own focus or hover to each arrow; focus comes from the argument instead.
  arrow.state &= QStyle::State_Enabled;
  if (focused) arrow.state |= QStyle::State_HasFocus;
  if (colour.isValid()) arrow.palette.setColor(QPalette::ButtonText, colour);
  owner.style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, &owner);

  const QRect field = textRect(rect);
  // Intersecting keeps any clip the caller had already set, and the field is what cuts a long text
  // before it runs under the button.
  painter.setClipRect(field.adjusted(-1, 0, 1, 0), Qt::IntersectClip);
  painter.setFont(font);
  painter.setPen(textColour);
  painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter, text);
  painter.restore();
}

void ChoiceDropdown::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& pal = palette();
  // The placeholder's colour wins over a set text colour. m_colour is still passed on by itself,
  // since it also colours the arrow and the focus tint.
  QColor pen = m_colour.isValid() ? m_colour : pal.color(QPalette::ButtonText);
  if (m_current < 0 && !m_placeholder.isEmpty()) pen = pal.color(QPalette::PlaceholderText);
  const QString shown = m_current < 0 ? m_placeholder : currentText();
  paintControl(painter, *this, rect(), font(), shown, m_colour, pen, hasFocus(), hasFocus() && m_keyboardFocus);
}

void ChoiceDropdown::focusInEvent(QFocusEvent* event) {
  // Shown for focus reached from the keyboard only: a click already says where the user is.
  // Back from its own menu, it keeps what it showed before.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::PopupFocusReason)
    m_keyboardFocus =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
  QWidget::focusInEvent(event);
}

void ChoiceDropdown::focusOutEvent(QFocusEvent* event) {
  // A menu of its own taking focus leaves the control focused in the user's eyes.
  if (event->reason() != Qt::PopupFocusReason) m_keyboardFocus = false;
  QWidget::focusOutEvent(event);
}

// The menu deletes itself on closing, and its action group with it, so a caller that keeps the
// result needs a guarded pointer such as QPointer. popup() returns at once and `picked` runs
// later; `parent` is the connection's context, so nothing is called after it is destroyed. A
// `current` of -1 checks no entry.
QMenu* ChoiceDropdown::popupChoices(QWidget* parent, const QStringList& texts, int current, const QPoint& at,
                                    int width, std::function<void(int)> picked) {
  auto* menu = new QMenu(parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto* group = new QActionGroup(menu);
  QAction* currentAction = nullptr;
  for (int i = 0; i < texts.size(); ++i) {
    QAction* action = menu->addAction(texts[i]);
    action->setCheckable(true);
    action->setChecked(i == current);
    group->addAction(action);
    if (i == current) currentAction = action;
    QObject::connect(action, &QAction::triggered, parent, [picked, i] { picked(i); });
  }
  menu->setMinimumWidth(width);
  menu->popup(at, nullptr);
  // Makes the arrow keys start from the current choice instead of the top of the menu.
  if (currentAction) menu->setActiveAction(currentAction);
  return menu;
}

void ChoiceDropdown::showChoices() {
  // A closed menu may still await deletion, so visibility is tested as well as the pointer: it
  // doesn't block opening a new one.
  if (m_choices.isEmpty() || (m_menu && m_menu->isVisible())) return;
  QStringList texts;
  for (const Choice& c : m_choices) texts << c.text;
  m_menu = popupChoices(this, texts, m_current, mapToGlobal(QPoint(0, height())), width(), [this](int i) { pick(i); });
}

QMenu* ChoiceDropdown::choicesMenu() const { return m_menu; }

// activated() is emitted even when the menu entry picked was already current; the new index is set
// first, so receivers read the new value.
void ChoiceDropdown::pick(int index) {
  setCurrentIndex(index);
  emit activated(index);
}

void ChoiceDropdown::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  showChoices();
}

// Home and End become steps relative to the current index: with four choices and index 1 current,
// End steps 3 - 1 = 2 and lands on 3. With none current (-1), Down and Home both land on 0, while
// Up gives -2 and is ignored. There is no wrapping at the ends, and a step of 0 reports nothing.
void ChoiceDropdown::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
      showChoices();
      return;
    case Qt::Key_Up:
      if (alt) return showChoices();
      step = -1;
      break;
    case Qt::Key_Down:
      if (alt) return showChoices();
      step = 1;
      break;
    case Qt::Key_Home:
      step = -m_current;
      break;
    case Qt::Key_End:
      step = int(m_choices.size()) - 1 - m_current;
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  const int next = m_current + step;
  if (step != 0 && next >= 0 && next < m_choices.size()) pick(next);
}

void ChoiceDropdown::changeEvent(QEvent* event) {
  // The cached hint was measured with the former font or style, so the layout must ask for it
  // again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    m_hint = QSize();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

}  // namespace brivanta::widgets
