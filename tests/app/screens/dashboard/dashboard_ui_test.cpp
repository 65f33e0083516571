// The start screen offscreen against localbase on a seeded workspace, in the time zone of São
// Paulo: the layouts and the stat cards at their switch widths, badges and cards with values
// hidden, the popup settling an overdue payment, quick transactions and events as stored, the
// new-service flow and the record editor dialog. Screenshots under build/screenshots.
#include <QtTest>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QVBoxLayout>

#include <ctime>

#include "app_services_host.h"
#include "app_warnings.h"
#include "checked_wait.h"
#include "models/json_read.h"
#include "models/rows/calendar.h"
#include "network_idle.h"
#include "onboarding_harness.h"
#include "screens/dashboard/dashboard_dialogs.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_widgets.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/calendar/calendar_service.h"
#include "services/records/records_gateway.h"
#include "switchable_proxy.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/segmented_choice.h"

using namespace brivanta;
using namespace sync_test;
using namespace onboarding_test;

namespace {

// Gives a date as year-month-day, such as "2026-01-01", the form in which the tests write the due
// and payment dates and compare the payment date read back.
QString day(const QDate& d) { return d.toString("yyyy-MM-dd"); }

// A window holding only the dashboard, so its width is the window's.
struct DashWindow {
  // Owns the whole tree: the services and the dashboard are its children, so the raw pointers
  // below are valid just as long as this lives. The callbacks capture `this`, so a DashWindow must
  // stay where it was built and not be moved.
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  AppServices* services = nullptr;
  DashboardScreen* dash = nullptr;
  // Filled by the callbacks in the order they fire, one entry a call. The workflows entry carries
  // its id, as in "workflows:57", which tests parse or compare.
  QStringList log;

  DashWindow(User& user, const QString& ws, QSize size) {
    auto* box = new QVBoxLayout(root.get());
    box->setContentsMargins(0, 0, 0, 0);
    services = new AppServices(root.get());
    services->setBackend(user.client.get(), nullptr);
    services->attachTo(root.get());
    setDark(false);
    DashboardArgs args;
    args.workspaceId = ws;
    args.workspaceName = "Oficina Central";
    args.userFullName = "Ana Maria Lima";
    args.onOpenCalendar = [this] { log << "calendar"; };
    args.onOpenTransactions = [this] { log << "transactions"; };
    args.onOpenRecords = [this] { log << "records"; };
    args.onOpenFirstDocumentType = [this] { log << "documents"; };
    args.onOpenWorkflows = [this](qint64 id) { log << QString("workflows:%1").arg(id); };
    args.onOpenHelp = [this] { log << "help"; };
    args.onOpenTutorials = [this] { log << "tutorials"; };
    dash = new DashboardScreen(args, testing::servicesOver(user.client.get(), root.get()), root.get());
    box->addWidget(dash);
    // The size is set before the window is shown, so the layout is first chosen at the width the
    // test asked for, such as 699 for the mobile side of the switch.
    root->resize(size);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
  }
  void setDark(bool dark) { theme::AppTheme::applyTo(root.get(), theme::AppTheme::of(dark), true); }
  // Waits for the load instead of just reading a flag, and returns false when the time runs out,
  // so callers wrap it in QVERIFY. It needs a load that succeeds: the test with the backend away
  // watches the error widget instead.
  bool loaded() const {
    // Loaded, and the content built for it in place (a rebuild may still be queued).
    return QTest::qWaitFor(
        [this] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          // The flags alone are not enough: the state may be done while the scroll area still has
          // no content, or content without its stat cards. The tests look up parts straight
          // afterwards.
          return !dash->state()->loading() && !dash->state()->loadRunning() && content() &&
                 content()->findChild<QWidget*>("statsRow");
        },
        kBackendWaitMs);
  }
  // Null while the scroll area holds no widget, which is why the helpers below check it before
  // searching.
  QWidget* content() const { return dash->findChild<QScrollArea*>("dashboardScroll")->widget(); }
  // The current content's name; empty while a rebuild is queued and nothing is in place.
  QString contentName() const {
    QWidget* c = content();
    return c ? c->objectName() : QString();
  }
  // A child of the current content (old content waits for deletion).
  template <typename T = QWidget>
  T* part(const char* name) const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* c = content();
    return c ? c->findChild<T*>(name) : nullptr;
  }
  // The list follows the order of the child widgets, which the test of the stat card titles relies
  // on. With no content in place it is empty.
  QList<QWidget*> parts(const char* name) const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* c = content();
    return c ? c->findChildren<QWidget*>(name) : QList<QWidget*>();
  }
  template <typename T>
  T* dialog() const {
    // Finds the first descendant of type T whatever its object name. Where two dialogs share a
    // type, as the two choosers do, search by name instead. Stays null if none turns up within
    // five seconds.
    T* found = nullptr;
    testing::waitOrFail([&] { return (found = root->findChild<T*>()) != nullptr; }, 5000);
    return found;
  }
  // Changes the width and keeps the height. The second call delivers events that handling the
  // resize has itself posted; a layout switch may still take longer, so callers poll for its
  // result.
  void resizeTo(int width) {
    root->resize(width, root->height());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
  }
  bool shot(const QString& name) { return shelltest::saveShot(root.get(), name); }
};

