// Every create the app makes on a user's behalf, read off the data layer's code and sent through
// the app's own services over a relay that loses the answer after the server committed (and, in
// a second round, goes away for a few seconds as it does): the app settles the lost answer by
// its key, a second press of the same action adds nothing, and what is stored is one row or one
// set of rows. A retry whose content changed stores the change; calls racing with one key make
// one row; document numbers stay consecutive. A launch cut in the middle is stored whole or not
// at all, and a key is only a key within its own workspace.
#include <QtTest>

#include <QColor>
#include <QDirIterator>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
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
#include "services/templates/template_applier.h"
#include "services/templates/template_definition.h"
#include "services/workflows/jira_service.h"
#include "services/workflows/workflow_service.h"
#include "services/workspace/company_profile_service.h"
#include "services/workspace/team_service.h"
#include "services/workspace/workspace_fee_service.h"
#include "services/workspace/workspace_gateway.h"
#include "workflow_backend.h"

using namespace brivanta;
using namespace sync_test;

namespace {

// The password signUp() gives its users: the client behind the relay and the racing clients sign
// in with it as the owner.
constexpr const char* kPassword = "Senha-Forte-123";

// A small valid transaction of 4242 cents, stored as 42.42. The dates are fixed, so two presses of
// one action send the same day and instalments can be counted on from it.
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
  qint64 once = 1;                         // what one press adds
  QStringList sites = {};                  // the keyed creates of the code it goes through
  bool idempotent = false;                 // what it adds is there once whatever the key (stored() is absolute)
  // Whether it settles a lost answer while the server is away a few seconds. The support
  // ticket is sent by the desk's own service, which asks again once only.
  bool settlesWhileAway = true;
};

// Every line of the app's code, with the line before it and the function it stands in, as
// "file:function" (a definition starts at the margin: its name is what stands before its
// parameters).
void readAppCode(const std::function<void(const QString& site, const QString& previous, const QString& line)>& read) {
  // Applied to the text before the first parenthesis, it takes the last name there with at most
  // one qualifier. "QCoro::Task<void> FinanceService::createAccount" gives
  // "FinanceService::createAccount", and a free function gives its bare name. The site names in
  // kSites and kNotCreates have to be spelled this way.
  static const QRegularExpression name(QStringLiteral(R"(([A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)?)\s*$)"));
  QDirIterator it(QStringLiteral(BRIVANTA_SOURCE_DIR "/app"), {QStringLiteral("*.cpp")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    // A file passed over in silence would hide the creates in it, and the tests that compare the
    // code with the lists would pass without having seen it.
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    QString function;
    QString previous;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
      // A definition is a line that begins with a letter in the first column, has a parenthesis
      // and does not end in a semicolon. Indented calls, braces and one-line prototypes leave the
      // current name as it is, so the lines of a body are reported under the definition above
      // them. Before the first definition of a file the name is empty.
      if (!line.isEmpty() && line.at(0).isLetter() && line.contains(QLatin1Char('(')) &&
          !line.trimmed().endsWith(QLatin1Char(';'))) {
        const QRegularExpressionMatch m = name.match(line.section(QLatin1Char('('), 0, 0));
        if (m.hasMatch()) function = m.captured(1);
      }
      // The name is updated before this call and the previous line after it, so a definition line
      // is reported under its own name and with the line above it. Both start empty for each file.
      read(QFileInfo(path).fileName() + QLatin1Char(':') + function, previous, line);
      previous = line;
    }
  }
}

// The data layer's keyed creates, read off the app's code: each function that calls
// insertOnce, insertOneOnce or callOnce.
QStringList keyedCreateSites() {
  // The call has to be written with backend:: in front and its parenthesis right after the name; a
  // helper called without the qualifier is not counted as a site.
  static const QRegularExpression call(QStringLiteral(R"(\bbackend::(insertOnce|insertOneOnce|callOnce)\()"));
  QStringList sites;
  readAppCode([&](const QString& site, const QString&, const QString& line) {
    if (call.match(line).hasMatch()) sites << site;
  });
  // A function with several keyed calls is one site. The sort makes the order of the test rows
  // independent of the order in which the directory iterator finds the files.
  sites.removeDuplicates();
  sites.sort();
  return sites;
}

// The names of the create paths below, each a way to press one or more of those creates.
const QStringList& pathNames() {
  // A name here needs a branch in basePath(), which stops the run on a name it does not know. If
  // the path goes through a keyed create it also needs an entry in kSites in pathFor(). The names
  // double as data row names and as the values the tests pass around, so the spelling has to agree
  // in the three places.
  static const QStringList names{"transação",
                                 "parcelas",
                                 "transferência",
                                 "lançamento",
                                 "conta",
                                 "categoria",
                                 "subcategoria",
                                 "evento semanal",
                                 "repetição numa edição",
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
                                 "registro",
                                 "documento",
                                 "tipo de registro",
                                 "convite",
                                 "fluxo de trabalho",
                                 "cabeçalho da empresa",
                                 "agenda de registros",
                                 "workspace",
                                 "template"};
  return names;
}

}  // namespace

// Two clients of one owner reach the same backend: m_app through the relay, which can lose answers
// or go down, and m_owner.client directly. The app's services are pressed over the first, and what
// they left is counted over the second. initTestCase() builds one workspace that the tests share
// and add to, so most checks compare a count with the one taken just before instead of expecting a
// fixed total.
class CreateOnceIntegrationTest : public QObject {
  Q_OBJECT

  std::optional<Backend> m_backend;
  User m_owner;  // reads what is stored, never behind the relay
  QString m_ws;
  // Declared before the client that talks through it, so it is destroyed after that client.
  std::unique_ptr<CuttingProxy> m_proxy;
  std::unique_ptr<supabase::Client> m_app;  // the app's client, behind the relay
  std::vector<std::unique_ptr<supabase::Client>> m_racers;  // more clients of the owner, each its own connection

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
  // Holds the settings files the support service is given, so the tests write none of the user's
  // own; the directory goes away with the test object.
  QTemporaryDir m_ticketPrefs;
  qint64 m_osTypeId = 0;
  qint64 m_visitTypeId = 0;
  qint64 m_visitDateFieldId = 0;
  QList<qint64> m_fixtureTypes;                       // the workflow's step types, for runs made to be synced
  QHash<QString, int> m_actions;                      // each key's action, numbered as first pressed
  QHash<QString, WorkflowExecutionRow> m_runsToSync;  // the run each sync action works on
  QHash<QString, CalendarEventRow> m_plainEvents;     // the event each repeat-giving edit works on

