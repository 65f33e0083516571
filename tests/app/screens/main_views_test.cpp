// The main layout's view table holds together: every row can be built and is found by its id,
// the menu offers exactly the rows placed in it and each entry opens its row, and the state
// tells every view's content apart and waits for what a view needs.
#include <QtTest>

#include <QSet>
#include <QTemporaryDir>

#include "screens/main_layout_menu.h"
#include "screens/main_layout_state.h"
#include "screens/main_views.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::screens;

namespace {

// A state over no backend: nothing is read, selections and flags only.
std::unique_ptr<MainLayoutState> bareState(const QTemporaryDir& dir) {
  return std::make_unique<MainLayoutState>(MainLayoutReads{}, MainLayoutHooks{}, nullptr, nullptr,
                                           dir.filePath(QStringLiteral("prefs.ini")));
}

const QList<MenuPlace>& sectionPlaces() {
  static const QList<MenuPlace> places{MenuPlace::finance, MenuPlace::tools};
  return places;
}

}  // namespace

class MainViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyRowIsWhole() {
    QSet<int> ids;
    QSet<QString> names;
    for (const ViewRow& row : mainViews()) {
      const QString at = QStringLiteral("view %1 (%2)").arg(row.id).arg(row.name);
      QVERIFY2(row.id >= 0, qPrintable(at));
      QVERIFY2(!ids.contains(row.id), qPrintable(at + QStringLiteral(": id used twice")));
      ids.insert(row.id);
      QVERIFY2(!row.name.isEmpty() && !names.contains(row.name), qPrintable(at + QStringLiteral(": name")));
      names.insert(row.name);
      QVERIFY2(row.build, qPrintable(at + QStringLiteral(": no factory")));
      QCOMPARE(findView(row.id), &row);
      // The menu shows a text and a glyph for every view it lists by name.
      if (row.place != MenuPlace::none && row.place != MenuPlace::onboarding)
        QVERIFY2(!row.label.isEmpty() && !row.icon.isEmpty(), qPrintable(at + QStringLiteral(": menu text")));
      // One editor per record: a view of the chosen record type tells records apart and saves
      // the one it leaves.
      if (row.needsRecordType) QVERIFY2(row.keyPart && row.flushOnLeave, qPrintable(at));
    }
    for (int missing : {-2, -1, 3, 18}) QVERIFY2(!findView(missing), qPrintable(QString::number(missing)));
    QCOMPARE(viewsAt(MenuPlace::home).size(), 1);
    QCOMPARE(viewsAt(MenuPlace::onboarding).size(), 1);
    for (MenuPlace place : sectionPlaces()) QVERIFY(!viewsAt(place).isEmpty());
    // The ids the other views navigate by all have rows.
    for (int id : {view::RecordEditor, view::Dashboard, view::Calendar, view::Transactions, view::FinancialReport,
                   view::Support, view::Workflows, view::Wiki, view::Settings, view::RecordsHub, view::Team,
                   view::DocumentDesigner, view::EntityDesigner, view::Checklist})
      QVERIFY2(findView(id), qPrintable(QString::number(id)));
  }

  // Each fixed entry of the menu and of the rail's pop-ups opens the row it names; every row
  // placed in a section has its entry.
  void menuEntriesOpenTheirRows() {
    QTemporaryDir dir;
    auto state = bareState(dir);
    QList<RailItem> railItems;
    QString railTitle;
    SideMenuActions actions;
    actions.showRailMenu = [&](const QString& title, const QList<RailItem>& items, const QString&) {
      railTitle = title;
      railItems = items;
    };
    SideMenu menu(state.get(), actions, SideMenu::Mode::Column);
    menu.sync();
    QSet<int> offered;
    for (MenuEntry* entry : menu.allEntries()) {
      if (entry->property("typeId").isValid()) continue;
      entry->click();
      menu.sync();
      const ViewRow* row = findView(state->navigation()->selectedIndex());
      QVERIFY2(row, qPrintable(entry->text()));
      QCOMPARE(row->label, entry->text());
      QVERIFY2(entry->isSelected(), qPrintable(entry->text()));
      offered.insert(row->id);
    }
    for (const QString& section : {QStringLiteral("Financeiro"), QStringLiteral("Ferramentas")}) {
      menu.openRailSection(section);
      QCOMPARE(railTitle, section);
      QVERIFY(!railItems.isEmpty());
      for (const RailItem& item : railItems) {
        item.action();
        const ViewRow* row = findView(state->navigation()->selectedIndex());
        QVERIFY2(row && row->label == item.label, qPrintable(item.label));
        QVERIFY(offered.contains(row->id));
      }
    }
    for (const ViewRow& row : mainViews()) {
      const bool listed = row.place == MenuPlace::home || sectionPlaces().contains(row.place);
      QCOMPARE(offered.contains(row.id), listed);
    }
  }

  void stateShowsEveryView() {
    QTemporaryDir dir;
    auto state = bareState(dir);
    // Without a workspace a view that needs one waits; a view of a record type asks for one.
    for (const ViewRow& row : mainViews()) {
      state->navigation()->showView(row.id);
      const int expected = row.needsRecordType  ? MainLayoutState::kNothing
                           : row.needsWorkspace ? MainLayoutState::kSpinner
                                                : row.id;
      QCOMPARE(state->navigation()->effectiveView(), expected);
    }
    // With both, each view is itself and no two share a content key.
    state->switchWorkspaceFromSettings(QStringLiteral("ws-1"));
    CustomEntityRow clients;
    clients.id = 5;
    clients.name = QStringLiteral("Clientes");
    clients.templateType = QStringLiteral("entidade");
    state->navigation()->openRecords(clients);
    QHash<QString, int> keys;
    for (const ViewRow& row : mainViews()) {
      state->navigation()->showView(row.id);
      QCOMPARE(state->navigation()->effectiveView(), row.id);
      const QString key = state->navigation()->contentKey();
      QVERIFY2(!keys.contains(key),
               qPrintable(QStringLiteral("%1 and %2 share %3").arg(row.id).arg(keys.value(key)).arg(key)));
      keys.insert(key, row.id);
      QVERIFY2(key.endsWith(QStringLiteral("ws-1")), qPrintable(key));
    }
    state->navigation()->showView(3);
    QCOMPARE(state->navigation()->effectiveView(), MainLayoutState::kNothing);
  }
};

BRIVANTA_TEST_MAIN(MainViewsTest)
#include "main_views_test.moc"
