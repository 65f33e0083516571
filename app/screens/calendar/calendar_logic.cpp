/*
 * Turns dates, clock times and stored field values into grid positions and Portuguese texts,
 * without touching a widget. The functions keep no state beyond constants and a few statics built
 * on first use, so they need no order of calls. The three-day functions measure from one base date
 * and one first hour, which keeps groups, blocks, time marker and scroll offset in step. Input
 * that cannot be shown as asked is clamped, replaced by a fallback or returned as it was stored.
 */
#include "screens/calendar/calendar_logic.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "services/calendar/calendar_recurrence.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "utils/number_input.h"

namespace brivanta::calendar_ui {

namespace {

const QLocale& ptBr() {
  static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  return locale;
}

const QDate kBase(2020, 1, 1);

// Division rounding towards minus infinity, for a positive `b`; plain C++ division rounds towards
// zero. floorDiv(-1, 3) is -((1 + 2) / 3) = -1, where -1 / 3 would give 0 and put the last days of
// 2019 into the group of 1 January 2020.
qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

QString fmtSafe(const QDateTime& when) {
  const QString text = ptBr().toString(when.date(), QStringLiteral("MMMM yyyy"));
  return text.isEmpty() ? QLocale().toString(when.date(), QStringLiteral("MMMM yyyy")) : text;
}

QString cap(const QString& text) {
  if (text.isEmpty()) return text;
  return text.left(1).toUpper() + text.mid(1);
}

// 5 January 2020 is day 4, group 1, so its group starts on 4 January; 31 December 2019 is day -1,
// group -1, and starts on 29 December.
QDateTime threeDayGroupStart(const QDateTime& when) {
  const qint64 n = kBase.daysTo(when.date());
  return calendar::localAt(kBase.addDays(floorDiv(n, 3) * 3), QTime(0, 0));
}

QDateTime moveThreeDay(const QDateTime& start, int step) {
  return calendar::localAt(start.date().addDays(3 * step), QTime(0, 0));
}

// Leaves 80 px of earlier hours above the current one: 14:40 gives (14 - 6) * 52 - 80 = 336,
// minutes ignored. Early hours would give a negative offset and stop at 0.
int threeDayScrollTarget(const QTime& now) {
  const int h = now.hour();
  const int target = (h >= kThreeDayFirstHour ? h - kThreeDayFirstHour : 0) * kThreeDayHourHeight - 80;
  return std::max(0, target);
}

// At 10:30 with rows of 52 px this is 4.5 * 52 - 1 = 233.
std::optional<double> nowMarkerY(const QTime& now, int hourHeight) {
  if (now.hour() < kThreeDayFirstHour || now.hour() > 22) return std::nullopt;
  return (now.hour() - kThreeDayFirstHour + now.minute() / 60.0) * hourHeight - 1;
}

// Needs `width` greater than `labelWidth` and at least one day. With labels of 50 px, a width of
// 350 and 3 days, x = 260 gives 210 / 100, column 2; positions over the labels or past the right
// edge fall into the first or last column.
int dayColumnAt(double x, double labelWidth, double width, int days) {
  return std::clamp(int((x - labelWidth) / ((width - labelWidth) / double(days))), 0, days - 1);
}

double blockTop(const QTime& start, int hourHeight) {
  const double s = start.hour() + start.minute() / 60.0 - kThreeDayFirstHour;
  return std::clamp(s, 0.0, double(kThreeDayRows)) * hourHeight;
}

// The 20 px minimum keeps short entries visible: 15 minutes would be 13 px. An end not after the
// start also yields 20.
double blockHeight(const QTime& start, const QTime& end, int hourHeight) {
  const double h = (end.hour() + end.minute() / 60.0 - (start.hour() + start.minute() / 60.0)) * hourHeight;
  return std::clamp(h, 20.0, double(hourHeight * kThreeDayRows));
}

// One line per 13 px of height: 20 px gives one line, 30 px two, and 39 px or more three.
int blockTitleLines(double height) { return std::clamp(int(std::floor(height / 13.0)), 1, 3); }

StartEnd editorStartEnd(bool allDay, const QDate& startDate, const QTime& startTime, const QDate& endDate,
                        const QTime& endTime) {
  if (allDay) {
    const QDateTime start = calendar::localAt(startDate, QTime(0, 0));
    QDateTime end = calendar::localAt(endDate, QTime(23, 59));
    // An end date before the start date collapses to the start day, so the range is never
    // reversed.
    if (end < start) end = calendar::localAt(startDate, QTime(23, 59));
    return {start, end};
  }
  const QDateTime start = calendar::localAt(startDate, QTime(startTime.hour(), startTime.minute()));
  QDateTime end = calendar::localAt(endDate, QTime(endTime.hour(), endTime.minute()));
  // An end before the start becomes one hour after it: 14:00 to 13:00 on one day is stored as
  // 14:00 to 15:00. Equal times are kept.
  if (end < start) end = start.addSecs(3600);
  return {start, end};
}

// The fallback passes through the same clamp, so the result stays in range whatever the caller
// supplies.
int clampedNumber(const QString& text, int fallback) {
  const std::optional<int> value = numbers::readTypedCount(text);
  return std::clamp(value.value_or(fallback), 1, 999);
}

QString intervalUnit(RecurrenceFrequency frequency, int interval) {
  const bool one = interval == 1;
  switch (frequency) {
    case RecurrenceFrequency::daily:
      return one ? QStringLiteral("dia") : QStringLiteral("dias");
    case RecurrenceFrequency::weekly:
      return one ? QStringLiteral("semana") : QStringLiteral("semanas");
    case RecurrenceFrequency::monthly:
      return one ? QStringLiteral("mês") : QStringLiteral("meses");
    case RecurrenceFrequency::yearly:
      return one ? QStringLiteral("ano") : QStringLiteral("anos");
    case RecurrenceFrequency::none:
      break;
  }
  return {};
}

QString recLabel(const RecurrenceRuleRow& rule) {
  const int n = rule.interval;
  switch (rule.frequency) {
    case RecurrenceFrequency::daily:
      return n == 1 ? QStringLiteral("Diariamente") : QStringLiteral("A cada %1 dias").arg(n);
    case RecurrenceFrequency::weekly:
      return n == 1 ? QStringLiteral("Semanalmente") : QStringLiteral("A cada %1 semanas").arg(n);
    case RecurrenceFrequency::monthly:
      return n == 1 ? QStringLiteral("Mensalmente") : QStringLiteral("A cada %1 meses").arg(n);
    case RecurrenceFrequency::yearly:
      return n == 1 ? QStringLiteral("Anualmente") : QStringLiteral("A cada %1 anos").arg(n);
    case RecurrenceFrequency::none:
      break;
  }
  return {};
}

// Keeps the order and any repeats of the list; numbers outside 0..6 are skipped, which also guards
// the lookup by index.
QString weekdayNames(const QList<int>& days) {
  static const QStringList names{QStringLiteral("Dom"), QStringLiteral("Seg"), QStringLiteral("Ter"),
                                 QStringLiteral("Qua"), QStringLiteral("Qui"), QStringLiteral("Sex"),
                                 QStringLiteral("Sáb")};
  QStringList out;
  for (int d : days)
    if (d >= 0 && d < 7) out << names.at(d);
  return out.join(QStringLiteral(", "));
}

// A "desconto" is tried as a percentage first and otherwise falls through to the money branch. An
// unknown kind returns the text unchanged.
QString formatValue(const QString& kind, const QString& value) {
  if (value.isEmpty()) return value;
  if (kind == QStringLiteral("desconto") && money::readDiscountText(value).isPercent)
    return money::formatPercent(money::readDiscountText(value).percent, 2);
  if (kind == QStringLiteral("valor") || kind == QStringLiteral("desconto")) {
    // Beyond any ledger (a stored "1e300") the text is shown as it is rather than a saturated sum.
    const auto amount = money::Money::fromStoredText(value);
    if (!amount || std::abs(amount->cents()) > 900'000'000'000'000'000) return value;
    return amount->format();
  }
  if (kind == QStringLiteral("taxa")) {
    // A percentage, or an amount typed as such ("R$ 7.77"), as every other view reads it.
    if (value.trimmed().isEmpty()) return value;
    const money::Adjustment surcharge = money::readSurchargeText(value);
    return surcharge.isPercent ? money::formatPercent(surcharge.percent, 2) : surcharge.amount.format();
  }
  if (kind == QStringLiteral("numerico")) {
    const std::optional<double> number = numbers::readStoredNumber(value);
    return number ? numbers::formatNumber(*number, 3) : value;
  }
  if (kind == QStringLiteral("booleano"))
    return value == QStringLiteral("true") || value == QStringLiteral("1") ? QStringLiteral("Sim")
                                                                             : QStringLiteral("Não");
  if (kind == QStringLiteral("data")) {
    // Anchored at the start alone, so a date followed by a time passes too.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    if (iso.match(value).hasMatch()) {
      QDate date = QDate::fromString(value.left(10), Qt::ISODate);
      const QDateTime dt = QDateTime::fromString(value, Qt::ISODate);
      // A full timestamp is shown by its local day: at three hours behind UTC,
      // "2026-03-01T02:00:00Z" becomes 28/02/2026. The first ten characters serve when the whole
      // text does not parse.
      if (dt.isValid()) date = dt.toLocalTime().date();
      if (date.isValid()) return date.toString(QStringLiteral("dd/MM/yyyy"));
    }
    return value;
  }
  return value;
}

// The date is written once when both ends fall on one day; otherwise each end carries its own.
QString periodText(const QDateTime& start, const QDateTime& end, bool allDay) {
  const QString fmtDate = QStringLiteral("dd/MM/yyyy");
  const QString fmtTime = QStringLiteral("HH:mm");
  const bool sameDay = start.date() == end.date();
  if (allDay) {
    if (sameDay) return start.toString(fmtDate);
    return start.toString(fmtDate) + QStringLiteral(" – ") + end.toString(fmtDate);
  }
  if (sameDay)
    return start.toString(fmtDate) + QStringLiteral("  ·  ") + start.toString(fmtTime) + QStringLiteral(" – ") +
           end.toString(fmtTime);
  return start.toString(fmtDate) + QLatin1Char(' ') + start.toString(fmtTime) + QStringLiteral(" – ") +
         end.toString(fmtDate) + QLatin1Char(' ') + end.toString(fmtTime);
}

QString eventCountText(int count) {
  if (count == 0) return QStringLiteral("Nenhum evento");
  return QString::number(count) + QStringLiteral(" evento") + (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace brivanta::calendar_ui
