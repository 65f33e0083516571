/*
 * Shares one WebSocket among named channels that exchange JSON messages with the server, and hands
 * database row changes to registered callbacks. Subscribing opens the socket if needed; once it is
 * up, the wanted channels send their joins, replies are routed back by topic, and changes are
 * dispatched after a join has been accepted. The socket side runs the heartbeat and the reconnect
 * delay, while a channel runs its own join timeout and rejoin delay. m_wanted ties the two
 * together: it decides which channels are joined again after a loss and whether the socket may
 * close. Bindings belong before subscribe, because the join sends them as a list and the reply is
 * matched to that list by position.
 */
#include "supabase/realtime.h"

#include "supabase/client.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcRealtime, "supabase.realtime")

namespace supabase {

namespace {

constexpr int kJoinTimeoutMs = 10000;

// Used both to ask for an event in the join and to compare the server's echo of it, so the two
// uses need one spelling. The return after the switch covers values outside the enum.
QString eventName(ChangeEvent e) {
  switch (e) {
    case ChangeEvent::All:
      return QStringLiteral("*");
    case ChangeEvent::Insert:
      return QStringLiteral("INSERT");
    case ChangeEvent::Update:
      return QStringLiteral("UPDATE");
    case ChangeEvent::Delete:
      return QStringLiteral("DELETE");
  }
  return {};
}

// An unknown or missing type becomes All. Such a change reaches only bindings that asked for All,
// since dispatch compares the two values for equality.
ChangeEvent eventFromName(const QString& name) {
  if (name == QLatin1String("INSERT")) return ChangeEvent::Insert;
  if (name == QLatin1String("UPDATE")) return ChangeEvent::Update;
  if (name == QLatin1String("DELETE")) return ChangeEvent::Delete;
  return ChangeEvent::All;
}

// The attempt counts from zero and stays on the last entry once the list runs out: with delays of
// 1000, 2000 and 5000 ms, attempt 1 waits 2000 and attempt 7 waits 5000. An empty list gives one
// second each time.
int backoffMs(const QList<std::chrono::milliseconds>& delays, int attempt) {
  if (delays.isEmpty()) return 1000;
  return static_cast<int>(delays.at(std::min<qsizetype>(attempt, delays.size() - 1)).count());
}

}  // namespace

// ---- channel ----

RealtimeChannel::RealtimeChannel(Realtime* realtime, QString name)
    : QObject(realtime), m_realtime(realtime), m_name(std::move(name)) {
  m_rejoinTimer.setSingleShot(true);
  m_joinTimeout.setSingleShot(true);
  // The channel may have been unsubscribed or the socket lost while the timer ran. Skipping the
  // join is enough in the second case, as onConnected joins the wanted channels itself.
  connect(&m_rejoinTimer, &QTimer::timeout, this, [this] {
    if (m_wanted && m_realtime->isConnected()) join();
  });
  // A reply that comes after this is ignored, because handleMessage accepts one only in the
  // Joining state and only for the current join ref.
  connect(&m_joinTimeout, &QTimer::timeout, this, [this] {
    qCWarning(lcRealtime) << "join timed out:" << m_name;
    setState(ChannelState::Errored);
    rejoinLater();
  });
}

// Only records the binding: the server learns of it at the next join, when joinPayload reads the
// list. Returning the channel lets several calls be chained.
RealtimeChannel& RealtimeChannel::onPostgresChanges(ChangeEvent event, const QString& schema, const QString& table,
                                                    const QString& filter, Callback callback, QObject* context) {
  Binding b;
  b.event = event;
  b.schema = schema;
  b.table = table;
  b.filter = filter;
  b.callback = std::move(callback);
  b.context = context;
  // Kept apart from the pointer so that dispatch can tell a context that has since become null
  // from one that was never given.
  b.hasContext = context != nullptr;
  m_bindings.append(std::move(b));
  return *this;
}

// An unchanged state emits nothing, so subscribe followed by join, which both set Joining, gives
// one signal.
void RealtimeChannel::setState(ChannelState state) {
  if (m_state == state) return;
  m_state = state;
  emit stateChanged(state);
}

// Writes one entry per binding in m_bindings order; handleJoinReply relies on that order to pair
// the server's entries with the bindings.
QJsonObject RealtimeChannel::joinPayload() const {
  QJsonArray changes;
  for (const Binding& b : m_bindings) {
    QJsonObject o{{QStringLiteral("event"), eventName(b.event)},
                  {QStringLiteral("schema"), b.schema},
                  {QStringLiteral("table"), b.table}};
    // Leaving the key out still compares equal to an empty filter later, since a missing key in
    // the reply reads as an empty string.
    if (!b.filter.isEmpty()) o.insert(QStringLiteral("filter"), b.filter);
    changes.append(o);
  }
  const QJsonObject config{
      {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
      {QStringLiteral("presence"), QJsonObject{{QStringLiteral("enabled"), false}, {QStringLiteral("key"), QString()}}},
      {QStringLiteral("postgres_changes"), changes},
      {QStringLiteral("private"), false}};
  // The token is read anew for each join, so a rejoin carries the current one and not that of the
  // first join.
  return QJsonObject{{QStringLiteral("config"), config},
                     {QStringLiteral("access_token"), m_realtime->accessToken()},
                     {QStringLiteral("version"), QStringLiteral("brivanta-supabase-cpp/1.0")}};
}

// The wish is recorded before anything else, because onConnected looks at m_wanted to decide whom
// to join. A channel already Joined or Joining is left alone; one that is Errored joins at once if
// the socket is up, without waiting for its rejoin timer.
void RealtimeChannel::subscribe() {
  m_wanted = true;
  if (m_state == ChannelState::Joined || m_state == ChannelState::Joining) return;
  setState(ChannelState::Joining);
  if (m_realtime->isConnected()) join();
  else m_realtime->ensureConnected();  // joins once the socket is up
}

// Stops a pending rejoin first, so that a join made by another route is not followed by a second
// one from the timer.
void RealtimeChannel::join() {
  m_rejoinTimer.stop();
  if (!m_realtime->isConnected()) return;
  setState(ChannelState::Joining);
  // This ref identifies the join from here on: the reply is matched by it, and later messages on
  // the channel carry it as join_ref.
  m_joinRef = m_realtime->push(topic(), QStringLiteral("phx_join"), joinPayload());
  // An empty ref means nothing was sent, so there is no reply to time.
  m_joinRef.isEmpty() ? m_joinTimeout.stop() : m_joinTimeout.start(kJoinTimeoutMs);
}

// The attempt counter grows with each call and goes back to zero only on an accepted join, so
// failures in a row move along the configured delays.
void RealtimeChannel::rejoinLater() {
  m_joinTimeout.stop();
  if (!m_wanted) return;
  m_rejoinTimer.start(backoffMs(m_realtime->m_client->options().reconnectDelays, m_rejoinAttempts++));
}

// m_wanted is cleared before maybeClose runs, so that the check no longer counts this channel and
// the socket can close if no other one is wanted.
void RealtimeChannel::unsubscribe() {
  m_wanted = false;
  m_rejoinTimer.stop();
  m_joinTimeout.stop();
  if ((m_state == ChannelState::Joined || m_state == ChannelState::Joining) && m_realtime->isConnected()) {
    setState(ChannelState::Leaving);
    // Has to go out before m_joinRef is cleared, since the leave names the join it ends.
    m_realtime->push(topic(), QStringLiteral("phx_leave"), QJsonObject(), m_joinRef);
  }
  // The server's reply is not awaited: the bindings stop here.
  setState(ChannelState::Closed);
  m_joinRef.clear();
  m_realtime->maybeClose();
}

// Join refs end with their socket. A wanted channel goes to Joining with no timer of its own,
// because the reconnect leads to onConnected, which sends the join.
void RealtimeChannel::connectionLost() {
  m_joinTimeout.stop();
  m_rejoinTimer.stop();
  m_joinRef.clear();
  setState(m_wanted ? ChannelState::Joining : ChannelState::Closed);
}

// A channel that is not joined needs no push: its next join payload takes the token from
// accessToken().
void RealtimeChannel::pushAccessToken(const QString& token) {
  if (m_state != ChannelState::Joined) return;
  m_realtime->push(topic(), QStringLiteral("access_token"), QJsonObject{{QStringLiteral("access_token"), token}},
                   m_joinRef);
}

// Unlisted events are ignored. A phx_reply counts only if it answers the join in progress, so
// replies to a leave, a token push or an earlier join change nothing.
void RealtimeChannel::handleMessage(const QString& event, const QJsonObject& payload, const QString& ref) {
  if (event == QLatin1String("phx_reply")) {
    if (!m_joinRef.isEmpty() && ref == m_joinRef && m_state == ChannelState::Joining) handleJoinReply(payload);
  } else if (event == QLatin1String("postgres_changes")) {
    // Until the join is accepted the bindings have no confirmed server ids to match against, so
    // changes are dropped.
    if (m_state == ChannelState::Joined) dispatch(payload);
  } else if (event == QLatin1String("phx_error")) {
    // A message without a ref is taken to concern the current join.
    if (!ref.isEmpty() && ref != m_joinRef) return;  // an earlier join's
    qCWarning(lcRealtime) << "channel error:" << m_name;
    // m_wanted stays set here, so the channel tries again after a delay, unlike after phx_close
    // below.
    setState(ChannelState::Errored);
    rejoinLater();
  } else if (event == QLatin1String("phx_close")) {
    if (!ref.isEmpty() && ref != m_joinRef) return;
    m_joinTimeout.stop();
    m_joinRef.clear();
    // The server ended the channel (e.g. its token expired): it stays closed.
    m_wanted = false;
    setState(ChannelState::Closed);
    m_realtime->maybeClose();
  } else if (event == QLatin1String("system")) {
    // Only reported to listeners; the channel's state and its join are left as they are.
    if (payload.value(QLatin1String("status")).toString() == QLatin1String("error"))
      emit channelError(payload.value(QLatin1String("message")).toString());
  }
}

// Accepts the join only if the server lists the bindings as they were asked for, position by
// position, and stores the ids that dispatch matches on. With bindings for INSERT and UPDATE and a
// reply that lists only INSERT, index 1 has no partner and the channel leaves.
void RealtimeChannel::handleJoinReply(const QJsonObject& payload) {
  m_joinTimeout.stop();
  const QJsonObject response = payload.value(QLatin1String("response")).toObject();
  if (payload.value(QLatin1String("status")).toString() != QLatin1String("ok")) {
    const QString reason = response.value(QLatin1String("reason")).toString();
    qCWarning(lcRealtime) << "join refused:" << m_name << reason;
    setState(ChannelState::Errored);
    emit channelError(reason);
    // Runs after the signals: if a slot has unsubscribed the channel by then, m_wanted is false
    // and no retry is armed.
    rejoinLater();
    return;
  }
  const QJsonArray server = response.value(QLatin1String("postgres_changes")).toArray();
  for (int i = 0; i < m_bindings.size(); ++i) {
    Binding& b = m_bindings[i];
    // An index past the end gives an undefined value and so an empty object; the size test below
    // turns that into a mismatch.
    const QJsonObject s = server.at(i).toObject();
    const bool same = i < server.size() && s.value(QLatin1String("event")).toString() == eventName(b.event) &&
                      s.value(QLatin1String("schema")).toString() == b.schema &&
                      s.value(QLatin1String("table")).toString() == b.table &&
                      s.value(QLatin1String("filter")).toString() == b.filter;
    if (!same) {
      // Changes could reach the wrong binding: leave rather than deliver them.
      const QString reason = QStringLiteral("mismatch between server and client bindings for postgres changes");
      // Also clears m_wanted, so no retry follows. Errored has to be set afterwards, because
      // unsubscribe itself ends in Closed.
      unsubscribe();
      setState(ChannelState::Errored);
      emit channelError(reason);
      return;
    }
    // A missing or non-integer id is stored as -1.
    b.serverId = s.value(QLatin1String("id")).toInteger(-1);
  }
  m_rejoinAttempts = 0;
  setState(ChannelState::Joined);
  emit subscribed();
}

// Gives one change to each binding it fits, in the order of registration, and emits the general
// signal once at the end however many bindings matched.
void RealtimeChannel::dispatch(const QJsonObject& payload) {
  const QJsonObject data = payload.value(QLatin1String("data")).toObject();
  PostgresChange change;
  change.schema = data.value(QLatin1String("schema")).toString();
  change.table = data.value(QLatin1String("table")).toString();
  change.commitTimestamp = data.value(QLatin1String("commit_timestamp")).toString();
  change.eventType = eventFromName(data.value(QLatin1String("type")).toString());
  change.newRecord = data.value(QLatin1String("record")).toObject();
  change.oldRecord = data.value(QLatin1String("old_record")).toObject();
  change.errors = data.value(QLatin1String("errors")).toArray();

  // When the payload has an ids array, it alone decides: with ids [7], a binding whose server id
  // is 8 gets nothing even if it watches the same table. An empty array matches no binding; schema
  // and table are compared only when there is no array.
  const bool hasIds = payload.value(QLatin1String("ids")).isArray();
  QList<qint64> ids;
  for (const QJsonValue v : payload.value(QLatin1String("ids")).toArray()) ids << v.toInteger();

  // Copy first: a callback may add bindings or unsubscribe.
  const QList<Binding> bindings = m_bindings;
  bool delivered = false;
  for (const Binding& b : bindings) {
    const bool forThis = hasIds ? ids.contains(b.serverId) : (b.schema == change.schema && b.table == change.table);
    if (!forThis) continue;
    if (b.event != ChangeEvent::All && b.event != change.eventType) continue;
    // Set before the context and callback checks, so postgresChange is emitted even when the
    // matching binding has nobody left to call.
    delivered = true;
    if (b.hasContext && !b.context) continue;
    if (b.callback) b.callback(change);
  }
  if (delivered) emit postgresChange(change);
}

// ---- socket ----

Realtime::Realtime(Client* client) : QObject(client), m_client(client) {
  m_heartbeat.setInterval(client->options().heartbeatInterval);
  connect(&m_heartbeat, &QTimer::timeout, this, &Realtime::sendHeartbeat);
  m_reconnectTimer.setSingleShot(true);
  connect(&m_reconnectTimer, &QTimer::timeout, this, &Realtime::openSocket);
  // Signing out puts the publishable key in place of the user's token; other events pass on the
  // token of the session they bring, if there is one.
  connect(&client->auth(), &Auth::authStateChanged, this, [this](AuthEvent event, const Session& session) {
    if (event == AuthEvent::SignedOut) setAuth(m_client->publishableKey());
    else if (!session.isNull()) setAuth(session.accessToken);
  });
}

// The signals are cut first, because abort would otherwise call back into onDisconnected while
// this object is being destroyed.
Realtime::~Realtime() {
  if (m_socket) {
    m_socket->disconnect(this);
    m_socket->abort();
  }
}

// The same name gives the same object, so callers using one name share its bindings and state. The
// channel is a child of this object, which owns it.
RealtimeChannel* Realtime::channel(const QString& name) {
  if (RealtimeChannel* existing = m_channels.value(name)) return existing;
  auto* ch = new RealtimeChannel(this, name);
  m_channels.insert(name, ch);
  return ch;
}

// Ignores null and a pointer that is not the one registered under its name. Deletion is deferred,
// so the channel outlives the current call even when it comes from one of its own signals or
// callbacks.
void Realtime::removeChannel(RealtimeChannel* channel) {
  if (!channel || m_channels.value(channel->name()) != channel) return;
  channel->unsubscribe();
  m_channels.remove(channel->name());
  channel->deleteLater();
  maybeClose();
}

QList<RealtimeChannel*> Realtime::channels() const { return m_channels.values(); }

bool Realtime::isConnected() const { return m_connected; }

// Until a token has been set here, the one Auth currently holds is used.
QString Realtime::accessToken() const { return m_token.isEmpty() ? m_client->auth().currentToken() : m_token; }

// An unchanged token stops here, so repeated auth events do not send it to the joined channels
// again.
void Realtime::setAuth(const QString& token) {
  if (token == m_token) return;
  m_token = token;
  for (RealtimeChannel* ch : std::as_const(m_channels)) ch->pushAccessToken(token);
}

void Realtime::ensureConnected() {
  m_closing = false;
  // A socket still connecting, or a reconnect already timed, is left to finish; a second socket is
  // not needed, since onConnected looks through all wanted channels.
  if (m_socket || m_reconnectTimer.isActive()) return;
  openSocket();
}

void Realtime::openSocket() {
  if (m_socket) return;
  m_closing = false;
  QUrl url = m_client->serviceUrl(QStringLiteral("realtime/v1/websocket"));
  url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  // The key is encoded by hand because the query is passed as ready-made text: a raw "&" in it
  // would end the parameter early.
  url.setQuery(QStringLiteral("apikey=") + QString::fromLatin1(QUrl::toPercentEncoding(m_client->publishableKey())) +
                   QStringLiteral("&vsn=1.0.0"),
               QUrl::StrictMode);
  m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  // The handlers compare this captured pointer with m_socket, so a late signal from a socket
  // already dropped does not tear down its successor.
  QWebSocket* socket = m_socket;
  connect(socket, &QWebSocket::connected, this, &Realtime::onConnected);
  connect(socket, &QWebSocket::disconnected, this, [this, socket] {
    if (socket == m_socket) onDisconnected();
  });
  connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
          [this, socket](QAbstractSocket::SocketError) {
            // A failed connect may end without `disconnected`.
            if (socket == m_socket && socket->state() == QAbstractSocket::UnconnectedState) onDisconnected();
          });
  connect(socket, &QWebSocket::textMessageReceived, this, &Realtime::onText);
  socket->open(url);
}

// m_connected must be true before the joins, as both join and push do nothing without it.
void Realtime::onConnected() {
  m_connected = true;
  m_reconnectAttempts = 0;
  m_pendingHeartbeat.clear();
  m_heartbeat.start();
  emit connected();
  // values() is a copy, so slots may add or remove channels during the loop without upsetting the
  // iteration.
  for (RealtimeChannel* ch : m_channels.values())
    if (ch->m_wanted) ch->join();
}

// Serves lost connections and failed attempts alike. The old socket is detached and m_socket
// cleared before the channels are told, so what they do in response cannot reach it.
void Realtime::onDisconnected() {
  const bool wasConnected = m_connected;
  m_connected = false;
  m_heartbeat.stop();
  m_pendingHeartbeat.clear();
  if (m_socket) {
    m_socket->disconnect(this);
    m_socket->deleteLater();
    m_socket = nullptr;
  }
  bool wanted = false;
  for (RealtimeChannel* ch : m_channels.values()) {
    ch->connectionLost();
    wanted = wanted || ch->m_wanted;
  }
  // Pairs with connected(): an attempt that never got through emits neither.
  if (wasConnected) emit disconnected();
  // m_closing marks a close made on this side, which must not start a reconnect.
  if (wanted && !m_closing) scheduleReconnect();
}

void Realtime::scheduleReconnect() {
  const int delay = backoffMs(m_client->options().reconnectDelays, m_reconnectAttempts++);
  qCInfo(lcRealtime) << "reconnecting in" << delay << "ms";
  m_reconnectTimer.start(delay);
}

// The flag is set before the close, because the resulting disconnect leads to onDisconnected,
// which reads it.
void Realtime::disconnectSocket() {
  m_closing = true;
  m_reconnectTimer.stop();
  if (m_socket) m_socket->close();
}

// One wanted channel keeps the socket open, whatever its state; an empty channel list closes it.
void Realtime::maybeClose() {
  for (RealtimeChannel* ch : std::as_const(m_channels))
    if (ch->m_wanted) return;
  disconnectSocket();
}

// A heartbeat has until the next tick to be answered: with a 30 s interval, one sent at 60 s and
// still pending at 90 s drops the connection.
void Realtime::sendHeartbeat() {
  if (!m_connected || !m_socket) return;
  if (!m_pendingHeartbeat.isEmpty()) {
    // The last heartbeat went unanswered: the connection is dead even if TCP has not noticed.
    qCWarning(lcRealtime) << "heartbeat missed, reconnecting";
    // The abort brings the socket down at once, and the usual path through onDisconnected then
    // schedules the reconnect.
    m_socket->abort();
    return;
  }
  m_pendingHeartbeat = push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), QJsonObject());
}

