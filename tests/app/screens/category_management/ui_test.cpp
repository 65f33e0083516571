// Category management in the workspace settings' tab, offscreen against the local backend:
// creating with a colour and an icon, subcategory counts, deletion with its count line, a
// failed load shown; screenshots light and dark.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include "app_services_host.h"
#include "backend_fixture.h"
#include "checked_wait.h"
#include "screens/category_management/category_management_screen.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"

using namespace brivanta;
using namespace brivanta::categories;
using namespace Qt::StringLiterals;
using sync_test::await;

namespace {

// Polls the application's visible top-level widgets until one of type T turns up. The pointer is
// only borrowed: callers that look at the dialog again after it closes keep it in a QPointer.
template <typename T>
T* waitForTopLevel() {
  T* found = nullptr;
  testing::waitOrFail(
      [&] {
        // The loop does not stop at a match, so with two visible dialogs of type T the last in the
        // list wins. A test therefore has to see one dialog gone before it waits for the next.
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) found = d;
        return found != nullptr;
      },
      10000);
  return found;
}

// Returns a copy of the first row with that name, so the caller can go on using it after the state
// has reloaded or dropped the row.
std::optional<CategoryRow> named(const CategoryManagementState& s, const QString& name) {
  for (const CategoryRow& c : s.categories())
    if (c.name == name) return c;
  return std::nullopt;
}

// A missing tile or label gives an empty string instead of a null dereference, so the comparison
// at the caller fails with a readable difference.
QString countOf(QWidget* screen, qint64 categoryId) {
  QWidget* tile = screen->findChild<QWidget*>(u"categoryTile%1"_s.arg(categoryId));
  auto* label = tile ? tile->findChild<QLabel*>(u"subcategoryCount"_s) : nullptr;
  return label ? label->text() : QString();
}

}  // namespace

