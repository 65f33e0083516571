#include "screens/dashboard/dashboard_logic.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

#include "models/json_read.h"
#include "models/record_label.h"
#include "utils/money.h"
#include "utils/number_input.h"

namespace brivanta::dashboard {

using namespace Qt::StringLiterals;

namespace {

const QLocale& ptBR() {
  static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  return locale;
}

bool isRelationship(const QJsonObject& f) { return f.value(u"type"_s).toString() == u"relacionamento"_s; }
bool isMultiple(const QJsonObject& f) { return f.value(u"selection_type"_s).toString() == u"multipla"_s; }

QString entryText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return json::isWholeNumber(v) ? QString::number(json::toInt64(v)) : QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
  return {};
}

}  // namespace

QString greeting(int hour) {
  if (hour < 12) return u"Bom dia"_s;
  if (hour < 18) return u"Boa tarde"_s;
  return u"Boa noite"_s;
}

QString firstName(const QString& fullName) {
  const int blank = fullName.indexOf(u' ');
  return blank < 0 ? fullName : fullName.left(blank);
}

QString fullMoney(qint64 cents) { return money::formatCurrency(cents); }

QString compactMoney(qint64 cents) { return numbers::formatCompactMoney(cents); }

QString timeAgo(const std::optional<QString>& text, const QDateTime& now) {
  if (!text) return {};
  const auto when = json::parseTimestamp(*text);
  if (!when || !when->isValid()) return {};
  const qint64 secs = when->secsTo(now);
  if (secs < 0) return u"agora"_s;
  const qint64 minutes = secs / 60;
  if (minutes < 60) return u"há %1min"_s.arg(minutes);
  const qint64 hours = minutes / 60;
  if (hours < 24) return u"há %1h"_s.arg(hours);
  return u"há %1d"_s.arg(hours / 24);
}

QString instanceLabel(const QJsonObject& row, const QHash<qint64, QString>& documentClients) {
  const QJsonObject type = row.value(u"custom_entities"_s).toObject();
  const std::optional<qint64> number = json::optInt64(row, u"document_number"_s);
  const std::optional<QString> numberLabel =
      number ? std::optional(documentLabel(documentPrefix(type.value(u"sigla"_s).toString(), type.value(u"name"_s).toString()),
                                           *number))
             : std::nullopt;
  const QString client = documentClients.value(json::int64Or(row, u"id"_s, 0));
  if (!client.isEmpty()) {
    if (numberLabel) return *numberLabel + u" — "_s + client;
    return client;
  }
  const QJsonArray values = row.value(u"field_values"_s).toArray();
  const QString first = values.isEmpty() ? QString() : entryText(values.first());
  if (!numberLabel) return first.isEmpty() ? u"Sem identificação"_s : first;
  QString label = *numberLabel;
  if (!first.isEmpty()) label += u" — "_s + first;
  return label;
}

QString instanceTypeName(const QJsonObject& row) {
  const QJsonValue typeValue = row.value(u"custom_entities"_s);
  const QString name = typeValue.isObject() ? typeValue.toObject().value(u"name"_s).toString() : QString();
  return name.isEmpty() ? u"—"_s : name;
}

WorkflowProgress workflowProgress(const WorkflowExecutionRow& run) {
  WorkflowProgress p;
  p.total = run.workflow ? int(run.workflow->steps.size()) : 0;
  if (p.total < 1) return p;
  p.step = std::clamp(run.currentStepIndex + 1, 1, p.total);
  // The steps behind the current one are done; the current one only when the run concluded.
  const int done = run.isCompleted ? p.total : p.step - 1;
  p.fraction = double(done) / p.total;
  p.percent = int(std::lround(p.fraction * 100));
  return p;
}

// --- agenda -------------------------------------------------------------------------------------

std::optional<QDateTime> localStart(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(*text, Qt::ISODate);
  if (!t.isValid()) {
    const auto parsed = json::parseTimestamp(*text);
    if (!parsed) return std::nullopt;
    t = *parsed;
  }
  if (!t.isValid()) return std::nullopt;
  return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
}

