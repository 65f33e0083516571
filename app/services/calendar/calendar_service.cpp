/*
 * Reads a workspace's calendars, record sources, events and transactions and merges them into the
 * single entry list the calendar pages draw. setWorkspace and loadData resolve the user and
 * workspace, read the calendar and source lists, then hand over to rebuild, which reads the rows
 * behind the entries and calls compose to lay them out without further requests. Rebuilds can
 * overlap, so they share one counter, and the rows in memory remember which rebuild brought them.
 * The methods are coroutines on an object that may be destroyed while they wait, which is why they
 * hold a QPointer to it and test it before touching members again. The remaining functions turn
 * stored times into the viewer's local days and match cancelled occurrences to their series.
 */
#include "services/backend/load_status.h"
#include "services/calendar/calendar_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>
#include <QtDebug>

#include <algorithm>
#include <exception>

#include <supabase/client.h>

#include "models/json_read.h"
#include "models/model_error.h"
#include "models/rows/finance_json.h"
#include "models/value_layout.h"
#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"
#include "services/calendar/calendar_record_dates.h"
#include "services/calendar/calendar_service_internal.h"
#include "services/backend/error_text.h"
#include "services/backend/service_errors.h"
#include "services/finance/finance_service.h"
#include "services/records/records_gateway.h"
#include "services/workspace/team_service.h"
#include "utils/money.h"

namespace brivanta {

using namespace calendar_db;

namespace {

// The name ensureDefaultCategory gives the calendar it inserts. The lookup there goes by
// is_system, so renaming that calendar does not lead to a second one.
const QString kPessoal = QStringLiteral("Pessoal");

}  // namespace

// noquote keeps QDebug from wrapping the text in quotes and escaping its characters.
void calendarLog(const QString& text) { qWarning().noquote() << QStringLiteral("[CalendarService] ") + text; }

namespace {

void logLine(const QString& text) { calendarLog(text); }

// 23505 is PostgreSQL's SQLSTATE for a broken unique constraint.
bool isUniqueViolation(const AppError& e) { return e.backendCode() == QLatin1String("23505"); }

}  // namespace

// Renders a JSON value as plain text; null and undefined give an empty string.
QString calendarValueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    // toInteger answers 0 for a double that is not a whole qint64, so the comparison fails and the
    // value goes out with up to 17 significant digits, enough to read the same double back. For
    // example 42.0 gives "42", while 2.5 compares against 0 and gives "2.5".
    return d == double(v.toInteger()) ? QString::number(v.toInteger()) : QString::number(d, 'g', 17);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isArray()) return json::compactText(v.toArray());
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  return QString();
}

namespace {

// Turns rows into typed values one at a time, in their given order. A row whose reader throws a
// std::exception is logged with its id and dropped, so one malformed row does not empty the whole
// list; the result can therefore be shorter than the input.
template <typename T>
QList<T> parseRows(const QJsonArray& rows, const char* what, T (*reader)(const QJsonObject&)) {
  QList<T> out;
  out.reserve(rows.size());
  for (const QJsonValue& row : rows) {
    try {
      out.append(reader(row.toObject()));
    } catch (const std::exception& e) {
      logLine(QStringLiteral("%1 %2 ignorado: %3")
                  .arg(QString::fromLatin1(what), calendarValueText(row.toObject().value(QStringLiteral("id"))),
                       QString::fromUtf8(e.what())));
    }
  }
  return out;
}

}  // namespace