// One user and one workspace serve all the tests, while each test builds its own host, screen and
// state over them. Categories made by one test stay in the workspace for the next, so the later
// tests look a name up before creating it. The usual path is to wait for the load, drive the
// dialog, then wait for the state's list to show the result.
class CategoryUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // The screens work through this user's client by raw pointer, so it has to outlive them; as a
  // member it outlasts every host, which is local to its test.
  sync_test::User m_owner;
  QString m_workspaceId;

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    // A failure in initTestCase makes Qt Test skip the test functions, so none of them has to
    // check m_backend again.
    if (!m_backend) QFAIL(qPrintable(problem));
    shelltest::loadFonts();
    m_owner = await(sync_test::signUp(*m_backend));
    m_workspaceId = await(sync_test::createWorkspace(m_owner, "Categorias"));
  }

  void createCountAndDelete() {
    QWidget host;
    theme::AppTheme::applyTo(&host, theme::AppTheme::light());
    host.resize(900, 900);
    // The host is the screen's parent, so the screen and the state taken from it are gone once the
    // host leaves scope.
    auto* screen =
        new CategoryManagementScreen(m_workspaceId, testing::servicesOver(m_owner.client.get(), qApp), &host);
    screen->resize(860, 860);
    host.show();
    CategoryManagementState* s = screen->state();
    // The load is asynchronous, and error() says something about its outcome only once loading has
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(!s->isLoading(), 15000);
    QVERIFY(s->error().isEmpty());

    // On "Despesas" a new category is an expense, with the colour and icon chosen.
    screen->tabs()->setCurrentIndex(1);
    // No row means a new category; passing a row, as the dark part does below, opens the same
    // dialog for editing. The tab is switched first because the new category takes its type from
    // it.
    screen->showCategoryDialog(std::nullopt);
    auto* dialog = waitForTopLevel<CategoryDialog>();
    QVERIFY(dialog);
    dialog->nameField()->setText(u"  "_s);
    dialog->save();
    QVERIFY(dialog->isVisible());  // blanks only: nothing happens
    dialog->nameField()->setText(u"Veículos"_s);
    // The swatch's object name carries the hex digits without the hash sign; the stored colour has
    // it, so colour_FF5722 becomes #FF5722.
    dialog->findChild<QAbstractButton*>(u"colour_FF5722"_s)->click();
    dialog->findChild<QAbstractButton*>(u"icon_directions_car_outlined"_s)->click();
    QVERIFY(shelltest::saveShot(dialog, u"category_dialog_light"_s));
    dialog->save();
    // The new row reaches the state some time after save() is called, so its appearance in the
    // list is what the test waits for.
    QTRY_VERIFY_WITH_TIMEOUT(named(*s, u"Veículos"_s).has_value(), 15000);
    const CategoryRow car = *named(*s, u"Veículos"_s);
    QCOMPARE(car.type, u"expense"_s);
    QCOMPARE(car.color, u"#FF5722"_s);
    QCOMPARE(car.icon, u"directions_car_outlined"_s);
    QCOMPARE(countOf(screen, car.id), u"0 subcategorias"_s);

    // Subcategories: the count reads singular, then plural; the category stays collapsed.
    for (const QString& name : {u"Combustível"_s, u"Manutenção"_s}) {
      screen->showSubcategoryDialog(car, std::nullopt);
      // The dialog may be deleted once it closes. The QPointer then turns null, which the wait
      // below accepts as closed.
      QPointer<SubcategoryDialog> sub = waitForTopLevel<SubcategoryDialog>();
      QVERIFY(sub);
      sub->nameField()->setText(name);
      sub->save();
      QTRY_VERIFY_WITH_TIMEOUT(!sub || !sub->isVisible(), 15000);
      // The tile's count follows the reloaded list, so reading it while a load is running could
      // still give the previous number.
      QTRY_VERIFY_WITH_TIMEOUT(!s->isLoading(), 15000);
      // The expected text follows the state: one row after the first pass, two after the second.
      // The check after the loop pins the final number to 2.
      QCOMPARE(countOf(screen, car.id),
               s->subcategoriesOf(car.id).size() == 1 ? u"1 subcategoria"_s : u"2 subcategorias"_s);
    }
    QCOMPARE(s->subcategoriesOf(car.id).size(), 2);
    QVERIFY(!s->isExpanded(car.id));
    // Opened only for the screenshot, so that the two subcategories are in the picture.
    s->toggleExpanded(car.id);
    QVERIFY(shelltest::saveShot(&host, u"category_management_light"_s));
    {
      // A second screen over the same workspace has a state of its own, so the tab and the
      // expanded category must be set again. The block ends its life before the deletion below.
      QWidget darkHost;
      theme::AppTheme::applyTo(&darkHost, theme::AppTheme::dark());
      darkHost.resize(900, 900);
      auto* dark =
          new CategoryManagementScreen(m_workspaceId, testing::servicesOver(m_owner.client.get(), qApp), &darkHost);
      dark->resize(860, 860);
      darkHost.show();
      QTRY_VERIFY_WITH_TIMEOUT(!dark->state()->isLoading(), 15000);
      dark->tabs()->setCurrentIndex(1);
      dark->state()->toggleExpanded(car.id);
      QVERIFY(shelltest::saveShot(&darkHost, u"category_management_dark"_s));
      dark->showCategoryDialog(car);
      QPointer<CategoryDialog> editing = waitForTopLevel<CategoryDialog>();
      QVERIFY(editing);
      QCOMPARE(editing->colour(), u"#FF5722"_s);
      QVERIFY(shelltest::saveShot(editing, u"category_dialog_dark"_s));
      // Closes the editor without saving, so the category is deleted below as it was created.
      editing->reject();
    }

    // Deleting asks with the count of what goes with it.
    screen->confirmDeleteCategory(car);
    widgets::AppDialog* confirm = nullptr;
    // Unlike the category dialogs, the confirmation is looked up by object name below the host,
    // not among the top-level windows.
    QTRY_VERIFY((confirm = host.findChild<widgets::AppDialog*>(u"confirmDeleteCategory"_s)) != nullptr);
    bool countLine = false;
    for (QLabel* l : confirm->findChildren<QLabel*>())
      if (l->text().contains(u"2 subcategoria(s) também serão excluídas."_s)) countLine = true;
    QVERIFY(countLine);
    // The confirming button is recognised by its text, so a changed caption would leave the
    // question unanswered and the wait below would time out.
    for (auto* b : confirm->findChildren<widgets::AppButton*>())
      if (b->text() == u"Excluir"_s) b->click();
    QTRY_VERIFY_WITH_TIMEOUT(!named(*s, u"Veículos"_s).has_value(), 15000);
  }

  // The edit and delete buttons every category carries say which category they act on, and
  // the accessible press of "Editar categoria X" opens X's dialog as a click does.
  void buttonsSayTheirCategory() {
    // Set up before the screen is built, because the names and actions below are read through
    // QAccessible and not from the widgets.
    widgets::installAccessibility();
    QWidget host;
    host.resize(900, 900);
    auto* screen =
        new CategoryManagementScreen(m_workspaceId, testing::servicesOver(m_owner.client.get(), qApp), &host);
    screen->resize(860, 860);
    host.show();
    CategoryManagementState* s = screen->state();
    QTRY_VERIFY_WITH_TIMEOUT(!s->isLoading(), 15000);
    for (const QString& name : {u"Aluguel da loja"_s, u"Energia"_s}) {
      // The workspace is shared by the tests, so a category that is already there is used as it
      // is; a second one would give two buttons the same name.
      if (named(*s, name)) continue;
      screen->tabs()->setCurrentIndex(1);
      screen->showCategoryDialog(std::nullopt);
      QPointer<CategoryDialog> dialog = waitForTopLevel<CategoryDialog>();
      QVERIFY(dialog);
      dialog->nameField()->setText(name);
      dialog->save();
      // Waits for the row and for the dialog's end. With the old dialog still visible, the next
      // pass could pick it up and type the second name into it.
      QTRY_VERIFY_WITH_TIMEOUT(named(*s, name).has_value() && (!dialog || !dialog->isVisible()), 15000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!s->isLoading(), 15000);
    screen->tabs()->setCurrentIndex(1);
    // All buttons of a kind share one object name, so only the accessible name can tell a screen
    // reader's user which category a button belongs to.
    for (const char* kind : {"editCategory", "deleteCategory"}) {
      QStringList names;
      for (auto* button : screen->tabs()->currentWidget()->findChildren<QAbstractButton*>(QLatin1String(kind)))
        names << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
      QVERIFY2(names.size() >= 2, kind);
      // A set drops duplicates, so equal sizes mean that no two buttons of this kind read alike.
      QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
      const QString verb = QLatin1String(kind) == "editCategory" ? u"Editar categoria "_s : u"Excluir categoria "_s;
      for (const QString& name : {u"Aluguel da loja"_s, u"Energia"_s}) QVERIFY2(names.contains(verb + name), qPrintable(names.join(u", "_s)));
    }
    QAbstractButton* energy = nullptr;
    for (auto* button : screen->tabs()->currentWidget()->findChildren<QAbstractButton*>(u"editCategory"_s))
      if (button->accessibleName() == u"Editar categoria Energia"_s) energy = button;
    QVERIFY(energy);
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(energy)->actionInterface();
    QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Goes through the accessibility interface instead of click(), the way assistive software
    // would press the button.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QPointer<CategoryDialog> editing = waitForTopLevel<CategoryDialog>();
    QVERIFY(editing);
    QCOMPARE(editing->nameField()->text(), u"Energia"_s);
    editing->reject();
  }

  // A category's header opens and closes by Space and by the accessible press as by a click:
  // read as a button named by the category and its count, expanded or collapsed; the keyboard
  // stays on the header the list builds again.
  void headerOpensByKeyboardAndReader() {
    widgets::installAccessibility();
    QWidget host;
    host.resize(900, 900);
    auto* screen = new CategoryManagementScreen(m_workspaceId, testing::servicesOver(m_owner.client.get(), qApp), &host);
    screen->resize(860, 860);
    host.show();
    CategoryManagementState* s = screen->state();
    QTRY_VERIFY_WITH_TIMEOUT(!s->isLoading(), 15000);
    if (!named(*s, u"Internet"_s)) {
      screen->tabs()->setCurrentIndex(1);
      screen->showCategoryDialog(std::nullopt);
      QPointer<CategoryDialog> dialog = waitForTopLevel<CategoryDialog>();
      QVERIFY(dialog);
      dialog->nameField()->setText(u"Internet"_s);
      dialog->save();
      QTRY_VERIFY_WITH_TIMEOUT(named(*s, u"Internet"_s).has_value() && (!dialog || !dialog->isVisible()), 15000);
    }
    const qint64 id = named(*s, u"Internet"_s)->id;
    screen->tabs()->setCurrentIndex(1);
    // Looks the header up afresh on each call, because toggling makes the list build new header
    // widgets. The category id picks the right one, and the visibility check leaves out headers
    // that are not on show.
    auto header = [&]() -> QWidget* {
      for (QWidget* h : screen->findChildren<QWidget*>(u"categoryHeader"_s))
        if (h->property("categoryId").toLongLong() == id && h->isVisible()) return h;
      return nullptr;
    };
    QTRY_VERIFY(header());
    QVERIFY(!s->isExpanded(id));
    // The window the keyboard works in, once the dialog that made the category has gone.
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    // Each pass flips the state the previous one left. From collapsed, Space opens, the press
    // closes, the click opens and Return closes, so the keyboard and the pointer are each tried.
    for (const QString& how : {u"Space"_s, u"press"_s, u"click"_s, u"Return"_s}) {
      QWidget* h = header();
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(h);
      const bool wasOpen = s->isExpanded(id);
      QCOMPARE(iface->role(), QAccessible::Button);
      QCOMPARE(iface->text(QAccessible::Name), u"Categoria Internet, 0 subcategorias"_s);
      QVERIFY(iface->state().expandable);
      QCOMPARE(bool(iface->state().expanded), wasOpen);
      QVERIFY(h->focusPolicy() & Qt::TabFocus);
      // The header must hold the focus before the action, or the last check of the pass could not
      // show that the focus moved on to its replacement.
      h->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(h->hasFocus());
      if (how == u"Space") QTest::keyClick(h, Qt::Key_Space);
      else if (how == u"Return") QTest::keyClick(h, Qt::Key_Return);
      else if (how == u"press") iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      else QTest::mouseClick(h, Qt::LeftButton, {}, QPoint(h->width() / 2, h->height() / 2));
      // The state has to change at once, while the rebuilt header is waited for below. After that
      // only the address of h is compared, since the old widget may be deleted.
      QCOMPARE(s->isExpanded(id), !wasOpen);
      QTRY_VERIFY(header() && header() != h);
      QCOMPARE(bool(QAccessible::queryAccessibleInterface(header())->state().expanded), !wasOpen);
      // Focus is asked for after Space, Return and the accessible press; for the mouse the test
      // demands nothing.
      if (how != u"click") QTRY_VERIFY2(header()->hasFocus(), qPrintable(how));
    }
  }

  void failedLoadIsShown() {
    // The key is the real one and only the address differs, a local port where the test counts on
    // nobody answering. The load therefore fails on the connection.
    auto dead = sync_test::newClient(sync_test::Backend{QUrl(u"http://127.0.0.1:9"_s), m_backend->anonKey});
    QWidget host;
    host.resize(900, 600);
    auto* screen = new CategoryManagementScreen(m_workspaceId, testing::servicesOver(dead.get(), qApp), &host);
    host.show();
    // Loading has to end after a failure too, or the screen would stay busy and the message would
    // have no place.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->isLoading(), 30000);
    // Only the prefix is fixed; the rest of the message depends on the network error.
    QVERIFY(screen->state()->error().startsWith(u"Erro ao carregar categorias: "_s));
    QVERIFY(screen->findChild<QLabel*>(u"categoryError"_s)->isVisible());
  }
};

QTEST_MAIN(CategoryUiTest)
#include "ui_test.moc"
