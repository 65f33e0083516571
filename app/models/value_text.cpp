#include "models/value_text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>

#include "models/json_read.h"

namespace brivanta::value_text {

QString money(double amount) {
  if (!std::isfinite(amount) || amount == 0.0) return QStringLiteral("0.0");
  // to_chars in fixed notation gives the shortest digits that round-trip, never an exponent.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed);
  QString text = QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

std::optional<double> parseMoney(const QString& text) {
  QString t = text.trimmed();
  t.remove(QStringLiteral("R$"));
  t.remove(QLatin1Char(' '));
  t.remove(QChar(0x00A0));
  if (t.isEmpty()) return 0.0;
  if (t.contains(QLatin1Char(','))) {
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  const QByteArray latin = t.toLatin1();
  double value = 0.0;
  const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
  if (result.ec != std::errc() || result.ptr != latin.constData() + latin.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

QString surchargeFromAmount(double amount, double documentTotal) {
  if (!(documentTotal > 0) || !(amount > 0)) return QStringLiteral("0.0");
  return QString::number(amount / documentTotal * 100.0, 'f', 2);
}

double surchargeAmountFromPercent(double documentTotal, double percent) {
  if (percent >= 100.0) return 0.0;
  return documentTotal / (1.0 - percent / 100.0) - documentTotal;
}

double discountFromPercent(double percent, double documentTotal, double surchargeAmount) {
  return percent / 100.0 * (documentTotal + surchargeAmount);
}

std::optional<double> parsePercent(const QString& text) {
  QString t = text.trimmed();
  t.remove(QLatin1Char('%'));
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  t = t.trimmed();
  bool ok = false;
  const double value = t.toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

QString boolean(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

std::optional<bool> parseBoolean(const QString& text) {
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  return std::nullopt;
}

QString date(const QDate& date) { return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

std::optional<QDate> parseDate(const QString& text) {
  const QString t = text.trimmed();
  QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid()) d = QDate::fromString(t.left(10), Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return d;
}

QString multipleSelection(const QStringList& options) { return json::compactText(QJsonArray::fromStringList(options)); }

std::optional<QStringList> parseMultipleSelection(const QString& text) {
  if (text.trimmed().isEmpty()) return QStringList();
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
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
