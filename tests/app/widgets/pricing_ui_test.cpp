// The pricing controls driven offscreen against localbase: the fee panel and the add-fee
// dialog (owner, employee, a refusal), the kit composition with its picker and the measure
// converter, the hourly-rate calculator and the long-text field. Screenshots go to
// build/screenshots/pricing_*.png.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include "backend_fixture.h"
#include "checked_wait.h"
#include "network_idle.h"
#include "services/backend/app_error.h"
#include "services/records/stock_item_service.h"
#include "services/workspace/hourly_rate_service.h"
#include "services/workspace/team_service.h"
#include "services/workspace/workspace_fee_service.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/pricing/applied_fees_widget.h"
#include "widgets/pricing/hourly_rate_calculator.h"
#include "widgets/pricing/kit_composition_widget.h"
#include "widgets/pricing/kit_item_picker.h"
#include "widgets/pricing/measure_converter.h"
#include "widgets/pricing/pricing_text.h"
#include "widgets/pricing/resizable_text_field.h"
#include "widgets/snack_bar.h"

using namespace brivanta;
using namespace brivanta::pricing;
using sync_test::await;

namespace {

// A window holding one control, as the record form would.
struct Page {
  // The window is a value and owns the layout and the controls parented to it, so they are
  // destroyed when the Page leaves the test's scope.
  QWidget window;
  QVBoxLayout* column;
  Page() {
    window.resize(900, 720);
    column = new QVBoxLayout(&window);
    // Keeps a short control at the top at its own height; without it the layout would spread the
    // spare height of the 720 px window around it.
    column->setAlignment(Qt::AlignTop);
  }
  void show() {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
};

// Polls for up to five seconds, because dialogs are opened by asynchronous calls and may not exist
// when those calls return. findChild gives the first match, which must also be visible. If no T
// ever turns up the result is null, which is why callers verify the pointer before using it.
template <typename T>
T* waitForChild(QWidget* root) {
  T* found = nullptr;
  testing::waitOrFail(
      [&] {
        found = root->findChild<T*>();
        return found && found->isVisible();
      },
      5000);
  return found;
}

// The sale value is in whole currency units while the controls work in cents: a sale of 2 here is
// read back as a captured cost of 200.
QJsonObject stockInfo(double quantity, double sale, const QString& unit) {
  return QJsonObject{{"quantityAvailable", quantity}, {"saleValue", sale}, {"unit", unit}};
}

// isHidden() looks only at the label's own flag, so a label that was never hidden itself still
// counts when one of its parents is hidden.
QStringList labelTexts(QWidget* root, const QString& objectName) {
  QStringList out;
  for (QLabel* l : root->findChildren<QLabel*>(objectName))
    if (!l->isHidden()) out << l->text();
  return out;
}

// The shared wait sees the input fields' floating labels, which animate as children.
bool shot(QWidget* window, const QString& name) { return shelltest::saveShot(window, name); }

// An empty string stands for "no snack bar", so the QTRY checks can poll this before the bar has
// appeared.
QString snackText(QWidget* window) {
  widgets::SnackBar* bar = widgets::SnackBar::current(window);
  return bar ? bar->text() : QString();
}

// A press on the handle, one move by `dy` with the button held, and the release.
void dragHandle(QWidget* handle, int dy) {
  const QPointF from(10, 10), to(10, 10 + dy);
  // sendEvent delivers synchronously, so the whole drag has been handled when dragHandle returns.
  // The global position is worked out at each send, from wherever the handle is at that moment.
  auto send = [handle](QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, local, handle->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(handle, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // A move names no button of its own and reports the held one in the buttons set; a release does
  // the reverse, since that set describes the state after the event.
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

// The slots run in the order they are declared and share one workspace in the backend. Later slots
// depend on what earlier ones stored: the fee panel needs exactly the four fees of
// feeListIsReadZToA, and the kit slots need the stock inserted by initTestCase. Moving a slot, or
// adding a fee or a stocked record early on, changes numbers expected further down.
class PricingUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // Two signed-in accounts in the same workspace. The owner may write fees and rates; the employee
  // may read the fees but has writes refused.
  sync_test::User m_owner, m_employee;
  QString m_workspace;
  qint64 m_drinks = 0, m_accessories = 0, m_services = 0;
  // Backend ids, all 0 until initTestCase has inserted the records.
  qint64 m_water = 0, m_cup = 0, m_ice = 0, m_assembly = 0, m_gone = 0;

  // Asks for the new row's id in the same request, so no second read is needed. Each type is
  // created with stock enabled; only the service flag differs.
  qint64 insertType(const QString& name, bool service) {
    const QJsonObject row{{"workspace_id", m_workspace}, {"name", name}, {"has_stock", true}, {"is_service", service}};
    return await(m_owner.client->from("custom_entities").insert(row).select("id").single())
        .toObject()
        .value("id")
        .toInteger();
  }
  // The stock is a QJsonValue rather than an object so that a record can also be stored with a
  // null stock.
  qint64 insertRecord(qint64 type, const QString& name, const QJsonValue& stock) {
    const QJsonObject row{{"workspace_id", m_workspace},
                          {"template_id", type},
                          {"field_values", QJsonArray{name}},
                          {"stock_info", stock}};
    return await(m_owner.client->from("entity_instances").insert(row).select("id").single())
        .toObject()
        .value("id")
        .toInteger();
  }

 private slots:
  // The order matters: the workspace needs its owner, joining needs both accounts, and each record
  // needs the id of its type.
  void initTestCase() {
    shelltest::loadFonts();
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    // A failure in initTestCase makes Qt Test skip the test slots, so none of them runs against an
    // empty m_backend.
    if (!m_backend) QFAIL(qPrintable(problem));
    m_owner = await(sync_test::signUp(*m_backend));
    m_employee = await(sync_test::signUp(*m_backend));
    m_workspace = await(sync_test::createWorkspace(m_owner, "Oficina"));
    await(sync_test::join(m_owner, m_employee, m_workspace));
    m_drinks = insertType("Bebidas", false);
    m_accessories = insertType(QStringLiteral(u"acessórios"), false);
    m_services = insertType(QStringLiteral(u"Serviços"), true);
    m_water = insertRecord(m_drinks, QStringLiteral(u"Água"), stockInfo(10, 2, "Litro (L)"));
    m_cup = insertRecord(m_accessories, "Copo", stockInfo(5, 1.5, "Unidade (un)"));
    m_ice = insertRecord(m_drinks, "Gelo", stockInfo(20, 4, "Quilograma (kg)"));
    m_assembly = insertRecord(m_services, "Montagem", stockInfo(0, 30, "Unidade (un)"));
    // A record with no stock data in a type that has stock enabled. The picker must leave it out,
    // which its count of three items checks later.
    insertRecord(m_accessories, "Sem estoque", QJsonValue());
    // Inserted and then deleted, so that m_gone is a real id that a saved kit may still name
    // although its record can no longer be read.
    m_gone = insertRecord(m_drinks, "Apagado", stockInfo(3, 1, "Unidade (un)"));
    await(m_owner.client->from("entity_instances").remove().eq("id", m_gone).execute());
  }

  // Stores the fees in an order that is not the expected one, so the result shows the list's own
  // descending sort by name and not the order of insertion. These four fees stay in the workspace
  // for the later slots.
  void feeListIsReadZToA() {
    WorkspaceFeeService fees(m_owner.client.get());
    for (const auto& [name, value, type] :
         {std::tuple{"ISS", 5.0, FeeType::percentual}, std::tuple{"Cartão", 60.0, FeeType::percentual},
          std::tuple{"Comissão", 40.0, FeeType::percentual}, std::tuple{"Frete", 10.0, FeeType::fixo}}) {
      WorkspaceFee fee;
      fee.workspaceId = m_workspace;
      // The tuples hold narrow literals, so the accented names have to be decoded as UTF-8.
      fee.name = QString::fromUtf8(name);
      fee.setTypedValue(type, QString::number(value));
      await(fees.createFee(fee));
    }
    QStringList names;
    for (const WorkspaceFee& f : await(fees.listFees(m_workspace))) names << f.name;
    QCOMPARE(names, (QStringList{"ISS", "Frete", QStringLiteral(u"Comissão"), QStringLiteral(u"Cartão")}));
    // The employee reads the list but the backend refuses their new fee.
    WorkspaceFeeService employeeFees(m_employee.client.get());
    // Reading is checked first, so that the refusal below is known to concern writing and not a
    // lack of access to the workspace.
    QCOMPARE(await(employeeFees.listFees(m_workspace)).size(), 4);
    WorkspaceFee fee;
    fee.workspaceId = m_workspace;
    fee.name = "Intrusa";
    fee.percent = 1;
    // The refusal has to surface as an exception from await. It also keeps the list at four fees,
    // on which the next slot's count of offered fees rests.
    QVERIFY_THROWS_EXCEPTION(AppError, await(employeeFees.createFee(fee)));
  }

  // Follows the suggested price as fees are removed. With percentages that add up to 100 the usual
  // division by (1 - sum) is impossible, so the panel warns and leaves them out.
  void feePanelSummaryAndHundredPercentWarning() {
    Page page;
    WorkspaceFeeService fees(m_owner.client.get());
    TeamService roles(m_owner.client.get());
    const QList<WorkspaceFee> all = await(fees.listFees(m_workspace));
    // Filled in the order of listFees, so the indices are Frete 0, Comissão 1 and Cartão 2.
    QList<AppliedFeeSnapshot> applied;
    for (const WorkspaceFee& f : all)
      if (f.name != "ISS") applied << snapshotOf(f);
    QList<qint64> reported;
    auto* state = new AppliedFeesState(
        m_workspace, 10000, applied, [&](QList<AppliedFeeSnapshot>, qint64 price) { reported << price; }, &fees, &roles);
    auto* panel = new AppliedFeesWidget(state, &page.window);
    page.column->addWidget(panel);
    page.show();
    await(state->loadFees());
    QVERIFY(state->canManageFees());
    // Only fees not yet applied are offered; with three of the four applied, ISS remains.
    QCOMPARE(state->offeredFees().size(), 1);
    QVERIFY(panel->findChild<QWidget*>("feesWarning"));
    // 60 % + 40 %: the percentages fall out of the divisor, so the price is base + fixed.
    QCOMPARE(state->suggestedPrice(), qint64(11000));
    QVERIFY(shot(&page.window, "pricing_fees_warning"));
    // Each removal moves the remaining fees up one place, so index 0 names a different fee the
    // second time.
    state->removeFee(0);  // Frete
    state->removeFee(0);  // Comissão
    // One report for each removal, and none for building the state or loading the fees.
    QCOMPARE(reported.size(), 2);
    // Only Cartão at 60 % is left: 10000 / (1 - 0.60) = 25000 cents.
    QCOMPARE(reported.last(), qint64(25000));
    // The warning must be gone from the widget tree and not merely hidden; this is polled because
    // its removal may need a turn of the event loop.
    QTRY_VERIFY(!panel->findChild<QWidget*>("feesWarning"));
    QVERIFY(shot(&page.window, "pricing_fees_summary"));
  }

  // Takes the owner through the dialog's two modes, picking a stored fee and creating one, with a
  // refused value in between. The state gets an empty change callback, so changes are read from
  // the state itself.
  void addFeeDialogCreatesAsOwner() {
    Page page;
    WorkspaceFeeService fees(m_owner.client.get());
    TeamService roles(m_owner.client.get());
    auto* state = new AppliedFeesState(m_workspace, 10000, {}, {}, &fees, &roles);
    auto* panel = new AppliedFeesWidget(state, &page.window);
    page.column->addWidget(panel);
    page.show();
    await(state->loadFees());
    // Held and not awaited here, since it completes only when the dialog closes and the test must
    // drive the dialog first.
    auto dialogDone = panel->showAddFeeDialog();
    auto* dialog = waitForChild<AddFeeDialog>(&page.window);
    QVERIFY(dialog);
    QVERIFY(dialog->modeButton()->isVisible());
    QCOMPARE(dialog->state()->selectedFee()->name, QStringLiteral("ISS"));  // Z to A: first one selected
    QVERIFY(dialog->previewChip()->text().startsWith("5,00% → preço: R$"));
    QVERIFY(shot(&page.window, "pricing_fee_dialog_select"));

    dialog->modeButton()->click();
    QVERIFY(dialog->state()->isCreating());
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Criar e Aplicar"));
    dialog->nameField()->setText(QStringLiteral("Taxa de cartão"));
    // Typed key by key, as a user would, so the line edit's own input handling takes part.
    QTest::keyClicks(dialog->valueField()->lineEdit(), "100");
    dialog->confirmButton()->click();
    // 100 % is refused on the spot; nothing is stored.
    QTRY_COMPARE(snackText(&page.window), QStringLiteral("Uma taxa percentual deve ser menor que 100%."));
    // A local refusal must leave the form usable, otherwise the corrected value below could not be
    // submitted.
    QVERIFY(!dialog->state()->isSaving());
    // keyClicks types at the cursor, so the rejected 100 has to go first. The decimal comma in
    // "12,5" must be read as 12.5.
    dialog->valueField()->lineEdit()->clear();
    QTest::keyClicks(dialog->valueField()->lineEdit(), "12,5");
    QVERIFY(shot(&page.window, "pricing_fee_dialog_create"));
    dialog->confirmButton()->click();
    await(std::move(dialogDone));
    QCOMPARE(state->appliedFees().size(), 1);
    QCOMPARE(state->appliedFees().first().feeValue.value_or(-1), 12.5);
    QCOMPARE(state->appliedFees().first().feeName.value_or(QString()), QStringLiteral("Taxa de cartão"));
    // 10000 / (1 - 0.125) = 11428.57, rounded to 11429 cents.
    QCOMPARE(state->suggestedPrice(), qint64(11429));
    QStringList stored;
    // A fresh read from the backend: creating the fee must store it for the workspace as well as
    // apply it to this record.
    for (const WorkspaceFee& f : await(fees.listFees(m_workspace))) stored << f.name;
    QVERIFY(stored.contains("Taxa de cartão"));
    QVERIFY(shot(&page.window, "pricing_fee_applied"));
  }

  // The employee's role is checked twice: first the panel must not offer creation, then a dialog
  // opened without the panel must still cope with the backend saying no.
  void addFeeDialogForEmployeeAndRefusal() {
    Page page;
    WorkspaceFeeService fees(m_employee.client.get());
    TeamService roles(m_employee.client.get());
    auto* state = new AppliedFeesState(m_workspace, 10000, {}, {}, &fees, &roles);
    auto* panel = new AppliedFeesWidget(state, &page.window);
    page.column->addWidget(panel);
    page.show();
    await(state->loadFees());
    QVERIFY(!state->canManageFees());
    // A non-empty list shows that the load succeeded, so the missing right to manage comes from
    // the role and not from a failed read.
    QVERIFY(!state->workspaceFees().isEmpty());
    auto dialogDone = panel->showAddFeeDialog();
    auto* dialog = waitForChild<AddFeeDialog>(&page.window);
    QVERIFY(dialog);
    QVERIFY(!dialog->modeButton()->isVisible());  // "Criar nova taxa" is not offered
    QVERIFY(shot(&page.window, "pricing_fee_dialog_employee"));
    dialog->cancelButton()->click();
    await(std::move(dialogDone));
    QVERIFY(state->appliedFees().isEmpty());

    // Should the form be reached anyway, the backend's refusal is an error, never a success.
    auto* forced = new AddFeeDialog(m_workspace, new AddFeeDialogState({}, 10000, true), &fees, {}, {});
    auto forcedDone = widgets::showAppDialog(&page.window, forced);
    forced->modeButton()->click();
    QTest::keyClicks(forced->nameField()->lineEdit(), "Intrusa");
    QTest::keyClicks(forced->valueField()->lineEdit(), "3");
    forced->confirmButton()->click();
    // Only the fixed prefix is compared, as the rest is the text of the error.
    QTRY_VERIFY(snackText(&page.window).startsWith("Erro ao criar taxa: "));
    QTRY_VERIFY(!forced->state()->isSaving());
    // The dialog stays open after a refusal, so the typed values are not lost and the user can try
    // again or cancel.
    QVERIFY(forced->isVisible());
    QVERIFY(shot(&page.window, "pricing_fee_dialog_refused"));
    forced->cancelButton()->click();
    await(std::move(forcedDone));
  }

  // A deleted component keeps its captured cost in the kit's value but makes the number of
  // available kits unknown.
  void kitWithDeletedComponent() {
    Page page;
    StockItemService service(m_owner.client.get());
    // Both lists grow by one entry for each report, so their last entries belong to the same
    // report.
    QList<std::optional<double>> counts;
    QList<qint64> values;
    auto* state = new KitCompositionState(
        std::nullopt, m_workspace, {{m_water, 3.0, money::Money::fromCents(200)}, {m_gone, 1.0, money::Money::fromCents(100)}, {m_cup, 2.0, money::Money::fromCents(150)}},
        [&](QList<KitComponent>, qint64 value, std::optional<double> count) {
          counts << count;
          values << value;
        },
        &service);
    auto* kit = new KitCompositionWidget(state, &page.window);
    page.column->addWidget(kit);
    page.show();
    // The components are read asynchronously. A single entry means the opening read is reported
    // once, after it is complete.
    QTRY_COMPARE(counts.size(), 1);
    QVERIFY(!counts.last());  // no count for the editor while a component is missing
    // 3 x 200 + 1 x 100 + 2 x 150 = 1000 cents, the missing component included.
    QCOMPARE(values.last(), qint64(1000));
    QVERIFY(state->isMissing(1));
    QCOMPARE(kit->availabilityChip()->text().contains(QStringLiteral("Componente não encontrado")), true);
    // With no record to take a name from, the row falls back to the id it refers to.
    QVERIFY(labelTexts(kit, "componentName").contains(QStringLiteral("Registro #%1").arg(m_gone)));
    QVERIFY(shot(&page.window, "pricing_kit_missing"));
    // The missing row can be removed like any other; the count comes back.
    state->remove(1);
    QVERIFY(counts.last() == 2.0);  // water 10/3 = 3, cup 5/2 = 2
    QVERIFY(kit->availabilityChip()->text().contains("2 kit(s) disponíveis"));
  }

  // Takes one kit from empty to composed: picking, typing a quantity, converting a measure,
  // removing a row and refreshing prices. After each step the state and the fields on screen must
  // agree. The kit belongs to Montagem, so that record must not be offered as its own component.
  void kitAddTypeConvertRefresh() {
    Page page;
    StockItemService service(m_owner.client.get());
    QList<QList<KitComponent>> reports;
    auto* state = new KitCompositionState(
        std::optional<qint64>(m_assembly), m_workspace, {},
        [&](QList<KitComponent> list, qint64, std::optional<double>) { reports << list; }, &service);
    auto* kit = new KitCompositionWidget(state, &page.window);
    page.column->addWidget(kit);
    page.show();
    QVERIFY(!state->isLoading());  // an empty kit reads nothing
    // Gives a queued report the chance to arrive; without this the emptiness check below could
    // pass too early.
    QCoreApplication::processEvents();
    QVERIFY(reports.isEmpty());  // and reports nothing on opening
    QCOMPARE(kit->valueChip()->text(), "Venda: " + currencyText(0));

    // The picker: grouped by type in code-unit order, the kit itself left out.
    auto pick = kit->openSelectionDialog();
    auto* picker = waitForChild<KitItemPickerDialog>(&page.window);
    QVERIFY(picker);
    // The groups are filled by an asynchronous read, so nothing about them is checked until
    // loading ends.
    QTRY_VERIFY(!picker->state()->isLoading());
    QStringList groups;
    for (const KitItemGroup& g : picker->state()->groups()) groups << g.name;
    // Upper-case B (66) comes before lower-case a (97). A case-insensitive or locale-aware sort
    // would put acessórios first.
    QCOMPARE(groups, (QStringList{"Bebidas", QStringLiteral(u"acessórios")}));
    QCOMPARE(picker->state()->allItems().size(), 3);  // water, ice, cup: not the kit, not the deleted
    QCOMPARE(picker->model()->rowCount(), 5);         // two headers, three items
    // The capitals belong to the header as displayed; the group's name itself keeps its case, as
    // compared above.
    QCOMPARE(picker->model()->index(0, 0).data().toString(), QStringLiteral("BEBIDAS"));
    QCOMPARE(picker->model()->index(0, 0).data(KitItemListModel::SubtitleRole).toString(), QStringLiteral("2 item(s)"));
    // Row 1 is the first item under the Bebidas header: Gelo, whose sale value of 4 is 400 cents.
    QCOMPARE(picker->model()->index(1, 0).data(KitItemListModel::SubtitleRole).toString(), "Venda: " + currencyText(400));
    QVERIFY(shot(&page.window, "pricing_kit_picker_grouped"));
    // The search ignores case and accents, so "agua" finds Água.
    QTest::keyClicks(picker->searchBox(), "agua");
    QCOMPARE(picker->state()->filtered().size(), 1);
    QVERIFY(shot(&page.window, "pricing_kit_picker_flat"));
    QVERIFY(picker->model()->isFlat());
    // A flat result has no group headers, so each row has to carry the name of its type.
    QCOMPARE(picker->model()->index(0, 0).data(KitItemListModel::TypeNameRole).toString(), QStringLiteral("Bebidas"));
    // Added to the text already there, giving "aguax", which matches nothing.
    QTest::keyClicks(picker->searchBox(), "x");
    QCOMPARE(picker->message(), QStringLiteral("Nenhum resultado."));
    picker->searchBox()->clear();
    picker->pick(picker->state()->allItems().at(2));  // Água, after Copo and Gelo
    await(std::move(pick));
    QCOMPARE(state->components().size(), 1);
    QCOMPARE(state->components().first().instanceId.value_or(-1), m_water);
    // A picked item starts with a quantity of 1.
    QCOMPARE(kit->quantityFields().first()->text(), QStringLiteral("1"));

    // Two more through the state, then type, convert and refresh.
    const auto rows = await(service.readItems({m_ice, m_cup}));
    // Appended after the picked item, so the rows are now water 0, ice 1 and cup 2.
    state->addComponent(rows.value(m_ice));
    state->addComponent(rows.value(m_cup));
    // One from the picker and two from these calls, as each addition reports once.
    QCOMPARE(reports.size(), 3);
    QLineEdit* cupField = kit->quantityFields().at(2);
    // Selected so that the typed 3 replaces the initial 1; otherwise the field would hold both
    // digits.
    cupField->selectAll();
    QTest::keyClicks(cupField, "3");
    QCOMPARE(reports.last().at(2).quantity.value_or(-1), 3.0);
    // Looked up again rather than through cupField, to check the field the widget shows now, after
    // the change was reported.
    QCOMPARE(kit->quantityFields().at(2)->text(), QStringLiteral("3"));

    auto convert = kit->showQtyConverter(1);  // ice is kept in kilograms
    auto* converter = waitForChild<MeasureConverterDialog>(&page.window);
    QVERIFY(converter);
    // The converter opens with the row's present quantity in the smaller unit: 1 kg is 1000 g.
    QCOMPARE(converter->quantityField()->text(), QStringLiteral("1000"));
    converter->quantityField()->lineEdit()->selectAll();
    QTest::keyClicks(converter->quantityField()->lineEdit(), "500");
    QVERIFY(converter->resultLabel()->text().startsWith("0,5"));
    QVERIFY(shot(&page.window, "pricing_converter"));
    converter->applyButton()->click();
    await(std::move(convert));
    // 500 g / 1000 = 0.5 kg. Applying must update the state and the row's field together.
    QCOMPARE(state->components().at(1).quantity.value_or(-1), 0.5);
    QCOMPARE(kit->quantityFields().at(1)->text(), QStringLiteral("0,5"));

    // Removing the middle row keeps the third row's typed text with its component.
    state->remove(1);
    QCOMPARE(kit->quantityFields().size(), 2);
    QCOMPARE(kit->quantityFields().at(1)->text(), QStringLiteral("3"));
    QCOMPARE(state->components().at(1).instanceId.value_or(-1), m_cup);

    // A new price in the backend reaches the row only through its refresh button.
    await(m_owner.client->from("entity_instances")
              .update(QJsonObject{{"stock_info", stockInfo(10, 2.5, "Litro (L)")}})
              .eq("id", m_water)
              .execute());
    // The captured cost is a copy taken when the item was added, so the change in the backend does
    // not reach it by itself.
    QCOMPARE(state->components().at(0).capturedCost, std::optional(money::Money::fromCents(200)));
    await(state->refreshRow(0));
    QCOMPARE(state->components().at(0).capturedCost, std::optional(money::Money::fromCents(250)));
    await(state->refreshAll());
    QCOMPARE(kit->quantityFields().at(1)->text(), QStringLiteral("3"));  // fields put in step
    QVERIFY(shot(&page.window, "pricing_kit_composition"));
  }

  // Needs no widget, since the rule lies in the state: a reply belongs to the record it was asked
  // for, not to the row number.
  void kitRefreshAppliesToItsRecordOnly() {
    StockItemService service(m_owner.client.get());
    // The cup's captured 700 differs from its stored 150 and from the water's present price, so a
    // reply written to the wrong row would show. The state holds a pointer to the service, which
    // is declared first and therefore outlives it.
    KitCompositionState state(std::nullopt, m_workspace, {{m_water, 1.0, money::Money::fromCents(0)}, {m_cup, 1.0, money::Money::fromCents(700)}}, {}, &service);
    // The row is removed while its refresh waits for the backend: the reply must not land
    // on the record that moved into its position.
    auto refresh = state.refreshRow(0);
    state.remove(0);
    // Waits for the late reply to be handled; checking earlier would prove nothing.
    await(std::move(refresh));
    QCOMPARE(state.components().size(), 1);
    QCOMPARE(state.components().first().instanceId.value_or(-1), m_cup);
    QCOMPARE(state.components().first().capturedCost, std::optional(money::Money::fromCents(700)));
  }

  void pickerSaysWhenTheReadFails() {
    Page page;
    page.show();
    // With no client the read has to fail, which gives a load error without disturbing the shared
    // backend.
    StockItemService offline(nullptr);
    auto pick = showKitItemPicker(&page.window, {}, m_workspace, &offline);
    auto* picker = waitForChild<KitItemPickerDialog>(&page.window);
    QVERIFY(picker);
    QTRY_VERIFY(picker->state()->loadFailed());
    widgets::AppButton* retry = nullptr;
    // The lookup is repeated on each poll, because the retry button need not exist until the
    // failure has been shown.
    QTRY_VERIFY((retry = [&]() -> widgets::AppButton* {
      for (auto* b : picker->findChildren<widgets::AppButton*>())
        if (b->text() == "Tentar novamente" && b->isVisible()) return b;
      return nullptr;
    }()));
    // A failed read has its own message, so that it is not taken for a workspace with no stocked
    // items.
    QCOMPARE(picker->message(), QStringLiteral("Não foi possível carregar os itens com estoque."));
    QVERIFY(shot(&page.window, "pricing_kit_picker_failed"));
    picker->done(0);
    // Closing without a choice gives an empty result.
    QVERIFY(!await(std::move(pick)));
  }

  // Starts with no configuration and a current sale value of 2000 cents, so the first figures come
  // from the calculator's defaults. Saving stores the configuration at once; cancelling afterwards
  // gives back no price but still hands over that configuration.
  void calculatorSavesAsOwnerAndCancelReturnsTheConfiguration() {
    Page page;
    page.show();
    HourlyRateService rates(m_owner.client.get());
    TeamService roles(m_owner.client.get());
    auto open = showHourlyRateCalculator(&page.window, std::nullopt, std::nullopt, m_workspace, 2000, &rates, &roles);
    auto* dialog = waitForChild<HourlyRateCalculatorDialog>(&page.window);
    QVERIFY(dialog);
    // The suggestion is 1.25 times the cost: 25.57 x 1.25 = 31.96. Against the current 20.00 that
    // leaves the deficit of 11.96 checked below.
    QCOMPARE(dialog->subtitle()->text(), QStringLiteral("Custo: R$ 25,57/h  •  Sugerido: R$ 31,96/h"));
    QCOMPARE(dialog->useButton()->text(), QStringLiteral("Usar R$ 31,96 como Valor de Venda"));
    QVERIFY(dialog->adequacy()->text().contains(QStringLiteral("Déficit: R$ 11,96.")));
    dialog->configToggle()->click();
    QTRY_VERIFY(dialog->saveButton()->isVisible());  // the owner is offered to save
    // The slider counts half hours, so 5 means 2.5 h, and 2.5 x 31.96 = 79.90.
    dialog->slider()->setValue(5);                   // 2.5 h
    QCOMPARE(dialog->hoursField()->text(), QStringLiteral("2,5"));
    QVERIFY(dialog->totalLine()->text().endsWith("R$ 79,90"));
    QLineEdit* salary = dialog->box(HourlyRateCalculatorState::Salary)->lineEdit();
    salary->clear();
    QVERIFY(!dialog->saveButton()->isEnabled());  // an empty box would store 0
    QTest::keyClicks(salary, "4000");
    QVERIFY(dialog->saveButton()->isEnabled());
    QVERIFY(shot(&page.window, "pricing_calculator"));
    dialog->saveButton()->click();
    // The write is asynchronous; the message marks its end, so the read that follows finds the
    // stored values.
    QTRY_COMPARE(snackText(&page.window), QStringLiteral("Configuração de hora salva!"));
    const auto stored = await(rates.readConfig(m_workspace));
    QVERIFY(stored);
    QCOMPARE(stored->value("salary").toDouble(), 4000.0);
    // The hours were never edited: saving stores the whole configuration, not just the box that
    // changed.
    QCOMPARE(stored->value("hours_per_day").toDouble(), 8.0);
    dialog->cancelButton()->click();
    const auto result = await(std::move(open));
    QVERIFY(result);
    // An absent total tells the caller to leave the sale value alone, while the configuration is
    // still returned.
    QVERIFY(!result->total);
    QCOMPARE(result->config->value("salary").toDouble(), 4000.0);
  }

  // The configuration open at the dialog's own width, in both themes: every box is wide enough
  // for its label at rest (the larger size, inside the box) and the summary takes the theme.
  void calculatorLabelsFit_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void calculatorLabelsFit() {
    QFETCH(bool, dark);
    Page page;
    theme::AppTheme::applyTo(&page.window, theme::AppTheme::of(dark), true);
    page.show();
    // Opened with neither service, as this slot is about layout and needs nothing from the
    // backend.
    auto open = showHourlyRateCalculator(&page.window, std::nullopt, QStringLiteral("Instalação elétrica"),
                                         m_workspace, 2000, nullptr, nullptr);
    auto* dialog = waitForChild<HourlyRateCalculatorDialog>(&page.window);
    QVERIFY(dialog);
    dialog->configToggle()->click();
    QTRY_VERIFY(dialog->box(HourlyRateCalculatorState::Margin)->isVisible());
    // The widths are measured below, so pending layout work has to be finished first.
    shelltest::flushLayouts();
    QVERIFY(shot(&page.window, dark ? "pricing_calculator_config_dark" : "pricing_calculator_config_light"));
    const QFont resting = theme::AppTheme::textTheme().bodyMedium.font();
    // Walks the box numbers up to BoxCount, so a box added to the enum before it is measured too.
    for (int b = 0; b < HourlyRateCalculatorState::BoxCount; ++b) {
      widgets::InputField* field = dialog->box(HourlyRateCalculatorState::Box(b));
      // The label's text width plus 28 px: a label 100 px wide needs a field of at least 128 px.
      const int needed = QFontMetrics(resting).horizontalAdvance(field->label()) + 2 * 14;
      QVERIFY2(field->width() >= needed, qPrintable(QStringLiteral("%1: %2 px for %3 px of label")
                                                        .arg(field->label())
                                                        .arg(field->width())
                                                        .arg(needed)));
    }
    auto* summary = dialog->findChild<QWidget*>("rateSummary");
    QVERIFY(summary);
    const QColor background = summary->grab().toImage().pixelColor(summary->width() / 2, 2);
    // Compared with the flag in both directions, so a summary that stays light or stays dark in
    // both themes fails one of the rows.
    QCOMPARE(background.lightness() < 128, dark);
    dialog->cancelButton()->click();
    await(std::move(open));
    theme::AppTheme::applyTo(&page.window, theme::AppTheme::light(), true);
  }

  void calculatorForEmployeeOffersNoSave() {
    Page page;
    page.show();
    HourlyRateService rates(m_employee.client.get());
    TeamService roles(m_employee.client.get());
    auto open = showHourlyRateCalculator(&page.window, QVariantMap{{"salary", 5000}}, QStringLiteral("Mão de obra"),
                                         m_workspace, 0, &rates, &roles);
    auto* dialog = waitForChild<HourlyRateCalculatorDialog>(&page.window);
    QVERIFY(dialog);
    dialog->configToggle()->click();
    // The button is also hidden before the role is known, so checking earlier would pass for the
    // wrong reason.
    QTRY_VERIFY(testing::networkIdle(m_employee.client->network()));  // the role has arrived
    QVERIFY(!dialog->saveButton()->isVisible());
    // The current sale value passed in is 0, so there is no price to judge and the line stays
    // hidden.
    QVERIFY(!dialog->adequacy()->isVisible());
    QVERIFY(dialog->useButton()->text().endsWith(QStringLiteral(" em \"Mão de obra\"")));
    // Even when asked directly, the backend refuses the employee's write as an error.
    QVERIFY_THROWS_EXCEPTION(AppError, await(rates.saveConfig(m_workspace, QVariantMap{{"salary", 1}})));
    dialog->useButton()->click();
    const auto result = await(std::move(open));
    QVERIFY(result && result->total);
    // The configuration returned is the one passed in; the refused write of salary 1 has left it
    // untouched.
    QCOMPARE(result->config->value("salary").toInt(), 5000);
  }

  // The field starts 120 px high and may be dragged between 80 and 400 px, and its text is limited
  // to 20,000 characters. The validator refuses only an empty text.
  void longTextField() {
    Page page;
    QString changed;
    auto* field = new ResizableTextField(
        QString(),
        [](const QString& t) -> std::optional<QString> {
          if (t.isEmpty()) return QStringLiteral("Campo obrigatório");
          return std::nullopt;
        },
        120, 80, 400, 20000, &page.window);
    connect(field, &ResizableTextField::textChanged, this, [&](const QString& t) { changed = t; });
    page.column->addWidget(field);
    page.show();
    QVERIFY(!field->validate());
    QCOMPARE(field->errorLabel()->text(), QStringLiteral("Campo obrigatório"));
    // A drag past the maximum stops at it, and back below the minimum at the minimum.
    dragHandle(field->handle(), 600);
    // 120 + 600 would be 720, held at 400. The second drag starts from that 400, and 400 - 700 is
    // held at 80.
    QCOMPARE(field->editor()->height(), 400);
    dragHandle(field->handle(), -700);
    QCOMPARE(field->editor()->height(), 80);
    field->dragBy(100);
    // A paste past the limit is cut at 20,000 characters; typing then adds nothing.
    QApplication::clipboard()->setText(QString(20001, QLatin1Char('a')));
    field->editor()->paste();
    QCOMPARE(field->text().size(), 20000);
    // The signal must carry the text after the cut, so that a listener never stores the longer
    // paste.
    QCOMPARE(changed.size(), 20000);
    QTest::keyClicks(field->editor(), "bc");
    QCOMPARE(field->text().size(), 20000);
    QVERIFY(field->counter()->isVisible());
    QCOMPARE(field->counter()->text(), QStringLiteral("20000/20000"));
    QVERIFY(field->validate());
    QVERIFY(shot(&page.window, "pricing_long_text"));
  }
};

// Creates the QApplication before the slots run. The class is declared in a source file, so its
// generated meta-object code has to be included after it.
QTEST_MAIN(PricingUiTest)
#include "pricing_ui_test.moc"