namespace {

// Where an event's own times fall for the viewer. All-day events keep the days of their own
// zone, so a viewer elsewhere sees the same days.
struct DisplayTimes {
  QDateTime start;
  // For an all-day event this is 23:59 of its last day, so that day is included.
  QDateTime end;
};

// Takes the calendar day the instant has in `zone` and returns the viewer's local start of that
// same day. For example 03:00 UTC on 10 March in a zone three hours behind UTC is midnight on the
// 10th, and a viewer in any other zone gets the 10th too. A zone that is not valid falls back to
// the viewer's own.
QDateTime allDayStart(const QDateTime& t, const QTimeZone& zone) {
  return calendar::localAt(zone.isValid() ? t.toTimeZone(zone).date() : t.toLocalTime().date(), QTime(0, 0));
}

// Timed events are just converted to local time. All-day events are reduced to dates in their own
// zone first and then rebuilt as local times, because converting the instants directly could move
// them to a neighbouring day.
DisplayTimes displayTimes(const CalendarEventRow& e) {
  if (!e.isAllDay) return {e.startTime.toLocalTime(), e.endTime.toLocalTime()};
  const QTimeZone zone(e.timezone.toUtf8());
  const QDateTime zonedEnd = zone.isValid() ? e.endTime.toTimeZone(zone) : e.endTime.toLocalTime();
  const QDate startDate = allDayStart(e.startTime, zone).date();
  // Example: stored from 10 March 00:00 to 12 March 00:00, the end steps back to the 11th and the
  // event covers two days. When start and end are the same midnight the test on startDate fails,
  // so the event keeps its one day.
  QDate endDate = zonedEnd.date();
  // An end stored as the next midnight closes the day before.
  if (zonedEnd.time() == QTime(0, 0) && endDate > startDate) endDate = endDate.addDays(-1);
  // The std::max turns an end dated before the start into a one-day event instead of a negative
  // span.
  return {calendar::localAt(startDate, QTime(0, 0)), calendar::localAt(std::max(endDate, startDate), QTime(23, 59))};
}

// Puts an exception's stored date in the form displayTimes gives the start of a series.
// expandRecurrence compares cancelled dates with occurrence starts, so the two functions must keep
// converting in the same way or cancelled occurrences would reappear.
QDateTime exceptionKey(const CalendarEventRow& series, const QDateTime& recurrenceDate) {
  if (!series.isAllDay) return recurrenceDate.toLocalTime();
  return allDayStart(recurrenceDate, QTimeZone(series.timezone.toUtf8()));
}

}  // namespace

// Finds where an exception belongs after its series was edited, going by its place in the series
// and not by its time. If the third occurrence (index 2) of a weekly 09:00 series is cancelled and
// the series moves to 10:00, the result is the start of index 2 at 10:00. Nothing comes back when
// either version has no rule, when the old date matches no occurrence, or when the edited series
// ends before that place.
std::optional<QDateTime> movedRecurrenceDate(const CalendarEventRow& before, const CalendarEventRow& after,
                                             const QDateTime& recurrenceDate) {
  if (!before.recurrenceRule || !after.recurrenceRule) return std::nullopt;
  const DisplayTimes was = displayTimes(before);
  const DisplayTimes now = displayTimes(after);
  const auto index =
      calendar::occurrenceIndex(was.start, was.end, *before.recurrenceRule, exceptionKey(before, recurrenceDate));
  if (!index) return std::nullopt;
  const auto start = calendar::occurrenceStart(now.start, now.end, *after.recurrenceRule, *index);
  if (!start) return std::nullopt;
  if (!after.isAllDay) return start->toUTC();
  // All-day exceptions are keyed by their day in the series' zone, as cancelOccurrence writes them.
  const QTimeZone zone(after.timezone.toUtf8());
  // Only the day is taken from the local start; midnight is then set in the series' zone, so that
  // exceptionKey reads the same day back.
  return zone.isValid() ? QDateTime(start->date(), QTime(0, 0), zone) : *start;
}

namespace {

// The members with their profiles' names and e-mails, in the order the memberships are read.
QCoro::Task<QList<TeamMember>> fetchMembers(supabase::Client* client, QString workspaceId) {
  // `team` lives in this coroutine's frame, so it lasts until the read finishes even though
  // loadData goes on to other work meanwhile.
  TeamService team(client);
  QList<TeamMember> found = co_await team.listMembers(workspaceId);
  co_return found;
}

// One year back to two years ahead, used until setVisibleRange supplies the page's own range.
calendar::DateWindow defaultWindow() {
  const QDate today = QDate::currentDate();
  return {calendar::localAt(today.addYears(-1), QTime(0, 0)), calendar::localAt(today.addYears(2), QTime(23, 59, 59))};
}

}  // namespace

