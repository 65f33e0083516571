// The shipped font files register under the families the theme asks for, and the icon
// font holds the glyphs the application addresses by code point.
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTest>

#include "theme/app_fonts.h"

using namespace brivanta::theme;

class FontsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QString assets = QDir(QStringLiteral(BRIVANTA_SOURCE_DIR)).filePath("assets");
    const QStringList families = registerApplicationFonts(assets);
    QVERIFY2(!families.isEmpty(), "no font registered");
    // A second call must not register the files again.
    QCOMPARE(registerApplicationFonts(assets), families);
  }

  void familiesResolve_data() {
    QTest::addColumn<QString>("family");
    QTest::newRow("body") << QString::fromLatin1(kBodyFamily);
    QTest::newRow("mono") << QString::fromLatin1(kMonoFamily);
    QTest::newRow("display") << QString::fromLatin1(kDisplayFamily);
  }
  void familiesResolve() {
    QFETCH(QString, family);
    QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
    QCOMPARE(QFontInfo(QFont(family)).family(), family);
  }

  void iconGlyphsPresent_data() {
    QTest::addColumn<uint>("codePoint");
    // Default/category, search, home, drag handle, required marker, package, users.
    for (uint cp : {58468u, 58124u, 58050u, 60130u, 57514u, 58256u, 59022u, 57528u})
      QTest::newRow(qPrintable(QString::number(cp))) << cp;
  }
  void iconGlyphsPresent() {
    QFETCH(uint, codePoint);
    const QRawFont raw = QRawFont::fromFont(QFont(QString::fromLatin1(kIconFamily)));
    QVERIFY(raw.isValid());
    QVERIFY2(raw.supportsCharacter(codePoint), "icon font lacks the glyph");
  }
};

QTEST_MAIN(FontsTest)
#include "fonts_test.moc"