std::optional<QDateTime> clockTime(const AgendaItem& item) {
  if (item.isAllDay || item.isFinancial || item.isDocument) return std::nullopt;
  return localStart(item.startTime);
}

QList<AgendaItem> sortEvents(QList<AgendaItem> items) {
  std::stable_sort(items.begin(), items.end(), [](const AgendaItem& a, const AgendaItem& b) {
    const auto ta = clockTime(a), tb = clockTime(b);
    if (!ta || !tb) return !ta && tb.has_value();
    return *ta < *tb;
  });
  return items;
}

QString getPeriod(const AgendaItem& item) {
  const auto t = clockTime(item);
  if (!t) return u"allday"_s;
  const int hour = t->time().hour();
  if (hour < 12) return u"morning"_s;
  if (hour < 18) return u"afternoon"_s;
  return u"evening"_s;
}

QString midnightText(const QDate& day) { return day.toString(u"yyyy-MM-dd"_s) + u"T00:00:00.000"_s; }

AgendaItem txToEvent(const TransactionRow& t) {
  AgendaItem item;
  item.id = u"tx_"_s + QString::number(t.id);
  if (t.clientName) item.title = *t.clientName;
  else if (t.description) item.title = *t.description;
  else item.title = u"Vencimento"_s;
  item.subtitle = fullMoney(t.amountCents);
  item.startTime = midnightText(t.dueDate);
  item.isAllDay = true;
  item.isFinancial = true;
  item.isIncome = t.type == TransactionType::entrada;
  return item;
}

QList<AgendaItem> todayAgenda(const QList<AgendaItem>& events, const QList<TransactionRow>& dueToday) {
  QList<AgendaItem> all = events;
  for (const TransactionRow& t : dueToday) all << txToEvent(t);
  return sortEvents(all);
}

QList<AgendaItem> tomorrowAgenda(const QList<AgendaItem>& events, const QList<TransactionRow>& upcoming,
                                 const QDate& today) {
  QList<AgendaItem> all = events;
  for (const TransactionRow& t : upcoming)
    if (t.dueDate == today.addDays(1)) all << txToEvent(t);
  return sortEvents(all);
}

QList<AgendaItem> weekAgenda(const QList<AgendaItem>& events, const QList<TransactionRow>& upcoming,
                             const QDate& today) {
  QList<AgendaItem> all = events;
  for (const TransactionRow& t : upcoming)
    if (t.dueDate >= today.addDays(2)) all << txToEvent(t);
  return all;
}

std::optional<QDate> readRecordDate(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (const auto start = localStart(trimmed)) return start->date();
  const QDate iso = QDate::fromString(trimmed, Qt::ISODate);
  if (iso.isValid()) return iso;
  // Day and month must exist: 31/02 is skipped, not rolled into March.
  const QDate dmy = QDate::fromString(trimmed, u"dd/MM/yyyy"_s);
  if (dmy.isValid()) return dmy;
  const QDate loose = QDate::fromString(trimmed, u"d/M/yyyy"_s);
  if (loose.isValid()) return loose;
  return std::nullopt;
}

QString agendaRecordLabel(const QString& sigla, const std::optional<QString>& documentNumber, qint64 recordId) {
  bool whole = false;
  const qint64 number = documentNumber ? documentNumber->trimmed().toLongLong(&whole) : 0;
  if (!whole) return u"#"_s + QString::number(recordId);
  return documentLabel(sigla, number);
}

QString capitalised(const QString& text) {
  if (text.isEmpty()) return text;
  return text.left(1).toUpper() + text.mid(1);
}

QString ptDate(const QDate& date, const QString& pattern) { return ptBR().toString(date, pattern); }

QString weekBadgeDay(const QDate& date) { return ptBR().toString(date, u"ddd"_s).remove(u'.').toUpper(); }

// --- latest documents' clients -------------------------------------------------------------------