// Empties the field first so that a prefilled value is not joined to the new text, then sends real
// key events, so the field's own handling of input runs as it would for a user.
void typeInto(widgets::InputField* field, const QString& text) {
  field->lineEdit()->clear();
  QTest::keyClicks(field->lineEdit(), text);
}

// A missing parent or label gives an empty string, so a comparison fails with a readable message
// and does not crash on a null pointer.
QString labelText(QWidget* w, const char* name) {
  auto* label = w ? w->findChild<QLabel*>(name) : nullptr;
  return label ? label->text() : QString();
}

}  // namespace

// Qt Test runs the slots in the order declared, over one backend and, for most of them, one
// workspace. The order matters: cardsShowTheSeededDay expects exact counts, and later tests pay an
// overdue item and add transactions and an event. A test that writes to the shared workspace
// belongs after it.
class DashboardUiTest : public QObject {
  Q_OBJECT
  std::optional<Backend> m_backend;
  QTemporaryDir m_dir;
  User m_ana;
  QString m_ws;
  QDate m_today;
  // Id of the overdue recurring payment, kept from the seeding so that the popup test can open
  // this very row and read it back.
  qint64 m_fixedOverdue = 0;

  // Reads the rows where one column equals a value, through the client and not the screen, so a
  // test checks what was stored and not what is displayed. Blocks until the answer is in.
  QJsonArray select(const QString& table, const QString& columns, const QString& key, const QVariant& value) {
    return await(m_ana.client->from(table).select(columns).eq(key, value).execute()).toArray();
  }

 private slots:
  void init() {
    // The tests that make the backend fail expect the failures to be logged.
    if (qstrcmp(QTest::currentTestFunction(), "unreachableBackendShowsAnErrorToRetry") != 0)
      apptest::failOnAppWarnings();
  }

