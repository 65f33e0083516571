/*
 * Builds the text that names a record, in layers: documentPrefix picks a prefix, documentLabel
 * joins it to the number, and recordLabel chooses the base text and adds the client. clientIdOf is
 * the one reading of a client id, shared by clientIdAtSlot for raw JSON rows and recordLabel for
 * parsed ones.
 */
#include "models/record_label.h"

#include <QJsonArray>

#include "models/json_read.h"
#include "models/rows/record_rows.h"

namespace brivanta {

QString newRecordTitle(const QString& typeName) { return QStringLiteral("Novo registro em ") + typeName; }

QString documentLabel(const QString& prefix, qint64 number) {
  // Going through documentPrefix again turns a blank prefix into "DOC", so a blank prefix with
  // number 7 gives "DOC-0007".
  return documentPrefix(prefix, QString()) + QLatin1Char('-') + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

QString documentPrefix(const QString& sigla, const QString& typeName) {
  if (const QString s = sigla.trimmed(); !s.isEmpty()) return s;
  if (const QString n = typeName.trimmed(); !n.isEmpty()) return n;
  return QStringLiteral("DOC");
}

// A client id entry: a whole number, or a decimal text, above 0.
std::optional<qint64> clientIdOf(const QJsonValue& entry) {
  qint64 id = 0;
  if (entry.isDouble()) {
    if (!json::isWholeNumber(entry)) return std::nullopt;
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

std::optional<qint64> clientIdAtSlot(const QJsonObject& row, int slot) {
  const QJsonValue values = row.value(QLatin1String("field_values"));
  if (!values.isArray() || slot < 0) return std::nullopt;
  // A slot past the end reads as an undefined value, which clientIdOf turns into nothing.
  return clientIdOf(values.toArray().at(slot));
}

QString recordLabel(const EntityInstanceRow& row, const RecordLabelContext& context) {
  const QStringList& values = row.fieldValues;
  QString label;
  if (row.documentNumber) {
    label = documentLabel(context.prefix, *row.documentNumber);
  } else {
    label = values.value(0);
    if (label.isEmpty()) label = QLatin1Char('#') + QString::number(row.id);
  }
  if (context.clientSlot && *context.clientSlot >= 0 && *context.clientSlot < values.size()) {
    const QString& entry = values.at(*context.clientSlot);
    QString client;
    if (context.isDocumentType) {
      // In a document type the entry is the client's id as text, so it is parsed and looked up; an
      // id without a name in the context adds no client to the label.
      if (const auto id = clientIdOf(QJsonValue(entry))) client = context.clientNames.value(*id);
    } else {
      client = entry;
    }
    if (!client.isEmpty()) label += QStringLiteral(" — ") + client;
  }
  return label;
}

}  // namespace brivanta
