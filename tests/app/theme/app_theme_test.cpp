// Which theme a widget is drawn in: the nearest themed ancestor's, else the light one.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

#include "theme/app_theme.h"
#include "test_main.h"

using brivanta::theme::AppTheme;

class AppThemeTest : public QObject {
  Q_OBJECT

 private slots:
  void nearestThemedAncestorWins() {
    auto outer = std::make_unique<QWidget>();
    auto* middle = new QWidget(outer.get());
    auto* inner = new QWidget(middle);
    auto* leaf = new QWidget(inner);
    QCOMPARE(&AppTheme::current(leaf), &AppTheme::light());
    QCOMPARE(&AppTheme::current(nullptr), &AppTheme::light());

    AppTheme::applyTo(outer.get(), AppTheme::dark());
    QCOMPARE(&AppTheme::current(leaf), &AppTheme::dark());
    QCOMPARE(&AppTheme::current(outer.get()), &AppTheme::dark());

    // A light part inside a dark one, as a menu themed apart.
    AppTheme::applyTo(inner, AppTheme::light());
    QCOMPARE(&AppTheme::current(leaf), &AppTheme::light());
    QCOMPARE(&AppTheme::current(middle), &AppTheme::dark());

    // Themed again, a root takes its new theme.
    AppTheme::applyTo(inner, AppTheme::dark());
    QCOMPARE(&AppTheme::current(leaf), &AppTheme::dark());

    // Moved out from under its themed ancestors, a widget is drawn light again.
    auto* moved = new QWidget(middle);
    QCOMPARE(&AppTheme::current(moved), &AppTheme::dark());
    moved->setParent(nullptr);
    std::unique_ptr<QWidget> owned(moved);
    QCOMPARE(&AppTheme::current(moved), &AppTheme::light());
  }

  // A dialog built before it joins its window (no parent yet, or a parent not yet in the window)
  // is drawn in the application's theme, not the light one; inside a part themed apart, that
  // part's theme still wins.
  void widgetOutsideEveryPartTakesTheApplicationsTheme() {
    auto window = std::make_unique<QWidget>();
    auto menu = std::make_unique<QWidget>();
    auto* inMenu = new QWidget(menu.get());
    AppTheme::applyTo(menu.get(), AppTheme::light());
    AppTheme::applyTo(window.get(), AppTheme::dark(), true);
    QWidget loose;
    auto* looseChild = new QWidget(&loose);
    QCOMPARE(&AppTheme::current(&loose), &AppTheme::dark());
    QCOMPARE(&AppTheme::current(looseChild), &AppTheme::dark());
    QCOMPARE(&AppTheme::current(nullptr), &AppTheme::dark());
    QCOMPARE(&AppTheme::current(inMenu), &AppTheme::light());

    // The application switched back to light: the latest application-wide theme counts.
    auto other = std::make_unique<QWidget>();
    AppTheme::applyTo(other.get(), AppTheme::light(), true);
    QCOMPARE(&AppTheme::current(&loose), &AppTheme::light());
    AppTheme::applyTo(window.get(), AppTheme::dark(), true);
    QCOMPARE(&AppTheme::current(&loose), &AppTheme::dark());

    // Its window gone, the application's theme goes with it.
    window.reset();
    QCOMPARE(&AppTheme::current(&loose), &AppTheme::light());
  }

  // A deleted root must not theme a widget that later takes its place in memory.
  void deletedRootsThemeNothing() {
    for (int round = 0; round < 50; ++round) {
      auto* root = new QWidget;
      AppTheme::applyTo(root, AppTheme::dark());
      QCOMPARE(&AppTheme::current(root), &AppTheme::dark());
      delete root;
      QWidget fresh;
      QCOMPARE(&AppTheme::current(&fresh), &AppTheme::light());
    }
  }
};

BRIVANTA_TEST_MAIN(AppThemeTest)
#include "app_theme_test.moc"
