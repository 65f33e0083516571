// The screens draw colours only from the theme and from named palettes: no colour is written
// out in a screen's code, and every text or glyph colour a palette names reads on the
// background it names, in both themes.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "theme/app_theme.h"
#include "theme/legible_pairs.h"
#include "test_main.h"

using namespace brivanta::theme;

namespace {

// A colour written out: a hexadecimal number of six or eight digits, a "#RGB"-style text, an
// rgb()/rgba() of a style sheet, a QColor from numbers, one of Qt's named colours or a CSS colour
// name in a sheet. No colour at all (QColor(), Qt::transparent) is not one.
const QRegularExpression& colourLiteral() {
  static const QRegularExpression re(QStringLiteral(
      R"((0x[0-9A-Fa-f]{6}(?:[0-9A-Fa-f]{2})?[uU]?[lL]{0,2}\b)"
      R"(|"[^"\n]*#[0-9A-Fa-f]{3,8}\b)"
      R"(|(?<![.>\w])rgba?\s*\()"
      R"(|\bQColor(?:::fromRgbF?|::fromRgba)?\s*\(\s*(?:\d|0x))"
      R"(|\bQColor\s*(?:\w+\s*)?[({]\s*(?:\d|0x))"
      R"(|\bQt::(?:white|black|red|green|blue|cyan|magenta|yellow|gray|darkGray|lightGray|darkRed|darkGreen|darkBlue|darkCyan|darkMagenta|darkYellow)\b)"
      R"(|(?:color|background)\s*:\s*(?:white|black)\b))"));
  return re;
}

// A line with its comment dropped: what a comment says is no colour drawn.
QString code(QString line) {
  const qsizetype at = line.indexOf(QStringLiteral("//"));
  if (at >= 0 && !line.left(at).contains(QLatin1Char('"'))) line.truncate(at);
  return line;
}

}  // namespace

class ScreenPalettesTest : public QObject {
  Q_OBJECT

 private slots:
  // The finder itself: each way a colour gets written out is found; what is no colour is not.
  void findsWrittenColours_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("found");
    QTest::newRow("hex number") << "return {icons::kHome, QColor(0x2563EB)};" << true;
    QTest::newRow("QRgb constant") << "constexpr QRgb kBrand = 0xFF1C1C1C;" << true;
    QTest::newRow("unsigned QRgb") << "m_tag.colorValue = 0xFF3A86FFu;" << true;
    QTest::newRow("QColor from components") << "p.fillRect(r, QColor(0xE5, 0xE7, 0xEB));" << true;
    QTest::newRow("QColor from decimals") << "p.setBrush(QColor(255, 255, 255, 110));" << true;
    QTest::newRow("braced QColor") << "inline const QColor kAccent{37, 99, 235};" << true;
    QTest::newRow("fromRgba") << "QColor::fromRgba(0xFFFFE3D5u)" << true;
    QTest::newRow("sheet hex") << R"(setStyleSheet("background: #FCE4EC; padding: 4px;");)" << true;
    QTest::newRow("sheet short hex") << R"(setStyleSheet("color: #fff;");)" << true;
    QTest::newRow("sheet rgba") << R"(setStyleSheet("background: rgba(255,255,255,0.1);");)" << true;
    QTest::newRow("sheet colour name") << R"(setStyleSheet("QToolButton { color: white; }");)" << true;
    QTest::newRow("Qt named colour") << "button->setColors(Qt::white, danger);" << true;
    QTest::newRow("hex status text") << R"({u"Em andamento"_s, u"#3B82F6"_s, std::nullopt},)" << true;
    QTest::newRow("no colour") << "feeButton->setColors(QColor(), QColor());" << false;
    QTest::newRow("transparent") << "pixmap.fill(Qt::transparent);" << false;
    QTest::newRow("scheme role") << "p.fillRect(r, scheme.surfaceContainerHigh);" << false;
    QTest::newRow("palette constant") << "QColor::fromRgba(theme::studio::kPaper)" << false;
    QTest::newRow("small number") << "setFixedSize(0x20, 24);" << false;
    QTest::newRow("comment") << "x = y;  // the designer's #1AAD72 reads at 2.9:1" << false;
    QTest::newRow("object name with hash") << R"(QStringLiteral("#studioCard { border-radius: 16px; }"))" << false;
    QTest::newRow("variable colour") << "QColor(colour)" << false;
    QTest::newRow("a colour's own value") << "if (c.rgb() == m_color.rgb() || c->rgba() == 0) return;" << false;
  }
  void findsWrittenColours() {
    QFETCH(QString, line);
    QFETCH(bool, found);
    QCOMPARE(colourLiteral().match(code(line)).hasMatch(), found);
  }

  void screensWriteNoColour() {
    QStringList found;
    QDirIterator it(QStringLiteral(BRIVANTA_SOURCE_DIR "/app/screens"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
      QFile file(it.next());
      QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
      ++files;
      int number = 0;
      for (const QByteArray& raw : file.readAll().split('\n')) {
        ++number;
        const QString line = code(QString::fromUtf8(raw));
        if (const auto m = colourLiteral().match(line); m.hasMatch())
          found << QStringLiteral("%1:%2: %3").arg(file.fileName().section(QStringLiteral("/app/screens/"), 1)).arg(number)
                       .arg(m.captured().trimmed());
      }
    }
    QVERIFY(files > 0);
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("colours written in the screens (name them in a palette of "
                                                        "app/theme):\n  ") + found.join(QStringLiteral("\n  "))));
  }

  void everyPairReads_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void everyPairReads() {
    QFETCH(bool, dark);
    QStringList failing;
    int pairs = 0;
    for (const NamedPalette& palette : screenPalettes(dark))
      for (const LegiblePair& pair : palette.pairs) {
        ++pairs;
        QVERIFY2(pair.text.isValid() && pair.background.isValid(), qPrintable(palette.name + ": " + pair.name));
        const double ratio = pairContrast(pair);
        if (ratio + 0.005 < pair.needed)
          failing << QStringLiteral("%1: %2: %3 on %4 reads %5:1 < %6:1")
                         .arg(palette.name, pair.name, pair.text.name(QColor::HexArgb), pair.background.name(QColor::HexArgb))
                         .arg(ratio, 0, 'f', 2)
                         .arg(pair.needed, 0, 'f', 1);
      }
    QVERIFY(pairs > 0);
    QVERIFY2(failing.isEmpty(), qPrintable(failing.join(QLatin1Char('\n'))));
  }

  // The measure laid translucent colours over what lies under them: white at 40 % on black is
  // a mid grey, not white.
  void translucentColoursAreLaidOver() {
    const LegiblePair faint{QStringLiteral("faint"), QColor(255, 255, 255, 102), QColor(0, 0, 0), 4.5};
    QVERIFY(pairContrast(faint) < 5.0);
    QVERIFY(pairContrast(faint) > 3.0);
    const LegiblePair tinted{QStringLiteral("on a tint"), QColor(0x1C, 0x1C, 0x1C), QColor(0, 0, 0, 128), 4.5,
                             QColor(255, 255, 255)};
    QVERIFY(pairContrast(tinted) < 4.5);
  }
};

BRIVANTA_TEST_MAIN(ScreenPalettesTest)
#include "screen_palettes_test.moc"