  // The action a key stands for: a second press of one key is the same action again.
  int actionOf(const QString& key) {
    // The size is read before the key goes in, so the first key becomes 0 and the next 1. The
    // count runs across the paths, and names built from it, such as "Veículo 4", differ between
    // actions but stay the same when a key is pressed again.
    if (!m_actions.contains(key)) m_actions.insert(key, int(m_actions.size()));
    return m_actions.value(key);
  }
  // A run that lacks the record of a step added to its workflow after it started.
  WorkflowExecutionRow runMissingAStep(int action) {
    // Made over the direct client: this is called from inside a press, when a cut may already be
    // armed on the relay, and these requests must not use it up.
    WorkflowService owner(&db());
    const QString name = QStringLiteral("Revisão %1").arg(action);
    // The run starts while the workflow has one step, so it gets one record. The workflow is then
    // saved again under its own id with two steps, which leaves the run one record short.
    const WorkflowRow flow =
        await(owner.saveWorkflow(m_ws, name, std::nullopt, workflow_testing::stepsOf({m_osTypeId})));
    const qint64 run = await(owner.startWorkflowExecution(m_clientRecord, flow, m_ws)).id;
    await(
        owner.saveWorkflow(m_ws, name, std::nullopt, workflow_testing::stepsOf({m_osTypeId, m_visitTypeId}), flow.id));
    // Read again from the server, so the row handed out lists the records the run really has.
    return *await(owner.getExecution(run));
  }
  // The document numbers of the order type, ascending.
  QList<qint64> orderNumbers() {
    // Takes in the orders saved on their own as well as those a workflow run made for its order
    // step, since both are records of this type in one workspace.
    const QJsonArray rows = await(db().from("entity_instances")
                                      .select("document_number")
                                      .eq("workspace_id", m_ws)
                                      .eq("template_id", m_osTypeId)
                                      .order("document_number", supabase::Ascending)
                                      .execute())
                                .toArray();
    QList<qint64> numbers;
    for (const QJsonValue& r : rows) numbers << r["document_number"].toInteger();
    return numbers;
  }

  // The client for preparing and counting. Its requests do not pass the relay, so they neither set
  // off an armed cut nor fail while the relay is down.
  supabase::Client& db() { return *m_owner.client; }

  // Counts the rows of the shared workspace where one column has the given value, by reading their
  // ids. The rows of another workspace are left out even if the value is the same.
  qint64 countWhere(const QString& table, const QString& column, const QVariant& value) {
    return await(db().from(table).select("id").eq("workspace_id", m_ws).eq(column, value).execute()).toArray().size();
  }
  // The rows of one launch, numbered from 1: with three instalments the descriptions end in (1/3),
  // (2/3) and (3/3). The source document ties them to the client's record, and launched() finds
  // them by it.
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
  // Sends a launch through the relay as one batch under one key. What insertBatch() throws goes on
  // to the caller, which the cut tests rely on to see CreateUnconfirmed.
  void launch(const QString& key, int installments) {
    FinanceService finance(m_app.get());
    await(finance.insertBatch(launchRows(installments), key));
  }
  // Counts the rows of every launch made from this record, not of one key. A test that needs an
  // exact total has to remove the earlier ones first.
  qint64 launched() { return countWhere("financial_transactions", "source_document_id", m_clientRecordId); }

