#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace brivanta {

struct EntityInstanceRow;

// What the labels of one record type's list need beyond each row.
struct RecordLabelContext {
  QString prefix;  // `sigla`, or the type's name when `sigla` is empty; empty without type data
  bool isDocumentType = false;
  std::optional<int> clientSlot;
  QHash<qint64, QString> clientNames;  // client record id -> its first value, trimmed
};

// The title of a new record of a type: "Novo registro em Equipamentos". A type's name is
// usually a plural ("Peças e materiais") and has a gender, so it never follows "Novo" itself.
QString newRecordTitle(const QString& typeName);

// A document's number as every screen and PDF shows it ("ORC-0001"): the type's prefix, "-"
// and the number padded with zeros to four digits (a longer one written whole).
QString documentLabel(const QString& prefix, qint64 number);
// The type's prefix in that label: its sigla, else its name, else "DOC".
QString documentPrefix(const QString& sigla, const QString& typeName);

// The label of a record: its document label, else its first value, else "#" and its id; then
// " — " and the client when there is one.
QString recordLabel(const EntityInstanceRow& row, const RecordLabelContext& context);

// The client record id a row holds at the slot: a whole number above 0, else nothing.
std::optional<qint64> clientIdAtSlot(const QJsonObject& row, int slot);
// The same reading of one value entry (a number or a decimal text).
std::optional<qint64> clientIdOf(const QJsonValue& entry);

}  // namespace brivanta
