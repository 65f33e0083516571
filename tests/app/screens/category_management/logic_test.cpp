// Category management's readings of stored colours and icon names and its texts.
#include <QtTest>

#include "screens/category_management/category_management_state.h"

using namespace brivanta::categories;
using namespace Qt::StringLiterals;

// Checks plain values only: the count and confirmation texts, the icon lookup, and a
// CategoryManagementState built on a null pointer. QTEST_GUILESS_MAIN starts no GUI application,
// so a test added here must not create widgets.
class CategoryLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void iconsFallBackToCategory() {
    QCOMPARE(iconTable().size(), 18);
    QCOMPARE(iconGlyph(u"home_outlined"_s), char32_t(58050));
    QCOMPARE(iconGlyph(u"rocket"_s), char32_t(58468));
    // An empty name gets the same glyph as rocket, 58468, so a category without an icon still has
    // a code point to draw.
    QCOMPARE(iconGlyph(QString()), char32_t(58468));
  }

  void countsAndConfirmations() {
    QCOMPARE(subcategoryCountText(0), u"0 subcategorias"_s);
    QCOMPARE(subcategoryCountText(1), u"1 subcategoria"_s);
    QCOMPARE(subcategoryCountText(2), u"2 subcategorias"_s);
    QCOMPARE(deleteCategoryText(u"Vendas"_s, 0), u"Excluir \"Vendas\"?"_s);
    QCOMPARE(deleteCategoryText(u"Vendas"_s, 3),
             u"Excluir \"Vendas\"?\n\n3 subcategoria(s) também serão excluídas."_s);
  }

  void newCategoryTakesTheCurrentTabsType() {
    CategoryManagementState state(u"ws"_s, nullptr);
    QCOMPARE(state.newCategoryType(), u"income"_s);
    // The state starts on the income tab; index 1 is the expense tab.
    state.setCurrentTab(1);
    QCOMPARE(state.newCategoryType(), u"expense"_s);
    state.toggleExpanded(4);
    QVERIFY(state.isExpanded(4));
    state.toggleExpanded(4);
    QVERIFY(!state.isExpanded(4));
  }
};

QTEST_GUILESS_MAIN(CategoryLogicTest)
#include "logic_test.moc"
