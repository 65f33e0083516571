/*
 * Provides two clocks behind one interface: one backed by the system time and QTimer, the other
 * moved by hand. In both, the handle returned by schedule() owns the pending call, so the caller
 * must keep it for as long as the callback is wanted. The manual clock and its handles point at
 * each other, and whichever goes first clears the other's side.
 */
#include "utils/clock.h"

#include <QTimer>

namespace brivanta {

namespace {

class TimerCall : public ScheduledCall {
 public:
  TimerCall(int ms, std::function<void()> callback) : m_timer(new QTimer) {
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, [cb = std::move(callback)] { cb(); });
    m_timer->start(ms);
  }
  ~TimerCall() override {
    // The handle is often dropped from inside the timer's own callback: stop it now, delete it
    // once that emission has returned.
    m_timer->stop();
    m_timer->disconnect();
    m_timer->deleteLater();
  }
  bool isPending() const override { return m_timer->isActive(); }

 private:
  QTimer* m_timer;
};

class SystemClock : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  std::unique_ptr<ScheduledCall> schedule(int ms, std::function<void()> callback) override {
    return std::make_unique<TimerCall>(ms, std::move(callback));
  }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

class ManualClock::Call : public ScheduledCall {
 public:
  Call(ManualClock* clock, std::pair<qint64, quint64> key) : m_clock(clock), m_key(key) {}
  ~Call() override {
    // A null clock means the call has already been taken out to run, or the clock is gone; either
    // way there is no entry left to erase.
    if (m_clock) m_clock->m_pending.erase(m_key);
  }
  bool isPending() const override { return m_clock != nullptr; }

 private:
  friend class ManualClock;
  ManualClock* m_clock;
  std::pair<qint64, quint64> m_key;
};

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) {}

ManualClock::~ManualClock() {
  // Handles may outlive the clock; detaching them keeps their destructors from reaching into a
  // destroyed map.
  for (auto& [key, entry] : m_pending) {
    if (entry.handle) entry.handle->m_clock = nullptr;
  }
}

std::unique_ptr<ScheduledCall> ManualClock::schedule(int ms, std::function<void()> callback) {
  // Two calls due at 500 get keys such as {500, 0} and {500, 1}, so the map's order runs them as
  // scheduled. A negative delay counts as 0.
  const std::pair<qint64, quint64> key{m_now.toMSecsSinceEpoch() + qMax(0, ms), m_sequence++};
  auto call = std::make_unique<Call>(this, key);
  m_pending[key] = Entry{std::move(callback), call.get()};
  return call;
}

void ManualClock::advance(qint64 ms) {
  const qint64 target = m_now.toMSecsSinceEpoch() + ms;
  // The front is looked up again on each turn: in advance(300), a call due after 100 ms that
  // schedules another 50 ms later has that one run at 150 too.
  while (!m_pending.empty() && m_pending.begin()->first.first <= target) {
    // Taken out of the map before it runs, so the callback may drop its own handle or schedule
    // more calls while its function object stays alive in the node.
    auto node = m_pending.extract(m_pending.begin());
    if (node.mapped().handle) node.mapped().handle->m_clock = nullptr;
    m_now = m_now.addMSecs(node.key().first - m_now.toMSecsSinceEpoch());
    node.mapped().callback();
  }
  m_now = m_now.addMSecs(target - m_now.toMSecsSinceEpoch());
}

}  // namespace brivanta
