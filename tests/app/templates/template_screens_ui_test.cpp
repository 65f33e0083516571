// The chooser and the explorer on screen, offscreen against localbase, light and dark.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app_services_host.h"
#include "app_warnings.h"
#include "backend_fixture.h"
#include "loop_click.h"
#include "services/records/records_gateway.h"
#include "services/templates/official_templates.h"
#include "shell_test_support.h"
#include "templates/template_chooser.h"
#include "templates/template_explorer_screen.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"

using namespace brivanta;
using namespace brivanta::templates;
using sync_test::await;

namespace {

// Drives the template chooser and explorer as live widgets and checks what a user, a screen reader
// and the backend see. Each test builds a widget on the heap, hands it to a Window that shows and
// owns it, acts on it with clicks, keys or state calls, then reads the widgets, the snack bar or
// the stored record types. The chooser tests need only the templates loaded once in initTestCase,
// while the explorer tests also sign up users and create workspaces of their own. Answers arrive
// through the event loop, so checks that depend on the backend poll up to this limit.
constexpr int kBackendWaitMs = 60000;

// Takes ownership of the content by parenting it to the root, so a test creates the widget with
// new and does not delete it. Callbacks given to the content may capture locals by reference as
// long as those locals are declared before the Window: they are then destroyed after it.
struct Window {
  std::unique_ptr<QWidget> root;
  Window(QWidget* content, QSize size, bool dark) : root(std::make_unique<QWidget>()) {
    auto* layout = new QVBoxLayout(root.get());
    // Without margins the content gets the window's full width, so a window resized to 499 gives a
    // chooser 499 wide.
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(root.get());
    layout->addWidget(content);
    theme::AppTheme::applyTo(root.get(), dark ? theme::AppTheme::dark() : theme::AppTheme::light());
    root->resize(size);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
  }
};

// visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
// list. The row must exist: the -1 of rowOf has no rectangle to click in.
void tap(QListView* list, int row) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
}

// A click as the user gives it: pressed and released on the widget while the event loop runs.
void press(QWidget* w) {
  // The null test comes first, so callers can pass a findChild result straight in: a widget that
  // was not found fails the test instead of being dereferenced.
  QVERIFY(w && w->isVisible());
  apptest::clickInEventLoop(w);
}

// Matches the whole display text, case and accents included, among the rows the model shows now. A
// template hidden by the search therefore gives -1, as an unknown name does.
int rowOf(QListView* list, const QString& name) {
  for (int r = 0; r < list->model()->rowCount(); ++r)
    if (list->model()->index(r, 0).data().toString() == name) return r;
  return -1;
}

// No bar on show reads as an empty string, so a test can poll this text while the bar has yet to
// appear.
QString snack(QWidget* anchor) {
  widgets::SnackBar* bar = widgets::SnackBar::current(anchor);
  return bar ? bar->text() : QString();
}

// Reads the table itself and not the screen, so it proves what was stored. The query asks for no
// order: compare the size, test with contains, or expect a single name.
QStringList typeNames(supabase::Client& c, const QString& ws) {
  QStringList out;
  for (const QJsonValue& v : await(c.from("custom_entities").select("name").eq("workspace_id", ws).execute()).toArray())
    out << v.toObject()["name"].toString();
  return out;
}

}  // namespace

