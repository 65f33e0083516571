// The fixed meaning colours over each theme: a dark theme lifts the dark ones until they read,
// keeps their hue and opacity, and leaves colours that already read alone.
#include <QTest>

#include "theme/app_theme.h"
#include "theme/luminance.h"

using namespace brivanta::theme;

class LegibleColoursTest : public QObject {
  Q_OBJECT

 private slots:
  void darkThemeLiftsWhatDoesNotRead_data() {
    QTest::addColumn<QColor>("colour");
    QTest::newRow("leave") << QColor::fromRgba(kLeaveColor);
    QTest::newRow("failure") << QColor::fromRgba(kAuthErrorColor);
    QTest::newRow("confirmation") << QColor::fromRgba(kConfirmColor);
    QTest::newRow("black") << QColor(Qt::black);
  }
  void darkThemeLiftsWhatDoesNotRead() {
    QFETCH(QColor, colour);
    const ThemeData& dark = AppTheme::dark();
    QVERIFY(contrastRatio(colour, dark.scheme.surface) < 4.5);
    const QColor lifted = legibleOn(colour, dark);
    QVERIFY2(contrastRatio(lifted, dark.scheme.surface) >= 4.5, qPrintable(lifted.name()));
    if (colour.hslHue() >= 0) QVERIFY(qAbs(lifted.hslHue() - colour.hslHue()) <= 2);

    // A faint tint made from the colour is lifted with it and stays faint.
    QColor tint = colour;
    tint.setAlphaF(0.15f);
    const QColor liftedTint = legibleOn(tint, dark);
    QCOMPARE(liftedTint.rgb(), lifted.rgb());
    QVERIFY(qAbs(liftedTint.alphaF() - 0.15) < 0.01);
  }

  void colourThatReadsIsKept_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("light theme keeps the leave colour") << false << QColor::fromRgba(kLeaveColor);
    QTest::newRow("light theme keeps white") << false << QColor(Qt::white);
    QTest::newRow("dark theme keeps the warning yellow") << true << QColor::fromRgba(kWarningColor);
    QTest::newRow("dark theme keeps its own text") << true << AppTheme::dark().scheme.onSurface;
    QTest::newRow("invalid stays invalid") << true << QColor();
  }
  void colourThatReadsIsKept() {
    QFETCH(bool, dark);
    QFETCH(QColor, colour);
    QCOMPARE(legibleOn(colour, AppTheme::of(dark)), colour);
  }

  void contrastRatioBounds() {
    QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(contrastRatio(Qt::white, Qt::black), 21.0);
    QCOMPARE(contrastRatio(QColor(0x75, 0x00, 0x37), QColor(0x75, 0x00, 0x37)), 1.0);
  }
};

QTEST_MAIN(LegibleColoursTest)
#include "legible_colours_test.moc"
