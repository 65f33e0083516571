// What localbase reads from clients before it trusts it: how deep JSON nests (counted on
// the text, before anything recurses over it), NUL inside strings, and well-formed UTF-8.
#include "json_guard.h"
#include "util.h"

#include <QTest>

#include <set>

#include "test_main.h"

using json = nlohmann::json;

// Qt Test runs each test slot once per row of the table built by its _data twin, and QFETCH picks
// the row's values up by column name. Each slot makes a single lb call on the row's text and
// compares the result with the expected column. The slots share no state, so they can run in any
// order.
class TstLocalbaseClientInput : public QObject {
  Q_OBJECT
 private slots:
  void nesting_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("depth");
    QTest::newRow("scalar") << QByteArray("42") << 0;
    // An empty array still counts as a level: the object is 1, the array inside it 2.
    QTest::newRow("flat object") << QByteArray("{\"a\":1,\"b\":[]}") << 2;
    QTest::newRow("brackets inside a string do not count") << QByteArray("{\"a\":\"[[[[{{{{\"}") << 1;
    QTest::newRow("an escaped quote does not end the string") << QByteArray("{\"a\":\"\\\"[[[[\"}") << 1;
    // The text holds two backslashes before the quote, so the string closes there, and the object
    // plus two arrays make 3.
    QTest::newRow("an escaped backslash does") << QByteArray("{\"a\":\"\\\\\",  \"b\":[[1]]}") << 3;
    QTest::newRow("siblings do not add up") << QByteArray("[[1],[2],[[3]]]") << 3;
    // The four closers leave the level at 0, so the two openers reach 2; a level that fell to -4
    // would end at -2.
    QTest::newRow("unbalanced closers are not negative") << QByteArray("]]]][[") << 2;
  }
  void nesting() {
    QFETCH(QByteArray, text);
    QFETCH(int, depth);
    QCOMPARE(lb::jsonNesting(text.toStdString(), 1000), depth);
  }

  void parseClientJson_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("check");
    const auto deep = [](int n) { return QByteArray(n, '[') + QByteArray(n, ']'); };
    QTest::newRow("at the limit") << deep(lb::kMaxJsonDepth) << int(lb::JsonCheck::Ok);
    QTest::newRow("one past the limit") << deep(lb::kMaxJsonDepth + 1) << int(lb::JsonCheck::TooDeep);
    QTest::newRow("a million levels") << deep(1000000) << int(lb::JsonCheck::TooDeep);
    // This text is also malformed, so the row fixes the precedence: depth is reported before bad
    // syntax.
    QTest::newRow("deep but unterminated") << QByteArray(100000, '{') << int(lb::JsonCheck::TooDeep);
    // The text holds a six-character escape, not a zero byte; the NUL appears only once the JSON
    // string is decoded.
    QTest::newRow("NUL in a value") << QByteArray("{\"p\":\"ab\\u0000cd\"}") << int(lb::JsonCheck::HasNul);
    QTest::newRow("NUL in a key, nested") << QByteArray("[{\"k\\u0000\":1}]") << int(lb::JsonCheck::HasNul);
    QTest::newRow("an escaped backslash before u0000 is text")
        << QByteArray("{\"p\":\"ab\\\\u0000cd\"}") << int(lb::JsonCheck::Ok);
    QTest::newRow("not JSON") << QByteArray("{\"a\":") << int(lb::JsonCheck::Invalid);
  }
  void parseClientJson() {
    QFETCH(QByteArray, text);
    QFETCH(int, check);
    json out;
    QCOMPARE(int(lb::parseClientJson(text.toStdString(), out)), check);
  }

  // A change row nested past the limit: what is too deep is left out, and the columns it
  // was under are named, however deep the text goes (a recursive walk would overflow).
  void rowsPrunedPastTheLimit_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<QStringList>("cut");
    QTest::newRow("shallow") << 10 << QStringList{};
    // doc sits inside two objects, so 62 arrays make 64 levels in all and 63 make 65. These depths
    // are literals, so a change to kMaxJsonDepth has to be carried over here.
    QTest::newRow("at the limit") << 62 << QStringList{};
    QTest::newRow("past the limit") << 63 << QStringList{"record.doc", "old_record.doc"};
    QTest::newRow("a million levels") << 1000000 << QStringList{"record.doc", "old_record.doc"};
  }
  void rowsPrunedPastTheLimit() {
    QFETCH(int, depth);
    QFETCH(QStringList, cut);
    const std::string deep = std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
    // note and the second id come after a doc, so they arrive only if reading resumes properly
    // behind a pruned value.
    const std::string text = "{\"type\":\"UPDATE\",\"record\":{\"id\":1,\"doc\":" + deep +
                             ",\"note\":\"[[\"},\"old_record\":{\"doc\":" + deep + ",\"id\":1}}";
    std::set<std::string> got;
    json row = lb::parseRowsPruned(text, lb::kMaxJsonDepth, got);
    QVERIFY(row.is_object());
    QStringList names;
    for (const auto& n : got) names << QString::fromStdString(n);
    // The set yields old_record.doc first while the table lists record.doc first, so both lists
    // are sorted before comparing.
    names.sort();
    QStringList expected = cut;
    expected.sort();
    QCOMPARE(names, expected);
    QVERIFY(row["record"]["id"] == json(1));
    QVERIFY(row["record"]["note"] == json("[["));
    QVERIFY(row["old_record"]["id"] == json(1));
    // dump() adds no whitespace by default, so an uncut doc must match its input character for
    // character.
    if (cut.isEmpty()) QCOMPARE(row["record"]["doc"].dump(), deep);
  }

  void utf8_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ascii") << QByteArray("padaria") << true;
    QTest::newRow("two-byte") << QByteArray("caf\xc3\xa9") << true;
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x98\x80") << true;
    QTest::newRow("latin-1 byte") << QByteArray("caf\xe9") << false;
    QTest::newRow("cut short at the end") << QByteArray("caf\xc3") << false;
    // These two bytes would decode to 0x2F, which fits in one byte, and UTF-8 allows only the
    // shortest form.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("overlong three-byte") << QByteArray("\xe0\x80\xaf") << false;
    // Decodes to U+D800, the first surrogate.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
    // Decodes to U+110000, one past the last code point.
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("continuation byte alone") << QByteArray("\x80") << false;
  }
  void utf8() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QCOMPARE(lb::validUtf8(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))), valid);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(TstLocalbaseClientInput)
#include "client_input_test.moc"
