#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTime>

#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "models/rows/workflow.h"

// What the start screen computes from its data, apart from widgets and requests.
namespace brivanta::dashboard {

// "Bom dia" before 12, "Boa tarde" from 12 to 17, "Boa noite" from 18.
QString greeting(int hour);
// The text before the first blank.
QString firstName(const QString& fullName);

// "R$ 1.234,56" (no-break space after the sign).
QString fullMoney(qint64 cents);
// "R$ 1,23 mil": three significant digits, scale words mil, mi, bi, tri.
QString compactMoney(qint64 cents);

// "agora", "há 5min", "há 3h", "há 2d"; empty without a valid moment.
QString timeAgo(const std::optional<QDateTime>& when, const QDateTime& now);

// The label of a latest-records row: prefix-number, client or first value.
QString instanceLabel(const EntityInstanceRow& row, const QHash<qint64, QString>& documentClients);
// The embedded record type's name, "—" without one.
QString instanceTypeName(const EntityInstanceRow& row);

struct WorkflowProgress {
  int step = 0;
  int total = 0;
  double fraction = 0;
  int percent = 0;
};
WorkflowProgress workflowProgress(const WorkflowExecutionRow& run);

// --- agenda --------------------------------------------------------------------------------

struct AgendaItem {
  QString id;
  std::optional<QString> title;
  QString subtitle;
  std::optional<QString> startTime;  // ISO-8601
  bool isAllDay = false;
  bool isDocument = false;
  bool isFinancial = false;
  bool isIncome = false;
};

// The local start of a timestamp text (converted when it carries a zone).
std::optional<QDateTime> localStart(const std::optional<QString>& text);
// The clock time of an item: none for all-day, dated records and payments.
std::optional<QDateTime> clockTime(const AgendaItem& item);
// Untimed items first, then by time; stable.
QList<AgendaItem> sortEvents(QList<AgendaItem> items);
// "allday", "morning", "afternoon" or "evening".
QString getPeriod(const AgendaItem& item);
AgendaItem txToEvent(const TransactionRow& t);
// Local midnight as zone-less ISO text.
QString midnightText(const QDate& day);

QList<AgendaItem> todayAgenda(const QList<AgendaItem>& events, const QList<TransactionRow>& dueToday);
QList<AgendaItem> tomorrowAgenda(const QList<AgendaItem>& events, const QList<TransactionRow>& upcoming,
                                 const QDate& today);
QList<AgendaItem> weekAgenda(const QList<AgendaItem>& events, const QList<TransactionRow>& upcoming,
                             const QDate& today);

// A dated record's date: ISO-8601 first, else day/month/year; a day that does not exist in
// its month reads as nothing.
std::optional<QDate> readRecordDate(const QString& text);
// "OS-0007", "#12" (no number: the record id), "#7" (number without prefix).
QString agendaRecordLabel(const QString& sigla, const std::optional<QString>& documentNumber, qint64 recordId);

// pt_BR date texts with the first letter upper-cased.
QString capitalised(const QString& text);
QString ptDate(const QDate& date, const QString& pattern);
// "SEG": the weekday's short name without dots, in capitals.
QString weekBadgeDay(const QDate& date);

// --- latest documents' clients ------------------------------------------------------------

struct ClientField {
  qint64 fieldId = 0;
  int slot = 0;
  bool relationship = false;
};
// The client field of a document type (with its fields) and its value slot.
std::optional<ClientField> documentClientField(const CustomEntityRow& type, const QSet<qint64>& stockTypes,
                                               const QSet<qint64>& clientTypes);
// The value slots of a type's fields: ascending ids less the stockable relationships.
QList<qint64> slotFieldIds(const QList<CustomFieldRow>& fields, const QSet<qint64>& stockTypes);
// The first non-empty value, or empty text.
QString firstNonEmpty(const QStringList& values);

// --- pending payments ----------------------------------------------------------------------

struct PendingLists {
  QList<TransactionRow> dueToday;  // largest amount first
  QList<TransactionRow> overdue;   // oldest due first
  QList<TransactionRow> upcoming;  // tomorrow to today + 7, earliest first
};
PendingLists splitPending(const QList<TransactionRow>& pending, const QDate& today);
// Puts a changed transaction into the due-today and overdue lists (drops it when paid).
void replaceTransaction(QList<TransactionRow>& dueToday, QList<TransactionRow>& overdue, const TransactionRow& changed,
                        const QDate& today);
qint64 totalCents(const QList<TransactionRow>& list);

// --- quick dialogs -------------------------------------------------------------------------

// The quick transaction's amount by the shared money rule; nothing when it does not read or
// is not above zero.
std::optional<qint64> quickAmountCents(const QString& text);

struct QuickEventTimes {
  QDateTime start;
  QDateTime end;
};
// The event's local start and end. `endNextDay`: the default end that crossed midnight.
QuickEventTimes quickEventTimes(const QDate& date, bool allDay, const QTime& start, const QTime& end,
                                bool endNextDay);

}  // namespace brivanta::dashboard
