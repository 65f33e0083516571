#include "widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace brivanta::widgets {

namespace {

// A control whose value the wheel steps. Scroll bars are how a form scrolls, so they keep it.
bool stepsByWheel(const QWidget* w) {
  if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
  return qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w);
}

class WheelGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    auto* control = static_cast<QWidget*>(watched);
    // Spin boxes take the focus from a wheel passing over them, and with it the wheel: they take
    // it from a click or a tab instead.
    if (event->type() == QEvent::Polish && stepsByWheel(control) && (control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
      control->setFocusPolicy(Qt::StrongFocus);
    if (event->type() != QEvent::Wheel) return false;
    if (!stepsByWheel(control) || control->hasFocus()) return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
      auto* area = qobject_cast<QAbstractScrollArea*>(w);
      if (!area) continue;
      QWidget* viewport = area->viewport();
      QWheelEvent forwarded(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                            wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                            wheel->phase(), wheel->inverted(), wheel->source());
      QCoreApplication::sendEvent(viewport, &forwarded);
      break;
    }
    // Consumed either way: the control itself never sees it.
    return true;
  }
};

}  // namespace

void installWheelGuard() {
  static QPointer<WheelGuard> guard;
  if (guard || !qApp) return;
  guard = new WheelGuard(qApp);
  qApp->installEventFilter(guard);
}

}  // namespace brivanta::widgets