  void initTestCase() {
    QVERIFY(prepareUiTest(m_backend));
    m_today = QDate::currentDate();
    m_ana = await(signUp(*m_backend));
    await(m_ana.client->from("profiles").update(QJsonObject{{"full_name", "Ana Maria Lima"}}).eq("id", m_ana.id).execute());
    m_ws = await(createWorkspace(m_ana, "Oficina Central"));
    RecordsGateway records(m_ana.client.get());
    // The client type has to exist first, since the record below refers to it by id. "Cliente
    // Alfa" is the client the new-service tests later pick from the chooser.
    const qint64 clientType = await(records.createDefaultClientEntity(m_ws));
    await(m_ana.client->from("entity_instances")
              .insert(QJsonObject{{"workspace_id", m_ws}, {"template_id", clientType},
                                  {"field_values", QJsonArray{"Cliente Alfa"}}})
              .execute());
    for (const char* name : {"Banco", "Caixa"})
      await(m_ana.client->from("financial_accounts").insert(QJsonObject{{"workspace_id", m_ws}, {"name", name}}).execute());
    // Builds one row without sending it. A payment date is set just for paid rows, and it is
    // today, so those count in the day's balance whatever else is due.
    auto tx = [&](const char* who, const char* type, double amount, QDate due, bool paid = false) {
      QJsonObject row{{"workspace_id", m_ws}, {"type", type},       {"amount", amount},
                      {"description", who},   {"due_date", day(due)}, {"is_paid", paid}};
      if (paid) row["payment_date"] = day(m_today);
      return row;
    };
    // Inserted on its own to get its id back. The recurring flag and the release date are there so
    // that the popup test can show that paying the item leaves both untouched.
    QJsonObject fixed = tx("Aluguel do galpão", "saida", 2500, m_today.addDays(-3));
    fixed["is_fixed"] = true;
    fixed["release_date"] = "2026-01-01";
    m_fixedOverdue = json::toInt64(
        await(m_ana.client->from("financial_transactions").insert(fixed).select("id").single()).toObject()["id"]);
    // With the rent above, these give the figures the cards test expects: two overdue (2500 +
    // 320.40), two due today (1800 + 149.90), two upcoming (in one and three days), and a paid
    // balance of 150 - 50 = 100. Changing an amount or a date here means changing those
    // expectations.
    QJsonArray rows{tx("Conta de luz", "saida", 320.4, m_today.addDays(-1)),
                    tx("Serviço Beta", "entrada", 1800, m_today),
                    tx("Internet", "saida", 149.9, m_today),
                    tx("Parcela Gama", "entrada", 640, m_today.addDays(1)),
                    tx("Fornecedor", "saida", 980, m_today.addDays(3)),
                    tx("Venda balcão", "entrada", 150, m_today, true),
                    tx("Café", "saida", 50, m_today, true)};
    await(m_ana.client->from("financial_transactions").insert(rows, false).execute());
    await(m_ana.client->from("workflows")
              .insert(QJsonObject{{"workspace_id", m_ws}, {"name", "Instalação"}, {"description", "Visita e montagem"},
                                  {"steps", QJsonArray{}}})
              .execute());
    // Built as local time and stored as UTC: 09:00 in São Paulo, three hours behind, goes out as
    // 12:00. The agenda has to turn it back to place the meeting after the untimed payments.
    const QDateTime nine(m_today, QTime(9, 0));
    await(m_ana.client->from("calendar_events")
              .insert(QJsonObject{{"workspace_id", m_ws},
                                  {"title", "Reunião com fornecedor"},
                                  {"start_time", nine.toUTC().toString(Qt::ISODateWithMs)},
                                  {"end_time", nine.addSecs(3600).toUTC().toString(Qt::ISODateWithMs)},
                                  {"is_all_day", false}})
              .execute());
  }

  void mainLayoutShowsTheDashboard() {
    // Uses the whole main layout and not a bare DashWindow, because the callback under test is the
    // one the layout supplies.
    Harness h(m_ana, m_dir.filePath("ana.ini"));
    QVERIFY(h.ready());
    auto* dash = h.waitContent<DashboardScreen>();
    QVERIFY(dash);
    QCOMPARE(dash->arguments().workspaceId, m_ws);
    QTRY_VERIFY_WITH_TIMEOUT(!dash->state()->loading(), kBackendWaitMs);
    // The stat card's tap asks the layout for the workflows view.
    dash->arguments().onOpenWorkflows(0);
    QTRY_COMPARE(h.state()->navigation()->effectiveView(), int(screens::MainLayoutState::Workflows));
  }

  void layoutsSwitchAtTheirWidths() {
    // One pixel below the switch: 699 is still mobile and 700 is already desktop. Testing both
    // sides pins the limit exactly, so a comparison changed from < to <= would show.
    DashWindow w(m_ana, m_ws, {699, 900});
    QVERIFY(w.loaded());
    QTRY_COMPARE(w.contentName(), "dashboardMobile");
    QVERIFY(w.part("mobileGreeting"));
    QVERIFY(w.part("alertBanner"));
    QVERIFY(w.part("statsRow")->property("compact").toBool());
    w.resizeTo(700);
    QTRY_COMPARE(w.contentName(), "dashboardDesktop");
    QVERIFY(w.part("dashboardHeader"));
    QVERIFY(!w.part("alertBanner"));
    // The stat cards have a switch of their own inside the desktop layout: from 700 to 775 the row
    // is still compact, and from 776 it is not.
    w.resizeTo(775);
    QTRY_VERIFY(w.part("statsRow")->property("compact").toBool());
    w.resizeTo(776);
    QTRY_VERIFY(!w.part("statsRow")->property("compact").toBool());

    w.resizeTo(1280);
    QTRY_VERIFY(w.part("dashboardHeader"));
    QVERIFY(w.shot("dashboard_wide_light"));
    w.setDark(true);
    QVERIFY(w.shot("dashboard_wide_dark"));
    w.resizeTo(420);
    QTRY_COMPARE(w.contentName(), "dashboardMobile");
    QVERIFY(w.shot("dashboard_narrow_dark"));
    w.setDark(false);
    QVERIFY(w.shot("dashboard_narrow_light"));
  }

