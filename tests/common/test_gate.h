#pragma once

// A point where a fake's answer waits until the test opens it: `co_await gate.wait()`.
//
// Opening resumes the coroutines waiting then from the event loop, as an answer from the
// network would. A gate destroyed while coroutines still wait at it (the test ended, or the
// object owning the fake went) ends each of them at once with GateClosed, as the backend client
// ends its open requests when it goes: none is left suspended for good, which would keep its
// frame and the frames awaiting it alive until the process ends. A fake resumed that way must
// throw on before it touches anything of its own, which may be half destroyed by then.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace testing {

struct GateClosed : std::runtime_error {
  GateClosed() : std::runtime_error("cancelled: the fake answering it went away") {}
};

class Gate : public QObject {
  struct Waiter {
    std::coroutine_handle<> handle;
    bool opened = false;
    bool closed = false;
  };

 public:
  explicit Gate(QObject* parent = nullptr) : QObject(parent) {}
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  ~Gate() override {
    // Also those opened whose resumption is still queued: it would come after the gate is gone.
    const std::vector<std::shared_ptr<Waiter>> waiting = std::exchange(m_waiters, {});
    for (const std::shared_ptr<Waiter>& waiter : waiting) {
      if (const std::coroutine_handle<> handle = std::exchange(waiter->handle, {})) {
        waiter->closed = true;
        handle.resume();
      }
    }
  }

  // Holds no ownership of its own: GCC 12 may destroy an awaited temporary twice.
  struct Wait {
    Gate* gate;
    Waiter* waiter = nullptr;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      auto entry = std::make_shared<Waiter>();
      entry->handle = handle;
      waiter = entry.get();
      gate->prune();
      gate->m_waiters.push_back(std::move(entry));
    }
    void await_resume() const {
      if (waiter->closed) throw GateClosed();
    }
  };
  Wait wait() { return Wait{this}; }

  // Lets through the coroutines waiting now; those that come later wait for the next opening.
  void open() {
    for (const std::shared_ptr<Waiter>& waiter : m_waiters) {
      if (!waiter->handle || waiter->opened) continue;
      waiter->opened = true;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [waiter] {
            if (const std::coroutine_handle<> handle = std::exchange(waiter->handle, {})) handle.resume();
          },
          Qt::QueuedConnection);
    }
  }

 private:
  void prune() {
    std::erase_if(m_waiters, [](const std::shared_ptr<Waiter>& waiter) { return !waiter->handle; });
  }

  std::vector<std::shared_ptr<Waiter>> m_waiters;
};

}  // namespace testing
