/*
 * Draws a pill of equal segments and lets the mouse, the Left and Right keys and a screen reader
 * pick one. All three go through choose(), which turns down a locked control or an index out of
 * range, has setCurrent() store and announce the value, then emits chosen. Calling setCurrent()
 * directly changes the value without that signal, even while locked. Painting, hit testing and the
 * accessible segments all take their geometry from segmentRect(), so they agree on where a segment
 * is.
 */
#include "widgets/segmented_choice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "theme/app_theme.h"
#include "widgets/accessibility.h"

namespace brivanta::widgets {

using theme::AppTheme;

namespace {

// One segment: a radio button of the group, chosen by its press or toggle as by a click.
class SegmentAccessible : public DrawnPartAccessible, public ClickEquivalent {
 public:
  SegmentAccessible(SegmentedChoice* choice, int index) : DrawnPartAccessible(choice), m_choice(choice), m_index(index) {}
  // A reader may hold this interface after the control is gone; the guarded pointer is null by
  // then, and the other methods check here before they use it.
  bool isValid() const override { return m_choice && m_index < m_choice->count(); }
  QString text(QAccessible::Text t) const override {
    return isValid() && t == QAccessible::Name ? m_choice->label(m_index) : QString();
  }
  QRect rect() const override {
    if (!isValid()) return {};
    // Rounds outwards to whole pixels, so neighbours can overlap by one: a segment from 100.5 to
    // 200.5 is reported as 100 to 201.
    const QRect r = m_choice->segmentRect(m_index).toAlignedRect();
    return QRect(m_choice->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::RadioButton; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid() || !m_choice->isVisible()) {
      s.invisible = true;
      return s;
    }
    s.checkable = true;
    s.focusable = true;
    s.checked = m_choice->current() == m_index;
    s.disabled = m_choice->isLocked() || !m_choice->isEnabled();
    // The keyboard focus belongs to the control as a whole, so the chosen segment stands for it.
    s.focused = s.checked && m_choice->hasFocus();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The caller gets an untyped pointer and uses it as the action interface, so the cast to that
    // base has to happen here, where the address can still be adjusted.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    return isValid() && !state().disabled ? QStringList{pressAction(), toggleAction()} : QStringList();
  }
  void doAction(const QString& name) override {
    if (isValid() && (name == pressAction() || name == toggleAction())) m_choice->choose(m_index);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<SegmentedChoice> m_choice;
  int m_index;
};

// The control: a radio group whose value is the chosen segment's label.
class SegmentedChoiceAccessible : public QAccessibleWidget {
 public:
  explicit SegmentedChoiceAccessible(SegmentedChoice* choice) : QAccessibleWidget(choice, QAccessible::Grouping) {}
  SegmentedChoice* choice() const { return static_cast<SegmentedChoice*>(widget()); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return choice()->label(choice()->current());
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // Locking leaves the widget enabled for Qt, so the base state does not show it.
    if (choice()->isLocked()) s.disabled = true;
    return s;
  }
  int childCount() const override { return choice()->count(); }
  QAccessibleInterface* child(int index) const override {
    return m_segments.at(index, childCount(), [&] { return new SegmentAccessible(choice(), index); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override { return m_segments.indexOf(child); }
  QAccessibleInterface* childAt(int x, int y) const override { return DrawnParts::under(this, x, y); }
  QAccessibleInterface* focusChild() const override {
    return choice()->hasFocus() ? child(choice()->current()) : nullptr;
  }

 private:
  DrawnParts m_segments;
};

QAccessibleInterface* segmentedFactory(const QString& className, QObject* object) {
  // Qt asks the factory about other classes too; null lets it look further, and the name check is
  // what makes the cast below valid.
  if (className == QLatin1String(SegmentedChoice::staticMetaObject.className()) && object && object->isWidgetType())
    return new SegmentedChoiceAccessible(static_cast<SegmentedChoice*>(object));
  return nullptr;
}

}  // namespace

SegmentedChoice::SegmentedChoice(const QStringList& labels, QWidget* parent) : QWidget(parent), m_labels(labels) {
  // The static runs its initialiser once, so the factory is installed with the first control and
  // not again for later ones.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(segmentedFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(labels.join(QStringLiteral(" / ")));
}

void SegmentedChoice::setCurrent(int index) {
  // Setting the value it already has stops here, so nothing is announced twice.
  if (index < 0 || index >= m_labels.size() || index == m_current) return;
  m_current = index;
  update();
  // A reader hears the new choice: the group's value and the segments' checked states change.
  QAccessibleValueChangeEvent value(this, label(index));
  QAccessible::updateAccessibility(&value);
  // The event carries which flags changed, not their new values; a reader asks state() for those.
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent checked(this, changed);
  QAccessible::updateAccessibility(&checked);
}

void SegmentedChoice::setLocked(bool locked) {
  if (locked == m_locked) return;
  m_locked = locked;
  QAccessible::State changed;
  // Set for locking and unlocking alike, since it only marks the flag that changed.
  changed.disabled = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
  setCursor(locked ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
  update();
}

void SegmentedChoice::choose(int index) {
  if (m_locked || index < 0 || index >= m_labels.size()) return;
  // Choosing the current segment again leaves the value alone but still emits chosen, so a
  // listener must cope with repeats.
  setCurrent(index);
  emit chosen(index);
}

QSize SegmentedChoice::sizeHint() const {
  const QFontMetrics fm(AppTheme::textTheme().labelLarge.font());
  int w = 0;
  // Every segment gets the width of the widest label plus 48 for padding and the check mark: a
  // widest label of 60 and three segments ask for 324.
  for (const QString& l : m_labels) w = std::max(w, fm.horizontalAdvance(l) + 48);
  return QSize(w * static_cast<int>(m_labels.size()), 40);
}

QRectF SegmentedChoice::segmentRect(int index) const {
  // The half-pixel inset puts one-pixel lines on pixel centres, and the minimum of 1 avoids
  // dividing by zero without labels. At a width of 301 with three labels each segment is 100 wide
  // and the second starts at 100.5.
  const qreal w = (width() - 1.0) / std::max<qsizetype>(1, m_labels.size());
  return QRectF(0.5 + index * w, 0.5, w, height() - 1.0);
}

void SegmentedChoice::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (m_locked) p.setOpacity(0.6);
  const QRectF outer = rect().adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath clip;
  clip.addRoundedRect(outer, outer.height() / 2, outer.height() / 2);
  // The chosen segment is filled as a plain rectangle; the clip rounds it at the ends of the pill.
  // It is lifted before the outline, which would otherwise lose the outer half of its pen.
  p.setClipPath(clip);
  const QRectF chosen = segmentRect(m_current);
  p.fillRect(chosen, t.scheme.secondaryContainer);
  p.setClipping(false);
  p.setPen(QPen(t.scheme.outline, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(clip);
  for (int i = 1; i < m_labels.size(); ++i) {
    const qreal x = segmentRect(i).left();
    p.drawLine(QPointF(x, outer.top()), QPointF(x, outer.bottom()));
  }
  p.setFont(t.text->labelLarge.font());
  for (int i = 0; i < m_labels.size(); ++i) {
    p.setPen(i == m_current ? t.scheme.onSecondaryContainer : t.scheme.onSurface);
    p.drawText(segmentRect(i), Qt::AlignCenter, (i == m_current ? QStringLiteral("✓ ") : QString()) + m_labels.at(i));
  }
  if (hasFocus() && !m_locked) {
    p.setPen(QPen(t.components.focus, 2));
    p.drawPath(clip);
  }
}

void SegmentedChoice::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the control hits no segment and changes nothing.
  for (int i = 0; i < m_labels.size(); ++i)
    if (segmentRect(i).contains(event->position())) choose(i);
}

void SegmentedChoice::keyPressEvent(QKeyEvent* event) {
  // There is no wrapping: Left on the first segment asks for -1, which choose() turns down.
  if (event->key() == Qt::Key_Left) choose(m_current - 1);
  else if (event->key() == Qt::Key_Right) choose(m_current + 1);
  else QWidget::keyPressEvent(event);
}

}  // namespace brivanta::widgets
