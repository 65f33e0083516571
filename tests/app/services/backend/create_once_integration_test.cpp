// Every create the app makes on a user's behalf, sent through its own services over a relay that
// loses the answer after the server committed: the app settles the lost answer by its key, a
// second press of the same action adds nothing, and what is stored is one row or one set of
// rows. A launch cut in the middle is stored whole or not at all, and a key is only a key within
// its own workspace.
#include <QtTest>

#include <QColor>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <memory>

#include "backend_fixture.h"
#include "cutting_proxy.h"
#include "models/rows/calendar.h"
#include "models/rows/message.h"
#include "models/workspace_fee.h"
#include "record_types_fixture.h"
#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/calendar/calendar_service.h"
#include "services/dashboard_service.h"
#include "services/finance/finance_service.h"
#include "services/finance/financial_category_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/entity_notes_service.h"
#include "services/records/message_template_service.h"
#include "services/records/records_gateway.h"
#include "services/workflows/jira_service.h"
#include "services/workflows/workflow_service.h"
#include "services/workspace/workspace_fee_service.h"
#include "workflow_backend.h"

using namespace brivanta;
using namespace sync_test;

namespace {

constexpr const char* kPassword = "Senha-Forte-123";

TransactionRow transactionRow(const QString& workspaceId, const QString& description) {
  TransactionRow t;
  t.workspaceId = workspaceId;
  t.type = TransactionType::entrada;
  t.amountCents = 4242;
  t.description = description;
  t.releaseDate = t.dueDate = QDate(2026, 3, 15);
  return t;
}

// What one press of a create leaves, seen by a reader that is not behind the relay.
struct CreatePath {
  QByteArray request;                      // the request line whose answer is lost
  std::function<void(QString key)> press;  // one press, through the app's service, with the action's key
  std::function<qint64()> stored;          // the rows it left (for stock, the quantity moved)
  qint64 once = 1;                         // what one press leaves
};

}  // namespace

class CreateOnceIntegrationTest : public QObject {
  Q_OBJECT

  std::optional<Backend> m_backend;
  User m_owner;  // reads what is stored, never behind the relay
  QString m_ws;
  std::unique_ptr<CuttingProxy> m_proxy;
  std::unique_ptr<supabase::Client> m_app;  // the app's client, behind the relay

  qint64 m_accountA = 0;
  qint64 m_accountB = 0;
  qint64 m_categoryId = 0;
  qint64 m_recordTypeId = 0;
  qint64 m_clientRecordId = 0;
  qint64 m_stockRecordId = 0;
  EntityInstanceRow m_clientRecord;
  WorkflowRow m_workflow;
  qint64 m_runToCopy = 0;
  WorkflowExecutionRow m_runToSync;  // read after a step was added to its workflow: one record missing
  CalendarEventRow m_series;
  QTemporaryDir m_ticketPrefs;

  supabase::Client& db() { return *m_owner.client; }

  qint64 countWhere(const QString& table, const QString& column, const QVariant& value) {
    return await(db().from(table).select("id").eq("workspace_id", m_ws).eq(column, value).execute()).toArray().size();
  }
  QList<QJsonObject> launchRows(int installments) {
    QList<QJsonObject> rows;
    for (int i = 1; i <= installments; ++i) {
      QJsonObject row = transactionRow(m_ws, QStringLiteral("Orçamento 7 (%1/%2)").arg(i).arg(installments)).toInsertJson();
      row.insert("source_document_id", m_clientRecordId);
      row.insert("current_installment", i);
      row.insert("total_installments", installments);
      rows.append(row);
    }
    return rows;
  }
  void launch(const QString& key, int installments) {
    FinanceService finance(m_app.get());
    await(finance.insertBatch(launchRows(installments), key));
  }
  qint64 launched() { return countWhere("financial_transactions", "source_document_id", m_clientRecordId); }

