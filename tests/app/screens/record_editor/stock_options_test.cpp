// Stock movements and option changes of the record form against the local backend: one
// server transaction per movement, nothing written after a failed save, the stored cost as
// the dialog previews it, no stale quantity written back by a plain save, and option renames
// and removals carried into every stored record at once.
#include <QApplication>
#include <QJsonArray>
#include <QTest>

#include <memory>

#include "backend_fixture.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "services/backend/app_error.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/records_gateway.h"
#include "utils/money.h"

using namespace brivanta;
using namespace brivanta::record_editor;
using sync_test::await;

namespace {

// Stands in for the real service and fails on demand. Each override throws before it delegates, so
// an injected failure never reaches the backend, and once the fault is off the same object behaves
// like the base class. That lets one open form go through failure and retry.
class FaultyService : public RecordEditorService {
 public:
  using RecordEditorService::RecordEditorService;
  // Stays in force until a test clears it, unlike the two counters below, which use themselves up.
  bool failSave = false;
  // Number of coming movements to fail; each failed call takes one off.
  int failMovements = 0;
  int optionFailures = 0;
  QCoro::Task<qint64> saveRecord(RecordInstanceSave save) override {
    // The co_return below makes this body a coroutine, so the exception is kept in the task and
    // surfaces where the caller awaits it, as a real network failure would.
    if (failSave) throw AppError(AppError::Kind::Network, QStringLiteral("Não foi possível conectar ao servidor."));
    co_return co_await RecordEditorService::saveRecord(std::move(save));
  }
  QCoro::Task<void> recordStockMovement(StockMovement m) override {
    if (failMovements > 0) {
      // Counted down before the throw, so with a count of 1 the first call fails and the very next
      // one goes through.
      --failMovements;
      throw AppError(AppError::Kind::Network, QStringLiteral("O servidor não respondeu a tempo."));
    }
    co_await RecordEditorService::recordStockMovement(m);
  }
  // Carries the complete new option list together with the one text that changed; an empty newText
  // means the option was removed, not renamed.
  QCoro::Task<int> changeFieldOption(qint64 fieldId, QStringList options, std::optional<QString> oldText,
                                     std::optional<QString> newText) override {
    if (optionFailures > 0) {
      --optionFailures;
      throw AppError(AppError::Kind::Network, QStringLiteral("O servidor não respondeu a tempo."));
    }
    co_return co_await RecordEditorService::changeFieldOption(fieldId, options, oldText, newText);
  }
};

// Wraps a field definition as a layout item, the same level at which the stock block stands as an
// item of its own type.
QJsonObject fieldItem(const QJsonObject& field) {
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("field")}, {QStringLiteral("field"), field}};
}

// Runs one movement without a waiting caller. An AppError ends up in the list instead of being
// lost with the dropped task. The service, counter and list are only pointed to, so they must live
// until the movement has finished.
QCoro::Task<void> movement(RecordEditorService* service, qint64 recordId, int* done, QStringList* errors) {
  try {
    RecordEditorService::StockMovement m;
    m.recordId = recordId;
    m.quantity = 1.5;
    // In cents, unlike the acquisitionCost stored on a record, which is in whole currency units.
    m.unitCost = 200;
    co_await service->recordStockMovement(m);
  } catch (const AppError& e) {
    *errors << e.message();
  }
  // Counts failures as well as successes, so the waiting test ends promptly and can report the
  // collected messages.
  ++*done;
}

}  // namespace

