/*
 * Reads dates, money and ids out of finance rows, and formats dates and times for writing. The
 * readers share one failure path, which throws a ModelError naming the column.
 */
#include "models/rows/finance_json.h"

#include "models/json_read.h"
#include "models/model_error.h"
#include "utils/money_ops.h"

namespace brivanta::finance_json {

namespace {

// Being noreturn, it lets callers dereference an optional after the check, and requireId end
// without a return.
[[noreturn]] void invalid(const QString& key, const QString& what) {
  throw ModelError(QStringLiteral("Valor inválido em \"%1\": esperado %2.").arg(key, what));
}

}  // namespace

std::optional<QDate> optDate(const QJsonObject& o, const QString& key) {
  const auto text = json::optString(o, key);
  if (!text) return std::nullopt;
  // Cutting to ten characters takes the date as written, with no time zone shift:
  // "2024-03-15T23:30:00Z" gives 2024-03-15. An impossible date such as "2024-02-30" throws.
  const QDate date = QDate::fromString(text->left(10), Qt::ISODate);
  if (!date.isValid()) invalid(key, QStringLiteral("uma data"));
  return date;
}

std::optional<qint64> optCents(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (json::isAbsent(v)) return std::nullopt;
  const auto cents = money::centsFromJson(v);
  if (!cents) invalid(key, QStringLiteral("um número"));
  return cents;
}

qint64 requireCents(const QJsonObject& o, const QString& key) {
  const auto cents = optCents(o, key);
  // A value that cannot be read has already thrown in optCents, so this catches the missing or
  // null one.
  if (!cents) invalid(key, QStringLiteral("um número"));
  return *cents;
}

qint64 requireInt64(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isDouble()) invalid(key, QStringLiteral("um número"));
  return json::toInt64(v);
}

qint64 requireId(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isDouble()) return json::toInt64(v);
  if (v.isString()) {
    bool ok = false;
    // " 42 " gives 42, while "4.5" or "abc" leaves ok false and reaches the throw below.
    const qint64 id = v.toString().trimmed().toLongLong(&ok);
    if (ok) return id;
  }
  invalid(key, QStringLiteral("um número inteiro"));
}

QString dateText(const QDate& date) { return date.toString(Qt::ISODate); }

QString timestampText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace brivanta::finance_json
