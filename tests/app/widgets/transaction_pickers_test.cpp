// The transaction pickers: the field's states and keys, the account picker's search and empty
// texts, and the new-account form (against localbase for the stored balance). Screenshots go
// to build/screenshots/transaction_pickers_*.png.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "backend_fixture.h"
#include "services/finance/finance_service.h"
#include "shell_test_support.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/snack_bar.h"
#include "widgets/transaction_pickers.h"

using namespace brivanta;
using namespace brivanta::widgets;
using brivanta::theme::AppTheme;

namespace {

// Fills in just the id, the workspace and the name; other fields keep their defaults. The
// workspace "w" is the one the dialogs below are opened for.
AccountRow account(qint64 id, const QString& name) {
  AccountRow a;
  a.id = id;
  a.workspaceId = QStringLiteral("w");
  a.name = name;
  return a;
}

// The ids follow the order of the list, so row 1 is "Banco Inter" with id 2. Several tests pick a
// row by its index and then expect that id, so adding or reordering entries breaks them.
const QList<AccountRow> kAccounts{account(1, QStringLiteral("Açaí da Praça")), account(2, QStringLiteral("Banco Inter")),
                                 account(3, QStringLiteral("Carteira"))};

// A platform where one click also activates an item view's row.
class SingleClickActivation : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    // Answers yes whatever the real platform does, so the double signal of a click can be tested
    // everywhere; other hints pass through to the underlying style.
    if (hint == SH_ItemView_ActivateItemOnSingleClick) return 1;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

}  // namespace

class TransactionPickersTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { shelltest::loadFonts(); }

  void fieldStates_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("clearable");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("clearButton");
    QTest::newRow("nothing chosen") << QString() << true << "Selecione a conta" << false;
    QTest::newRow("blank value shows the placeholder") << "   " << true << "Selecione a conta" << false;
    QTest::newRow("value with clear") << "Carteira" << true << "Carteira" << true;
    QTest::newRow("value without clear") << "Carteira" << false << "Carteira" << false;
  }
  void fieldStates() {
    QFETCH(QString, value);
    QFETCH(bool, clearable);
    QFETCH(QString, shown);
    QFETCH(bool, clearButton);
    TransactionPickerField field(QStringLiteral("Conta"), theme::icons::kHome, QStringLiteral("Selecione a conta"));
    // A null value means setValue is not called at all. The first row therefore tests a fresh
    // field, and the row of blanks one that was given a value with nothing to show.
    if (!value.isNull()) field.setValue(value);
    int cleared = 0;
    // The rows show that the clear button needs both a handler and a value that is not blank:
    // "Carteira" has no button without the handler, and blanks have none with it.
    if (clearable) field.setOnClear([&] { ++cleared; });
    field.resize(320, field.sizeHint().height());
    // isVisible is true only once the parents are shown as well, so without this call the button
    // would count as hidden in each row.
    field.show();
    QCOMPARE(field.displayText(), shown);
    QCOMPARE(field.showsClearButton(), clearButton);
    QCOMPARE(field.clearButton()->isVisible(), clearButton);
    if (clearButton) {
      // The handler merely counts, so exactly 1 says that a click reaches it once and that setting
      // the value did not call it.
      QTest::mouseClick(field.clearButton(), Qt::LeftButton);
      QCOMPARE(cleared, 1);
    }
  }

  void fieldIsOneKeyboardControl() {
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* before = new QLineEdit(&page);
    auto* field = new TransactionPickerField(QStringLiteral("Cliente"), theme::icons::kPerson,
                                             QStringLiteral("Selecionar cliente"), &page);
    field->setValue(QStringLiteral("Maria"));
    // An empty handler is enough to bring up the clear button beside the value, and so to give Tab
    // a second place where it could wrongly stop.
    field->setOnClear([] {});
    column->addWidget(before);
    column->addWidget(field);
    int taps = 0;
    field->setOnTap([&] { ++taps; });
    page.show();
    // Keyboard focus is only given in an active window; without the wait, hasFocus could fail for
    // reasons that have nothing to do with the field.
    QVERIFY(QTest::qWaitForWindowActive(&page));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(field->hasFocus());  // the clear button takes no focus of its own
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_Enter);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(40, 30));
    // Return, Space, the keypad's Enter and one click give one tap each. A key that acted on both
    // press and release would push the count above 4.
    QCOMPARE(taps, 4);
  }

  void fieldScreenshot() {
    QWidget page;
    page.setAutoFillBackground(true);
    AppTheme::applyTo(&page, AppTheme::light());
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    auto* empty = new TransactionPickerField(QStringLiteral("Conta *"), theme::icons::kHome,
                                             QStringLiteral("Selecione a conta"), &page);
    auto* chosen = new TransactionPickerField(QStringLiteral("Cliente"), theme::icons::kPerson,
                                              QStringLiteral("Selecionar cliente"), &page);
    // Longer than the field can show: the page is 380 px wide with 24 px margins, which leaves 332
    // px for the icon, the text and the clear button.
    chosen->setValue(QStringLiteral("Maria Aparecida dos Santos Oliveira Ferreira da Silva Costa"));
    chosen->setOnClear([] {});
    auto* helped = new TransactionPickerField(QStringLiteral("Fornecedor"), theme::icons::kGroup,
                                              QStringLiteral("Selecionar fornecedor"), &page);
    helped->setValue(QStringLiteral("Distribuidora Sul"));
    helped->setHelperText(QStringLiteral("Quem recebe este pagamento"));
    column->addWidget(empty);
    column->addWidget(chosen);
    column->addWidget(helped);
    page.resize(380, 260);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    helped->setFocus();
    // The check is on saveShot's answer alone; nothing here compares the picture, so a change in
    // looks has to be seen by eye.
    QVERIFY(shelltest::saveShot(&page, QStringLiteral("transaction_pickers_fields")));
  }

  void searchIgnoresCaseAndAccents_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("acai finds Açaí") << "acai" << QStringList{"Açaí da Praça"};
    QTest::newRow("capitals and accents in the search") << "PRAÇA" << QStringList{"Açaí da Praça"};
    QTest::newRow("blanks show everything") << "   " << QStringList{"Açaí da Praça", "Banco Inter", "Carteira"};
    // "ra" is inside "Praça" and at the end of "Carteira" but not in "Banco Inter". The two
    // matches keep the order of the list they came from.
    QTest::newRow("inside a name, given order") << "ra" << QStringList{"Açaí da Praça", "Carteira"};
    QTest::newRow("nothing") << "xyz" << QStringList{};
  }
  void searchIgnoresCaseAndAccents() {
    QFETCH(QString, search);
    QFETCH(QStringList, names);
    AccountPickerDialog dialog(kAccounts, nullptr, QStringLiteral("w"), QStringLiteral("Selecionar conta"));
    dialog.show();
    // Typed into the field as a user would, so the list is filtered by the edit's own signals and
    // not by a call from the test.
    QTest::keyClicks(dialog.searchEdit(), search);
    QStringList shown;
    for (int row = 0; row < dialog.listView()->model()->rowCount(); ++row)
      shown << dialog.listView()->model()->index(row, 0).data().toString();
    QCOMPARE(shown, names);
    // Ties the empty text to the rows: it shows exactly when the search leaves none.
    QCOMPARE(dialog.showsEmptyText(), names.isEmpty());
  }

  void pickingARow() {
    AccountPickerDialog dialog(kAccounts, nullptr, QStringLiteral("w"), QStringLiteral("Selecionar conta"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The search has the focus from the start, so a user can open the picker, type and press
    // Return without the mouse.
    QVERIFY(dialog.searchEdit()->hasFocus());
    QTest::keyClicks(dialog.searchEdit(), QStringLiteral("cart"));
    QTest::keyClick(dialog.searchEdit(), Qt::Key_Return);  // the only match
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.chosen()->id, 3);

    AccountPickerDialog closed(kAccounts, nullptr, QStringLiteral("w"), QStringLiteral("Selecionar conta"));
    closed.show();
    QTest::mouseClick(closed.closeButton(), Qt::LeftButton);
    QCOMPARE(closed.result(), int(QDialog::Rejected));
    // A rejected picker holds no account, so a caller has to test chosen() before reading through
    // it.
    QVERIFY(!closed.chosen());
  }

  // A row is picked by the keys that press and by a reader's press of the row, as by a click;
  // the reader sees the rows as list items named by the account.
  void rowPickedByKeyAndAccessibleAction_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"Return", "Enter", "Space", "press action"}) QTest::newRow(how) << QString::fromLatin1(how);
  }
  void rowPickedByKeyAndAccessibleAction() {
    QFETCH(QString, how);
    // No screen reader is connected during a test, so accessibility is switched on by hand, before
    // the dialog is built.
    QAccessible::setActive(true);
    AccountPickerDialog dialog(kAccounts, nullptr, QStringLiteral("w"), QStringLiteral("Selecionar conta"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QListView* list = dialog.listView();
    QAccessibleInterface* listIface = QAccessible::queryAccessibleInterface(list);
    QVERIFY(listIface);
    // One child for each row and nothing else, such as a header. This is what lets child(1) below
    // stand for the second account.
    QCOMPARE(listIface->childCount(), int(kAccounts.size()));
    QAccessibleInterface* row = listIface->child(1);
    QVERIFY(row);
    QCOMPARE(row->role(), QAccessible::ListItem);
    QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Banco Inter"));
    if (how == QLatin1String("press action")) {
      QVERIFY(row->actionInterface());
      QVERIFY(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
      row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
      list->setFocus();
      // Keys act on the current row, so it is set first; row 1 is the account with id 2 that the
      // end of the test expects.
      list->setCurrentIndex(list->model()->index(1, 0));
      const Qt::Key key = how == QLatin1String("Return")  ? Qt::Key_Return
                          : how == QLatin1String("Enter") ? Qt::Key_Enter
                                                          : Qt::Key_Space;
      // The keypad's Enter arrives with the keypad modifier, so it is sent that way here. A
      // handler that compared modifiers strictly would miss it.
      QTest::keyClick(list, key, how == QLatin1String("Enter") ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.chosen());
    QCOMPARE(dialog.chosen()->id, 2);
  }

  // One click that is also an activation picks once: the picker finishes once and hands its
  // account over once, while it is still open (a second finish would resume a waiting caller
  // that is already gone).
  void singleClickActivationPicksOnce() {
    SingleClickActivation style;  // outlives the picker's list
    QWidget owner;
    owner.show();
    QList<qint64> handed;
    bool openWhenHanded = false;
    AccountPickerDialog* picker = openAccountPicker(
        kAccounts, &owner, nullptr, QStringLiteral("w"), &owner,
        [&](const AccountRow& a) {
          handed << a.id;
          // Read during the hand-over itself, since afterwards the picker is closed and the order
          // could no longer be told. The lookup works because the picker is a descendant of the
          // owner.
          openWhenHanded = owner.findChild<AccountPickerDialog*>()->isVisible();
        });
    QVERIFY(QTest::qWaitForWindowExposed(picker));
    // Set on the list alone, and setStyle takes no ownership, so the style can live on the stack.
    picker->listView()->setStyle(&style);
    QSignalSpy finished(picker, &QDialog::finished);
    // Goes null when the picker is deleted, whereas the plain pointer would be left dangling;
    // after the click the test asks this one.
    QPointer<AccountPickerDialog> alive(picker);
    QListView* list = picker->listView();
    // An item view gets its mouse events through its viewport, and visualRect is given in the
    // viewport's coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    QCOMPARE(handed, QList<qint64>{2});
    QVERIFY(openWhenHanded);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    // The deletion comes later, from the event loop, which QTRY_VERIFY keeps running while it
    // waits.
    QTRY_VERIFY(!alive);  // it deletes itself once closed
  }

  void emptyTexts() {
    AccountPickerDialog dialog({}, nullptr, QStringLiteral("w"), QStringLiteral("Selecionar conta"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.showsEmptyText());
    QCOMPARE(dialog.emptyLabel()->text(), QStringLiteral("Nenhuma conta cadastrada.\nCrie uma com o botão acima."));
    QVERIFY(shelltest::saveShot(&dialog, QStringLiteral("transaction_pickers_empty")));
    QTest::keyClick(dialog.searchEdit(), Qt::Key_A);
    // The list has been empty all along, so the wording follows the search: with a letter typed
    // nothing was found, and with the letter removed there is again nothing registered.
    QCOMPARE(dialog.emptyLabel()->text(), QStringLiteral("Nenhuma conta encontrada"));
    QTest::keyClick(dialog.searchEdit(), Qt::Key_Backspace);
    QCOMPARE(dialog.emptyLabel()->text(), QStringLiteral("Nenhuma conta cadastrada.\nCrie uma com o botão acima."));
  }

  void pickerScreenshot() {
    // A copy of its own, so adding the two rows leaves the shared list as the other tests expect
    // it.
    QList<AccountRow> many = kAccounts;
    many << account(4, QStringLiteral("Caixa da loja — conta principal de recebimentos em dinheiro e cartões"))
         << account(5, QStringLiteral("Nubank"));
    AccountPickerDialog dialog(many, nullptr, QStringLiteral("w"), QStringLiteral("Conta de origem"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(520, 480));
    QVERIFY(shelltest::saveShot(&dialog, QStringLiteral("transaction_pickers_accounts")));
  }

  void initialBalanceReading_data() {
    QTest::addColumn<QString>("text");
    // An optional keeps "cannot be read" apart from a balance of zero: "" gives 0 cents, while
    // "abc" gives no value.
    QTest::addColumn<std::optional<qint64>>("cents");
    QTest::newRow("thousands and comma") << "1.234,56" << std::optional<qint64>(123456);
    QTest::newRow("point decimal") << "1.5" << std::optional<qint64>(150);
    // A single point is read by what follows it. Three digits make it a thousands mark, so "1.500"
    // is 1500.00 or 150000 cents, while "1.5" above is 1.50 or 150 cents.
    QTest::newRow("lone thousands point") << "1.500" << std::optional<qint64>(150000);
    QTest::newRow("thousands points") << "1.234.567" << std::optional<qint64>(123456700);
    QTest::newRow("pasted amount") << "R$ 5.000,00" << std::optional<qint64>(500000);
    QTest::newRow("empty") << "" << std::optional<qint64>(0);
    QTest::newRow("unreadable") << "1,2,3" << std::optional<qint64>();
    QTest::newRow("words") << "abc" << std::optional<qint64>();
    // In cents this is 100000000000000, which a qint64 holds easily, so the refusal comes from a
    // limit of the parser's own and not from overflow.
    QTest::newRow("too large") << "1000000000000" << std::optional<qint64>();
  }
  void initialBalanceReading() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, cents);
    QCOMPARE(parseInitialBalance(text), cents);
  }

  void nameIsRequired() {
    NewAccountForm form(QStringLiteral("w"), nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(form.nameField()->lineEdit()->hasFocus());
    // Spaces alone count as no name. The form has no service here, so the name has to be refused
    // before a service is needed.
    QTest::keyClicks(form.nameField()->lineEdit(), QStringLiteral("   "));
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    QCOMPARE(form.nameField()->errorText(), QStringLiteral("O nome é obrigatório."));
    QVERIFY(!form.isSaving());
    QVERIFY(form.isVisible());
    // Only digits, "." and "," get into the balance.
    form.balanceField()->lineEdit()->clear();
    // Typed key by key: "R", "$" and "a" are dropped and "1.2,3" is left. The field judges single
    // characters, not whether the whole reads as an amount.
    QTest::keyClicks(form.balanceField()->lineEdit(), QStringLiteral("R$1a.2,3"));
    QCOMPARE(form.balanceField()->text(), QStringLiteral("1.2,3"));
    QVERIFY(shelltest::saveShot(&form, QStringLiteral("transaction_pickers_new_account_error")));
  }

  void failedCreateKeepsTheForm() {
    FinanceService offline(nullptr);  // no backend client: every call fails
    NewAccountForm form(QStringLiteral("w"), &offline);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClicks(form.nameField()->lineEdit(), QStringLiteral("Caixa"));
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    // The failure is reported through the event loop, so the test waits for the message before it
    // looks at the form.
    QTRY_VERIFY(SnackBar::current(&form));
    QCOMPARE(SnackBar::current(&form)->text(), QStringLiteral("Erro ao criar conta: Sem conexão com o servidor."));
    QVERIFY(!form.isSaving());
    // Both buttons must work again after a failure, and the name must still be there, so that the
    // user can retry without typing it again.
    QVERIFY(form.saveButton()->isEnabled() && form.cancelButton()->isEnabled());
    QVERIFY(form.isVisible());
    QCOMPARE(form.nameField()->text(), QStringLiteral("Caixa"));
    QVERIFY(!form.createdAccount());
  }

  void newAccountIsStoredAndChosen() {
    QString problem;
    const auto backend = sync_test::Backend::fromEnvironment(&problem);
    // A backend that cannot be reached makes the test fail and not skip, with the reason that
    // fromEnvironment gave.
    if (!backend) QFAIL(qPrintable(problem));
    sync_test::User user = sync_test::await(sync_test::signUp(*backend));
    const QString ws = sync_test::await(sync_test::createWorkspace(user, QStringLiteral("Contas")));
    // The service is handed a plain pointer to the client that the user owns. The user is declared
    // first and so destroyed last, which keeps the client alive for as long as the service and the
    // picker.
    FinanceService service(user.client.get());

    AccountPickerDialog picker({}, &service, ws, QStringLiteral("Selecionar conta"));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QTest::mouseClick(picker.newAccountButton(), Qt::LeftButton);
    NewAccountForm* form = picker.newAccountForm();
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The spaces round the name are deliberate: the account must come back as "Caixa da Loja".
    QTest::keyClicks(form->nameField()->lineEdit(), QStringLiteral("  Caixa da Loja "));
    form->balanceField()->lineEdit()->clear();
    QTest::keyClicks(form->balanceField()->lineEdit(), QStringLiteral("1.234,56"));
    QVERIFY(shelltest::saveShot(form, QStringLiteral("transaction_pickers_new_account")));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // One click sets off the whole chain: the account is created on the server, then the picker
    // accepts with it as the choice. The wait is up to 15 seconds because the answer comes over a
    // connection.
    QTRY_COMPARE_WITH_TIMEOUT(picker.result(), int(QDialog::Accepted), 15000);
    QCOMPARE(picker.chosen()->name, QStringLiteral("Caixa da Loja"));
    QCOMPARE(picker.chosen()->initialBalanceCents, 123456);
    QVERIFY(picker.chosen()->id > 0);

    // Reads the row back through the client and not through the service, so a mistake the service
    // made both in writing and in reading could not hide. The column holds whole units and the
    // program cents: 123456 is stored as 1234.56.
    const QJsonValue row = sync_test::await(
        user.client->from("financial_accounts").select("initial_balance").eq("id", picker.chosen()->id).single());
    QCOMPARE(row.toObject().value("initial_balance").toDouble(), 1234.56);
  }
};

QTEST_MAIN(TransactionPickersTest)
#include "transaction_pickers_test.moc"
