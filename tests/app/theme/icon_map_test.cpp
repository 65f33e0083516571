/*
 * Holds the icon table to its rules: names are unique but may share a glyph, a name that can't be
 * resolved gets one fallback glyph, and the picker offers only names from the table.
 */
#include <QSet>
#include <QtTest>

#include "theme/icon_map.h"
#include "test_main.h"

using namespace brivanta::theme;

class IconMapTest : public QObject {
  Q_OBJECT
 private slots:
  void tableHasUniqueNamesAndSharedGlyphs() {
    QSet<QString> names;
    QSet<char32_t> glyphs;
    for (const auto& [name, glyph] : IconMap::fullIconMap()) {
      // Checked before the insert, as the set would swallow a repeat without saying which name it
      // was.
      QVERIFY2(!names.contains(name), qPrintable(name));
      names.insert(name);
      glyphs.insert(glyph);
    }
    QCOMPARE(names.size(), 148);
    // 148 names over 131 glyphs: 17 names reuse a glyph, so a new alias raises only the first
    // count.
    QCOMPARE(glyphs.size(), 131);
  }

  void lookup_data() {
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<uint>("glyph");
    QTest::newRow("known") << std::optional<QString>(QStringLiteral("inventory_2")) << 58256u;
    QTest::newRow("shares home's glyph") << std::optional<QString>(QStringLiteral("villa")) << 58050u;
    QTest::newRow("unknown") << std::optional<QString>(QStringLiteral("nope")) << 58468u;
    // Present but empty, unlike the absent optional below; both expect the unknown name's 58468.
    QTest::newRow("empty") << std::optional<QString>(QString()) << 58468u;
    QTest::newRow("absent") << std::optional<QString>() << 58468u;
  }
  void lookup() {
    QFETCH(std::optional<QString>, name);
    QFETCH(uint, glyph);
    QCOMPARE(uint(IconMap::iconNameToData(name)), glyph);
  }

  // One way only: a table name that is in no group still passes.
  void groupsOnlyNameTableEntries() {
    QSet<QString> names;
    for (const auto& entry : IconMap::fullIconMap()) names.insert(entry.first);
    QCOMPARE(IconMap::pickerGroups().size(), 9);
    for (const auto& [group, members] : IconMap::pickerGroups())
      for (const QString& member : members) QVERIFY2(names.contains(member), qPrintable(group + ": " + member));
  }
};


BRIVANTA_TEST_GUILESS_MAIN(IconMapTest)
#include "icon_map_test.moc"
