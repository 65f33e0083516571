// The add/edit transaction dialog driven through its widgets against localbase, over a stand-in
// ledger: forms per type, typing money, checks, saving single rows and series in cents, series
// edits that move dates, edits that clear columns, quick categories, the link pickers over
// stored records and the origin card. Screenshots go to build/screenshots/transaction_dialog_*.
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "accessibility_walk.h"
#include "app_services_host.h"
#include "backend_fixture.h"
#include "checked_wait.h"
#include "cutting_proxy.h"
#include "fake_transaction_host.h"
#include "network_idle.h"
#include "screens/transactions/quick_category_dialog.h"
#include "screens/transactions/transaction_dialog.h"
#include "services/app_services.h"
#include "services/finance/finance_service.h"
#include "services/finance/financial_category_service.h"
#include "services/records/records_gateway.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "utils/number_input.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/relations/record_picker_dialog.h"
#include "widgets/transaction_pickers.h"
#include "workflow_backend.h"

using namespace brivanta;
using sync_test::await;
using theme::AppTheme;
using txtest::FakeHost;
using Recurrence = TransactionDialogHost::Recurrence;

namespace {

// Members are destroyed in reverse order, so root and the dialogs under it go before the services,
// the gateway and the finance service that they use, and the client in user goes after those. Keep
// this order when adding a member.
struct Env {
  sync_test::User user;
  QString ws;
  std::unique_ptr<FinanceService> fin;
  std::unique_ptr<RecordsGateway> records;
  std::unique_ptr<AppServices> services;
  std::unique_ptr<QWidget> root;
  FakeHost host;
  // Held as the backend returned them, with their ids, so that tests can compare a saved row's
  // account.
  AccountRow caixa, banco;

  // The client belongs to user; callers must not delete it or keep it longer than the Env.
  supabase::Client* client() const { return user.client.get(); }
};

// For tables the tests fill without a service. Asking for the id with single() makes the insert
// return its one new row.
qint64 insertId(supabase::Client* client, const QString& table, const QJsonObject& row) {
  return await(client->from(table).insert(row).select("id").single()).toObject().value("id").toInteger();
}

// A stored transaction by id, read again from the backend.
TransactionRow reread(Env& e, qint64 id) {
  // Reads the whole workspace and picks the row by id. An unknown id gives a default-built row
  // instead of a failure.
  for (const TransactionRow& t : await(e.fin->getTransactions(e.ws)))
    if (t.id == id) return t;
  return {};
}

}  // namespace