CalendarService::CalendarService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client), m_window(defaultWindow()) {
  m_status = new LoadStatus(QStringLiteral("a agenda"), this);
  // The page reloads from its own status; a retry here reads everything again.
  connect(m_status, &LoadStatus::retryRequested, this, [this] {
    if (!m_isLoading) loadData();
  });
  m_debounce.setSingleShot(true);
  // Each save restarts the wait, so a burst costs one rebuild: with saves at 0, 300 and 500 ms it
  // starts at about 1100 ms.
  m_debounce.setInterval(kDebounceMs);
  connect(&m_debounce, &QTimer::timeout, this, [this] {
    // Own events are left out of this read; rebuild reuses the rows in memory unless none were
    // read yet.
    if (m_workspaceId) startRebuild(Sources | Transactions);
  });
}

CalendarService::~CalendarService() = default;

// --- loading -------------------------------------------------------------------------------

QCoro::Task<void> CalendarService::setWorkspace(QString workspaceId) {
  // Choosing the current workspace again does nothing, not even a reload; loadData and
  // refreshQuietly are there for that.
  if (m_workspaceId == workspaceId) co_return;
  // Set before the first await, so resolveIds, which both calls below run, fills in the user and
  // leaves this choice alone.
  m_workspaceId = workspaceId;
  m_status->asking(workspaceId);
  QPointer<CalendarService> self(this);
  co_await ensureDefaultCategory();
  if (!self) co_return;
  co_await loadData();
}

// Fills in the user from the client's session and, when no workspace is set, picks one from the
// user's memberships. With nobody signed in or no memberships it returns quietly and the ids stay
// as they were, so callers must test them afterwards.
QCoro::Task<void> CalendarService::resolveIds() {
  supabase::Client* client = requireClient(m_client);
  const auto user = client->auth().user();
  if (!user || user->isNull()) co_return;
  m_userId = user->id;
  if (m_workspaceId) co_return;
  QPointer<CalendarService> self(this);
  const QString preferred = m_shellWorkspace ? m_shellWorkspace() : QString();
  TeamService team(client);
  const QList<WorkspaceRow> memberships = co_await team.getMemberships(user->id);
  // The workspace is tested again because setWorkspace may have run during the read, and its
  // explicit choice must win over the one made here.
  if (!self || m_workspaceId || memberships.isEmpty()) co_return;
  // The shell's workspace when the user belongs to it, else the oldest membership, so the
  // choice does not change from one run to the next.
  QString chosen = memberships.first().id;
  for (const WorkspaceRow& workspace : memberships)
    if (!preferred.isEmpty() && workspace.id == preferred) chosen = preferred;
  m_workspaceId = chosen;
}

QCoro::Task<void> CalendarService::ensureDefaultCategory() {
  QPointer<CalendarService> self(this);
  // Outside the try below, so a failure in resolveIds reaches the caller, while a failure to look
  // up or create the calendar is merely logged.
  co_await resolveIds();
  if (!self || !m_workspaceId) co_return;
  const QString ws = *m_workspaceId;
  try {
    if (!m_userId) throw AppError::notSignedIn();
    // The service may be gone when the answer comes (its view closed): nothing of it is read
    // after the first await.
    const QString userId = *m_userId;
    supabase::Client* client = requireClient(m_client);
    auto insertion = client->from(kCategories)
                         .select(QStringLiteral("id"))
                         .eq(QStringLiteral("workspace_id"), ws)
                         .eq(QStringLiteral("is_system"), true)
                         .limit(1);
    const QJsonValue existing = co_await backend::maybeSingle(std::move(insertion));
    // Whatever its name, a system calendar that is already there ends the work.
    if (existing.isObject() || !self) co_return;
    const QJsonObject row{{QStringLiteral("workspace_id"), ws},
                          {QStringLiteral("created_by"), userId},
                          {QStringLiteral("name"), kPessoal},
                          {QStringLiteral("color_value"), qint64(CalendarCategoryRow::kDefaultColor)},
                          {QStringLiteral("is_system"), true}};
    try {
      auto request = client->from(kCategories).insert(row);
      // The lookup and the insert are separate requests, so two loads can both find nothing and
      // both insert; the database's unique constraint then refuses the second.
      co_await backend::execute(std::move(request));
    } catch (const AppError& e) {
      // Another load made it first: the workspace's one system calendar exists.
      if (!isUniqueViolation(e)) throw;
    }
  } catch (...) {
    // Best effort: the next load tries again, and the calendars already there still show.
    logLine(QStringLiteral("ensureDefaultCategory: ") + errorText(std::current_exception()));
  }
}