  CreatePath pathFor(const QString& name) {
    supabase::Client* app = m_app.get();
    const QString ws = m_ws;
    if (name == "transação")
      return {"POST /rest/v1/financial_transactions",
              [=](QString key) {
                FinanceService finance(app);
                await(finance.createTransaction(transactionRow(ws, "Venda balcão"), key));
              },
              [this] { return countWhere("financial_transactions", "description", "Venda balcão"); }};
    if (name == "parcelas") {
      return {"POST /rest/v1/financial_transactions",
              [=](QString key) {
                QList<QJsonObject> rows;
                const QString series = QUuid::createUuid().toString(QUuid::WithoutBraces);
                for (int i = 1; i <= 3; ++i) {
                  TransactionRow t = transactionRow(ws, "Geladeira parcelada");
                  t.recurrenceId = series;
                  t.currentInstallment = i;
                  t.totalInstallments = 3;
                  t.dueDate = t.dueDate.addMonths(i - 1);
                  rows << t.toInsertJson();
                }
                FinanceService finance(app);
                await(finance.insertBatch(rows, key));
              },
              [this] { return countWhere("financial_transactions", "description", "Geladeira parcelada"); }, 3};
    }
    if (name == "transferência")
      return {"POST /rest/v1/financial_transactions",
              [=, this](QString key) {
                TransactionRow t = transactionRow(ws, "Caixa para banco");
                t.type = TransactionType::transferencia;
                t.fromAccountId = m_accountA;
                t.toAccountId = m_accountB;
                FinanceService finance(app);
                await(finance.createTransaction(t, key));
              },
              [this] { return countWhere("financial_transactions", "description", "Caixa para banco"); }};
    if (name == "lançamento")
      return {"POST /rest/v1/financial_transactions", [this](QString key) { launch(key, 3); },
              [this] { return launched(); }, 3};
    if (name == "conta")
      return {"POST /rest/v1/financial_accounts",
              [=](QString key) {
                AccountRow a;
                a.workspaceId = ws;
                a.name = "Cofre";
                a.createdAt = a.updatedAt = QDateTime::currentDateTimeUtc();
                FinanceService finance(app);
                await(finance.createAccount(a, key));
              },
              [this] { return countWhere("financial_accounts", "name", "Cofre"); }};
    if (name == "categoria")
      return {"POST /rest/v1/financial_categories",
              [=](QString key) {
                CategoryRow c;
                c.workspaceId = ws;
                c.name = "Fretes";
                c.type = "expense";
                c.createdAt = c.updatedAt = QDateTime::currentDateTimeUtc();
                FinancialCategoryService categories(app);
                await(categories.createCategory(c, key));
              },
              [this] { return countWhere("financial_categories", "name", "Fretes"); }};
    if (name == "subcategoria")
      return {"POST /rest/v1/financial_subcategories",
              [=, this](QString key) {
                SubcategoryRow s;
                s.workspaceId = ws;
                s.categoryId = m_categoryId;
                s.name = "Motoboy";
                s.createdAt = s.updatedAt = QDateTime::currentDateTimeUtc();
                FinancialCategoryService categories(app);
                await(categories.createSubcategory(s, key));
              },
              [this] { return countWhere("financial_subcategories", "name", "Motoboy"); }};
    if (name == "evento semanal")
      return {"POST /rest/v1/rpc/create_calendar_event",
              [=](QString key) {
                CalendarService calendar(app, nullptr);
                await(calendar.setWorkspace(ws));
                CalendarEventRow e;
                e.title = "Visita técnica";
                e.startTime = QDateTime(QDate(2026, 3, 16), QTime(10, 0));
                e.endTime = e.startTime.addSecs(3600);
                RecurrenceRuleRow rule;
                rule.frequency = RecurrenceFrequency::weekly;
                rule.byDays = {1};
                await(calendar.createEvent(e, rule, key));
              },
              // The event, and the one rule it was written with.
              [this] {
                const QJsonArray events = await(db().from("calendar_events")
                                                    .select("recurrence_rule_id")
                                                    .eq("workspace_id", m_ws)
                                                    .eq("title", "Visita técnica")
                                                    .execute())
                                              .toArray();
                const qint64 rules = await(db().from("calendar_recurrence_rules").select("id").eq("workspace_id", m_ws).execute())
                                         .toArray()
                                         .size();
                return events.size() + rules;
              },
              // One rule was made with the series the fixture keeps.
              3};
    if (name == "exceção")
      return {"POST /rest/v1/calendar_events",
              [=, this](QString key) {
                CalendarService calendar(app, nullptr);
                await(calendar.setWorkspace(ws));
                await(calendar.cancelOccurrence(m_series, m_series.startTime.addDays(7), key));
              },
              [this] { return countWhere("calendar_events", "parent_event_id", m_series.id); }};
    if (name == "agenda")
      return {"POST /rest/v1/calendar_categories",
              [=](QString key) {
                CalendarService calendar(app, nullptr);
                await(calendar.setWorkspace(ws));
                await(calendar.createCategory("Entregas", QColor(Qt::darkGreen), key));
              },
              [this] { return countWhere("calendar_categories", "name", "Entregas"); }};
    if (name == "evento rápido")
      return {"POST /rest/v1/calendar_events",
              [=](QString key) {
                DashboardService dashboard(app);
                const QDateTime start(QDate(2026, 3, 20), QTime(9, 0), Qt::UTC);
                await(dashboard.insertQuickEvent(ws, "Retorno do cliente", start, start.addSecs(1800), false, key));
              },
              [this] { return countWhere("calendar_events", "title", "Retorno do cliente"); }};
    if (name == "atendimento")
      return {"POST /rest/v1/rpc/create_workflow_run",
              [=, this](QString key) {
                WorkflowService workflows(app);
                await(workflows.startWorkflowExecution(m_clientRecord, m_workflow, ws, key));
              },
              // The run and the records of its two steps.
              [this] {
                const QJsonArray runs =
                    await(db().from("workflow_executions").select("id").eq("workspace_id", m_ws).eq("client_name", "Ana Souza").execute())
                        .toArray();
                qint64 rows = runs.size();
                for (const QJsonValue& r : runs) rows += countWhere("entity_instances", "workflow_execution_id", r["id"].toInteger());
                return rows;
              },
              3};
    if (name == "cópia de atendimento")
      return {"POST /rest/v1/rpc/create_workflow_run",
              [=, this](QString key) {
                WorkflowService workflows(app);
                await(workflows.duplicateExecution(m_runToCopy, ws, key));
              },
              [this] { return countWhere("workflow_executions", "client_name", "Bruno Lima (cópia)"); }};
    if (name == "passo novo do atendimento")
      return {
          "POST /rest/v1/rpc/sync_workflow_run_steps",
          [=, this](QString key) {
            WorkflowService workflows(app);
            await(workflows.syncExecutionSteps(m_runToSync, key));
          },
          // The run's records, and what its list names: one more of each.
          [this] {
            const QJsonObject run =
                await(
                    db().from("workflow_executions").select("document_instance_ids").eq("id", m_runToSync.id).single())
                    .toObject();
            return countWhere("entity_instances", "workflow_execution_id", m_runToSync.id) * 10 +
                   run.value("document_instance_ids").toArray().size();
          },
          22};
    if (name == "movimento de estoque")
      return {"POST /rest/v1/rpc/record_stock_movement",
              [=, this](QString key) {
                RecordEditorService records(app);
                RecordEditorService::StockMovement m;
                m.recordId = m_stockRecordId;
                m.quantity = 5;
                m.createKey = key;
                await(records.recordStockMovement(m));
              },
              // Moved once: five in stock, one entry.
              [this] {
                const QJsonObject item =
                    await(db().from("entity_instances").select("stock_info").eq("id", m_stockRecordId).single()).toObject();
                const double quantity = item.value("stock_info").toObject().value("quantityAvailable").toDouble();
                return qint64(quantity) * 10 +
                       countWhere("stock_entries", "instance_id", m_stockRecordId);
              },
              51};
    if (name == "taxa")
      return {"POST /rest/v1/workspace_fees",
              [=](QString key) {
                WorkspaceFee fee;
                fee.workspaceId = ws;
                fee.name = "Taxa da maquininha";
                fee.percent = 2.5;
                WorkspaceFeeService fees(app);
                await(fees.createFee(fee, key));
              },
              [this] { return countWhere("workspace_fees", "name", "Taxa da maquininha"); }};
    if (name == "nota")
      return {"POST /rest/v1/entity_notes",
              [=, this](QString key) {
                EntityNotesService notes(app);
                await(notes.createNote(QString("Dona"), "Ligar amanhã", m_clientRecordId, ws, key));
              },
              [this] { return countWhere("entity_notes", "body", "Ligar amanhã"); }};
    if (name == "modelo de mensagem")
      return {"POST /rest/v1/message_templates",
              [=](QString key) {
                MessageTemplateRow tpl;
                tpl.workspaceId = ws;
                tpl.name = "Lembrete de pagamento";
                tpl.body = "Olá!";
                MessageTemplateService messages(app);
                await(messages.saveTemplate(tpl, key));
              },
              [this] { return countWhere("message_templates", "name", "Lembrete de pagamento"); }};
    if (name == "chamado de suporte")
      return {
          "POST /functions/v1/jira-proxy",
          [=, this](QString key) {
            JiraService support(app, m_ticketPrefs.filePath("tickets.ini"));
            const AppDiagnostics about{"1.0", "Linux", m_owner.email, ws, QDateTime::currentDateTime()};
            await(support.createTicket(SupportTicketType::bug, "PDF sem logo", "Some ao exportar.", about, ws, key));
          },
          // The desk's tickets the proxy noted for the user, one per ticket made.
          [this] {
            return qint64(await(db().from("support_ticket_refs").select("id").eq("summary", "PDF sem logo").execute())
                              .toArray()
                              .size());
          }};
    if (name == "registro")
      return {"POST /rest/v1/entity_instances",
              [=, this](QString key) {
                RecordInstanceSave save;
                save.recordTypeId = m_recordTypeId;
                save.fieldValues = QStringList{"Fornecedor retentado"};
                save.clientKey = key;
                RecordsGateway records(app);
                await(records.saveRecordInstance(save));
              },
              [this] { return countWhere("entity_instances", "template_id", m_recordTypeId); }};
    qFatal("no create path named %s", qPrintable(name));
    return {};
  }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_owner = await(signUp(*m_backend));
    m_ws = await(createWorkspace(m_owner, "Oficina Retentada"));

