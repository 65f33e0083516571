#pragma once

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "models/rows/calendar.h"
#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "services/backend/app_error.h"
#include "services/app_event_bus.h"
#include "services/calendar/calendar_recurrence.h"
#include "services/workspace/team_service.h"

namespace supabase {
class Client;
}

namespace brivanta {

class LoadStatus;

// The event was saved but its guests were not: the caller shows the message; `event` is stored.
class GuestsNotSavedError : public AppError {
 public:
  GuestsNotSavedError(CalendarEventRow event, const QString& reason)
      : AppError(Kind::Backend, QStringLiteral("Evento salvo, mas os convidados não foram gravados: ") + reason),
        event(std::move(event)) {}
  CalendarEventRow event;
};

// The app-wide calendar store: a workspace's user calendars, linked record sources and members,
// and one merged entry list of its own events (series expanded), record dates and income and
// expense transactions. Emits changed() when the screens should redraw. Operations that fail
// throw AppError; loading never throws (its failure lands in error()). A rebuild whose read
// fails keeps the entries it had and reports the failure in error() until a rebuild succeeds.
class CalendarService : public QObject {
  Q_OBJECT

 public:
  // Takes the backend client of the AppServices it is created under.
  explicit CalendarService(QObject* parent = nullptr);
  CalendarService(supabase::Client* client, QObject* parent);
  ~CalendarService() override;

  static constexpr int kDebounceMs = 600;

  // --- state -------------------------------------------------------------------------------
  std::optional<QString> workspaceId() const { return m_workspaceId; }
  std::optional<QString> userId() const { return m_userId; }
  bool isLoading() const { return m_isLoading; }
  // A record save's rebuild is waiting out its debounce.
  bool rebuildPending() const { return m_debounce.isActive(); }
  std::optional<QString> error() const { return m_error; }
  // Whether the entries shown are current; a failed load or rebuild shows there.
  LoadStatus* loadStatus() const { return m_status; }
  const QList<CalendarCategoryRow>& categories() const { return m_categories; }
  const QList<EntityCalendarSourceRow>& entitySources() const { return m_entitySources; }
  const QList<UnifiedCalendarEvent>& unifiedEvents() const { return m_unifiedEvents; }
  // Raised each time unifiedEvents is replaced or recoloured: views rebuild their indexes only
  // when it moves, not on every notification.
  quint64 entriesGeneration() const { return m_entriesGeneration; }
  // The workspace's members with their profiles, for the attendee picker.
  const QList<TeamMember>& workspaceMembers() const { return m_workspaceMembers; }
  bool showEntradas() const { return m_showEntradas; }
  bool showSaidas() const { return m_showSaidas; }
  // The span recurring events are expanded over.
  calendar::DateWindow expansionWindow() const { return m_window; }

  // Where _resolveIds looks first when no workspace is set (the shell's current one).
  void setShellWorkspaceProvider(std::function<QString()> provider) { m_shellWorkspace = std::move(provider); }

  // --- loading -----------------------------------------------------------------------------
  QCoro::Task<void> setWorkspace(QString workspaceId);
  // Makes sure the workspace has its "Pessoal" calendar; fails only when the membership read
  // of resolveIds fails.
  QCoro::Task<void> ensureDefaultCategory();
  QCoro::Task<void> loadData();
  // Reads everything afresh without the loading state, then notifies: another person's change
  // arrives in the page as it stands, without a spinner in between.
  QCoro::Task<void> refreshQuietly();
  void clearError();
  void toggleEntradasVisibility();
  void toggleSaidasVisibility();
  // The dates the page shows. Series are re-expanded from the rows in memory when the range
  // leaves the window they were expanded over.
  void setVisibleRange(const QDate& from, const QDate& to);
  // Stops listening to record saves and drops a pending rebuild.
  void dispose();

  QCoro::Task<void> resolveIds();
  // Rebuilds unifiedEvents (reading everything afresh); does not notify.
  QCoro::Task<void> buildUnifiedEvents();

  // --- editing -----------------------------------------------------------------------------
  // Creates are made once per `createKey` (the user action's, kept across its retries; a fresh
  // one when empty): a retry answers what the first attempt made (see backend::insertOnce).
  QCoro::Task<CalendarEventRow> createEvent(CalendarEventRow event, std::optional<RecurrenceRuleRow> rule = std::nullopt,
                                            QString createKey = {});
  QCoro::Task<CalendarEventRow> updateEvent(CalendarEventRow event, bool clearRecurrence,
                                           std::optional<RecurrenceRuleRow> rule = std::nullopt);
  QCoro::Task<void> deleteEvent(qint64 eventId, bool wholeSeries);
  // Deletes one occurrence of a series: a cancelled exception row at that occurrence's start.
  QCoro::Task<void> cancelOccurrence(CalendarEventRow series, QDateTime occurrenceStart, QString createKey = {});

  QCoro::Task<CalendarCategoryRow> createCategory(QString name, QColor color, QString createKey = {});
  QCoro::Task<void> updateCategoryColor(CalendarCategoryRow category, QColor color);
  QCoro::Task<void> toggleCategoryVisibility(CalendarCategoryRow category);
  QCoro::Task<void> deleteCategory(qint64 categoryId);

