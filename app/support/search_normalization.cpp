/*
 * Brings text and query to the same plain form and then looks for one inside the other, so "joao"
 * finds "João" and "JOÃO" finds "joao". The accent table is built once, on first use, and shared
 * by later calls.
 */
#include "support/search_normalization.h"

#include <QHash>

namespace brivanta::SearchNormalization {

namespace {

// Holds lower-case letters only, so normalizeForSearch has to lower-case the text before looking
// anything up.
const QHash<QChar, QChar>& accentTable() {
  static const QHash<QChar, QChar> table = [] {
    QHash<QChar, QChar> t;
    const auto add = [&t](QChar plain, const QString& accented) {
      for (QChar c : accented) t.insert(c, plain);
    };
    add(u'a', QStringLiteral(u"áàâãäå"));
    add(u'e', QStringLiteral(u"éèêë"));
    add(u'i', QStringLiteral(u"íìîï"));
    add(u'o', QStringLiteral(u"óòôõö"));
    add(u'u', QStringLiteral(u"úùûü"));
    add(u'c', QStringLiteral(u"ç"));
    add(u'n', QStringLiteral(u"ñ"));
    add(u'y', QStringLiteral(u"ýÿ"));
    return t;
  }();
  return table;
}

}  // namespace

QString normalizeForSearch(const QString& text) {
  QString result = text.toLower().trimmed();
  const auto& table = accentTable();
  for (QChar& c : result) {
    // ASCII characters have no entry in the table, so they skip the lookup.
    if (c.unicode() < 0x80) continue;
    const auto it = table.constFind(c);
    if (it != table.constEnd()) c = *it;
  }
  return result;
}

bool matchesSearch(const QString& text, const QString& query) {
  const QString q = normalizeForSearch(query);
  if (q.isEmpty()) return true;
  return normalizeForSearch(text).contains(q);
}

}  // namespace brivanta::SearchNormalization
