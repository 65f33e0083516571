// Argument splitting and UTF-16 to UTF-8 conversion with the Windows rules.
#include <QTest>

#include "command_line.h"

using namespace brivanta::host;

namespace {
// Both overloads turn the results into a QStringList, which QCOMPARE can compare and print when a
// row fails.
QStringList toList(const std::vector<std::u16string>& v) {
  QStringList out;
  for (const auto& s : v) out << QString::fromStdU16String(s);
  return out;
}
QStringList toList(const std::vector<std::string>& v) {
  QStringList out;
  for (const auto& s : v) out << QString::fromStdString(s);
  return out;
}
// Copies the UTF-16 units as they are, so unpaired surrogates reach the code under test unchanged.
std::u16string wide(const QString& s) { return s.toStdU16String(); }
}  // namespace

// Feeds lines to the splitter and the converter and compares the results with fixed rows. The
// quoting function is checked through the splitter, by reading back what it wrote.
class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void splitsLikeWindows_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");  // program path first

    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("program only") << "C:\\Brivanta\\Brivanta.exe" << QStringList{"C:\\Brivanta\\Brivanta.exe"};
    QTest::newRow("quoted program with blank") << "\"C:\\Program Files\\Brivanta\\Brivanta.exe\" a"
                                               << QStringList{"C:\\Program Files\\Brivanta\\Brivanta.exe", "a"};
    QTest::newRow("program path keeps backslash before quote")
        << "\"C:\\dir\\\"x y" << QStringList{"C:\\dir\\", "x", "y"};
    QTest::newRow("three arguments, second quoted with blank")
        << "Brivanta.exe one \"two words\" three" << QStringList{"Brivanta.exe", "one", "two words", "three"};
    QTest::newRow("tabs and runs of blanks separate") << "p a\t\tb   c" << QStringList{"p", "a", "b", "c"};
    QTest::newRow("trailing blanks add nothing") << "p a   " << QStringList{"p", "a"};
    QTest::newRow("empty quoted argument") << "p \"\" b" << QStringList{"p", "", "b"};
    QTest::newRow("quotes inside an argument join") << "p a\"b c\"d" << QStringList{"p", "ab cd"};
    QTest::newRow("escaped quote") << "p a\\\"b" << QStringList{"p", "a\"b"};
    QTest::newRow("backslashes without quote are literal") << "p a\\\\b\\c" << QStringList{"p", "a\\\\b\\c"};
    // The line holds two backslashes before the quote. They become one, and the quote closes the
    // quoting, so b stands alone.
    QTest::newRow("2n backslashes then quote: n and toggle") << "p \"a\\\\\" b" << QStringList{"p", "a\\", "b"};
    // Three backslashes and a quote become one backslash and a literal quote. Quoting stays open,
    // so the blank and b belong to the same argument.
    QTest::newRow("2n+1 backslashes then quote: n and a quote") << "p \"a\\\\\\\" b\"" << QStringList{"p", "a\\\" b"};
    // The pair of quotes after a yields one quote and ends the quoting, so the blank after b
    // separates. The last quote opens a quoted part that is empty.
    QTest::newRow("doubled quote inside quotes is a quote and ends quoting")
        << "p \"a\"\"b c\"" << QStringList{"p", "a\"b", "c"};
    // The first quote opens, and the next two yield one quote and close again. That is why the
    // blank between a and b separates here.
    QTest::newRow("three quotes outside give one quote") << "p \"\"\"a b\"\"\"" << QStringList{"p", "\"a", "b\""};
    QTest::newRow("unclosed quote runs to the end") << "p \"a b" << QStringList{"p", "a b"};
    QTest::newRow("non-ASCII") << "p ação \"São Paulo\"" << QStringList{"p", "ação", "São Paulo"};
  }

  void splitsLikeWindows() {
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    const auto args = SplitCommandLine(wide(line));
    QVERIFY(args.has_value());
    QCOMPARE(toList(*args), expected);
  }

  void refusesEmbeddedNul() {
    // The length is given because the constructor would otherwise stop at the NUL and the line
    // would be just "p a".
    const std::u16string line(u"p a\0b", 5);
    QVERIFY(!SplitCommandLine(line).has_value());
    QVERIFY(Utf8ArgumentsOf(line).empty());  // the application then gets no arguments
  }

  void applicationArgumentsDropTheProgramPath() {
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(toList(Utf8ArgumentsOf(u"\"C:\\Brivanta\\Brivanta.exe\" one \"two words\" three")),
             (QStringList{"one", "two words", "three"}));
    QVERIFY(Utf8ArgumentsOf(u"Brivanta.exe").empty());
    QVERIFY(Utf8ArgumentsOf(u"").empty());
  }

  void unconvertibleArgumentBecomesEmpty() {
    // Built in steps because a string literal cannot name a lone surrogate. The bad argument keeps
    // its place as an empty string, so the ones after it do not move up.
    std::u16string line = u"p ok ";
    line += char16_t(0xD800);  // unpaired high surrogate
    line += u" last";
    QCOMPARE(toList(Utf8ArgumentsOf(line)), (QStringList{"ok", "", "last"}));
  }

  void quotingRoundTrips_data() {
    QTest::addColumn<QString>("argument");
    QTest::newRow("plain") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "a b";
    QTest::newRow("tab") << "a\tb";
    QTest::newRow("quote") << "say \"hi\"";
    // The blank forces quotes around the argument, and its last backslash would then escape the
    // closing quote unless it is doubled.
    QTest::newRow("trailing backslash with blank") << "C:\\a b\\";
    QTest::newRow("backslashes before quote") << "a\\\\\"b";
    QTest::newRow("only backslashes") << "\\\\\\";
    QTest::newRow("only quotes") << "\"\"\"\"";
    QTest::newRow("link") << "brivanta://auth#access_token=x&type=recovery";
  }

  void quotingRoundTrips() {
    QFETCH(QString, argument);
    // The argument sits between two others, so a quote left open or closed too early would change
    // "next" or the number of arguments.
    const std::u16string line = u"\"prog\" " + QuoteCommandLineArgument(wide(argument)) + u" next";
    const auto args = SplitCommandLine(line);
    QVERIFY(args.has_value());
    QCOMPARE(toList(*args), (QStringList{"prog", argument, "next"}));
  }

  void wideToUtf8_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << "Brivanta" << QByteArray("Brivanta");
    QTest::newRow("two-byte") << "ção" << QByteArray("\xc3\xa7\xc3\xa3o");
    QTest::newRow("three-byte") << "R$ €" << QByteArray("R$ \xe2\x82\xac");
    QTest::newRow("surrogate pair") << QString::fromUtf8("\xf0\x9f\x98\x80") << QByteArray("\xf0\x9f\x98\x80");
    // One unpaired surrogate makes the whole result empty; the valid "x" beside it is not kept.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + "x" << QByteArray();
    QTest::newRow("high surrogate at the end") << "x" + QString(QChar(0xD83D)) << QByteArray();
    QTest::newRow("lone low surrogate") << "x" + QString(QChar(0xDE00)) << QByteArray();
    QTest::newRow("reversed pair") << QString(QChar(0xDE00)) + QString(QChar(0xD83D)) << QByteArray();
  }

  void wideToUtf8() {
    QFETCH(QString, input);
    QFETCH(QByteArray, expected);
    const std::u16string text = wide(input);
    // Both overloads are tried with the same text: the one taking a string with its length, and
    // the one taking a NUL-terminated pointer.
    QCOMPARE(QByteArray::fromStdString(WideToUtf8(text)), expected);
    QCOMPARE(QByteArray::fromStdString(WideToUtf8(text.c_str())), expected);
  }

  // The cast selects the pointer overload, which must accept null and give an empty string.
  void noTextGivesEmpty() { QVERIFY(WideToUtf8(static_cast<const char16_t*>(nullptr)).empty()); }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
