// The accounts screen and the account statement offscreen against localbase, one fresh
// workspace per test: the add card and the floating button either side of 700 px, creating
// by dialog and by sheet, editing, deleting, refused saves and failed loads, and the statement's
// months and initial balance. Screenshots under build/screenshots, light and dark.
#include <QtTest>

#include <QAccessible>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>

#include "../../../client/backend_env.h"
#include "onboarding_harness.h"
#include "screens/accounts/account_details_screen.h"
#include "screens/accounts/accounts_screen.h"
#include "services/finance/finance_service.h"
#include "settings_harness.h"
#include "utils/money_ops.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/popup_menu.h"

using namespace brivanta;
using namespace brivanta::screens;
using sync_test::await;

namespace {

// Upper limit in milliseconds for waits that depend on the backend. qWaitFor returns as soon as
// its condition holds, so a generous value costs time only when a test fails; the waits without it
// use Qt's default of five seconds.
constexpr int kWaitMs = 30000;

// Names come from the label's tooltip, not its text, and cards explicitly hidden are left out. The
// order is the one findChildren gives, and some tests compare the whole list, so order and
// duplicates count.
QStringList cardNames(AccountsScreen* screen) {
  QStringList names;
  for (QWidget* card : screen->findChildren<QWidget*>("accountCard"))
    if (!card->isHidden())
      if (auto* l = card->findChild<QLabel*>("accountCardName")) names << l->toolTip();
  return names;
}

// Matches on the tooltip like cardNames. Returns null when no card that isn't hidden has the name,
// and several callers use the result at once, so wait for the card first.
QWidget* cardOf(AccountsScreen* screen, const QString& name) {
  for (QWidget* card : screen->findChildren<QWidget*>("accountCard"))
    if (auto* l = card->findChild<QLabel*>("accountCardName"); l && l->toolTip() == name && !card->isHidden())
      return card;
  return nullptr;
}

// A missing card or label gives an empty string, so the caller's QCOMPARE fails with a readable
// message instead of crashing on a null pointer.
QString balanceOn(AccountsScreen* screen, const QString& name) {
  QWidget* card = cardOf(screen, name);
  auto* l = card ? card->findChild<QLabel*>("accountCardBalance") : nullptr;
  return l ? l->text() : QString();
}

// Replaces the field's text key by key, the way a user would. Each character then passes through
// the line edit's own input handling, which is what lets a test see "abc" refused while it is
// typed; setting the text directly would skip that.
void type(widgets::InputField* field, const QString& text) {
  field->lineEdit()->selectAll();
  field->lineEdit()->del();
  QTest::keyClicks(field->lineEdit(), text);
}

QString labelOf(QWidget* root, const char* name) {
  // Widgets given to deleteLater stay in the tree until their deferred delete is handled. Flushing
  // those events first keeps findChild from returning a label that a rebuild has already replaced.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* l = root->findChild<QLabel*>(name);
  return l ? l->text() : QString();
}

// Like labelOf, but reads the card's "amountText" property instead of a label. A missing card or
// an unset property both give an empty string.
QString amountOf(QWidget* root, const char* card) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* w = root->findChild<QWidget*>(card);
  return w ? w->property("amountText").toString() : QString();
}

}  // namespace

