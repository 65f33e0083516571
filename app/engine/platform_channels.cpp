#include "engine/platform_channels.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace brivanta::engine {

struct PlatformChannels::Reply::State {
  bool done = false;
  bool ok = true;
  QJsonValue value;
  QString message;
  std::coroutine_handle<> waiter;
  quint64 epoch = 0;

  void finish(bool success, const QJsonValue& v, const QString& m) {
    if (done) return;
    done = true;
    ok = success;
    value = v;
    message = m;
    if (auto h = std::exchange(waiter, nullptr)) {
      // Resumed from the event loop, not from inside the handler that answered, and only
      // while the engine that made the call still runs.
      const quint64 made = epoch;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [h, made] {
            if (PlatformChannels::instance().m_epoch == made) h.resume();
          },
          Qt::QueuedConnection);
    }
  }
};

namespace {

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
                        reply.error(e.message);
                      }
                    });
}

void PlatformChannels::removeHandler(const QString& channel) { m_handlers.remove(channel); }

bool PlatformChannels::has(const QString& channel) const { return m_handlers.contains(channel); }

void PlatformChannels::clear() { m_handlers.clear(); }

std::shared_ptr<PlatformChannels::Reply::State> PlatformChannels::start(const Handler& handler, const QString& method,
                                                                        const QJsonValue& args) {
  auto state = std::make_shared<Reply::State>();
  state->epoch = instance().m_epoch;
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
    state->finish(false, {}, e.message);
  }
  return state;
}

QCoro::Task<QJsonValue> PlatformChannels::call(QString channel, QString method, QJsonValue args) {
  if (!m_handlers.contains(channel)) co_await NextEventLoopTurn{};
  const auto it = m_handlers.constFind(channel);
  if (it == m_handlers.constEnd())
    throw CallError(QStringLiteral("Nenhum serviço registrado para o canal %1").arg(channel));
  // A copy: the handler may replace itself while it runs.
  const Handler handler = *it;
  const std::shared_ptr<Reply::State> state = start(handler, method, args);
  if (!state->done) co_await ReplyAwaiter{&state->done, &state->waiter};
  if (!state->ok) throw CallError(state->message);
  co_return state->value;
}

}  // namespace brivanta::engine
