#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QWebSocket;

namespace supabase {

class Client;
class Realtime;

enum class ChangeEvent { All, Insert, Update, Delete };

// One row change of a postgres_changes subscription.
struct PostgresChange {
  QString schema;
  QString table;
  QString commitTimestamp;
  ChangeEvent eventType = ChangeEvent::All;  // Insert, Update or Delete
  QJsonObject newRecord;                     // INSERT, UPDATE
  QJsonObject oldRecord;                     // UPDATE, DELETE (replica-identity columns)
  QJsonArray errors;
};

enum class ChannelState { Closed, Joining, Joined, Leaving, Errored };

// A realtime channel: `client.channel("ws-sync:" + id)`. Register bindings, then subscribe();
// the channel rejoins by itself after a lost connection or a channel error until
// unsubscribe(). Callbacks and signals run on the UI thread.
class RealtimeChannel : public QObject {
  Q_OBJECT
 public:
  using Callback = std::function<void(const PostgresChange&)>;

  // filter: "<column>=<op>.<value>" (eq, neq, lt, lte, gt, gte, in), empty for every row.
  // context: when given, the callback stops being called once it is destroyed.
  RealtimeChannel& onPostgresChanges(ChangeEvent event, const QString& schema, const QString& table,
                                     const QString& filter, Callback callback, QObject* context = nullptr);
  void subscribe();
  void unsubscribe();

  QString name() const { return m_name; }
  QString topic() const { return QStringLiteral("realtime:") + m_name; }
  ChannelState state() const { return m_state; }

 signals:
  void stateChanged(supabase::ChannelState state);
  void subscribed();                         // each successful (re)join
  void channelError(const QString& reason);  // join refused, server error, binding mismatch
  void postgresChange(const supabase::PostgresChange& change);

 private:
  friend class Realtime;
  RealtimeChannel(Realtime* realtime, QString name);

  struct Binding {
    ChangeEvent event;
    QString schema;
    QString table;
    QString filter;
    Callback callback;
    QPointer<QObject> context;
    bool hasContext = false;
    qint64 serverId = -1;
  };

  void setState(ChannelState state);
  void join();
  void rejoinLater();
  void handleMessage(const QString& event, const QJsonObject& payload, const QString& ref);
  void handleJoinReply(const QJsonObject& payload);
  void dispatch(const QJsonObject& payload);
  void connectionLost();
  void pushAccessToken(const QString& token);
  QJsonObject joinPayload() const;

  Realtime* m_realtime;
  QString m_name;
  QList<Binding> m_bindings;
  ChannelState m_state = ChannelState::Closed;
  bool m_wanted = false;  // subscribe() called and not unsubscribed
  QString m_joinRef;
  int m_rejoinAttempts = 0;
  QTimer m_rejoinTimer;
  QTimer m_joinTimeout;
};

// The realtime socket (Phoenix protocol, vsn 1.0.0), opened on the first subscribe and closed
// when no channel wants it. Heartbeats every ClientOptions::heartbeatInterval; a missed
// heartbeat reply or a lost socket reconnects with the ClientOptions::reconnectDelays backoff
// and rejoins every subscribed channel. Follows the auth session's access token.
class Realtime : public QObject {
  Q_OBJECT
 public:
  explicit Realtime(Client* client);
  ~Realtime() override;

  RealtimeChannel* channel(const QString& name);
  void removeChannel(RealtimeChannel* channel);
  QList<RealtimeChannel*> channels() const;
  bool isConnected() const;
  // Sends `token` to every joined channel and uses it for later joins.
  void setAuth(const QString& token);
  void disconnectSocket();

 signals:
  void connected();
  void disconnected();

 private:
  friend class RealtimeChannel;
  void ensureConnected();
  void openSocket();
  void scheduleReconnect();
  void onConnected();
  void onDisconnected();
  void onText(const QString& text);
  void sendHeartbeat();
  QString push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& joinRef = {});
  void maybeClose();
  QString accessToken() const;

  Client* m_client;
  QWebSocket* m_socket = nullptr;
  QHash<QString, RealtimeChannel*> m_channels;  // by name
  QTimer m_heartbeat;
  QTimer m_reconnectTimer;
  QString m_pendingHeartbeat;
  QString m_token;
  quint64 m_ref = 0;
  int m_reconnectAttempts = 0;
  bool m_connected = false;
  bool m_closing = false;
};

}  // namespace supabase

Q_DECLARE_METATYPE(supabase::PostgresChange)
Q_DECLARE_METATYPE(supabase::ChannelState)