  void cardsShowTheSeededDay() {
    DashWindow w(m_ana, m_ws, {1280, 900});
    QVERIFY(w.loaded());
    DashboardState* s = w.dash->state();
    // The overdue pair is the rent and the power bill, the pair due today is Beta and Internet,
    // and the upcoming pair is Gama and Fornecedor. The two rows already paid fall in none of
    // these lists.
    QCOMPARE(s->money().overdue().size(), 2);
    QCOMPARE(s->money().dueToday().size(), 2);
    QCOMPARE(s->money().upcoming().size(), 2);
    // Money is held in whole cents: 150,00 received less 50,00 spent is 10000.
    QCOMPARE(s->money().todayIncome() - s->money().todayExpense(), qint64(10000));
    QCOMPARE(s->money().dueToday().first().description.value_or(""), "Serviço Beta");  // the larger first
    // The amounts use no-break spaces, after "R$" and before "mil"; an ordinary space in the
    // expected text would not match.
    const QString nb(QChar(0x00A0));
    // 2500 + 320.40 = 2820.40, shortened to 2,82 thousand. Likewise below, 1800 + 149.90 =
    // 1949.90, rounded to 1,95 thousand.
    QCOMPARE(labelText(w.part("overdueBadge"), "badgeText"), "2 em atraso · R$" + nb + "2,82" + nb + "mil");
    QCOMPARE(labelText(w.part("dueTodayBadge"), "badgeText"), "2 vencem hoje · R$" + nb + "1,95" + nb + "mil");
    // Today's agenda: the two payments (untimed) before the 09:00 meeting.
    QStringList today;
    for (const auto& item : s->agenda().todayAgenda()) today << item.title.value_or("");
    QCOMPARE(today, (QStringList{"Serviço Beta", "Internet", "Reunião com fornecedor"}));
    // Tomorrow holds Gama alone. The week list starts after tomorrow, so it holds just Fornecedor,
    // due in three days, and does not repeat Gama.
    QCOMPARE(s->agenda().tomorrowAgenda().size(), 1);
    QCOMPARE(s->agenda().weekAgenda().size(), 1);

    // Values hidden: no overdue card or badge, every figure masked, the short due text.
    w.dash->toggleHideValues();
    QTRY_VERIFY(!w.part("overdueBadge"));
    QCOMPARE(labelText(w.part("dueTodayBadge"), "badgeText"), "vencem hoje");
    // Collecting the titles while checking the masks proves two things at once: no shown card
    // leaks a figure, and the overdue card is gone, since the full list is compared below.
    QStringList titles;
    for (QWidget* card : w.parts("statCard")) {
      titles << card->property("title").toString();
      QCOMPARE(labelText(card, "statValue"), QString("• • • •"));
      QCOMPARE(labelText(card, "statSubtitle"), QString("• • •"));
    }
    QCOMPARE(titles, (QStringList{"Saldo do Dia", "Em Andamento", "Vencem Hoje"}));
    for (QWidget* amount : w.content()->findChildren<QLabel*>("finRowAmount"))
      QCOMPARE(static_cast<QLabel*>(amount)->text(), QString("• • •"));
    QVERIFY(w.shot("dashboard_hidden_wide"));
    w.resizeTo(420);
    QTRY_COMPARE(w.contentName(), "dashboardMobile");
    QVERIFY(!w.part("overdueChip"));
    QVERIFY(w.part("dueTodayChip"));
    QVERIFY(w.shot("dashboard_hidden_narrow"));
  }