// Emits changed() at the start for the loading state and again at the end, on success and on
// failure alike. A failure ends up in m_error and m_status instead of reaching the caller.
QCoro::Task<void> CalendarService::loadData() {
  QPointer<CalendarService> self(this);
  m_isLoading = true;
  m_error.reset();
  emit changed();
  try {
    co_await resolveIds();
    if (!self) co_return;
    // resolveIds reports a missing workspace by leaving the id empty; here that becomes an error
    // the page can show.
    if (!m_workspaceId) throw AppError(AppError::Kind::NotFound, QStringLiteral("Nenhum workspace encontrado."));
    const QString ws = *m_workspaceId;
    supabase::Client* client = requireClient(m_client);

    auto categoriesQuery = client->from(kCategories).select().eq(QStringLiteral("workspace_id"), ws);
    categoriesQuery.order(QStringLiteral("created_at"), supabase::Descending);
    auto sourcesQuery = client->from(kSources).select().eq(QStringLiteral("workspace_id"), ws);
    sourcesQuery.order(QStringLiteral("created_at"), supabase::Descending);
    // QCoro tasks start when they are created, not when they are awaited, so these three lines set
    // the reads going side by side.
    auto categoriesTask = backend::selectAll(categoriesQuery);
    auto sourcesTask = backend::selectAll(sourcesQuery);
    auto membersTask = fetchMembers(client, ws);

    // All three run at once; each result is taken in turn.
    std::exception_ptr failure;
    // Each await has its own try, so one failed read does not discard the results of the others.
    // The first failure of the two lists is kept and thrown once the good results are stored.
    std::optional<QJsonArray> categoryRows, sourceRows;
    try {
      categoryRows = co_await std::move(categoriesTask);
    } catch (...) {
      failure = std::current_exception();
    }
    try {
      sourceRows = co_await std::move(sourcesTask);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    QList<TeamMember> members;
    try {
      members = co_await std::move(membersTask);
    } catch (...) {
      // Members only fill the attendee picker; the calendar itself loads without them.
      logLine(QStringLiteral("_fetchWorkspaceMembers: ") + errorText(std::current_exception()));
    }
    // One test is enough for the three awaits above, since nothing between them touches the
    // service.
    if (!self) co_return;
    m_workspaceMembers = members;
    // Each list is replaced when its own read succeeded.
    if (categoryRows)
      m_categories = parseRows<CalendarCategoryRow>(*categoryRows, "categoria", &CalendarCategoryRow::fromJson);
    if (sourceRows)
      m_entitySources = parseRows<EntityCalendarSourceRow>(*sourceRows, "fonte", &EntityCalendarSourceRow::fromJson);
    // Comes after the assignments, so a list that was read is kept even if the other failed. It
    // skips the rebuild below, and the entries shown stay as they are.
    if (failure) std::rethrow_exception(failure);

    // Failed reads inside the rebuild do not throw; they set m_error themselves, so the code below
    // still runs and the service still listens for record saves.
    co_await buildUnifiedEvents();
    if (!self) co_return;
    subscribeToInstanceSaved();
  } catch (...) {
    if (!self) co_return;
    const QString text = QStringLiteral("Não foi possível carregar a agenda: ") + errorText(std::current_exception());
    m_error = text;
    m_status->failed(std::current_exception());
    logLine(QStringLiteral("loadData: ") + text);
  }
  m_isLoading = false;
  emit changed();
}

QCoro::Task<void> CalendarService::refreshQuietly() {
  // A load in progress ends in a full rebuild of its own, so a second one is not started beside
  // it.
  if (!m_workspaceId || m_isLoading) co_return;
  QPointer<CalendarService> self(this);
  // Walks the sources and calendars already in memory; those two lists are read again by loadData,
  // not here.
  co_await rebuild(Everything);
  if (self) emit changed();
}

void CalendarService::clearError() {
  // m_rebuildError and the load status are left alone, so the next rebuild that fails shows its
  // message again.
  m_error.reset();
  emit changed();
}

void CalendarService::toggleEntradasVisibility() {
  m_showEntradas = !m_showEntradas;
  // changed() follows when the rebuild ends, so the entries on screen follow the switch after the
  // read, not at once.
  startRebuild(Transactions);
}

void CalendarService::toggleSaidasVisibility() {
  m_showSaidas = !m_showSaidas;
  startRebuild(Transactions);
}

void CalendarService::setVisibleRange(const QDate& from, const QDate& to) {
  if (!from.isValid() || !to.isValid() || to < from) return;
  const QDateTime first = calendar::localAt(from, QTime(0, 0));
  const QDateTime last = calendar::localAt(to, QTime(23, 59, 59));
  // The first range from the page replaces the default window even when it lies inside it. After
  // that, a range within the window costs nothing: showing 1 to 30 June sets 1 April to 30 August,
  // so moving to July returns here, while September expands again.
  if (m_windowFromPage && first >= m_window.from && last <= m_window.to) return;
  // A margin each side, so paging a month or two needs no new expansion.
  m_window = {calendar::localAt(from.addMonths(-2), QTime(0, 0)),
              calendar::localAt(to.addMonths(2), QTime(23, 59, 59))};
  m_windowFromPage = true;
  // Works from the rows in memory, so paging sends no request.
  compose();
  emit changed();
}

void CalendarService::dispose() {
  // Cancelled before the timer is stopped, so no save can start the timer again in between. A
  // rebuild already under way is not interrupted.
  m_instanceSaved.cancel();
  m_debounce.stop();
}

void CalendarService::subscribeToInstanceSaved() {
  // The event's content is not looked at: any record save starts the wait. The handler holds a
  // bare `this`, so the subscription must not outlive the service.
  m_instanceSaved = AppEventBus::instance().on<InstanceSavedEvent>([this](const InstanceSavedEvent&) {
    m_debounce.start();  // restarts a pending one
  });
}

void CalendarService::startRebuild(int parts) {
  QPointer<CalendarService> self(this);
  // The lambda captures nothing on purpose. A coroutine's parameters are copied into its frame,
  // but captures stay in the lambda object, which is gone once startRebuild returns while the
  // coroutine may still be waiting.
  auto run = [](QPointer<CalendarService> self, int parts) -> QCoro::Task<void> {
    if (!self) co_return;
    co_await self->rebuild(parts);
    if (self) emit self->changed();
  };
  auto task = run(self, parts);
  Q_UNUSED(task);  // runs on by itself
}

QCoro::Task<void> CalendarService::buildUnifiedEvents() { co_await rebuild(Everything); }

// --- the merged list -------------------------------------------------------------------------

QCoro::Task<void> CalendarService::rebuild(int parts) {
  if (!m_workspaceId) co_return;
  const QString ws = *m_workspaceId;
  // Numbers start at 1, so a stored generation of 0 means that kind was not read yet. Suppose
  // rebuild 5 is slow and rebuild 6 finishes first: 6 stores its rows, and when 5 arrives the test
  // 5 > 6 fails and its rows are dropped.
  const quint64 generation = ++m_generation;
  QPointer<CalendarService> self(this);
  supabase::Client* client = m_client.data();
  if (!client) co_return;

  std::optional<QString> failure;
  std::exception_ptr failedRead;
  // The event and transaction reads run while the record sources are walked.
  std::optional<QCoro::Task<QJsonArray>> eventsRead, transactionsRead;
  if ((parts & Events) || m_eventRowsGeneration == 0) {
    auto query = client->from(kEvents)
                     .select(kEventColumns)
                     .eq(QStringLiteral("workspace_id"), ws)
                     .eq(QStringLiteral("is_linked"), false);
    query.order(QStringLiteral("start_time"), supabase::Descending);
    eventsRead.emplace(backend::selectAll(query));
  }
  // With both switches off the transactions are not read, even for Everything; switching one on
  // asks for them through startRebuild.
  if (((parts & Transactions) || !m_transactionsRead) && (m_showEntradas || m_showSaidas)) {
    transactionsRead.emplace(FinanceService(client).incomeAndExpenseRows(ws));
  }

  if ((parts & Sources) || m_sourceEntriesGeneration == 0) {
    // A copy: sources may be added or removed while this walk awaits.
    const QList<EntityCalendarSourceRow> sources = m_entitySources;
    QHash<qint64, QList<UnifiedCalendarEvent>> entries;
    for (const EntityCalendarSourceRow& source : sources) {
      if (!source.isVisible) continue;
      try {
        // Sources are awaited one after another, unlike the event and transaction reads, which are
        // already running.
        QList<UnifiedCalendarEvent> found = co_await sourceEntries(source);
        if (!self) co_return;
        entries.insert(source.id, std::move(found));
      } catch (...) {
        if (!self) co_return;
        // The source keeps what an earlier walk found; the failure shows in error().
        if (!failedRead) failedRead = std::current_exception();
        if (!failedRead) failedRead = std::current_exception();
      failure = errorText(std::current_exception());
        logLine(QStringLiteral("entity source %1: %2").arg(source.id).arg(*failure));
      }
    }
    if (generation > m_sourceEntriesGeneration) {
      // Sources not walked this time (hidden ones) keep what an earlier walk found.
      for (auto it = entries.begin(); it != entries.end(); ++it) m_sourceEntries.insert(it.key(), it.value());
      m_sourceEntriesGeneration = generation;
    }
  }

  if (eventsRead) {
    try {
      const QJsonArray rows = co_await std::move(*eventsRead);
      if (!self) co_return;
      if (generation > m_eventRowsGeneration) {
        m_eventRows = parseRows<CalendarEventRow>(rows, "evento", &CalendarEventRow::fromJson);
        m_eventRowsGeneration = generation;
      }
    } catch (...) {
      if (!self) co_return;
      // The events read before stay; the failure shows in error().
      if (!failedRead) failedRead = std::current_exception();
      failure = errorText(std::current_exception());
      logLine(QStringLiteral("_buildUnifiedEvents (events): ") + *failure);
    }
  }
  if (transactionsRead) {
    try {
      const QJsonArray rows = co_await std::move(*transactionsRead);
      if (!self) co_return;
      if (generation > m_transactionRowsGeneration) {
        // Entries are made once per read; the switches only filter them.
        m_transactionEntries.clear();
        for (const TransactionRow& t : parseRows<TransactionRow>(rows, "transação", &TransactionRow::fromJson))
          if (t.type != TransactionType::transferencia) m_transactionEntries.append(transactionEntry(t));
        m_transactionRowsGeneration = generation;
        m_transactionsRead = true;
      }
    } catch (...) {
      if (!self) co_return;
      if (!failedRead) failedRead = std::current_exception();
      failure = errorText(std::current_exception());
      logLine(QStringLiteral("_fetchTransactions: ") + *failure);
    }
  }

  // Whichever rebuild ends last composes from the newest rows of each kind and the switches as
  // they are now, so a slow older rebuild never puts back an older picture.
  if (m_workspaceId == ws) compose();
  // A read that failed is reported rather than passed off as an empty calendar; a later
  // rebuild that reads everything takes its own report back.
  if (failure) {
    // Remembered apart from m_error, so that a later success can tell this message from one set
    // elsewhere.
    m_rebuildError = QStringLiteral("Não foi possível carregar a agenda: ") + *failure;
    m_error = m_rebuildError;
    if (failedRead) m_status->failed(failedRead);
  } else {
    m_status->succeeded();
    if (m_rebuildError) {
      // A message with other text, for example one from loadData, is not the rebuild's to clear
      // and stays.
      if (m_error == m_rebuildError) m_error.reset();
      m_rebuildError.reset();
    }
  }
}

// Builds the list from the rows in memory and the present visibility settings, then swaps it in
// whole. Entries come grouped as own events, record dates and transactions, not sorted by time
// across the groups.
void CalendarService::compose() {
  QList<UnifiedCalendarEvent> out;

  // Own events.
  QSet<qint64> visibleCategories;
  QHash<qint64, QColor> categoryColors;
  for (const CalendarCategoryRow& c : m_categories) {
    if (c.isVisible) visibleCategories.insert(c.id);
    categoryColors.insert(c.id, c.color());
  }
  for (const EventOccurrence& o : expandEvents(m_eventRows, m_window)) {
    // o.row is a position in the list given to expandEvents, so the lookup must use that same
    // m_eventRows.
    const CalendarEventRow& e = m_eventRows.at(o.row);
    // An event without a calendar is shown regardless; one whose calendar is hidden, or not in
    // m_categories, is left out.
    if (e.categoryId && !visibleCategories.contains(*e.categoryId)) continue;
    const std::optional<QColor> categoryColor = e.categoryId && categoryColors.contains(*e.categoryId)
                                                    ? std::optional<QColor>(categoryColors.value(*e.categoryId))
                                                    : std::nullopt;
    UnifiedCalendarEvent entry;
    entry.title = e.title;
    entry.subtitle = eventSubtitle(e);
    entry.color = e.effectiveColor(categoryColor);
    entry.isAllDay = e.isAllDay;
    entry.source = CalendarEventSource::event;
    // Holds the stored row, so the occurrences of a series share the same data and differ in the
    // start and end set below.
    entry.data = QVariant::fromValue(e);
    entry.startTime = o.start;
    entry.endTime = o.end;
    out.append(entry);
  }

  // Record dates, in the order of the sources.
  for (const EntityCalendarSourceRow& s : m_entitySources)
    if (s.isVisible) out.append(m_sourceEntries.value(s.id));

  // Transactions.
  if (m_showEntradas || m_showSaidas) {
    if (m_showEntradas && m_showSaidas) {
      out.append(m_transactionEntries);
    } else {
      for (const UnifiedCalendarEvent& entry : m_transactionEntries) {
        const bool income = entry.data.value<TransactionRow>().type == TransactionType::entrada;
        // Anything that is not entrada follows the expense switch.
        if (income ? m_showEntradas : m_showSaidas) out.append(entry);
      }
    }
  }
  m_unifiedEvents = std::move(out);
  ++m_entriesGeneration;
}

QList<CalendarService::EventOccurrence> CalendarService::expandEvents(const QList<CalendarEventRow>& rows,
                                                                      const calendar::DateWindow& window) {
  QHash<qint64, QList<QDateTime>> cancelled;
  QHash<qint64, const CalendarEventRow*> byId;
  // Filled in a pass of its own because a cancelled row may come before or after its series in
  // `rows`. The pointers lead into `rows`, which must stay unchanged during the call.
  for (const CalendarEventRow& e : rows) byId.insert(e.id, &e);
  for (const CalendarEventRow& e : rows) {
    if (!e.isCancelledException()) continue;
    // A cancelled row whose series is not in `rows` has nothing to cancel and is passed over.
    if (const CalendarEventRow* series = byId.value(*e.parentEventId))
      cancelled[series->id].append(exceptionKey(*series, *e.recurrenceDate));
  }
  QList<EventOccurrence> out;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const CalendarEventRow& e = rows.at(i);
    if (e.isCancelledException()) continue;
    const DisplayTimes times = displayTimes(e);
    if (e.isRecurring() && e.recurrenceRule) {
      const auto occurrences =
          calendar::expandRecurrence(times.start, times.end, *e.recurrenceRule, cancelled.value(e.id), window);
      if (occurrences) {
        for (const calendar::Occurrence& o : *occurrences) out.append({i, o.start, o.end});
        // Reached with an empty list too: a series with no occurrence in the window shows nothing.
        // The single showing below is for rules that could not be expanded.
        continue;
      }
      logLine(QStringLiteral("rule %1 of event %2 has interval %3: shown once")
                  .arg(*e.recurrenceRuleId)
                  .arg(e.id)
                  .arg(e.recurrenceRule->interval));
    }
    // Not compared with `window`: single events are returned wherever they fall.
    out.append({i, times.start, times.end});
  }
  return out;
}