// The tests share one workspace and two record types made in initTestCase, and each inserts its
// own records. Anything set on the workspace itself, such as the cost strategy, accounts and
// transactions, is therefore visible to the other tests.
class StockOptionsTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  sync_test::User m_owner;
  QString m_workspaceId;
  // Holds a raw pointer to the client owned by m_owner. Being declared after m_owner, it is
  // destroyed first.
  std::unique_ptr<RecordsGateway> m_gateway;
  qint64 m_itemType = 0;
  qint64 m_choiceType = 0;
  // Passed by address to every state that openState builds, so it has to outlive them; the states
  // are locals of the tests.
  NotificationService m_notifications;

  // Inserts the row directly, without the service, so a new record starts with stock but no rows
  // in stock_entries. Movement counts in the tests can then start from zero. The cost is in
  // currency units: 5 means 500 cents.
  qint64 insertItem(double quantity, double cost, const QString& name = QStringLiteral("Parafuso")) {
    QJsonObject row{
        {"workspace_id", m_workspaceId},
        {"template_id", m_itemType},
        {"field_values", QJsonArray{name}},
        {"stock_info",
         QJsonObject{{"quantityAvailable", quantity}, {"acquisitionCost", cost}, {"unit", "Unidade (un)"}}}};
    return await(m_owner.client->from("entity_instances").insert(row).select("id").single())
        .toObject()
        .value("id")
        .toInteger();
  }
  // Reads the server's row afresh on each call, so checks don't depend on what a form has cached.
  QJsonObject stockOf(qint64 id) {
    return await(m_owner.client->from("entity_instances").select("stock_info").eq("id", id).single())
        .toObject()
        .value("stock_info")
        .toObject();
  }
  qint64 movementsOf(qint64 id) { return await(m_owner.client->from("stock_entries").eq("instance_id", id).count()); }
  // Changes the whole workspace, not one record, so a test that calls it must put the strategy
  // back.
  void setStrategy(const QString& strategy) {
    await(m_owner.client->from("workspaces")
              .update(QJsonObject{{"acquisition_cost_strategy", strategy}})
              .eq("id", m_workspaceId)
              .execute());
  }

  // A loaded state for the type with `recordId` selected.
  std::unique_ptr<RecordInstanceScreenState> openState(qint64 typeId, std::shared_ptr<RecordEditorService> service,
                                                       std::optional<qint64> recordId) {
    RecordEditorArgs args;
    // Only the id is filled in; tests take the fields from state->info() once loadInitialData has
    // run.
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = typeId;
    args.recordId = recordId;
    auto state = std::make_unique<RecordInstanceScreenState>(args, service, &m_notifications, m_owner.id);
    // Awaited before returning, because tests use the fields and the selected record straight
    // away.
    await(state->loadInitialData());
    return state;
  }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    // A failure here makes Qt Test skip the test functions, none of which could work without a
    // backend.
    if (!m_backend) QFAIL(qPrintable(problem));
    m_owner = await(sync_test::signUp(*m_backend));
    m_workspaceId = await(sync_test::createWorkspace(m_owner, "Depósito"));
    m_gateway = std::make_unique<RecordsGateway>(m_owner.client.get());
    EntityTemplateSave save;
    save.workspaceId = m_workspaceId;
    save.name = QStringLiteral("Peças");
    save.iconName = QStringLiteral("category");
    save.templateType = TemplateType::entidade;
    save.entityCategory = EntityCategory::catalogo;
    save.hasStock = true;
    save.layoutItems = records_testing::layout(
        QJsonArray{fieldItem(QJsonObject{{"name", "Nome"}, {"type", "texto"}}), QJsonObject{{"type", "stock_block"}}});
    m_itemType = await(m_gateway->saveOrUpdateEntityTemplate(save));
    // Copied so that the workspace, icon and template type carry over; only what differs is set
    // below.
    EntityTemplateSave choices = save;
    choices.name = QStringLiteral("Atendimentos");
    choices.entityCategory = EntityCategory::geral;
    choices.hasStock = false;
    // The order matters: field_values is positional, and the option test reaches Canal at index 1
    // and Serviços at index 2.
    choices.layoutItems = records_testing::layout(QJsonArray{
        fieldItem(QJsonObject{{"name", "Nome"}, {"type", "texto"}}),
        fieldItem(QJsonObject{{"name", "Canal"}, {"type", "selecao"}, {"options", QJsonArray{"Loja", "Site", "Fone"}}}),
        fieldItem(QJsonObject{{"name", "Serviços"},
                              {"type", "selecao"},
                              {"selectionType", "multipla"},
                              {"options", QJsonArray{"A", "B", "C"}}})});
    m_choiceType = await(m_gateway->saveOrUpdateEntityTemplate(choices));
  }

  void concurrentEntriesLeaveTheExactQuantity() {
    const qint64 id = insertItem(0, 2);
    RecordEditorService service(m_owner.client.get());
    int done = 0;
    QStringList errors;
    // The tasks are not awaited, so all ten movements are under way together. If each wrote back a
    // quantity it had read earlier, some would overwrite others and the total would fall short.
    for (int i = 0; i < 10; ++i) movement(&service, id, &done, &errors);
    // Keeps the event loop running while it polls, which the pending replies need in order to
    // arrive.
    QTRY_COMPARE_WITH_TIMEOUT(done, 10, 30000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
    // Ten entries of 1.5 on an initial 0 give 15.
    QCOMPARE(stockOf(id).value("quantityAvailable").toDouble(), 15.0);
    QCOMPARE(movementsOf(id), qint64(10));
  }

  // Taking 4 from a stock of 3 would leave -1. The refusal has to leave both the quantity and the
  // movement history untouched.
  void anExitBelowZeroIsRefused() {
    const qint64 id = insertItem(3, 2);
    RecordEditorService service(m_owner.client.get());
    RecordEditorService::StockMovement m;
    m.recordId = id;
    m.entry = false;
    m.quantity = 4;
    try {
      await(service.recordStockMovement(m));
      QFAIL("an exit below zero went through");
    } catch (const AppError& e) {
      QVERIFY2(e.message().contains(QStringLiteral("Estoque insuficiente.")), qPrintable(e.message()));
    }
    QCOMPARE(stockOf(id).value("quantityAvailable").toDouble(), 3.0);
    QCOMPARE(movementsOf(id), qint64(0));
  }

  void aFailedSaveWritesNoMovementAndARetryWritesOne() {
    const qint64 id = insertItem(10, 5);
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    auto state = openState(m_itemType, service, id);
    QVERIFY(state->selectedInstance());
    // Gives the form a pending edit, so confirming a movement has something to save first and
    // failSave can take effect.
    state->form()->setText(state->info().fields.first().id, QStringLiteral("Parafuso sextavado"));
    QVERIFY(state->form()->hasUnsavedChanges());

    service->failSave = true;
    // Arguments are entry, quantity, unit cost in cents, note and paying account. The result is an
    // error text, empty on success; the service's exception does not escape.
    QString error = await(state->stock()->confirmStockMovement(true, 2, qint64(500), QString(), std::nullopt));
    QVERIFY(!error.isEmpty());
    QCOMPARE(movementsOf(id), qint64(0));
    QCOMPARE(stockOf(id).value("quantityAvailable").toDouble(), 10.0);

    // The save goes through now, the movement fails once: still nothing moved.
    service->failSave = false;
    service->failMovements = 1;
    error = await(state->stock()->confirmStockMovement(true, 2, qint64(500), QString(), std::nullopt));
    QVERIFY(!error.isEmpty());
    QCOMPARE(movementsOf(id), qint64(0));

    error = await(state->stock()->confirmStockMovement(true, 2, qint64(500), QString(), std::nullopt));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // One row after three attempts: neither failed attempt left a movement behind for the retry to
    // duplicate, and 10 + 2 gives 12.
    QCOMPARE(movementsOf(id), qint64(1));
    QCOMPARE(stockOf(id).value("quantityAvailable").toDouble(), 12.0);
    // The form shows what the server stored.
    QCOMPARE(state->form()->text(kQuantityKey), QStringLiteral("12.0"));
    // The new quantity arrived from the server, so it must not count as an edit by the user.
    QVERIFY(!state->form()->hasUnsavedChanges());
  }

  void theStoredCostIsThePreview_data() {
    QTest::addColumn<QString>("strategy");
    QTest::newRow("weighted average") << "weighted_average";
    QTest::newRow("last price") << "last_price";
    QTest::newRow("manual") << "manual";
  }
  void theStoredCostIsThePreview() {
    QFETCH(QString, strategy);
    // Set before the state is opened, so that the context fetched below carries this row's
    // strategy.
    setStrategy(strategy);
    const qint64 id = insertItem(10, 5);
    auto state = openState(m_itemType, std::make_shared<RecordEditorService>(m_owner.client.get()), id);
    const auto context = await(state->stock()->prepareStockMovement());
    QVERIFY(context);
    QCOMPARE(context->strategy, strategy);
    // Computed before the movement is confirmed, from the stock and cost as they were. For the
    // weighted average, 10 at 500 cents plus 10 at 700 is 12000 / 20 = 600 cents.
    const qint64 preview = computeNewCost(context->strategy, context->stock, context->cost, 10, 700);
    const QString error =
        await(state->stock()->confirmStockMovement(true, 10, qint64(700), QStringLiteral("  "), std::nullopt));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The stored cost is a decimal amount; converting it to cents compares whole numbers with the
    // preview.
    QCOMPARE(money::toCents(stockOf(id).value("acquisitionCost").toDouble()), preview);
    // single() expects exactly one row, which holds because the record is new and has had one
    // movement.
    const QJsonObject entry =
        await(m_owner.client->from("stock_entries").select("*").eq("instance_id", id).single()).toObject();
    QCOMPARE(money::toCents(entry.value("new_cost").toDouble()), preview);
    QCOMPARE(entry.value("prev_cost").toDouble(), 5.0);
    QCOMPARE(entry.value("strategy_used").toString(), strategy);
    QVERIFY(entry.value("note").isNull());  // a blank note sends none
    // Leaves the shared workspace on one known strategy for the tests that follow.
    setStrategy("weighted_average");
  }

  void anEntryWithExpenseBooksIt() {
    const QJsonObject account = await(m_owner.client->from("financial_accounts")
                                          .insert(QJsonObject{{"workspace_id", m_workspaceId}, {"name", "Caixa"}})
                                          .select("id")
                                          .single())
                                    .toObject();
    const qint64 id = insertItem(1, 5, QStringLiteral("Arruela"));
    auto state = openState(m_itemType, std::make_shared<RecordEditorService>(m_owner.client.get()), id);
    const auto context = await(state->stock()->prepareStockMovement());
    QVERIFY(context);
    // Counts the accounts of the whole workspace, so another test that adds one would break this
    // check, and likewise the single transaction expected below.
    QCOMPARE(context->accounts.size(), 1);
    const QString error =
        await(state->stock()->confirmStockMovement(true, 4, qint64(250), QString(), account.value("id").toInteger()));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray rows = await(m_owner.client->from("financial_transactions")
                                      .select("type, amount, description, is_paid, from_account_id")
                                      .eq("workspace_id", m_workspaceId)
                                      .execute())
                                .toArray();
    QCOMPARE(rows.size(), 1);
    const QJsonObject tx = rows.first().toObject();
    QCOMPARE(tx.value("type").toString(), QStringLiteral("saida"));
    // 4 units at 250 cents are 1000 cents, booked as 10.0 in currency units.
    QCOMPARE(tx.value("amount").toDouble(), 10.0);
    QCOMPARE(tx.value("description").toString(), QStringLiteral("Compra de estoque: Arruela"));
    QVERIFY(tx.value("is_paid").toBool());
    // An exit books nothing.
    QVERIFY(await(state->stock()->confirmStockMovement(false, 1, std::nullopt, QString(), std::nullopt)).isEmpty());
    // 1 in stock, plus 4 entered, minus 1 taken out.
    QCOMPARE(stockOf(id).value("quantityAvailable").toDouble(), 4.0);
  }

  void aPlainSaveKeepsAMovementMadeMeanwhile() {
    const qint64 id = insertItem(10, 5);
    auto state = openState(m_itemType, std::make_shared<RecordEditorService>(m_owner.client.get()), id);
    // Another member moves stock while this form is open.
    RecordEditorService other(m_owner.client.get());
    RecordEditorService::StockMovement m;
    m.recordId = id;
    m.quantity = 3;
    await(other.recordStockMovement(m));
    // Only the name is edited. The form still holds the 10 it loaded while the server is at 13, so
    // a save that sent every value would undo the other movement.
    state->form()->setText(state->info().fields.first().id, QStringLiteral("Parafuso inox"));
    QCOMPARE(await(state->saving()->saveInstance()).outcome, RecordInstanceScreenState::SaveOutcome::Saved);
    QCOMPARE(stockOf(id).value("quantityAvailable").toDouble(), 13.0);
    // A quantity the user typed is written.
    state->form()->setText(kQuantityKey, QStringLiteral("20"));
    QCOMPARE(await(state->saving()->saveInstance()).outcome, RecordInstanceScreenState::SaveOutcome::Saved);
    QCOMPARE(stockOf(id).value("quantityAvailable").toDouble(), 20.0);
  }

  // Covers a failed rename, its retry, a rename inside a multiple choice and a removal, in that
  // order. Each step builds on the options and records the previous one left.
  void optionChangesRewriteRecordsInOneWrite() {
    const QJsonArray inserted =
        await(m_owner.client->from("entity_instances")
                  .insert(QJsonArray{QJsonObject{{"workspace_id", m_workspaceId},
                                                 {"template_id", m_choiceType},
                                                 {"field_values", QJsonArray{"Ana", "Loja", "[\"A\",\"B\"]"}}},
                                     QJsonObject{{"workspace_id", m_workspaceId},
                                                 {"template_id", m_choiceType},
                                                 {"field_values", QJsonArray{"Bia", "Site", "[\"B\"]"}}}})
                  .select("id")
                  .execute())
            .toArray();
    // The first record is the one opened in the form; the second shows that records not on screen
    // are rewritten too.
    const qint64 first = inserted.at(0).toObject().value("id").toInteger();
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    auto state = openState(m_choiceType, service, first);
    const qint64 channel = state->info().fields.at(1).id;
    const qint64 services = state->info().fields.at(2).id;
    // Gives each record as "Canal|Serviços", read from the server and ordered by id so that
    // positions stay fixed. The multiple choice is stored as a string holding a JSON array, hence
    // the quoted brackets in the expected texts.
    auto stored = [&] {
      QStringList out;
      const QJsonArray rows = await(m_owner.client->from("entity_instances")
                                        .select("field_values")
                                        .eq("template_id", m_choiceType)
                                        .order("id", supabase::Ascending)
                                        .execute())
                                  .toArray();
      for (const QJsonValue& r : rows) {
        const QJsonArray v = r.toObject().value("field_values").toArray();
        out << v.at(1).toString() + "|" + v.at(2).toString();
      }
      return out;
    };

    // A failed write changes neither the list nor the records, and can be retried.
    service->optionFailures = 1;
    QString error = await(state->changeFieldOption(channel, {"Balcão", "Site", "Fone"}, "Loja", "Balcão"));
    QVERIFY(!error.isEmpty());
    QCOMPARE(stored(), (QStringList{"Loja|[\"A\",\"B\"]", "Site|[\"B\"]"}));
    // The failed call must not leave the new list in the loaded type, or the form would offer an
    // option that no stored record or definition knows.
    QCOMPARE(state->info().field(channel)->options, (std::optional<QStringList>{{"Loja", "Site", "Fone"}}));
    error = await(state->changeFieldOption(channel, {"Balcão", "Site", "Fone"}, "Loja", "Balcão"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(std::get<QString>(state->form()->value(channel)), QStringLiteral("Balcão"));
    // The open record was on Loja and now shows Balcão, but the server already holds that value,
    // so nothing is left to save.
    QVERIFY(!state->form()->hasUnsavedChanges());

    // Renaming A to C in the multiple field: the form holds B, C; stored records get C in A's place.
    error = await(state->changeFieldOption(services, {"C", "B"}, "A", "C"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // C was already an option, so this rename merges two and the list shrinks from three to two.
    // The comparison is order-sensitive.
    QCOMPARE(std::get<QStringList>(state->form()->value(services)), (QStringList{"B", "C"}));
    // The second record never held A, so it stays as it was.
    QCOMPARE(stored(), (QStringList{"Balcão|[\"C\",\"B\"]", "Site|[\"B\"]"}));

    // Removing "Site" clears it where it was used.
    error = await(state->changeFieldOption(channel, {"Balcão", "Fone"}, "Site", std::nullopt));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The second record now has an empty part before the bar: its channel is cleared, while its
    // other field keeps B.
    QCOMPARE(stored(), (QStringList{"Balcão|[\"C\",\"B\"]", "|[\"B\"]"}));
    const QJsonObject field =
        await(m_owner.client->from("custom_fields").select("options").eq("id", channel).single()).toObject();
    // Checks the definition on the server as well, so that list and records are known to have
    // changed together.
    QCOMPARE(field.value("options").toArray(), (QJsonArray{"Balcão", "Fone"}));
  }
};

// Supplies the application object and event loop that the awaited calls rely on. The moc include
// after it is needed because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(StockOptionsTest)
#include "stock_options_test.moc"
