#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The stored text of each field kind in a record's value slots, and the readers that also
// accept the older forms found in existing records.
namespace brivanta::value_text {

// A stored figure that is not money (a stock quantity): the shortest decimal text that reads
// back as the same double, with a point, no exponent and always a fractional part ("2.5", "10.0").
QString number(double value);
// `valor` and `desconto`: the amount's decimal text with a point ("1234.5", "10.0", "-0.05").
QString moneyCents(qint64 cents);
// Reads the stored form and older ones ("R$ 1.234,56"); empty text is 0, unreadable is nothing.
std::optional<qint64> readStoredMoneyCents(const QString& text);

// A percentage typed with a comma or a point, "%" allowed; unreadable is nothing.
std::optional<double> readStoredPercent(const QString& text);

QString boolean(bool value);
std::optional<bool> parseBoolean(const QString& text);

// `data`: "dd/MM/yyyy". The reader also takes ISO dates (and the date part of ISO times).
QString date(const QDate& date);
std::optional<QDate> parseDate(const QString& text);

// `selecao` with multiple choice: a JSON array of the option texts.
QString multipleSelection(const QStringList& options);
// Nothing when the text is not a JSON array of texts; empty text reads as no choice.
std::optional<QStringList> parseMultipleSelection(const QString& text);

// `relacionamento`: one id as decimal text, several as a JSON array of numbers.
QString relationship(qint64 recordId);
QString multipleRelationship(const QList<qint64>& recordIds);
// Reads a JSON array of ids or a single id; anything else gives no ids.
QList<qint64> parseRelationshipIds(const QString& text);

// `imagem`: a JSON array of storage paths; a lone path is read as a one-entry list.
QString imagePaths(const QStringList& paths);
QStringList parseImagePaths(const QString& text);

}  // namespace brivanta::value_text
