// A business's week through the app's main layout against the local backend, by keyboard and
// assistive technology alone: keys sent to the focused control and accessible actions, never
// a mouse event (an application-wide filter counts every mouse press and release and the test
// fails on any). The workspace's types, client, account and workflow are stored first, and the
// run is started through the service; the rest is done through the screens: a quote, its launch
// in installments, the ledger (an installment marked paid), the account's card and statement,
// the annual summary's chart, the financial report, the calendar's month, the run moved on the
// kanban, the dashboard's running-service row, a service order of three items with its date and
// time picked by keys, a field of it moved in the designer, an archived run reopened, help, a
// support ticket and the template explorer.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "backend_fixture.h"
#include "checked_wait.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/accounts/account_details_screen.h"
#include "screens/accounts/accounts_screen.h"
#include "screens/annual_summary/annual_summary_screen.h"
#include "screens/annual_summary/summary_charts.h"
#include "screens/calendar/calendar_page.h"
#include "screens/calendar/calendar_view.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/designer/my_objects_screen.h"
#include "screens/designer/my_objects_state.h"
#include "screens/finance_launch/launch_transaction_dialog.h"
#include "screens/financial_report/financial_report_screen.h"
#include "screens/financial_report/financial_report_state.h"
#include "screens/help/support_screen.h"
#include "screens/help/support_screen_state.h"
#include "screens/help/wiki_screen.h"
#include "screens/main_layout.h"
#include "screens/main_layout_menu.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/transactions/ledger_list.h"
#include "screens/transactions/transactions_screen.h"
#include "screens/workflows/workflow_kanban_board.h"
#include "screens/workflows/workflows_screen.h"
#include "services/app_services.h"
#include "services/backend/realtime_sync_service.h"
#include "services/finance/finance_service.h"
#include "services/records/records_gateway.h"
#include "services/templates/official_templates.h"
#include "services/theme_service.h"
#include "services/workflows/workflow_service.h"
#include "shell_test_support.h"
#include "templates/template_explorer_screen.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/navigator.h"
#include "widgets/popup_menu.h"
#include "widgets/relations/record_picker_dialog.h"
#include "widgets/relations/stockable_relationship_field.h"
#include "widgets/relations/stockable_selection_dialog.h"
#include "widgets/reorder.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;

namespace {

// Upper bound, one minute, for waits that depend on the backend. The waits poll and end as soon as
// their condition holds, so the length is paid only by a run that is failing. QTRY checks without
// a timeout keep Qt's default of five seconds and are used for changes on the screen.
constexpr int kWaitMs = 60000;

// Every mouse press, release and double click the application sees, whoever receives it.
class MouseCounter : public QObject {
 public:
  // Counts deliveries rather than clicks: a filter on the application sees an event once for each
  // object it is sent to, so one click can add several. It is never reset, so once it leaves zero
  // every later check fails too.
  int events = 0;
  // One class name for each counted event, repeats kept, in order of arrival. step() joins them
  // into its failure message.
  QStringList receivers;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        ++events;
        receivers << QString::fromLatin1(watched->metaObject()->className());
        break;
      default:
        break;
    }
    // False lets the event go on to its receiver, so counting does not change how the application
    // behaves.
    return false;
  }
};

// Shown widgets of class T under every shown window, the last made last.
template <typename T>
QList<T*> shown(const QString& name = QString()) {
  QList<T*> out;
  // A dialog with a parent is both a top-level widget and a descendant of its parent's window, so
  // the same widget can appear twice in the list. Callers take the last match or any match and are
  // not affected, but the size of the list is not a count of widgets.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    // The window itself is tested apart because findChildren returns descendants only. Without
    // this a dialog without a parent would not be found by its own class.
    if (auto* t = qobject_cast<T*>(top); t && (name.isEmpty() || top->objectName() == name)) out << t;
    for (T* w : top->findChildren<T*>(name))
      if (w->isVisible()) out << w;
  }
  return out;
}

// Polls shown() until something matches and returns the last match. `found` is written again at
// each poll, so a widget that was replaced in the meantime is not the one returned. Null means
// nothing matched, and callers check for it.
template <typename T>
T* waitShown(const QString& name = QString(), int ms = kWaitMs) {
  T* found = nullptr;
  testing::waitOrFail(
      [&] {
        const QList<T*> all = shown<T>(name);
        found = all.isEmpty() ? nullptr : all.last();
        return found != nullptr;
      },
      ms);
  return found;
}

// The keyboard moves to `w` as Tab would, in the window a keyboard user works in.
void focusOn(QWidget* w) {
  QVERIFY(w);
  // A widget gets the keyboard focus only while its window is the active one. In an inactive
  // window setFocus is just remembered, and the hasFocus check below would time out.
  if (!w->window()->isActiveWindow()) {
    w->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
  }
  // The reason is passed on to the widget's focus handler, which may act on it: a line edit, for
  // one, selects its whole text when it is reached by Tab.
  w->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(w->hasFocus());
}

// Sends press and release together, after the focus has arrived. Qt's buttons act on the release
// of Space, so a press alone would not trigger them.
void keyOn(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  focusOn(w);
  QTest::keyClick(w, key, modifiers);
}

// Replaces the field's text by keys alone, as a user would. Select-all and Backspace come first so
// that old text does not mix with the new: typing 3 over a 2 must leave 3, not 23. Setting the
// text in code would skip the signals that only real typing sends.
void typeOn(QWidget* w, const QString& text) {
  focusOn(w);
  QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(w, Qt::Key_Backspace);
  QTest::keyClicks(w, text);
}