// Every test makes its own Env, with a new user and workspace, so rows of one test cannot reach
// another. The helpers stay outside the private slots because QtTest would run those as tests.
class TransactionDialogUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;

  std::unique_ptr<Env> makeEnv(bool dark = false) {
    auto e = std::make_unique<Env>();
    // The steps build on each other: the workspace needs a signed-in user, and the services need
    // that user's client.
    e->user = await(sync_test::signUp(*m_backend));
    e->ws = await(sync_test::createWorkspace(e->user, QStringLiteral("Loja")));
    e->fin = std::make_unique<FinanceService>(e->client());
    e->records = std::make_unique<RecordsGateway>(e->client());
    e->services = std::make_unique<AppServices>();
    e->services->setBackend(e->client(), nullptr);
    e->root = std::make_unique<QWidget>();
    e->root->resize(1000, 820);
    AppTheme::applyTo(e->root.get(), dark ? AppTheme::dark() : AppTheme::light());
    e->services->attachTo(e->root.get());
    e->root->show();
    AccountRow a;
    a.workspaceId = e->ws;
    a.name = QStringLiteral("Caixa");
    // The returned row carries the id. The same row object then serves for the second account with
    // just its name changed.
    e->caixa = await(e->fin->createAccount(a));
    a.name = QStringLiteral("Banco");
    e->banco = await(e->fin->createAccount(a));
    e->host.ws = e->ws;
    // New dialogs open in the current month, so a test that checks dates sets them on the draft
    // itself.
    e->host.year = QDate::currentDate().year();
    e->host.month = QDate::currentDate().month();
    e->host.accountList = {e->caixa, e->banco};
    // The host saves through this pointer. The tests about failures replace it with a service of
    // their own, which must then outlive the dialog.
    e->host.service = e->fin.get();
    // Dialogs open as children of root, which is where open() looks for them.
    e->host.parentWidget = e->root.get();
    return e;
  }

  // Returns once the dialog is visible, its link lists are ready and the origin check has ended,
  // so a test can look at those parts at once. Categories are not waited for; tests that need them
  // wait for loaded().
  TransactionDialog* open(Env& e, const QString& title, std::optional<TransactionRow> t = std::nullopt) {
    showAddEditTransactionDialog(&e.host, testing::servicesOver(e.client(), qApp), e.records.get(), title,
                                 std::move(t));
    TransactionDialog* dialog = nullptr;
    // An earlier dialog may still be found while it waits for deletion. It is hidden, so the
    // search is repeated until the new one shows.
    testing::waitOrFail([&] { return (dialog = e.root->findChild<TransactionDialog*>()) && dialog->isVisible(); },
                        5000);
    if (dialog) {
      TransactionDialogState* st = dialog->state();
      testing::waitOrFail([st] { return st->links()->ready() && !st->origin()->checking(); }, 10000);
      // Lets the fake host note whether the dialog was still on show when a navigation arrived.
      // The QPointer turns null when the dialog is deleted, so the call stays valid after that.
      e.host.dialogOpen = [p = QPointer<TransactionDialog>(dialog)] { return p && p->isVisible(); };
    }
    return dialog;
  }

  // A closing dialog is hidden first and deleted later, so either state counts as closed.
  static bool closed(QPointer<TransactionDialog> dialog) { return !dialog || !dialog->isVisible(); }

  // The amount typed as a person writes it ("5,00" for 500 cents).
  static void typeAmount(TransactionDialog* d, const QString& cents) {
    // Cleared first because an edit opens with an amount already in the field. The argument is a
    // whole number of cents, written as digits.
    d->amountField()->lineEdit()->clear();
    QTest::keyClicks(d->amountField()->lineEdit(), numbers::storedText(numbers::Kind::Money, cents.toLongLong()));
  }
  static void typeDescription(TransactionDialog* d, const QString& text) {
    d->descriptionField()->lineEdit()->clear();
    // Real key events are sent, so whatever the field does to typed text happens here too, such as
    // the capital first letter.
    QTest::keyClicks(d->descriptionField()->lineEdit(), text);
  }

  // Picks the account through the real picker: its row of that name.
  static void pickAccount(TransactionDialog* d, bool destination, const QString& name) {
    (destination ? d->toAccountField() : d->fromAccountField())->setFocus();
    // Opened with Enter on the focused field, the way a keyboard user does it.
    QTest::keyClick(destination ? d->toAccountField() : d->fromAccountField(), Qt::Key_Return);
    // An earlier picker may linger hidden until its deferred delete runs: take the one on show.
    widgets::AccountPickerDialog* picker = nullptr;
    // A check that fails here leaves just this helper; the calling test runs on, already marked as
    // failed.
    QVERIFY(QTest::qWaitFor([&] {
      for (auto* p : d->findChildren<widgets::AccountPickerDialog*>())
        if (p->isVisible()) picker = p;
      return picker != nullptr;
    }));
    QVERIFY(picker);
    QTest::keyClicks(picker->searchEdit(), name);
    // The search must leave exactly one row, because the click below takes row 0.
    QTRY_COMPARE(picker->listView()->model()->rowCount(), 1);
    QListView* list = picker->listView();
    // The click may delete the picker, and the QPointer makes that visible instead of leaving a
    // stale address.
    QPointer<widgets::AccountPickerDialog> shown(picker);
    // An item view receives its mouse events on the viewport, so the row's centre is given in
    // viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    // The choice is the dialog's by the time the picker has closed, not a turn of the event loop
    // later: a save pressed at once must see it.
    QVERIFY(!shown || !shown->isVisible());
    QCOMPARE((destination ? d->toAccountField() : d->fromAccountField())->displayText(), name);
    // The text on the field is not enough: the save reads the draft, so the account held there is
    // checked too.
    const std::optional<AccountRow>& held = destination ? d->state()->draft().toAccount : d->state()->draft().account;
    QVERIFY(held);
    QCOMPARE(held->name, name);
  }

  static void shot(TransactionDialog* d, const QString& name) {
    QVERIFY(shelltest::saveShot(d, QStringLiteral("transaction_dialog_") + name));
  }

  // A type becomes the client type through its system code, not its name, so the code is written
  // after the type is created.
  qint64 clientType(Env& e) {
    const qint64 id = recordType(e, "Clientes", "entidade");
    await(e.client()->from("custom_entities").update(QJsonObject{{"system_code", "CLIENTE_PADRAO"}}).eq("id", id).execute());
    return id;
  }
  qint64 record(Env& e, qint64 typeId, const QString& label, std::optional<qint64> number = std::nullopt) {
    // field_values holds one entry because recordType() gives its types one field. That entry is
    // the record's label.
    QJsonObject row{{"workspace_id", e.ws}, {"template_id", typeId}, {"field_values", QJsonArray{label}}};
    if (number) row.insert("document_number", *number);
    return insertId(e.client(), "entity_instances", row);
  }
  // A record type with one text field, "Nome", the records' label.
  qint64 recordType(Env& e, const QString& name, const QString& kind) {
    return workflow_testing::createType(*e.client(), e.ws, name, kind, {workflow_testing::FieldSpec("Nome")}).id;
  }

 private slots:
  void initTestCase() {
    // Fonts are loaded before any widget is drawn, since the screenshots need them.
    shelltest::loadFonts();
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    // A failure in initTestCase makes QtTest skip the remaining tests, so they can use m_backend
    // without checking it.
    if (!m_backend) QFAIL(qPrintable(problem));
  }

  void formPerType_data() {
    QTest::addColumn<QString>("typeTitle");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("shotName");
    // The transfer column decides which sections must show; the dark rows repeat a form under the
    // other theme and save it under another name.
    QTest::newRow("income") << "Entradas" << "Lançar Entradas" << false << false << "income";
    QTest::newRow("income dark") << "Entradas" << "Lançar Entradas" << false << true << "income_dark";
    QTest::newRow("expense") << "Saídas" << "Lançar Saídas" << false << false << "expense";
    QTest::newRow("expense dark") << "Saídas" << "Lançar Saídas" << false << true << "expense_dark";
    QTest::newRow("transfer") << "Transferências" << "Lançar Transferências" << true << false << "transfer";
    QTest::newRow("no title, dark") << "" << "Lançar Transação" << true << true << "transfer_dark";
  }
  void formPerType() {
    QFETCH(QString, typeTitle);
    QFETCH(QString, title);
    QFETCH(bool, transfer);
    QFETCH(bool, dark);
    QFETCH(QString, shotName);
    auto e = makeEnv(dark);
    QPointer<TransactionDialog> d = open(*e, typeTitle);
    QVERIFY(d);
    QCOMPARE(d->titleLabel()->text(), title);
    // A transfer has no recurrence, link, category, payment method or composition, and has a
    // destination account instead.
    QCOMPARE(d->recurrenceSection()->isVisible(), !transfer);
    QCOMPARE(d->linkSection()->isVisible(), !transfer);
    QCOMPARE(d->categoryRow()->isVisible(), !transfer);
    QCOMPARE(d->paymentMethodChooser()->isVisible(), !transfer);
    QCOMPARE(d->compositionSection()->isVisible(), !transfer);
    QCOMPARE(d->toAccountField()->isVisible(), transfer);
    QVERIFY(d->statusBar()->isVisible());
    QVERIFY(d->dueDateField()->isVisible());
    // A new transaction starts unpaid, so there is no payment date to show. The release date
    // belongs to the advanced options, which start closed.
    QVERIFY(!d->paymentDateField()->isVisible());
    QVERIFY(!d->releaseDateField()->isVisible());
    QCOMPARE(d->advancedToggle()->text(), QStringLiteral("Mostrar opções avançadas"));
    d->advancedToggle()->click();
    QVERIFY(d->releaseDateField()->isVisible());
    QCOMPARE(d->advancedToggle()->text(), QStringLiteral("Ocultar opções avançadas"));
    // Segment 0 means paid, and it brings up the payment date.
    d->statusBar()->segment(0)->click();
    QVERIFY(d->paymentDateField()->isVisible());
    // Taken with the advanced options open and the status on paid, so the picture has the optional
    // date fields in it.
    shot(d, shotName);
    d->cancelButton()->click();
    QTRY_VERIFY(closed(d));
    // Cancelling must not hand the ledger a row.
    QCOMPARE(e->host.appended.size(), 0);
  }

  void amountTypingAndChecks() {
    auto e = makeEnv();
    QPointer<TransactionDialog> d = open(*e, QStringLiteral("Entradas"));
    QVERIFY(d);
    QLineEdit* amount = d->amountField()->lineEdit();
    // While the field has the focus it shows what was typed; a key that is no digit is refused.
    const QStringList shown{"1", "12", "123", "1234", "12345"};
    for (int i = 0; i < 5; ++i) {
      // Qt's digit keys have consecutive codes, so Key_1 + i runs from 1 to 5.
      QTest::keyClick(amount, Qt::Key(Qt::Key_1 + i));
      QCOMPARE(amount->text(), shown[i]);
    }
    QTest::keyClick(amount, Qt::Key_A);  // not a digit: nothing changes
    QCOMPARE(amount->text(), shown[4]);
    // Twelve presses for five characters: the extra ones on an empty field must do nothing.
    for (int i = 0; i < 12; ++i) QTest::keyClick(amount, Qt::Key_Backspace);
    QCOMPARE(amount->text(), QString());
    d->saveButton()->click();
    QCOMPARE(d->amountField()->errorText(), QStringLiteral("Informe o valor"));
    QCOMPARE(d->descriptionField()->errorText(), QStringLiteral("A descrição é obrigatória"));
    // A typed zero is refused with the same message as an empty field.
    QTest::keyClick(amount, Qt::Key_0);
    d->saveButton()->click();
    QCOMPARE(d->amountField()->errorText(), QStringLiteral("Informe o valor"));

    // Installment numbers are checked on save only.
    emit d->recurrenceChooser()->activated(1);
    QVERIFY(d->firstInstallmentField()->isVisible());
    QTest::keyClicks(d->installmentCountField()->lineEdit(), "1");  // "21"
    // The field opened with "2", so typing made it 21. The first number, 25, is above that, yet no
    // error shows until the save.
    d->firstInstallmentField()->lineEdit()->clear();
    QTest::keyClicks(d->firstInstallmentField()->lineEdit(), "25");
    QCOMPARE(d->firstInstallmentField()->errorText(), QString());
    d->saveButton()->click();
    QCOMPARE(d->firstInstallmentField()->errorText(), QStringLiteral("Inválido"));
    // Set in one go, since typed digits would be added to the "21". 701 is one above the limit.
    d->installmentCountField()->lineEdit()->setText("701");
    d->saveButton()->click();
    QCOMPARE(d->installmentCountField()->errorText(), QStringLiteral("Máx 700"));
    // None of the refused saves reached the ledger, neither as a new row nor as a reload.
    QCOMPARE(e->host.appended.size() + e->host.loads, 0);

    // Accounts are checked after the fields.
    emit d->recurrenceChooser()->activated(0);
    // With the recurrence back to none, the invalid installment numbers left in the fields no
    // longer stop the save.
    typeAmount(d, "500");
    typeDescription(d, "Venda");
    d->saveButton()->click();
    QCOMPARE(d->saveErrorLabel()->text(), QStringLiteral("Selecione a conta."));
    QVERIFY(d->saveErrorLabel()->isVisible());
    // The message belongs in the dialog; the host's own error list must stay empty.
    QVERIFY(e->host.errors.isEmpty());
    d->cancelButton()->click();

    QPointer<TransactionDialog> t = open(*e, QStringLiteral("Transferências"));
    typeAmount(t, "500");
    typeDescription(t, "Reserva");
    // The same account on both sides gets past the two "missing" checks and reaches the one that
    // compares them.
    pickAccount(t, false, "Caixa");
    pickAccount(t, true, "Caixa");
    t->saveButton()->click();
    QCOMPARE(t->saveErrorLabel()->text(), QStringLiteral("Contas devem ser diferentes."));
    QVERIFY(!closed(t));
    // Asked of the backend itself, because the fake host's lists would not show a row written past
    // it.
    QVERIFY(await(e->fin->getTransactions(e->ws)).isEmpty());
  }

  void singleRowWithoutReload() {
    auto e = makeEnv();
    QPointer<TransactionDialog> d = open(*e, QStringLiteral("Entradas"));
    typeAmount(d, "123456");
    typeDescription(d, "consultoria");
    // The field raised the first letter while the text was being typed.
    QCOMPARE(d->descriptionField()->text(), QStringLiteral("Consultoria"));
    pickAccount(d, false, "Banco");
    // setCurrentIndex moves the box without emitting activated, the signal a user's choice sends,
    // so the test emits it by hand.
    d->paymentMethodChooser()->setCurrentIndex(0);
    emit d->paymentMethodChooser()->activated(0);
    // The date picker keeps the field's hour and minute.
    d->state()->draft().setDueAt(QDateTime(QDate(2025, 3, 5), QTime(16, 45)));
    // The draft was changed directly, so the widgets are told to read it again before the calendar
    // opens.
    emit d->state()->changed();
    d->dueDateField()->click();
    auto* calendar = d->dueDateField()->calendarPopup()->findChild<QCalendarWidget*>();
    QVERIFY(calendar);
    // These are the limits that pickerInitialDate() clamps to.
    QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
    QCOMPARE(calendar->maximumDate(), QDate(2100, 1, 1));
    // The signal is emitted with the date, which spares the test from finding the day's cell on
    // the calendar page.
    emit calendar->clicked(QDate(2025, 3, 10));
    QCOMPARE(d->state()->draft().dueAt(), QDateTime(QDate(2025, 3, 10), QTime(16, 45)));
    QCOMPARE(d->dueDateField()->text(), QStringLiteral("10/03/2025"));
    // Watched apart from the dialog: the dialog counts as closed once it is hidden, while the
    // state may still be finishing the save.
    const QPointer<TransactionDialogState> state = d->state();
    d->saveButton()->click();
    QTRY_VERIFY(closed(d));
    QTRY_VERIFY(!state);  // the dialog's state goes with it once the save has ended
    // A single new row is handed to the host as it was stored, and the list is not loaded again.
    QCOMPARE(e->host.loads, 0);
    QCOMPARE(e->host.appended.size(), 1);
    const TransactionRow stored = e->host.appended.first();
    QCOMPARE(stored.amountCents, 123456);
    QCOMPARE(stored.description, QStringLiteral("Consultoria"));
    QCOMPARE(stored.fromAccountId, e->banco.id);
    // Index 0 of the payment methods is "Pix".
    QCOMPARE(stored.paymentMethod, QStringLiteral("Pix"));
    QCOMPARE(stored.dueDate, QDate(2025, 3, 10));
    QVERIFY(!stored.isPaid);
  }

  void seriesInCents() {
    auto e = makeEnv();
    QPointer<TransactionDialog> d = open(*e, QStringLiteral("Saídas"));
    typeAmount(d, "100000");
    typeDescription(d, "Notebook");
    pickAccount(d, false, "Caixa");
    emit d->recurrenceChooser()->activated(1);
    d->installmentCountField()->lineEdit()->setText("3");
    // Segment 1 says that the typed amount is the total of the series, to be split over the
    // installments.
    d->amountKindBar()->segment(1)->click();
    QVERIFY(d->state()->amountIsTotal);
    d->statusBar()->segment(0)->click();  // a new series is stored pending whatever this shows
    d->state()->draft().setDueAt(QDateTime(QDate(2025, 1, 31), QTime(9, 0)));
    emit d->state()->changed();
    d->saveButton()->click();
    QTRY_VERIFY(closed(d));
    // Unlike a single row, a series makes the host load its list again, so the rows are read from
    // host.rows.
    QCOMPARE(e->host.loads, 1);
    QList<TransactionRow> rows = e->host.rows;
    // Sorted by installment, because the checks below go by position and the load's order is not
    // relied on.
    std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.currentInstallment < b.currentInstallment; });
    QCOMPARE(rows.size(), 3);
    // 100000 / 3 leaves one cent, which the last installment takes: 33333 + 33333 + 33334.
    QCOMPARE((QList<qint64>{rows[0].amountCents, rows[1].amountCents, rows[2].amountCents}),
             (QList<qint64>{33333, 33333, 33334}));
    QCOMPARE(rows[2].installmentInfo, QStringLiteral("3/3"));
    QCOMPARE(rows[1].dueDate, QDate(2025, 2, 28));
    // The dialog was set to paid before the save, and none of the rows may carry that over.
    for (const TransactionRow& r : rows) {
      QVERIFY(!r.isPaid);
      QVERIFY(!r.paymentDate);
      QCOMPARE(r.recurrenceId, rows[0].recurrenceId);
    }

    // A fixed series from 31 January falls on month ends.
    auto f = makeEnv();
    // A second Env keeps the installments saved above out of the rows counted here.
    QPointer<TransactionDialog> fixed = open(*f, QStringLiteral("Entradas"));
    typeAmount(fixed, "9900");
    typeDescription(fixed, "Mensalidade");
    pickAccount(fixed, false, "Caixa");
    emit fixed->recurrenceChooser()->activated(2);
    // Choice 2 is the fixed monthly series, which has no first installment to ask for.
    QVERIFY(!fixed->firstInstallmentField()->isVisible());
    fixed->state()->draft().setDueAt(QDateTime(QDate(2025, 1, 31), QTime(9, 0)));
    fixed->saveButton()->click();
    QTRY_VERIFY(closed(fixed));
    QList<QDate> dues;
    for (const TransactionRow& r : f->host.rows) {
      dues << r.dueDate;
      QVERIFY(r.isFixed);
      QCOMPARE(r.amountCents, 9900);
      // The length is stored as 12, but no "1/12" text goes with it.
      QCOMPARE(r.totalInstallments, 12);
      QVERIFY(!r.installmentInfo);
    }
    std::sort(dues.begin(), dues.end());
    QCOMPARE(dues.size(), 12);
    // February and April are clamped to their last day, and December is on the 31st again, so a
    // short month does not shorten the ones after it.
    QCOMPARE(dues[1], QDate(2025, 2, 28));
    QCOMPARE(dues[3], QDate(2025, 4, 30));
    QCOMPARE(dues[11], QDate(2025, 12, 31));
  }

  void seriesEditScopes_data() {
    QTest::addColumn<int>("scope");
    QTest::addColumn<QList<QDate>>("dues");
    QTest::addColumn<QList<qint64>>("amounts");
    // The series falls on the 10th, January to May. The edit moves the third row from 10 March to
    // 15 April, and the other rows follow by their distance from it.
    const QDate f10(2025, 2, 10), m15(2025, 4, 15);
    // Scope 2 moves all five: the first is two installments before the edited one, so it lands on
    // 15 February, and the last on 15 June.
    QTest::newRow("Todas") << 2
                           << QList<QDate>{{2025, 2, 15}, {2025, 3, 15}, m15, {2025, 5, 15}, {2025, 6, 15}}
                           << QList<qint64>{7000, 7000, 7000, 7000, 7000};
    // Scope 1 leaves the first two rows with their old dates and 5000 cents; the fourth and fifth
    // go one and two months past 15 April.
    QTest::newRow("Esta e próximas") << 1
                                     << QList<QDate>{{2025, 1, 10}, f10, m15, {2025, 5, 15}, {2025, 6, 15}}
                                     << QList<qint64>{5000, 5000, 7000, 7000, 7000};
    // Scope 0 changes the third row alone, which puts it after the fourth in time. That is why the
    // results are sorted by installment and not by date.
    QTest::newRow("Somente esta") << 0 << QList<QDate>{{2025, 1, 10}, f10, m15, {2025, 4, 10}, {2025, 5, 10}}
                                  << QList<qint64>{5000, 5000, 7000, 5000, 5000};
  }
  void seriesEditScopes() {
    QFETCH(int, scope);
    QFETCH(QList<QDate>, dues);
    QFETCH(QList<qint64>, amounts);
    auto e = makeEnv(scope == 2);
    QList<QJsonObject> rows;
    // The rows are written as JSON, where an amount of 50 is a decimal and reads back as 5000
    // cents.
    for (int i = 1; i <= 5; ++i) {
      const QString due = QDate(2025, i, 10).toString(Qt::ISODate);
      rows << QJsonObject{{"workspace_id", e->ws}, {"type", "saida"},          {"amount", 50},
                          {"description", "Curso"}, {"recurrence_id", "serie-1"}, {"current_installment", i},
                          {"total_installments", 5}, {"installment_info", QStringLiteral("%1/5").arg(i)},
                          {"due_date", due},         {"release_date", due},      {"from_account_id", e->caixa.id}};
    }
    QList<TransactionRow> stored = await(e->fin->insertBatch(rows));
    // Sorted so that stored[2] is installment 3, the one being edited.
    std::sort(stored.begin(), stored.end(), [](auto& a, auto& b) { return a.currentInstallment < b.currentInstallment; });
    e->host.rows = stored;
    QPointer<TransactionDialog> d = open(*e, QString(), stored[2]);
    QVERIFY(d->scopeRow()->isVisible());
    QCOMPARE(e->host.recurrenceChoice, Recurrence::Installments);
    // An edit shows the row's own number here, not the start of the series.
    QCOMPARE(d->firstInstallmentField()->text(), QStringLiteral("3"));
    d->scopeBar()->segment(scope)->click();
    // The segments are in the same order as the scope enum's values, so one index serves both.
    QCOMPARE(int(d->state()->scope), scope);
    typeAmount(d, "7000");
    d->state()->draft().setDueAt(QDateTime(QDate(2025, 4, 15), QTime()));
    emit d->state()->changed();
    if (scope == 2) shot(d, "series_edit_dark");
    d->saveButton()->click();
    QTRY_VERIFY(closed(d));
    // Every scope ends the same way for the host: one entry in replaced and one reload.
    QCOMPARE(e->host.replaced.size(), 1);
    QCOMPARE(e->host.loads, 1);
    // Read from the backend by the series id, so rows outside the chosen scope are checked too.
    QList<TransactionRow> after = await(e->fin->getTransactionsByRecurrence("serie-1", e->ws));
    std::sort(after.begin(), after.end(), [](auto& a, auto& b) { return a.currentInstallment < b.currentInstallment; });
    QList<QDate> gotDues;
    QList<qint64> gotAmounts;
    for (const TransactionRow& r : after) {
      gotDues << r.dueDate;
      gotAmounts << r.amountCents;
    }
    QCOMPARE(gotDues, dues);
    QCOMPARE(gotAmounts, amounts);
  }

  void seriesEditShotLight() {
    auto e = makeEnv();
    TransactionRow t;
    t.workspaceId = e->ws;
    t.type = TransactionType::entrada;
    t.amountCents = 15000;
    t.description = QStringLiteral("Plano");
    // The two dates are the same day here; this test is about the picture and the opened panel.
    t.dueDate = t.releaseDate = QDate(2025, 6, 1);
    t.recurrenceId = QStringLiteral("serie-x");
    t.currentInstallment = 2;
    t.totalInstallments = 6;
    t.installmentInfo = QStringLiteral("2/6");
    t.fromAccountId = e->caixa.id;
    // A stored breakdown opens the composition panel without a click, as the check below expects.
    t.fieldBreakdown = Breakdown{{"Serviço", 10000}, {"Material", 5000}};
    const TransactionRow stored = await(e->fin->createTransaction(t));
    QPointer<TransactionDialog> d = open(*e, QString(), stored);
    QVERIFY(d->compositionPanel()->isVisible());
    // Two entries with a category edit and a value edit each make 4.
    QCOMPARE(d->compositionEdits().size(), 4);
    shot(d, "series_edit");
    d->cancelButton()->click();
  }

  // Every text a reader or dictation tool sets, with no key event, is the text saved: the
  // description, the amount and a composition row's category and value.
  void valuesSetWithoutTypingAreSaved() {
    auto e = makeEnv();
    QPointer<TransactionDialog> d = open(*e, QStringLiteral("Entradas"));
    QVERIFY(d);
    // An income cannot be saved without an account, so one is chosen before the texts are set.
    pickAccount(d, false, "Banco");
    // The header is a toggle: a click on an open panel would close it.
    if (!d->compositionPanel()->isVisible()) d->compositionHeader()->click();
    QTRY_VERIFY(d->compositionPanel()->isVisible());
    if (d->compositionEdits().isEmpty()) d->addCompositionButton()->click();
    // The edits come in pairs, category then value, so a single row gives at least 2.
    QTRY_VERIFY(d->compositionEdits().size() >= 2);
    const QList<QLineEdit*> row = d->compositionEdits();
    struct Entry {
      // Names the field in the failure message, since one loop checks all four.
      const char* what;
      QWidget* field;
      QString text;
    };
    const QList<Entry> entries{
        {"description", d->descriptionField()->lineEdit(), QStringLiteral("Revisão do ar")},
        {"amount", d->amountField()->lineEdit(), QStringLiteral("250,00")},
        {"composition category", row.at(0), QStringLiteral("Peças")},
        {"composition value", row.at(1), QStringLiteral("100,00")},
    };
    for (const Entry& entry : entries)
      QVERIFY2(a11y_walk::setTextAccessibly(entry.field, entry.text), entry.what);
    d->saveButton()->click();
    QTRY_VERIFY(closed(d));
    QCOMPARE(e->host.appended.size(), 1);
    const TransactionRow stored = e->host.appended.first();
    QCOMPARE(stored.description, QStringLiteral("Revisão do ar"));
    QCOMPARE(stored.amountCents, 25000);
    QVERIFY(stored.fieldBreakdown);
    // The breakdown need not add up to the amount: 100,00 of 250,00 is stored as it stands.
    QCOMPARE(*stored.fieldBreakdown, (Breakdown{{"Peças", 10000}}));
  }

  // The dialog and its account picker, income and transfer: every control a reader reaches is
  // named and operable, and no icon glyph is read.
  void auditOfTheDialogAndItsPicker_data() {
    QTest::addColumn<QString>("typeTitle");
    QTest::newRow("income") << "Entradas";
    QTest::newRow("transfer") << "Transferências";
  }
  void auditOfTheDialogAndItsPicker() {
    QFETCH(QString, typeTitle);
    auto e = makeEnv();
    QPointer<TransactionDialog> d = open(*e, typeTitle);
    QVERIFY(d);
    // A transfer has no composition section. For an income a row is added, so that its edits are
    // audited as well.
    if (d->compositionSection()->isVisible()) {
      if (!d->compositionPanel()->isVisible()) d->compositionHeader()->click();
      if (d->compositionEdits().isEmpty()) d->addCompositionButton()->click();
      QTRY_VERIFY(!d->compositionEdits().isEmpty());
    }
    QStringList found = a11y_walk::problems(d);
    // The problems found are joined into the message, so that one run shows the complete list.
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    d->fromAccountField()->setFocus();
    QTest::keyClick(d->fromAccountField(), Qt::Key_Return);
    widgets::AccountPickerDialog* picker = nullptr;
    // QTRY_VERIFY evaluates its expression again until it holds, so the search runs on each try
    // and skips pickers that are hidden.
    QTRY_VERIFY([&] {
      for (auto* p : d->findChildren<widgets::AccountPickerDialog*>())
        if (p->isVisible()) picker = p;
      return picker != nullptr;
    }());
    // Waits for both accounts, so that the audit meets filled rows and not an empty list.
    QTRY_VERIFY(picker->listView()->model()->rowCount() >= 2);
    found = a11y_walk::problems(picker);
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    // The picker is a child of the dialog and is closed before it.
    picker->close();
    d->cancelButton()->click();
  }

  // "Conta / Carteira *" as a screen reader meets it: named, its press opens the picker as Enter
  // and a click do, and the chosen account is read as its value and text.
  void accountFieldPressedAndReadByAReader() {
    auto e = makeEnv();
    QPointer<TransactionDialog> d = open(*e, "Entradas");
    QVERIFY(d);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(d->fromAccountField());
    QCOMPARE(field->text(QAccessible::Name), QString("Conta / Carteira *"));
    QVERIFY(field->actionInterface());
    // A reader offers a press when the control lists this action, so its name is checked before
    // the action is run.
    QVERIFY(field->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    field->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    widgets::AccountPickerDialog* picker = nullptr;
    QTRY_VERIFY([&] {
      for (auto* p : d->findChildren<widgets::AccountPickerDialog*>())
        if (p->isVisible()) picker = p;
      return picker != nullptr;
    }());
    // Closed without a choice: this part checks just that the press opens the picker.
    picker->close();
    QTRY_VERIFY(!picker->isVisible());
    pickAccount(d, false, "Banco");
    // The interface is asked for again after the choice rather than kept from before it.
    field = QAccessible::queryAccessibleInterface(d->fromAccountField());
    QCOMPARE(field->text(QAccessible::Value), QString("Banco"));
    QVERIFY(field->textInterface());
    // Readers may take the content as a value or through the text interface, and both must give
    // the chosen name.
    QCOMPARE(field->textInterface()->text(0, field->textInterface()->characterCount()), QString("Banco"));
    d->cancelButton()->click();
  }

  // Tab alone goes through the form in the order it reads, top to bottom, and reaches "Salvar".
  void tabWalksTheFormInReadingOrder() {
    auto e = makeEnv();
    QPointer<TransactionDialog> d = open(*e, QStringLiteral("Entradas"));
    QVERIFY(d);
    // The panel is opened and given a row so that its edits and its add button take part in the
    // Tab order.
    if (!d->compositionPanel()->isVisible()) d->compositionHeader()->click();
    QTRY_VERIFY(d->compositionPanel()->isVisible());
    if (d->compositionEdits().isEmpty()) d->addCompositionButton()->click();
    QTRY_VERIFY(!d->compositionEdits().isEmpty());
    // The walk starts at the amount, the first field in reading order.
    const QList<QWidget*> stops = a11y_walk::tabStops(d->amountField()->lineEdit());
    const QList<QWidget*> wanted{d->amountField()->lineEdit(), d->recurrenceChooser(), d->clientField(),
                                 d->descriptionField()->lineEdit(), d->categoryChooser(), d->fromAccountField(),
                                 d->paymentMethodChooser(), d->dueDateField(), d->compositionEdits().first(),
                                 d->addCompositionButton(), d->saveButton()};
    // Entry by entry these name the widgets in wanted, so both lists must change together.
    const QStringList names{"Valor", "Repetição", "Cliente", "Descrição", "Categoria", "Conta", "Meio de Pagamento",
                            "Vencimento", "Categoria da composição", "Adicionar Categoria", "Salvar"};
    QStringList met;
    // Collected for the failure message: the object name, or the accessible name when a widget has
    // none.
    for (QWidget* w : stops) met << (w->objectName().isEmpty() ? w->accessibleName() : w->objectName());
    const QString problems = a11y_walk::tabOrderProblems(stops, wanted, names);
    QVERIFY2(problems.isEmpty(), qPrintable(problems + QStringLiteral("\nmet: ") + met.join(QStringLiteral(" | "))));
    d->cancelButton()->click();
  }

  void editClearsWhatTheUserCleared() {
    auto e = makeEnv();
    const qint64 clients = clientType(*e);
    const qint64 maria = record(*e, clients, "Maria");
    FinancialCategoryService categories(e->client());
    CategoryRow c;
    c.workspaceId = e->ws;
    c.name = "Serviços";
    // The category must be of the income kind, or the dialog for an entrada would not list it.
    c.type = "income";
    c = await(categories.createCategory(c));
    TransactionRow t;
    t.workspaceId = e->ws;
    t.type = TransactionType::entrada;
    t.amountCents = 20000;
    t.description = QStringLiteral("Projeto");
    t.dueDate = t.releaseDate = QDate(2025, 3, 3);
    // The client is stored twice, as a link and as a name, and clearing it has to remove both.
    t.clientInstanceId = maria;
    t.clientName = QStringLiteral("Maria");
    t.categoryId = c.id;
    t.isPaid = true;
    t.paymentDate = QDate(2025, 3, 4);
    t.fromAccountId = e->caixa.id;
    t.fieldBreakdown = Breakdown{{"Serviço", 20000}};
    const TransactionRow stored = await(e->fin->createTransaction(t));

    QPointer<TransactionDialog> d = open(*e, QString(), stored);
    // open() does not wait for the categories, and the box cannot show the stored one before they
    // are loaded.
    QTRY_VERIFY(d->state()->categories()->loaded());
    QCOMPARE(d->categoryChooser()->currentText(), QStringLiteral("Serviços"));
    QCOMPARE(d->clientField()->displayText(), QStringLiteral("Maria"));
    QVERIFY(d->clientField()->showsClearButton());
    QTest::mouseClick(d->clientField()->clearButton(), Qt::LeftButton);
    emit d->categoryChooser()->activated(0);
    // Index 0 means no category, and without one there is no subcategory to choose.
    QVERIFY(!d->subcategoryRow()->isVisible());
    // Segment 1 is pending; the payment date stored with the paid row has to go with it.
    d->statusBar()->segment(1)->click();
    // Closing the composition panel keeps the stored breakdown.
    d->compositionHeader()->click();
    d->saveButton()->click();
    QTRY_VERIFY(closed(d));
    // Read again from the backend: an update that left out the emptied fields would keep the old
    // client, category and payment date in the row.
    const TransactionRow after = reread(*e, stored.id);
    QVERIFY(!after.clientInstanceId);
    QVERIFY(!after.clientName);
    QVERIFY(!after.categoryId);
    QVERIFY(!after.isPaid);
    QVERIFY(!after.paymentDate);
    QCOMPARE(after.fieldBreakdown, t.fieldBreakdown);
  }

  void untouchedEditKeepsAnOldDate() {
    auto e = makeEnv();
    TransactionRow t;
    t.workspaceId = e->ws;
    t.type = TransactionType::saida;
    t.amountCents = 1000;
    t.description = QStringLiteral("Arquivo antigo");
    // Both dates lie before 2000, the picker's first year, and differ from each other, so a clamp
    // or a swap during the save would show.
    t.dueDate = QDate(1999, 12, 10);
    t.releaseDate = QDate(1999, 12, 1);
    t.fromAccountId = e->caixa.id;
    // A name without a linked record, which an edit must not take for a client that was cleared.
    t.clientName = QStringLiteral("Fornecedor antigo");
    const TransactionRow stored = await(e->fin->createTransaction(t));
    QPointer<TransactionDialog> d = open(*e, QString(), stored);
    QCOMPARE(d->dueDateField()->text(), QStringLiteral("10/12/1999"));
    // Saved with nothing touched, so any difference in the row would come from opening and saving
    // alone.
    d->saveButton()->click();
    QTRY_VERIFY(closed(d));
    const TransactionRow after = reread(*e, stored.id);
    QCOMPARE(after.dueDate, QDate(1999, 12, 10));
    QCOMPARE(after.releaseDate, QDate(1999, 12, 1));
    QCOMPARE(after.clientName, QStringLiteral("Fornecedor antigo"));
  }

  void quickCategoryAndSubcategory() {
    auto e = makeEnv();
    FinancialCategoryService categories(e->client());
    CategoryRow c;
    c.workspaceId = e->ws;
    c.name = "Açaí";
    c.type = "expense";
    c.color = "#9C27B0";
    await(categories.createCategory(c));
    c.name = "Salários";
    // The same object is sent again as an income category, so the two stored ones differ in kind
    // as well as in name.
    c.type = "income";
    await(categories.createCategory(c));

    QPointer<TransactionDialog> d = open(*e, QStringLiteral("Saídas"));
    QTRY_VERIFY(d->state()->categories()->loaded());
    QCOMPARE(d->state()->categories()->list().size(), 1);  // income categories stay out of an expense
    d->newCategoryButton()->click();
    QuickCategoryDialog* quick = nullptr;
    QTRY_VERIFY((quick = d->findChild<QuickCategoryDialog*>()) && quick->isVisible());
    QTest::keyClicks(quick->searchEdit(), "acai");
    QCOMPARE(quick->shown().size(), 1);
    QCOMPARE(quick->shown().first().name, QStringLiteral("Açaí"));
    // Typed after "acai", which makes the search "acaix" and leaves no match.
    QTest::keyClicks(quick->searchEdit(), "x");
    QVERIFY(quick->emptyLabel()->isVisible());
    QCOMPARE(quick->emptyLabel()->text(), QStringLiteral("Nenhuma categoria encontrada."));
    quick->searchEdit()->clear();
    quick->chooseColor("#2196F3");
    // The blanks around the name must not be stored; the category is expected as "Frete".
    QTest::keyClicks(quick->nameEdit(), "  Frete ");
    // A double click on "Criar" creates one category: the button waits for the first.
    QTest::mouseDClick(quick->createButton(), Qt::LeftButton);
    // A further press after the double click; one category must still be the result.
    QTest::mouseClick(quick->createButton(), Qt::LeftButton);
    QTRY_VERIFY(!quick->isCreating());
    // The emptied name field shows that the creation went through, and the dialog stays open for
    // another one.
    QTRY_COMPARE(quick->nameEdit()->text(), QString());
    QVERIFY(quick->isVisible());
    QCOMPARE(d->state()->categories()->chosenCategory()->name, QStringLiteral("Frete"));
    // The user never picks a kind here: it comes from the form, which is an expense.
    QCOMPARE(d->state()->categories()->chosenCategory()->type, QStringLiteral("expense"));
    QCOMPARE(d->state()->categories()->chosenCategory()->color, QStringLiteral("#2196F3"));
    QCOMPARE(d->categoryChooser()->currentText(), QStringLiteral("Frete"));
    int fretes = 0;
    // Each comparison adds 0 or 1, so fretes counts the stored categories with that name, read
    // from the backend.
    for (const CategoryRow& x : await(categories.getCategories(e->ws))) fretes += x.name == QStringLiteral("Frete");
    QCOMPARE(fretes, 1);
    QVERIFY(shelltest::saveShot(quick, "transaction_dialog_quick_category"));
    quick->closeButton()->click();
    QTRY_VERIFY(!quick->isVisible());

    QVERIFY(d->subcategoryRow()->isVisible());
    QCOMPARE(d->subcategoryChooser()->currentText(), QStringLiteral("Sem subcategoria"));
    d->newSubcategoryButton()->click();
    QuickSubcategoryDialog* sub = nullptr;
    QTRY_VERIFY((sub = d->findChild<QuickSubcategoryDialog*>()) && sub->isVisible());
    QCOMPARE(sub->titleLabel()->text(), QStringLiteral("Subcategorias de \"Frete\""));
    QCOMPARE(sub->emptyLabel()->text(), QStringLiteral("Nenhuma subcategoria cadastrada."));
    QTest::keyClicks(sub->nameEdit(), "Diesel");
    // Enter in the name field creates the subcategory, without a press on the button.
    QTest::keyClick(sub->nameEdit(), Qt::Key_Return);
    QTRY_COMPARE(sub->shown().size(), 1);
    // The new subcategory becomes the chosen one at once, before the dialog closes.
    QCOMPARE(d->state()->categories()->chosenSubcategory()->name, QStringLiteral("Diesel"));
    // Activating a row makes the choice and closes the dialog, which creating one does not do.
    sub->activateRow(0);
    QTRY_VERIFY(!sub->isVisible());
    QCOMPARE(d->subcategoryChooser()->currentText(), QStringLiteral("Diesel"));
  }

  void clientAndPayeePickers() {
    auto e = makeEnv();
    const qint64 clients = clientType(*e);
    const qint64 joana = record(*e, clients, "Joana Prado");
    const qint64 suppliers = recordType(*e, "Fornecedores", "entidade");
    const qint64 dist = record(*e, suppliers, "Distribuidora Sul");
    recordType(*e, "Ordem de Serviço", "documento");

    QPointer<TransactionDialog> d = open(*e, QStringLiteral("Entradas"));
    // The type was found by its system code, among three types in the workspace.
    QCOMPARE(d->state()->links()->clientTypeId(), clients);
    QCOMPARE(d->clientField()->displayText(), QStringLiteral("Buscar ou criar cliente..."));
    d->clientField()->setFocus();
    QTest::keyClick(d->clientField(), Qt::Key_Return);
    relations::RelationshipSelectionDialog* picker = nullptr;
    QTRY_VERIFY((picker = d->findChild<relations::RelationshipSelectionDialog*>()) && picker->isVisible());
    // The picker shows its list page after its records have arrived; activating a row before that
    // would find none.
    QTRY_COMPARE(picker->bodyPage(), QStringLiteral("list"));
    picker->activateRow(0);
    QTRY_COMPARE(d->clientField()->displayText(), QStringLiteral("Joana Prado"));
    typeAmount(d, "5000");
    typeDescription(d, "Sinal");
    pickAccount(d, false, "Caixa");
    d->saveButton()->click();
    QTRY_VERIFY(closed(d));
    // An income keeps the link to the client's record and also the label it had when chosen.
    QCOMPARE(e->host.appended.last().clientInstanceId, joana);
    QCOMPARE(e->host.appended.last().clientName, QStringLiteral("Joana Prado"));

    QPointer<TransactionDialog> x = open(*e, QStringLiteral("Saídas"));
    QVERIFY(x->payeeTypeChooser()->isVisible());
    QStringList types;
    for (int i = 0; i < x->payeeTypeChooser()->count(); ++i) types << x->payeeTypeChooser()->itemText(i);
    // "Clientes" is missing from the payee types, and a document type is offered beside the entity
    // type.
    QCOMPARE(types, (QStringList{"Nenhum", "Fornecedores", "Ordem de Serviço"}));
    emit x->payeeTypeChooser()->activated(1);
    QTRY_VERIFY(x->payeeField()->isVisible());
    // Index 0 is "Nenhum", so index 1 chose "Fornecedores", which has one record.
    QCOMPARE(x->state()->links()->payeeRecords().size(), 1);
    x->payeeField()->setFocus();
    QTest::keyClick(x->payeeField(), Qt::Key_Return);
    // Searched under x, so the picker of the first dialog cannot be met here.
    QTRY_VERIFY((picker = x->findChild<relations::RelationshipSelectionDialog*>()) && picker->isVisible());
    QTRY_COMPARE(picker->bodyPage(), QStringLiteral("list"));
    picker->activateRow(0);
    QTRY_COMPARE(x->payeeField()->displayText(), QStringLiteral("Distribuidora Sul"));
    shot(x, "expense_payee");
    typeAmount(x, "2500");
    typeDescription(x, "Insumos");
    pickAccount(x, false, "Banco");
    x->saveButton()->click();
    QTRY_VERIFY(closed(x));
    // For an expense the payee goes into sourceDocumentId, not into clientInstanceId as for an
    // income; the name goes into clientName in both.
    QCOMPARE(e->host.appended.last().sourceDocumentId, dist);
    QCOMPARE(e->host.appended.last().clientName, QStringLiteral("Distribuidora Sul"));
  }

  void lateTypeListIsDropped() {
    auto e = makeEnv();
    const qint64 a = recordType(*e, "Fornecedores", "entidade");
    record(*e, a, "Distribuidora Sul");
    // This type gets no records. An empty list at the end therefore means that the record of the
    // first type was not put in.
    const qint64 b = recordType(*e, "Parceiros", "entidade");
    QPointer<TransactionDialog> d = open(*e, QStringLiteral("Saídas"));
    // Two choices in a row: the first list arrives after the second choice and is not shown.
    d->state()->links()->choosePayeeType(a);
    d->state()->links()->choosePayeeType(b);
    // Both lists have come back, the first one last or not.
    QTRY_VERIFY(!d->state()->links()->loadingPayeeRecords() && testing::networkIdle(e->client()->network()));
    // The later choice stands, whichever answer came back last.
    QCOMPARE(d->state()->links()->chosenPayeeTypeId(), b);
    QVERIFY(d->state()->links()->payeeRecords().isEmpty());
  }

  // The record lists read from an unreachable backend: the link section says why, it does not
  // pass the failure off as a workspace without clients or types.
  void unreadableRecordListsSaySo_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("choosePayeeType");
    QTest::addColumn<QString>("message");
    // Each message is a prefix; the reason that follows it is not compared here.
    QTest::newRow("clients of an income") << "Entradas" << false << "Erro ao carregar clientes: ";
    QTest::newRow("payee types of an expense") << "Saídas" << false << "Erro ao carregar tipos de registro: ";
    QTest::newRow("records of a payee type") << "Saídas" << true << "Erro ao carregar registros: ";
  }
  void unreadableRecordListsSaySo() {
    QFETCH(QString, title);
    QFETCH(bool, choosePayeeType);
    QFETCH(QString, message);
    auto e = makeEnv();
    auto dead = sync_test::newClient(sync_test::Backend{QUrl(QStringLiteral("http://127.0.0.1:9")), m_backend->anonKey});
    // Just the gateway is cut off. The ledger and the other services keep the working client, so a
    // failure shown here comes from the record lists.
    RecordsGateway unreachable(dead.get());
    // Called directly because open() passes the Env's own gateway.
    showAddEditTransactionDialog(&e->host, testing::servicesOver(e->client(), qApp), &unreachable, title, std::nullopt);
    QPointer<TransactionDialog> d;
    QTRY_VERIFY((d = e->root->findChild<TransactionDialog*>()) && d->isVisible());
    // ready() means that the reading has ended, and it must turn true after a failure as well.
    QTRY_VERIFY(d->state()->links()->ready());
    if (choosePayeeType) {
      // The id need not belong to a type, because the request does not reach a server.
      d->state()->links()->choosePayeeType(42);
      QTRY_VERIFY(!d->state()->links()->loadingPayeeRecords());
    }
    QTRY_VERIFY(d->linkErrorLabel()->isVisible());
    QVERIFY2(d->linkErrorLabel()->text().startsWith(message), qPrintable(d->linkErrorLabel()->text()));
    QVERIFY2(!d->linkErrorLabel()->text().contains(QStringLiteral("network_error")),
             qPrintable(d->linkErrorLabel()->text()));
    // The note about having no types would be untrue here, since the types could not be read.
    QVERIFY(!d->noPayeeTypesLabel()->isVisible());
    // The row's name becomes part of the file name with its blanks replaced, as in
    // "link_error_clients_of_an_income".
    shot(d, "link_error_" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    delete d.data();  // before the service it reads through goes
  }

  // What fails is said inside the dialog, in Portuguese and without internal codes: categories
  // that could not be read (not passed off as "Sem categoria") and a save that did not go
  // through (the ledger's snack bar would sit under the dialog).
  void failuresAreToldInsideTheDialog() {
    auto e = makeEnv();
    auto dead =
        sync_test::newClient(sync_test::Backend{QUrl(QStringLiteral("http://127.0.0.1:9")), m_backend->anonKey});
    FinanceService unreachable(dead.get());
    // Saving goes through this service and the categories through the dialog's services, and both
    // use the dead client. The record lists stay readable.
    e->host.service = &unreachable;
    showAddEditTransactionDialog(&e->host, testing::servicesOver(dead.get(), qApp), e->records.get(),
                                 QStringLiteral("Entradas"), std::nullopt);
    QPointer<TransactionDialog> d;
    QTRY_VERIFY((d = e->root->findChild<TransactionDialog*>()) && d->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(d->categoryErrorLabel()->isVisible(), 10000);
    QVERIFY2(d->categoryErrorLabel()->text().startsWith(QStringLiteral("Erro ao carregar categorias: ")),
             qPrintable(d->categoryErrorLabel()->text()));
    QVERIFY(!d->categoryErrorLabel()->text().contains(QStringLiteral("network_error")));
    typeAmount(d, "5000");
    typeDescription(d, "Venda");
    pickAccount(d, false, "Caixa");
    QTest::mouseClick(d->saveButton(), Qt::LeftButton, {}, d->saveButton()->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(d->saveErrorLabel()->isVisible(), 10000);
    // The whole text is compared, so it also proves that no internal code is shown.
    QCOMPARE(d->saveErrorLabel()->text(), QStringLiteral("Erro ao salvar: Sem conexão com o servidor (127.0.0.1:9)."));
    // The dialog stays open after the failed save, so the user can try again.
    QVERIFY(!closed(d));
    QVERIFY(e->host.errors.isEmpty());
    shot(d, "save_error_inside");
    delete d.data();  // before the service it saves through goes
  }

  void aSaveWhoseAnswerIsLostSaysWhatIsTrue_data() {
    QTest::addColumn<bool>("networkGoes");
    QTest::newRow("answer lost, network stays") << false;
    QTest::newRow("answer lost, network gone") << true;
  }
  // The server stores the row and the answer never arrives. With the network still there the
  // dialog finds its row by key and closes as saved; with it gone it says it could not tell,
  // never "Erro ao salvar" over a stored row, and Salvar pressed again adds nothing.
  void aSaveWhoseAnswerIsLostSaysWhatIsTrue() {
    QFETCH(bool, networkGoes);
    auto e = makeEnv();
    // The proxy stands between the dialog's client and the backend. The Env's own client goes
    // round it.
    CuttingProxy proxy(m_backend->url);
    auto cut = sync_test::newClient(sync_test::Backend{proxy.url(), m_backend->anonKey});
    await(cut->initialize());
    // The second client signs in as the same user, so that it can reach the workspace made by the
    // first.
    await(cut->auth().signInWithPassword(e->user.email, QStringLiteral("Senha-Forte-123")));
    FinanceService finance(cut.get());
    e->host.service = &finance;
    showAddEditTransactionDialog(&e->host, testing::servicesOver(cut.get(), qApp), e->records.get(),
                                 QStringLiteral("Entradas"), std::nullopt);
    QPointer<TransactionDialog> d;
    QTRY_VERIFY((d = e->root->findChild<TransactionDialog*>()) && d->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(d->state()->links()->ready(), 10000);
    typeAmount(d, "4242");
    typeDescription(d, "Venda cortada");
    pickAccount(d, false, "Caixa");
    // Counts through the Env's client, which works even while the proxy is down.
    const auto stored = [&] {
      return await(e->client()->from("financial_transactions").select("id").eq("workspace_id", e->ws).execute())
          .toArray()
          .size();
    };

    // Set before the cut is armed, so that the network goes at the moment the answer is dropped
    // and not later.
    proxy.downWhenCut(networkGoes);
    // Just the answer to the insert is cut; the request itself gets through and the row is stored.
    proxy.cutAnswerTo("POST /rest/v1/financial_transactions");
    QTest::mouseClick(d->saveButton(), Qt::LeftButton, {}, d->saveButton()->rect().center());
    if (networkGoes) {
      QTRY_VERIFY_WITH_TIMEOUT(d->saveErrorLabel()->isVisible(), 15000);
      const QString said = d->saveErrorLabel()->text();
      QVERIFY2(!said.startsWith(QStringLiteral("Erro ao salvar")), qPrintable(said));
      QVERIFY2(said.contains(QStringLiteral("não foi possível confirmar se foi salvo")), qPrintable(said));
      // The row is there although the dialog could not tell, which is why the message must not
      // speak of a failed save.
      QCOMPARE(stored(), 1);
      // The connection is restored before the second press, which then has to find the stored row
      // instead of adding another.
      proxy.downWhenCut(false);
      proxy.setDown(false);
      QTest::mouseClick(d->saveButton(), Qt::LeftButton, {}, d->saveButton()->rect().center());
    }
    QTRY_VERIFY_WITH_TIMEOUT(closed(d), 15000);
    QCOMPARE(proxy.cuts(), 1);
    // The host hears of the row once, even in the case where Salvar was pressed twice.
    QCOMPARE(e->host.appended.size(), 1);
    QCOMPARE(e->host.appended.first().amountCents, 4242);
    QCOMPARE(stored(), 1);
  }

  void originCards() {
    auto e = makeEnv();
    const qint64 orcamento = recordType(*e, "Orçamento", "documento");
    const qint64 doc = record(*e, orcamento, "Pintura", 12);
    TransactionRow t;
    t.workspaceId = e->ws;
    t.type = TransactionType::saida;
    t.amountCents = 30000;
    t.description = QStringLiteral("Tinta");
    t.dueDate = t.releaseDate = QDate(2025, 3, 3);
    t.sourceDocumentId = doc;
    t.documentType = QStringLiteral("Orçamento");
    // The record has the number 12 and the transaction the text "0012"; the card shows the
    // transaction's text.
    t.documentNumber = QStringLiteral("0012");
    t.clientName = QStringLiteral("Loja de Tintas");
    t.fromAccountId = e->caixa.id;
    const TransactionRow numbered = await(e->fin->createTransaction(t));
    QPointer<TransactionDialog> d = open(*e, QString(), numbered);
    QVERIFY(d->originCard()->isVisible());
    QCOMPARE(d->originTitleLabel()->text(), QStringLiteral("Orçamento #0012"));
    // The origin takes the place of the payee choice on an expense.
    QVERIFY(!d->payeeTypeChooser()->isVisible());
    QVERIFY(d->openDocumentButton()->isVisible());
    // No workflow run holds this document, so there is no button to open one.
    QVERIFY(!d->openWorkflowButton()->isVisible());
    shot(d, "origin_card");
    d->openDocumentButton()->click();
    QTRY_COMPARE(e->host.navigation.size(), 1);
    // The entry lists the document's id, its type's id, the type's name and its kind, so a mix-up
    // of the two ids would show.
    QCOMPARE(e->host.navigation.first(),
             QStringLiteral("document:%1:%2:Orçamento:documento").arg(doc).arg(orcamento));
    // False means that the dialog was no longer on show when the host was asked to navigate.
    QCOMPARE(e->host.openAtNavigation, QList<bool>{false});

    // A document of a workflow run.
    const qint64 os = recordType(*e, "Ordem de Serviço", "documento");
    const qint64 step = record(*e, os, "OS 7");
    const qint64 flow = insertId(e->client(), "workflows", QJsonObject{{"workspace_id", e->ws}, {"name", "Instalação"}});
    // The run is tied to the document by having its id in document_instance_ids.
    const qint64 run = insertId(e->client(), "workflow_executions",
                                QJsonObject{{"workspace_id", e->ws},
                                            {"workflow_id", flow},
                                            {"document_instance_ids", QJsonArray{step}}});
    t.type = TransactionType::entrada;
    t.sourceDocumentId = step;
    // Without a stored type and number, the card's title has to come from the record's type alone.
    t.documentType.reset();
    t.documentNumber.reset();
    const TransactionRow inRun = await(e->fin->createTransaction(t));
    QPointer<TransactionDialog> w = open(*e, QString(), inRun);
    QVERIFY(w->originCard()->isVisible());
    QCOMPARE(w->originTitleLabel()->text(), QStringLiteral("Ordem de Serviço"));
    QCOMPARE(w->openWorkflowButton()->text(), QStringLiteral("Fluxo: Instalação"));
    // An income keeps its client field beside the origin card, unlike the payee chooser of an
    // expense.
    QVERIFY(w->clientField()->isVisible());
    w->openWorkflowButton()->click();
    QTRY_COMPARE(e->host.navigation.size(), 2);
    // The button opens the run, not the workflow it was made from.
    QCOMPARE(e->host.navigation.last(), QStringLiteral("workflow:%1").arg(run));
    QCOMPARE(e->host.openAtNavigation.last(), false);

    // An expense from a plain record: the payee chooser preset to the record's type and label.
    const qint64 suppliers = recordType(*e, "Fornecedores", "entidade");
    const qint64 sup = record(*e, suppliers, "Distribuidora Sul");
    t.type = TransactionType::saida;
    // The same field now points to an entity record instead of a document, and that makes it a
    // payee and not an origin.
    t.sourceDocumentId = sup;
    t.clientName = QStringLiteral("Distribuidora Sul");
    const TransactionRow plain = await(e->fin->createTransaction(t));
    QPointer<TransactionDialog> p = open(*e, QString(), plain);
    QVERIFY(!p->originCard()->isVisible());
    // The payee's type and record are read after opening, so the field may appear a little later.
    QTRY_VERIFY(p->payeeField()->isVisible());
    QCOMPARE(p->payeeTypeChooser()->currentText(), QStringLiteral("Fornecedores"));
    QCOMPARE(p->payeeField()->displayText(), QStringLiteral("Distribuidora Sul"));
    p->cancelButton()->click();
  }
};

// Widgets need a QApplication, which QTEST_MAIN creates. The .moc include must follow the class,
// because Q_OBJECT is used in a .cpp.
QTEST_MAIN(TransactionDialogUiTest)
#include "transaction_dialog_ui_test.moc"