QList<qint64> slotFieldIds(const QJsonArray& fields, const QSet<qint64>& stockTypes) {
  QList<qint64> ids;
  for (const QJsonValue& v : fields) {
    const QJsonObject f = v.toObject();
    const auto ref = json::optInt64(f, u"referenced_entity_id"_s);
    if (isRelationship(f) && isMultiple(f) && ref && stockTypes.contains(*ref)) continue;
    ids << json::int64Or(f, u"id"_s, 0);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<ClientField> documentClientField(const QJsonObject& type, const QSet<qint64>& stockTypes,
                                               const QSet<qint64>& clientTypes) {
  const QJsonArray fields = type.value(u"custom_fields"_s).toArray();
  if (fields.isEmpty()) return std::nullopt;
  std::optional<QJsonObject> chosen;
  for (const QJsonValue& v : fields)
    if (v.toObject().value(u"is_identifier"_s).toBool()) {
      chosen = v.toObject();
      break;
    }
  auto single = [](const QJsonObject& f) { return isRelationship(f) && !isMultiple(f); };
  if (!chosen)
    for (const QJsonValue& v : fields) {
      const QJsonObject f = v.toObject();
      const auto ref = json::optInt64(f, u"referenced_entity_id"_s);
      if (single(f) && ref && clientTypes.contains(*ref)) {
        chosen = f;
        break;
      }
    }
  if (!chosen)
    for (const QJsonValue& v : fields)
      if (single(v.toObject())) {
        chosen = v.toObject();
        break;
      }
  if (!chosen) return std::nullopt;
  const qint64 id = json::int64Or(*chosen, u"id"_s, 0);
  const int slot = int(slotFieldIds(fields, stockTypes).indexOf(id));
  if (slot < 0) return std::nullopt;
  return ClientField{id, slot, isRelationship(*chosen)};
}

QString firstNonEmpty(const QStringList& values) {
  for (const QString& v : values)
    if (!v.isEmpty()) return v;
  return {};
}

// --- pending payments -----------------------------------------------------------------------------

namespace {
void sortByAmount(QList<TransactionRow>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const TransactionRow& a, const TransactionRow& b) { return a.amountCents > b.amountCents; });
}
void sortByDue(QList<TransactionRow>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const TransactionRow& a, const TransactionRow& b) { return a.dueDate < b.dueDate; });
}
}  // namespace

PendingLists splitPending(const QList<TransactionRow>& pending, const QDate& today) {
  PendingLists out;
  const QDate tomorrow = today.addDays(1), end = today.addDays(7);
  for (const TransactionRow& t : pending) {
    if (t.dueDate < today) out.overdue << t;
    else if (t.dueDate < tomorrow) out.dueToday << t;
    else if (t.dueDate <= end) out.upcoming << t;
  }
  sortByAmount(out.dueToday);
  sortByDue(out.overdue);
  sortByDue(out.upcoming);
  return out;
}

void replaceTransaction(QList<TransactionRow>& dueToday, QList<TransactionRow>& overdue, const TransactionRow& changed,
                        const QDate& today) {
  auto same = [&](const TransactionRow& t) { return t.id == changed.id; };
  dueToday.removeIf(same);
  overdue.removeIf(same);
  if (changed.isPaid) return;
  if (changed.dueDate < today) {
    overdue << changed;
    sortByDue(overdue);
  } else if (changed.dueDate < today.addDays(1)) {
    dueToday << changed;
    sortByAmount(dueToday);
  }
}

qint64 totalCents(const QList<TransactionRow>& list) {
  qint64 sum = 0;
  for (const TransactionRow& t : list) sum = money::addCents(sum, t.amountCents);
  return sum;
}

// --- quick dialogs -----------------------------------------------------------------------------

std::optional<qint64> quickAmountCents(const QString& text) {
  const auto value = money::Money::fromText(text);
  if (!value || value->cents() <= 0) return std::nullopt;
  return value->cents();
}

QuickEventTimes quickEventTimes(const QDate& date, bool allDay, const QTime& start, const QTime& end,
                                bool endNextDay) {
  if (allDay) return {QDateTime(date, QTime(0, 0)), QDateTime(date, QTime(23, 59))};
  const QTime s(start.hour(), start.minute()), e(end.hour(), end.minute());
  return {QDateTime(date, s), QDateTime(endNextDay ? date.addDays(1) : date, e)};
}

}  // namespace brivanta::dashboard
