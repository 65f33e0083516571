// GCC 12 destroys the class-type result of a conditional operator twice when the conditional
// sits in the same statement as a co_await (a QString's reference count drops once too often
// and the text is freed while still in use). Until the compiler is fixed the sources keep every
// conditional out of co_await statements; this scan holds the line.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "source_scan.h"
#include "test_main.h"

namespace {

// Comments, string and character literals blanked so their text cannot match.
QString stripped(const QString& source) {
  static const QRegularExpression noise(
      QStringLiteral("//[^\\n]*|/\\*.*?\\*/|R\"([^(\\s]*)\\(.*?\\)\\1\"|\"(?:\\\\.|[^\"\\\\\\n])*\"|"
                     "'(?:\\\\.|[^'\\\\\\n])*'"),
      QRegularExpression::DotMatchesEverythingOption);
  return source_scan::blanked(source, noise);
}

// A braced temporary in a co_await statement (`f(Input{a, b})`, `f({})`, `std::pair{...}`): GCC 12
// destroys such an aggregate twice as well. The awaiter itself (`co_await Turn{}`) is exempt: it
// is built in the coroutine frame, and the house's awaiters own nothing.
bool holdsBracedTemporary(const QString& statement) {
  static const QRegularExpression braced(QStringLiteral("[\\w>]\\{|[(,]\\s*\\{"));
  static const QRegularExpression awaiter(QStringLiteral("\\bco_await\\s+[\\w:]+\\s*\\{"));
  QString rest = statement;
  auto a = awaiter.globalMatch(statement);
  while (a.hasNext()) {
    const auto m = a.next();
    rest[m.capturedEnd() - 1] = u' ';
  }
  return braced.match(rest).hasMatch();
}

// Line numbers of co_await/co_yield statements that also hold a conditional operator or a
// braced temporary.
QList<int> offendingLines(const QString& source) {
  const QString s = stripped(source);
  static const QRegularExpression await(QStringLiteral("\\bco_(?:await|yield)\\b"));
  QList<int> lines;
  auto it = await.globalMatch(s);
  while (it.hasNext()) {
    const auto m = it.next();
    qsizetype begin = 0;
    for (QChar stop : {u';', u'{', u'}'}) begin = std::max(begin, s.lastIndexOf(stop, m.capturedStart()) + 1);
    qsizetype end = s.indexOf(u';', m.capturedEnd());
    if (end < 0) end = s.size();
    QString statement = s.mid(begin, end - begin);
    // Opened by a braced initialiser (`Type{co_await ...`) rather than a block (`) {`).
    const bool insideBraces = begin >= 2 && s[begin - 1] == u'{' && (s[begin - 2].isLetterOrNumber() ||
                                                                     s[begin - 2] == u'_' || s[begin - 2] == u'>');
    statement.replace(QStringLiteral("::"), QStringLiteral("  "));
    if (statement.contains(u'?') || insideBraces || holdsBracedTemporary(statement)) {
      const int line = int(s.left(m.capturedStart()).count(u'\n')) + 1;
      if (!lines.contains(line)) lines << line;
    }
  }
  return lines;
}

}  // namespace

class CoawaitConditionalsTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFlagsOnlyConditionalsBesideAnAwait_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("argument") << "void f() {\n  co_await g(a ? b : QString());\n}" << QList<int>{2};
    QTest::newRow("split over lines") << "x = co_await g(\n  a,\n  c ? d : e);" << QList<int>{1};
    QTest::newRow("initialiser of the if") << "if (auto h = p ? q() : std::nullopt) co_await r(*h);" << QList<int>{1};
    QTest::newRow("hoisted") << "const QString id = u ? u->id : QString();\nco_await g(id);" << QList<int>{};
    QTest::newRow("scope and strings") << "co_await a::b(\"why?\", 'x', c); // really?" << QList<int>{};
    QTest::newRow("raw string") << "co_await f(R\"(a ? b : c)\");" << QList<int>{};
    QTest::newRow("block comment") << "co_await f(/* a ? b : c */ d);" << QList<int>{};
    QTest::newRow("aggregate argument") << "void f() {\n  id = co_await join(Input{a, b}, code);\n}"
                                        << QList<int>{2};
    QTest::newRow("empty braced argument") << "co_await call(x, {}, q);" << QList<int>{1};
    QTest::newRow("braced result around an await") << "co_return std::pair{co_await r(), QString()};"
                                                   << QList<int>{1};
    QTest::newRow("named first") << "const Input in{a, b};\nid = co_await join(in, code);" << QList<int>{};
    QTest::newRow("awaiter built in place") << "if (!d) co_await Turn{};\nco_await Reply{&d, &w};" << QList<int>{};
    QTest::newRow("call after a block") << "if (x) {\n  y();\n}\nco_await g(a);" << QList<int>{};
  }
  void scannerFlagsOnlyConditionalsBesideAnAwait() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(offendingLines(source), lines);
  }

  void noConditionalSharesAStatementWithAnAwait() {
    QStringList found;
    int files = 0;
    for (const char* dir : {"app", "libs", "runner", "localbase", "bench", "tests"}) {
      QDirIterator it(QStringLiteral(BRIVANTA_SOURCE_DIR "/") + QLatin1String(dir),
                      {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/node_modules/")) ||
            path.endsWith(QLatin1String("coawait_conditionals_test.cpp")))
          continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        for (int line : offendingLines(QString::fromUtf8(file.readAll())))
          found << QStringLiteral("%1:%2").arg(path.mid(qsizetype(strlen(BRIVANTA_SOURCE_DIR)) + 1)).arg(line);
      }
    }
    QVERIFY(files > 100);  // the tree was found
    QVERIFY2(found.isEmpty(),
             qPrintable(u"name the conditional or braced temporary before the co_await statement: "_qs + found.join(QStringLiteral(", "))));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(CoawaitConditionalsTest)
#include "coawait_conditionals_test.moc"
