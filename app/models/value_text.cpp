/*
 * Writes and reads the text form of each field kind. Writers give one fixed form, while several
 * readers also take older or looser ones. Readers that return an optional use nothing for
 * unreadable text; the list readers for ids and image paths have no such signal.
 */
#include "models/value_text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "models/json_read.h"
#include "utils/money.h"

namespace brivanta::value_text {

QString number(double value) { return brivanta::money::valueText(value); }

QString moneyCents(qint64 cents) {
  QString text = brivanta::money::toDecimalText(cents);
  // A whole amount has no point yet: 1000 cents give "10", which becomes "10.0".
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

std::optional<qint64> readStoredMoneyCents(const QString& text) {
  const auto amount = brivanta::money::Money::fromStoredText(text);
  if (!amount) return std::nullopt;
  return amount->cents();
}

std::optional<double> readStoredPercent(const QString& text) { return brivanta::money::readStoredPercent(text); }

QString boolean(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The match is exact, so empty text, "True" or " true" give nothing instead of false.
std::optional<bool> parseBoolean(const QString& text) {
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  return std::nullopt;
}

QString date(const QDate& date) { return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

std::optional<QDate> parseDate(const QString& text) {
  const QString t = text.trimmed();
  QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  // Ten characters cover the date part, so "2024-03-05T14:30:00" reads as 5 March 2024.
  if (!d.isValid()) d = QDate::fromString(t.left(10), Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return d;
}

QString multipleSelection(const QStringList& options) { return json::compactText(QJsonArray::fromStringList(options)); }

std::optional<QStringList> parseMultipleSelection(const QString& text) {
  if (text.trimmed().isEmpty()) return QStringList();
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  // Only a non-array fails as a whole; entries that aren't texts are dropped, so ["A",3] reads as
  // A alone.
  if (!doc.isArray()) return std::nullopt;
  QStringList out;
  for (const QJsonValue& v : doc.array())
    if (v.isString()) out << v.toString();
  return out;
}

QString relationship(qint64 recordId) { return QString::number(recordId); }

QString multipleRelationship(const QList<qint64>& recordIds) {
  QJsonArray a;
  for (qint64 id : recordIds) a.append(id);
  return json::compactText(a);
}

QList<qint64> parseRelationshipIds(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  bool ok = false;
  const qint64 single = t.toLongLong(&ok);
  if (ok) return {single};
  const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8());
  QList<qint64> out;
  if (!doc.isArray()) return out;
  for (const QJsonValue& v : doc.array()) {
    // Ids may be numbers or numeric texts, and unreadable texts are skipped: [12,"34","x"] gives
    // 12 and 34.
    if (v.isDouble()) out << json::toInt64(v);
    else if (v.isString()) {
      const qint64 id = v.toString().trimmed().toLongLong(&ok);
      if (ok) out << id;
    }
  }
  return out;
}

QString imagePaths(const QStringList& paths) { return json::compactText(QJsonArray::fromStringList(paths)); }

QStringList parseImagePaths(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  // A leading bracket alone doesn't make a list: when the text fails to parse as an array, it is
  // kept whole as a single path.
  if (t.startsWith(QLatin1Char('['))) {
    const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8());
    if (doc.isArray()) {
      QStringList out;
      for (const QJsonValue& v : doc.array())
        if (v.isString() && !v.toString().isEmpty()) out << v.toString();
      return out;
    }
  }
  return {t};
}

}  // namespace brivanta::value_text