// Each test signs up its own user and workspace, so tests share no accounts or transactions. What
// they do share is the backend, the temporary directory and the refusing trigger that initTestCase
// installs.
class AccountsUiTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  // Filled by prepareUiTest in initTestCase and dereferenced without a check afterwards. That
  // holds because Qt Test runs no test function once initTestCase has failed.
  std::optional<sync_test::Backend> m_backend;
  // Direct SQL access to the database, used here to install and drop the trigger; the tests
  // themselves read and write through the user's client.
  BackendEnv m_env;

  // The user's client is passed on as a raw pointer, so a Space has to outlive what uses it. The
  // tests declare it before any Shown, and the window is therefore destroyed first.
  struct Space {
    sync_test::User user;
    QString ws;
  };

  // The sign-up has to finish first, because the workspace is created as that user.
  Space freshSpace() {
    Space s{await(sync_test::signUp(*m_backend)), {}};
    s.ws = await(sync_test::createWorkspace(s.user, QStringLiteral("Contas")));
    return s;
  }

  // Writes through the service and not through the screen. A test whose screen is already open has
  // to call loadAccounts itself to see the new card.
  AccountRow addAccount(Space& s, const QString& name, qint64 cents, std::optional<QString> type = {},
                       std::optional<QString> icon = {}) {
    AccountRow a;
    a.workspaceId = s.ws;
    a.name = name;
    a.initialBalanceCents = cents;
    a.accountType = type;
    a.iconName = icon;
    return await(FinanceService(s.user.client.get()).createAccount(a));
  }

  // The amount is passed positive and the type decides its direction: a saida of 1000 takes an
  // account from R$ 50,00 to R$ 40,00. Leaving out paidOn stores no payment date, as the pending
  // row in the statement test does.
  TransactionRow addTx(Space& s, TransactionType type, qint64 cents, qint64 account, bool paid, QDate due,
                      std::optional<QDate> paidOn = {}) {
    TransactionRow t;
    t.workspaceId = s.ws;
    t.type = type;
    t.amountCents = cents;
    t.fromAccountId = account;
    t.isPaid = paid;
    t.dueDate = due;
    t.releaseDate = due;
    t.paymentDate = paidOn;
    t.description = QStringLiteral("Serviço");
    return await(FinanceService(s.user.client.get()).createTransaction(t));
  }

  // Reads the stored row back from the table, so a test can check what was really saved, including
  // columns that the screen may not show.
  QJsonObject accountRow(Space& s, qint64 id) {
    return await(s.user.client->from("financial_accounts").select("*").eq("id", id).single()).toObject();
  }

  // The window is owned here and the screen is only watched: the QPointer turns null if the screen
  // is destroyed, which loaded() checks for.
  struct Shown {
    std::unique_ptr<settingstest::Window> window;
    QPointer<AccountsScreen> screen;
  };

  // The width picks the layout and the height stays at 760. The settings file is named after the
  // workspace, so two windows on the same Space, as in the statement test, use the same file.
  Shown show(Space& s, int width, bool dark, supabase::Client* client = nullptr) {
    Shown shown;
    shown.window = std::make_unique<settingstest::Window>(s.user, m_dir.filePath(s.ws + ".ini"), dark,
                                                          QSize(width, 760));
    // The replacement client has to be in place before the screen is built from these services, or
    // the screen could start on the working one. The caller keeps ownership of it.
    if (client) shown.window->services->setBackend(client, nullptr);
    shown.screen = new AccountsScreen(shown.window->services, s.ws);
    shown.window->navigator->push(shown.screen);
    shown.window->show();
    return shown;
  }

  // False for a null screen as well as on timeout. It says only that loading has ended, not that
  // it succeeded: a failed load ends it too.
  bool loaded(AccountsScreen* screen) {
    return QTest::qWaitFor([screen] { return screen && !screen->state()->loading(); }, kWaitMs);
  }

 private slots:
  void initTestCase() {
    QVERIFY(onboarding_test::prepareUiTest(m_backend));
    m_env = BackendEnv::load();
    // Without the database setting the trigger can't be installed, so the run stops here instead
    // of failing later in the refused save test.
    QVERIFY2(!m_env.db.isEmpty(), "LOCALBASE_DB is not set");
    // A save of an account named "Recusada" is refused by the backend.
    m_env.sql(QStringLiteral(
        "CREATE OR REPLACE FUNCTION public.test_refuse_account() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.name = 'Recusada' THEN RAISE EXCEPTION 'conta recusada pelo teste'; END IF; RETURN NEW; END $$; "
        "DROP TRIGGER IF EXISTS test_refuse_account ON public.financial_accounts; "
        "CREATE TRIGGER test_refuse_account BEFORE INSERT OR UPDATE ON public.financial_accounts "
        "FOR EACH ROW EXECUTE FUNCTION public.test_refuse_account();"));
  }

  // Qt Test calls this even when initTestCase failed, hence the check on the setting and the IF
  // EXISTS clauses. The trigger goes before its function because PostgreSQL won't drop a function
  // that a trigger still depends on. It sits on the whole table, so one left behind would refuse
  // "Recusada" in every workspace.
  void cleanupTestCase() {
    if (!m_env.db.isEmpty())
      m_env.sql(QStringLiteral("DROP TRIGGER IF EXISTS test_refuse_account ON public.financial_accounts; "
                               "DROP FUNCTION IF EXISTS public.test_refuse_account();"));
  }

  // A screen reader reads each card as its account and balance and opens the statement with
  // the card's press; "Adicionar Conta" is pressed the same way; Tab reaches both.
  void cardsAreReadAndPressedByAssistiveTechnology() {
    Space s = freshSpace();
    addAccount(s, "Caixa", 12345);
    addAccount(s, "Banco", -800);
    Shown w = show(s, 1100, false);
    QVERIFY(loaded(w.screen));
    QVERIFY(QTest::qWaitFor([&] { return cardNames(w.screen).size() == 2; }, kWaitMs));
    const struct {
      const char* name;
      const char* balance;
    } expected[] = {{"Caixa", "R$ 123,45"}, {"Banco", "-R$ 8,00"}};
    // One positive and one negative balance: 12345 cents read as "R$ 123,45", and -800 as "-R$
    // 8,00" with the minus before the currency sign.
    for (const auto& e : expected) {
      QWidget* card = cardOf(w.screen, e.name);
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
      QVERIFY(iface);
      QCOMPARE(iface->text(QAccessible::Name), QString(e.name));
      QCOMPARE(iface->text(QAccessible::Value), QString(e.balance));
      QVERIFY(iface->textInterface());
      // The balance is offered twice, as the accessible value and through the text interface;
      // taking characterCount as the end compares the whole text.
      QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()), QString(e.balance));
      QVERIFY(card->focusPolicy() & Qt::TabFocus);
    }
    QWidget* add = w.screen->findChild<QWidget*>("addAccountCard");
    QVERIFY(add && (add->focusPolicy() & Qt::TabFocus));
    QAccessibleInterface* addIface = QAccessible::queryAccessibleInterface(add);
    QCOMPARE(addIface->text(QAccessible::Name), QString("Adicionar Conta"));
    QVERIFY(addIface->actionInterface());
    // Goes through the accessibility action, with no mouse event, so it fails if only clicks open
    // the dialog.
    addIface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    widgets::AppDialog* dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (dialog = w.window->root->findChild<widgets::AppDialog*>("accountDialog")); }));
    // Closing may delete the dialog, which would leave the raw pointer dangling. The guard lets
    // the wait end either way, deleted or merely hidden.
    QPointer<widgets::AppDialog> guard(dialog);
    dialog->done(0);
    QVERIFY(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, kWaitMs));

    QAccessibleInterface* bank = QAccessible::queryAccessibleInterface(cardOf(w.screen, "Banco"));
    QVERIFY(bank->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    bank->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    AccountDetailsScreen* statement = nullptr;
    // The statement may exist in the tree before it is on screen, so the wait asks for both.
    QVERIFY(QTest::qWaitFor(
        [&] { return (statement = w.window->root->findChild<AccountDetailsScreen*>()) && statement->isVisible(); },
        kWaitMs));
  }

  // Runs at exactly 700 px, the narrowest width that still gets the wide layout; the sheet test
  // takes 699. It creates one account by dialog, then edits another that already has a type and an
  // icon.
  void wideCreatesByDialogAndEditsKeepTypeAndIcon() {
    Space s = freshSpace();
    Shown w = show(s, 700, false);
    QVERIFY(loaded(w.screen));
    QVERIFY(w.screen->findChild<QWidget*>("accountsEmpty"));
    // In the wide layout the floating button still exists and is only hidden, so the test checks
    // visibility and not absence.
    QVERIFY(!w.screen->findChild<QWidget*>("newAccountFab")->isVisible());
    QVERIFY(w.window->shot("accounts_empty_wide_light"));
    auto* add = w.screen->findChild<widgets::AppButton*>("emptyNewAccount");
    QVERIFY(add && add->isVisible());
    settingstest::click(add);
    widgets::AppDialog* dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (dialog = w.window->root->findChild<widgets::AppDialog*>("accountDialog")); }));
    auto* form = dialog->findChild<AccountForm*>();
    QCOMPARE(form->kind(), AccountFormKind::Dialog);
    QCOMPARE(form->balanceField()->text(), QString("0,00"));
    type(form->nameField(), "NuBank");
    // Refused as it is typed, in words under the field; nothing left to save.
    type(form->balanceField(), "abc");
    QCOMPARE(form->balanceField()->errorText(), QString("Valor não reconhecido. Digite como em R$ 1.234,56."));
    settingstest::click(form->saveButton());
    // The refused letters left the field empty, so saving reports a missing balance and no longer
    // an unrecognised one.
    QCOMPARE(form->balanceField()->errorText(), QString("O saldo é obrigatório."));
    // The dot groups thousands and the comma starts the decimals: this is 250075 cents, shown on
    // the card as "R$ 2.500,75".
    type(form->balanceField(), "2.500,75");
    QVERIFY(w.window->shot("accounts_dialog_wide_light"));
    settingstest::click(form->saveButton());
    // Comparing the whole list also shows that the earlier refused click created no account.
    QVERIFY(QTest::qWaitFor([&] { return cardNames(w.screen) == QStringList{"NuBank"}; }, kWaitMs));
    QCOMPARE(balanceOn(w.screen, "NuBank"), QString("R$ 2.500,75"));
    QVERIFY(w.screen->findChild<QWidget*>("addAccountCard")->isVisible());

    // An account with a type and an icon: the edit changes name and balance only.
    const AccountRow typed = addAccount(s, "Caixa", 1000, QString("banco"), QString("store"));
    // The second account was added behind the screen's back, so the list has to be loaded again.
    w.screen->state()->loadAccounts();
    QVERIFY(QTest::qWaitFor([&] { return cardNames(w.screen).size() == 2; }, kWaitMs));
    QVERIFY(w.window->shot("accounts_grid_wide_light"));
    // Passing an account opens the form for editing; the refused save test calls the same method
    // without one to create.
    w.screen->showAddEditAccountDialog(typed);
    QVERIFY(QTest::qWaitFor([&] { return (dialog = w.window->root->findChild<widgets::AppDialog*>("accountDialog")); }));
    form = dialog->findChild<AccountForm*>();
    // The 1000 cents appear as "10,00", without the currency sign that the card has.
    QCOMPARE(form->balanceField()->text(), QString("10,00"));
    type(form->nameField(), "Caixa Loja");
    // Without a comma the text counts as whole reais: "-80" is stored as -8000 cents, the value
    // checked at the end.
    type(form->balanceField(), "-80");
    settingstest::click(form->saveButton());
    QVERIFY(QTest::qWaitFor([&] { return cardNames(w.screen).contains("Caixa Loja"); }, kWaitMs));
    QCOMPARE(balanceOn(w.screen, "Caixa Loja"), QString("-R$ 80,00"));
    QVERIFY(cardOf(w.screen, "Caixa Loja")->findChild<QLabel*>("accountCardBalance")->property("negative").toBool());
    const QJsonObject row = accountRow(s, typed.id);
    QCOMPARE(row.value("account_type").toString(), QString("banco"));
    QCOMPARE(row.value("icon_name").toString(), QString("store"));
    QCOMPARE(row.value("workspace_id").toString(), s.ws);
    // A missing or unreadable balance falls back to 0, which differs from -8000 and so still fails
    // the comparison.
    QCOMPARE(money::centsFromJson(row.value("initial_balance")).value_or(0), qint64(-8000));
  }

  // One pixel below the limit. It follows the floating button to the sheet, tries blank and
  // unreadable input, saves, and then widens the same window to see the layout change back.
  void narrowCreatesBySheet() {
    Space s = freshSpace();
    Shown w = show(s, 699, true);
    QVERIFY(loaded(w.screen));
    auto* fab = w.screen->findChild<widgets::AppButton*>("newAccountFab");
    QVERIFY(fab->isVisible());
    // Here the button of the empty state isn't built at all, so the check is for null and not for
    // hidden.
    QVERIFY(!w.screen->findChild<QWidget*>("emptyNewAccount"));
    QVERIFY(w.window->shot("accounts_empty_narrow_dark"));
    settingstest::click(fab);
    widgets::BottomSheet* sheet = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (sheet = widgets::BottomSheet::current(w.screen)); }));
    auto* form = sheet->findChild<AccountForm*>();
    QCOMPARE(form->kind(), AccountFormKind::Sheet);
    QCOMPARE(form->saveButton()->text(), QString("Criar conta"));
    // A name of spaces only counts as empty. Both fields are wrong on purpose: one click has to
    // mark both, not stop at the first.
    type(form->nameField(), "   ");
    type(form->balanceField(), "abc");
    settingstest::click(form->saveButton());
    QCOMPARE(form->nameField()->errorText(), QString("O nome é obrigatório."));
    QCOMPARE(form->balanceField()->errorText(), QString("O saldo é obrigatório."));  // "abc" never went in
    // The spaces around the name are dropped on saving, as the exact match with "Carteira" below
    // requires.
    type(form->nameField(), "  Carteira ");
    // A single decimal digit means tenths: "12,5" becomes 1250 cents and is shown as "R$ 12,50".
    type(form->balanceField(), "12,5");
    QVERIFY(w.window->shot("accounts_sheet_narrow_dark"));
    settingstest::click(form->saveButton());
    QVERIFY(QTest::qWaitFor([&] { return cardNames(w.screen) == QStringList{"Carteira"}; }, kWaitMs));
    // The card's appearance and the sheet's closing are separate events, so each gets its own
    // wait.
    QVERIFY(QTest::qWaitFor([&] { return !widgets::BottomSheet::current(w.screen); }));
    QCOMPARE(balanceOn(w.screen, "Carteira"), QString("R$ 12,50"));
    QVERIFY(!w.screen->findChild<QWidget*>("addAccountCard"));
    QVERIFY(w.window->shot("accounts_grid_narrow_dark"));
    // Wider again: the add card comes back and the floating button goes.
    w.window->root->resize(1100, 760);
    QVERIFY(QTest::qWaitFor([&] { return w.screen->findChild<QWidget*>("addAccountCard") != nullptr; }));
    // This is the pointer taken at 699 px, so the check relies on the button being hidden, not
    // rebuilt, when the layout changes.
    QVERIFY(!fab->isVisible());
  }

  // Two windows on one workspace, each in its own block so that it is destroyed before the next
  // step: first a save that the trigger refuses, then a load from an address that can't answer.
  void refusedSaveKeepsTheFormAndFailedLoadShows() {
    Space s = freshSpace();
    // Declared outside the block so that the task outlives the window and can still be asked
    // whether it finished.
    QCoro::Task<void> sheetShown;
    {
      Shown w = show(s, 699, false);
      QVERIFY(loaded(w.screen));
      // Called directly, not through the button, to get hold of the task that waits for the sheet.
      sheetShown = w.screen->showAddEditAccountDialog();
      widgets::BottomSheet* sheet = nullptr;
      QVERIFY(QTest::qWaitFor([&] { return (sheet = widgets::BottomSheet::current(w.screen)); }));
      auto* form = sheet->findChild<AccountForm*>();
      // The exact name the trigger raises on; any other would be saved.
      type(form->nameField(), "Recusada");
      type(form->balanceField(), "10");
      settingstest::click(form->saveButton());
      QVERIFY(QTest::qWaitFor([&] { return w.window->snack().startsWith("Erro ao salvar: "); }, kWaitMs));
      // The backend's own message has to reach the user, not just the general prefix.
      QVERIFY(w.window->snack().contains("conta recusada pelo teste"));
      // A refusal has to release the form: with saving still set or the button still busy, the
      // user couldn't correct the name and try again.
      QVERIFY(!form->saving());
      QVERIFY(!form->saveButton()->isBusy());
      // Same pointer as before, so the sheet stayed open and wasn't closed and opened anew.
      QCOMPARE(widgets::BottomSheet::current(w.screen), sheet);
      QCOMPARE(form->nameField()->text(), QString("Recusada"));
      QVERIFY(w.window->shot("accounts_refused_save_narrow_light"));
    }
    // The sheet went with its window, never closed: the wait for it ends all the same, rather
    // than leave its coroutine suspended for good.
    QTRY_VERIFY(sheetShown.isReady());
    {
      // A backend address with nothing behind it: the load fails and says so.
      supabase::ClientOptions options;
      options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
      // Declared before the window that borrows it, so it is destroyed after that window.
      supabase::Client broken(QUrl(m_backend->url.toString() + "/nada"), m_backend->anonKey, options);
      Shown w = show(s, 900, false, &broken);
      // The failure takes the place of the accounts: not "Nenhuma conta cadastrada".
      QWidget* failure = nullptr;
      QVERIFY(QTest::qWaitFor([&] { return (failure = w.screen->findChild<QWidget*>("loadFailure")) && failure->isVisible(); },
                              kWaitMs));
      // A failure must end the loading state too, or the screen would go on showing itself as
      // busy.
      QVERIFY(!w.screen->state()->loading());
      QVERIFY(w.screen->findChild<QWidget*>("loadFailureRetry")->isVisible());
      // Goes through every label of the screen and, on failure, prints the text that shouldn't
      // have been visible.
      for (QLabel* label : w.screen->findChildren<QLabel*>())
        QVERIFY2(!label->isVisible() || !label->text().startsWith("Nenhuma conta"), qPrintable(label->text()));
      QVERIFY(w.window->shot("accounts_failed_load_wide_light"));
    }
  }

  void deleteAfterConfirmation() {
    Space s = freshSpace();
    const AccountRow kept = addAccount(s, "Banco", 0);
    const AccountRow gone = addAccount(s, "Antiga", 5000);
    // Gives the account a history, so that the end of the test can check what deletion does to it.
    // The paid 1000 cents also bring the balance from R$ 50,00 to R$ 40,00.
    addTx(s, TransactionType::saida, 1000, gone.id, true, QDate::currentDate(), QDate::currentDate());
    Shown w = show(s, 1000, false);
    QVERIFY(loaded(w.screen));
    // The cards stand in the order of creation; sorted by name, "Antiga" would come first.
    QCOMPARE(cardNames(w.screen), (QStringList{"Banco", "Antiga"}));
    QCOMPARE(balanceOn(w.screen, "Antiga"), QString("R$ 40,00"));
    settingstest::click(cardOf(w.screen, "Antiga")->findChild<QWidget*>("accountMenu"));
    widgets::PopupMenu* menu = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (menu = w.screen->findChild<widgets::PopupMenu*>("accountMenuPopup")); }));
    QCOMPARE(menu->itemText(0), QString("Editar Saldo Inicial"));
    // Entries are triggered by position: 0 edits, as checked just above, and 1 asks to delete. A
    // new entry placed before them would shift these numbers.
    menu->trigger(1);
    widgets::AppDialog* confirm = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (confirm = w.window->root->findChild<widgets::AppDialog*>("deleteAccountDialog")); }));
    QVERIFY(w.window->shot("accounts_delete_confirm_wide_light"));
    settingstest::click(confirm->findChild<QWidget*>("confirmDeleteAccount"));
    QVERIFY(QTest::qWaitFor([&] { return cardNames(w.screen) == QStringList{"Banco"}; }, kWaitMs));
    // Deleting keeps the row and only clears is_active, which is why the account can still be read
    // by its id.
    QCOMPARE(accountRow(s, gone.id).value("is_active").toBool(), false);
    const QJsonArray txs =
        await(s.user.client->from("financial_transactions").select("from_account_id").eq("workspace_id", s.ws).execute())
            .toArray();
    // The workspace has a single transaction, so the first is the one added above. It must still
    // point at the deleted account.
    QCOMPARE(txs.first().toObject().value("from_account_id").toInteger(), gone.id);
    (void)kept;
  }

  // Initial 1000,00 less 30,00 paid last month gives the previous balance, 970,00. The paid 250,00
  // brings the final balance to 1.220,00, and the pending 70,00 the forecast to 1.290,00.
  void statementMonthsAndInitialBalance() {
    Space s = freshSpace();
    const AccountRow acc = addAccount(s, "Conta Corrente", 100000);
    const QDate today = QDate::currentDate();
    // Dates count from the first of the month: a day later is still the same month, and a month
    // earlier is again a first, whatever day the test runs.
    const QDate thisMonth(today.year(), today.month(), 1);
    addTx(s, TransactionType::entrada, 25000, acc.id, true, thisMonth, thisMonth);
    addTx(s, TransactionType::entrada, 7000, acc.id, false, thisMonth.addDays(1));
    addTx(s, TransactionType::saida, 3000, acc.id, true, thisMonth.addMonths(-1), thisMonth.addMonths(-1));
    // The dark pass must come first. It saves nothing, while the light pass changes the initial
    // balance in the same workspace and would spoil the figures expected here.
    for (bool dark : {true, false}) {
      Shown w = show(s, dark ? 640 : 1100, dark);
      QVERIFY(loaded(w.screen));
      QCOMPARE(balanceOn(w.screen, "Conta Corrente"), QString("R$ 1.220,00"));
      settingstest::click(cardOf(w.screen, "Conta Corrente"));
      AccountDetailsScreen* page = nullptr;
      // The cast gives null until the statement is on top of the navigator, so the wait also
      // covers the page change.
      QVERIFY(QTest::qWaitFor([&] { return (page = qobject_cast<AccountDetailsScreen*>(w.window->navigator->top())); }));
      QVERIFY(QTest::qWaitFor([&] { return !page->state()->loading(); }, kWaitMs));
      QCOMPARE(amountOf(page, "cardPrevious"), QString("R$ 970,00"));
      QCOMPARE(amountOf(page, "cardIncome"), QString("R$ 250,00"));
      // This card puts its own minus and a space before the amount, even at zero, unlike the "-R$
      // 8,00" form of a negative balance.
      QCOMPARE(amountOf(page, "cardExpenses"), QString("- R$ 0,00"));
      QCOMPARE(amountOf(page, "cardFinal"), QString("R$ 1.220,00"));
      // The narrow layout shortens the word in front of the forecast, hence the two expected
      // texts.
      QCOMPARE(page->findChild<QWidget*>("cardFinal")->property("subtitleText").toString(),
               QString(dark ? "Prev: R$ 1.290,00" : "Previsto: R$ 1.290,00"));
      QCOMPARE(labelOf(page, "statementCount"), QString("2 lançamentos"));
      // The paid and the pending entry of this month; last month's saida shows only in the
      // previous balance.
      QCOMPARE(page->rowsView()->model()->rowCount(), 2);
      QVERIFY(w.window->shot(dark ? "statement_narrow_dark" : "statement_wide_light"));
      if (!dark) {
        // From January, the previous month is December of the year before.
        page->state()->setMonth(1, 2025);
        settingstest::click(page->findChild<QWidget*>("previousMonth"));
        QVERIFY(QTest::qWaitFor([&] { return !page->state()->loading(); }, kWaitMs));
        QCOMPARE(labelOf(page, "statementMonth"), QString("Dezembro 2024"));
        QVERIFY(labelOf(page, "statementMonth").size() && page->findChild<QWidget*>("statementEmpty"));
        QCOMPARE(labelOf(page, "statementCount"), QString("0 lançamentos"));
        QVERIFY(w.window->shot("statement_empty_wide_light"));
        // The step back from December has to raise the year again as well.
        settingstest::click(page->findChild<QWidget*>("nextMonth"));
        QVERIFY(QTest::qWaitFor([&] { return !page->state()->loading(); }, kWaitMs));
        QCOMPARE(labelOf(page, "statementMonth"), QString("Janeiro 2025"));
        page->state()->setMonth(today.month(), today.year());
        // The initial balance: a refused text keeps the dialog; a good one saves and reloads.
        settingstest::click(page->findChild<QWidget*>("editInitialBalance"));
        widgets::AppDialog* dialog = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (dialog = w.window->root->findChild<widgets::AppDialog*>("initialBalanceDialog")); }));
        auto* field = dialog->findChild<widgets::InputField*>("initialBalanceField");
        QCOMPARE(field->text(), QString("R$ 1000,00"));  // with the focus, the editing form
        type(field, "abc");
        QCOMPARE(field->errorText(), QString("Valor não reconhecido. Digite como em R$ 1.234,56."));
        settingstest::click(dialog->findChild<QWidget*>("initialBalanceSave"));
        // The refused letters left the field empty, so this is the message for a missing value.
        QCOMPARE(field->errorText(), QString("Informe o valor"));
        type(field, "250,5");
        QVERIFY(w.window->shot("statement_initial_balance_wide_light"));
        settingstest::click(dialog->findChild<QWidget*>("initialBalanceSave"));
        // First the new value has to reach the page's account, then the reload has to end; reading
        // the cards between the two could give old figures.
        QVERIFY(QTest::qWaitFor([&] { return page->state()->account().initialBalanceCents == 25050; }, kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return !page->state()->loading(); }, kWaitMs));
        // 250,50 initial, less 30,00 last month, plus 250,00 this month.
        QCOMPARE(amountOf(page, "cardFinal"), QString("R$ 470,50"));
        QCOMPARE(money::centsFromJson(accountRow(s, acc.id).value("initial_balance")).value_or(0), qint64(25050));
      }
      // Escape closes the page and the cards reload.
      QTest::keyClick(page, Qt::Key_Escape);
      QVERIFY(QTest::qWaitFor([&] { return w.window->navigator->top() == w.screen; }));
      QVERIFY(QTest::qWaitFor([&] { return !w.screen->state()->loading(); }, kWaitMs));
      // Only the light pass saved a new initial balance. Its card showing 470,50 proves that the
      // list was read again on return.
      QCOMPARE(balanceOn(w.screen, "Conta Corrente"), dark ? QString("R$ 1.220,00") : QString("R$ 470,50"));
    }
  }
};

// Supplies main with the application object. The moc include below is needed because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(AccountsUiTest)
#include "accounts_ui_test.moc"