// QtTest runs initTestCase once, then the test slots in the order they are declared, with init
// before each of them and before each data row.
class TemplateScreensUiTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { apptest::failOnAppWarnings(); }

  void initTestCase() {
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    await(loadOfficialTemplates());
    // The chooser tests count on this number: 13 rows, the blank start among them, is the
    // unfiltered list. A failure here keeps the test slots from running.
    QCOMPARE(kOfficialTemplates().size(), 13);
  }

  void chooserSearchesSelectsAndFollowsWidth() {
    for (bool dark : {false, true}) {
      // Two levels tell three cases apart: the outer one is empty until the callback runs, and the
      // inner one is empty when the blank start was reported. After a tap on "Em branco", reported
      // is true and *reported is false.
      std::optional<std::optional<WorkspaceTemplate>> reported;
      auto* chooser = new TemplateMasterDetailWidget(
          std::nullopt, [&](std::optional<WorkspaceTemplate> t) { reported = t; }, true);
      Window window(chooser, {820, 560}, dark);
      QListView* list = chooser->listView();
      // The arrangement follows the laid-out width, so it is polled rather than read once after
      // the show.
      QTRY_VERIFY(chooser->isWide());
      QCOMPARE(list->model()->rowCount(), 13);
      // No selection: the blank start is marked and described.
      QVERIFY(list->model()->index(0, 0).data(TemplateListModel::SelectedRole).toBool());
      QVERIFY(chooser->findChild<QWidget*>("templateBlankDetail"));
      QVERIFY(shelltest::saveShot(window.root.get(), QStringLiteral("template_chooser_blank_%1").arg(dark ? "dark" : "light")));

      // Busy changes nothing: taps still report.
      tap(list, rowOf(list, "Clínica veterinária e pet shop"));
      QVERIFY(reported && *reported);
      QCOMPARE((*reported)->id, "veterinaria_pet");
      // The chooser reports a tap but leaves the choice to its owner. The test plays that part and
      // hands the template back, and only then looks for its detail.
      chooser->setSelected(*reported);
      QTRY_VERIFY(chooser->findChild<QLabel*>("templateDetailTitle"));
      QCOMPARE(chooser->findChild<QLabel*>("templateDetailTitle")->text(), "Clínica veterinária e pet shop");
      QVERIFY(shelltest::saveShot(window.root.get(), QStringLiteral("template_chooser_detail_%1").arg(dark ? "dark" : "light")));
      // This report is not handed back with setSelected, so the veterinary template stays the
      // selected one. The check of the detail title after the searches relies on that.
      tap(list, rowOf(list, "Em branco"));
      QVERIFY(reported && !*reported);  // the blank start is reported as no template

      struct Search {
        QString query;
        int rows;
        bool clear;
      };
      const QList<Search> searches{
          {"   ", 13, false},           // blanks filter nothing and offer no clear
          {"carpetes", 1, true},        // only in a description
          {"MECÂN", 1, true},           // case-insensitive
          {"mecanica", 0, true},        // accents count
          {"zzz", 0, true},
      };
      // Each text replaces the one before, so the cases do not add up. The last one must leave no
      // rows and a visible clear button, because the shot and the click after the loop use that
      // state.
      for (const Search& s : searches) {
        chooser->searchField()->setText(s.query);
        QCOMPARE(list->model()->rowCount(), s.rows);
        QCOMPARE(chooser->findChild<QWidget*>("templateSearchClear")->isVisible(), s.clear);
        // The empty notice goes with the row count alone: "carpetes" leaves 1 row and hides it,
        // "zzz" leaves 0 and shows it.
        QCOMPARE(chooser->findChild<QWidget*>("templateEmpty")->isVisible(), s.rows == 0);
      }
      // Filtered out of the list, the selection is still the one described.
      QVERIFY(chooser->findChild<QLabel*>("templateDetailTitle"));
      QVERIFY(shelltest::saveShot(window.root.get(), QStringLiteral("template_chooser_empty_%1").arg(dark ? "dark" : "light")));
      QTest::mouseClick(chooser->findChild<QWidget*>("templateSearchClear"), Qt::LeftButton);
      QCOMPARE(chooser->searchField()->text(), "");
      QCOMPARE(list->model()->rowCount(), 13);

      // The two sizes pin the limit from both sides: 500 is still wide, 499 is narrow.
      window.root->resize(500, 900);
      QTRY_VERIFY(chooser->isWide());
      window.root->resize(499, 900);
      QTRY_VERIFY(!chooser->isWide());
      // Narrow: the detail box sits under the whole list.
      auto* detail = chooser->findChild<QWidget*>("templateDetail");
      // Both points are mapped into the chooser, since each widget's own coordinates start at its
      // own corner. The top of the detail must be at or below the bottom edge of the list.
      QTRY_VERIFY(detail->mapTo(chooser, QPoint(0, 0)).y() >= list->mapTo(chooser, QPoint(0, list->height())).y());
      // A maximum of 0 means that the list has nothing to scroll: it has grown to hold all its
      // rows.
      QCOMPARE(list->verticalScrollBar()->maximum(), 0);
      QVERIFY(shelltest::saveShot(window.root.get(), QStringLiteral("template_chooser_narrow_%1").arg(dark ? "dark" : "light")));
    }
  }

  // The template rows report their template by Return, Enter, Space and a reader's press of
  // the row, as by a click; a reader sees them as list items named by the template.
  void chooserRowsActByKeyAndAccessibleAction_data() {
    QTest::addColumn<QString>("how");
    // The row's name is also its value, so a failure names the way of acting that broke.
    for (const char* how : {"Return", "Enter", "Space", "press action"}) QTest::newRow(how) << QString::fromLatin1(how);
  }
  void chooserRowsActByKeyAndAccessibleAction() {
    QFETCH(QString, how);
    // Switched on by hand, as no screen reader runs here to do it.
    QAccessible::setActive(true);
    std::optional<std::optional<WorkspaceTemplate>> reported;
    auto* chooser = new TemplateMasterDetailWidget(
        std::nullopt, [&](std::optional<WorkspaceTemplate> t) { reported = t; }, true);
    Window window(chooser, {820, 560}, false);
    QListView* list = chooser->listView();
    const int row = rowOf(list, "Clínica veterinária e pet shop");
    QVERIFY(row >= 0);
    // The list has one column and no headers, so the child number is the row number.
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(list)->child(row);
    QVERIFY(item);
    // One template is chosen at a time: the rows are radio buttons, on once chosen.
    QCOMPARE(item->role(), QAccessible::RadioButton);
    // Nothing has been chosen yet except the blank start, so this row must be off.
    QVERIFY(!item->state().checked);
    QCOMPARE(item->text(QAccessible::Name), QStringLiteral("Clínica veterinária e pet shop"));
    if (how == QLatin1String("press action")) {
      QVERIFY(item->actionInterface());
      item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
      // Keys act on the current row of the focused list, so both are set before the key is sent.
      list->setFocus();
      list->setCurrentIndex(list->model()->index(row, 0));
      const Qt::Key key = how == QLatin1String("Return")  ? Qt::Key_Return
                          : how == QLatin1String("Enter") ? Qt::Key_Enter
                                                          : Qt::Key_Space;
      // Key_Enter is the keypad's key and arrives with the keypad modifier on a real keyboard.
      // Return and Space come without it.
      QTest::keyClick(list, key, how == QLatin1String("Enter") ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QVERIFY(reported && *reported);
    QCOMPARE((*reported)->id, "veterinaria_pet");
  }

  // The chosen template is told on its row and on the list to a screen reader, and follows the
  // choice.
  void chooserExposesTheSelectedTemplate() {
    // With no callback, the choice can change only through setSelected.
    auto* chooser = new TemplateMasterDetailWidget(std::nullopt, {}, false);
    Window window(chooser, {820, 560}, false);
    QListView* list = chooser->listView();
    QTRY_COMPARE(list->model()->rowCount(), 13);
    // Collects every row described as chosen, not just the first, so a comparison with a one-name
    // list also catches a second marked row or none at all.
    const auto selectedNames = [list] {
      // The offscreen platform delivers no change notices: read the list afresh, as a reader
      // told of the reset does.
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(list)));
      QStringList names;
      QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
      for (int row = 0; row < rows->childCount(); ++row)
        if (QAccessibleInterface* item = rows->child(row);
            item && item->text(QAccessible::Description) == QStringLiteral("Selecionado"))
          names << item->text(QAccessible::Name);
      return names;
    };
    QCOMPARE(selectedNames(), QStringList{"Em branco"});
    // Going to a template and back to the blank start checks that a mark is set and also that the
    // old one is taken away.
    for (const char* name : {"Clínica veterinária e pet shop", "Em branco"}) {
      const QString wanted = QString::fromUtf8(name);
      // Stays empty for "Em branco", because blank templates are skipped in the search, and
      // setSelected then gets the blank start as no template. For the veterinary name it holds the
      // template found.
      std::optional<WorkspaceTemplate> picked;
      for (const WorkspaceTemplate& t : kOfficialTemplates())
        if (t.name == wanted && !t.isBlank()) picked = t;
      chooser->setSelected(picked);
      QCOMPARE(selectedNames(), QStringList{wanted});
      // The cursor is on the chosen row: the description says it is the chosen one.
      const QString description = QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description);
      QVERIFY2(description.startsWith(QStringLiteral("Selecionado.")), qPrintable(description));
      QCOMPARE(list->currentIndex().data().toString(), wanted);
    }
  }

  void explorerRefusesAnEmployee() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::User owner = await(sync_test::signUp(*backend));
    const QString ws = await(sync_test::createWorkspace(owner, "Equipe"));
    sync_test::User employee = await(sync_test::signUp(*backend));
    // The employee must be a member before the screen opens, or the role it reads would not be
    // that of an employee.
    await(sync_test::join(owner, employee, ws));
    auto* screen = new TemplateExplorerScreen(testing::servicesOver(employee.client.get(), qApp), ws, [] {});
    // Attached before the event loop runs again, so the change that brings the role is counted.
    QSignalSpy roleRead(screen->state(), &TemplateExplorerState::changed);
    Window window(screen, {1100, 900}, false);
    QTRY_VERIFY_WITH_TIMEOUT(roleRead.count() >= 1, kBackendWaitMs);
    QCOMPARE(screen->state()->role(), "employee");
    QVERIFY(screen->findChild<QWidget*>("roleWarning")->isVisible());
    // A template that is not blank is selected, because the blank start disables the button for an
    // owner too. Only the role is left to explain the disabled button.
    screen->state()->select(kOfficialTemplates().at(1));
    QVERIFY(!screen->addButton()->isEnabled());
    QVERIFY(shelltest::saveShot(window.root.get(), "template_explorer_employee_light"));
  }

  // Walks four attempts for each theme: a merge through the wizard, the same template again with
  // every page kept, a cancelled confirmation and an accepted one.
  void explorerAddsThroughTheWizardAndTheConfirmation() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::User owner = await(sync_test::signUp(*backend));
    // The owner is shared by both passes, but each creates its own workspaces, so the second does
    // not find the pages of the first.
    for (bool dark : {false, true}) {
      // A workspace with its client type: the client record type meets it, so the wizard opens.
      const QString ws = await(sync_test::createWorkspace(owner, "Loja"));
      RecordsGateway records(owner.client.get());
      await(records.createDefaultClientEntity(ws));
      // Counts the successes told by both screens of one pass: 1 after the merge, still 1 after
      // the pages are kept and after the cancel, and 2 after the confirmed add.
      int added = 0;
      auto* screen = new TemplateExplorerScreen(testing::servicesOver(owner.client.get(), qApp), ws, [&] { ++added; });
      Window window(screen, {1100, 900}, dark);
      // The role comes from the backend. The warning and the button are judged only once it is
      // known.
      QTRY_COMPARE_WITH_TIMEOUT(screen->state()->role(), "owner", kBackendWaitMs);
      QVERIFY(!screen->findChild<QWidget*>("roleWarning")->isVisible());
      QVERIFY(!screen->addButton()->isEnabled());  // the blank start is chosen
      QListView* list = screen->chooser()->listView();
      tap(list, rowOf(list, "Loja com estoque"));
      QVERIFY(screen->addButton()->isEnabled());
      const QString theme = dark ? "dark" : "light";
      QVERIFY(shelltest::saveShot(window.root.get(), "template_explorer_owner_" + theme));

      press(screen->addButton());
      widgets::AppDialog* wizard = nullptr;
      // The search is part of the polled condition, so it is repeated until the dialog exists and
      // the pointer is then ready for use.
      QTRY_VERIFY_WITH_TIMEOUT((wizard = window.root->findChild<widgets::AppDialog*>("templateMergeWizard")), kBackendWaitMs);
      QVERIFY(!screen->addButton()->isVisible());
      // While it runs, taps on the chooser change nothing.
      tap(list, rowOf(list, "Advocacia"));
      QCOMPARE(screen->state()->selected()->id, "loja_estoque");
      auto* segments = wizard->findChild<widgets::SegmentedChoice*>("resolutionChoice");
      QVERIFY(segments);
      QCOMPARE(segments->current(), 0);  // the client alias starts on "Mesclar campos"
      QVERIFY(shelltest::saveShot(window.root.get(), "template_merge_wizard_" + theme));
      press(wizard->findChild<widgets::AppButton*>("mergeConfirm"));
      QTRY_VERIFY_WITH_TIMEOUT(snack(screen).startsWith("Template \"Loja com estoque\": "), kBackendWaitMs);
      QVERIFY2(snack(screen).contains("1 mesclada (\"Cliente\")") && snack(screen).contains("fluxo criado"),
               qPrintable(snack(screen)));
      QCOMPARE(widgets::SnackBar::current(screen)->background(), QColor::fromRgba(theme::kConfirmColor));
      QCOMPARE(added, 1);
      QTRY_VERIFY(screen->addButton()->isVisible());
      const QStringList names = typeNames(*owner.client, ws);
      // The merge went into the page that was there: "Cliente" remains and no "Clientes" stands
      // beside it, while "Produtos" is new.
      QVERIFY(names.contains("Cliente"));
      QVERIFY(!names.contains("Clientes"));
      QVERIFY(names.contains("Produtos"));

      // Again, every page kept as it is: the flow and agendas are there already, nothing is
      // added and no success is claimed.
      press(screen->addButton());
      // Waits for the cards as well as the dialog, since the loop below must reach all five pages,
      // which by now exist in the workspace.
      QTRY_VERIFY_WITH_TIMEOUT((wizard = window.root->findChild<widgets::AppDialog*>("templateMergeWizard")) &&
                                   wizard->findChildren<widgets::SegmentedChoice*>("resolutionChoice").size() == 5,
                               kBackendWaitMs);
      for (widgets::SegmentedChoice* choice : wizard->findChildren<widgets::SegmentedChoice*>("resolutionChoice")) {
        // Keeping the page is the third choice on a card with three, and the second on the
        // client's. There choose(2) leaves current() off 2, and that is the sign to take 1.
        choice->choose(2);
        if (choice->current() != 2) choice->choose(1);  // the client's card has no "Renomear"
      }
      press(wizard->findChild<widgets::AppButton*>("mergeConfirm"));
      QTRY_VERIFY_WITH_TIMEOUT(snack(screen).contains("5 mantidas como estavam"), kBackendWaitMs);
      // The stem "criad" covers criado, criada and their plurals, so no form of the word may claim
      // that something was created.
      QVERIFY2(snack(screen).contains("já existia") && !snack(screen).contains("criad"), qPrintable(snack(screen)));
      QVERIFY(widgets::SnackBar::current(screen)->background() != QColor::fromRgba(theme::kConfirmColor));
      QCOMPARE(added, 1);
      // The count from before this attempt must still hold: a page kept as it is gets no copy.
      QCOMPARE(typeNames(*owner.client, ws).size(), names.size());

      // A workspace without record types: the confirmation lists the pages.
      const QString empty = await(sync_test::createWorkspace(owner, "Escritório"));
      auto* second =
          new TemplateExplorerScreen(testing::servicesOver(owner.client.get(), qApp), empty, [&] { ++added; });
      Window other(second, {1100, 900}, dark);
      QTRY_COMPARE_WITH_TIMEOUT(second->state()->role(), "owner", kBackendWaitMs);
      QListView* list2 = second->chooser()->listView();
      tap(list2, rowOf(list2, "Advocacia"));
      press(second->addButton());
      widgets::AppDialog* confirm = nullptr;
      // Searched under the second window, as the first one is still open with its own screen.
      QTRY_VERIFY_WITH_TIMEOUT((confirm = other.root->findChild<widgets::AppDialog*>("templateConfirmAdd")), kBackendWaitMs);
      QVERIFY(shelltest::saveShot(other.root.get(), "template_confirm_add_" + theme));
      // Cancelling writes nothing. The press runs the event loop, where the dialog and its
      // buttons go: find the button first, press it after the walk.
      widgets::AppButton* cancel = nullptr;
      // This button is found by its text. If none matches, cancel stays null and press fails the
      // test.
      for (widgets::AppButton* b : confirm->findChildren<widgets::AppButton*>())
        if (b->text() == "Cancelar") cancel = b;
      press(cancel);
      QTRY_VERIFY(second->addButton()->isVisible());
      QCOMPARE(typeNames(*owner.client, empty).size(), 0);
      press(second->addButton());
      // The earlier pointer belongs to the cancelled dialog, so the new dialog has to be looked up
      // again.
      QTRY_VERIFY_WITH_TIMEOUT((confirm = other.root->findChild<widgets::AppDialog*>("templateConfirmAdd")), kBackendWaitMs);
      press(confirm->findChild<widgets::AppButton*>("confirmAdd"));
      QTRY_VERIFY_WITH_TIMEOUT(snack(second).startsWith("Template \"Advocacia\": 5 páginas criadas"), kBackendWaitMs);
      QCOMPARE(added, 2);
      QVERIFY(typeNames(*owner.client, empty).contains("Processos"));
      added = 0;
    }
  }

  // A page kept as it is tells, before anything is written, which field it gets for the
  // template's agenda; a piece the server refuses ends in a failure that names it.
  void explorerTellsWhatItLinksAndNamesARefusedPiece() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::User owner = await(sync_test::signUp(*backend));
    const QString ws = await(sync_test::createWorkspace(owner, "Entregas"));
    const QJsonObject page{{"workspace_id", ws}, {"name", "Entregas"}, {"entity_category", "geral"}};
    // The new row's id is read back because the field inserted next must name the page it belongs
    // to.
    const qint64 type = await(owner.client->from("custom_entities").insert(page).select("id").single())["id"].toInteger();
    const QJsonObject pedido{{"entity_id", type}, {"name", "Pedido"}, {"type", "texto"}};
    await(owner.client->from("custom_fields").insert(pedido).execute());
    // The page has the name and category of the stored one, so the two meet and the wizard opens.
    // The stored page has "Pedido" but no "Dia", the date field that the agenda is built on, so a
    // field has to be linked to it.
    const WorkspaceTemplate weekly = WorkspaceTemplate::fromJson(QJsonDocument::fromJson(R"({
      "id": "weekly", "name": "Semanal", "description": "",
      "entities": [{"name": "Entregas", "iconName": "local_shipping", "entityCategory": "geral",
                    "fields": [{"name": "Pedido", "fieldType": "texto", "isIdentifier": true},
                               {"name": "Dia", "fieldType": "data"}]}],
      "calendarSources": [{"entityName": "Entregas", "dateFieldName": "Dia", "displayName": "Entregas da semana",
                           "recurrence": "weekly"}]})").object());
    int added = 0;
    auto* screen = new TemplateExplorerScreen(testing::servicesOver(owner.client.get(), qApp), ws, [&] { ++added; });
    Window window(screen, {1100, 900}, false);
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->role(), "owner", kBackendWaitMs);
    // Selected through the state, because this template is not an official one and has no row to
    // tap.
    screen->state()->select(weekly);
    press(screen->addButton());
    widgets::AppDialog* wizard = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((wizard = window.root->findChild<widgets::AppDialog*>("templateMergeWizard")), kBackendWaitMs);
    QLabel* note = nullptr;
    QTRY_VERIFY((note = wizard->findChild<QLabel*>("linkNote")));
    // Read before the confirm button is pressed, so the note is shown while the user can still
    // step back.
    QVERIFY2(note->text().contains("\"Dia\" (Data)"), qPrintable(note->text()));
    press(wizard->findChild<widgets::AppButton*>("mergeConfirm"));
    // Waits for any text and compares it afterwards, so a wrong message fails at once and is
    // printed, instead of using up the whole wait.
    QTRY_VERIFY_WITH_TIMEOUT(!snack(screen).isEmpty(), kBackendWaitMs);
    QVERIFY2(snack(screen).startsWith("Nada do template \"Semanal\" foi adicionado: O servidor recusou a agenda "
                                      "\"Entregas da semana\""),
             qPrintable(snack(screen)));
    QVERIFY(widgets::SnackBar::current(screen)->background() != QColor::fromRgba(theme::kConfirmColor));
    // A failed add must not call the success callback, and the stored types must be exactly the
    // one page created above.
    QCOMPARE(added, 0);
    QCOMPARE(typeNames(*owner.client, ws), QStringList{"Entregas"});
  }
};

// Supplies main with the application object that the widgets and qApp need. The moc include after
// it is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TemplateScreensUiTest)
#include "template_screens_ui_test.moc"
