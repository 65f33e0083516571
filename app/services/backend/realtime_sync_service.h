#pragma once

#include <QDateTime>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "utils/clock.h"

namespace supabase {
class Client;
class RealtimeChannel;
struct PostgresChange;
}  // namespace supabase

namespace brivanta {

// One change of a watched table as the data layer sees it, this client's own writes included:
// what kept reads must forget.
struct DataChange {
  QString table;
  QList<qint64> rowIds;  // empty: the rows are unknown
  // financial_transactions: the effective month (year * 12 + month - 1) of the changed row's
  // new values, when the change carries them (not for a delete, nor a mark before the write).
  QList<int> months;
  bool inserted = false;  // the rows are new: no kept read holds them
  bool local = false;     // this client's own write, reported when it is marked
};

// Follows the backend's change feed for the current workspace and turns changes of the watched
// tables into debounced RemoteDataChangedEvents on the AppEventBus (plus an InstanceSavedEvent
// for records). Echoes of this client's own writes are ignored for a short window after the
// writer marks their rows; marks are by row only, so other members' changes of the same table
// in that window always come through. A write whose rows the writer cannot name is only noted:
// its echoes reload the screens once more rather than hide anyone else's change.
//
// Every change, echoes included, and every local-write mark is also reported at once, without
// debounce, through dataChanged(): what keeps reads between screens' visits listens there.
//
// The sync stops when asked, when the object that started it goes, and when the user signs
// out (or another user signs in), so an old workspace's channel never keeps firing.
class RealtimeSyncService : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDebounceMs = 400;
  static constexpr int kLocalWriteWindowMs = 4000;
  // A channel the server closed joins again after this.
  static constexpr int kResubscribeMs = 2000;

  static RealtimeSyncService& instance();

  explicit RealtimeSyncService(supabase::Client* client = nullptr, Clock& clock = Clock::system(),
                               QObject* parent = nullptr);
  ~RealtimeSyncService() override;

  // The backend client to subscribe with; its sign-out stops the sync. Changing it stops too.
  void setClient(supabase::Client* client);
  supabase::Client* client() const;

  // Every table a screen shows (the publication of the backend's change feed holds them).
  static const QStringList& watchedTables();
  static QString channelName(const QString& workspaceId);

  // Subscribes to the workspace's changes. Nothing happens when already on that workspace with
  // a channel. `owner` (typically the main layout): when it is destroyed the sync stops.
  void start(const QString& workspaceId, QObject* owner = nullptr);
  // Cancels pending debounces, leaves the channel and forgets the workspace. Local-write marks
  // stay.
  void stop();

  // Ignores changes of the rows `rowIds` of `table` for the next 4 s: this client's echoes.
  // Changes of other rows still come through. Writers that learn the ids of inserted rows only
  // from the response mark them then: a pending refresh made only of those rows' insert echoes
  // is dropped, since nobody else can have inserted them.
  void markLocalWrite(const QString& table, const QList<qint64>& rowIds);
  // For writers that cannot say which rows they touch (a server function, a rewrite of many
  // rows): kept reads hear of the write at once; its echoes are not told apart from other
  // members' changes and refresh the screens as those do.
  void noteLocalWrite(const QString& table);

  // The channel's entry point for one change of `table`.
  void handleRemoteChange(const QString& table, const supabase::PostgresChange& change);
  // A change whose row is unknown: only a table-wide mark hides it.
  void handleRemoteChange(const QString& table);

  std::optional<QString> workspaceId() const { return m_workspaceId; }
  bool hasChannel() const { return !m_channel.isNull(); }
  supabase::RealtimeChannel* channel() const;
  bool hasPendingDebounce() const;

 signals:
  // Each time the channel is (re)joined. A rejoin may follow a break in which changes were
  // missed: after it every watched table gets its RemoteDataChangedEvent, as if it had changed.
  void subscribed(const QString& workspaceId);
  // Each change as it arrives, and each local write as it is marked.
  void dataChanged(const brivanta::DataChange& change);
  // The workspace is no longer followed (stop, sign-out, another user, another workspace).
  void stopped();

 private:
  void followAuth();
  void adoptOwner(QObject* owner);
  QString currentUserId() const;
  void debounceFired(const QString& table);
  // After a rejoin: a debounced refresh of every watched table.
  void catchUp();
  // rowId: the changed row when known; insertedRow: it is the row's insert.
  // placeable: the change says where its row went (not so for a record the feed cut short).
  void handleChange(const QString& table, std::optional<qint64> rowId, bool insertedRow,
                    std::optional<int> month = std::nullopt, bool placeable = true);
  bool isMarked(const QString& table, std::optional<qint64> rowId) const;

  // What the pending refresh of a table was made of.
  struct Pending {
    std::shared_ptr<ScheduledCall> call;
    QSet<qint64> insertedRows;
    bool onlyInserts = true;  // every change was the insert of a known row
  };

  QPointer<supabase::Client> m_client;
  Clock& m_clock;
  QPointer<supabase::RealtimeChannel> m_channel;
  std::optional<QString> m_workspaceId;
  QString m_userId;  // the user the channel was opened for
  bool m_joinedBefore = false;  // the channel has been joined since start()
  std::shared_ptr<ScheduledCall> m_resubscribe;
  QHash<QString, Pending> m_debounce;
  QHash<QString, QHash<qint64, QDateTime>> m_localRowWriteUntil;  // row marks, by table
  QPointer<QObject> m_owner;
  QMetaObject::Connection m_ownerConnection;
  QMetaObject::Connection m_authConnection;
};

}  // namespace brivanta