  // Record types of the workspace (id and name) with at least one date field, each with its
  // fields (id, name, type, is_identifier). Throws AppError: a failed read is not a workspace
  // without such types.
  QCoro::Task<QList<CustomEntityRow>> getTemplatesWithDateFields();
  // {id, name, type} of a record type's fields, by id descending. Throws AppError.
  QCoro::Task<QList<CustomFieldRow>> getTemplateFields(qint64 templateId);
  QCoro::Task<EntityCalendarSourceRow> createEntitySource(QColor color, qint64 dateFieldId, QString displayName,
                                                          std::optional<qint64> endDateFieldId,
                                                          std::optional<QString> recurrence, qint64 templateId,
                                                          std::optional<qint64> timeFieldId,
                                                          std::optional<QString> workspaceId = std::nullopt,
                                                          QString createKey = {});
  QCoro::Task<void> updateEntitySourceColor(EntityCalendarSourceRow source, QColor color);
  QCoro::Task<void> toggleEntitySourceVisibility(EntityCalendarSourceRow source);
  QCoro::Task<void> deleteEntitySource(qint64 sourceId);
  // The workspace's record-date sources as stored, and one stored as given, for writers that
  // keep no calendar state (templates, the client panel). Throw AppError.
  static QCoro::Task<QList<EntityCalendarSourceRow>> readEntitySources(supabase::Client* client, QString workspaceId);
  // Keyed by `createKey` (a fresh one when empty; see backend::insertOnce).
  static QCoro::Task<void> insertEntitySource(supabase::Client* client, EntityCalendarSourceRow source,
                                              QString createKey = {});
  // Up to `limit` events linked to a record, newest first, cancelled occurrences left out.
  static QCoro::Task<QJsonArray> readLinkedEventRows(supabase::Client* client, qint64 recordId, int limit);

  // Where own events fall for the viewer: a single event once, a series once per occurrence
  // overlapping `window` with its cancelled occurrences left out (a rule that cannot be
  // expanded shows once). `row` is the event's place in `rows`; exception rows yield nothing.
  struct EventOccurrence {
    qsizetype row = 0;
    QDateTime start;
    QDateTime end;
  };
  static QList<EventOccurrence> expandEvents(const QList<CalendarEventRow>& rows, const calendar::DateWindow& window);
  // The workspace's own events that `window` can show: those starting in it, and every series
  // begun before its end with its exceptions. Throws AppError.
  static QCoro::Task<QList<CalendarEventRow>> readEventsFor(supabase::Client* client, QString workspaceId,
                                                           calendar::DateWindow window);

  // Subtitle of an own event: location · description · "N convidado(s)".
  static QString eventSubtitle(const CalendarEventRow& event);
  static UnifiedCalendarEvent transactionEntry(const TransactionRow& transaction);
  // The workspace's record sources by id, each with its type's sigla and fields
  // (`custom_entities` {sigla, custom_fields [{id, type, selection_type, referenced_entity_id}]}).
  static QCoro::Task<QJsonArray> sourceRowsWithTypes(supabase::Client* client, QString workspaceId);

 signals:
  void changed();

 private:
  // What a rebuild reads afresh; the rest comes from the rows already in memory.
  enum Part { Events = 0x1, Sources = 0x2, Transactions = 0x4, Everything = 0x7 };

  QCoro::Task<void> rebuild(int parts);
  QCoro::Task<QList<UnifiedCalendarEvent>> sourceEntries(EntityCalendarSourceRow source);
  // Builds unifiedEvents from the rows in memory (no requests).
  void compose();
  void startRebuild(int parts);
  void subscribeToInstanceSaved();
  QString requireWorkspace() const;
  QString requireUser() const;
  // Replaces the event's guests in one transaction; the failure text, or nothing.
  QCoro::Task<std::optional<QString>> syncAttendees(qint64 eventId, QList<CalendarAttendeeRow> guests);
  QCoro::Task<qint64> insertRule(const RecurrenceRuleRow& rule, const QString& workspaceId, QString createKey = {});
  QCoro::Task<CalendarEventRow> finishEventWrite(CalendarEventRow stored, QList<CalendarAttendeeRow> guests);
  // Re-keys the series' exceptions (rows of id, recurrence_date, status) to the occurrences at
  // their places in the edited series.
  QCoro::Task<void> moveExceptions(CalendarEventRow before, CalendarEventRow after, QJsonArray exceptions);

  QPointer<supabase::Client> m_client;
  std::optional<QString> m_workspaceId;
  std::optional<QString> m_userId;
  std::function<QString()> m_shellWorkspace;
  AppEventSubscription m_instanceSaved;
  QTimer m_debounce;
  bool m_isLoading = false;
  std::optional<QString> m_error;
  std::optional<QString> m_rebuildError;  // the last rebuild's read failure, shown in m_error
  LoadStatus* m_status = nullptr;
  QList<CalendarCategoryRow> m_categories;
  QList<EntityCalendarSourceRow> m_entitySources;
  QList<UnifiedCalendarEvent> m_unifiedEvents;
  quint64 m_entriesGeneration = 0;
  QList<TeamMember> m_workspaceMembers;
  bool m_showEntradas = true;
  bool m_showSaidas = true;

  // Rows of the last reads, each with the number of the rebuild that started it, so a slower
  // older read never replaces a newer one.
  quint64 m_generation = 0;
  QList<CalendarEventRow> m_eventRows;
  quint64 m_eventRowsGeneration = 0;
  QHash<qint64, QList<UnifiedCalendarEvent>> m_sourceEntries;
  quint64 m_sourceEntriesGeneration = 0;
  QList<UnifiedCalendarEvent> m_transactionEntries;
  quint64 m_transactionRowsGeneration = 0;
  bool m_transactionsRead = false;
  calendar::DateWindow m_window;
  bool m_windowFromPage = false;
};

}  // namespace brivanta