  void popupMarksAnOverduePaymentPaid() {
    DashWindow w(m_ana, m_ws, {1280, 900});
    QVERIFY(w.loaded());
    DashboardState* s = w.dash->state();
    // Taken from the state and not written as 2, so the test holds for whatever number is overdue
    // when it runs.
    const int before = int(s->money().overdue().size());
    auto* badge = w.part<dashboard::TintBox>("overdueBadge");
    QVERIFY(badge);
    badge->tap();
    auto* popup = w.dialog<TransactionPopup>();
    QVERIFY(popup);
    QCOMPARE(popup->transactions().size(), before);
    QVERIFY(w.shot("dashboard_popup_light"));
    popup->openDetail(m_fixedOverdue);
    auto* detail = w.dialog<TransactionDetailDialog>();
    QVERIFY(detail);
    // Option 1 is the paid state, as the stored row confirms below.
    detail->statusChoice()->choose(1);
    QVERIFY(w.shot("dashboard_detail_light"));
    QTest::mouseClick(detail->saveButton(), Qt::LeftButton);
    // The popup stays open and drops the paid item from its own list. Waiting for that also means
    // the save has been answered before the row is read back.
    QTRY_COMPARE_WITH_TIMEOUT(popup->transactions().size(), before - 1, kBackendWaitMs);
    for (const TransactionRow& t : s->money().overdue()) QVERIFY(t.id != m_fixedOverdue);
    // Read from the backend: the save must set the paid flag and today's date while keeping the
    // recurring flag and the release date from the seeding.
    const QJsonObject row = select("financial_transactions", "is_paid, is_fixed, release_date, payment_date", "id",
                                   m_fixedOverdue)
                                .first()
                                .toObject();
    QCOMPARE(row["is_paid"].toBool(), true);
    QCOMPARE(row["is_fixed"].toBool(), true);
    QCOMPARE(row["release_date"].toString(), "2026-01-01");
    QCOMPARE(row["payment_date"].toString(), day(m_today));
    // Polled on its own, since the history entry may land after the popup has already changed.
    QTRY_VERIFY_WITH_TIMEOUT(!select("transaction_history", "action", "transaction_id", m_fixedOverdue).isEmpty(),
                             kBackendWaitMs);
    QCOMPARE(select("transaction_history", "action", "transaction_id", m_fixedOverdue).first()["action"].toString(),
             "paid");
    popup->done(0);
  }

