#include "services/records/record_list_rows.h"

#include <QDebug>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>

#include "models/json_read.h"
#include "services/backend/error_text.h"

namespace brivanta {

namespace {

const QStringList kStockNumberKeys{QStringLiteral("quantityAvailable"),
                                   QStringLiteral("acquisitionCost"),
                                   QStringLiteral("saleValue"),
                                   QStringLiteral("replacementPoint"),
                                   QStringLiteral("profitMarginPercentage"),
                                   QStringLiteral("baseSaleValueStored")};

// Numbers stored as text by older writers are read as numbers; text that is no number counts
// as absent rather than failing the record.
QJsonObject normalisedStock(QJsonObject stock) {
  for (const QString& key : kStockNumberKeys) {
    const QJsonValue v = stock.value(key);
    if (!v.isString()) continue;
    bool ok = false;
    const double number = v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    stock.insert(key, ok ? QJsonValue(number) : QJsonValue());
  }
  return stock;
}

// Reads `count` digits at `at`; false when any is not a digit or the text is too short.
bool readDigits(QStringView s, qsizetype at, int count, int* out) {
  if (at + count > s.size()) return false;
  int value = 0;
  for (qsizetype i = at; i < at + count; ++i) {
    const char16_t c = s[i].unicode();
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  *out = value;
  return true;
}

// The backend's timestamps ("2026-12-16T07:12:05.123456+00:00") read directly: the general ISO
// parser is most of a large list's reading time. Nothing when the text has another shape.
std::optional<QDateTime> backendUtcTime(QStringView s) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (s.size() < 20 || s[4] != u'-' || s[7] != u'-' || (s[10] != u'T' && s[10] != u' ') || s[13] != u':' ||
      s[16] != u':')
    return std::nullopt;
  if (!readDigits(s, 0, 4, &year) || !readDigits(s, 5, 2, &month) || !readDigits(s, 8, 2, &day) ||
      !readDigits(s, 11, 2, &hour) || !readDigits(s, 14, 2, &minute) || !readDigits(s, 17, 2, &second))
    return std::nullopt;
  qsizetype at = 19;
  int msec = 0;
  if (s[at] == u'.' || s[at] == u',') {
    ++at;
    qint64 fraction = 0, scale = 1;
    const qsizetype start = at;
    while (at < s.size() && s[at] >= u'0' && s[at] <= u'9' && at - start < 9) {
      fraction = fraction * 10 + (s[at].unicode() - u'0');
      scale *= 10;
      ++at;
    }
    if (at == start || (at < s.size() && s[at] >= u'0' && s[at] <= u'9')) return std::nullopt;
    // Rounded to the millisecond, as the general parser does; the next second is left to it.
    msec = static_cast<int>((fraction * 1000 + scale / 2) / scale);
    if (msec > 999) return std::nullopt;
  }
  if (at >= s.size()) return std::nullopt;  // no zone: local time, left to the general parser
  int offset = 0;
  if (s[at] == u'Z') {
    ++at;
  } else if (s[at] == u'+' || s[at] == u'-') {
    const int sign = s[at] == u'-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!readDigits(s, at + 1, 2, &hours)) return std::nullopt;
    at += 3;
    if (at < s.size() && s[at] == u':') ++at;
    if (at < s.size()) {
      if (!readDigits(s, at, 2, &minutes)) return std::nullopt;
      at += 2;
    }
    offset = sign * (hours * 3600 + minutes * 60);
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second, msec);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  QDateTime t(date, time, Qt::UTC);
  return offset ? t.addSecs(-offset) : t;
}

// Times stay in UTC here: turning thousands of them into local time costs a time-zone lookup
// each, and comparisons do not need it. Views convert what they show.
std::optional<QDateTime> utcTime(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  const QString text = v.toString();
  if (auto fast = backendUtcTime(text)) return fast;
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  return t.toUTC();
}

}  // namespace

std::optional<ParsedRow> parseRecordRow(const QJsonObject& row, QString* error) {
  auto fail = [error](const QString& why) -> std::optional<ParsedRow> {
    if (error) *error = why;
    return std::nullopt;
  };
  const QJsonValue id = row.value(QStringLiteral("id"));
  if (!id.isDouble() || id.toDouble() != std::floor(id.toDouble())) return fail(QStringLiteral("id inválido"));
  const QJsonValue values = row.value(QStringLiteral("field_values"));
  if (!values.isUndefined() && !values.isNull() && !values.isArray())
    return fail(QStringLiteral("field_values não é uma lista"));
  const QJsonValue stock = row.value(QStringLiteral("stock_info"));
  if (!stock.isUndefined() && !stock.isNull() && !stock.isObject())
    return fail(QStringLiteral("stock_info não é um objeto"));
  const QJsonValue stockables = row.value(QStringLiteral("stockable_relationship_values"));
  if (!stockables.isUndefined() && !stockables.isNull() && !stockables.isArray())
    return fail(QStringLiteral("stockable_relationship_values não é uma lista"));

  try {
    // Copied from one blank made once: a record made anew reads the clock for its creation
    // time (a local-time lookup), which for each of thousands of rows was most of the parse.
    // The row's own time replaces it below.
    static const EntityInstance blank = [] {
      EntityInstance b;
      b.createdAt = QDateTime();
      return b;
    }();
    ParsedRow parsed{blank, std::nullopt, std::nullopt};
    EntityInstance& r = parsed.instance;
    r.id = id.toInteger();
    const QJsonArray list = values.toArray();
    r.fieldValues.reserve(list.size());
    for (const QJsonValue& v : list) {
      if (v.isString()) r.fieldValues << v.toString();
      else if (v.isDouble()) r.fieldValues << QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
      else if (v.isBool()) r.fieldValues << (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
      else r.fieldValues << QString();
    }
    for (const QJsonValue& v : stockables.toArray())
      if (v.isObject()) r.stockableRelationshipValues.append(StockableRelationshipValue::fromJson(v.toObject()));
    if (stock.isObject()) {
      QJsonObject stockObject = stock.toObject();
      const bool textNumbers = std::any_of(kStockNumberKeys.cbegin(), kStockNumberKeys.cend(),
                                           [&](const QString& key) { return stockObject.value(key).isString(); });
      if (textNumbers) stockObject = normalisedStock(stockObject);
      r.stockInfo = StockInfo::fromJson(stockObject);
      const QJsonValue unit = stockObject.value(QStringLiteral("unit"));
      if (unit.isString()) parsed.unit = unit.toString();
    }
    r.createdAt = utcTime(row.value(QStringLiteral("created_at"))).value_or(QDateTime());
    r.documentNumber = json::optInt64(row, QStringLiteral("document_number"));
    r.isFinalized = json::boolOr(row, QStringLiteral("is_finalized"), false);
    r.finalizedAt = utcTime(row.value(QStringLiteral("finalized_at")));
    r.updatedAt = json::stringOr(row, QStringLiteral("updated_at"));
    const QJsonValue tag = row.value(QStringLiteral("tags"));
    if (tag.isObject()) r.tag = Tag::fromRow(tag.toObject());
    parsed.workflowExecutionId = json::optInt64(row, QStringLiteral("workflow_execution_id"));
    return parsed;
  } catch (const std::exception& e) {
    return fail(errorText(e));
  }
}

QList<ParsedRow> parseRecordRows(const QJsonArray& rows, QJsonArray* readable) {
  QList<ParsedRow> parsed;
  parsed.reserve(rows.size());
  for (const QJsonValue& value : rows) {
    QString why;
    auto row = value.isObject() ? parseRecordRow(value.toObject(), &why) : std::nullopt;
    if (row) {
      parsed.append(std::move(*row));
      if (readable) readable->append(value);
    } else {
      qWarning().noquote() << QStringLiteral("[RecordInstanceScreen] registro ignorado (%1): %2")
                                  .arg(value.toObject().value(QStringLiteral("id")).toVariant().toString(),
                                       why.isEmpty() ? QStringLiteral("não é um objeto") : why);
    }
  }
  return parsed;
}

}  // namespace brivanta
