/*
 * Funnels table changes and returns to the foreground into scheduleRefresh(), whose timer starts
 * runRefresh(), the one place that calls the screen's reload. The coroutine can outlive this
 * object, so guarded pointers and a local copy of the callable carry it across the await.
 */
#include "services/backend/realtime_refresh_mixin.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>

#include <exception>

#include "services/app_event_bus.h"

namespace brivanta {

RealtimeRefreshMixin::RealtimeRefreshMixin(QObject* screen, QStringList realtimeTables, Reload onRealtimeRefresh,
                                           Clock& clock)
    : QObject(screen), m_tables(std::move(realtimeTables)), m_reload(std::move(onRealtimeRefresh)), m_clock(clock) {
  AppEventBus::instance().on<RemoteDataChangedEvent>(this,
                                                     [this](const RemoteDataChangedEvent& e) { onRemoteChange(e); });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // A helper created while the application is active counts the very next departure; one created
    // earlier waits for the first activation.
    m_seenActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(app, &QGuiApplication::applicationStateChanged, this, &RealtimeRefreshMixin::handleApplicationStateChanged);
  }
}

RealtimeRefreshMixin::~RealtimeRefreshMixin() { dispose(); }

bool RealtimeRefreshMixin::isPending() const { return m_pending && m_pending->isPending(); }

void RealtimeRefreshMixin::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  m_pending.reset();
  // The bus and the application drop their connections to this object with it; until then
  // the flag keeps both from scheduling anything.
  if (auto* app = QCoreApplication::instance()) disconnect(app, nullptr, this, nullptr);
}

void RealtimeRefreshMixin::handleApplicationStateChanged(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive) {
    // Stays set through a chain such as inactive then suspended, so the whole absence brings one
    // reload.
    m_away = m_away || m_seenActive;
    return;
  }
  const bool returned = m_away;
  m_seenActive = true;
  m_away = false;
  if (returned) scheduleRefresh();
}

void RealtimeRefreshMixin::onRemoteChange(const RemoteDataChangedEvent& event) {
  if (m_tables.contains(event.table)) scheduleRefresh();
}

void RealtimeRefreshMixin::scheduleRefresh() {
  if (m_disposed) return;
  QPointer<RealtimeRefreshMixin> self(this);
  // Each trigger replaces the pending call: changes at 0, 100 and 200 ms give one reload at 450
  // ms.
  m_pending = m_clock.schedule(kQuietMs, [self] {
    if (!self) return;
    // Fire and forget: the task cleans itself up when the reload ends.
    self->runRefresh();
  });
}

QCoro::Task<void> RealtimeRefreshMixin::runRefresh() {
  if (m_disposed) co_return;
  if (m_refreshing) {
    m_again = true;
    co_return;
  }
  m_refreshing = true;
  // Cleared before the reload starts, so only triggers that fall due during it count.
  m_again = false;
  QPointer<RealtimeRefreshMixin> self(this);
  // A copy in this frame: the screen may drop this helper (and its callable) mid-reload.
  const Reload reload = m_reload;
  try {
    co_await reload();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[RealtimeRefreshMixin] reload failed:" << e.what();
  } catch (...) {
    qWarning().noquote() << "[RealtimeRefreshMixin] reload failed";
  }
  // If the helper was destroyed during the await, its members must not be touched.
  if (!self) co_return;
  m_refreshing = false;
  emit refreshed();
  // Checked again because a slot on refreshed() may delete this object.
  if (self && m_again) scheduleRefresh();
}

}  // namespace brivanta