// Presses a control through its accessible action, as a screen reader does.
bool pressAccessibly(QObject* object) {
  // False means that nothing was pressed: no object, no accessible interface, or no press among
  // its actions. True says only that the press was asked for, since doAction reports nothing back,
  // so callers wait for the effect they expect.
  QAccessibleInterface* iface = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
  QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
  if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
  actions->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

// The text a screen reader is given as the control's value. A null widget or one without an
// interface gives an empty string, so a comparison with an expected text fails instead of
// crashing.
QString valueOf(QWidget* w) {
  QAccessibleInterface* iface = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
  return iface ? iface->text(QAccessible::Value) : QString();
}

// Arrows down the open menu to `text` and presses Enter.
bool pickFromMenu(widgets::PopupMenu* menu, const QString& text) {
  if (!menu) return false;
  // The row is checked before Down is sent, so one round more than there are rows is needed when
  // the menu opens with no current row. With three rows: round 0 finds none and moves to row 0,
  // rounds 1 to 3 check rows 0, 1 and 2. If the text is not found, Enter is never sent and the
  // menu stays open.
  for (int i = 0; i <= menu->rowCount(); ++i) {
    if (menu->currentIndex() >= 0 && menu->itemText(menu->currentIndex()) == text) {
      QTest::keyClick(menu, Qt::Key_Return);
      return true;
    }
    QTest::keyClick(menu, Qt::Key_Down);
  }
  return false;
}

}  // namespace

// Qt Test calls initTestCase first, then week, then cleanupTestCase. The steps inside week are one
// story and can't be reordered freely: launch needs the quote's editor still open, the steps from
// accounts to calendar expect the amount that ledger marked paid, dashboard and reopen need the
// run kanban started, and reorder needs the editor that order leaves open. What passes between
// steps is kept in the members.
class KeyboardWeekTest : public QObject {
  Q_OBJECT

  std::optional<Backend> m_backend;
  // Holds the preferences file and is deleted with the test object, so a run leaves no settings
  // behind for the next.
  QTemporaryDir m_dir;
  User m_owner;
  QString m_ws;
  // Ids of the stored rows, zero until initTestCase fills them in.
  qint64 m_clientType = 0, m_client = 0, m_quoteType = 0, m_account = 0;
  // Read by position: index 1 is the field quote() types its amount into.
  QList<qint64> m_quoteFields;  // Cliente, Valor
  // m_runId is set by kanban() and used again by reopen(), which archives that same run.
  qint64 m_productType = 0, m_orderType = 0, m_runId = 0;
  // Read by position: index 2 is the date and index 3 the time, in order() and in reorder().
  QList<qint64> m_orderFields;  // Cliente, Itens, Data, Hora
  // Kept whole because starting a run and filtering the workflows screen both take the row, not
  // its id.
  WorkflowRow m_flow;
  MouseCounter m_mouse;

  // Root of the application's widgets under test. Resetting it in cleanupTestCase takes down the
  // whole window.
  std::unique_ptr<QWidget> m_root;
  AppServices* m_services = nullptr;
  // A QPointer turns null when the layout is destroyed, so content() then gives null instead of
  // touching a dead object.
  QPointer<MainLayout> m_layout;

  QString m_quoteNumber;
  qint64 m_quoteId = 0;

  // The screen the layout shows now, or null if it is of another class. The cast makes it serve
  // both to fetch a screen and to test, inside a wait, whether navigation has arrived.
  template <typename T>
  T* content() const {
    return m_layout ? qobject_cast<T*>(m_layout->content()) : nullptr;
  }

  // Opens a side-menu entry through its accessible press and waits for its view.
  template <typename T>
  T* open(const QString& entry) {
    // The entry is looked up once, without waiting, so the menu must already be filled; week()
    // sees to that before the first step. Null is returned if the entry is absent or can't be
    // pressed.
    MenuEntry* item = m_layout->menu()->entry(entry);
    if (!item || !pressAccessibly(item)) return nullptr;
    T* view = nullptr;
    // A visible view of the right class ends the wait. It says nothing about the view's data, so
    // callers go on to wait for the screen's own loading to end.
    testing::waitOrFail([&] { return (view = content<T>()) != nullptr && view->isVisible(); }, kWaitMs);
    return view;
  }

