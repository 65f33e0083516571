/*
 * Reads the start screen's data through several requests at once, stores the answers in the money,
 * agenda, records and runs parts, and tells the widgets through changed(). loadAll drives a full
 * load: the independent reads start together, the record types come next, and the newest records,
 * the agenda and the documents' client names build on them. The loaders are coroutines on one
 * object, so after a wait they check a QPointer to it and compare a generation number before they
 * store a result. Failures meet in noteFailure, whose text stays until the next loadAll. A
 * realtime refresh goes through the same loadAll.
 */
#include "screens/dashboard/dashboard_state.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <vector>

#include "models/rows/record_rows.h"
#include "services/app_services.h"
#include "services/dashboard_service.h"
#include "services/backend/error_text.h"
#include "services/finance/finance_service.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/backend/service_errors.h"
#include "services/calendar/calendar_service.h"
#include "services/workflows/workflow_service.h"
#include "utils/clock.h"

namespace brivanta {

using namespace Qt::StringLiterals;
using dashboard::AgendaItem;

namespace {

void logLine(const QString& prefix, std::exception_ptr error) {
  // noquote keeps quotes and escapes out of the log, so accented text stays readable.
  qWarning().noquote() << prefix + errorText(error);
}

// Counts a running load for as long as it lives.
struct RunningLoad {
  // The counter is a member of the owner: once the owner is destroyed the int is gone too and must
  // not be written.
  QPointer<QObject> owner;
  int* counter;
  // Loads may overlap: two at once bring the counter to 2, and it is back at 0 when both have
  // ended. Keep this a plain local, as a copy would count down without having counted up.
  RunningLoad(QObject* o, int* c) : owner(o), counter(c) { ++*counter; }
  ~RunningLoad() {
    if (owner) --*counter;
  }
};

}  // namespace

DashboardState::DashboardState(QString workspaceId, AppServices* services, QObject* parent)
    : QObject(parent),
      m_workspaceId(std::move(workspaceId)),
      m_financialService(AppServices::create<FinanceService>(services)),
      m_workflowService(AppServices::create<WorkflowService>(services)),
      m_service(AppServices::create<DashboardService>(services)),
      m_agenda(&m_money, [this] { return today(); }) {
  // Another member's change shows on the open dashboard; the lists stay in place while the
  // new ones load.
  new RealtimeRefreshMixin(
      this,
      {DataKind::Transactions, DataKind::Records, DataKind::WorkflowRuns, DataKind::CalendarEvents, DataKind::Workflows, DataKind::RecordTypes, DataKind::CalendarSources},
      [self = QPointer<DashboardState>(this)]() -> QCoro::Task<void> {
        // The closure's pointer is read before the wait begins; from there loadAll relies on its
        // own guard, so the state may be deleted while this task waits.
        if (self) co_await self->loadAll();
      });
}

// Defined here because the header only forward-declares the services, and unique_ptr needs their
// full types to delete them.
DashboardState::~DashboardState() = default;

// An injected clock is converted to local time, so today() is the local day with either source.
QDateTime DashboardState::now() const { return m_clock ? m_clock->now().toLocalTime() : QDateTime::currentDateTime(); }

void DashboardState::setHideValues(bool hide) {
  if (m_hideValues == hide) return;
  m_hideValues = hide;
  emit changed();
}

// The agenda's reads, sent as the load starts; their records are placed once the record types
// (the sources' value slots) are known.
struct DashboardState::EventReads {
  // Travels with the reads so that the answers are expanded over the same days that were asked
  // for, even if midnight passes meanwhile.
  calendar::DateWindow window;
  QCoro::Task<QList<CalendarEventRow>> events;
  QCoro::Task<QList<EntityCalendarSourceRow>> sources;
};

DashboardState::EventReads DashboardState::startEventReads() {
  // With today at 10 March the window runs from 10 March 00:00 to 17 March 23:59:59.999, eight
  // local days. The end is built from the ninth midnight less one millisecond, so a change of
  // clock time inside the window does not shift it.
  const QDate day0 = today();
  // The window's bounds are local midnights; series are expanded over it as the calendar does.
  const calendar::DateWindow window{calendar::localAt(day0, QTime(0, 0)),
                                    calendar::localAt(day0.addDays(8), QTime(0, 0)).addMSecs(-1)};
  auto events = m_service->eventsFor(m_workspaceId, window);
  auto sources = m_service->calendarSources(m_workspaceId);
  return EventReads{window, std::move(events), std::move(sources)};
}

QCoro::Task<void> DashboardState::loadAll() {
  QPointer<DashboardState> self(this);
  // Released when the coroutine ends, after the closing changed() and the after-load callback, so
  // loadRunning() is still true inside both.
  RunningLoad running(this, &m_running);
  // Raised before the loaders start, since they take their generation from it; answers to an
  // earlier full load then no longer match and are dropped.
  ++m_allGeneration;
  if (!m_loadError.isEmpty()) {
    // A new try after a failure shows the spinner, not the figures of the failed read.
    m_loadError.clear();
    // Set on this path alone: a refresh after a good load leaves m_loading false, and the lists
    // stay on screen.
    m_loading = true;
    emit changed();
  }
  try {
    // Every read that needs nothing else goes out at once (each task runs to its first request
    // before the next starts); the record types feed the latest lists, the agenda's sources and
    // the documents' clients, so those follow them.
    auto workflows = loadWorkflows();
    auto transactions = loadTransactions();
    auto balance = loadDayBalance();
    // Taken before the reads go out. If loadEvents starts while they run, it takes the next number
    // and this agenda is dropped in finishEvents.
    const quint64 eventsGeneration = ++m_eventsGeneration;
    EventReads eventReads = startEventReads();
    // The other reads are already on their way during this wait. A false result does not stop the
    // load; it is passed on so that the agenda is marked incomplete.
    const bool typesKnown = co_await loadTemplates();
    if (!self) co_return;
    auto instances = loadInstances();
    auto events = finishEvents(std::move(eventReads), eventsGeneration, typesKnown);
    // These tasks are all running by now, so the order of the waits does not affect the requests;
    // together they last as long as the slowest.
    co_await std::move(workflows);
    co_await std::move(transactions);
    co_await std::move(balance);
    co_await std::move(events);
    co_await std::move(instances);
    if (!self) co_return;
    // Has to come last: it reads the record types and the recent documents that loadTemplates and
    // loadInstances have stored.
    co_await resolveDocumentClients();
  } catch (...) {
    // The loaders catch the errors of their own reads, so this is for what is thrown outside those
    // blocks.
    if (self) noteFailure(u"Dashboard.loadAll: "_s, std::current_exception());
  }
  if (!self) co_return;
  m_loading = false;
  emit changed();
  // Runs after a load with failures as well; loadError() tells the two apart.
  if (m_afterLoad) m_afterLoad();
}

// The log gets each failure, the screen the first one: if transactions and then workflows fail,
// loadError() keeps the transactions' text until loadAll clears it.
void DashboardState::noteFailure(const QString& where, std::exception_ptr error) {
  logLine(where, error);
  if (m_loadError.isEmpty()) m_loadError = u"Não foi possível carregar o início: "_s + errorText(error);
  emit changed();
}

QCoro::Task<void> DashboardState::loadWorkflows() {
  QPointer<DashboardState> self(this);
  const quint64 generation = m_allGeneration;
  try {
    // The card counts every open run; only the last started few are listed. One read gives both.
    const WorkflowService::OpenRuns open = co_await m_workflowService->getOpenExecutions(m_workspaceId, 8);
    // Both waits are followed by this check, because the object may be gone or a newer full load
    // may have begun during either.
    if (!self || generation != m_allGeneration) co_return;
    const QList<qint64> firstDocs = DashboardRuns::firstDocuments(open.runs);
    QHash<qint64, QString> byRecord;
    if (!firstDocs.isEmpty()) {
      // Skipped when no run has a document, which saves a request. If the labels fail, the runs
      // are not stored either and the card keeps its earlier content.
      byRecord = co_await m_service->documentLabels(firstDocs);
      if (!self || generation != m_allGeneration) co_return;
    }
    m_runs.set(open.runs, open.total, byRecord);
  } catch (...) {
    if (self) noteFailure(u"loadWorkflows: "_s, std::current_exception());
  }
}

QCoro::Task<bool> DashboardState::loadTemplates() {
  QPointer<DashboardState> self(this);
  const quint64 generation = m_allGeneration;
  try {
    QList<CustomEntityRow> types = co_await m_service->recordTypes(m_workspaceId);
    // Also false for a load that was overtaken. The newer loadAll has taken a new events
    // generation too, so the incomplete agenda that follows from this false is not stored.
    if (!self || generation != m_allGeneration) co_return false;
    m_records.setTemplates(types);
    co_return true;
  } catch (...) {
    if (self) noteFailure(u"loadTemplates: "_s, std::current_exception());
  }
  co_return false;
}

QCoro::Task<void> DashboardState::loadInstances() {
  QPointer<DashboardState> self(this);
  const quint64 generation = m_allGeneration;
  // Read at the start, so loadTemplates must have finished. If it failed, these are still the ids
  // of the types set before.
  const QList<qint64> recordTypes = m_records.recordTypeIds();
  const QList<qint64> documentTypes = m_records.documentTypeIds();
  try {
    // Both reads start before either is awaited, so they run side by side.
    auto recordsRead = m_service->newestOfTypes(m_workspaceId, recordTypes, 8);
    auto documentsRead = m_service->newestOfTypes(m_workspaceId, documentTypes, 8);
    QList<EntityInstanceRow> records = co_await std::move(recordsRead);
    QList<EntityInstanceRow> documents = co_await std::move(documentsRead);
    if (!self || generation != m_allGeneration) co_return;
    // Stored together: if one of the two reads fails, both lists stay as they were.
    m_records.setRecent(records, documents);
  } catch (...) {
    if (self) noteFailure(u"loadInstances: "_s, std::current_exception());
  }
}

QCoro::Task<void> DashboardState::loadTransactions() {
  QPointer<DashboardState> self(this);
  // Has its own counter because it also runs outside loadAll. If loadAll's call took 4 and a later
  // one took 5, the answer to 4 finds 5 here and is dropped.
  const quint64 generation = ++m_transactionsGeneration;
  try {
    // One read up to a week ahead, split here: overdue and due-today come from the same rows.
    const auto upTo = today().addDays(7);
    const QList<TransactionRow> pending = co_await m_financialService->getPendingDueUpTo(m_workspaceId, upTo);
    if (!self || generation != m_transactionsGeneration) co_return;
    m_money.setPending(pending, today());
  } catch (...) {
    if (self) noteFailure(u"loadTransactions: "_s, std::current_exception());
  }
}

QCoro::Task<void> DashboardState::loadDayBalance() {
  QPointer<DashboardState> self(this);
  // Belongs to the full load's generation: the balance is dropped once a newer loadAll has begun.
  const quint64 generation = m_allGeneration;
  try {
    const auto day = today();
    const auto [income, expense] = co_await m_service->dayBalance(m_workspaceId, day);
    if (!self || generation != m_allGeneration) co_return;
    m_money.setDayBalance(income, expense);
    // Shown at once, without waiting for the slower reads of a full load.
    emit changed();
  } catch (...) {
    if (self) noteFailure(u"loadDayBalance: "_s, std::current_exception());
  }
}

QCoro::Task<void> DashboardState::loadEvents() {
  const quint64 generation = ++m_eventsGeneration;
  EventReads reads = startEventReads();
  // Passes true because the record types come from the last load. A source whose type is not among
  // them finds no slot below and is skipped with a warning.
  auto finished = finishEvents(std::move(reads), generation, true);
  co_await std::move(finished);
}

// Builds a fresh set of days from the manual events and then the records' dates, and swaps it in
// at the end. A failed read marks the set incomplete but keeps what the others gave.
QCoro::Task<void> DashboardState::finishEvents(EventReads reads, quint64 generation, bool typesKnown) {
  QPointer<DashboardState> self(this);
  AgendaDays days;
  days.day0 = reads.window.from.date();

  try {
    const QList<CalendarEventRow> rows = co_await std::move(reads.events);
    if (!self) co_return;
    // A repeating event gives one item per occurrence, all with the id of its row.
    for (const CalendarService::EventOccurrence& o : CalendarService::expandEvents(rows, reads.window)) {
      const CalendarEventRow& e = rows.at(o.row);
      AgendaItem item;
      item.id = QString::number(e.id);
      item.title = e.title;
      item.startTime = o.start.toUTC().toString(Qt::ISODateWithMs);
      item.isAllDay = e.isAllDay;
      // The day comes from o.start itself, not from the UTC text: a start at 22:00 in UTC-3 is
      // written as 01:00 of the next day but stays on its own day.
      days.place(o.start.date(), item);
    }
  } catch (...) {
    if (self) noteFailure(u"loadEvents manual: "_s, std::current_exception());
    days.complete = false;
  }
  if (!self) co_return;

  try {
    QList<EntityCalendarSourceRow> sources = co_await std::move(reads.sources);
    if (!self) co_return;
    // Without the record types the sources' value slots are unknown (their failure is noted):
    // the events read are kept, and the agenda says it lacks the records' dates.
    if (!typesKnown) {
      days.complete = false;
      sources.clear();
    }
    const QSet<qint64> stockTypes = m_records.stockTypeIds();
    // The sources of one record type share one read of its records, a date slot each.
    struct Shown {
      QString name;
      QString sigla;
    };
    struct Pending {
      qint64 typeId = 0;
      QList<int> dateSlots;
      QList<Shown> sources;
      std::optional<QCoro::Task<QList<SourceRecordDates>>> read;
    };
    std::vector<Pending> sourceReads;
    for (const EntityCalendarSourceRow& s : sources) {
      if (!s.isVisible || s.templateId == 0 || s.dateFieldId == 0) continue;
      const CustomEntityRow* type = m_records.type(s.templateId);
      const QList<qint64> ids = type ? dashboard::slotFieldIds(type->customFields, stockTypes) : QList<qint64>{};
      // The position of the date field among the type's slot fields is the number sent to the
      // service: with ids 12, 15, 19 and date field 15 the slot is 1. A field that is not there
      // gives -1 and its source is left out.
      const int slot = int(ids.indexOf(s.dateFieldId));
      if (slot < 0) {
        QStringList list;
        for (qint64 id : ids) list << QString::number(id);
        qWarning().noquote() << u"dashboard: campo de data %1 não está em dataStorageIds do template %2: [%3]"_s
                                    .arg(s.dateFieldId)
                                    .arg(s.templateId)
                                    .arg(list.join(u", "_s));
        continue;
      }
      auto same = std::find_if(sourceReads.begin(), sourceReads.end(), [&](const Pending& p) { return p.typeId == s.templateId; });
      if (same == sourceReads.end()) {
        sourceReads.emplace_back();
        sourceReads.back().typeId = s.templateId;
        // Fetched again because emplace_back may move the vector's elements and invalidate the
        // iterator.
        same = std::prev(sourceReads.end());
      }
      // dateSlots and sources grow in step, since the date text at index i is later read as that
      // of source i.
      same->dateSlots << slot;
      same->sources << Shown{s.displayName.isEmpty() ? u"Documento"_s : s.displayName, type->sigla.value_or(QString())};
    }
    // Started once the grouping is complete, so a read carries all slots of its type, and before
    // the first wait, so the reads overlap.
    for (Pending& p : sourceReads) p.read.emplace(m_service->sourceDates(m_workspaceId, p.typeId, p.dateSlots));
    // Each record type on its own: one that fails leaves the others.
    for (Pending& p : sourceReads) {
      try {
        const QList<SourceRecordDates> records = co_await std::move(*p.read);
        if (!self) co_return;
        // Only the days shown become items: most records' dates lie outside them.
        for (qsizetype i = 0; i < p.sources.size(); ++i)
          for (const SourceRecordDates& r : records) {
            // value() gives an empty text when a record has fewer dates than there are sources,
            // and the record is then skipped for this source.
            const QString& text = r.dateTexts.value(i);
            if (text.isEmpty()) continue;
            const auto date = dashboard::readRecordDate(text);
            if (!date || !days.holds(*date)) continue;
            AgendaItem item;
            // The prefix keeps records apart from calendar events: event 42 has the id "42",
            // record 42 has "doc_42".
            item.id = u"doc_"_s + QString::number(r.id);
            item.title = p.sources.at(i).name + u' ' + dashboard::agendaRecordLabel(p.sources.at(i).sigla, r.documentNumber, r.id);
            item.startTime = dashboard::midnightText(*date);
            item.isAllDay = true;
            item.isDocument = true;
            days.place(*date, item);
          }
      } catch (...) {
        if (!self) co_return;
        noteFailure(u"calendar_entity_sources: "_s, std::current_exception());
        days.complete = false;
      }
    }
  } catch (...) {
    if (!self) co_return;
    noteFailure(u"calendar_entity_sources: "_s, std::current_exception());
    days.complete = false;
  }
  // The generation is compared here, once the set is built, so an overtaken call finishes its
  // reads but leaves the agenda alone.
  if (!self || generation != m_eventsGeneration) co_return;
  m_agenda.setEvents(days);
  emit changed();
}

QCoro::Task<void> DashboardState::resolveDocumentClients() {
  QPointer<DashboardState> self(this);
  const quint64 generation = m_allGeneration;
  QHash<qint64, QString> result;
  // With no documents or no types there is nothing to look up; the empty map also removes names
  // kept from an earlier list.
  if (m_records.recentDocuments().isEmpty() || m_records.templates().isEmpty()) {
    m_records.setDocumentClients(result);
    co_return;
  }
  try {
    const DocumentClientRefs refs = m_records.documentClientRefs();
    QHash<qint64, QStringList> values;
    if (!refs.clientIds.isEmpty()) {
      const QList<qint64> clientIds = refs.clientIds;
      values = co_await m_service->fieldValues(clientIds);
      if (!self) co_return;
    }
    result = DashboardRecords::clientNames(refs, values);
  } catch (...) {
    if (self) noteFailure(u"resolveDocumentClients: "_s, std::current_exception());
    // After a failure the documents go without client names rather than with half a result.
    result.clear();
  }
  if (!self || generation != m_allGeneration) co_return;
  m_records.setDocumentClients(result);
}

void DashboardState::replaceTransaction(const TransactionRow& transaction) {
  // Works on the rows in memory, without a request, and passes the current day along for judging
  // the due date.
  m_money.replaceTransaction(transaction, today());
  emit changed();
}

}  // namespace brivanta
