// A screen or shared widget that catches a failure and shows nothing leaves the user believing
// the action worked. Such a catch is allowed only in background work, and then it says why in a
// comment; a user action's failure is told to the user. This scan holds the line.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "source_scan.h"
#include "test_main.h"

namespace {

QString withoutStrings(const QString& source) {
  static const QRegularExpression strings(QStringLiteral("\"(?:\\\\.|[^\"\\\\\\n])*\"|'(?:\\\\.|[^'\\\\\\n])*'"));
  return source_scan::blanked(source, strings);
}

// Whether a catch body does nothing the user sees: empty, or only leaves, logs or returns.
bool quiet(QString body) {
  static const QList<QRegularExpression> harmless{
      QRegularExpression(QStringLiteral("\\bif\\s*\\(\\s*!\\s*[\\w.>-]+\\s*\\)")),
      // Leaving, or answering a fixed "nothing": a value made from the failure is not quiet.
      QRegularExpression(QStringLiteral("\\b(?:co_)?return\\s*(?:false|true|std::nullopt|\\{\\}|nullptr|0)?\\s*;")),
      QRegularExpression(QStringLiteral("\\bq(?:C)?(?:Warning|Debug|Info)\\b[^;]*;")),
      QRegularExpression(QStringLiteral("\\b\\w*[lL]og\\w*\\s*\\([^;]*;")),
      QRegularExpression(QStringLiteral("\\b(?:break|continue)\\s*;")),
  };
  for (const QRegularExpression& r : harmless) body.remove(r);
  return body.trimmed().isEmpty();
}

// The lines of the quiet catches in `source` that carry no comment: inside the block, on the
// catch's line or after its closing brace.
QList<int> uncommentedQuietCatches(const QString& source) {
  const QString code = source_scan::withoutComments(withoutStrings(source));
  const QString text = withoutStrings(source);
  static const QRegularExpression open(QStringLiteral("\\bcatch\\s*\\([^)]*\\)\\s*\\{"));
  QList<int> lines;
  for (auto it = open.globalMatch(code); it.hasNext();) {
    const auto m = it.next();
    qsizetype i = m.capturedEnd();
    int depth = 1;
    for (; i < code.size() && depth > 0; ++i) {
      if (code[i] == u'{') ++depth;
      else if (code[i] == u'}') --depth;
    }
    const qsizetype close = i - 1;
    if (!quiet(code.mid(m.capturedEnd(), close - m.capturedEnd()))) continue;
    const qsizetype from = code.lastIndexOf(u'\n', m.capturedStart()) + 1;
    qsizetype to = code.indexOf(u'\n', close);
    if (to < 0) to = code.size();
    const QString span = text.mid(from, to - from);
    if (span.contains(QLatin1String("//")) || span.contains(QLatin1String("/*"))) continue;
    lines << int(code.left(m.capturedStart()).count(u'\n')) + 1;
  }
  return lines;
}

}  // namespace

class QuietCatchesTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsUncommentedQuietCatches_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("empty") << "try {\n  f();\n} catch (...) {\n}" << QList<int>{3};
    QTest::newRow("only logged") << "try { f(); } catch (const std::exception& e) {\n  qWarning() << e.what();\n}"
                                 << QList<int>{1};
    QTest::newRow("logged and left") << "} catch (...) {\n  if (!self) co_return;\n  logLine(\"x\", e);\n  co_return;\n}"
                                     << QList<int>{1};
    QTest::newRow("commented inside") << "} catch (...) {\n  // a background refresh: the next one tries again\n}"
                                      << QList<int>{};
    QTest::newRow("commented after the brace") << "} catch (...) {\n}  // the list keeps its rows" << QList<int>{};
    QTest::newRow("told") << "} catch (...) {\n  if (self) showSnackBar(self, text);\n}" << QList<int>{};
    QTest::newRow("failure returned") << "} catch (const std::exception& e) {\n  return QString(e.what());\n}"
                                      << QList<int>{};
    QTest::newRow("state kept") << "} catch (...) {\n  m_error = errorText();\n  emit changed();\n}" << QList<int>{};
    QTest::newRow("braces in a string") << "} catch (...) {\n  show(\"{\");\n}\ncatch (...) {\n}"
                                        << QList<int>{4};
  }
  void scannerFindsUncommentedQuietCatches() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(uncommentedQuietCatches(source), lines);
  }

  void quietCatchesSayWhy() {
    QStringList found;
    int files = 0;
    for (const char* folder : {"/app/screens/", "/app/widgets/"}) {
      QDirIterator it(QStringLiteral(BRIVANTA_SOURCE_DIR) + QLatin1String(folder),
                      {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        for (int line : uncommentedQuietCatches(QString::fromUtf8(file.readAll())))
          found << QStringLiteral("%1:%2").arg(path.mid(qsizetype(strlen(BRIVANTA_SOURCE_DIR)) + 1)).arg(line);
      }
    }
    QVERIFY(files > 100);  // the tree was found
    QVERIFY2(found.isEmpty(),
             qPrintable(QStringLiteral("tell the user what failed, or say in a comment why background work stays "
                                       "quiet: ") +
                        found.join(QStringLiteral(", "))));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(QuietCatchesTest)
#include "quiet_catches_test.moc"