  // Runs one step unless an earlier one failed, and prints its line with its time.
  void step(const char* name, const std::function<void()>& body) {
    // The steps build on each other, so after a failure the later ones would only report its
    // consequences.
    if (QTest::currentTestFailed()) return;
    QElapsedTimer timer;
    timer.start();
    body();
    qInfo().noquote() << QStringLiteral("[keyboard week] %1: %2 ms").arg(QString::fromUtf8(name)).arg(timer.elapsed());
    // A failed check inside the body returns from that method only, not from week(). The failure
    // is therefore read from Qt Test here, and the picture is taken while the window still shows
    // the state that failed.
    if (QTest::currentTestFailed()) {
      qInfo().noquote() << "[keyboard week] failed at:" << name;
      shelltest::saveShot(m_root.get(), QStringLiteral("keyboard_week_fail"));
    }
    // Checked after each step, not just at the end, so that the message names the step in which
    // the mouse event came.
    QVERIFY2(m_mouse.events == 0,
             qPrintable(
                 QStringLiteral("%1: mouse events to %2").arg(QString::fromUtf8(name), m_mouse.receivers.join(", "))));
  }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    // With a failure here Qt Test runs no test function, so week() can count on everything this
    // function sets up.
    if (!m_backend) QFAIL(qPrintable(problem));
    // Sends the standard settings and data folders to test locations, away from those of the user
    // who runs the test.
    QStandardPaths::setTestModeEnabled(true);
    shelltest::loadFonts();
    // What the app loads at start: its assets and the official templates.
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    await(templates::loadOfficialTemplates());
    widgets::installAccessibility();
    // Makes Qt behave as if an assistive tool were connected. On a test machine there is usually
    // none, and accessibility updates would otherwise not be sent.
    QAccessible::setActive(true);
    m_owner = await(signUp(*m_backend));
    m_ws = await(createWorkspace(m_owner, "Oficina do Teclado"));
    // Built on the owner's own client, so the types are created as the same user who later works
    // in the screens.
    RecordsGateway gateway(m_owner.client.get());
    m_clientType = await(gateway.createDefaultClientEntity(m_ws));
    // The insert gives back the new row's id as a single object. The name matters as well: later
    // steps find the client, the kanban card and the archived run by "Ana Lima".
    m_client = await(m_owner.client->from("entity_instances")
                         .insert(records_testing::recordRow(m_ws, m_clientType, QJsonArray{"Ana Lima"}))
                         .select("id")
                         .single())
                   .toObject()
                   .value("id")
                   .toInteger();
    // The quote has a link to one client and a money value. Its first field points to the client
    // type, which is why that type has to be created before it.
    m_quoteType = records_testing::createRecordType(
        gateway, m_ws,
        {QStringLiteral("Orçamento"), QStringLiteral("documento"), QStringLiteral("documento"),
         QJsonArray{records_testing::fieldItem(QJsonObject{{"name", "Cliente"},
                                                           {"type", "relacionamento"},
                                                           {"selectionType", "unica"},
                                                           {"referencedEntityId", m_clientType}}),
                    records_testing::fieldItem(QJsonObject{{"name", "Valor"}, {"type", "valor"}})},
         QStringLiteral("ORC"), false, false});
    m_quoteFields = records_testing::fieldIdsOf(*m_owner.client, m_quoteType);
    // Guards the fixed positions used later: with fewer fields, index 1 would be out of range.
    QCOMPARE(m_quoteFields.size(), 2);
    // The one account this setup stores. launch() expects to find it already filled in and never
    // picks an account.
    m_account = await(m_owner.client->from("financial_accounts")
                          .insert(QJsonObject{{"workspace_id", m_ws}, {"name", "Caixa"}})
                          .select("id")
                          .single())
                    .toObject()
                    .value("id")
                    .toInteger();
    // A service order of stock items, with a date and a time.
    m_productType = records_testing::createRecordType(
        gateway, m_ws,
        {QStringLiteral("Produtos"), QStringLiteral("entidade"), QStringLiteral("catalogo"),
         QJsonArray{records_testing::fieldItem(QJsonObject{{"name", "Nome"}, {"type", "texto"}}),
                    QJsonObject{{"type", "stock_block"}}},
         std::nullopt, true, false});
    // Three products, because order() waits for exactly three rows in the picker and ticks them
    // all. Each has 100 in stock, above the largest quantity typed there, 24.
    for (const auto& [name, price] : {std::pair{"Parafuso 6 mm", 0.5}, std::pair{"Bucha 6", 0.3}, std::pair{"Arruela", 0.2}}) {
      QJsonObject product = records_testing::recordRow(m_ws, m_productType, QJsonArray{name});
      product.insert("stock_info", QJsonObject{{"saleValue", price}, {"quantityAvailable", 100.0}});
      await(m_owner.client->from("entity_instances").insert(product).execute());
    }
    // "Data" stands directly before "Hora" here, and reorder() relies on it: moving "Hora" up by
    // one place has to swap the two.
    m_orderType = records_testing::createRecordType(
        gateway, m_ws,
        {QStringLiteral("Ordem de Serviço"), QStringLiteral("documento"), QStringLiteral("documento"),
         QJsonArray{records_testing::fieldItem(QJsonObject{{"name", "Cliente"},
                                                           {"type", "relacionamento"},
                                                           {"selectionType", "unica"},
                                                           {"referencedEntityId", m_clientType}}),
                    records_testing::fieldItem(QJsonObject{{"name", "Itens"},
                                                           {"type", "relacionamento"},
                                                           {"selectionType", "multipla"},
                                                           {"referencedEntityId", m_productType}}),
                    records_testing::fieldItem(QJsonObject{{"name", "Data"}, {"type", "data"}}),
                    records_testing::fieldItem(QJsonObject{{"name", "Hora"}, {"type", "hora"}})},
         QStringLiteral("OS"), false, false});
    m_orderFields = records_testing::fieldIdsOf(*m_owner.client, m_orderType);
    QCOMPARE(m_orderFields.size(), 4);
    WorkflowService flows(m_owner.client.get());
    // Two steps, both on the quote type, so that a run starts at index 0 and has exactly one move
    // left, to index 1, which kanban() makes.
    m_flow = await(flows.saveWorkflow(
        m_ws, "Atendimento", std::nullopt,
        {WorkflowStepRow{m_quoteType, QString("Orçamento"), {}}, WorkflowStepRow{m_quoteType, QString("Entrega"), {}}}));
  }

  // Builds the window as the application would, with the main layout in a navigator and the
  // services working over the stored owner's client, waits until the menu is usable, and then runs
  // the steps in their fixed order.
  void week() {
    m_root = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(m_root.get());
    box->setContentsMargins(0, 0, 0, 0);
    m_services = new AppServices(m_root.get());
    const QString prefs = m_dir.filePath("prefs.ini");
    // The theme's preferences go to the temporary folder. The factory is set before the layout is
    // built, and the layout is given the same path below.
    m_services->setFactory<ThemeService>([prefs](QObject* parent) { return new ThemeService(parent, prefs); });
    m_services->setBackend(m_owner.client.get(), nullptr);
    m_services->attachTo(m_root.get());
    auto* navigator = new widgets::Navigator(m_root.get());
    box->addWidget(navigator);
    // The sync service is one shared instance, so it gets this owner's client before the layout is
    // handed a pointer to it.
    RealtimeSyncService::instance().setClient(m_owner.client.get());
    m_layout = new MainLayout({}, &RealtimeSyncService::instance(), prefs);
    navigator->push(m_layout);
    theme::AppTheme::applyTo(m_root.get(), theme::AppTheme::light(), true);
    m_root->resize(1400, 900);
    m_root->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    // All three are needed before the first step: the layout is in this test's workspace, the
    // menu's lists have been read at least once, and the quote's entry exists. open() does not
    // wait for an entry, so starting earlier would fail at random.
    QTRY_VERIFY_WITH_TIMEOUT(m_layout->state()->workspace()->workspaceId() == std::optional<QString>(m_ws) &&
                                 m_layout->state()->recordTypes()->menuListsVersion() > 0 && m_layout->menu()->entry("Orçamento"),
                             kWaitMs);
    // Installed only once the window is up, so events that come while it opens are not held
    // against the steps.
    qApp->installEventFilter(&m_mouse);

    step("a quote for Ana, by keyboard", [&] { quote(); });
    step("its launch in three installments", [&] { launch(); });
    step("the ledger: the first installment marked paid", [&] { ledger(); });
    step("the account's card and statement", [&] { accounts(); });
    step("the annual summary's chart", [&] { summary(); });
    step("the financial report", [&] { report(); });
    step("the calendar's month", [&] { calendar(); });
    step("a workflow run moved on the kanban", [&] { kanban(); });
    step("the dashboard's running service", [&] { dashboard(); });
    step("a service order of three items, its date and time picked by keys", [&] { order(); });
    step("a field of the order moved up in the designer", [&] { reorder(); });
    step("an archived run reopened from the runs list", [&] { reopen(); });
    step("help and a support ticket", [&] { helpAndSupport(); });
    step("the template explorer", [&] { templates(); });

    qApp->removeEventFilter(&m_mouse);
    QCOMPARE(m_mouse.events, 0);
  }

  void cleanupTestCase() {
    // week() removes the filter itself, but a check that fails earlier returns before that line.
    // Removing a filter that is not installed does nothing, so calling it twice does no harm.
    qApp->removeEventFilter(&m_mouse);
    // The window goes while m_owner still lives, because the services were given its client as a
    // plain pointer.
    m_root.reset();
  }

 private:
  // Creates the quote the finance steps start from and leaves its editor open for launch(). The
  // save is judged by the record the editor holds afterwards, not by a message on the screen.
  void quote() {
    auto* editor = open<RecordInstanceScreen>("Orçamento");
    QVERIFY(editor);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->state()->isLoading() && editor->state()->typeLoaded(), kWaitMs);
    keyOn(editor->findChild<QWidget*>("newRecordButton"), Qt::Key_Space);
    // A new form has no selected record. This is checked so that a selected record after the save
    // can only be the one just stored.
    QTRY_VERIFY(editor->state()->selection()->showForm() && !editor->state()->selectedInstance());
    // The client: the link's press opens the picker; the search, Down and Enter choose.
    QWidget* link = nullptr;
    QTRY_VERIFY((link = waitShown<QWidget>("SearchableRelationshipField")));
    QVERIFY(pressAccessibly(link));
    auto* picker = waitShown<relations::RelationshipSelectionDialog>();
    QVERIFY(picker);
    QLineEdit* search = nullptr;
    QTRY_VERIFY((search = picker->findChild<QLineEdit*>()) && search->isVisible());
    typeOn(search, "Ana");
    auto* list = picker->findChild<QListView*>();
    // Waits until the search has narrowed the list to one row, so Down can land on nothing but
    // Ana's.
    QTRY_VERIFY(list && list->model()->rowCount() == 1);
    keyOn(search, Qt::Key_Down);
    // Enter goes to whatever holds the focus now, as a real key would, since Down may have moved
    // it from the search field to the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(valueOf(link), QStringLiteral("Ana Lima"), kWaitMs);
    // The value, typed.
    QLineEdit* value = editor->formPanel()->inputFor(m_quoteFields[1]);
    QVERIFY(value);
    typeOn(value, "1500,00");
    // Amounts are whole cents and the typed text uses the decimal comma: "1500,00" becomes 150000.
    QCOMPARE(editor->state()->form()->amount(m_quoteFields[1]), qint64(150000));
    keyOn(editor->formPanel()->saveButton(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(editor->state()->selectedInstance() && editor->state()->selectedInstance()->documentNumber,
                             kWaitMs);
    m_quoteId = editor->state()->selectedInstance()->id;
  }

  // Works on the quote that quote() left on the screen and opens nothing itself. The result is
  // checked in the stored rows, so a dialog that closes without launching does not pass.
  void launch() {
    auto* editor = content<RecordInstanceScreen>();
    QVERIFY(editor);
    QWidget* chip = nullptr;
    QTRY_VERIFY((chip = waitShown<QWidget>("financeChip")));
    keyOn(chip, Qt::Key_Space);
    QVERIFY(pickFromMenu(waitShown<widgets::PopupMenu>("financeMenu"), "Lançar Financeiro"));
    auto* dialog = waitShown<finance_launch::LaunchTransactionDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->state()->isLoading(), kWaitMs);
    // The account is expected to be filled in already; no key is sent to choose it.
    QCOMPARE(valueOf(dialog->findChild<QWidget*>("launchAccount")), QStringLiteral("Caixa"));
    // "Parcelada" by the arrow key, three installments typed.
    keyOn(dialog->findChild<QWidget*>("launchMode"), Qt::Key_Right);
    QCOMPARE(valueOf(dialog->findChild<QWidget*>("launchMode")), QStringLiteral("Parcelada"));
    auto* total = dialog->findChild<widgets::InputField*>("launchTotalInstallments");
    QVERIFY(total && total->isVisible());
    typeOn(total->lineEdit(), "3");
    // Splitting must leave the total alone: three installments still make 150000 cents.
    QCOMPARE(dialog->state()->lines().total(), qint64(150000));
    // Closing may delete the dialog or just hide it. The guarded pointer covers both, where the
    // plain one could be left dangling.
    QPointer<finance_launch::LaunchTransactionDialog> guard(dialog);
    keyOn(dialog->confirmButton(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), kWaitMs);
    const QJsonArray rows = await(m_owner.client->from("financial_transactions")
                                      .select("amount")
                                      .eq("workspace_id", m_ws)
                                      .eq("type", "entrada")
                                      .execute())
                                .toArray();
    QCOMPARE(rows.size(), 3);
    // Added in whole cents, so no rounding can hide a cent lost in the split. Three parts of 50000
    // give back 150000.
    qint64 sum = 0;
    for (const QJsonValue& r : rows) sum += money::readStoredCents(r.toObject().value("amount").toVariant().toString());
    QCOMPARE(sum, qint64(150000));
  }

  void ledger() {
    auto* ledger = open<TransactionsScreen>("Transações");
    QVERIFY(ledger);
    // Both are asked, because a screen that has not begun its first read is not loading either and
    // would look ready while empty.
    QTRY_VERIFY_WITH_TIMEOUT(ledger->state()->loads().loadedOnce() && !ledger->state()->loads().loading(), kWaitMs);
    QTableView* table = ledger->tableView();
    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(table)->tableInterface();
    QVERIFY(cells);
    int first = -1;
    // The lambda is called again at every try, so it looks at the rows as they are at that moment.
    // The cell is matched by the name a reader hears, which tells installment 1 from the other
    // two.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (int r = 0; r < ledger->model()->rowCount(); ++r)
            if (cells->cellAt(r, LedgerModel::Badges)->text(QAccessible::Name) == "Entrada, parcela 1 de 3") first = r;
          return first >= 0;
        }(),
        kWaitMs);
    const qint64 paidBefore = ledger->state()->rows().figures().paidIncome();
    // The table's row number is used as the index into the filtered rows, so it has to be read
    // before the change can reorder or reload them.
    const qint64 amount = ledger->state()->filtered().at(first).amountCents;
    focusOn(table);
    QTest::keyClick(table, Qt::Key_Home);
    for (int i = 0; i < first; ++i) QTest::keyClick(table, Qt::Key_Down);
    // Confirms that the arrows ended on the wanted row, since the menu opened next acts on the
    // current one.
    QCOMPARE(table->currentIndex().row(), first);
    // Shift+F10 is the usual keyboard way to a row's context menu.
    QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(pickFromMenu(waitShown<widgets::PopupMenu>("ledgerRowMenu"), "Marcar como efetivado"));
    auto* picker = waitShown<widgets::AppDialog>("paidDatePicker");
    QVERIFY(picker);
    // The proposed date is accepted as it stands. summary() later looks for the amount in the
    // current month, so picking another date here would break it.
    QWidget* ok = nullptr;
    for (auto* b : picker->findChildren<QAbstractButton*>())
      if (b->text() == "OK" && b->isVisible()) ok = b;
    keyOn(ok, Qt::Key_Space);
    // Compared as a rise over the figure read before, by exactly this installment. Nothing is
    // assumed about what was already paid.
    QTRY_COMPARE_WITH_TIMEOUT(ledger->state()->rows().figures().paidIncome(), paidBefore + amount, kWaitMs);
    // Kept only after the ledger shows the change, so the later steps compare with an amount known
    // to be recorded.
    m_paidCents = amount;
  }
  // Cents of the installment marked paid, zero until ledger() succeeds. The account's card, the
  // annual chart, the report and the calendar are all checked against it.
  qint64 m_paidCents = 0;

  void accounts() {
    auto* accounts = open<AccountsScreen>("Contas");
    QVERIFY(accounts);
    QWidget* card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (QWidget* c : accounts->findChildren<QWidget*>("accountCard"))
            if (c->isVisible() && c->accessibleName() == "Caixa") card = c;
          return card != nullptr;
        }(),
        kWaitMs);
    // The balance is the paid installment alone: the two still open must not count, and the
    // account was stored without any opening amount.
    QCOMPARE(valueOf(card), money::formatMoney(m_paidCents));
    keyOn(card, Qt::Key_Return);
    AccountDetailsScreen* statement = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((statement = waitShown<AccountDetailsScreen>()), kWaitMs);
    // Back to the menu by the statement's "Voltar".
    QAbstractButton* back = nullptr;
    // Found by its accessible name instead of its text, so a button that shows only an icon is
    // found as well.
    for (auto* b : statement->findChildren<QAbstractButton*>())
      if (b->isVisible() && QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name) == "Voltar") back = b;
    QVERIFY(back);
    // Going back may delete the statement or hide it, and either one ends the wait.
    QPointer<AccountDetailsScreen> shownStatement(statement);
    keyOn(back, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!shownStatement || !shownStatement->isVisible(), kWaitMs);
  }

  void summary() {
    auto* summary = open<AnnualSummaryScreen>("Resumo");
    QVERIFY(summary);
    QTRY_VERIFY_WITH_TIMEOUT(!summary->state()->loading(), kWaitMs);
    // The namespace `summary` can still be named here although the method and the local variable
    // share its name: before `::` the compiler looks only for namespaces and types.
    summary::MonthlyBarChart* chart = nullptr;
    QTRY_VERIFY((chart = summary->findChild<summary::MonthlyBarChart*>()));
    const QStringList months = valueOf(chart).split('\n');
    QCOMPARE(months.size(), 12);
    QVERIFY2(months.at(QDate::currentDate().month() - 1).contains(money::formatMoney(m_paidCents)),
             qPrintable(months.join(" | ")));
  }

  // Reaches the report by a button on the ledger, so the ledger is opened again first.
  void report() {
    auto* ledger = open<TransactionsScreen>("Transações");
    QVERIFY(ledger);
    QAbstractButton* button = nullptr;
    QTRY_VERIFY([&] {
      for (auto* b : ledger->findChildren<QAbstractButton*>())
        if (b->isVisible() && QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name) == "Relatório PDF")
          button = b;
      return button != nullptr;
    }());
    keyOn(button, Qt::Key_Space);
    FinancialReportScreen* report = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((report = content<FinancialReportScreen>()), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!report->state()->loading(), kWaitMs);
    // The preview is waited for apart from the loading flag, since the income below means nothing
    // until entries have been counted.
    QTRY_VERIFY_WITH_TIMEOUT(report->state()->preview().count > 0, kWaitMs);
    // A lower bound, so the check holds whether or not the report's period takes in more income
    // than the paid installment.
    QVERIFY(report->state()->preview().income >= m_paidCents);
  }

  void calendar() {
    auto* page = open<calendar_ui::CalendarScreen>("Calendário");
    QVERIFY(page);
    QWidget* month = page->calendarView()->monthWidget();
    // Either text proves that the month has its entries: the paid amount or the client's name.
    QTRY_VERIFY_WITH_TIMEOUT(
        valueOf(month).contains(money::formatMoney(m_paidCents)) || valueOf(month).contains("Ana Lima"), kWaitMs);
    // The month walked day by day into the next one, a reader's focus on each day reached, and
    // the last one opened by Return.
    calendar_ui::CalendarView* view = page->calendarView();
    QCOMPARE(view->view(), calendar_ui::CalendarView::View::Month);
    focusOn(month);
    const QLocale ptBr(QLocale::Portuguese, QLocale::Brazil);
    QDate day = view->displayDate();
    // Counted from day 1, so month lengths and the turn of the year need no care: from any day in
    // December it gives January 1.
    const QDate next = QDate(day.year(), day.month(), 1).addMonths(1);
    // One key for each day up to and including the first of next month: from January 30 it takes
    // two, to the 31st and then to February 1. Every stop is checked, so a skipped or repeated day
    // is caught where it happens.
    while (day < next) {
      QTest::keyClick(month, Qt::Key_Right);
      day = day.addDays(1);
      QCOMPARE(view->displayDate(), day);
      QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(month)->focusChild();
      QVERIFY(focused);
      // Only the start is compared, which leaves room for the day's entries after the date. In the
      // pattern 'de' is quoted, as a bare d would be replaced by the day number.
      QVERIFY2(focused->text(QAccessible::Name).startsWith(ptBr.toString(day, "dddd, d 'de' MMMM")),
               qPrintable(focused->text(QAccessible::Name)));
    }
    // The walk has crossed into the next month, so the page's title must have followed it.
    QVERIFY2(page->shownPeriod().contains(ptBr.toString(next, "MMMM"), Qt::CaseInsensitive),
             qPrintable(page->shownPeriod()));
    keyOn(month, Qt::Key_Return);
    QCOMPARE(page->state()->selectedDate.date(), next);
  }

  // Starts a run for Ana through the service, then moves it by a card's accessible action. It
  // leaves the run active at index 1, which the dashboard step needs.
  void kanban() {
    WorkflowService flows(m_owner.client.get());
    const auto client = await(flows.getEntityInstance(m_client));
    QVERIFY(client);
    const WorkflowExecutionRow run = await(flows.startWorkflowExecution(*client, m_flow, m_ws));
    m_runId = run.id;
    auto* screen = open<workflows::WorkflowsScreen>("Fluxo de Trabalho");
    QVERIFY(screen);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->lists()->isLoading(), kWaitMs);
    // Set on the state directly, not by keys: it limits the screen to this test's workflow before
    // the board is opened.
    screen->state()->onWorkflowFilterChanged(m_flow);
    keyOn(screen->kanbanToggle(), Qt::Key_Space);
    workflows::WorkflowKanbanBoard* board = nullptr;
    // The board may not exist until the toggle has been handled, so its pointer is fetched again
    // at each try.
    QTRY_VERIFY_WITH_TIMEOUT((board = screen->board()) && !board->state()->loading(), kWaitMs);
    QAccessibleInterface* card = nullptr;
    // The cards are reached as accessible children of the list views, as a reader reaches them.
    // Empty children are skipped, since the lists can change while they are read.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (auto* view : board->findChildren<workflows::KanbanCardView*>()) {
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
            for (int i = 0; i < list->childCount(); ++i)
              if (list->child(i) && list->child(i)->text(QAccessible::Name).contains("Ana Lima")) card = list->child(i);
          }
          return card != nullptr;
        }(),
        kWaitMs);
    card->actionInterface()->doAction(QStringLiteral("Mover para a próxima etapa"));
    // The step's quote is concluded on the way: its dialog, answered by keyboard, without a
    // second launch.
    QAbstractButton* conclude = nullptr;
    // Searched under every shown window, because the dialog is not part of the board.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (auto* b : shown<QAbstractButton>())
            if (b->text() == "Concluir Etapa") conclude = b;
          return conclude != nullptr;
        }(),
        kWaitMs);
    // Space flips the option, so it is sent only if the option is on; sent to one that is off, it
    // would ask for the launch. If there is no such option, the loop does nothing.
    for (auto* b : conclude->window()->findChildren<QAbstractButton*>())
      if (b->isVisible() && b->isCheckable() && b->isChecked() &&
          QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name).contains("Lançar transação financeira"))
        keyOn(b, Qt::Key_Space);
    keyOn(conclude, Qt::Key_Space);
    // Each try asks the backend again, so the move from index 0 to 1 is proved in the stored run
    // and not just on the board.
    QTRY_COMPARE_WITH_TIMEOUT(await(flows.getExecution(run.id))->currentStepIndex, 1, kWaitMs);
  }

  void dashboard() {
    auto* dash = open<DashboardScreen>("Início");
    QVERIFY(dash);
    QTRY_VERIFY_WITH_TIMEOUT(!dash->state()->loading(), kWaitMs);
    // The running service's row, read by its client and service, opens the run by Enter.
    QWidget* row = nullptr;
    // There is a row only if the run started in kanban() is still active; reopen() archives it
    // later.
    QTRY_VERIFY_WITH_TIMEOUT((row = waitShown<QWidget>("workflowRow")), kWaitMs);
    const QString name = QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name);
    QVERIFY2(name.startsWith("Ana Lima, Atendimento"), qPrintable(name));
    keyOn(row, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(content<workflows::WorkflowsScreen>(), kWaitMs);
  }

  // The picker field (a date, a time) of the order's field `id`.
  static QLineEdit* pickerFieldOf(QWidget* editor, qint64 id) {
    // The field's id is carried in a dynamic property of the line edit. An edit without the
    // property reads as 0 and is passed over when a real id is sought.
    for (auto* edit : editor->findChildren<QLineEdit*>())
      if (edit->isVisible() && edit->property("pickerField").toLongLong() == id) return edit;
    return nullptr;
  }

  // Fills in and saves an order with each kind of picker: stock items, date and time. The editor
  // stays open, because reorder() starts from it.
  void order() {
    auto* editor = open<RecordInstanceScreen>("Ordem de Serviço");
    QVERIFY(editor);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->state()->isLoading() && editor->state()->typeLoaded(), kWaitMs);
    keyOn(editor->findChild<QWidget*>("newRecordButton"), Qt::Key_Space);
    QTRY_VERIFY(editor->state()->selection()->showForm() && !editor->state()->selectedInstance());
    // Three items ticked in the stock picker by Space, added by its button.
    relations::StockableRelationshipFieldWidget* items = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((items = waitShown<relations::StockableRelationshipFieldWidget>()), kWaitMs);
    keyOn(items->addButton(), Qt::Key_Space);
    auto* picker = waitShown<relations::StockableSelectionDialog>();
    QVERIFY(picker);
    QListView* list = picker->listView();
    // Three rows are the three products stored by initTestCase. Walking the list before they are
    // all there would tick the wrong ones.
    QTRY_VERIFY_WITH_TIMEOUT(!picker->state()->isLoading() && list->model()->rowCount() == 3, kWaitMs);
    focusOn(list);
    QTest::keyClick(list, Qt::Key_Home);
    for (int row = 0; row < 3; ++row) {
      // The row is checked before Space, as ticking one row twice would clear it again. After the
      // last row the extra Down has nowhere to go.
      QCOMPARE(list->currentIndex().row(), row);
      QTest::keyClick(list, Qt::Key_Space);
      QTRY_VERIFY2(QAccessible::queryAccessibleInterface(list)->child(row)->state().checked,
                   qPrintable(QStringLiteral("%1 selected").arg(picker->state()->selected().size())));
      QTest::keyClick(list, Qt::Key_Down);
    }
    QPointer<relations::StockableSelectionDialog> shownPicker(picker);
    keyOn(picker->addButton(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!shownPicker || !shownPicker->isVisible(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(items->state()->items().size(), 3, kWaitMs);
    // Having three items is not enough to go on: the quantities are typed into their inputs, so
    // the read must have ended and all three inputs must exist.
    QTRY_VERIFY_WITH_TIMEOUT(!items->state()->isReading() && items->quantityInputs().size() == 3, kWaitMs);
    // Each quantity found by the name of its row, as a reader finds it, and typed.
    const QList<std::pair<QString, QString>> quantities{
        {QStringLiteral("Parafuso 6 mm"), QStringLiteral("12")},
        {QStringLiteral("Bucha 6"), QStringLiteral("12")},
        {QStringLiteral("Arruela"), QStringLiteral("24")}};
    for (const auto& [item, typed] : quantities) {
      QLineEdit* quantity = nullptr;
      // Matched by name because the order of the rows is not assumed. None of the three product
      // names begins with another, so each fits one input only.
      for (QLineEdit* input : items->quantityInputs())
        if (QAccessible::queryAccessibleInterface(input)->text(QAccessible::Name).startsWith("Quantidade de " + item))
          quantity = input;
      QVERIFY2(quantity, qPrintable(item));
      typeOn(quantity, typed);
    }
    QList<double> typed;
    for (const RelatedItemWithValue& item : items->state()->items()) typed << item.quantity.value_or(0);
    // Sorted first, so the check does not depend on the order of the items. A missing quantity
    // counts as 0 and makes the comparison fail.
    std::sort(typed.begin(), typed.end());
    QCOMPARE(typed, (QList<double>{12, 12, 24}));
    // The date: the picker opens on today, Right moves a day, Enter picks it.
    QLineEdit* date = pickerFieldOf(editor, m_orderFields[2]);
    QVERIFY(date);
    keyOn(date, Qt::Key_Return);
    QCalendarWidget* calendar = nullptr;
    QTRY_VERIFY((calendar = waitShown<QCalendarWidget>("datePickerCalendar")));
    // The keys go to the focused widget, which lies inside the calendar and is not the calendar
    // itself. Sent before the focus had moved there, they would reach the field behind it.
    QTRY_VERIFY(calendar->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const QDate tomorrow = QDate::currentDate().addDays(1);
    QTRY_COMPARE(editor->state()->form()->text(m_orderFields[2]), tomorrow.toString("dd/MM/yyyy"));
    // The time: typed into the picker from the focus it opens with, taken by Enter.
    QLineEdit* time = pickerFieldOf(editor, m_orderFields[3]);
    QVERIFY(time);
    keyOn(time, Qt::Key_Return);
    // Nothing is cleared before typing, unlike in typeOn, so the digits must not be sent until the
    // time editor itself has the focus.
    QTRY_VERIFY(waitShown<QTimeEdit>("timePickerEdit") && QApplication::focusWidget() == waitShown<QTimeEdit>("timePickerEdit"));
    QTest::keyClicks(QApplication::focusWidget(), "10:30");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(editor->state()->form()->text(m_orderFields[3]), QStringLiteral("10:30"));
    keyOn(editor->formPanel()->saveButton(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(editor->state()->selectedInstance() && editor->state()->selectedInstance()->documentNumber,
                             kWaitMs);
  }

  // Must follow order(), whose editor it takes from the layout. The new order is checked in the
  // list, then in what a reader is told, and at last in the stored type.
  void reorder() {
    auto* editor = content<RecordInstanceScreen>();
    QVERIFY(editor);
    keyOn(editor->findChild<QWidget*>("editTemplateButton"), Qt::Key_Space);
    MyObjectsScreen* designer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((designer = waitShown<MyObjectsScreen>()) && designer->fieldList() &&
                                 designer->fieldList()->rowCount() >= 4,
                             kWaitMs);
    // Position of the field in the designer's present order, read afresh at each call, or -1.
    // Items that are not custom fields take up a position but never match.
    auto indexOf = [&](const QString& name) {
      const QList<CanvasItem>& fields = designer->state()->canvas().fieldItems();
      for (int i = 0; i < fields.size(); ++i)
        if (const auto* f = std::get_if<CustomField>(&fields.at(i)); f && f->name == name) return i;
      return -1;
    };
    const int hour = indexOf("Hora");
    // This also fails if both fields are missing: each index would then be -1, and -1 is not -2.
    QCOMPARE(indexOf("Data"), hour - 1);
    // Alt+Up on the "Hora" card's edit button: the card moves above "Data", the keyboard stays
    // on its button, which tells the new place.
    // The card as shown now: the designer builds its list again as its reads come back.
    QPointer<QWidget> edit;
    // The button is looked up again at every try, so a list rebuilt between two tries can't leave
    // the test holding an old card.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          QWidget* row = designer->fieldList() ? designer->fieldList()->rowAt(hour) : nullptr;
          edit = row ? row->findChild<QWidget*>("editField") : nullptr;
          return edit && edit->isVisible() && designer->fieldList()->isVisible();
        }(),
        kWaitMs);
    QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name), QStringLiteral("Editar campo Hora"));
    // Success is tested before any key is sent, because a second Alt+Up would carry the card one
    // place too far. The key goes only to a button without focus: while it keeps the focus a press
    // is taken to be on its way, and if the list is rebuilt the button is found again and pressed
    // anew.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          if (indexOf("Hora") == hour - 1) return true;
          QWidget* row = designer->fieldList() ? designer->fieldList()->rowAt(hour) : nullptr;
          if (!edit || !edit->isVisible()) edit = row ? row->findChild<QWidget*>("editField") : nullptr;
          if (edit && edit->isVisible() && !edit->hasFocus()) keyOn(edit, Qt::Key_Up, Qt::AltModifier);
          return indexOf("Hora") == hour - 1;
        }(),
        kWaitMs);
    QCOMPARE(indexOf("Data"), hour);
    QTRY_COMPARE(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name),
                 QStringLiteral("Editar campo Hora"));
    // Positions are told from 1 and indexes run from 0, so the new index hour - 1 is read as
    // position `hour`. With "Hora" moved from index 3 to 2 among four rows, it is "Posição 3 de
    // 4".
    QCOMPARE(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Description),
             QStringLiteral("Posição %1 de %2").arg(hour).arg(designer->fieldList()->rowCount()));
    QPointer<MyObjectsScreen> shownDesigner(designer);
    keyOn(designer->saveButton(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!shownDesigner || !shownDesigner->isVisible(), kWaitMs);
    // Read back from the backend, so the check covers what was saved and not what the closed
    // designer showed.
    const QString order = QString::fromUtf8(
        QJsonDocument(await(m_owner.client->from("custom_entities").select("field_order").eq("id", m_orderType).single())
                          .toObject()
                          .value("field_order")
                          .toArray())
            .toJson(QJsonDocument::Compact));
    // The position of the id in the JSON text, which gives the order however the entries are
    // written. A missing id gives -1, and the check below fails if either of the two is missing.
    const auto at = [&](qint64 id) { return order.indexOf(QString::number(id)); };
    QVERIFY2(at(m_orderFields[3]) >= 0 && at(m_orderFields[3]) < at(m_orderFields[2]), qPrintable(order));
  }

  void reopen() {
    WorkflowService flows(m_owner.client.get());
    // Archived through the service before the screen is opened, so that the screen finds the run
    // already archived.
    await(flows.archiveExecution(m_runId));
    auto* screen = open<workflows::WorkflowsScreen>("Fluxo de Trabalho");
    QVERIFY(screen);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->lists()->isLoading(), kWaitMs);
    // The screen may come up as the kanban that an earlier step chose. The toggle is pressed only
    // then, since pressing it in the list would switch to the board.
    if (screen->state()->selection()->isKanban()) keyOn(screen->kanbanToggle(), Qt::Key_Space);
    QTRY_VERIFY(!screen->state()->selection()->isKanban());
    QWidget* archived = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((archived = waitShown<QWidget>("chevronArchived")), kWaitMs);
    keyOn(archived, Qt::Key_Space);
    QTRY_VERIFY(screen->state()->selection()->showArchived());
    QListView* list = screen->listView();
    int row = -1;
    // A hidden list counts as having no rows. The client is looked for in both the accessible and
    // the displayed text, as either may carry the name.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (int r = 0; list->isVisible() && r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data(Qt::AccessibleTextRole).toString().contains("Ana Lima") ||
                list->model()->index(r, 0).data().toString().contains("Ana Lima"))
              row = r;
          return row >= 0;
        }(),
        kWaitMs);
    // The row's ↻ is among its actions for a reader, with its keys; Ctrl+R on the row runs it.
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(list)->child(row);
    QVERIFY(item && item->actionInterface());
    QVERIFY(item->actionInterface()->actionNames().contains("Reabrir atendimento"));
    focusOn(list);
    QTest::keyClick(list, Qt::Key_Home);
    for (int r = 0; r < row; ++r) QTest::keyClick(list, Qt::Key_Down);
    // Ctrl+R acts on the current row, so the walk has to have ended on Ana's.
    QCOMPARE(list->currentIndex().row(), row);
    QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
    // Asks the backend until the run is no longer archived, so a change on the screen alone is not
    // enough.
    QVERIFY(QTest::qWaitFor([&] { return !await(flows.getExecution(m_runId))->isArchived; }, kWaitMs));
    // Reopening must also take the list away from the archived runs.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->selection()->showArchived(), kWaitMs);
  }

  // Goes from help to support by the button in the wiki, then files a ticket. The end is the
  // state's success flag, which is waited for as long as a backend answer may take.
  void helpAndSupport() {
    auto* wiki = open<WikiScreen>("Ajuda e Tutoriais");
    QVERIFY(wiki);
    keyOn(wiki->findChild<QWidget*>("wikiSupportButton"), Qt::Key_Space);
    SupportScreen* support = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((support = content<SupportScreen>()), kWaitMs);
    keyOn(support->findChild<QWidget*>("supportChip:bug"), Qt::Key_Space);
    QCOMPARE(support->state()->selectedType(), SupportTicketType::bug);
    typeOn(support->titleField(), "Parcela sumiu do extrato");
    focusOn(support->descriptionField());
    QTest::keyClicks(support->descriptionField(), "Lancei o pedido em 3 parcelas e a segunda sumiu.");
    keyOn(support->submitButton(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(support->state()->submitSuccess(), kWaitMs);
  }

  void templates() {
    auto* explorer = open<templates::TemplateExplorerScreen>("Templates");
    QVERIFY(explorer);
    QListView* list = nullptr;
    // More than one row is needed, because the step moves down to the row after the chosen one.
    // The rows rest on the templates loaded in initTestCase.
    QTRY_VERIFY_WITH_TIMEOUT(
        (list = explorer->findChild<QListView*>("templateList")) && list->isVisible() && list->model()->rowCount() > 1,
        kWaitMs);
    // The chosen template is told; the arrows walk the rows, each read by its name.
    QVERIFY(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description).startsWith("Selecionado."));
    focusOn(list);
    // The walk starts from the row already chosen, whichever it is, so the step does not depend on
    // the order of the templates.
    const int from = list->currentIndex().row();
    // One template is chosen: the rows read as radio buttons, the chosen one on.
    QAccessibleInterface* chosen = QAccessible::queryAccessibleInterface(list)->child(from);
    QCOMPARE(chosen->role(), QAccessible::RadioButton);
    QVERIFY(chosen->state().checked);
    // Down moves the cursor without choosing, which is why the description below must stop saying
    // that the row is selected.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), from + 1);
    // The description follows the cursor: the row reached, not the one chosen before.
    QVERIFY(!QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description).startsWith("Selecionado"));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(list)->child(from + 1);
    QVERIFY(row);
    QCOMPARE(row->text(QAccessible::Name), list->currentIndex().data().toString());
  }
};

// Creates the QApplication and runs the class, so no widget may be made before its slots are
// called. The moc file is included because a class with Q_OBJECT declared in a .cpp needs its
// generated code in the same file.
QTEST_MAIN(KeyboardWeekTest)
#include "keyboard_week_test.moc"
