#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "support/app_error.h"

class QEvent;
class QWidget;

namespace brivanta::engine {

// Named channels through which the application reaches the host's native services
// (secure storage, URL launching, file dialogs, window management...). The host registers
// a handler per channel; tests register fakes. Everything runs on the UI thread.
class PlatformChannels {
 public:
  // A failed call; `message` is meant for the user. An AppError like every failure screens see.
  class CallError : public AppError {
   public:
    explicit CallError(QString message) : AppError(Kind::Backend, std::move(message)) {}
  };

  // Answers one call, at once or later. Only the first answer counts; a call that is
  // dropped without an answer fails.
  class Reply {
   public:
    void success(const QJsonValue& value = QJsonValue()) const;
    void error(const QString& message) const;

   private:
    friend class PlatformChannels;
    struct State;
    friend struct State;
    std::shared_ptr<State> m_state;
  };

  using Handler = std::function<void(const QString& method, const QJsonValue& args, Reply reply)>;
  // A handler that answers at once: its return value, or the CallError it throws.
  using SyncHandler = std::function<QJsonValue(const QString& method, const QJsonValue& args)>;

  static PlatformChannels& instance();

  void setHandler(const QString& channel, Handler handler);
  void setSyncHandler(const QString& channel, SyncHandler handler);
  void removeHandler(const QString& channel);
  bool has(const QString& channel) const;
  void clear();

  // The engine is shutting down: calls still waiting for an answer end now with a CallError,
  // while what awaits them (screens, the backend client) still exists, rather than stay
  // suspended for good or be resumed by a late answer once it is gone. A call made while they
  // end fails at once.
  void abandonPendingCalls();

  // Calls a method; throws CallError when no handler answers or the handler fails.
  // A call made while the host is still starting waits one turn of the event loop, when
  // the host's plugins are registered.
  QCoro::Task<QJsonValue> call(QString channel, QString method, QJsonValue args = QJsonValue());

 private:
  static std::shared_ptr<Reply::State> start(const Handler& handler, const QString& method, const QJsonValue& args);

  QHash<QString, Handler> m_handlers;
  // Calls whose caller has not been resumed yet, answered or not.
  std::vector<std::weak_ptr<Reply::State>> m_waiting;
  bool m_abandoning = false;
};

}  // namespace brivanta::engine