    m_proxy = std::make_unique<CuttingProxy>(m_backend->url);
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    m_app = std::make_unique<supabase::Client>(m_proxy->url(), m_backend->anonKey, options);
    await(m_app->initialize());
    await(m_app->auth().signInWithPassword(m_owner.email, kPassword));

    const auto insertId = [this](const QString& table, const QJsonObject& row) {
      return await(db().from(table).insert(row).select("id").single()).toObject().value("id").toInteger();
    };
    m_accountA = insertId("financial_accounts", QJsonObject{{"workspace_id", m_ws}, {"name", "Caixa"}});
    m_accountB = insertId("financial_accounts", QJsonObject{{"workspace_id", m_ws}, {"name", "Banco"}});
    m_categoryId =
        insertId("financial_categories", QJsonObject{{"workspace_id", m_ws}, {"name", "Serviços"}, {"type", "expense"}});

    RecordsGateway gateway(&db());
    records_testing::RecordTypeSpec spec;
    spec.name = "Fornecedores";
    spec.items = QJsonArray{records_testing::fieldItem(QJsonObject{{"name", "Nome"}, {"type", "texto"}})};
    m_recordTypeId = records_testing::createRecordType(gateway, m_ws, spec);

    const workflow_testing::TypeIds clients =
        workflow_testing::createType(db(), m_ws, "Cliente", "entidade", {{"Nome"}, {"Telefone"}});
    m_clientRecordId = workflow_testing::insertRecord(db(), m_ws, clients.id, {"Ana Souza", ""});
    m_clientRecord.id = m_clientRecordId;
    m_clientRecord.templateId = clients.id;
    m_clientRecord.fieldValues = {"Ana Souza", ""};
    const workflow_testing::TypeIds os =
        workflow_testing::createType(db(), m_ws, "Ordem de Serviço", "documento", {{"Descrição"}});
    const workflow_testing::TypeIds visit = workflow_testing::createType(db(), m_ws, "Visita", "entidade", {{"Data"}});
    WorkflowService owner(&db());
    m_workflow = await(owner.saveWorkflow(m_ws, "Atendimento", std::nullopt, workflow_testing::stepsOf({os.id, visit.id})));
    EntityInstanceRow bruno = m_clientRecord;
    bruno.id = workflow_testing::insertRecord(db(), m_ws, clients.id, {"Bruno Lima", ""});
    bruno.fieldValues = {"Bruno Lima", ""};
    m_runToCopy = await(owner.startWorkflowExecution(bruno, m_workflow, m_ws)).id;
    EntityInstanceRow carla = m_clientRecord;
    carla.id = workflow_testing::insertRecord(db(), m_ws, clients.id, {"Carla Dias", ""});
    carla.fieldValues = {"Carla Dias", ""};
    const WorkflowRow review =
        await(owner.saveWorkflow(m_ws, "Revisão", std::nullopt, workflow_testing::stepsOf({os.id})));
    const qint64 toSync = await(owner.startWorkflowExecution(carla, review, m_ws)).id;
    await(owner.saveWorkflow(m_ws, "Revisão", std::nullopt, workflow_testing::stepsOf({os.id, visit.id}), review.id));
    m_runToSync = *await(owner.getExecution(toSync));
    QCOMPARE(m_runToSync.documentInstanceIds.size(), 1);

