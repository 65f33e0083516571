// The fixed meaning colours over each theme: text in them takes a tone of their hue that reads,
// lighter on the dark theme and darker on the light one, keeps its opacity, and colours that
// already read are left alone.
#include <QTest>

#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/luminance.h"
#include "test_main.h"

using namespace brivanta::theme;

class LegibleColoursTest : public QObject {
  Q_OBJECT

 private slots:
  // A text tone of a colour that does not read: a light tone of its hue on the dark theme, a
  // darker one on the light theme, reading on every surface text stands on there.
  void textToneReadsOnEverySurface_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("dark: leave") << true << QColor::fromRgba(kLeaveColor);
    QTest::newRow("dark: failure") << true << QColor::fromRgba(kAuthErrorColor);
    QTest::newRow("dark: confirmation") << true << QColor::fromRgba(kConfirmColor);
    QTest::newRow("dark: black") << true << QColor(Qt::black);
    QTest::newRow("light: income green") << false << QColor::fromRgba(kIncomeColor);
    QTest::newRow("light: transfer blue") << false << QColor::fromRgba(kTransferColor);
    QTest::newRow("light: paid green") << false << QColor::fromRgba(kPaidColor);
    QTest::newRow("light: warning yellow") << false << QColor::fromRgba(kWarningColor);
    QTest::newRow("light: a user's pale cyan") << false << QColor(0x00, 0xBC, 0xD4);
    QTest::newRow("light: white") << false << QColor(Qt::white);
  }
  void textToneReadsOnEverySurface() {
    QFETCH(bool, dark);
    QFETCH(QColor, colour);
    const ThemeData& theme = AppTheme::of(dark);
    const ColorScheme& s = theme.scheme;
    QVERIFY(contrastRatio(colour, s.surface) < 4.5);
    const QColor tone = legibleOn(colour, theme);
    const QList<QColor> surfaces{s.surface,          s.surfaceContainerLowest, s.surfaceContainerLow,
                                 s.surfaceContainer, s.surfaceContainerHigh,   theme.components.cardFill};
    for (const QColor& under : surfaces)
      QVERIFY2(contrastRatio(tone, under) >= 4.5, qPrintable(tone.name() + QStringLiteral(" on ") + under.name()));
    if (colour.hslHue() >= 0) QVERIFY2(qAbs(tone.hslHue() - colour.hslHue()) <= 3, qPrintable(tone.name()));
    QVERIFY(dark ? tone.lightness() > colour.lightness() : tone.lightness() < colour.lightness());
    // The tone is the text's colour: asked again, it stays.
    QCOMPARE(legibleOn(tone, theme), tone);

    // A faint tint made from the colour follows it and stays faint.
    QColor tint = colour;
    tint.setAlphaF(0.15f);
    const QColor toneTint = legibleOn(tint, theme);
    QCOMPARE(toneTint.rgb(), tone.rgb());
    QVERIFY(qAbs(toneTint.alphaF() - 0.15) < 0.01);
  }

  void colourThatReadsIsKept_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("light theme keeps the leave colour") << false << QColor::fromRgba(kLeaveColor);
    QTest::newRow("light theme keeps the confirmation colour") << false << QColor::fromRgba(kConfirmColor);
    QTest::newRow("dark theme keeps the warning yellow") << true << QColor::fromRgba(kWarningColor);
    QTest::newRow("dark theme keeps its own text") << true << AppTheme::dark().scheme.onSurface;
    QTest::newRow("invalid stays invalid") << true << QColor();
    QTest::newRow("invalid stays invalid on light") << false << QColor();
  }
  void colourThatReadsIsKept() {
    QFETCH(bool, dark);
    QFETCH(QColor, colour);
    QCOMPARE(legibleOn(colour, AppTheme::of(dark)), colour);
  }

  // A tinted mark on a tinted band: moved to the nearest tone of its hue that reads there, on
  // light bands darker and on dark bands lighter; a mark that already reads stays.
  void toneAgainstReachesTheRatio_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("ratio");
    QTest::newRow("orange on its light tint") << QColor(0xFF, 0x98, 0x00) << QColor(0xFF, 0xF3, 0xE0) << 4.5;
    QTest::newRow("green dot on white, graphic") << QColor(0x4C, 0xAF, 0x50) << QColor(Qt::white) << 3.0;
    QTest::newRow("navy on the dark card") << QColor(0x1A, 0x23, 0x7E) << QColor(0x25, 0x28, 0x2D) << 4.5;
    QTest::newRow("grey on near black") << QColor(0x55, 0x55, 0x55) << QColor(0x1C, 0x1C, 0x1C) << 4.5;
    QTest::newRow("translucent violet on white") << QColor(0xB3, 0x9D, 0xDB, 0x80) << QColor(Qt::white) << 4.5;
  }
  void toneAgainstReachesTheRatio() {
    QFETCH(QColor, colour);
    QFETCH(QColor, background);
    QFETCH(double, ratio);
    QVERIFY(contrastRatio(QColor(colour.rgb()), background) < ratio);
    const QColor tone = toneAgainst(colour, background, ratio);
    QVERIFY2(contrastRatio(QColor(tone.rgb()), background) >= ratio, qPrintable(tone.name()));
    if (colour.hslSaturation() > 0) QVERIFY2(qAbs(tone.hslHue() - colour.hslHue()) <= 3, qPrintable(tone.name()));
    QCOMPARE(tone.alpha(), colour.alpha());
    // It moves away from the background, and a second pass leaves it where it is.
    const bool darker = relativeLuminance(background) > 0.18;
    QVERIFY(darker ? tone.lightness() < colour.lightness() : tone.lightness() > colour.lightness());
    QCOMPARE(toneAgainst(tone, background, ratio), tone);
  }

  void toneAgainstKeepsWhatReads() {
    QCOMPARE(toneAgainst(QColor(0x1C, 0x1C, 0x1C), QColor(Qt::white), 4.5), QColor(0x1C, 0x1C, 0x1C));
    QCOMPARE(toneAgainst(QColor(Qt::white), QColor(0x25, 0x28, 0x2D), 4.5), QColor(Qt::white));
    QVERIFY(!toneAgainst(QColor(), QColor(Qt::white), 4.5).isValid());
  }

  void contrastRatioBounds() {
    QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(contrastRatio(Qt::white, Qt::black), 21.0);
    QCOMPARE(contrastRatio(QColor(0x75, 0x00, 0x37), QColor(0x75, 0x00, 0x37)), 1.0);
  }

  // Category colours are stored text a user or an import wrote.
  void storedColoursReadOrFallBack_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("palette") << QStringLiteral("#4CAF50") << QColor(0x4C, 0xAF, 0x50);
    QTest::newRow("lower case, no hash") << QStringLiteral(" ff5722 ") << QColor(0xFF, 0x57, 0x22);
    QTest::newRow("with alpha") << QStringLiteral("#804CAF50") << QColor(0x4C, 0xAF, 0x50, 0x80);
    QTest::newRow("not hexadecimal") << QStringLiteral("#4CAF5Z") << QColor(0x9E, 0x9E, 0x9E);
    QTest::newRow("five digits") << QStringLiteral("#12345") << QColor(0x9E, 0x9E, 0x9E);
    QTest::newRow("three digits") << QStringLiteral("#FFF") << QColor(0x9E, 0x9E, 0x9E);
    QTest::newRow("a name") << QStringLiteral("vermelho") << QColor(0x9E, 0x9E, 0x9E);
    QTest::newRow("empty") << QString() << QColor(0x9E, 0x9E, 0x9E);
    QTest::newRow("only hashes") << QStringLiteral("##") << QColor(0x9E, 0x9E, 0x9E);
  }
  void storedColoursReadOrFallBack() {
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QCOMPARE(brivanta::theme::storedColour(text), colour);
  }

  void paletteEntriesReadAsThemselves() {
    for (const QString& entry : brivanta::theme::categoryPalette())
      QCOMPARE(brivanta::theme::storedColour(entry).name(QColor::HexRgb).toUpper(), entry);
  }
};

BRIVANTA_TEST_MAIN(LegibleColoursTest)
#include "legible_colours_test.moc"
