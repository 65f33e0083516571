#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <utility>

namespace brivanta {

// `co_await nextSignal(sender, &Sender::signal)`: resumes the coroutine from the event loop
// after the next emission of `signal`, as `co_await qCoro(sender, signal)` does, for signals
// whose arguments are not needed.
//
// QCoro 0.8's awaiter is called back through a pointer into the waiting coroutine's frame, and
// a queued call is not taken back by a disconnect: when the signal is emitted twice before the
// first call is delivered, the second one reaches a frame that may have ended meanwhile and
// jumps through freed memory. Here the queued call holds only a shared flag that the waiting
// side clears, so an emission that comes too late does nothing.
//
// A sender already gone resumes at once; one that goes while waited on never resumes the
// coroutine (nothing after the wait runs against a dead object), as with qCoro.
template <typename Sender, typename Signal>
class NextSignal {
 public:
  NextSignal(Sender* sender, Signal signal) : m_sender(sender), m_signal(signal) {}
  // Moved only before it is awaited (the compiler may move the awaited value into the frame).
  NextSignal(NextSignal&&) noexcept = default;
  NextSignal(const NextSignal&) = delete;
  NextSignal& operator=(const NextSignal&) = delete;
  NextSignal& operator=(NextSignal&&) = delete;
  ~NextSignal() {
    if (!m_waiting) return;
    m_waiting->handle = {};
    QObject::disconnect(m_waiting->connection);
  }

  bool await_ready() const noexcept { return m_sender.isNull(); }
  void await_suspend(std::coroutine_handle<> handle) {
    m_waiting = std::make_shared<Waiting>();
    m_waiting->handle = handle;
    m_waiting->connection = QObject::connect(
        m_sender.data(), m_signal, m_sender.data(),
        // No parameters, so Qt passes none: a queued call hands a private signal's tag (as
        // QTimer::timeout has) over as a null pointer, which a parameter would bind a reference to.
        [waiting = m_waiting]() {
          const std::coroutine_handle<> resume = std::exchange(waiting->handle, {});
          if (!resume) return;
          QObject::disconnect(waiting->connection);
          resume.resume();
        },
        Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}

 private:
  struct Waiting {
    std::coroutine_handle<> handle;
    QMetaObject::Connection connection;
  };
  QPointer<Sender> m_sender;
  Signal m_signal;
  std::shared_ptr<Waiting> m_waiting;
};

template <typename Sender, typename Signal>
NextSignal<Sender, Signal> nextSignal(Sender* sender, Signal signal) {
  return NextSignal<Sender, Signal>(sender, signal);
}

}  // namespace brivanta
