#include "services/backend/realtime_sync_service.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>

#include <supabase/auth.h>
#include <supabase/client.h>
#include <supabase/realtime.h>

#include "services/app_event_bus.h"

namespace brivanta {

namespace {
Q_LOGGING_CATEGORY(lcSync, "RealtimeSyncService")
}  // namespace

RealtimeSyncService& RealtimeSyncService::instance() {
  // Never destroyed: screens may still stop it while the process exits.
  static RealtimeSyncService* service = new RealtimeSyncService;
  return *service;
}

RealtimeSyncService::RealtimeSyncService(supabase::Client* client, Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock) {
  setClient(client);
}

RealtimeSyncService::~RealtimeSyncService() { stop(); }

supabase::Client* RealtimeSyncService::client() const { return m_client; }

supabase::RealtimeChannel* RealtimeSyncService::channel() const { return m_channel; }

const QStringList& RealtimeSyncService::watchedTables() {
  static const QStringList tables{
      QStringLiteral("financial_transactions"), QStringLiteral("entity_instances"),
      QStringLiteral("workflow_executions"), QStringLiteral("calendar_events"), QStringLiteral("workspace_members"),
      // What the money screens keep between visits also depends on these.
      QStringLiteral("financial_accounts"), QStringLiteral("financial_settings"), QStringLiteral("financial_categories"),
      QStringLiteral("financial_subcategories"),
      // What the other screens show beside their rows.
      QStringLiteral("workspaces"), QStringLiteral("company_profiles"), QStringLiteral("workspace_fees"),
      QStringLiteral("custom_entities"), QStringLiteral("tags"), QStringLiteral("workflows"),
      QStringLiteral("calendar_categories"), QStringLiteral("calendar_entity_sources")};
  return tables;
}

QString RealtimeSyncService::channelName(const QString& workspaceId) {
  return QStringLiteral("ws-sync:") + workspaceId;
}

void RealtimeSyncService::setClient(supabase::Client* client) {
  if (m_client == client) return;
  stop();
  disconnect(m_authConnection);
  m_client = client;
  followAuth();
}

void RealtimeSyncService::followAuth() {
  if (!m_client) return;
  m_authConnection = connect(&m_client->auth(), &supabase::Auth::authStateChanged, this,
                             [this](supabase::AuthEvent event, const supabase::Session& session) {
                               if (!m_workspaceId) return;
                               // Signing out, or a session of someone else (an account switch), ends this sync.
                               if (event == supabase::AuthEvent::SignedOut || session.user.id != m_userId) stop();
                             });
}

QString RealtimeSyncService::currentUserId() const {
  if (!m_client) return QString();
  const auto user = m_client->auth().user();
  return user ? user->id : QString();
}

bool RealtimeSyncService::hasPendingDebounce() const {
  for (const Pending& pending : m_debounce) {
    if (pending.call && pending.call->isPending()) return true;
  }
  return false;
}

void RealtimeSyncService::adoptOwner(QObject* owner) {
  disconnect(m_ownerConnection);
  m_owner = owner;
  if (owner) m_ownerConnection = connect(owner, &QObject::destroyed, this, [this] { stop(); });
}

void RealtimeSyncService::start(const QString& workspaceId, QObject* owner) {
  if (m_workspaceId == workspaceId && m_channel) {
    adoptOwner(owner);
    return;
  }
  stop();
  adoptOwner(owner);
  m_workspaceId = workspaceId;
  if (!m_client) {
    qCWarning(lcSync).noquote() << "falha ao iniciar realtime: sem cliente do backend";
    return;
  }
  if (workspaceId.isEmpty()) {
    qCWarning(lcSync).noquote() << "falha ao iniciar realtime: workspace vazio";
    return;
  }
  m_userId = currentUserId();

  supabase::RealtimeChannel* channel = m_client->channel(channelName(workspaceId));
  for (const QString& table : watchedTables()) {
    // The workspace's own row is keyed by its id; every other table names it.
    const QString filter = (table == QLatin1String("workspaces") ? QStringLiteral("id=eq.")
                                                                  : QStringLiteral("workspace_id=eq.")) +
                           workspaceId;
    channel->onPostgresChanges(
        supabase::ChangeEvent::All, QStringLiteral("public"), table, filter,
        [this, table](const supabase::PostgresChange& change) { handleRemoteChange(table, change); }, this);
  }
  connect(channel, &supabase::RealtimeChannel::channelError, this,
          [](const QString& reason) { qCWarning(lcSync).noquote() << "falha ao iniciar realtime: " + reason; });
  m_joinedBefore = false;
  connect(channel, &supabase::RealtimeChannel::subscribed, this, [this, workspaceId] {
    emit subscribed(workspaceId);
    // Changes made while the channel was away are not replayed: every following screen reads
    // again. The first join has nothing to catch up on: screens read as they open.
    if (m_joinedBefore) catchUp();
    m_joinedBefore = true;
  });
  // The server ends a channel whose token ran out (a refresh lost while the socket stayed
  // up): the channel would stay closed, and this app deaf, for good. It joins again, with the
  // token the client holds by then; one still refused keeps retrying with the channel's backoff.
  connect(channel, &supabase::RealtimeChannel::stateChanged, this, [this, channel](supabase::ChannelState state) {
    if (state != supabase::ChannelState::Closed || channel != m_channel) return;
    m_resubscribe = std::shared_ptr<ScheduledCall>(m_clock.schedule(kResubscribeMs, [this, channel] {
      if (channel == m_channel && channel->state() == supabase::ChannelState::Closed) channel->subscribe();
    }));
  });
  channel->subscribe();
  m_channel = channel;
  qCInfo(lcSync).noquote() << "realtime sync ativo para workspace " + workspaceId;
}

void RealtimeSyncService::stop() {
  const bool following = m_workspaceId.has_value();
  m_debounce.clear();
  m_resubscribe.reset();
  disconnect(m_ownerConnection);
  m_owner = nullptr;
  m_workspaceId.reset();
  m_userId.clear();
  if (m_channel) {
    supabase::RealtimeChannel* channel = m_channel;
    m_channel = nullptr;
    disconnect(channel, nullptr, this, nullptr);
    if (m_client) m_client->removeChannel(channel);
  }
  if (following) emit stopped();
}

void RealtimeSyncService::noteLocalWrite(const QString& table) {
  emit dataChanged(DataChange{table, {}, {}, false, true});
}

void RealtimeSyncService::markLocalWrite(const QString& table, const QList<qint64>& rowIds) {
  const QDateTime now = m_clock.now();
  auto& rows = m_localRowWriteUntil[table];
  // Expired marks go here, so the map stays as small as the writes of the last few seconds.
  for (auto it = rows.begin(); it != rows.end();) it = *it <= now ? rows.erase(it) : std::next(it);
  const QDateTime until = now.addMSecs(kLocalWriteWindowMs);
  for (const qint64 id : rowIds) rows.insert(id, until);
  if (rows.isEmpty()) m_localRowWriteUntil.remove(table);
  emit dataChanged(DataChange{table, rowIds, {}, false, true});

  // The echo of an insert may come before the response that told the writer the new ids.
  const auto pending = m_debounce.constFind(table);
  if (pending == m_debounce.constEnd() || !pending->onlyInserts) return;
  for (const qint64 id : pending->insertedRows) {
    if (!isMarked(table, id)) return;
  }
  m_debounce.remove(table);
}

bool RealtimeSyncService::isMarked(const QString& table, std::optional<qint64> rowId) const {
  if (!rowId) return false;
  const QDateTime now = m_clock.now();
  const auto rows = m_localRowWriteUntil.constFind(table);
  if (rows == m_localRowWriteUntil.constEnd()) return false;
  const auto row = rows->constFind(*rowId);
  return row != rows->constEnd() && now < *row;
}

namespace {
// The changed row's id: in the new record, or for a delete in the old one (the primary key is
// always among its columns).
std::optional<qint64> changedRowId(const supabase::PostgresChange& change) {
  for (const QJsonObject* record : {&change.newRecord, &change.oldRecord}) {
    const QJsonValue id = record->value(QStringLiteral("id"));
    if (id.isDouble()) return id.toInteger();
    if (id.isString()) {
      bool ok = false;
      const qint64 value = id.toString().toLongLong(&ok);
      if (ok) return value;
    }
  }
  return std::nullopt;
}

// The month a transaction's new values fall in by its effective date: the payment date when
// settled, else the due date.
std::optional<int> effectiveMonth(const QJsonObject& row) {
  const QJsonValue paid = row.value(QStringLiteral("is_paid"));
  const QJsonValue payment = row.value(QStringLiteral("payment_date"));
  const bool settled = paid.toBool() && payment.isString() && !payment.toString().isEmpty();
  const QDate date =
      QDate::fromString(settled ? payment.toString().left(10) : row.value(QStringLiteral("due_date")).toString().left(10),
                        Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  return date.year() * 12 + date.month() - 1;
}
}  // namespace

void RealtimeSyncService::handleRemoteChange(const QString& table, const supabase::PostgresChange& change) {
  const std::optional<qint64> rowId = changedRowId(change);
  std::optional<int> month;
  bool placeable = true;
  if (table == QLatin1String("financial_transactions") && change.eventType != supabase::ChangeEvent::Delete) {
    // A record the feed cut short may lack the dates: where the row went is then unknown.
    if (change.errors.isEmpty()) month = effectiveMonth(change.newRecord);
    placeable = month.has_value();
  }
  handleChange(table, rowId, rowId && change.eventType == supabase::ChangeEvent::Insert, month, placeable);
}

void RealtimeSyncService::handleRemoteChange(const QString& table) { handleChange(table, std::nullopt, false); }

void RealtimeSyncService::handleChange(const QString& table, std::optional<qint64> rowId, bool insertedRow,
                                       std::optional<int> month, bool placeable) {
  // Kept reads forget what changed even for an own write's echo: it carries where the row went.
  // A change that cannot be placed is reported without its row, so that nothing is trusted.
  DataChange change{table, {}, {}, insertedRow, false};
  if (rowId && placeable) change.rowIds = {*rowId};
  if (month) change.months = {*month};
  emit dataChanged(change);
  if (isMarked(table, rowId)) return;
  Pending& pending = m_debounce[table];
  // A restart of the debounce keeps what the batch was made of.
  if (!pending.call || !pending.call->isPending()) pending = Pending{};
  if (insertedRow) pending.insertedRows.insert(*rowId);
  else pending.onlyInserts = false;
  pending.call = std::shared_ptr<ScheduledCall>(m_clock.schedule(kDebounceMs, [this, table] { debounceFired(table); }));
}

void RealtimeSyncService::catchUp() {
  // Through the tables' debounces, so a rejoin that flaps reloads once, and past every mark:
  // what was missed is no echo of this client's.
  for (const QString& table : watchedTables()) {
    Pending& pending = m_debounce[table];
    pending.insertedRows.clear();
    pending.onlyInserts = false;
    pending.call = std::shared_ptr<ScheduledCall>(m_clock.schedule(kDebounceMs, [this, table] { debounceFired(table); }));
  }
}

void RealtimeSyncService::debounceFired(const QString& table) {
  m_debounce.remove(table);
  auto& bus = AppEventBus::instance();
  bus.fire(RemoteDataChangedEvent(table));
  if (table == QLatin1String("entity_instances")) bus.fire(InstanceSavedEvent());
}

}  // namespace brivanta
