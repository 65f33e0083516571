/*
 * Holds the start screen's data in separate parts and answers questions about it, leaving most of
 * the computing to the functions in the dashboard namespace. The setters replace what was loaded
 * before, while the agenda and the type lists are worked out again at each call. The agenda reads
 * the due lists straight from the money part, so a payment changed there shows in the next agenda
 * without new events. Client names take two steps: collect the references from the documents, then
 * join them with the values read for the client records.
 */
#include "screens/dashboard/dashboard_parts.h"

namespace brivanta {

using namespace Qt::StringLiterals;
using dashboard::AgendaItem;

namespace {

// Compared with a type's system code to tell the client type from the other record types.
const QString kClientSystemCode = u"CLIENTE_PADRAO"_s;

}  // namespace

// --- money -----------------------------------------------------------------------------------

void DashboardMoney::setPending(const QList<TransactionRow>& pending, const QDate& today) {
  const dashboard::PendingLists lists = dashboard::splitPending(pending, today);
  m_dueToday = lists.dueToday;
  m_overdue = lists.overdue;
  m_upcoming = lists.upcoming;
}

void DashboardMoney::replaceTransaction(const TransactionRow& transaction, const QDate& today) {
  // The upcoming list is not passed on, so it stays as the last setPending left it.
  dashboard::replaceTransaction(m_dueToday, m_overdue, transaction, today);
}

void DashboardMoney::setDayBalance(qint64 income, qint64 expense) {
  m_todayIncome = income;
  m_todayExpense = expense;
}

// --- agenda ----------------------------------------------------------------------------------

void AgendaDays::place(const QDate& day, const AgendaItem& item) {
  // Without this test an earlier day would be filed under today and a later one under the week,
  // because the comparisons below check only upper bounds.
  if (!holds(day)) return;
  if (day < day0.addDays(1)) today << item;
  else if (day < day0.addDays(2)) tomorrow << item;
  else week << item;
}

// The money part is kept as a plain pointer and not owned, so it must outlive this object. The
// date comes from a function, asked when an agenda needs it, so it is not fixed at construction.
DashboardAgenda::DashboardAgenda(const DashboardMoney* money, std::function<QDate()> today)
    : m_money(money), m_today(std::move(today)) {}

void DashboardAgenda::setEvents(const AgendaDays& days) {
  m_todayEvents = days.today;
  m_tomorrowEvents = days.tomorrow;
  m_weekEvents = days.week;
  m_incomplete = !days.complete;
}

QList<AgendaItem> DashboardAgenda::todayAgenda() const {
  // Merges at the moment of the call; the stored events never contain payments, so repeated calls
  // do not add them twice.
  return dashboard::todayAgenda(m_todayEvents, m_money->dueToday());
}

QList<AgendaItem> DashboardAgenda::tomorrowAgenda() const {
  return dashboard::tomorrowAgenda(m_tomorrowEvents, m_money->upcoming(), m_today());
}

QList<AgendaItem> DashboardAgenda::weekAgenda() const {
  return dashboard::weekAgenda(m_weekEvents, m_money->upcoming(), m_today());
}

// --- records ---------------------------------------------------------------------------------

void DashboardRecords::setRecent(const QList<EntityInstanceRow>& records, const QList<EntityInstanceRow>& documents) {
  m_recentRecords = records;
  m_recentDocuments = documents;
}

std::optional<CustomEntityRow> DashboardRecords::clientTemplate() const {
  // Returns a copy of the first match, which stays valid after the types are replaced.
  for (const CustomEntityRow& t : m_templates)
    if (t.systemCode == kClientSystemCode) return t;
  return std::nullopt;
}

// Takes the first three matching types in the order they were set; recordTypeIds has no such
// limit.
QList<CustomEntityRow> DashboardRecords::extraEntityTpls() const {
  QList<CustomEntityRow> out;
  for (const CustomEntityRow& t : m_templates)
    if (t.systemCode != kClientSystemCode && t.templateType == u"entidade"_s && out.size() < 3) out << t;
  return out;
}

QList<CustomEntityRow> DashboardRecords::extraDocTpls() const {
  QList<CustomEntityRow> out;
  for (const CustomEntityRow& t : m_templates)
    if (t.isDocument() && out.size() < 2) out << t;
  return out;
}

QList<qint64> DashboardRecords::recordTypeIds() const {
  // Records leave clients out: the client list has its own place.
  QList<qint64> ids;
  for (const CustomEntityRow& t : m_templates)
    if (!t.isDocument() && t.templateType == u"entidade"_s && t.systemCode != kClientSystemCode) ids << t.id;
  return ids;
}

QList<qint64> DashboardRecords::documentTypeIds() const {
  QList<qint64> ids;
  for (const CustomEntityRow& t : m_templates)
    if (t.isDocument()) ids << t.id;
  return ids;
}

// The pointer leads into the stored list, so it must not be kept across setTemplates. Null means
// that no type has this id.
const CustomEntityRow* DashboardRecords::type(qint64 id) const {
  for (const CustomEntityRow& t : m_templates)
    if (t.id == id) return &t;
  return nullptr;
}

QSet<qint64> DashboardRecords::stockTypeIds() const {
  QSet<qint64> ids;
  for (const CustomEntityRow& t : m_templates)
    if (t.hasStock) ids.insert(t.id);
  return ids;
}

// Sorts the newest documents into those whose value is already the client's name and those whose
// value is the id of a client record. A document whose type, field or value is not found appears
// in neither group.
DocumentClientRefs DashboardRecords::documentClientRefs() const {
  DocumentClientRefs refs;
  // The pointers lead into m_templates and are used only within this call, which does not change
  // that list.
  QHash<qint64, const CustomEntityRow*> types;
  QSet<qint64> stockTypes, clientTypes;
  for (const CustomEntityRow& t : m_templates) {
    types.insert(t.id, &t);
    if (t.hasStock) stockTypes.insert(t.id);
    if (t.systemCode == kClientSystemCode) clientTypes.insert(t.id);
  }
  for (const EntityInstanceRow& doc : m_recentDocuments) {
    const CustomEntityRow* type = doc.templateId ? types.value(*doc.templateId) : nullptr;
    if (!type) continue;
    const auto field = dashboard::documentClientField(*type, stockTypes, clientTypes);
    // A document may hold fewer values than its type has slots, so the slot is checked before it
    // is used as an index.
    if (!field || field->slot >= doc.fieldValues.size()) continue;
    const QString text = doc.fieldValues.at(field->slot);
    if (text.isEmpty()) continue;
    if (field->relationship) {
      bool ok = false;
      // A relationship's value is a record id written as text: "42" on document 7 gives the pair 7
      // and 42. Text that is not a whole number is skipped.
      const qint64 clientId = text.trimmed().toLongLong(&ok);
      if (!ok) continue;
      refs.clientOf.insert(doc.id, clientId);
      // Two documents of the same client add its id twice, so this list can hold repeats.
      refs.clientIds << clientId;
    } else {
      refs.named.insert(doc.id, text);
    }
  }
  return refs;
}

QHash<qint64, QString> DashboardRecords::clientNames(const DocumentClientRefs& refs,
                                                     const QHash<qint64, QStringList>& values) {
  // Starts from the names found in the documents, then adds those of the client records. If 7
  // refers to 42 and the values of 42 are "" and "Ana", document 7 gets "Ana".
  QHash<qint64, QString> names = refs.named;
  for (auto it = refs.clientOf.cbegin(); it != refs.clientOf.cend(); ++it) {
    const QString name = dashboard::firstNonEmpty(values.value(it.value()));
    // A client without values, or with only empty ones, adds no entry, so instanceLabel can fall
    // back to the document's own first value.
    if (!name.isEmpty()) names.insert(it.key(), name);
  }
  return names;
}

// --- runs ------------------------------------------------------------------------------------

QList<qint64> DashboardRuns::firstDocuments(const QList<WorkflowExecutionRow>& runs) {
  // Runs without documents are skipped, so positions here do not match positions in `runs`.
  QList<qint64> ids;
  for (const WorkflowExecutionRow& run : runs)
    if (!run.documentInstanceIds.isEmpty()) ids << run.documentInstanceIds.first();
  return ids;
}

void DashboardRuns::set(const QList<WorkflowExecutionRow>& runs, qint64 total,
                        const QHash<qint64, QString>& labelByRecord) {
  // Turns labels keyed by record into labels keyed by run, using the same first document that
  // firstDocuments returns. Two runs that share a document both get its label; a run without a
  // label gets no entry.
  QHash<qint64, QString> labels;
  for (const WorkflowExecutionRow& run : runs)
    if (!run.documentInstanceIds.isEmpty() && labelByRecord.contains(run.documentInstanceIds.first()))
      labels.insert(run.id, labelByRecord.value(run.documentInstanceIds.first()));
  m_runningExecutions = runs;
  // The total is stored as given, since `runs` may hold only some of the open runs.
  m_openRunCount = total;
  m_executionDocLabels = labels;
}

}  // namespace brivanta
