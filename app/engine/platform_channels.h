#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

namespace brivanta::engine {

// Named channels through which the application reaches the host's native services
// (secure storage, URL launching, file dialogs, window management...). The host registers
// a handler per channel; tests register fakes.
class PlatformChannels {
 public:
  using Handler = std::function<QJsonValue(const QString& method, const QJsonValue& args)>;

  struct CallError {
    QString message;
  };

  static PlatformChannels& instance();

  void setHandler(const QString& channel, Handler handler);
  void removeHandler(const QString& channel);
  bool has(const QString& channel) const;
  void clear();

  // Throws CallError when no handler answers or the handler fails.
  QJsonValue invoke(const QString& channel, const QString& method,
                    const QJsonValue& args = QJsonValue()) const;

 private:
  QHash<QString, Handler> m_handlers;
};

}  // namespace brivanta::engine
