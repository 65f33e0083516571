// Glyphs of the icon font are named in one table (app/theme/icons.h): a code point of the font
// written anywhere else in app/ fails the scan, so a glyph is read by its name wherever it is
// used and two screens cannot drift onto different numbers for the same picture.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "source_scan.h"
#include "test_main.h"

namespace {

// The font's glyphs sit in the private use area, U+E000 to U+F8FF: written as 0xE123, \uE123
// or in decimal (57344 to 63743). Decimal numbers inside other numbers (0.57735) do not count.
QList<int> glyphLines(const QString& source) {
  static const QRegularExpression code(QStringLiteral(
      "\\b0x(?:[Ee][0-9A-Fa-f]{3}|[Ff][0-8][0-9A-Fa-f]{2})\\b|\\\\u(?:[Ee][0-9A-Fa-f]{3}|[Ff][0-8][0-9A-Fa-f]{2})|"
      "(?<![\\w.])(\\d{5})(?![\\w.])"));
  const QString text = source_scan::withoutComments(source);
  QList<int> lines;
  for (auto it = code.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    if (m.hasCaptured(1)) {
      const int value = m.captured(1).toInt();
      if (value < 0xE000 || value > 0xF8FF) continue;
    }
    lines << int(text.left(m.capturedStart()).count(u'\n')) + 1;
  }
  return lines;
}

// Files that may write code points: the table itself; the table of the icon names that record
// types and tags store (each name is data, read back through it); the test for the private use
// area's bounds.
const QStringList kExempt{QStringLiteral("theme/icons.h"), QStringLiteral("theme/icon_map.cpp"),
                          QStringLiteral("widgets/accessibility.cpp")};

}  // namespace

class IconGlyphsTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsCodePoints_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("hex") << "constexpr char32_t kSort = 0xE43A;" << QList<int>{1};
    QTest::newRow("decimal") << "x;\nb->setIcon(58324);" << QList<int>{2};
    QTest::newRow("escape") << "QString(u\"\\uE5CD\")" << QList<int>{1};
    QTest::newRow("named") << "b->setIcon(theme::icons::kAdd);" << QList<int>{};
    QTest::newRow("colours and other numbers")
        << "QColor(0xFF1C1C1C); blur * 0.57735; int n = 12345; kMax = 65536;" << QList<int>{};
    QTest::newRow("comments") << "// 0xE43A\n/* 58324 */ x;" << QList<int>{};
  }
  void scannerFindsCodePoints() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(glyphLines(source), lines);
  }

  void glyphsAreNamedInTheTable() {
    const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR "/app/");
    QStringList found;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString name = path.mid(root.size());
      if (kExempt.contains(name)) continue;
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      for (int line : glyphLines(QString::fromUtf8(file.readAll())))
        found << QStringLiteral("%1:%2").arg(name).arg(line);
    }
    QVERIFY(files > 100);
    QVERIFY2(found.isEmpty(),
             qPrintable(QStringLiteral("name these glyphs in app/theme/icons.h:\n") + found.join(QLatin1Char('\n'))));
  }
};

BRIVANTA_TEST_MAIN(IconGlyphsTest)
#include "icon_glyphs_test.moc"
