#include "models/record_label.h"

#include <QJsonArray>

#include "models/json_read.h"

namespace brivanta {

namespace {

QString entryText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(json::toInt64(v));
  return QString();
}

}  // namespace

QString documentLabel(const QString& prefix, qint64 number) {
  return prefix + QLatin1Char('-') + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

std::optional<qint64> clientIdAtSlot(const QJsonObject& row, int slot) {
  const QJsonValue values = row.value(QStringLiteral("field_values"));
  if (!values.isArray() || slot < 0) return std::nullopt;
  const QJsonArray list = values.toArray();
  if (slot >= list.size()) return std::nullopt;
  const QJsonValue entry = list.at(slot);
  qint64 id = 0;
  if (entry.isDouble()) {
    if (entry.toInteger(0) == 0 && entry.toInteger(1) == 1) return std::nullopt;  // not whole
    id = entry.toInteger();
  } else if (entry.isString()) {
    bool ok = false;
    id = entry.toString().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (id <= 0) return std::nullopt;
  return id;
}

QString recordLabel(const QJsonObject& row, const RecordLabelContext& context) {
  const QJsonValue valuesValue = row.value(QStringLiteral("field_values"));
  const QJsonArray values = valuesValue.toArray();
  QString label;
  const QJsonValue number = row.value(QStringLiteral("document_number"));
  if (number.isDouble()) {
    label = documentLabel(context.prefix, json::toInt64(number));
  } else {
    label = values.isEmpty() ? QString() : entryText(values.first());
    if (label.isEmpty()) label = QLatin1Char('#') + QString::number(json::toInt64(row.value(QStringLiteral("id"))));
  }

  if (context.clientSlot && valuesValue.isArray() && *context.clientSlot < values.size()) {
    QString client;
    if (context.isDocumentType) {
      if (const auto id = clientIdAtSlot(row, *context.clientSlot)) client = context.clientNames.value(*id);
    } else {
      client = entryText(values.at(*context.clientSlot));
    }
    if (!client.isEmpty()) label += QStringLiteral(" — ") + client;
  }
  return label;
}

}  // namespace brivanta
