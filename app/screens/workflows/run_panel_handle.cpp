#include "screens/workflows/run_panel_handle.h"

#include <QTimer>

namespace brivanta::workflows {

PanelReadyWait::PanelReadyWait(RunPanelHandle* panel, int timeoutMs, QObject* parent) : QObject(parent) {
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this] { finish(false); });
  if (panel) {
    connect(panel, &RunPanelHandle::readyChanged, this, [this, panel] {
      if (panel->isReady()) finish(true);
    });
    connect(panel, &QObject::destroyed, this, [this] { finish(false); });
  }
  timer->start(timeoutMs);
  // A panel that is ready already answers on the next turn of the loop, after the awaiter.
  if (panel && panel->isReady()) QTimer::singleShot(0, this, [this] { finish(true); });
  // Without a panel there is nothing to wait for.
  if (!panel) QTimer::singleShot(0, this, [this] { finish(false); });
}

void PanelReadyWait::finish(bool ready) {
  if (m_done) return;
  m_done = true;
  m_ready = ready;
  emit done();
}

}  // namespace brivanta::workflows
