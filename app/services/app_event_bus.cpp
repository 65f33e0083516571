/*
 * Broadcasts events within the process: firing picks the matching listeners at once and delivers
 * to them later from a zero-delay timer. A subscription handle holds just a listener's id and
 * removes it by that id, while a listener tied to a context object is removed when that object is
 * destroyed. The list has no lock, so it must be used from one thread.
 */
#include "services/app_event_bus.h"

#include <QDebug>
#include <QTimer>

#include <exception>
#include <utility>

namespace brivanta {

// The source is left with id 0, so its destructor cancels nothing.
AppEventSubscription::AppEventSubscription(AppEventSubscription&& other) noexcept
    : m_id(std::exchange(other.m_id, 0)) {}

AppEventSubscription& AppEventSubscription::operator=(AppEventSubscription&& other) noexcept {
  // Without this check a self-move would cancel the very listener it is meant to keep.
  if (this != &other) {
    cancel();
    m_id = std::exchange(other.m_id, 0);
  }
  return *this;
}

AppEventSubscription::~AppEventSubscription() { cancel(); }

void AppEventSubscription::cancel() {
  if (m_id == 0) return;
  AppEventBus::instance().removeListener(std::exchange(m_id, 0));
}

bool AppEventSubscription::isActive() const { return m_id != 0; }

AppEventBus& AppEventBus::instance() {
  // Never destroyed: subscriptions held by other statics may still cancel during exit.
  static AppEventBus* bus = new AppEventBus;
  return *bus;
}

quint64 AppEventBus::addListener(TypedListener typed, QObject* context) {
  auto listener = std::make_shared<Listener>();
  // Ids start at 1, which leaves 0 to mean a handle without a listener.
  listener->id = m_nextId++;
  listener->accepts = std::move(typed.accepts);
  listener->deliver = std::move(typed.deliver);
  listener->context = context;
  // A cleared QPointer looks the same as one never set; this flag tells a destroyed context from
  // none.
  listener->hasContext = context != nullptr;
  m_listeners.push_back(listener);
  if (context) {
    const quint64 id = listener->id;
    connect(context, &QObject::destroyed, this, [this, id] { removeListener(id); });
  }
  return listener->id;
}

void AppEventBus::removeListener(quint64 id) {
  for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
    if ((*it)->id == id) {
      // A delivery already queued holds the listener too; the flag stops it there.
      (*it)->active = false;
      m_listeners.erase(it);
      return;
    }
  }
}

void AppEventBus::fireEvent(std::shared_ptr<const AppEvent> event) {
  std::vector<std::shared_ptr<Listener>> targets;
  for (const auto& listener : m_listeners) {
    if (listener->active && listener->accepts(*event)) targets.push_back(listener);
  }
  if (targets.empty()) return;
  QTimer::singleShot(0, this, [event = std::move(event), targets = std::move(targets)] {
    for (const auto& listener : targets) {
      // Checked again for each listener, since an earlier one in this loop may have cancelled it.
      if (!listener->active) continue;
      if (listener->hasContext && !listener->context) continue;
      // Caught per listener, so one that throws doesn't keep the event from the rest.
      try {
        listener->deliver(*event);
      } catch (const std::exception& e) {
        qWarning().noquote() << "[AppEventBus] listener failed:" << e.what();
      } catch (...) {
        qWarning().noquote() << "[AppEventBus] listener failed";
      }
    }
  });
}

}  // namespace brivanta
