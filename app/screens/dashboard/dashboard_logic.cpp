/*
 * Turns database rows, amounts and timestamps into the texts, sorted lists and times of the start
 * screen, keeping nothing between calls but one constant locale. Pending transactions are first
 * split by due date; the due-today and upcoming lists then feed the agenda functions, which turn
 * each payment into an untimed item and append it to the events. Sorting and the period of the day
 * both ask the same function for an item's clock time, so they agree on what counts as untimed.
 * For documents, one function picks the field that names the client and another gives the position
 * of its value.
 */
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

// Built on the first call and shared afterwards, so the date texts stay Portuguese whatever the
// system locale is.
const QLocale& ptBR() {
  static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  return locale;
}

bool isRelationship(const CustomFieldRow& f) { return f.type == FieldType::relacionamento; }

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

// Each unit comes from whole division of the smaller one, so values round down: 3599 seconds give
// 59 minutes, 3600 give 1 hour, and 47 hours give 1 day.
QString timeAgo(const std::optional<QDateTime>& when, const QDateTime& now) {
  if (!when || !when->isValid()) return {};
  const qint64 secs = when->secsTo(now);
  // `when` lies after `now`, as when two clocks differ; without this test the text would show a
  // negative count.
  if (secs < 0) return u"agora"_s;
  const qint64 minutes = secs / 60;
  if (minutes < 60) return u"há %1min"_s.arg(minutes);
  const qint64 hours = minutes / 60;
  if (hours < 24) return u"há %1h"_s.arg(hours);
  return u"há %1d"_s.arg(hours / 24);
}

// Tries the parts in order of preference: number with client, client alone, number with first
// field value, number alone, first value alone, and last a fixed text. A row without an embedded
// type still gets its number, with the prefix made from empty texts.
QString instanceLabel(const EntityInstanceRow& row, const QHash<qint64, QString>& documentClients) {
  const CustomEntityRow type = row.customEntity.value_or(CustomEntityRow());
  const std::optional<QString> numberLabel =
      row.documentNumber
          ? std::optional(documentLabel(documentPrefix(type.sigla.value_or(QString()), type.name), *row.documentNumber))
          : std::nullopt;
  // An id that is not in the hash gives empty text, so an unknown client and an empty name take
  // the same path.
  const QString client = documentClients.value(row.id);
  if (!client.isEmpty()) {
    if (numberLabel) return *numberLabel + u" — "_s + client;
    return client;
  }
  const QString first = row.fieldValues.isEmpty() ? QString() : row.fieldValues.first();
  if (!numberLabel) return first.isEmpty() ? u"Sem identificação"_s : first;
  QString label = *numberLabel;
  if (!first.isEmpty()) label += u" — "_s + first;
  return label;
}

QString instanceTypeName(const EntityInstanceRow& row) {
  const QString name = row.customEntity ? row.customEntity->name : QString();
  return name.isEmpty() ? u"—"_s : name;
}

// Percent counts finished steps, not the one under way: with 4 steps and index 2, step is 3, two
// are done, and the result is 50. A completed run gives 100 whatever its index.
WorkflowProgress workflowProgress(const WorkflowExecutionRow& run) {
  WorkflowProgress p;
  p.total = run.workflow ? int(run.workflow->steps.size()) : 0;
  // Leaves before the clamp, which needs an upper bound of at least 1, and before the division by
  // total.
  if (p.total < 1) return p;
  // The stored index counts from 0 and the shown step from 1; an index outside the list is pulled
  // to the nearest real step.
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
  // The readers run from the strictest expected form to the most general, and the first valid
  // result wins.
  QDateTime t = json::isoInstant(*text);
  if (!t.isValid()) t = QDateTime::fromString(*text, Qt::ISODate);
  if (!t.isValid()) {
    const auto parsed = json::parseTimestamp(*text);
    if (!parsed) return std::nullopt;
    t = *parsed;
  }
  if (!t.isValid()) return std::nullopt;
  // Conversion can change the calendar day: 01:00 UTC is 22:00 of the day before at UTC-3. Callers
  // that take the date or hour from the result rely on it being local.
  return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
}

std::optional<QDateTime> clockTime(const AgendaItem& item) {
  if (item.isAllDay || item.isFinancial || item.isDocument) return std::nullopt;
  return localStart(item.startTime);
}

