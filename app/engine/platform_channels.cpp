#include "engine/platform_channels.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace brivanta::engine {

struct PlatformChannels::Reply::State : std::enable_shared_from_this<State> {
  bool done = false;
  bool ok = true;
  QJsonValue value;
  QString message;
  std::coroutine_handle<> waiter;

  void finish(bool success, const QJsonValue& v, const QString& m) {
    if (done) return;
    done = true;
    ok = success;
    value = v;
    message = m;
    if (!waiter) return;
    // Resumed from the event loop, not from inside the handler that answered; a call the
    // engine ended meanwhile has been resumed already.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state = weak_from_this()] {
          if (const std::shared_ptr<State> s = state.lock()) s->resume();
        },
        Qt::QueuedConnection);
  }

  void resume() {
    if (const std::coroutine_handle<> h = std::exchange(waiter, nullptr)) h.resume();
  }
};

namespace {

QString stopping() { return QStringLiteral("O aplicativo está sendo encerrado"); }

// Resumes from the event loop once the events already queued have run.
struct NextEventLoopTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

// Owns nothing: the calling coroutine's own reference keeps the state alive while it waits.
// GCC 12 destroys an aggregate temporary of a co_await twice, so an owning member here
// would release the state once too often and free it under the reply still holding it.
struct ReplyAwaiter {
  bool* done;
  std::coroutine_handle<>* waiter;
  bool await_ready() const noexcept { return *done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { *waiter = h; }
  void await_resume() const noexcept {}
};

}  // namespace

void PlatformChannels::Reply::success(const QJsonValue& value) const {
  if (m_state) m_state->finish(true, value, {});
}

void PlatformChannels::Reply::error(const QString& message) const {
  if (m_state) m_state->finish(false, {}, message);
}

PlatformChannels& PlatformChannels::instance() {
  static PlatformChannels channels;
  return channels;
}

void PlatformChannels::setHandler(const QString& channel, Handler handler) {
  if (handler) m_handlers.insert(channel, std::move(handler));
  else m_handlers.remove(channel);
}

void PlatformChannels::setSyncHandler(const QString& channel, SyncHandler handler) {
  if (!handler) {
    m_handlers.remove(channel);
    return;
  }
  m_handlers.insert(channel,
                    [handler = std::move(handler)](const QString& method, const QJsonValue& args, Reply reply) {
                      try {
                        reply.success(handler(method, args));
                      } catch (const CallError& e) {
                        reply.error(e.message());
                      }
                    });
}

void PlatformChannels::removeHandler(const QString& channel) { m_handlers.remove(channel); }

bool PlatformChannels::has(const QString& channel) const { return m_handlers.contains(channel); }

void PlatformChannels::clear() { m_handlers.clear(); }

void PlatformChannels::abandonPendingCalls() {
  m_abandoning = true;
  // What a caller does on its error may call again: that call fails at once, so one pass
  // ends everything.
  const std::vector<std::weak_ptr<Reply::State>> waiting = std::exchange(m_waiting, {});
  for (const std::weak_ptr<Reply::State>& weak : waiting) {
    const std::shared_ptr<Reply::State> state = weak.lock();
    if (!state || !state->waiter) continue;
    const std::coroutine_handle<> h = std::exchange(state->waiter, nullptr);
    state->finish(false, {}, stopping());  // one answered already keeps its answer
    h.resume();
  }
  m_abandoning = false;
}

std::shared_ptr<PlatformChannels::Reply::State> PlatformChannels::start(const Handler& handler, const QString& method,
                                                                        const QJsonValue& args) {
  auto state = std::make_shared<Reply::State>();
  // The last copy of the Reply fails the call when it is dropped unanswered.
  struct Guard {
    explicit Guard(std::shared_ptr<Reply::State> s) : state(std::move(s)) {}
    Guard(const Guard&) = delete;
    ~Guard() { state->finish(false, {}, QStringLiteral("O serviço do canal não respondeu")); }
    std::shared_ptr<Reply::State> state;
  };
  auto guard = std::make_shared<Guard>(state);
  Reply reply;
  reply.m_state = std::shared_ptr<Reply::State>(guard, state.get());
  guard.reset();
  try {
    handler(method, args, std::move(reply));
  } catch (const CallError& e) {
    state->finish(false, {}, e.message());
  }
  return state;
}

QCoro::Task<QJsonValue> PlatformChannels::call(QString channel, QString method, QJsonValue args) {
  if (m_abandoning) throw CallError(stopping());
  if (!m_handlers.contains(channel)) co_await NextEventLoopTurn{};
  const auto it = m_handlers.constFind(channel);
  if (it == m_handlers.constEnd())
    throw CallError(QStringLiteral("Nenhum serviço registrado para o canal %1").arg(channel));
  // A copy: the handler may replace itself while it runs.
  const Handler handler = *it;
  const std::shared_ptr<Reply::State> state = start(handler, method, args);
  if (!state->done) {
    std::erase_if(m_waiting, [](const std::weak_ptr<Reply::State>& w) {
      const std::shared_ptr<Reply::State> s = w.lock();
      return !s || !s->waiter;
    });
    m_waiting.push_back(state);
    co_await ReplyAwaiter{&state->done, &state->waiter};
  }
  if (!state->ok) throw CallError(state->message);
  co_return state->value;
}

}  // namespace brivanta::engine