QString Realtime::push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& joinRef) {
  if (!m_connected || !m_socket) return {};
  // One counter serves all channels and is not reset on reconnect, so a new join does not share a
  // ref with an older one.
  const QString ref = QString::number(++m_ref);
  QJsonObject message{{QStringLiteral("topic"), topic},
                      {QStringLiteral("event"), event},
                      {QStringLiteral("payload"), payload},
                      {QStringLiteral("ref"), ref}};
  // A join names itself: sent with ref 5, it also has join_ref 5, and later messages of that
  // channel pass 5 in. A heartbeat belongs to no join and gets null.
  message.insert(QStringLiteral("join_ref"), joinRef.isEmpty() && event == QLatin1String("phx_join")
                                                 ? QJsonValue(ref)
                                                 : (joinRef.isEmpty() ? QJsonValue() : QJsonValue(joinRef)));
  m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
  return ref;
}

void Realtime::onText(const QString& text) {
  const QJsonObject msg = QJsonDocument::fromJson(text.toUtf8()).object();
  const QString topic = msg.value(QLatin1String("topic")).toString();
  const QString event = msg.value(QLatin1String("event")).toString();
  // Refs are compared as text, so a number 12 becomes "12"; null or a missing ref becomes empty.
  // Text that is not a JSON object ends up with an empty topic and event.
  const QJsonValue refValue = msg.value(QLatin1String("ref"));
  const QString ref = refValue.isString()   ? refValue.toString()
                      : refValue.isDouble() ? QString::number(refValue.toInteger())
                                            : QString();
  const QJsonObject payload = msg.value(QLatin1String("payload")).toObject();
  if (topic == QLatin1String("phoenix")) {
    // Only the reply to the outstanding heartbeat clears it, so an older reply cannot hide a
    // missed one.
    if (event == QLatin1String("phx_reply") && ref == m_pendingHeartbeat) m_pendingHeartbeat.clear();
    return;
  }
  for (RealtimeChannel* ch : m_channels.values()) {
    if (ch->topic() == topic) {
      ch->handleMessage(event, payload, ref);
      break;
    }
  }
}

}  // namespace supabase