QList<AgendaItem> sortEvents(QList<AgendaItem> items) {
  std::stable_sort(items.begin(), items.end(), [](const AgendaItem& a, const AgendaItem& b) {
    const auto ta = clockTime(a), tb = clockTime(b);
    // Two untimed items compare as equal, so the stable sort keeps their given order. An untimed
    // item precedes a timed one and not the reverse, which gives the sort the consistent ordering
    // it requires.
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

// The start text carries only the day: either flag, all-day or financial, is enough for clockTime
// to return nothing, so a payment sorts among the untimed items. The title takes the client name
// when one is present, then the description, then a fixed word.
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

// Payments are appended after the events, so the stable sort leaves them behind the untimed events
// and ahead of the timed ones.
QList<AgendaItem> todayAgenda(const QList<AgendaItem>& events, const QList<TransactionRow>& dueToday) {
  QList<AgendaItem> all = events;
  for (const TransactionRow& t : dueToday) all << txToEvent(t);
  return sortEvents(all);
}

QList<AgendaItem> tomorrowAgenda(const QList<AgendaItem>& events, const QList<TransactionRow>& upcoming,
                                 const QDate& today) {
  // `upcoming` may reach a week ahead, so only the payments due exactly one day after `today` are
  // taken.
  QList<AgendaItem> all = events;
  for (const TransactionRow& t : upcoming)
    if (t.dueDate == today.addDays(1)) all << txToEvent(t);
  return sortEvents(all);
}

QList<AgendaItem> weekAgenda(const QList<AgendaItem>& events, const QList<TransactionRow>& upcoming,
                             const QDate& today) {
  // Only the lower bound is tested here; the last day is whatever `upcoming` reaches. The items
  // keep their given order, events before payments: sortEvents would put untimed items of later
  // days ahead of timed items of earlier ones.
  QList<AgendaItem> all = events;
  for (const TransactionRow& t : upcoming)
    if (t.dueDate >= today.addDays(2)) all << txToEvent(t);
  return all;
}

namespace {

// `count` ASCII digits of `s` at `at` as a number; -1 when any is not one.
int digitsAt(QStringView s, qsizetype at, int count) {
  // The caller must make sure that `at + count` lies within the text, as nothing here checks the
  // length.
  int value = 0;
  for (qsizetype i = at; i < at + count; ++i) {
    const char16_t c = s[i].unicode();
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// "2026-03-01" and "01/03/2026" as the general readers below read them (a day that does not
// exist is nothing); nullopt in `form` when the text has neither shape.
struct PlainDate {
  // True with an empty `date` means the shape matched but the day does not exist, which ends the
  // reading.
  bool form = false;
  std::optional<QDate> date;
};
PlainDate plainDate(QStringView s) {
  // Both shapes are exactly 10 characters long, and this keeps every index used below inside the
  // text.
  if (s.size() != 10) return {};
  // Starting at -1 lets a text with neither pair of separators leave by the same test as one with
  // a letter among its digits.
  int year = -1, month = -1, day = -1;
  if (s[4] == u'-' && s[7] == u'-') {
    year = digitsAt(s, 0, 4), month = digitsAt(s, 5, 2), day = digitsAt(s, 8, 2);
  } else if (s[2] == u'/' && s[5] == u'/') {
    day = digitsAt(s, 0, 2), month = digitsAt(s, 3, 2), year = digitsAt(s, 6, 4);
  }
  if (year < 0 || month < 0 || day < 0) return {};
  const QDate date(year, month, day);
  return {true, date.isValid() ? std::optional<QDate>(date) : std::nullopt};
}

}  // namespace

std::optional<QDate> readRecordDate(const QString& text) {
  // The stored forms read directly: the agenda reads thousands of dates to show a week.
  if (const PlainDate plain = plainDate(QStringView(text).trimmed()); plain.form) return plain.date;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // A text with a time and zone gives its local day, which may differ from the day written in it.
  if (const auto start = localStart(trimmed)) return start->date();
  const QDate iso = QDate::fromString(trimmed, Qt::ISODate);
  if (iso.isValid()) return iso;
  // Day and month must exist: 31/02 is skipped, not rolled into March.
  const QDate dmy = QDate::fromString(trimmed, u"dd/MM/yyyy"_s);
  if (dmy.isValid()) return dmy;
  // Takes days and months without a leading zero, such as "1/3/2026".
  const QDate loose = QDate::fromString(trimmed, u"d/M/yyyy"_s);
  if (loose.isValid()) return loose;
  return std::nullopt;
}

QString agendaRecordLabel(const QString& sigla, const std::optional<QString>& documentNumber, qint64 recordId) {
  bool whole = false;
  // `whole` stays false when there is no number and becomes false for text such as "12a", so both
  // fall back to the record id. "0007" reads as 7.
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

QList<qint64> slotFieldIds(const QList<CustomFieldRow>& fields, const QSet<qint64>& stockTypes) {
  QList<qint64> ids;
  for (const CustomFieldRow& f : fields) {
    // A field is left out only when all four conditions hold; a single relationship to a stock
    // type still takes a slot.
    if (isRelationship(f) && f.isMultiple() && f.referencedEntityId && stockTypes.contains(*f.referencedEntityId))
      continue;
    ids << f.id;
  }
  // Slots follow ascending id, not the order of the fields: ids 12, 7 and 9, with 9 left out, give
  // 7 and 12, so field 12 has slot 1.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Looks for the field in three passes, each used only if the one before found nothing: the
// identifier, the first single relationship to a client type, then the first single relationship
// to anything.
std::optional<ClientField> documentClientField(const CustomEntityRow& type, const QSet<qint64>& stockTypes,
                                               const QSet<qint64>& clientTypes) {
  const QList<CustomFieldRow>& fields = type.customFields;
  if (fields.isEmpty()) return std::nullopt;
  const CustomFieldRow* chosen = nullptr;
  for (const CustomFieldRow& f : fields)
    if (f.isIdentifier) {
      chosen = &f;
      break;
    }
  auto single = [](const CustomFieldRow& f) { return isRelationship(f) && !f.isMultiple(); };
  if (!chosen)
    for (const CustomFieldRow& f : fields)
      if (single(f) && f.referencedEntityId && clientTypes.contains(*f.referencedEntityId)) {
        chosen = &f;
        break;
      }
  if (!chosen)
    for (const CustomFieldRow& f : fields)
      if (single(f)) {
        chosen = &f;
        break;
      }
  if (!chosen) return std::nullopt;
  const int slot = int(slotFieldIds(fields, stockTypes).indexOf(chosen->id));
  // An identifier that is itself a multiple relationship to a stock type has no slot, so there is
  // no value to read.
  if (slot < 0) return std::nullopt;
  return ClientField{chosen->id, slot, isRelationship(*chosen)};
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

// With today on the 10th, dates before it are overdue, the 11th to the 17th are upcoming, and the
// 18th onwards goes into no list.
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

// Removing the id from both lists first lets a changed date move the transaction without leaving a
// duplicate. `changed` must not refer to an element of either list, since it is still read after
// the removal. One due from tomorrow on ends up in neither.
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
  // Sums go through the shared helper instead of a plain plus, so totals follow its rule for
  // adding amounts.
  for (const TransactionRow& t : list) sum = money::addCents(sum, t.amountCents);
  return sum;
}

// --- quick dialogs -----------------------------------------------------------------------------

std::optional<qint64> quickAmountCents(const QString& text) {
  const std::optional<qint64> cents = numbers::readTypedUnits(numbers::Kind::Money, text, std::nullopt);
  if (!cents || *cents <= 0) return std::nullopt;
  return cents;
}

QuickEventTimes quickEventTimes(const QDate& date, bool allDay, const QTime& start, const QTime& end,
                                bool endNextDay) {
  // An all-day event ignores the given times and `endNextDay`, and ends at 23:59 of the same date.
  if (allDay) return {QDateTime(date, QTime(0, 0)), QDateTime(date, QTime(23, 59))};
  // Rebuilding the times drops seconds and milliseconds. With `endNextDay`, 23:30 to 00:30 on the
  // 10th ends at 00:30 on the 11th.
  const QTime s(start.hour(), start.minute()), e(end.hour(), end.minute());
  return {QDateTime(date, s), QDateTime(endNextDay ? date.addDays(1) : date, e)};
}

}  // namespace brivanta::dashboard
