// The launch dialog opened from the record editor on a seeded quote, the document's
// transactions dialog and its edit dialog, offscreen against the local backend, with
// screenshots in light and dark.
#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "accessibility_walk.h"
#include "app_services_host.h"
#include "backend_fixture.h"
#include "checked_wait.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/finance_launch/document_transactions_dialog.h"
#include "screens/finance_launch/launch_transaction_dialog.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/finance/finance_service.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/records_gateway.h"
#include "shell_test_support.h"
#include "switchable_proxy.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/segmented_choice.h"
#include "widgets/toggles.h"
#include "widgets/transaction_pickers.h"

using namespace brivanta;
using namespace brivanta::finance_launch;
using namespace Qt::StringLiterals;
using records_testing::fieldItem;
using sync_test::await;

namespace {

// Returns null for a null root, so nested lookups can be chained and a missing outer widget shows
// up as a missing inner one. A null QString as the name matches any object name, which is how the
// tests reach a line's checkbox by its type alone.
template <typename T = QWidget>
T* find(QWidget* root, const QString& name) {
  return root ? root->findChild<T*>(name) : nullptr;
}

// Polls the application's top-level widgets, because the dialogs sought here open as windows of
// their own. Hidden ones are passed over, so a dialog that was closed but not yet deleted is not
// returned. With several visible matches the last one listed wins, since the loop does not stop at
// the first.
template <typename T>
T* waitForTopLevel() {
  T* found = nullptr;
  testing::waitOrFail(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) found = d;
        return found != nullptr;
      },
      15000);
  return found;
}

// Answers the in-window dialog named `name` with the action titled `action`.
bool answer(QWidget* root, const QString& name, const QString& action) {
  // The dialog is looked up below root, not among the top-level widgets. The result is false both
  // when it does not appear within 5 seconds and when none of its buttons carries exactly the
  // given text, so callers wrap the call in QVERIFY.
  widgets::AppDialog* dialog = nullptr;
  if (!QTest::qWaitFor([&] { return (dialog = find<widgets::AppDialog>(root, name)) != nullptr; }, 5000)) return false;
  for (auto* b : dialog->findChildren<widgets::AppButton*>())
    if (b->text() == action) {
      b->click();
      return true;
    }
  return false;
}

}  // namespace

