#include "screens/dashboard/dashboard_state.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

#include "models/json_read.h"
#include "models/rows/record_rows.h"
#include "services/app_services.h"
#include "services/dashboard_service.h"
#include "services/backend/error_text.h"
#include "services/finance/finance_service.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/backend/service_errors.h"
#include "services/calendar/calendar_service.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"
#include "utils/clock.h"

namespace brivanta {

using namespace Qt::StringLiterals;
using dashboard::AgendaItem;

namespace {

void logLine(const QString& prefix, std::exception_ptr error) {
  qWarning().noquote() << prefix + errorText(error);
}

// Counts a running load for as long as it lives.
struct RunningLoad {
  QPointer<QObject> owner;
  int* counter;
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
      m_recordService(AppServices::create<RecordsGateway>(services)),
      m_service(AppServices::create<DashboardService>(services)) {
  // Another member's change shows on the open dashboard; the lists stay in place while the
  // new ones load.
  new RealtimeRefreshMixin(
      this,
      {DataKind::Transactions, DataKind::Records, DataKind::WorkflowRuns, DataKind::CalendarEvents, DataKind::Workflows, DataKind::RecordTypes, DataKind::CalendarSources},
      [self = QPointer<DashboardState>(this)]() -> QCoro::Task<void> {
        if (self) co_await self->loadAll();
      });
}

DashboardState::~DashboardState() = default;

QDateTime DashboardState::now() const { return m_clock ? m_clock->now().toLocalTime() : QDateTime::currentDateTime(); }

void DashboardState::setHideValues(bool hide) {
  if (m_hideValues == hide) return;
  m_hideValues = hide;
  emit changed();
}

QCoro::Task<void> DashboardState::loadAll() {
  QPointer<DashboardState> self(this);
  RunningLoad running(this, &m_running);
  ++m_allGeneration;
  if (!m_loadError.isEmpty()) {
    // A new try after a failure shows the spinner, not the figures of the failed read.
    m_loadError.clear();
    m_loading = true;
    emit changed();
  }
  try {
    // Started together; each runs to its first request before the next starts.
    auto workflows = loadWorkflows();
    auto instances = loadInstances();
    auto transactions = loadTransactions();
    auto events = loadEvents();
    auto templates = loadTemplates();
    auto balance = loadDayBalance();
    co_await std::move(workflows);
    co_await std::move(instances);
    co_await std::move(transactions);
    co_await std::move(events);
    co_await std::move(templates);
    co_await std::move(balance);
    if (!self) co_return;
    co_await resolveDocumentClients();
  } catch (...) {
    if (self) noteFailure(u"Dashboard.loadAll: "_s, std::current_exception());
  }
  if (!self) co_return;
  m_loading = false;
  emit changed();
  if (m_afterLoad) m_afterLoad();
}

void DashboardState::noteFailure(const QString& where, std::exception_ptr error) {
  logLine(where, error);
  if (m_loadError.isEmpty()) m_loadError = u"Não foi possível carregar o início: "_s + errorText(error);
  emit changed();
}

QCoro::Task<void> DashboardState::loadWorkflows() {
  QPointer<DashboardState> self(this);
  const quint64 generation = m_allGeneration;
  try {
    // The card counts every open run; only the last started few are listed.
    auto countRead = m_workflowService->countOpenExecutions(m_workspaceId);
    const QList<WorkflowExecutionRow> kept = co_await m_workflowService->getOpenExecutions(m_workspaceId, 8);
    const qint64 openCount = co_await std::move(countRead);
    if (!self || generation != m_allGeneration) co_return;
    QList<qint64> firstDocs;
    for (const WorkflowExecutionRow& run : kept)
      if (!run.documentInstanceIds.isEmpty()) firstDocs << run.documentInstanceIds.first();
    QHash<qint64, QString> labels;
    if (!firstDocs.isEmpty()) {
      const QHash<qint64, QString> byRecord = co_await m_service->documentLabels(firstDocs);
      if (!self || generation != m_allGeneration) co_return;
      for (const WorkflowExecutionRow& run : kept)
        if (!run.documentInstanceIds.isEmpty() && byRecord.contains(run.documentInstanceIds.first()))
          labels.insert(run.id, byRecord.value(run.documentInstanceIds.first()));
    }
    m_runningExecutions = kept;
    m_openRunCount = openCount;
    m_executionDocLabels = labels;
  } catch (...) {
    if (self) noteFailure(u"loadWorkflows: "_s, std::current_exception());
  }
}

QCoro::Task<void> DashboardState::loadInstances() {
  QPointer<DashboardState> self(this);
  const quint64 generation = m_allGeneration;
  try {
    const DashboardService::RecentInstances recent = co_await m_service->recentInstances(m_workspaceId, 8);
    if (!self || generation != m_allGeneration) co_return;
    QList<QJsonObject> records, documents;
    for (const QJsonValue& v : recent.records) records << v.toObject();
    for (const QJsonValue& v : recent.documents) documents << v.toObject();
    m_recentRecords = records;
    m_recentDocuments = documents;
  } catch (...) {
    if (self) noteFailure(u"loadInstances: "_s, std::current_exception());
  }
}

void DashboardState::setPending(const QList<TransactionRow>& pending) {
  const dashboard::PendingLists lists = dashboard::splitPending(pending, today());
  m_dueToday = lists.dueToday;
  m_overdue = lists.overdue;
  m_upcoming = lists.upcoming;
}

QCoro::Task<void> DashboardState::loadTransactions() {
  QPointer<DashboardState> self(this);
  const quint64 generation = ++m_transactionsGeneration;
  try {
    // One read up to a week ahead, split here: overdue and due-today come from the same rows.
    const auto upTo = today().addDays(7);
    const QList<TransactionRow> pending = co_await m_financialService->getPendingDueUpTo(m_workspaceId, upTo);
    if (!self || generation != m_transactionsGeneration) co_return;
    setPending(pending);
  } catch (...) {
    if (self) noteFailure(u"loadTransactions: "_s, std::current_exception());
  }
}

QCoro::Task<void> DashboardState::loadTemplates() {
  QPointer<DashboardState> self(this);
  const quint64 generation = m_allGeneration;
  try {
    const QList<QJsonObject> rows = co_await m_recordService->getAllEntityTemplates(m_workspaceId);
    if (!self || generation != m_allGeneration) co_return;
    m_templates = rows;
  } catch (...) {
    if (self) noteFailure(u"loadTemplates: "_s, std::current_exception());
  }
}

QCoro::Task<void> DashboardState::loadDayBalance() {
  QPointer<DashboardState> self(this);
  const quint64 generation = m_allGeneration;
  try {
    const auto day = today();
    const auto [income, expense] = co_await m_service->dayBalance(m_workspaceId, day);
    if (!self || generation != m_allGeneration) co_return;
    m_todayIncome = income;
    m_todayExpense = expense;
    emit changed();
  } catch (...) {
    if (self) noteFailure(u"loadDayBalance: "_s, std::current_exception());
  }
}

QCoro::Task<void> DashboardState::loadEvents() {
  QPointer<DashboardState> self(this);
  const quint64 generation = ++m_eventsGeneration;
  const QDate day0 = today();
  const QDate day1 = day0.addDays(1), day2 = day0.addDays(2), end = day0.addDays(8);
  QList<AgendaItem> todayList, tomorrowList, weekList;
  auto place = [&](const QDate& d, const AgendaItem& item) {
    if (d < day0 || d >= end) return;
    if (d < day1) todayList << item;
    else if (d < day2) tomorrowList << item;
    else weekList << item;
  };

  // The window's bounds are local midnights; series are expanded over it as the calendar does.
  const calendar::DateWindow window{calendar::localAt(day0, QTime(0, 0)), calendar::localAt(end, QTime(0, 0)).addMSecs(-1)};
  auto eventsRead = m_service->eventsFor(m_workspaceId, window);
  auto sourcesRead = m_service->calendarSources(m_workspaceId);
  try {
    const QList<CalendarEventRow> rows = co_await std::move(eventsRead);
    if (!self) co_return;
    for (const CalendarService::EventOccurrence& o : CalendarService::expandEvents(rows, window)) {
      const CalendarEventRow& e = rows.at(o.row);
      AgendaItem item;
      item.id = QString::number(e.id);
      item.title = e.title;
      item.startTime = o.start.toUTC().toString(Qt::ISODateWithMs);
      item.isAllDay = e.isAllDay;
      place(o.start.date(), item);
    }
  } catch (...) {
    if (self) noteFailure(u"loadEvents manual: "_s, std::current_exception());
  }
  if (!self) co_return;

  try {
    const QList<DashboardCalendarSource> sources = co_await std::move(sourcesRead);
    if (!self) co_return;
    // The stock flags of every source's linked types in one read.
    QList<qint64> linked;
    for (const DashboardCalendarSource& s : sources)
      for (const QJsonValue& v : s.fields) {
        const QJsonObject f = v.toObject();
        const auto ref = json::optInt64(f, u"referenced_entity_id"_s);
        if (f.value(u"type"_s).toString() == u"relacionamento"_s &&
            f.value(u"selection_type"_s).toString() == u"multipla"_s && ref)
          linked << *ref;
      }
    QSet<qint64> stockTypes;
    if (!linked.isEmpty()) {
      try {
        const QHash<qint64, bool> flags = co_await m_service->stockFlags(linked);
        if (!self) co_return;
        for (auto it = flags.begin(); it != flags.end(); ++it)
          if (it.value()) stockTypes.insert(it.key());
      } catch (...) {
        if (self) noteFailure(u"calendar_entity_sources: "_s, std::current_exception());
      }
    }
    struct Pending {
      DashboardCalendarSource source;
      QCoro::Task<QList<SourceRecordDate>> read;
    };
    std::vector<Pending> reads;
    for (const DashboardCalendarSource& s : sources) {
      if (!s.isVisible || s.templateId == 0 || s.dateFieldId == 0) continue;
      const QList<qint64> ids = dashboard::slotFieldIds(s.fields, stockTypes);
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
      reads.push_back({s, m_service->sourceDates(m_workspaceId, s.templateId, slot)});
    }
    // Each source on its own: one that fails leaves the others.
    for (Pending& p : reads) {
      try {
        const QList<SourceRecordDate> records = co_await std::move(p.read);
        if (!self) co_return;
        const QString name = p.source.displayName.isEmpty() ? u"Documento"_s : p.source.displayName;
        for (const SourceRecordDate& r : records) {
          if (r.dateText.isEmpty()) continue;
          const auto date = dashboard::readRecordDate(r.dateText);
          if (!date) continue;
          AgendaItem item;
          item.id = u"doc_"_s + QString::number(r.id);
          item.title = name + u' ' + dashboard::agendaRecordLabel(p.source.sigla, r.documentNumber, r.id);
          item.startTime = dashboard::midnightText(*date);
          item.isAllDay = true;
          item.isDocument = true;
          place(*date, item);
        }
      } catch (...) {
        if (!self) co_return;
        if (self) noteFailure(u"calendar_entity_sources: "_s, std::current_exception());
      }
    }
  } catch (...) {
    if (!self) co_return;
    noteFailure(u"calendar_entity_sources: "_s, std::current_exception());
  }
  if (!self || generation != m_eventsGeneration) co_return;
  m_todayEvents = todayList;
  m_tomorrowEvents = tomorrowList;
  m_weekEvents = weekList;
  emit changed();
}

QCoro::Task<void> DashboardState::resolveDocumentClients() {
  QPointer<DashboardState> self(this);
  const quint64 generation = m_allGeneration;
  QHash<qint64, QString> result;
  if (m_recentDocuments.isEmpty() || m_templates.isEmpty()) {
    m_documentClients = result;
    co_return;
  }
  try {
    QHash<qint64, QJsonObject> types;
    QSet<qint64> stockTypes, clientTypes;
    for (const QJsonObject& t : m_templates) {
      const qint64 id = json::int64Or(t, u"id"_s, 0);
      types.insert(id, t);
      if (t.value(u"has_stock"_s).toBool()) stockTypes.insert(id);
      if (t.value(u"system_code"_s).toString() == u"CLIENTE_PADRAO"_s) clientTypes.insert(id);
    }
    QHash<qint64, qint64> clientOf;  // document -> client record
    QList<qint64> clientIds;
    for (const QJsonObject& doc : m_recentDocuments) {
      const qint64 docId = json::int64Or(doc, u"id"_s, 0);
      const auto typeId = json::optInt64(doc, u"template_id"_s);
      if (!typeId || !types.contains(*typeId)) continue;
      const auto field = dashboard::documentClientField(types.value(*typeId), stockTypes, clientTypes);
      if (!field) continue;
      const QJsonArray values = doc.value(u"field_values"_s).toArray();
      if (field->slot >= values.size()) continue;
      const QJsonValue entry = values.at(field->slot);
      QString text = entry.isString() ? entry.toString()
                     : entry.isDouble() ? QString::number(json::toInt64(entry))
                                        : QString();
      if (text.isEmpty()) continue;
      if (field->relationship) {
        bool ok = false;
        const qint64 clientId = text.trimmed().toLongLong(&ok);
        if (!ok) continue;
        clientOf.insert(docId, clientId);
        clientIds << clientId;
      } else {
        result.insert(docId, text);
      }
    }
    if (!clientIds.isEmpty()) {
      const QHash<qint64, QStringList> values = co_await m_service->fieldValues(clientIds);
      if (!self) co_return;
      for (auto it = clientOf.begin(); it != clientOf.end(); ++it) {
        const QString name = dashboard::firstNonEmpty(values.value(it.value()));
        if (!name.isEmpty()) result.insert(it.key(), name);
      }
    }
  } catch (...) {
    if (self) noteFailure(u"resolveDocumentClients: "_s, std::current_exception());
    result.clear();
  }
  if (!self || generation != m_allGeneration) co_return;
  m_documentClients = result;
}

void DashboardState::replaceTransaction(const TransactionRow& transaction) {
  dashboard::replaceTransaction(m_dueToday, m_overdue, transaction, today());
  emit changed();
}

QList<AgendaItem> DashboardState::todayAgenda() const { return dashboard::todayAgenda(m_todayEvents, m_dueToday); }
QList<AgendaItem> DashboardState::tomorrowAgenda() const {
  return dashboard::tomorrowAgenda(m_tomorrowEvents, m_upcoming, today());
}
QList<AgendaItem> DashboardState::weekAgenda() const { return dashboard::weekAgenda(m_weekEvents, m_upcoming, today()); }

std::optional<QJsonObject> DashboardState::clientTemplate() const {
  for (const QJsonObject& t : m_templates)
    if (t.value(u"system_code"_s).toString() == u"CLIENTE_PADRAO"_s) return t;
  return std::nullopt;
}

QList<QJsonObject> DashboardState::extraEntityTpls() const {
  QList<QJsonObject> out;
  for (const QJsonObject& t : m_templates)
    if (t.value(u"system_code"_s).toString() != u"CLIENTE_PADRAO"_s &&
        t.value(u"template_type"_s).toString() == u"entidade"_s && out.size() < 3)
      out << t;
  return out;
}

QList<QJsonObject> DashboardState::extraDocTpls() const {
  QList<QJsonObject> out;
  for (const QJsonObject& t : m_templates)
    if (t.value(u"template_type"_s).toString() == u"documento"_s && out.size() < 2) out << t;
  return out;
}

}  // namespace brivanta