// Static and given the client, so it needs no service instance and leaves the stored rows alone.
// Unlike rebuild, it lets a failed read reach the caller.
QCoro::Task<QList<CalendarEventRow>> CalendarService::readEventsFor(supabase::Client* client, QString workspaceId,
                                                                    calendar::DateWindow window) {
  const QString from = finance_json::timestampText(window.from.toUTC());
  const QString to = finance_json::timestampText(window.to.toUTC());
  auto query = requireClient(client)
                   ->from(kEvents)
                   .select(kEventColumns)
                   .eq(QStringLiteral("workspace_id"), workspaceId)
                   .eq(QStringLiteral("is_linked"), false)
                   .lte(QStringLiteral("start_time"), to)
                   .or_(QStringLiteral("start_time.gte.\"%1\",recurrence_rule_id.not.is.null,parent_event_id.not.is.null")
                            .arg(from));
  query.order(QStringLiteral("start_time"), supabase::Descending);
  const QJsonArray rows = co_await backend::selectAll(query);
  co_return parseRows<CalendarEventRow>(rows, "evento", &CalendarEventRow::fromJson);
}

QString CalendarService::eventSubtitle(const CalendarEventRow& e) {
  QStringList parts;
  // Missing or empty parts are skipped, so no separator is left dangling; an event with none of
  // them gets an empty subtitle.
  if (e.location && !e.location->isEmpty()) parts << *e.location;
  if (e.description && !e.description->isEmpty()) parts << *e.description;
  if (!e.attendees.isEmpty()) parts << QStringLiteral("%1 convidado(s)").arg(e.attendees.size());
  return parts.join(QStringLiteral(" · "));
}