  // Each row is one run of the test below. A comma or a point can mark the decimals; when both
  // occur, the point groups thousands, so "1.234,56" is stored as 1234.56.
  void quickTransactionAmounts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::newRow("comma") << "7,50" << 7.5;
    QTest::newRow("point") << "7.50" << 7.5;
    QTest::newRow("thousands") << "1.234,56" << 1234.56;
  }
  void quickTransactionAmounts() {
    QFETCH(QString, typed);
    QFETCH(double, stored);
    DashWindow w(m_ana, m_ws, {1280, 900});
    QVERIFY(w.loaded());
    w.dash->showQuickTransactionDialog();
    auto* dialog = w.dialog<QuickTransactionDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->accountsLoaded(), kBackendWaitMs);
    QCOMPARE(dialog->accounts().first().name, "Caixa");  // by name, descending
    // The row's tag makes the text unique, as in "Rapida comma", so the lookup after saving finds
    // this run's transaction and not that of another run in the same workspace.
    const QString description = "Rapida " + QString(QTest::currentDataTag());  // keyClicks types ASCII only
    typeInto(dialog->amountField(), typed);
    // Typed with spaces around it but looked up without them, so the row is found only if the
    // dialog trims the text before saving.
    typeInto(dialog->descriptionField(), "  " + description + "  ");
    if (QString(QTest::currentDataTag()) == "comma") QVERIFY(w.shot("dashboard_quick_transaction_light"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Searches the tree again and does not touch `dialog`, which may point to a deleted object
    // once the save has closed it.
    QTRY_VERIFY_WITH_TIMEOUT(!w.root->findChild<QuickTransactionDialog*>(), kBackendWaitMs);
    const QJsonArray rows = select("financial_transactions", "amount, type, is_paid", "description", description);
    // Exactly one row: the click neither failed to save nor saved twice. The type was not chosen
    // in the dialog, so "saida" below is its default.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()["amount"].toDouble(), stored);
    QCOMPARE(rows.first()["type"].toString(), "saida");
  }

  void quickTransactionRefusesALoneComma() {
    DashWindow w(m_ana, m_ws, {1280, 900});
    QVERIFY(w.loaded());
    w.dash->showQuickTransactionDialog();
    auto* dialog = w.dialog<QuickTransactionDialog>();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->accountsLoaded(), kBackendWaitMs);
    // A comma is accepted as a keystroke but holds no digit, so there is no amount to read. The
    // description is filled in as well, so that the amount is what the form has to object to.
    typeInto(dialog->amountField(), ",");
    typeInto(dialog->descriptionField(), "So virgula");  // keyClicks types ASCII only
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->amountField()->errorText().isEmpty());
    // A save would be on the network by now: once nothing is in flight, it would have landed.
    QTRY_VERIFY(testing::networkIdle(m_ana.client->network()));
    QVERIFY(select("financial_transactions", "id", "description", "Só vírgula").isEmpty());
    // The refused save leaves the dialog open, so the test closes it itself.
    dialog->done(0);
  }

  void quickEventKeepsTheLocalTime() {
    DashWindow w(m_ana, m_ws, {1280, 900});
    QVERIFY(w.loaded());
    w.dash->showQuickEventDialog();
    auto* dialog = w.dialog<QuickEventDialog>();
    QVERIFY(dialog);
    typeInto(dialog->titleField(), "Consulta marcada");
    dialog->setDate(m_today);
    // An end before the start is refused under "Fim".
    dialog->setStart(QTime(15, 0));
    // 14:00 against a start of 15:00. The dialog must stay open with the error shown, as the same
    // one is corrected and saved below.
    dialog->setEnd(QTime(14, 0));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog->endError()->isVisible());
    dialog->setStart(QTime(14, 30));
    dialog->setEnd(QTime(15, 30));
    QVERIFY(w.shot("dashboard_quick_event_light"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.root->findChild<QuickEventDialog*>(), kBackendWaitMs);
    // The agenda reloads and places it at 14:30 local time.
    auto find = [&]() -> std::optional<dashboard::AgendaItem> {
      for (const auto& item : w.dash->state()->agenda().todayEvents())
        if (item.title == QString("Consulta marcada")) return item;
      return std::nullopt;
    };
    QTRY_VERIFY_WITH_TIMEOUT(find().has_value(), kBackendWaitMs);
    QCOMPARE(dashboard::clockTime(*find())->time(), QTime(14, 30));
    // The calendar reads the same row at the same local time.
    const QJsonObject row = select("calendar_events", "*", "title", "Consulta marcada").first().toObject();
    // Saved as 14:30 local, the row holds 17:30 UTC and must convert back. The date is checked
    // too, since a wrong conversion could keep a plausible time and still move the event to
    // another day.
    QCOMPARE(CalendarEventRow::fromJson(row).startTime.toLocalTime().time(), QTime(14, 30));
    QCOMPARE(CalendarEventRow::fromJson(row).startTime.toLocalTime().date(), m_today);
  }

  void newServiceFlowOpensTheRun() {
    DashWindow w(m_ana, m_ws, {1280, 900});
    QVERIFY(w.loaded());
    w.dash->showNewExecutionFlow();
    auto* flows = w.dialog<ChooserDialog>();
    QVERIFY(flows);
    // Both steps of the flow use the same dialog class, so the name tells that the service chooser
    // comes first.
    QCOMPARE(flows->objectName(), "workflowChooser");
    QVERIFY(w.shot("dashboard_workflow_chooser_light"));
    // The service picked by a reader's press on its row, the client by Return on its row.
    QAccessibleInterface* flowRows = QAccessible::queryAccessibleInterface(flows->list());
    QVERIFY(!flowRows->text(QAccessible::Name).isEmpty());
    QAccessibleInterface* flowRow = flowRows->child(0);
    QVERIFY(flowRow && flowRow->actionInterface());
    // The accessible name joins the row's texts with ", ", so the part before the first one must
    // equal the title the model gives for that row.
    QCOMPARE(flowRow->text(QAccessible::Name).section(", ", 0, 0), flows->list()->model()->index(0, 0).data().toString());
    flowRow->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Looked up by name: a search by type alone could return the service chooser while it is still
    // being closed.
    QTRY_VERIFY_WITH_TIMEOUT(w.root->findChild<ChooserDialog*>("clientChooser"), kBackendWaitMs);
    auto* clients = w.root->findChild<ChooserDialog*>("clientChooser");
    QCOMPARE(clients->list()->model()->index(0, 0).data().toString(), "Cliente Alfa");
    clients->list()->setFocus(Qt::TabFocusReason);
    // Return acts on the current row, so one is set explicitly and the test does not depend on the
    // list preselecting it.
    clients->list()->setCurrentIndex(clients->list()->model()->index(0, 0));
    QTest::keyClick(clients->list(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!w.log.isEmpty(), kBackendWaitMs);
    QVERIFY(w.log.last().startsWith("workflows:"));
    // "workflows:" is ten characters long, so the rest is the id: "workflows:57" gives 57. Text
    // that is not a number gives 0, which the next check refuses.
    const qint64 runId = w.log.last().mid(10).toLongLong();
    QVERIFY(runId > 0);
    QCOMPARE(select("workflow_executions", "client_name", "id", runId).first()["client_name"].toString(),
             "Cliente Alfa");
  }

  // The header's "vencem hoje" badge and a running service's row are named by what they show
  // and pressed through the accessible action as by a tap.
  void badgeAndRunRowNamedAndPressed() {
    {
      // This first window just starts a run, and the inner scope destroys it. The second window
      // then loads the run from the backend, as a fresh start of the screen would.
      DashWindow starter(m_ana, m_ws, {1280, 900});
      QVERIFY(starter.loaded());
      starter.dash->showNewExecutionFlow();
      auto* flows = starter.dialog<ChooserDialog>();
      QVERIFY(flows);
      flows->chooseRow(0);
      QTRY_VERIFY_WITH_TIMEOUT(starter.root->findChild<ChooserDialog*>("clientChooser"), kBackendWaitMs);
      starter.root->findChild<ChooserDialog*>("clientChooser")->chooseRow(0);
      QTRY_VERIFY_WITH_TIMEOUT(!starter.log.isEmpty(), kBackendWaitMs);
    }
    DashWindow w(m_ana, m_ws, {1280, 900});
    QVERIFY(w.loaded());
    QWidget* badge = w.part("dueTodayBadge");
    QVERIFY(badge);
    QAccessibleInterface* badgeIface = QAccessible::queryAccessibleInterface(badge);
    QCOMPARE(badgeIface->text(QAccessible::Name), labelText(badge, "badgeText"));
    QVERIFY(badgeIface->text(QAccessible::Name).contains("vencem hoje"));
    QVERIFY(badgeIface->actionInterface());
    badgeIface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    auto* popup = w.dialog<TransactionPopup>();
    QVERIFY(popup);
    // The popup opened by the press must list the payments due today, as many as the state holds,
    // and not the overdue ones that the other badge opens.
    QCOMPARE(popup->transactions().size(), w.dash->state()->money().dueToday().size());
    popup->done(0);

    QTRY_VERIFY_WITH_TIMEOUT(!w.parts("workflowRow").isEmpty(), kBackendWaitMs);
    QWidget* row = w.parts("workflowRow").first();
    QAccessibleInterface* rowIface = QAccessible::queryAccessibleInterface(row);
    // Earlier runs in this workspace may be listed too, but they have the same client and service,
    // so whichever row comes first fits. The name is printed on failure.
    QVERIFY2(rowIface->text(QAccessible::Name).startsWith("Cliente Alfa, Instalação"),
             qPrintable(rowIface->text(QAccessible::Name)));
    // Cleared so that the comparison below sees just what this press causes: one call, with the id
    // the row itself carries.
    w.log.clear();
    rowIface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(w.log, QStringList{QString("workflows:%1").arg(row->property("executionId").toLongLong())});
  }

  void newClientOpensTheEditorDialog() {
    DashWindow w(m_ana, m_ws, {1280, 900});
    QVERIFY(w.loaded());
    dashboard::TintBox* action = nullptr;
    // The chips share one object name, so the label picks the right one. The cast relies on them
    // being TintBox widgets, and the null check after the loop catches a renamed label.
    for (QWidget* chip : w.parts("quickAction"))
      if (chip->property("label").toString() == "Novo Cliente") action = static_cast<dashboard::TintBox*>(chip);
    QVERIFY(action);
    QVERIFY(action->isTappable());
    action->tap();
    QTRY_VERIFY(w.root->findChild<QWidget*>("quickCreateDialog"));
    QVERIFY(w.root->findChild<RecordInstanceScreen*>("RecordInstanceDialogForm"));
    QVERIFY(w.shot("dashboard_new_client_light"));
  }

  // An occurrence deleted from a series ("Apenas este") is not on the agenda.
  void deletedOccurrenceIsNotListed() {
    // A workspace of its own keeps the repeating event out of the shared one, whose agenda other
    // tests read.
    const QString ws = await(createWorkspace(m_ana, "Agenda Limpa"));
    CalendarService calendar(m_ana.client.get(), nullptr);
    await(calendar.setWorkspace(ws));
    CalendarEventRow series;
    series.title = "Plantão diário";
    // Begun three days ago, so that tomorrow's occurrence comes from expanding the rule and not
    // from the stored start date.
    series.startTime = QDateTime(m_today.addDays(-3), QTime(11, 0));
    series.endTime = series.startTime.addSecs(3600);
    RecurrenceRuleRow daily;
    daily.frequency = RecurrenceFrequency::daily;
    const CalendarEventRow created = await(calendar.createEvent(series, daily));
    // An occurrence is identified by its start, so the time must match the series: tomorrow at
    // 11:00.
    await(calendar.cancelOccurrence(created, QDateTime(m_today.addDays(1), QTime(11, 0))));
    DashWindow w(m_ana, ws, {1280, 900});
    QVERIFY(w.loaded());
    for (const auto& item : w.dash->state()->agenda().tomorrowAgenda())
      QVERIFY2(item.title.value_or("") != "Plantão diário", "the deleted occurrence is listed");
    // An agenda that failed to load would be empty and pass the check above. Requiring that no
    // error is shown means the absence comes from the deletion.
    auto* error = w.dash->findChild<QWidget*>("dashboardError");
    QVERIFY(!error || !error->isVisible());
  }

  // With the backend out of reach the screen says so and offers another try, rather than
  // showing zeros and "tudo em dia"; a failed refresh says so too.
  void unreachableBackendShowsAnErrorToRetry() {
    SwitchableProxy proxy(m_backend->url);
    // Signs up through the proxy's address, so that this user's requests can be cut off while the
    // other tests' client is unaffected. The account and workspace are made while the proxy is up;
    // it goes down just before the window opens, so the first load fails.
    User bia = await(signUp(Backend{proxy.url(), m_backend->anonKey}));
    const QString ws = await(createWorkspace(bia, "Loja Sem Rede"));
    proxy.setUp(false);
    DashWindow w(bia, ws, {1280, 900});
    QWidget* error = w.dash->findChild<QWidget*>("dashboardError");
    QVERIFY(error);
    QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), kBackendWaitMs);
    const QString text = w.dash->findChild<QLabel*>("dashboardErrorText")->text();
    // The message must give the reason in words after this opening; the raw error code must not
    // reach the user.
    QVERIFY2(text.startsWith("Não foi possível carregar o início: "), qPrintable(text));
    QVERIFY2(!text.contains("network_error"), qPrintable(text));
    QVERIFY(!w.dash->findChild<QScrollArea*>("dashboardScroll")->isVisible());
    QVERIFY(w.shot("dashboard_unreachable_light"));

    // With the connection back, the button alone must recover the screen: same window, no new
    // arguments, and the error hidden once the content is in place.
    proxy.setUp(true);
    auto* retry = error->findChild<widgets::AppButton*>("dashboardRetry");
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    QVERIFY(w.loaded());
    QVERIFY(!error->isVisible());

    // "Início" again (the layout's refresh tick) while the backend is away.
    proxy.setUp(false);
    // Copies the current arguments and raises just the tick, so the reload comes from that change
    // and not from a different workspace. The load before it succeeded, so this covers an error
    // returning over content already shown.
    DashboardArgs args = w.dash->arguments();
    ++args.refreshTick;
    w.dash->setArguments(args);
    QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), kBackendWaitMs);
  }
};

int main(int argc, char** argv) {
  // The backend keeps UTC; the screen must show São Paulo's local times.
  qputenv("TZ", "America/Sao_Paulo");
  // Makes the C library take up the new zone. This comes before the application and any date is
  // made, so that all local times in the process agree; it is also why main is written out here
  // and not left to QTEST_MAIN.
  tzset();
  QApplication app(argc, argv);
  DashboardUiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "dashboard_ui_test.moc"
