/*
 * Reads list rows, held as JSON, into record structures. A row first passes shape checks that give
 * a reason on refusal; its columns are then converted inside a try block, so an exception from a
 * model reader ends as a reason too. The list version runs the single-row version over an array
 * and drops what fails, so one bad row costs only itself. Nothing is kept between calls but a
 * blank record that is copied for each row.
 */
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
  // The figures are rewritten before StockInfo sees them. " 12,5 " is trimmed, becomes "12.5" and
  // is stored as the number 12.5; "abc" leaves ok false and is stored as null.
  for (const QString& key : kStockNumberKeys) {
    const QJsonValue v = stock.value(key);
    if (!v.isString()) continue;
    bool ok = false;
    const double number = v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    stock.insert(key, ok ? QJsonValue(number) : QJsonValue());
  }
  return stock;
}

// Times stay in UTC here: turning thousands of them into local time costs a time-zone lookup
// each, and comparisons do not need it. Views convert what they show.
std::optional<QDateTime> utcTime(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  const QDateTime t = json::isoInstant(v.toString());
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
  // A whole id is one equal to its own floor: 7 passes, 7.5 fails, and so does the text "7".
  if (!id.isDouble() || id.toDouble() != std::floor(id.toDouble())) return fail(QStringLiteral("id inválido"));
  const QJsonValue values = row.value(QStringLiteral("field_values"));
  // Absent and null both mean no values and give an empty list below; only a value of another type
  // refuses the row. The two checks that follow keep the same rule.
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
    // A value's place in the list is its slot, so a null, an object or an array adds an empty text
    // instead of being skipped; otherwise the later values would move up by one. ["A", null, true]
    // gives "A", "", "true".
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
      // Rows whose figures are already numbers skip the rewrite. It has to come before
      // StockInfo::fromJson, which is given the result.
      const bool textNumbers = std::any_of(kStockNumberKeys.cbegin(), kStockNumberKeys.cend(),
                                           [&](const QString& key) { return stockObject.value(key).isString(); });
      if (textNumbers) stockObject = normalisedStock(stockObject);
      r.stockInfo = StockInfo::fromJson(stockObject);
      // The unit is stored inside stock_info but kept beside the record here; recordSaveColumns
      // puts it back into the same object on save.
      const QJsonValue unit = stockObject.value(QStringLiteral("unit"));
      if (unit.isString()) parsed.unit = unit.toString();
    }
    // A missing or unreadable time leaves an invalid date and does not refuse the row.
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
    // A value that is no object never reaches the parser, so `why` stays empty and the log line
    // below supplies the reason itself.
    auto row = value.isObject() ? parseRecordRow(value.toObject(), &why) : std::nullopt;
    if (row) {
      parsed.append(std::move(*row));
      // Appended only together with a parsed row, so an array that starts empty ends with the same
      // length and order as the result.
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