  // Builds a path without its sites, which pathFor() adds. Nothing is sent here: the two functions
  // run later, after this one has returned, so they capture the client pointer and the workspace
  // by value and read the fixture's ids through this. initTestCase() must have run before, or the
  // captured client would be null.
  CreatePath basePath(const QString& name) {
    supabase::Client* app = m_app.get();
    const QString ws = m_ws;
    if (name == "transação")
      return {"POST /rest/v1/financial_transactions",
              [=](QString key) {
                // A service is made for each press, so what links two presses is the key and not
                // something the object remembers.
                FinanceService finance(app);
                await(finance.createTransaction(transactionRow(ws, "Venda balcão"), key));
              },
              [this] { return countWhere("financial_transactions", "description", "Venda balcão"); }};
    if (name == "parcelas") {
      return {"POST /rest/v1/financial_transactions",
              [=](QString key) {
                QList<QJsonObject> rows;
                // A new series id at each press, so the second press sends rows that differ from
                // the first under the same key. It still may not add any.
                const QString series = QUuid::createUuid().toString(QUuid::WithoutBraces);
                for (int i = 1; i <= 3; ++i) {
                  TransactionRow t = transactionRow(ws, "Geladeira parcelada");
                  t.recurrenceId = series;
                  t.currentInstallment = i;
                  t.totalInstallments = 3;
                  // The first instalment keeps the base date: 15 March, 15 April and 15 May.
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
                // A transfer is one row naming both accounts, so a press adds one row and not one
                // for each side.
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
                // Taken again at each press, so a repeated press does not carry the same times as
                // the first one; the key has to be enough to recognise it.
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
                // The subcategory hangs on a category made in initTestCase(), outside the relay,
                // so the press has one create to lose.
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
                // The event below carries no workspace of its own. The service is told which one
                // it works in, and this has to finish before the create.
                await(calendar.setWorkspace(ws));
                CalendarEventRow e;
                e.title = "Visita técnica";
                // 16 March 2026 is a Monday, as are the starts of the other events written here
                // with day 1 in byDays.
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
                // The rules are not looked up by event, so those of the whole workspace are
                // counted, including the ones other tests made. The sum is therefore useful as a
                // difference: one event and one rule add 2, while a rule stored twice would add 3.
                const qint64 rules = await(db().from("calendar_recurrence_rules").select("id").eq("workspace_id", m_ws).execute())
                                         .toArray()
                                         .size();
                return events.size() + rules;
              },
              // The event and its rule.
              2};
    if (name == "exceção")
      return {"POST /rest/v1/calendar_events",
              [=, this](QString key) {
                CalendarService calendar(app, nullptr);
                await(calendar.setWorkspace(ws));
                // Each action cancels a different week and a second press the same one again. The
                // first action number, 0, gives week 1, so the start of the series itself is left
                // alone: from 2 March the first cancelled day is 9 March.
                const int week = actionOf(key) + 1;
                await(calendar.cancelOccurrence(m_series, m_series.startTime.addDays(7 * week), key));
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
                // The dashboard writes its event as a plain insert into the table, where
                // createEvent() calls a function on the server. The same kind of row thus has two
                // ways in, and both are pressed.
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
                // One run with two step records counts 1 + 2 = 3. A run stored without its
                // records, or with a step made twice, would give another number.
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
    // The suffix tells the copy from the run it was made from, which keeps the client's plain
    // name.
    if (name == "passo novo do atendimento")
      return {"POST /rest/v1/rpc/sync_workflow_run_steps",
              [=, this](QString key) {
                const int action = actionOf(key);
                // The run is made at the first press of a key and kept. A second press sends the
                // same old row, still without the new record, as a screen would that did not hear
                // of the first success.
                if (!m_runsToSync.contains(key)) m_runsToSync.insert(key, runMissingAStep(action));
                WorkflowService workflows(app);
                await(workflows.syncExecutionSteps(m_runsToSync.value(key), key));
              },
              // The step's record, one per run.
              [this] { return countWhere("entity_instances", "template_id", m_visitTypeId); }};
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
                // Puts two facts in one number: five moved with one entry is 5 x 10 + 1 = 51. A
                // quantity added twice with one entry would be 101, and one quantity with two
                // entries 52.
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
    if (name == "chamado de suporte") {
      CreatePath path{
          "POST /functions/v1/jira-proxy",
          [=, this](QString key) {
            // The settings file is the same for both presses, so anything the service keeps in it
            // carries over from one to the next even though the object does not.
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
      path.settlesWhileAway = false;
      return path;
    }
    if (name == "registro")
      return {"POST /rest/v1/entity_instances",
              [=, this](QString key) {
                RecordInstanceSave save;
                save.recordTypeId = m_recordTypeId;
                save.fieldValues = QStringList{"Fornecedor retentado"};
                // Here the key travels inside the save and not as a separate argument.
                save.clientKey = key;
                RecordsGateway records(app);
                await(records.saveRecordInstance(save));
              },
              [this] { return countWhere("entity_instances", "template_id", m_recordTypeId); }};
    if (name == "repetição numa edição")
      return {
          "POST /rest/v1/calendar_recurrence_rules",
          [=, this](QString key) {
            // One event per action, made plain and then given a repeat by an edit.
            CalendarService calendar(app, nullptr);
            await(calendar.setWorkspace(ws));
            QHash<QString, CalendarEventRow>& events = m_plainEvents;
            // The plain event is made once per key and over the direct client, so the press itself
            // has one create to lose: the rule.
            if (!events.contains(key)) {
              CalendarEventRow e;
              e.title = QStringLiteral("Reunião %1").arg(actionOf(key));
              e.startTime = QDateTime(QDate(2026, 5, 4), QTime(9, 0));
              e.endTime = e.startTime.addSecs(3600);
              CalendarService owner(&db(), nullptr);
              await(owner.setWorkspace(ws));
              events.insert(key, await(owner.createEvent(e, std::nullopt)));
            }
            RecurrenceRuleRow weekly;
            weekly.frequency = RecurrenceFrequency::weekly;
            weekly.byDays = {1};
            // The edit is not given the action's key. A second press sends the kept row again,
            // still without a rule, and no second rule may come of it.
            await(calendar.updateEvent(events.value(key), false, weekly));
          },
          [this] {
            return qint64(await(db().from("calendar_recurrence_rules").select("id").eq("workspace_id", m_ws).execute())
                              .toArray()
                              .size());
          }};
    if (name == "documento")
      return {"POST /rest/v1/entity_instances",
              [=, this](QString key) {
                RecordInstanceSave save;
                save.recordTypeId = m_osTypeId;
                save.fieldValues = QStringList{"Troca de tela"};
                // Every order is sent with this same number, so the stored numbers cannot simply
                // be the ones sent; documentNumbersStayConsecutive() checks what they become.
                save.documentNumber = 1;  // the form's provisional number
                save.clientKey = key;
                RecordsGateway records(app);
                await(records.saveRecordInstance(save));
              },
              [this] { return countWhere("entity_instances", "template_id", m_osTypeId); }};
    if (name == "tipo de registro")
      return {"POST /rest/v1/custom_entities",
              [=, this](QString key) {
                EntityTemplateSave save;
                save.workspaceId = ws;
                // A new action gets a new type name and a repeated press the old one, so two
                // actions do not meet over a name and the key alone decides.
                save.name = QStringLiteral("Veículo %1").arg(actionOf(key));
                save.iconName = QStringLiteral("category");
                save.layoutItems = records_testing::layout(
                    QJsonArray{records_testing::fieldItem(QJsonObject{{"name", "Placa"}, {"type", "texto"}})});
                Tag rented;
                rented.name = QStringLiteral("Alugado");
                save.tags = {rented};
                save.clientKey = key;
                RecordsGateway records(app);
                await(records.saveOrUpdateEntityTemplate(save));
              },
              // The types and their fields.
              [this] {
                const QJsonArray types = await(db().from("custom_entities")
                                                   .select("id")
                                                   .eq("workspace_id", m_ws)
                                                   .like("name", "Veículo %")
                                                   .execute())
                                             .toArray();
                // Fields and tags are found through the ids of their types. Before the first press
                // there is no type yet, so both look-ups run with an empty list and have to find
                // nothing. Afterwards one type with its field and its tag counts 3.
                QVariantList ids;
                for (const QJsonValue& t : types) ids << t["id"].toInteger();
                const qint64 fields =
                    await(db().from("custom_fields").select("id").in("entity_id", ids).execute()).toArray().size();
                const qint64 tags =
                    await(db().from("tags").select("id").in("entity_id", ids).execute()).toArray().size();
                return types.size() + fields + tags;
              },
              3};
    if (name == "convite")
      return {"POST /rest/v1/workspace_invites",
              [=](QString key) {
                TeamService team(app);
                const QString code = await(team.createInvite(ws, key));
                // Thrown instead of checked with a test macro, which would just leave this lambda.
                // pressCut() turns the exception into a failure of the test.
                if (code.size() != 8) throw std::runtime_error("no invite code");
              },
              [this] { return countWhere("workspace_invites", "workspace_id", m_ws); }};
    if (name == "fluxo de trabalho")
      return {
          "POST /rest/v1/workflows",
          [=, this](QString key) {
            WorkflowService workflows(app);
            // The missing workflow id makes this a create. With an id, as in runMissingAStep(),
            // the same call changes an existing workflow.
            await(workflows.saveWorkflow(ws, QStringLiteral("Entrega %1").arg(actionOf(key)), std::nullopt,
                                         workflow_testing::stepsOf({m_osTypeId}), std::nullopt, key));
          },
          [this] {
            return qint64(
                await(db().from("workflows").select("id").eq("workspace_id", m_ws).like("name", "Entrega %").execute())
                    .toArray()
                    .size());
          }};
    if (name == "cabeçalho da empresa")
      return {"POST /rest/v1/company_profiles",
              [=, this](QString key) {
                CompanyProfile header;
                header.workspaceId = ws;
                header.headerName = QStringLiteral("Filial %1").arg(actionOf(key));
                CompanyProfileService headers(app);
                await(headers.saveProfile(header, m_owner.id, std::nullopt, key));
              },
              [this] { return countWhere("company_profiles", "workspace_id", m_ws); }};
    if (name == "agenda de registros")
      return {"POST /rest/v1/calendar_entity_sources",
              [=, this](QString key) {
                CalendarService calendar(app, nullptr);
                await(calendar.setWorkspace(ws));
                // The date field has to be one of the record type named in the same call; both
                // come from the visit type made in initTestCase().
                await(calendar.createEntitySource(QColor(Qt::darkRed), m_visitDateFieldId,
                                                  QStringLiteral("Visitas %1").arg(actionOf(key)), std::nullopt,
                                                  std::nullopt, m_visitTypeId, std::nullopt, std::nullopt, key));
              },
              [this] { return countWhere("calendar_entity_sources", "template_id", m_visitTypeId); }};
    if (name == "workspace")
      return {"POST /rest/v1/workspaces",
              [=, this](QString key) {
                WorkspaceGateway workspaces(app);
                await(workspaces.insertWorkspace(m_owner.id, QStringLiteral("Oficina nova %1").arg(actionOf(key)),
                                                 std::nullopt, key));
              },
              [this] {
                // A new workspace does not lie inside the shared one, so countWhere() cannot find
                // it. It is looked up by its owner, and the name pattern leaves out the workspace
                // the tests work in.
                return qint64(await(db().from("workspaces")
                                        .select("id")
                                        .eq("owner_id", m_owner.id)
                                        .like("name", "Oficina nova %")
                                        .execute())
                                  .toArray()
                                  .size());
              }};
    if (name == "template") {
      CreatePath path{"POST /rest/v1/rpc/apply_workspace_template",
                      [=](QString key) {
                        // One page with one field. Its name differs from that of the stock type
                        // made in initTestCase(), so the count below sees just what the template
                        // made.
                        static const char* kParts = R"({"id": "pecas", "name": "Peças", "description": "",
                          "entities": [{"name": "Peças de reposição", "iconName": "inventory_2", "entityCategory": "catalogo",
                                        "fields": [{"name": "Peça", "fieldType": "texto", "isIdentifier": true}]}]})";
                        templates::TemplateApplier applier(app);
                        const auto parts =
                            templates::WorkspaceTemplate::fromJson(QJsonDocument::fromJson(kParts).object());
                        await(applier.apply(parts, ws, std::nullopt, key));
                      },
                      [this] { return countWhere("custom_entities", "name", "Peças de reposição"); }};
      path.idempotent = true;  // applied again, the template merges into its own pages
      return path;
    }
    // A name without a branch is a mistake in the tests, so the run stops here instead of pressing
    // an empty path.
    qFatal("no create path named %s", qPrintable(name));
    return {};
  }

  // A create path with the keyed creates of the code it presses.
  CreatePath pathFor(const QString& name) {
    // Which keyed creates each path goes through, as "file:function". The spelling must equal what
    // readAppCode() reports, so moving or renaming such a function means changing its entry here.
    // A path can have several sites, and a site several paths. The support ticket has no entry:
    // value() then gives an empty list, and the path is still tested as one made beyond the
    // helpers.
    static const QHash<QString, QStringList> kSites{
        {"transação", {"finance_service.cpp:FinanceService::createTransaction"}},
        {"transferência", {"finance_service.cpp:FinanceService::createTransaction"}},
        {"parcelas", {"finance_service.cpp:FinanceService::insertBatch"}},
        {"lançamento", {"finance_service.cpp:FinanceService::insertBatch"}},
        {"conta", {"finance_service.cpp:FinanceService::createAccount"}},
        {"categoria", {"financial_category_service.cpp:insertRow"}},
        {"subcategoria", {"financial_category_service.cpp:insertRow"}},
        {"evento semanal", {"calendar_service_editing.cpp:CalendarService::createEvent"}},
        {"repetição numa edição", {"calendar_service_editing.cpp:CalendarService::insertRule"}},
        {"exceção", {"calendar_service_editing.cpp:CalendarService::cancelOccurrence"}},
        {"agenda", {"calendar_service_editing.cpp:CalendarService::createCategory"}},
        {"evento rápido", {"dashboard_service.cpp:DashboardService::insertQuickEvent"}},
        {"atendimento",
         {"workflow_service_runs.cpp:WorkflowService::createRun",
          "workflow_service_runs.cpp:WorkflowService::allocateNumber"}},
        {"cópia de atendimento", {"workflow_service_runs.cpp:WorkflowService::createRun"}},
        {"passo novo do atendimento", {"workflow_service_runs.cpp:WorkflowService::syncImpl"}},
        {"movimento de estoque", {"records_gateway_stock.cpp:RecordsGateway::recordStockMovement"}},
        {"taxa", {"workspace_gateway.cpp:WorkspaceGateway::insertFee"}},
        {"nota", {"entity_notes_service.cpp:EntityNotesService::createNote"}},
        {"modelo de mensagem", {"message_template_service.cpp:MessageTemplateService::saveTemplate"}},
        {"registro", {"records_gateway.cpp:RecordsGateway::saveRecordInstance"}},
        {"documento", {"records_gateway.cpp:RecordsGateway::saveRecordInstance"}},
        {"tipo de registro",
         {"records_gateway_record_types.cpp:RecordsGateway::writeEntityTemplate",
          "records_gateway_record_types.cpp:RecordsGateway::upsertField"}},
        {"fluxo de trabalho", {"workflow_service.cpp:WorkflowService::saveWorkflow"}},
        {"workspace", {"workspace_gateway.cpp:WorkspaceGateway::insertWorkspace"}},
        {"cabeçalho da empresa", {"workspace_gateway.cpp:WorkspaceGateway::insertCompanyProfile"}},
        {"agenda de registros",
         {"calendar_service_editing.cpp:CalendarService::createEntitySource",
          "calendar_service_rows.cpp:CalendarService::insertEntitySource"}},
        {"convite", {"team_service.cpp:TeamService::createInvite"}},
        {"template", {"template_applier.cpp:applyOnServer"}},
    };
    CreatePath path = basePath(name);
    path.sites = kSites.value(name);
    return path;
  }

  // One action pressed with `key`, its answer lost; with `away`, the server goes with the cut
  // and is back a few seconds later, while the app is still finding out.
  void pressCut(const CreatePath& create, const QString& key, bool away) {
    // Kept to show at the end that this press really lost an answer. The relay has to be set up
    // before the press, with the going down chosen before the cut is armed. A failed check in here
    // leaves just this function, so callers look at currentTestFailed() afterwards.
    const int cutsBefore = m_proxy->cuts();
    m_proxy->downWhenCut(away);
    m_proxy->cutAnswerTo(create.request);
    // Fires while the press is being waited for, as the wait runs the event loop. The 2.5 seconds
    // count from before the press and not from the cut. Being local, the timer ends with this call
    // and cannot touch the relay later.
    QTimer back;
    back.setSingleShot(true);
    QObject::connect(&back, &QTimer::timeout, [this] { m_proxy->setDown(false); });
    if (away) back.start(2500);
    try {
      create.press(key);
    } catch (const std::exception& e) {
      // The relay is put back before the failure is reported, since QFAIL returns at once and the
      // following tests would otherwise find the server down.
      m_proxy->downWhenCut(false);
      m_proxy->setDown(false);
      QFAIL(qPrintable(QStringLiteral("a press whose answer was lost reads as a failure: ") + e.what()));
    }
    // Needed here too: the press may have ended before the timer fired, and the next press must
    // not go down by itself.
    m_proxy->downWhenCut(false);
    m_proxy->setDown(false);
    // Exactly one cut. Without this a wrong request line would let the press go through
    // undisturbed, and the test would pass without having lost anything.
    QCOMPARE(m_proxy->cuts(), cutsBefore + 1);
  }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    // The owner and the workspace come first, as the fixtures below are rows of this workspace
    // written by this user.
    m_owner = await(signUp(*m_backend));
    m_ws = await(createWorkspace(m_owner, "Oficina Retentada"));

    m_proxy = std::make_unique<CuttingProxy>(m_backend->url);
    supabase::ClientOptions options;
    // A session store of its own in memory, so this client shares no session with the others and
    // leaves none behind.
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    m_app = std::make_unique<supabase::Client>(m_proxy->url(), m_backend->anonKey, options);
    await(m_app->initialize());
    // The same user as the direct client, so both may see the same rows and the counts show what
    // the app stored.
    await(m_app->auth().signInWithPassword(m_owner.email, kPassword));

    // Inserts a bare row over the direct client, past the app's services, and gives back its id.
    // The fixtures made this way do not depend on the creates under test.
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
    // Filled in by hand with the id, type and values just stored; starting a run takes the whole
    // row and not just its id.
    m_clientRecord.id = m_clientRecordId;
    m_clientRecord.templateId = clients.id;
    m_clientRecord.fieldValues = {"Ana Souza", ""};
    const workflow_testing::TypeIds os =
        workflow_testing::createType(db(), m_ws, "Ordem de Serviço", "documento", {{"Descrição"}});
    const workflow_testing::TypeIds visit = workflow_testing::createType(db(), m_ws, "Visita", "entidade", {{"Data"}});
    m_osTypeId = os.id;
    m_visitTypeId = visit.id;
    m_visitDateFieldId = visit.fields.first();
    WorkflowService owner(&db());
    // Two steps, an order and a visit, so a run has two records. The order step also means that a
    // run takes a document number.
    m_workflow = await(owner.saveWorkflow(m_ws, "Atendimento", std::nullopt, workflow_testing::stepsOf({os.id, visit.id})));
    EntityInstanceRow bruno = m_clientRecord;
    bruno.id = workflow_testing::insertRecord(db(), m_ws, clients.id, {"Bruno Lima", ""});
    bruno.fieldValues = {"Bruno Lima", ""};
    // This run and the one for the sync fixture each begin with an order, so the order list
    // already has rows before the first test presses anything.
    m_runToCopy = await(owner.startWorkflowExecution(bruno, m_workflow, m_ws)).id;
    EntityInstanceRow carla = m_clientRecord;
    carla.id = workflow_testing::insertRecord(db(), m_ws, clients.id, {"Carla Dias", ""});
    carla.fieldValues = {"Carla Dias", ""};
    const WorkflowRow review =
        await(owner.saveWorkflow(m_ws, "Revisão", std::nullopt, workflow_testing::stepsOf({os.id})));
    const qint64 toSync = await(owner.startWorkflowExecution(carla, review, m_ws)).id;
    await(owner.saveWorkflow(m_ws, "Revisão", std::nullopt, workflow_testing::stepsOf({os.id, visit.id}), review.id));
    m_runToSync = *await(owner.getExecution(toSync));
    // Checks the fixture itself: the workflow now has two steps, but the run was started with one
    // and still has one record.
    QCOMPARE(m_runToSync.documentInstanceIds.size(), 1);

    const workflow_testing::TypeIds stock =
        workflow_testing::createType(db(), m_ws, "Peças", "entidade", {{"Nome"}}, 1, true);
    // The item starts at zero and takes the movements of more than one test, so those tests
    // compare with what was there before.
    m_stockRecordId = insertId("entity_instances", QJsonObject{{"workspace_id", m_ws},
                                                              {"template_id", stock.id},
                                                              {"field_values", QJsonArray{"Parafuso"}},
                                                              {"stock_info", QJsonObject{{"quantityAvailable", 0},
                                                                                         {"acquisitionCost", 0}}}});

    // The series whose weeks the cancelling path takes out, starting on Monday 2 March. Its rule
    // is one of those counted for the workspace, another reason why rule counts are compared and
    // not fixed.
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

  // Every keyed create of the data layer is pressed by one of the paths below: a create added
  // to the code without a way to press it here fails this.
  void everyKeyedCreateOfTheCodeIsPressedHere() {
    const QStringList sites = keyedCreateSites();
    // Finding nothing at all points to the scan, for instance a wrong source directory or renamed
    // helpers, so it gets a message of its own before the lists are compared.
    QVERIFY2(!sites.isEmpty(), "no keyed create found in the app's code");
    QSet<QString> pressed;
    // pathFor() just builds the paths; nothing is pressed in this test.
    for (const QString& name : pathNames())
      for (const QString& site : pathFor(name).sites) pressed.insert(site);
    QStringList unpressed;
    for (const QString& site : sites)
      if (!pressed.contains(site)) unpressed << site;
    QVERIFY2(unpressed.isEmpty(), qPrintable("keyed creates no path presses: " + unpressed.join(", ")));
    // The other direction: an entry in kSites for a function that was renamed, moved or no longer
    // makes a keyed create. A rename shows up in both lists, but the first check stops the test
    // before this one is reached.
    QStringList gone;
    for (const QString& site : std::as_const(pressed))
      if (!sites.contains(site)) gone << site;
    QVERIFY2(gone.isEmpty(), qPrintable("paths name creates the code no longer has: " + gone.join(", ")));
  }

  // Rows reach the backend's tables through the keyed path only: an insert or upsert written
  // straight on the client is one of these writes, each of which cannot make a second row.
  void noCreateLeavesTheKeyedPath() {
    // Functions that may write straight on the client, each with the reason why no second row
    // comes of it. The lookup goes by the key; the reason is there for the reader. An entry covers
    // its whole function, so a further write added to that function has to fit the same reason.
    static const QHash<QString, QString> kNotCreates{
        {"create_once.cpp:insertOnce", "the keyed path itself"},
        {"create_once.cpp:writeOver", "the keyed path itself"},
        {"finance_service.cpp:logHistory", "the history of a write, made alongside it"},
        {"finance_service.cpp:FinanceService::updateAnnualRevenueGoal", "one row per workspace, by its id"},
        {"profile_service.cpp:ProfileService::upsertProfile", "one row per user, by the user's id"},
        {"jira_service.cpp:JiraService::registerTicketRef", "one row per ticket and user"},
        {"team_service.cpp:TeamService::addMember", "one membership per user and workspace"},
        {"message_template_service.cpp:MessageTemplateService::seedDefaultTemplates", "the defaults missing by name"},
        {"calendar_service.cpp:CalendarService::ensureDefaultCategory", "the workspace's one system calendar"},
        {"records_gateway_record_types.cpp:RecordsGateway::createDefaultClientEntity",
         "the workspace's one client type, by its system code"},
    };
    // Asks for a closing parenthesis before the call, so from("tags").insert( matches while
    // list.insert( on a container does not. The line must also contain from( to count.
    static const QRegularExpression write(QStringLiteral(R"(\)\s*\.(insert|upsert)\()"));
    QStringList unkeyed;
    readAppCode([&](const QString& site, const QString& previous, const QString& line) {
      // A chain may break before the write: the line before is read with it.
      const QString chain = line.trimmed().startsWith(QLatin1Char('.')) ? previous.trimmed() + line.trimmed() : line;
      // For a broken chain the two trimmed lines are put together: from("tags") on one line and
      // .insert(row) on the next read as from("tags").insert(row). The join goes one line back.
      if (chain.contains(QLatin1String("from(")) && write.match(chain).hasMatch() && !kNotCreates.contains(site))
        unkeyed << site;
    });
    QVERIFY2(unkeyed.isEmpty(), qPrintable("rows written around the keyed path: " + unkeyed.join(", ")));
  }

  // The rows are the code's keyed creates (each by the path that presses it, once), then the
  // creates made beyond the data layer's helpers.
  void aCutPressAndASecondPressStoreOnce_data() {
    QTest::addColumn<QString>("path");
    QStringList names;
    // A path that goes through two sites gets one row, under the site that sorts first:
    // "atendimento" stands under allocateNumber and not again under createRun. A site with several
    // paths gets a row for each, as insertBatch does with "parcelas" and "lançamento".
    for (const QString& site : keyedCreateSites())
      for (const QString& name : pathNames())
        if (pathFor(name).sites.contains(site) && !names.contains(name)) {
          names << name;
          QTest::newRow(qPrintable(site + " (" + name + ")")) << name;
        }
    // What is left has no keyed site in the code, as with the support ticket.
    for (const QString& name : pathNames())
      if (!names.contains(name)) QTest::newRow(qPrintable(name)) << name;
  }
  // The answer to the first press is lost after the server committed; the app settles it by
  // itself and the press reads as saved. So too when the server goes with the cut and comes
  // back a few seconds later. Pressed again, the first action adds nothing.
  void aCutPressAndASecondPressStoreOnce() {
    QFETCH(QString, path);
    const CreatePath create = pathFor(path);
    // What a press added. For stock the sum goes from 51 to 102 with a second action, which is
    // again 51. The template merges into what is there, so its count is compared as it stands and
    // stays 1 however many keys apply it.
    const auto added = [&create](qint64 before) { return create.stored() - (create.idempotent ? 0 : before); };

    const QString first = backend::newCreateKey();
    qint64 before = create.stored();
    pressCut(create, first, false);
    // The checks inside pressCut() return from that function alone, so the test has to stop itself
    // here.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(added(before), create.once);

    if (create.settlesWhileAway) {
      // A new key makes this a second action, so it has to add its own rows and not be answered
      // with those of the first.
      before = create.stored();
      pressCut(create, backend::newCreateKey(), true);
      if (QTest::currentTestFailed()) return;
      QCOMPARE(added(before), create.once);
    }

    // The first key again, after another action has been stored in most paths. No cut is armed
    // now; the difference must be 0 for the template as well, so added() is not used.
    before = create.stored();
    create.press(first);
    QCOMPARE(create.stored() - before, 0);
  }

  void aChangedRetryStoresTheChange_data() {
    QTest::addColumn<QString>("what");
    // The words choose the branch in the test. "registro" is not named there and is what the last
    // else handles.
    for (const char* what : {"transação", "parcelas de 3 para 4", "parcelas de 3 para 2", "conta", "registro"})
      QTest::newRow(what) << QString::fromUtf8(what);
  }
  // The first attempt got in but the screen never heard (it said it could not tell, keeping the
  // action's key); the user changes what they typed and presses again. The change is stored on
  // the rows the first attempt made and answered; the old values are neither kept nor answered.
  void aChangedRetryStoresTheChange() {
    QFETCH(QString, what);
    // No answer is cut in this test. Two calls with one key put the server in the same position:
    // it holds the first content and is sent another under the same key.
    const QString key = backend::newCreateKey();
    FinanceService finance(m_app.get());
    if (what == "transação") {
      TransactionRow t = transactionRow(m_ws, "Conserto alterado");
      t.amountCents = 10000;
      await(finance.createTransaction(t, key));
      t.amountCents = 15000;
      const TransactionRow answered = await(finance.createTransaction(t, key));
      QCOMPARE(answered.amountCents, 15000);
      const QJsonArray stored =
          await(db().from("financial_transactions").select("amount").eq("description", "Conserto alterado").execute())
              .toArray();
      QCOMPARE(stored.size(), 1);
      // The service works in cents and the table in whole units: 15000 cents are stored as 150.0.
      QCOMPARE(stored.first()["amount"].toDouble(), 150.0);
    } else if (what.startsWith("parcelas")) {
      // The last character of the row name gives the new number of instalments.
      const int changedTo = what.endsWith('4') ? 4 : 2;
      // The row name is part of the description, so the series of the two instalment rows are
      // counted apart in the one table.
      const QString description = "Fogão " + what;
      const auto series = [&](int n) {
        QList<QJsonObject> rows;
        for (int i = 1; i <= n; ++i) {
          TransactionRow t = transactionRow(m_ws, description);
          t.currentInstallment = i;
          t.totalInstallments = n;
          t.dueDate = t.dueDate.addMonths(i - 1);
          rows << t.toInsertJson();
        }
        return rows;
      };
      await(finance.insertBatch(series(3), key));
      // From 3 to 4 a row has to be added, and from 3 to 2 one has to go. In both cases the answer
      // must hold the new series and not the first.
      const QList<TransactionRow> answered = await(finance.insertBatch(series(changedTo), key));
      QCOMPARE(answered.size(), changedTo);
      const QJsonArray stored =
          await(
              db().from("financial_transactions").select("total_installments").eq("description", description).execute())
              .toArray();
      QCOMPARE(stored.size(), changedTo);
      // Rows kept from the first attempt would still say 3, so this shows that they were rewritten
      // and not merely topped up or cut down.
      for (const QJsonValue& row : stored) QCOMPARE(row["total_installments"].toInt(), changedTo);
    } else if (what == "conta") {
      AccountRow a;
      a.workspaceId = m_ws;
      a.name = "Gaveta";
      a.initialBalanceCents = 10000;
      a.createdAt = a.updatedAt = QDateTime::currentDateTimeUtc();
      await(finance.createAccount(a, key));
      a.name = "Gaveta da loja";
      a.initialBalanceCents = 15000;
      const AccountRow answered = await(finance.createAccount(a, key));
      QCOMPARE(answered.name, QString("Gaveta da loja"));
      QCOMPARE(answered.initialBalanceCents, 15000);
      // The old name must be gone. Together with the next check it tells a changed row from a
      // second one made beside the first.
      QCOMPARE(countWhere("financial_accounts", "name", "Gaveta"), 0);
      QCOMPARE(countWhere("financial_accounts", "name", "Gaveta da loja"), 1);
    } else {
      RecordsGateway records(m_app.get());
      RecordInstanceSave save;
      save.recordTypeId = m_recordTypeId;
      save.fieldValues = QStringList{"Fornecedor antigo"};
      save.clientKey = key;
      const qint64 first = await(records.saveRecordInstance(save));
      save.fieldValues = QStringList{"Fornecedor novo"};
      // The same id as before: the change went onto the first record, whose values are read back
      // below.
      QCOMPARE(await(records.saveRecordInstance(save)), first);
      const QJsonObject stored =
          await(db().from("entity_instances").select("field_values").eq("id", first).single()).toObject();
      QCOMPARE(stored["field_values"].toArray().first().toString(), QString("Fornecedor novo"));
    }
  }

  void eightCallsWithOneKeyMakeOneRow_data() {
    QTest::addColumn<QString>("what");
    for (const char* what :
         {"evento", "atendimento", "passo novo", "documento", "movimento de estoque", "template", "chamado de suporte"})
      QTest::newRow(what) << QString::fromUtf8(what);
  }
  // Eight clients of one user send one action with one key at the same moment, each on its own
  // connection: every call is answered with the one thing made, none is refused.
  void eightCallsWithOneKeyMakeOneRow() {
    QFETCH(QString, what);
    // Signed in once and kept for the following rows, as the clients are the same whatever is
    // being raced.
    if (m_racers.empty())
      for (int i = 0; i < 8; ++i) {
        m_racers.push_back(newClient(*m_backend));
        await(m_racers.back()->initialize());
        await(m_racers.back()->auth().signInWithPassword(m_owner.email, kPassword));
      }
    const QString key = backend::newCreateKey();
    const QString ws = m_ws;
    // Each branch sets two functions: call sends the action over one client and gives its answer
    // as text, so that answers of different kinds compare alike, and made counts what is stored.
    // The coroutines read their captures from the object held in call, so it has to outlive the
    // tasks; it is declared before them and destroyed after them.
    std::function<QCoro::Task<QString>(supabase::Client*)> call;
    std::function<qint64()> made;
    if (what == "evento") {
      call = [ws, key](supabase::Client* c) -> QCoro::Task<QString> {
        CalendarService calendar(c, nullptr);
        co_await calendar.setWorkspace(ws);
        CalendarEventRow e;
        e.title = "Corrida de chaves";
        e.startTime = QDateTime(QDate(2026, 6, 1), QTime(14, 0));
        e.endTime = e.startTime.addSecs(3600);
        RecurrenceRuleRow weekly;
        weekly.frequency = RecurrenceFrequency::weekly;
        weekly.byDays = {1};
        const CalendarEventRow stored = co_await calendar.createEvent(e, weekly, key);
        co_return QString::number(stored.id);
      };
      // One event and one rule give 1 x 10 + 1 = 11. A second rule would show as 12 and a second
      // event with the same rule as 21.
      made = [this, key] {
        return countWhere("calendar_events", "client_key", key) * 10 +
               countWhere("calendar_recurrence_rules", "client_key", key);
      };
    } else if (what == "atendimento") {
      call = [this, ws, key](supabase::Client* c) -> QCoro::Task<QString> {
        WorkflowService workflows(c);
        const WorkflowExecutionRow run = co_await workflows.startWorkflowExecution(m_clientRecord, m_workflow, ws, key);
        co_return QString::number(run.id);
      };
      made = [this, key] { return countWhere("workflow_executions", "client_key", key); };
    } else if (what == "passo novo") {
      // Made once and before the race, so the eight calls work on the same run and start from the
      // same row with one record.
      const WorkflowExecutionRow run = runMissingAStep(actionOf(key));
      call = [run, key](supabase::Client* c) -> QCoro::Task<QString> {
        WorkflowService workflows(c);
        const WorkflowExecutionRow synced = co_await workflows.syncExecutionSteps(run, key);
        QStringList ids;
        // The answer is the whole list of record ids in order, so a caller told of a different
        // record, or of the same ones in another order, counts as a different answer.
        for (qint64 id : synced.documentInstanceIds) ids << QString::number(id);
        co_return ids.join(',');
      };
      made = [this, run] { return countWhere("entity_instances", "workflow_execution_id", run.id); };
      QCOMPARE(made(), 1);
    } else if (what == "documento") {
      call = [this, key](supabase::Client* c) -> QCoro::Task<QString> {
        RecordInstanceSave save;
        save.recordTypeId = m_osTypeId;
        save.fieldValues = QStringList{"Orçamento disputado"};
        // All eight bring the same provisional number along with the same key.
        save.documentNumber = 1;
        save.clientKey = key;
        RecordsGateway records(c);
        const qint64 id = co_await records.saveRecordInstance(save);
        co_return QString::number(id);
      };
      made = [this, key] { return countWhere("entity_instances", "client_key", key); };
    } else if (what == "movimento de estoque") {
      call = [this, key](supabase::Client* c) -> QCoro::Task<QString> {
        RecordEditorService records(c);
        RecordEditorService::StockMovement m;
        m.recordId = m_stockRecordId;
        m.quantity = 2;
        m.createKey = key;
        co_await records.recordStockMovement(m);
        // A movement has no id to hand back, so the answers are alike by themselves. What this
        // case checks is that no call fails and that one entry is stored.
        co_return QString();
      };
      made = [this, key] { return countWhere("stock_entries", "client_key", key); };
    } else if (what == "template") {
      call = [ws, key](supabase::Client* c) -> QCoro::Task<QString> {
        static const char* kTools = R"({"id": "ferramentas", "name": "Ferramentas", "description": "",
          "entities": [{"name": "Ferramentas", "iconName": "build", "entityCategory": "catalogo",
                        "fields": [{"name": "Ferramenta", "fieldType": "texto", "isIdentifier": true}]}]})";
        templates::TemplateApplier applier(c);
        const auto tools = templates::WorkspaceTemplate::fromJson(QJsonDocument::fromJson(kTools).object());
        const templates::TemplateApplyReport report = co_await applier.apply(tools, ws, std::nullopt, key);
        // The text of the report is the answer compared, so a call that finds the page already
        // there has to report the same as the one that made it.
        co_return report.message();
      };
      // The page is counted by its name, which is used by this test alone.
      made = [this] { return countWhere("custom_entities", "name", "Ferramentas"); };
    } else {
      call = [this, ws, key](supabase::Client* c) -> QCoro::Task<QString> {
        // A different settings file from the one the cut tests use, shared by the eight calls.
        JiraService support(c, m_ticketPrefs.filePath("race.ini"));
        const AppDiagnostics about{"1.0", "Linux", m_owner.email, ws, QDateTime::currentDateTime()};
        const QString title = QStringLiteral("Corrida no suporte");
        const QString body = QStringLiteral("Oito ao mesmo tempo.");
        auto ticket = co_await support.createTicket(SupportTicketType::bug, title, body, about, ws, key);
        co_return ticket;
      };
      made = [this] {
        return qint64(await(db().from("support_ticket_refs").select("id").eq("summary", "Corrida no suporte").execute())
                          .toArray()
                          .size());
      };
    }
    // The run of "passo novo" already holds the record of its first step. The other counts go by
    // this key or by a name used here alone, so they start from zero.
    const qint64 before = what == "passo novo" ? 1 : 0;
    std::vector<QCoro::Task<QString>> calls;
    // A QCoro task starts running when its coroutine is called, so the eight are under way before
    // the loop below waits for the first. Waiting inside this loop would send them one by one and
    // there would be no race.
    for (const auto& racer : m_racers) calls.push_back(call(racer.get()));
    QStringList answers;
    QStringList failures;
    for (auto& pending : calls) {
      // A failure is noted and the loop goes on, so the remaining tasks are still waited for and
      // the message lists every refusal together.
      try {
        answers << testing::wait(std::move(pending));
      } catch (const std::exception& e) {
        failures << QString::fromUtf8(e.what());
      }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(" | ")));
    // Eight equal answers come down to one; two callers told of different rows would leave two.
    answers.removeDuplicates();
    QCOMPARE(answers.size(), 1);
    QCOMPARE(made() - before, what == "evento" ? 11 : 1);
  }

  // Numbers are taken under the create's key: an order saved with its number's answer lost,
  // pressed again after its own answer was lost, and runs started twice with the server away
  // in between leave the orders numbered one after the other, none twice.
  void documentNumbersStayConsecutive() {
    const CreatePath order = pathFor("documento");
    const CreatePath run = pathFor("atendimento");
    const QString orderKey = backend::newCreateKey();
    // The order is stored and its answer lost, then pressed again with the same key. A second
    // number taken for that press would leave a gap before the next order.
    pressCut(order, orderKey, false);
    if (QTest::currentTestFailed()) return;
    order.press(orderKey);
    const int cuts = m_proxy->cuts();
    // This time the request that takes the number loses its answer and not the insert that follows
    // it. The cut counter below shows that the save really asked for a number this way.
    m_proxy->cutAnswerTo("POST /rest/v1/rpc/allocate_keyed_document_number");
    order.press(backend::newCreateKey());
    QCOMPARE(m_proxy->cuts(), cuts + 1);
    const QString runKey = backend::newCreateKey();
    // A run takes a number for its order step, so it draws on the same sequence. Here the server
    // is also away while the app finds out what happened.
    pressCut(run, runKey, true);
    if (QTest::currentTestFailed()) return;
    run.press(runKey);
    // One more order at the end: a number lost in the steps above would appear as a gap before
    // this one.
    order.press(backend::newCreateKey());

    const QList<qint64> numbers = orderNumbers();
    QVERIFY(numbers.size() >= 3);
    // Compares each number with its place in the list: 1, 2, 3 passes, while 1, 2, 2 and 1, 2, 4
    // fail at the third. The orders of the tests that ran before are in the list too, so they are
    // held to the same rule.
    for (qsizetype i = 0; i < numbers.size(); ++i) QCOMPARE(numbers.at(i), numbers.first() + i);
    QCOMPARE(numbers.first(), 1);
  }

  // A create whose answer was lost, settled by the app, with a reload in between (as after
  // reconnecting) and pressed again: the calendar lists the new calendar once, and the record
  // list the new record once.
  void aRetriedCreateIsShownOnce() {
    // One service object is used throughout, because the list it keeps is what is checked. The
    // create, the reload and the second create may each put the calendar into it.
    CalendarService calendar(m_app.get(), nullptr);
    await(calendar.setWorkspace(m_ws));
    await(calendar.loadData());
    const QString calendarKey = backend::newCreateKey();
    m_proxy->cutAnswerTo("POST /rest/v1/calendar_categories");
    await(calendar.createCategory("Nova Agenda", QColor(Qt::darkBlue), calendarKey));
    await(calendar.loadData());
    await(calendar.createCategory("Nova Agenda", QColor(Qt::darkBlue), calendarKey));
    const auto named = [&calendar] {
      // Counts in the service's own list and not on the server, where the other tests already
      // look.
      return std::count_if(calendar.categories().cbegin(), calendar.categories().cend(),
                           [](const CalendarCategoryRow& c) { return c.name == "Nova Agenda"; });
    };
    QCOMPARE(int(named()), 1);

    RecordsGateway records(m_app.get());
    RecordInstanceSave save;
    save.recordTypeId = m_recordTypeId;
    save.fieldValues = QStringList{"Fornecedor listado uma vez"};
    save.clientKey = backend::newCreateKey();
    m_proxy->cutAnswerTo("POST /rest/v1/entity_instances");
    const qint64 id = await(records.saveRecordInstance(save));
    // The second save has to answer with the first id, and the list read below must hold that id
    // once.
    QCOMPARE(await(records.saveRecordInstance(save)), id);
    const QList<LabelledRecord> listed = await(records.getInstancesForTemplate(m_recordTypeId));
    QCOMPARE(
        int(std::count_if(listed.cbegin(), listed.cend(), [id](const LabelledRecord& r) { return r.row.id == id; })),
        1);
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
    // launched() counts by source document, so the launches of earlier tests and of the previous
    // row are removed to make the totals exact.
    await(db().from("financial_transactions").remove().eq("source_document_id", m_clientRecordId).execute());
    const QString key = backend::newCreateKey();
    // Unlike in pressCut(), no timer brings the server back, so the app cannot settle the answer
    // and has to say that it does not know.
    m_proxy->downWhenCut(true);
    if (beforeCommit) m_proxy->cutMidwayThrough("POST /rest/v1/financial_transactions");
    else m_proxy->cutAnswerTo("POST /rest/v1/financial_transactions");
    // Just noted here and checked after the relay is up again, so that a failed check does not
    // leave it down for the tests that follow.
    bool unconfirmed = false;
    try {
      launch(key, installments);
    } catch (const backend::CreateUnconfirmed&) {
      unconfirmed = true;
    }
    m_proxy->downWhenCut(false);
    m_proxy->setDown(false);
    QVERIFY(unconfirmed);
    // Cut on the way, the request did not arrive whole and nothing may be stored. Cut after the
    // commit, the 12 rows are there although the app could not tell. Any number in between would
    // be a launch stored in part.
    QCOMPARE(launched(), beforeCommit ? 0 : installments);

    // The same key for both cases: in the first the 12 rows are new, in the second they are
    // already there and none may be added.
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
    // The rules carry no title to look for and other tests made some, so the checks below go by
    // this starting count.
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
    // The event and its rule travel in one call to the server, so a single cut hits both.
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
    // Checked before the second try: a rule left over from the cut request would be hidden once
    // that try adds its own.
    QCOMPARE(rules(), rulesBefore);
    QCOMPARE(countWhere("calendar_events", "title", "Inventário mensal"), 0);

    // The same service, event, rule and key as before, as when the user presses save again.
    const CalendarEventRow stored = await(calendar.createEvent(event, monthly, key));
    // The stored event has to point at its rule; two rows that merely exist side by side would
    // pass the counts below.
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
    // A second user with a workspace and a client of their own. Neither side goes through the
    // relay here, as no answer is lost in this test.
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
      // The same save is used again with just the record type changed. Key and values stay equal,
      // so the type, which belongs to the other workspace, is what sets the two creates apart.
      save.recordTypeId = records_testing::createRecordType(gateway, otherWs, spec);
      theirs = await(gateway.saveRecordInstance(save));
    } else {
      FinanceService myFinance(&db());
      mine = await(myFinance.createTransaction(transactionRow(m_ws, "Chave repetida"), key)).id;
      FinanceService finance(other.client.get());
      const TransactionRow stored = await(finance.createTransaction(transactionRow(otherWs, "Chave repetida"), key));
      // An answer made from the first user's row would carry the first workspace.
      QCOMPARE(stored.workspaceId, otherWs);
      theirs = stored.id;
    }
    // Both ids come from one table, so equal ids would mean that the second create was answered
    // with the first row. Zero would mean that no row came back.
    QVERIFY(theirs != 0);
    QVERIFY(theirs != mine);
  }
};

// Runs without a GUI application; the colours used here are plain values and need no display.
QTEST_GUILESS_MAIN(CreateOnceIntegrationTest)
#include "create_once_integration_test.moc"