UnifiedCalendarEvent CalendarService::transactionEntry(const TransactionRow& t) {
  const bool income = t.type == TransactionType::entrada;
  const QDate day = t.effectiveDate();
  const QString label = income ? QStringLiteral("Entrada") : QStringLiteral("Saída");
  UnifiedCalendarEvent entry;
  // The client's name comes first, then the description, then the plain label.
  if (t.clientName && !t.clientName->isEmpty()) entry.title = *t.clientName;
  else if (t.description) entry.title = *t.description;
  else entry.title = label;
  entry.subtitle = label + QStringLiteral(" · ") + money::formatMoney(t.amountCents) + QStringLiteral(" · ") +
                   (t.isPaid ? QStringLiteral("Efetivado") : QStringLiteral("Pendente"));
  entry.startTime = calendar::localAt(day, QTime(0, 0));
  // Ends at 23:59 of the same day, the form displayTimes gives all-day events, so both kinds cover
  // their day alike.
  entry.endTime = calendar::localAt(day, QTime(23, 59));
  // Green for income and red for expenses, in the darker shade once paid.
  entry.color = QColor::fromRgba(income ? (t.isPaid ? 0xFF1E8A44 : 0xFF34A853) : (t.isPaid ? 0xFFC0392B : 0xFFDB4437));
  entry.isAllDay = true;
  entry.source = CalendarEventSource::transaction;
  entry.data = QVariant::fromValue(t);
  entry.isPaid = t.isPaid;
  return entry;
}

}  // namespace brivanta