    const workflow_testing::TypeIds stock =
        workflow_testing::createType(db(), m_ws, "Peças", "entidade", {{"Nome"}}, 1, true);
    m_stockRecordId = insertId("entity_instances", QJsonObject{{"workspace_id", m_ws},
                                                              {"template_id", stock.id},
                                                              {"field_values", QJsonArray{"Parafuso"}},
                                                              {"stock_info", QJsonObject{{"quantityAvailable", 0},
                                                                                         {"acquisitionCost", 0}}}});

    CalendarService calendar(&db(), nullptr);
    await(calendar.setWorkspace(m_ws));
    CalendarEventRow series;
    series.title = "Plantão";
    series.startTime = QDateTime(QDate(2026, 3, 2), QTime(8, 0));
    series.endTime = series.startTime.addSecs(3600);
    RecurrenceRuleRow weekly;
    weekly.frequency = RecurrenceFrequency::weekly;
    weekly.byDays = {1};
    m_series = await(calendar.createEvent(series, weekly));
  }

  void aCutPressAndASecondPressStoreOnce_data() {
    QTest::addColumn<QString>("path");
    for (const char* name : {"transação",
                             "parcelas",
                             "transferência",
                             "lançamento",
                             "conta",
                             "categoria",
                             "subcategoria",
                             "evento semanal",
                             "exceção",
                             "agenda",
                             "evento rápido",
                             "atendimento",
                             "cópia de atendimento",
                             "passo novo do atendimento",
                             "movimento de estoque",
                             "taxa",
                             "nota",
                             "modelo de mensagem",
                             "chamado de suporte",
                             "registro"})
      QTest::newRow(name) << QString::fromUtf8(name);
  }
  // The answer to the first press is lost after the server committed; the app settles it by
  // itself and the press reads as saved. Pressed again, the same action adds nothing.
  void aCutPressAndASecondPressStoreOnce() {
    QFETCH(QString, path);
    const CreatePath create = pathFor(path);
    const QString key = backend::newCreateKey();
    const int cutsBefore = m_proxy->cuts();

    m_proxy->cutAnswerTo(create.request);
    try {
      create.press(key);
    } catch (const std::exception& e) {
      QFAIL(qPrintable(QStringLiteral("a press whose answer was lost reads as a failure: ") + e.what()));
    }
    QCOMPARE(m_proxy->cuts(), cutsBefore + 1);
    QCOMPARE(create.stored(), create.once);

    create.press(key);
    QCOMPARE(create.stored(), create.once);
  }

  void aLaunchCutMidwayIsStoredWholeOrNotAtAll_data() {
    QTest::addColumn<bool>("beforeCommit");
    QTest::addColumn<int>("installments");
    QTest::newRow("cut in the middle of the request") << true << 12;
    QTest::newRow("cut after the commit") << false << 12;
  }
  // The network goes as the request is cut, so the app cannot learn what became of it: it says
  // so, nothing is stored in part, and once the network is back the same launch stores all.
  void aLaunchCutMidwayIsStoredWholeOrNotAtAll() {
    QFETCH(bool, beforeCommit);
    QFETCH(int, installments);
    await(db().from("financial_transactions").remove().eq("source_document_id", m_clientRecordId).execute());
    const QString key = backend::newCreateKey();
    m_proxy->downWhenCut(true);
    if (beforeCommit) m_proxy->cutMidwayThrough("POST /rest/v1/financial_transactions");
    else m_proxy->cutAnswerTo("POST /rest/v1/financial_transactions");
    bool unconfirmed = false;
    try {
      launch(key, installments);
    } catch (const backend::CreateUnconfirmed&) {
      unconfirmed = true;
    }
    m_proxy->downWhenCut(false);
    m_proxy->setDown(false);
    QVERIFY(unconfirmed);
    QCOMPARE(launched(), beforeCommit ? 0 : installments);

    launch(key, installments);
    QCOMPARE(launched(), installments);
  }

  // An event with its repeat rule, its request cut on the way with the network going as well:
  // the app says it cannot tell, no rule is left without its event, and the same save once the
  // network is back stores both.
  void anEventWithItsRuleIsStoredWholeOrNotAtAll() {
    const auto rules = [this] {
      return await(db().from("calendar_recurrence_rules").select("id").eq("workspace_id", m_ws).execute())
          .toArray()
          .size();
    };
    const qint64 rulesBefore = rules();
    CalendarService calendar(m_app.get(), nullptr);
    await(calendar.setWorkspace(m_ws));
    CalendarEventRow event;
    event.title = "Inventário mensal";
    event.startTime = QDateTime(QDate(2026, 4, 1), QTime(8, 0));
    event.endTime = event.startTime.addSecs(7200);
    RecurrenceRuleRow monthly;
    monthly.frequency = RecurrenceFrequency::monthly;
    const QString key = backend::newCreateKey();
    m_proxy->downWhenCut(true);
    m_proxy->cutMidwayThrough("POST /rest/v1/rpc/create_calendar_event");
    bool unconfirmed = false;
    try {
      await(calendar.createEvent(event, monthly, key));
    } catch (const backend::CreateUnconfirmed&) {
      unconfirmed = true;
    }
    m_proxy->downWhenCut(false);
    m_proxy->setDown(false);
    QVERIFY(unconfirmed);
    QCOMPARE(rules(), rulesBefore);
    QCOMPARE(countWhere("calendar_events", "title", "Inventário mensal"), 0);

    const CalendarEventRow stored = await(calendar.createEvent(event, monthly, key));
    QVERIFY(stored.recurrenceRuleId);
    QCOMPARE(rules(), rulesBefore + 1);
    QCOMPARE(countWhere("calendar_events", "title", "Inventário mensal"), 1);
  }

  void aKeyIsOnlyAKeyWithinItsWorkspace_data() {
    QTest::addColumn<bool>("record");
    QTest::newRow("records") << true;
    QTest::newRow("transactions") << false;
  }
  // Another workspace holding a row with the same key neither refuses the create nor answers
  // with its row.
  void aKeyIsOnlyAKeyWithinItsWorkspace() {
    QFETCH(bool, record);
    User other = await(signUp(*m_backend));
    const QString otherWs = await(createWorkspace(other, "Outra Oficina"));
    const QString key = backend::newCreateKey();
    qint64 mine = 0;
    qint64 theirs = 0;
    if (record) {
      RecordsGateway myRecords(&db());
      RecordInstanceSave save;
      save.recordTypeId = m_recordTypeId;
      save.fieldValues = QStringList{"Chave repetida"};
      save.clientKey = key;
      mine = await(myRecords.saveRecordInstance(save));
      RecordsGateway gateway(other.client.get());
      records_testing::RecordTypeSpec spec;
      spec.name = "Clientes";
      spec.items = QJsonArray{records_testing::fieldItem(QJsonObject{{"name", "Nome"}, {"type", "texto"}})};
      save.recordTypeId = records_testing::createRecordType(gateway, otherWs, spec);
      theirs = await(gateway.saveRecordInstance(save));
    } else {
      FinanceService myFinance(&db());
      mine = await(myFinance.createTransaction(transactionRow(m_ws, "Chave repetida"), key)).id;
      FinanceService finance(other.client.get());
      const TransactionRow stored = await(finance.createTransaction(transactionRow(otherWs, "Chave repetida"), key));
      QCOMPARE(stored.workspaceId, otherWs);
      theirs = stored.id;
    }
    QVERIFY(theirs != 0);
    QVERIFY(theirs != mine);
  }
};

QTEST_GUILESS_MAIN(CreateOnceIntegrationTest)
#include "create_once_integration_test.moc"