// initTestCase signs up one user and builds the workspace, record types, fees and account that the
// tests share. Tests that store transactions keep apart by creating their own quote and reading
// rows back by that document's id, so rows left by one test do not disturb the counts of another.
// Most checks pair what the dialog shows with what rowsOf then reads from the backend.
class LaunchUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // The user's client is the direct route to the backend: the gateway, the services and the row
  // checks go through it, except where a test builds a second client on purpose.
  sync_test::User m_owner;
  QString m_workspaceId;
  // Holds a raw pointer to the owner's client. Members are destroyed in reverse order of
  // declaration, so keeping it below m_owner makes the gateway go first.
  std::unique_ptr<RecordsGateway> m_gateway;
  // Ids assigned by the backend, 0 until initTestCase fills them in.
  qint64 m_clientType = 0, m_productType = 0, m_docType = 0, m_client = 0, m_item = 0, m_account = 0;
  // Read by position: at(1) is the items field in quote() and at(2) the value field in the
  // hand-built launch inputs. Adding or moving a field in the document type's definition shifts
  // these indexes.
  QList<qint64> m_docFields;  // client, items, value, tax, discount
  NotificationService m_notifications;

  // Takes the row by value so the shared workspace id can be added without touching the caller's
  // object. The id comes from the first returned row and reads as 0 if it is absent or not a
  // number.
  qint64 insert(QJsonObject row) {
    row.insert("workspace_id", m_workspaceId);
    return records_testing::insertInPages(*m_owner.client, u"entity_instances"_s, QJsonArray{row})
        .at(0)
        .toObject()
        .value("id")
        .toInteger();
  }
  // A quote of the client: value 1000, tax 5 %, discount 10 %, two items of 25 costing 10.
  qint64 quote(qint64 number) {
    const QJsonArray items{QJsonObject{{"instanceId", m_item}, {"quantity", 2}, {"capturedPrice", 25.0}}};
    // field_values has four entries for a type with five fields: client, value, tax and discount.
    // The items travel separately in stockable_relationship_values, keyed by their field id.
    return insert(QJsonObject{
        {"template_id", m_docType},
        {"field_values", QJsonArray{QString::number(m_client), "1000.0", "5", "10%"}},
        {"stockable_relationship_values", QJsonArray{QJsonObject{{"fieldId", m_docFields.at(1)}, {"items", items}}}},
        {"document_number", number}});
  }
  // A new quote launched by its value field alone (500), under `workspaceId`.
  LaunchInputs valueOnly(qint64 number, const QString& workspaceId) {
    // The quote is stored in the shared workspace whatever workspaceId says, which gives the
    // launch a real document id even when it is aimed at another workspace. The stored value is
    // 1000 but the inputs carry 500. The field order, the field list and the values must stay in
    // step, here with one entry each.
    LaunchInputs in;
    in.record.id = quote(number);
    in.record.documentNumber = number;
    in.recordType.name = u"Orçamento"_s;
    in.recordType.fieldOrder = {m_docFields.at(2)};
    CustomField value;
    value.id = m_docFields.at(2);
    value.name = u"Valor"_s;
    value.type = FieldType::valor;
    in.fields = {value};
    in.record.fieldValues = {u"500"_s};
    in.workspaceId = workspaceId;
    return in;
  }
  // Builds a fresh service and asks the backend on each call, so the answer does not depend on
  // what a dialog holds in its state.
  QList<TransactionRow> rowsOf(qint64 doc) {
    FinanceService service(m_owner.client.get());
    return await(service.getTransactionsByDocument(doc));
  }

  std::unique_ptr<RecordInstanceScreen> openEditor(bool dark) {
    RecordEditorArgs args;
    // The type is handed over with nothing but its id, so its name and fields have to be loaded.
    // The wait at the end therefore asks for the type to be loaded as well as for loading to be
    // over.
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = m_docType;
    auto service = std::make_shared<RecordEditorService>(m_owner.client.get());
    auto screen = std::make_unique<RecordInstanceScreen>(std::move(args), service, &m_notifications, m_owner.id);
    // The app's services over the same client, as the main layout gives its content.
    testing::attachAppServices(screen.get(), m_owner.client.get());
    theme::AppTheme::applyTo(screen.get(), dark ? theme::AppTheme::dark() : theme::AppTheme::light());
    screen->resize(1280, 860);
    screen->show();
    testing::waitOrFail([&] { return !screen->state()->isLoading() && screen->state()->typeLoaded(); }, 30000);
    return screen;
  }
  // Works in three steps: wait until the list holds the record, select it, then wait until the
  // state reports that same id as selected. Selecting before the list has arrived would find
  // nothing to select. False means the selection did not take within 5 seconds.
  static bool select(RecordInstanceScreen* screen, qint64 id) {
    RecordInstanceScreenState* s = screen->state();
    testing::waitOrFail(
        [&] {
          for (const EntityInstance& r : s->list()->instances())
            if (r.id == id) return true;
          return false;
        },
        10000);
    for (const EntityInstance& r : s->list()->instances())
      if (r.id == id) s->selectInstance(r);
    return QTest::qWaitFor([&] { return s->selectedInstance() && s->selectedInstance()->id == id; }, 5000);
  }
  // The launch dialog of the editor's selected quote, loaded.
  LaunchTransactionDialog* openLaunch(RecordInstanceScreen* screen) {
    // The call has to return while the dialog is still open, because the search and the wait for
    // its data come after it. A null result is passed on for the caller's QVERIFY.
    screen->state()->showPostTransactionDialog();
    auto* dialog = waitForTopLevel<LaunchTransactionDialog>();
    if (dialog) testing::waitOrFail([&] { return !dialog->state()->isLoading(); }, 15000);
    return dialog;
  }

 private slots:
  void initTestCase() {
    QString problem;
    // Without a configured backend the reason is reported through QFAIL, and a failure in
    // initTestCase makes Qt Test skip the test functions.
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    // Points QStandardPaths at test locations, so that settings and data written during the run
    // stay away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    shelltest::loadFonts();
    m_owner = await(sync_test::signUp(*m_backend));
    m_workspaceId = await(sync_test::createWorkspace(m_owner, "Oficina Financeira"));
    m_gateway = std::make_unique<RecordsGateway>(m_owner.client.get());
    // Creation order matters from here on: a record needs the id of its type, and the document
    // type refers to both the client type and the product type.
    m_clientType = await(m_gateway->createDefaultClientEntity(m_workspaceId));
    m_client = insert(QJsonObject{{"template_id", m_clientType}, {"field_values", QJsonArray{"Ana Lima"}}});
    m_productType = records_testing::createRecordType(
        *m_gateway, m_workspaceId,
        {u"Produtos"_s, u"entidade"_s, u"catalogo"_s,
         QJsonArray{fieldItem(QJsonObject{{"name", "Nome"}, {"type", "texto"}}), QJsonObject{{"type", "stock_block"}}},
         std::nullopt, true, false});
    // The acquisition cost of 10 set here is what the cost line of a quote multiplies by its
    // quantity.
    m_item = insert(QJsonObject{{"template_id", m_productType},
                                {"field_values", QJsonArray{"Filtro de óleo"}},
                                {"stock_info", QJsonObject{{"quantityAvailable", 10}, {"acquisitionCost", 10.0}}}});
    m_docType = records_testing::createRecordType(
        *m_gateway, m_workspaceId,
        {u"Orçamento"_s, u"documento"_s, u"documento"_s,
         QJsonArray{fieldItem(QJsonObject{{"name", "Cliente"},
                                          {"type", "relacionamento"},
                                          {"selectionType", "unica"},
                                          {"referencedEntityId", m_clientType}}),
                    fieldItem(QJsonObject{{"name", "Itens"},
                                          {"type", "relacionamento"},
                                          {"selectionType", "multipla"},
                                          {"referencedEntityId", m_productType}}),
                    fieldItem(QJsonObject{{"name", "Valor"}, {"type", "valor"}}),
                    fieldItem(QJsonObject{{"name", "Imposto"}, {"type", "taxa"}}),
                    fieldItem(QJsonObject{{"name", "Desconto"}, {"type", "desconto"}})},
         u"ORC"_s, false, false});
    m_docFields = records_testing::fieldIdsOf(*m_owner.client, m_docType);
    // Stops the run early if the type did not get its five fields, since the tests index the list
    // without checking its size.
    QCOMPARE(m_docFields.size(), 5);
    // One percentage fee and one flat fee, so that a total has to treat both kinds: on 992,25 the
    // first adds 29,77 and the second adds 20,00.
    for (const QJsonObject& fee : {QJsonObject{{"name", "Cartão"}, {"fee_type", "percentual"}, {"value", 3}},
                                   QJsonObject{{"name", "Entrega"}, {"fee_type", "fixo"}, {"value", 20}}}) {
      QJsonObject row = fee;
      row.insert("workspace_id", m_workspaceId);
      await(m_owner.client->from("workspace_fees").insert(row).execute());
    }
    // launchFromTheEditor expects this account to be selected in the dialog without anyone picking
    // it.
    m_account = await(m_owner.client->from("financial_accounts")
                          .insert(QJsonObject{{"workspace_id", m_workspaceId}, {"name", "Caixa"}})
                          .select("id")
                          .single())
                    .toObject()
                    .value("id")
                    .toInteger();
  }

  // Lines, chips, totals and the requirements, then a launch in installments whose stored
  // rows add up to the total; light and dark.
  void launchFromTheEditor() {
    // Each theme goes through a complete launch on a quote of its own, number 1 for light and 2
    // for dark. Sharing one would double the rows counted at the end of the second pass.
    for (const bool dark : {false, true}) {
      const qint64 doc = quote(dark ? 2 : 1);
      auto screen = openEditor(dark);
      QVERIFY(select(screen.get(), doc));
      LaunchTransactionDialog* dialog = openLaunch(screen.get());
      QVERIFY(dialog);
      LaunchTransactionState* s = dialog->state();
      QVERIFY(s->loadError().isEmpty());
      QCOMPARE(s->lines().all().size(), 5);  // value, tax, discount, items sale and cost
      QCOMPARE(s->lines().all()[3].item.label, u"Itens (Venda)"_s);
      QCOMPARE(s->lines().all()[4].item.amountCents, 2000);  // 2 × cost 10
      QCOMPARE(s->clientName().value_or(QString()), u"Ana Lima"_s);
      QVERIFY(find(dialog, u"incomeChip"_s) && find(dialog, u"expenseChip"_s));
      QCOMPARE(s->selectedAccount()->id, m_account);
      // Nothing is missing as the dialog opens: an account is selected, and the value and the item
      // sale already count, 1000 + 50 = 1050.
      QVERIFY(!find(dialog, u"launchRequirements"_s)->isVisible());
      // Tax and discount join, and both fees.
      find<widgets::CheckBox>(find(dialog, u"launchLine1"_s), QString())->click();
      find<widgets::CheckBox>(find(dialog, u"launchLine2"_s), QString())->click();
      // The order of the steps shows in the cents: 105000 + 5250 = 110250, less 10 % (11025)
      // leaves 99225. The percentage fee is 3 % of that, 2976,75 rounded to 2977, and the flat
      // 2000 comes last without being part of the percentage, for a total of 104202.
      find<widgets::CheckBox>(dialog, u"feeCheck0"_s)->click();
      find<widgets::CheckBox>(dialog, u"feeCheck1"_s)->click();
      // 1050 subtotal, + 52,50 tax, − 10 % of 1102,50 (the document's own figures), + 3 % of 992,25 and 20.
      QCOMPARE(s->lines().total(), 105000 + 5250 - 11025 + 2977 + 2000);
      QCOMPARE(find<QLabel>(dialog, u"summaryTotal"_s)->text(), money::formatMoney(s->lines().total()));
      QVERIFY(shelltest::saveShot(dialog, dark ? u"launch_dialog_dark"_s : u"launch_dialog_light"_s));
      // Every control a reader reaches is named and operable, and no icon glyph is read.
      QStringList found = a11y_walk::problems(dialog);
      QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));

      // A valor line unchecked dims its chips; the requirements banner follows the selection.
      find<widgets::CheckBox>(find(dialog, u"launchLine0"_s), QString())->click();
      // The chip is looked up inside its line because the lines share chip names; a search from
      // the dialog could return another line's chip.
      QVERIFY(!find(find(dialog, u"launchLine0"_s), u"incomeChip"_s)->isEnabled());
      // Checked again so the value counts once more and the total is back at 104202 for the steps
      // below.
      find<widgets::CheckBox>(find(dialog, u"launchLine0"_s), QString())->click();

      // Partial 50 %.
      find<widgets::Switch>(dialog, u"launchPartial"_s)->click();
      QCOMPARE(find<widgets::InputField>(dialog, u"partialPercent"_s)->text(), u"50"_s);
      // Half of the total, with an odd cent going to the part launched now. Here 104202 gives
      // 52101 exactly; a total of 102333 would give 51167.
      QCOMPARE(s->partial().effectiveIncomeTotal(), s->lines().total() / 2 + (s->lines().total() % 2));
      QVERIFY(find(dialog, u"partialRemaining"_s)->isVisible());
      QVERIFY(shelltest::saveShot(dialog, dark ? u"launch_dialog_partial_dark"_s : u"launch_dialog_partial_light"_s));
      // Switched off again, otherwise the launch below would store half of the income and not
      // match the full total.
      find<widgets::Switch>(dialog, u"launchPartial"_s)->click();

      // "Parcelada" in 3: the stored income rows add up to the total.
      find<widgets::SegmentedChoice>(dialog, u"launchMode"_s)->choose(1);
      find<widgets::InputField>(dialog, u"launchTotalInstallments"_s)->setText(u"3"_s);
      // The total of 104202 splits into three equal parts of 34734. The expected text is built
      // with the same split and formatting functions, so this checks that the label follows the
      // typed count.
      QCOMPARE(find<QLabel>(dialog, u"launchForecast"_s)->text(),
               LaunchTransactionState::installmentsText(money::splitCents(s->lines().total(), 3)));
      // Both totals are copied out before the button is pressed, because the state belongs to the
      // dialog and may be gone once the launch succeeds.
      const qint64 total = s->lines().total();
      const qint64 cost = s->lines().stockCostTotal();
      // Turns null if the dialog is deleted on closing, so the wait accepts either a deleted or a
      // hidden dialog and never touches a dead pointer.
      QPointer<LaunchTransactionDialog> guard(dialog);
      dialog->confirmButton()->click();
      QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 15000);
      const QList<TransactionRow> rows = rowsOf(doc);
      // Three installments in each of two series, income and stock cost.
      QCOMPARE(rows.size(), 6);
      qint64 income = 0, expense = 0;
      QSet<QString> series;
      for (const TransactionRow& t : rows) {
        (t.type == TransactionType::entrada ? income : expense) += t.amountCents;
        // A row without a recurrence id would put an empty string in the set and change the count
        // of two checked below.
        series.insert(t.recurrenceId.value_or(QString()));
        QCOMPARE(t.clientName.value_or(QString()), u"Ana Lima"_s);
      }
      QCOMPARE(income, total);
      QCOMPARE(expense, cost);
      QCOMPARE(series.size(), 2);  // the income series and the cost series
    }
  }

  // A total of 1.023,33 in installments: whichever way the count is left (Enter, Tab, or a
  // click on the button straight after typing), the field shows the count taken, the forecast
  // shows each installment as it is saved, and that many rows are saved.
  void installmentCountCommitsEveryWay_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");  // 0: none, straight to the button
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("forecast");
    QTest::addColumn<QList<qint64>>("saved");
    // 102333 cents do not halve evenly, and the odd cent goes to the later installment: 51166,
    // then 51167. Divided by three they come out exactly, 34111 each.
    QTest::newRow("2, Enter") << u"2"_s << int(Qt::Key_Return) << u"2"_s << u"1 × R$ 511,66 + 1 × R$ 511,67"_s
                              << QList<qint64>{51166, 51167};
    QTest::newRow("3, Tab") << u"3"_s << int(Qt::Key_Tab) << u"3"_s << u"3 × R$ 341,11"_s
                            << QList<qint64>{34111, 34111, 34111};
    QTest::newRow("3, button") << u"3"_s << 0 << u"3"_s << u"3 × R$ 341,11"_s << QList<qint64>{34111, 34111, 34111};
    // With nothing typed, leaving the field brings the count back to 2, so the expected figures
    // equal those of the first case.
    QTest::newRow("emptied, Tab") << QString() << int(Qt::Key_Tab) << u"2"_s << u"1 × R$ 511,66 + 1 × R$ 511,67"_s
                                  << QList<qint64>{51166, 51167};
  }
  void installmentCountCommitsEveryWay() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, shown);
    QFETCH(QString, forecast);
    QFETCH(QList<qint64>, saved);
    // Static because Qt Test calls this function once per data row: the four rows get document
    // numbers 501 to 504.
    static qint64 number = 500;
    // No items, and tax and discount left empty, so the value of 1023,33 alone makes up the total.
    const qint64 doc = insert(QJsonObject{{"template_id", m_docType},
                                          {"field_values", QJsonArray{QString::number(m_client), "1023.33", "", ""}},
                                          {"document_number", ++number}});
    auto screen = openEditor(false);
    QVERIFY(select(screen.get(), doc));
    LaunchTransactionDialog* dialog = openLaunch(screen.get());
    QVERIFY(dialog);
    QVERIFY2(dialog->state()->loadError().isEmpty(), qPrintable(dialog->state()->loadError()));
    QCOMPARE(dialog->state()->lines().total(), 102333);
    find<widgets::SegmentedChoice>(dialog, u"launchMode"_s)->choose(1);
    auto* count = find<widgets::InputField>(dialog, u"launchTotalInstallments"_s)->lineEdit();
    // Real clicks and keys are sent instead of setting the text, because the test is about how the
    // count is taken when the field loses focus or gets Enter. Clearing it first keeps the digit
    // from being added to the count already there; an empty text then sends no key at all.
    QTest::mouseClick(count, Qt::LeftButton);
    count->selectAll();
    QTest::keyClick(count, Qt::Key_Backspace);
    QTest::keyClicks(count, typed);
    if (key) QTest::keyClick(count, Qt::Key(key));
    else QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // In the case without a key, the click on the button both ends the editing and starts the
    // launch. The dialog may already be closing by then, so that case is judged by the stored rows
    // alone.
    if (key) {
      QCOMPARE(count->text(), shown);
      QCOMPARE(find<QLabel>(dialog, u"launchForecast"_s)->text(), forecast);
      QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    }
    // The insert finishes some time after the click, so the backend is asked again until the
    // expected number of rows is there.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(doc).size(), saved.size(), 15000);
    QList<TransactionRow> rows = rowsOf(doc);
    // Ordered by due date here, since which installment carries the extra cent is part of the
    // check.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.dueDate < b.dueDate; });
    QList<qint64> amounts;
    for (const TransactionRow& t : rows) amounts << t.amountCents;
    QCOMPARE(amounts, saved);
  }

  // What the dialog draws is read by a screen reader: the chosen account, the dates and the
  // mode as the fields' values and text; the account field opens its picker by the accessible
  // press, as a click does.
  void readerReadsAccountDatesAndMode() {
    const qint64 doc = quote(40);
    auto screen = openEditor(false);
    QVERIFY(select(screen.get(), doc));
    LaunchTransactionDialog* dialog = openLaunch(screen.get());
    QVERIFY(dialog);
    LaunchTransactionState* s = dialog->state();
    // A widget without an accessible interface gives an empty string, which cannot match the
    // expected values below.
    const auto value = [](QWidget* w) {
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
      return iface ? iface->text(QAccessible::Value) : QString();
    };
    const auto text = [](QWidget* w) {
      QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(w)->textInterface();
      return t ? t->text(0, t->characterCount()) : u"(no text)"_s;
    };
    // The expected dates are taken from the dialog's own settings, so the test does not depend on
    // the day it runs.
    const struct {
      const char* field;
      QString expected;
    } fields[] = {{"launchAccount", u"Caixa"_s},
                  {"launchIssueDate", s->settings().issueDate().toString(u"dd/MM/yyyy"_s)},
                  {"launchDueDate", s->settings().dueDate().toString(u"dd/MM/yyyy"_s)},
                  {"launchPaymentDate", s->settings().paymentDate().toString(u"dd/MM/yyyy"_s)},
                  {"launchMode", u"Única"_s}};
    for (const auto& f : fields) {
      QWidget* w = find(dialog, QString::fromLatin1(f.field));
      QVERIFY2(w, f.field);
      QCOMPARE(value(w), f.expected);
      // The mode is a radio group: its value and its checked choice say it, not a text.
      if (qstrcmp(f.field, "launchMode") != 0) QCOMPARE(text(w), f.expected);
    }
    find<widgets::SegmentedChoice>(dialog, u"launchMode"_s)->choose(1);
    QCOMPARE(value(find(dialog, u"launchMode"_s)), u"Parcelada"_s);

    QAccessibleInterface* account = QAccessible::queryAccessibleInterface(find(dialog, u"launchAccount"_s));
    QCOMPARE(account->text(QAccessible::Name), u"Conta / Cofre"_s);
    QVERIFY(account->actionInterface());
    QVERIFY(account->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The press has to return with the picker still open, as the search for its window comes next.
    account->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    auto* picker = waitForTopLevel<widgets::AccountPickerDialog>();
    QVERIFY(picker);
    // Picker and dialog are both dismissed, so nothing is launched and no visible window is left
    // for a later waitForTopLevel to pick up.
    picker->reject();
    dialog->reject();
  }

  // A refused insert shows its message and keeps every setting.
  void refusedInsertKeepsTheForm() {
    LaunchInputs in = valueOnly(3, u"workspace-alheio"_s);  // not a workspace of this user
    // The dialog is created with this widget as its parent, so it is destroyed with the host when
    // the test returns, on a failed check too.
    QWidget host;
    theme::AppTheme::applyTo(&host, theme::AppTheme::light());
    host.resize(1280, 860);
    host.show();
    auto* dialog = new LaunchTransactionDialog(in, testing::servicesOver(m_owner.client.get(), qApp), &host);
    dialog->show();
    dialog->start();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->state()->isLoading(), 15000);
    // The account is given to the state directly, so the test does not hang on what the accounts
    // read returns for that other workspace. With an account set, the launch can get as far as the
    // insert.
    AccountRow account;
    account.id = m_account;
    account.name = u"Caixa"_s;
    dialog->state()->chooseAccount(account);
    find<widgets::InputField>(dialog, u"launchDescription"_s)->setText(u"Sinal do serviço"_s);
    find<widgets::SegmentedChoice>(dialog, u"launchMode"_s)->choose(2);
    dialog->confirmButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->state()->launchError().isEmpty(), 15000);
    QVERIFY(dialog->state()->launchError().startsWith(u"Erro ao lançar: "_s));
    QVERIFY(dialog->isVisible());
    QVERIFY(find(dialog, u"launchError"_s)->isVisible());
    // The button must be usable again, or the user could not retry with the settings that were
    // kept.
    QVERIFY(dialog->confirmButton()->isEnabled());
    QCOMPARE(dialog->state()->settings().description(), u"Sinal do serviço"_s);
    QCOMPARE(dialog->state()->settings().mode(), LaunchMode::FixaMensal);
    QVERIFY(rowsOf(in.record.id).isEmpty());
    QVERIFY(shelltest::saveShot(dialog, u"launch_dialog_refused"_s));
  }

  // The backend gone as the launch's insert leaves: the message names the lost connection, the
  // form keeps every setting and nothing is stored; once it is back the same press launches.
  void launchWithTheBackendGone() {
    // Only this test's own client goes through the proxy. The owner's client still talks to the
    // backend directly, which lets rowsOf confirm that nothing was stored while the proxy is down.
    SwitchableProxy proxy(m_backend->url);
    // Signed in below as the same owner, so the workspace and the account are within reach. It is
    // declared before the host, so the dialog that uses it is destroyed first.
    std::unique_ptr<supabase::Client> client = sync_test::newClient(sync_test::Backend{proxy.url(), m_backend->anonKey});
    await(client->initialize());
    await(client->auth().signInWithPassword(m_owner.email, u"Senha-Forte-123"_s));
    LaunchInputs in = valueOnly(5, m_workspaceId);
    QWidget host;
    theme::AppTheme::applyTo(&host, theme::AppTheme::light());
    host.resize(1280, 860);
    host.show();
    auto* dialog = new LaunchTransactionDialog(in, testing::servicesOver(client.get(), qApp), &host);
    dialog->show();
    dialog->start();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->state()->isLoading(), 15000);
    AccountRow account;
    account.id = m_account;
    account.name = u"Caixa"_s;
    dialog->state()->chooseAccount(account);
    find<widgets::InputField>(dialog, u"launchDescription"_s)->setText(u"Sinal do serviço"_s);
    // Set after loading has finished and tied to the insert request, so the reads that fill the
    // form go through undisturbed.
    proxy.downAt("POST /rest/v1/financial_transactions");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->state()->launchError().isEmpty(), 15000);
    // Shows that the insert did reach the proxy and set off the cut, so the error comes from there
    // and not from an earlier step.
    QVERIFY(!proxy.armed());
    // The request left and no answer came: the app cannot know whether it was stored, and says so.
    QVERIFY2(dialog->state()->launchError().startsWith(u"A conexão caiu antes da resposta"_s),
             qPrintable(dialog->state()->launchError()));
    QVERIFY(find(dialog, u"launchError"_s)->isVisible());
    QCOMPARE(dialog->state()->settings().description(), u"Sinal do serviço"_s);
    QVERIFY(rowsOf(in.record.id).isEmpty());
    proxy.setUp(true);
    // Nothing is entered again: the press relies on the form having kept its settings.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QPointer<LaunchTransactionDialog> open(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!rowsOf(in.record.id).isEmpty(), 15000);
    // Deletes the dialog if it still exists; if it has already been deleted the pointer is null
    // and the delete does nothing.
    delete open.data();
  }

  // A launch of many rows is one insert request and one history request.
  void launchIsOneInsertAndOneHistoryRequest() {
    LaunchInputs in;
    in.record.id = quote(4);
    in.recordType.name = u"Orçamento"_s;
    CustomField value;
    value.id = m_docFields.at(2);
    value.name = u"Valor"_s;
    value.type = FieldType::valor;
    in.fields = {value};
    in.recordType.fieldOrder = {value.id};
    in.record.fieldValues = {u"1200"_s};
    in.workspaceId = m_workspaceId;
    QWidget host;
    host.resize(1280, 860);
    host.show();
    QPointer<LaunchTransactionDialog> dialog =
        new LaunchTransactionDialog(in, testing::servicesOver(m_owner.client.get(), qApp), &host);
    dialog->show();
    dialog->start();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->state()->isLoading(), 15000);
    dialog->state()->settings().setMode(LaunchMode::FixaMensal);
    // Created after loading, so the reads that fill the form are not counted.
    records_testing::RequestCounter counter(m_owner.client->network());
    dialog->confirmButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->result() == QDialog::Accepted, 15000);
    // Waits for the count because the second request may go out after the dialog has been
    // accepted. It has to come before rowsOf, whose read uses the same client and would be counted
    // too.
    QTRY_COMPARE_WITH_TIMEOUT(counter.count(), 2, 10000);
    // Twelve rows from two requests: inserting row by row would have needed twelve for the rows
    // alone.
    QCOMPARE(rowsOf(in.record.id).size(), 12);
  }

  // An unreachable backend: the accounts read fails, the form still opens and says so.
  void failedAccountsStillGiveTheForm() {
    // A loopback port where no server is expected to answer, so the read fails without any outside
    // network.
    auto dead = sync_test::newClient(sync_test::Backend{QUrl(u"http://127.0.0.1:9"_s), m_backend->anonKey});
    LaunchInputs in;
    // No record is created for this id; the form has to open on inputs alone. With no fields given
    // there are no lines either, which the check on launchNoLines relies on.
    in.record.id = 1;
    in.recordType.name = u"Orçamento"_s;
    in.workspaceId = m_workspaceId;
    QWidget host;
    host.resize(1280, 860);
    host.show();
    auto* dialog = new LaunchTransactionDialog(in, testing::servicesOver(dead.get(), qApp), &host);
    dialog->show();
    dialog->start();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->state()->isLoading(), 30000);
    QVERIFY(dialog->state()->loadError().startsWith(u"Erro ao carregar contas: "_s));
    QVERIFY(find(dialog, u"launchForm"_s)->isVisible());
    QVERIFY(find(dialog, u"launchError"_s)->isVisible());
    QVERIFY(find(dialog, u"launchNoLines"_s)->isVisible());
    QVERIFY(find<QLabel>(dialog, u"launchRequirements"_s)->text().contains(u"Selecione uma conta/cofre"_s));
  }

  // The document's rows: what is left, the paid toggle and its picker, an edit into three
  // installments, "apply to later installments" on a fixed series, and deletion.
  void documentTransactions() {
    const qint64 doc = quote(10);
    FinanceService service(m_owner.client.get());
    // Builds a row of this document as insert JSON. The due date of 31 January is used later to
    // see how installments treat shorter months.
    auto row = [&](qint64 cents, const QString& description) {
      TransactionRow t;
      t.workspaceId = m_workspaceId;
      t.amountCents = cents;
      t.description = description;
      t.sourceDocumentId = doc;
      t.fromAccountId = m_account;
      t.dueDate = t.releaseDate = QDate(2026, 1, 31);
      return t.toInsertJson();
    };
    // A single income row of 300 and a launched fixed series of three months of 100.
    QList<QJsonObject> batch{row(30000, u"Sinal"_s)};
    // Three rows due on 10 January, February and March, tied together by one recurrence id and
    // carrying no installment number.
    for (int m = 0; m < 3; ++m) {
      QJsonObject r = row(10000, u"Mensalidade"_s);
      r.insert("is_fixed", true);
      r.insert("recurrence_id", u"serie-fixa"_s);
      r.insert("due_date", QDate(2026, 1 + m, 10).toString(Qt::ISODate));
      batch << r;
    }
    await(service.insertBatch(batch));

    // Dark first: it only looks; the light pass then changes the rows.
    for (const bool dark : {true, false}) {
      QWidget host;
      theme::AppTheme::applyTo(&host, dark ? theme::AppTheme::dark() : theme::AppTheme::light());
      host.resize(1280, 860);
      host.show();
      auto* dialog = new DocumentTransactionsDialog(doc, m_workspaceId, u"ORC-0010"_s, 100000,
                                                    testing::servicesOver(m_owner.client.get(), &host), &host);
      dialog->show();
      dialog->start();
      QTRY_VERIFY_WITH_TIMEOUT(!dialog->state()->isLoading(), 15000);
      QCOMPARE(dialog->state()->transactions().size(), 4);
      // The document is worth 1000; the single 300 and three times 100 are already launched, which
      // leaves 400, or 40000 cents.
      QCOMPARE(find<QLabel>(dialog, u"remainingChip"_s)->text(), u"Restante a lançar: "_s + money::formatMoney(40000));
      QCOMPARE(find<QLabel>(dialog, u"countLine"_s)->text(), u"4 transação(ões) · 0 efetivada(s)"_s);
      const QStringList found = a11y_walk::problems(dialog);
      QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
      QVERIFY(shelltest::saveShot(dialog, dark ? u"document_transactions_dark"_s : u"document_transactions_light"_s));
      if (dark) {
        delete dialog;
        continue;
      }
      // The single row is the one without a recurrence id, and the first month is told apart by
      // its due date. An id still at 0 after the loop means the row was not found.
      qint64 single = 0, firstMonth = 0;
      for (const TransactionRow& t : dialog->state()->transactions()) {
        if (!t.recurrenceId) single = t.id;
        else if (t.dueDate == QDate(2026, 1, 10)) firstMonth = t.id;
      }
      QVERIFY(single && firstMonth);

      // Paid through the picker, then pending again.
      dialog->togglePaid(single);
      QVERIFY(answer(dialog, u"datePicker"_s, u"OK"_s));
      QTRY_VERIFY_WITH_TIMEOUT(find(find(dialog, u"transactionRow%1"_s.arg(single)), u"rowPaidOn"_s), 10000);
      // Going back to pending asks for no date, so there is no picker to answer this time.
      dialog->togglePaid(single);
      QTRY_VERIFY_WITH_TIMEOUT(!find(find(dialog, u"transactionRow%1"_s.arg(single)), u"rowPaidOn"_s), 10000);

      // The single row becomes the first of 3 installments.
      dialog->edit(single);
      QPointer<TransactionEditDialog> edit = waitForTopLevel<TransactionEditDialog>();
      QVERIFY(edit);
      edit->state()->setRecurrence(RecurrenceKind::Installments);
      find<widgets::InputField>(edit, u"editTotalInstallments"_s)->setText(u"3"_s);
      QVERIFY(shelltest::saveShot(edit, u"transaction_edit_light"_s));
      edit->save();
      // The edited row stays as the first installment and two are added, which takes the list from
      // four to six.
      QTRY_VERIFY_WITH_TIMEOUT(dialog->state()->transactions().size() == 6, 15000);
      QList<QDate> dues;
      for (const TransactionRow& t : rowsOf(doc))
        if (t.description == u"Sinal"_s) {
          QCOMPARE(t.totalInstallments.value_or(0), 3);
          dues << t.dueDate;
        }
      std::sort(dues.begin(), dues.end());
      // February is cut to its last day, yet March is back on the 31st: each date is counted from
      // the first one, not from the month before.
      QCOMPARE(dues, QList<QDate>({QDate(2026, 1, 31), QDate(2026, 2, 28), QDate(2026, 3, 31)}));

      // The fixed series has no installment numbers: the later months are those due after.
      dialog->edit(firstMonth);
      // The same guarded pointer now follows the second edit dialog, so the wait after saving also
      // holds if that dialog deletes itself.
      edit = waitForTopLevel<TransactionEditDialog>();
      QVERIFY(edit);
      QCOMPARE(edit->state()->recurrence, RecurrenceKind::Fixed);
      find<widgets::InputField>(edit, u"editAmount"_s)->setText(u"150,00"_s);
      find<widgets::CheckBox>(edit, u"editApplyFuture"_s)->click();
      edit->save();
      QTRY_VERIFY_WITH_TIMEOUT(!edit || !edit->isVisible(), 15000);
      // The lambda is called anew on each try, so the rows are read again until the edited month
      // and the two after it stand at 15000.
      QTRY_VERIFY_WITH_TIMEOUT(
          [&] {
            int changed = 0;
            for (const TransactionRow& t : rowsOf(doc))
              if (t.recurrenceId == u"serie-fixa"_s && t.amountCents == 15000) ++changed;
            return changed == 3;
          }(),
          15000);

      // Deleting one installment leaves the others.
      const int before = int(dialog->state()->transactions().size());
      dialog->confirmDelete(single);
      QVERIFY(answer(dialog, u"confirmDeleteTransaction"_s, u"Excluir"_s));
      // First the dialog's own list has to drop the row, then the backend is asked, so a row
      // removed from view alone would not pass.
      QTRY_COMPARE_WITH_TIMEOUT(int(dialog->state()->transactions().size()), before - 1, 10000);
      QCOMPARE(int(rowsOf(doc).size()), before - 1);
      delete dialog;
    }
  }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(LaunchUiTest)
#include "launch_ui_test.moc"
