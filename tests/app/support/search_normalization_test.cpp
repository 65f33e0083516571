/*
 * Checks the text folding behind search and the matching built on it. Folding trims the ends,
 * lowers the case and strips accents; matching asks whether the folded query occurs anywhere in
 * the folded text. Both are table-driven, so a new rule or exception is one more row.
 */
#include <QtTest>

#include "support/search_normalization.h"
#include "test_main.h"

using namespace brivanta::SearchNormalization;

class SearchNormalizationTest : public QObject {
  Q_OBJECT

 private slots:
  void normalize_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("case, blanks, tilde") << QStringLiteral(u"  São JOÃO ") << "sao joao";
    QTest::newRow("cedilla and tilde") << QStringLiteral(u"Ação") << "acao";
    // Six small and six capital letters, each with another accent, all fold to the same plain
    // letter, hence twelve times "a".
    QTest::newRow("every a") << QStringLiteral(u"áàâãäåÁÀÂÃÄÅ") << "aaaaaaaaaaaa";
    QTest::newRow("every e i o u") << QStringLiteral(u"éèêëíìîïóòôõöúùûü") << "eeeeiiiiooooouuuu";
    QTest::newRow("n and y") << QStringLiteral(u"ÑñýÿÝ") << "nnyyy";
    // Letters without a separable accent are not replaced: Ø only becomes ø, and ß and ® stay as
    // they are.
    QTest::newRow("other characters kept") << QStringLiteral(u"Øß-1/2 ®") << QStringLiteral(u"øß-1/2 ®");
    QTest::newRow("inner blanks kept") << QStringLiteral(u"a  b") << "a  b";
    QTest::newRow("tabs and newlines trimmed") << QStringLiteral(u"\tÉ\n") << "e";
    QTest::newRow("empty") << QString() << QString();
  }
  void normalize() {
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QCOMPARE(normalizeForSearch(text), normalized);
  }

  void matches_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    QTest::newRow("accents on the text") << QStringLiteral(u"Ação") << "acao" << true;
    QTest::newRow("accents on the query") << "Orcamento" << QStringLiteral(u"ORÇAM") << true;
    // The match is a plain substring and may cross a word boundary: "servico 1" occurs in "ordem
    // de servico 12".
    QTest::newRow("inside the text") << QStringLiteral(u"Ordem de Serviço 12") << "servico 1" << true;
    QTest::newRow("query trimmed") << "Cliente"
                                   << "  cli  " << true;
    // The blanks are trimmed away, and an empty text is contained in every text, so an empty
    // search box filters nothing out.
    QTest::newRow("blank query matches anything") << "whatever"
                                                  << "   " << true;
    QTest::newRow("empty query matches empty text") << ""
                                                    << "" << true;
    QTest::newRow("no match") << QStringLiteral(u"João") << "maria" << false;
    QTest::newRow("query longer than text") << "ab"
                                            << "abc" << false;
    QTest::newRow("text blank, query not") << "   "
                                           << "a" << false;
  }
  void matches() {
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, matches);
    QCOMPARE(matchesSearch(text, query), matches);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(SearchNormalizationTest)
#include "search_normalization_test.moc"
