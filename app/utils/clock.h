#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace brivanta {

// A pending single-shot callback. Destroying the handle cancels it.
class ScheduledCall {
 public:
  virtual ~ScheduledCall() = default;
  virtual bool isPending() const = 0;
};

// Time and single-shot timers behind one seam, so that debounces and time windows can be
// driven by a test clock instead of real waits.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  // Runs `callback` once, `ms` from now, on the UI thread, unless the handle is gone first.
  virtual std::unique_ptr<ScheduledCall> schedule(int ms, std::function<void()> callback) = 0;

  // The real clock and QTimer.
  static Clock& system();
};

// A clock that moves only when told to; due callbacks run inside advance(), in time order.
class ManualClock : public Clock {
 public:
  explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
  ~ManualClock() override;

  QDateTime now() const override { return m_now; }
  std::unique_ptr<ScheduledCall> schedule(int ms, std::function<void()> callback) override;

  // Moves time forward by `ms`, running every callback that falls due on the way (including
  // ones scheduled by those callbacks) with now() set to its due time.
  void advance(qint64 ms);
  int pendingCount() const { return int(m_pending.size()); }

 private:
  class Call;
  friend class Call;
  struct Entry {
    std::function<void()> callback;
    Call* handle = nullptr;
  };
  // Keyed by (due time in ms since epoch, sequence) so equal due times keep scheduling order.
  std::map<std::pair<qint64, quint64>, Entry> m_pending;
  QDateTime m_now;
  quint64 m_sequence = 0;
};

}  // namespace brivanta
