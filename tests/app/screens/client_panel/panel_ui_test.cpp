// The client panel offscreen against the local backend, one fresh workspace per test: lazy
// loading with request counts, finances, runs, events, notes between two members, messages
// and their links, the template editor; screenshots of every tab, light and dark.
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QtTest>


#include <algorithm>

#include "app_services_host.h"
#include "backend_fixture.h"
#include "record_types_fixture.h"
#include "screens/client_panel/chip_text_edit.h"
#include "screens/client_panel/client_detail_tabs.h"
#include "screens/client_panel/client_panel_rows.h"
#include "screens/client_panel/message_template_editor.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/app_services.h"
#include "services/records/entity_notes_service.h"
#include "services/records/message_template_service.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/records_gateway.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"

using namespace brivanta;
using records_testing::fieldItem;
using sync_test::await;

namespace {

// The REST paths a client asked for, table by table.
class RequestLog : public QObject {
 public:
  // Listens to the client's own network manager from construction on; a request that finished
  // earlier is not in the log. The connection has this object as its context, so it ends with the
  // log.
  explicit RequestLog(supabase::Client* client) : m_network(client->network()) {
    connect(m_network, &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
      // The prefix is 9 characters long, so "/rest/v1/entity_notes" is logged as "entity_notes".
      // Requests to other paths, such as signing in, are left out.
      const QString path = reply->url().path();
      if (path.startsWith(QStringLiteral("/rest/v1/"))) tables << path.mid(9);
    });
  }
  // Reads and writes of a table count alike, since only the path is kept.
  int count(const QString& table) const { return int(tables.count(table)); }
  // Queued work run and no request of the client still open: whatever the panel was going to
  // read has been read.
  bool idle() const {
    // Delivers queued calls first, because one of them may be about to send a request that would
    // otherwise go unseen.
    QCoreApplication::sendPostedEvents();
    // Replies are children of the manager that made them. Finished ones can stay there until they
    // are deleted, hence the question whether each is still running.
    const auto replies = m_network->findChildren<QNetworkReply*>();
    return std::none_of(replies.cbegin(), replies.cend(), [](const QNetworkReply* r) { return r->isRunning(); });
  }
  // In the order the requests finished, with one entry per request, so a repeated read shows as a
  // repeated name.
  QStringList tables;

 private:
  QNetworkAccessManager* m_network;
};

// Saves a picture of the widget as it is now; callers wait for their data first. An existing
// folder is no error for mkpath(), so it is called each time.
void grab(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/client_panel"));
  w->grab().save(QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/client_panel/%1.png").arg(name));
}

// A coroutine of its own: a coroutine lambda's captures would die before it resumes.
QCoro::Task<void> runEditor(QWidget* host, AppServices* services, QList<CustomFieldRow> fields, QString workspaceId,
                            std::optional<MessageTemplateRow> existing,
                            std::optional<std::optional<MessageTemplateRow>>* result) {
  *result = co_await MessageTemplateEditorDialog::show(host, services, fields, workspaceId, existing);
}

// Hidden labels are passed over, so the result is what the user can read on the page, or an empty
// string when no such message is on show.
QString emptyText(QWidget* page) {
  for (QLabel* l : page->findChildren<QLabel*>(QStringLiteral("emptyStateText")))
    if (l->isVisible()) return l->text();
  return QString();
}

}  // namespace

// init() gives each test its own owner, member and workspace, with a contact type, a document
// type, one client, two documents and the seeded templates. The tests add the rows they need, open
// a panel with openPanel(), pick a tab and wait for the panel's state before reading widgets.
// Loading is lazy and asynchronous, so a read without a wait sees an empty list or an unset
// optional. Panels are local to a test and end before init() replaces the clients they use.
class ClientPanelUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  sync_test::User m_owner;
  sync_test::User m_member;
  QString m_ws;
  // The ids belong to the current test's workspace and are written again by each init().
  qint64 m_clientType = 0;
  qint64 m_docType = 0;
  QList<qint64> m_clientFields;  // Nome, Telefone, E-mail, Aniversário
  QList<qint64> m_docFields;     // Cliente, Descrição, Valor
  qint64 m_client = 0;
  qint64 m_docA = 0;
  qint64 m_docB = 0;

  // Asks for the stored rows back, because the ids are given by the backend and the tests need
  // them for linking.
  QJsonArray insert(const QString& table, const QJsonArray& rows) {
    return await(m_owner.client->from(table).insert(rows).select("*").execute()).toArray();
  }
  qint64 insertOne(const QString& table, const QJsonObject& row) {
    return insert(table, QJsonArray{row}).first().toObject().value("id").toInteger();
  }

  // The client must outlive the returned panel, which belongs to the caller. A labelled
  // placeholder takes the place of the record form, so the first tab can be checked without the
  // record editor.
  std::unique_ptr<ClientDetailTabs> openPanel(supabase::Client* client, bool dark = false) {
    auto* form = new QLabel(QStringLiteral("formulário"));
    form->setObjectName("fakeForm");
    auto panel = std::make_unique<ClientDetailTabs>(m_client, m_ws, form, testing::servicesOver(client, qApp));
    theme::AppTheme::applyTo(panel.get(), dark ? theme::AppTheme::dark() : theme::AppTheme::light());
    panel->resize(720, 640);
    panel->show();
    return panel;
  }

  // Tabs by index: 0 Cadastro, 1 finances, 2 runs, 3 events, 4 notes, 5 messages. Selecting a tab
  // is also what starts its reading.
  static void select(ClientDetailTabs* panel, int tab) { panel->tabs()->setCurrentIndex(tab); }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    // Sends QStandardPaths to its test locations, so the run leaves the user's own files alone.
    QStandardPaths::setTestModeEnabled(true);
    shelltest::loadFonts();
  }

  // One fresh workspace per test.
  void init() {
    m_owner = await(sync_test::signUp(*m_backend));
    m_member = await(sync_test::signUp(*m_backend));
    m_ws = await(sync_test::createWorkspace(m_owner, "Oficina do Painel"));
    // The member has to join before the notes test, where both accounts read and write in the same
    // workspace.
    await(sync_test::join(m_owner, m_member, m_ws));
    RecordsGateway gateway(m_owner.client.get());
    // Record values are stored by position, so the order of these fields is the order of the
    // arrays given to recordRow() below.
    m_clientType = records_testing::createRecordType(
        gateway, m_ws,
        {"Clientes", "entidade", "contato",
         QJsonArray{fieldItem({{"name", "Nome"}, {"type", "texto"}}), fieldItem({{"name", "Telefone"}, {"type", "telefone"}}),
                    fieldItem({{"name", "E-mail"}, {"type", "email"}}), fieldItem({{"name", "Aniversário"}, {"type", "data"}})},
         std::nullopt});
    // Read back from the backend because the calendar sources refer to a field by its id, not by
    // its name or place.
    m_clientFields = records_testing::fieldIdsOf(*m_owner.client, m_clientType);
    m_docType = records_testing::createRecordType(
        gateway, m_ws,
        {"Ordem de Serviço", "documento", "documento",
         QJsonArray{fieldItem({{"name", "Cliente"}, {"type", "texto"}}), fieldItem({{"name", "Descrição"}, {"type", "texto"}}),
                    fieldItem({{"name", "Valor"}, {"type", "valor"}})},
         QStringLiteral("OS")});
    m_docFields = records_testing::fieldIdsOf(*m_owner.client, m_docType);
    // Two values are chosen for their edge cases: the e-mail has a blank at each end that the
    // panel must drop, and the birthday is 29 February.
    m_client = insertOne("entity_instances",
                         records_testing::recordRow(m_ws, m_clientType,
                                                    QJsonArray{"Maria Souza", "(11) 98765-4321", " maria@exemplo.com ",
                                                               "29/02/1992"}));
    QJsonObject a = records_testing::recordRow(m_ws, m_docType, QJsonArray{"Maria Souza", "Troca de tela", "350.00"});
    a.insert("document_number", 42);
    // Only this first document is tied to the client by id. The second one merely carries the same
    // name in its first field.
    a.insert("client_instance_id", m_client);
    m_docA = insertOne("entity_instances", a);
    QJsonObject b = records_testing::recordRow(m_ws, m_docType, QJsonArray{"Maria Souza", "Bateria", "120.5"});
    b.insert("document_number", 43);
    m_docB = insertOne("entity_instances", b);
    // The messages test expects the three default templates by name and in order.
    await(MessageTemplateService(m_owner.client.get()).seedDefaultTemplates(m_ws));
  }

  void cleanup() { widgets::SnackBar* s = nullptr; Q_UNUSED(s); }

  // Opening reads only the client; each tab reads once; a failed read is tried again.
  void lazyLoadingCountsRequests() {
    // Made before the panel, so that the panel's very first request is in the log.
    RequestLog log(m_owner.client.get());
    auto panel = openPanel(m_owner.client.get());
    // Settled means the reading has ended, well or badly; the panel without a backend below
    // reaches it too.
    QTRY_VERIFY(panel->state()->clientSettled());
    QCOMPARE(panel->state()->clientName(), QStringLiteral("Maria Souza"));
    QCOMPARE(panel->state()->clientEmail().value_or(QString()), QStringLiteral("maria@exemplo.com"));
    // Waits until nothing is pending, so that an unwanted extra read would already be in the log
    // when it is compared.
    QTRY_VERIFY(log.idle());
    // Compares the whole list, so a second read of the client would fail here as much as a read of
    // another table.
    QCOMPARE(log.tables, QStringList{"entity_instances"});
    QCOMPARE(panel->tabs()->tabText(0), QStringLiteral("Cadastro"));
    QVERIFY(panel->findChild<QLabel*>("fakeForm")->isVisible());
    grab(panel.get(), "cadastro_light");

    select(panel.get(), 5);  // Mensagens: templates and runs
    // Both optionals stay unset until their rows are read; an empty list would already count as
    // read.
    QTRY_VERIFY(panel->state()->messagesTab()->templates() && panel->state()->executions());
    QCOMPARE(log.count("message_templates"), 1);
    QCOMPARE(log.count("workflow_executions"), 1);
    // The runs were read for the messages tab, and this tab shows the same ones, so their count
    // must still be 1 below.
    select(panel.get(), 2);  // Atendimentos: already read
    select(panel.get(), 1);
    QTRY_VERIFY(panel->state()->transactions());
    // Leaves the finances and comes back; a tab that has its rows must not ask for them again.
    select(panel.get(), 0);
    select(panel.get(), 1);
    QTRY_VERIFY(log.idle());
    QCOMPARE(log.count("financial_transactions"), 1);
    QCOMPARE(log.count("workflow_executions"), 1);
    QCOMPARE(log.count("message_templates"), 1);

    // A panel whose backend does not answer: the notes tab shows the failure in the list's
    // place (never "no notes"), and a new selection reads again.
    supabase::ClientOptions options;
    // Gives this client a session store of its own that lives only in memory.
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    // Declared before its log and its panel, so it is destroyed after both.
    supabase::Client broken(QUrl("http://127.0.0.1:9"), m_backend->anonKey, options);
    RequestLog brokenLog(&broken);
    auto failing = openPanel(&broken);
    QTRY_VERIFY(failing->state()->clientSettled());
    QCOMPARE(failing->state()->clientName(), QString());
    select(failing.get(), 4);
    const auto failureShown = [&failing] {
      for (QWidget* w : failing->findChildren<QWidget*>(QStringLiteral("loadFailure")))
        if (w->isVisible()) return true;
      return false;
    };
    QTRY_VERIFY(failureShown());
    QVERIFY(emptyText(failing->tabs()->currentWidget()).isEmpty());
    // After a failure the optional stays unset, which keeps "not read" apart from "read and
    // empty".
    QVERIFY(!failing->state()->notesTab()->notes());
    // Later checks compare with this number, so it does not matter how many requests the first
    // failed attempt made.
    const int before = brokenLog.count("entity_notes");
    // Goes to another tab first, because setting the index that is already current would change
    // nothing and start no reading.
    select(failing.get(), 0);
    select(failing.get(), 4);
    QTRY_COMPARE(brokenLog.count("entity_notes"), before + 1);
  }

  void financesTotalsAndRows() {
    // Builds one transaction for the client. A null description leaves the key out, and only a
    // paid one gets a payment date, which differs from the due date so the two cannot be confused.
    auto tx = [&](const char* type, const char* amount, bool paid, const char* description) {
      QJsonObject o{{"workspace_id", m_ws},      {"type", type},         {"amount", QString(amount).toDouble()},
                    {"due_date", "2026-03-15"}, {"is_paid", paid},      {"client_instance_id", m_client}};
      if (description) o.insert("description", description);
      if (paid) o.insert("payment_date", "2026-03-10");
      return o;
    };
    QJsonObject doc = tx("entrada", "100", true, "Orçamento aprovado");
    doc.insert("document_type", QStringLiteral("Orçamento"));
    doc.insert("document_number", "12");
    insert("financial_transactions",
           QJsonArray{doc, tx("entrada", "50", false, nullptr), tx("saida", "30", false, "Peças"),
                      tx("transferencia", "999", true, nullptr)});
    auto panel = openPanel(m_owner.client.get());
    select(panel.get(), 1);
    QTRY_COMPARE(panel->transactionList()->model()->rowCount(), 4);
    // Income is 100 + 50 = 150, paid or not, and expenses are 30. The third chip holds the unpaid
    // income, 50. The transfer of 999 is in none of them.
    QCOMPARE(panel->summaryChip(0)->text(), QStringLiteral("R$ 150,00"));
    QCOMPARE(panel->summaryChip(1)->text(), QStringLiteral("R$ 30,00"));
    QCOMPARE(panel->summaryChip(2)->text(), QStringLiteral("R$ 50,00"));
    QStringList titles, subtitles;
    for (int i = 0; i < 4; ++i) {
      const QModelIndex idx = panel->transactionList()->model()->index(i, 0);
      titles << idx.data().toString();
      subtitles << idx.data(client_panel::SubtitleRole).toString();
    }
    QVERIFY(titles.contains("Saída"));  // the transfer: an expense row without a total
    // The unpaid income has no description, so its title falls back to the kind of transaction.
    QVERIFY(titles.contains("Entrada"));
    // The date is the day of payment, 10/03, and not the due date, 15/03.
    QVERIFY(subtitles.contains(QStringLiteral("Orçamento #12 · 10/03/2026")));
    grab(panel.get(), "financeiro_light");
    // Finds the row by its title, so the test does not depend on the order of four rows that share
    // a due date.
    panel->showTransactionDetails(titles.indexOf("Orçamento aprovado"));
    auto* details = panel->window()->findChild<QWidget*>("transactionDetails");
    QTRY_VERIFY(details);
    QStringList texts;
    for (QLabel* l : details->findChildren<QLabel*>()) texts << l->text();
    QVERIFY(texts.contains(QStringLiteral("Pago em 10/03/2026")));
    QVERIFY(texts.contains(QStringLiteral("Entrada (receita)")));
    // Nothing was stored about how the amount is made up, so the details must leave that section
    // out.
    QVERIFY(!texts.contains(QStringLiteral("Composição do valor")));
  }

  void runsWithBadgesAndLocalTimes() {
    // The middle step has only blanks for a name. It still counts, so the run has three steps, and
    // the details name it by its number.
    const QJsonArray steps{QJsonObject{{"documentTemplateName", "Orçamento"}},
                           QJsonObject{{"documentTemplateName", "  "}}, QJsonObject{{"documentTemplateName", "Recibo"}}};
    // The first run below also lists document 999999, which was not created here; the run must be
    // shown all the same.
    const qint64 flow = insertOne("workflows", QJsonObject{{"workspace_id", m_ws}, {"name", "Conserto"}, {"steps", steps}});
    // One insert per row: a row lacking a key of another would send NULL for it.
    insertOne("workflow_executions", QJsonObject{{"workspace_id", m_ws}, {"workflow_id", flow}, {"client_id", m_client},
                                                 {"document_instance_ids", QJsonArray{m_docA, m_docB, 999999}},
                                                 {"current_step_index", 1}});
    insertOne("workflow_executions", QJsonObject{{"workspace_id", m_ws}, {"workflow_id", flow}, {"client_id", m_client},
                                                 {"document_instance_ids", QJsonArray{m_docA}}, {"is_completed", true},
                                                 {"is_archived", true}});
    auto panel = openPanel(m_owner.client.get());
    select(panel.get(), 2);
    QTRY_COMPARE(panel->visitList()->model()->rowCount(), 2);
    // Latest start first: the archived run was written last.
    const auto* model = panel->visitList()->model();
    QCOMPARE(model->index(0, 0).data(client_panel::BadgeRole).toString(), QStringLiteral("Arquivado"));
    const QModelIndex running = model->index(1, 0);
    // The stored step index counts from 0, so index 1 of three steps reads 2/3.
    QCOMPARE(running.data(client_panel::BadgeRole).toString(), QStringLiteral("Em andamento (2/3)"));
    // The backend stamps the start in UTC; the card shows it in local time.
    const QDateTime startedUtc = panel->state()->executions()->at(1).startedAt;
    QCOMPARE(startedUtc.timeSpec(), Qt::UTC);
    QCOMPARE(running.data(client_panel::SubtitleRole).toString(),
             QStringLiteral("Início ") + startedUtc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")));
    grab(panel.get(), "atendimentos_light");
    // Takes the row in the list, not the run's id.
    panel->showExecutionDetails(1);
    auto* details = panel->window()->findChild<QWidget*>("executionDetails");
    QTRY_VERIFY(details);
    QStringList texts;
    for (QLabel* l : details->findChildren<QLabel*>()) texts << l->text();
    // The blank name of the second step gives way to "Etapa 2".
    QVERIFY(texts.contains(QStringLiteral("Etapa 2 (2/3)")));
    QVERIFY(texts.contains(startedUtc.toLocalTime().toString("dd/MM/yyyy HH:mm")));
  }

  void eventsLinkedYearlyAndDocuments() {
    // Events reach the tab in two ways: calendar rows linked to the client, and dates in records
    // whose type is registered as a calendar source. This test sets up both, plus a cancelled
    // event that must not show.
    insertOne("calendar_events", QJsonObject{{"workspace_id", m_ws}, {"title", "Visita técnica"},
                                             {"start_time", "2026-05-10T13:00:00Z"}, {"end_time", "2026-05-10T14:00:00Z"},
                                             {"linked_instance_id", m_client}, {"location", "Loja"}});
    insertOne("calendar_events", QJsonObject{{"workspace_id", m_ws}, {"title", "Cancelado"},
                                             {"start_time", "2026-05-11T13:00:00Z"}, {"end_time", "2026-05-11T14:00:00Z"},
                                             {"linked_instance_id", m_client}, {"status", "cancelled"}});
    insert("calendar_entity_sources",
           QJsonArray{QJsonObject{{"workspace_id", m_ws}, {"template_id", m_clientType}, {"date_field_id", m_clientFields.at(3)},
                                  {"display_name", "Aniversários"}, {"recurrence", "annual"}},
                      QJsonObject{{"workspace_id", m_ws}, {"template_id", m_docType}, {"date_field_id", m_docFields.at(1)},
                                  {"display_name", "Ordens"}}});
    // The document's "Descrição" slot holds a date here, so the type feeds the calendar.
    await(m_owner.client->from("entity_instances")
              .update(QJsonObject{{"field_values", QJsonArray{"Maria Souza", "2026-04-20", "350.00"}}})
              .eq("id", m_docA)
              .execute());
    auto panel = openPanel(m_owner.client.get());
    select(panel.get(), 3);  // selected at once: the events wait for the client record
    QTRY_VERIFY(panel->state()->events());
    QStringList titles;
    for (const ClientEvent& e : *panel->state()->events()) titles << e.title;
    // The visit, the first document's date and the birthday make three. The cancelled event is
    // dropped, and the second document adds nothing: it is not linked by id and its description is
    // no date.
    QCOMPARE(titles.size(), 3);
    QVERIFY(titles.contains("Visita técnica"));
    // The document's event is titled with the type's prefix and its number padded to four digits,
    // 42 becoming 0042.
    QVERIFY(titles.contains("OS-0042"));
    QVERIFY(!titles.contains("Cancelado"));
    // Only the birthday source was registered as annual, so the flag singles out its event.
    const ClientEvent birthday = *std::find_if(panel->state()->events()->begin(), panel->state()->events()->end(),
                                               [](const ClientEvent& e) { return e.annual; });
    QCOMPARE(birthday.title, QStringLiteral("Maria Souza"));
    // The record holds 29/02/1992; the yearly event is expected on 28 February.
    QCOMPARE(birthday.start.date().month(), 2);
    QCOMPARE(birthday.start.date().day(), 28);
    QVERIFY(birthday.allDay);
    grab(panel.get(), "eventos_light");
  }

  // Two members see each other's notes with their authors; the backend names the author.
  void notesBetweenMembers() {
    // A note whose created_by is forged: the backend stores the sender.
    const QJsonObject forged{{"workspace_id", m_ws}, {"instance_id", m_client}, {"body", "nota antiga"},
                             {"created_by", m_owner.id}};
    const QJsonObject stored =
        await(m_member.client->from("entity_notes").insert(forged).select("*").single()).toObject();
    // The row was sent with the owner's id, yet it carries the id of the member who was signed in.
    QCOMPARE(stored.value("created_by").toString(), m_member.id);

    // The name goes into the account's metadata before the panel opens; notes written from the
    // panel then carry it.
    await(m_owner.client->auth().updateUser(supabase::UserAttributes{std::nullopt, std::nullopt,
                                                                      QJsonObject{{"full_name", "Dona Oficina"}}}));
    auto panel = openPanel(m_owner.client.get());
    select(panel.get(), 4);
    QTRY_COMPARE(panel->noteList()->model()->rowCount(), 1);
    // This note was inserted directly, without an author's name, so the list shows "Alguém".
    QVERIFY(panel->noteList()->model()->index(0, 0).data().toString().startsWith(QStringLiteral("Alguém · ")));
    // Blanks only: nothing sent, the button stays enabled.
    panel->noteInput()->setPlainText("   ");
    // Lets earlier requests finish and then empties the log, so that whatever is in it afterwards
    // was caused by the click.
    RequestLog blankSend(m_owner.client.get());
    QTRY_VERIFY(blankSend.idle());
    blankSend.tables.clear();
    panel->noteSendButton()->click();
    QTRY_VERIFY(blankSend.idle());
    QVERIFY(blankSend.tables.isEmpty());
    QCOMPARE(panel->noteList()->model()->rowCount(), 1);
    QVERIFY(panel->noteSendButton()->isEnabled());
    // The blanks around the text are dropped before it is stored, as the comparison below shows.
    panel->noteInput()->setPlainText("  Cliente prefere WhatsApp  ");
    panel->noteSendButton()->click();
    QTRY_COMPARE(panel->noteList()->model()->rowCount(), 2);
    QVERIFY(panel->noteInput()->toPlainText().isEmpty());
    // The newest note stands first, so the one just sent is row 0.
    QVERIFY(panel->noteList()->model()->index(0, 0).data().toString().startsWith(QStringLiteral("Dona Oficina · ")));
    QCOMPARE(panel->noteList()->model()->index(0, 0).data(client_panel::SubtitleRole).toString(),
             QStringLiteral("Cliente prefere WhatsApp"));
    grab(panel.get(), "notas_light");

    // The member reads both, with the owner's name on the owner's note; one without a name
    // in the metadata writes under the e-mail.
    auto memberPanel = openPanel(m_member.client.get());
    select(memberPanel.get(), 4);
    QTRY_COMPARE(memberPanel->noteList()->model()->rowCount(), 2);
    memberPanel->noteInput()->setPlainText("Retorno na sexta");
    memberPanel->noteSendButton()->click();
    QTRY_COMPARE(memberPanel->noteList()->model()->rowCount(), 3);
    // The member's account was given no name, so the e-mail address takes its place.
    QVERIFY(memberPanel->noteList()->model()->index(0, 0).data().toString().startsWith(m_member.email + " · "));

    // Through the dialogs: an unchanged text sends nothing; a changed one replaces the note in
    // place; "Excluir" asks first.
    RequestLog log(m_owner.client.get());
    // The first note in the owner's panel is still the owner's own. The member's latest one was
    // written through another panel and has not been read here.
    const qint64 firstId = panel->state()->notesTab()->notes()->first().id;
    // The call goes on only when its dialog is answered, so the task is kept, the dialog is driven
    // by hand, and the task is waited for afterwards.
    auto unchanged = panel->editNote(firstId);
    widgets::AppDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = panel->findChild<widgets::AppDialog*>("editNoteDialog")));
    dialog->findChild<QPlainTextEdit*>("editNoteInput")->setPlainText("  Cliente prefere WhatsApp ");
    // In these dialogs 1 is the confirming answer and 0 the cancelling one.
    dialog->done(1);
    testing::wait(std::move(unchanged));
    QCOMPARE(log.count("entity_notes"), 0);
    auto changed = panel->editNote(firstId);
    // The previous dialog may still be a child of the panel under the same name. It was closed
    // with 1, so a result of 0 picks out the new one.
    QTRY_VERIFY((dialog = panel->findChild<widgets::AppDialog*>("editNoteDialog")) && dialog->result() == 0);
    dialog->findChild<QPlainTextEdit*>("editNoteInput")->setPlainText("Prefere e-mail");
    dialog->done(1);
    testing::wait(std::move(changed));
    QCOMPARE(panel->noteList()->model()->index(0, 0).data(client_panel::SubtitleRole).toString(),
             QStringLiteral("Prefere e-mail"));
    auto kept = panel->deleteNote(firstId);
    QTRY_VERIFY((dialog = panel->findChild<widgets::AppDialog*>("deleteNoteDialog")));
    dialog->done(0);
    testing::wait(std::move(kept));
    QCOMPARE(panel->noteList()->model()->rowCount(), 2);

    // Edit and delete through the state.
    const qint64 ownerNote = panel->state()->notesTab()->notes()->first().id;
    // Skips the dialog: the state changes the stored note and its own list, and answers whether
    // that worked.
    QVERIFY(testing::wait(panel->state()->notesTab()->editNote(ownerNote, "Prefere ligação")));
    QCOMPARE(panel->state()->notesTab()->notes()->first().body, QStringLiteral("Prefere ligação"));
    QVERIFY(testing::wait(panel->state()->notesTab()->deleteNote(ownerNote)));
    QCOMPARE(panel->noteList()->model()->rowCount(), 1);
  }

  // A note added before the list was read does not hide the others.
  void noteBeforeListLoaded() {
    // Writes the first note past the panel, which therefore knows nothing of it until it reads the
    // list.
    EntityNotesService notes(m_owner.client.get());
    await(notes.createNote(QStringLiteral("Ana"), "primeira", m_client, m_ws));
    auto panel = openPanel(m_owner.client.get());
    QTRY_VERIFY(panel->state()->clientSettled());
    // The notes tab has not been selected yet, so nothing is loaded. The state must end up with
    // both notes and not with a list made of the new one alone.
    QVERIFY(testing::wait(panel->state()->notesTab()->addNote("segunda")));
    QTRY_VERIFY(panel->state()->notesTab()->notes() && panel->state()->notesTab()->notes()->size() == 2);

    // Signed out, no note is sent.
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    // The address and key are the real ones; only the session is missing, so the refusal comes
    // from not being signed in.
    supabase::Client anonymous(m_backend->url, m_backend->anonKey, options);
    EntityNotesService anonymousNotes(&anonymous);
    bool refused = false;
    try {
      await(anonymousNotes.createNote(std::nullopt, "x", m_client, m_ws));
    } catch (const AppError& e) {
      // Another kind of error leaves the flag false, so the test does not pass on a mere
      // connection failure.
      refused = e.kind() == AppError::Kind::NotSignedIn;
    }
    QVERIFY(refused);
  }

  void messagesFilterDocumentsAndLinks() {
    // A template tied to another record type is left out; one tied to the client's type shows.
    insertOne("message_templates", QJsonObject{{"workspace_id", m_ws}, {"name", "Outro tipo"}, {"body", "x"},
                                               {"entity_template_id", m_docType}});
    // Tied to the client's own type and limited to e-mail. The line break and the ampersand in its
    // body are there for the link checks below.
    insertOne("message_templates", QJsonObject{{"workspace_id", m_ws}, {"name", "Só e-mail"}, {"channel", "email"},
                                               {"subject", "Sobre {{documento.nome}}"},
                                               {"body", "Olá {{cliente.nome}}\nValor: {{documento.total}} & mais"},
                                               {"entity_template_id", m_clientType}});
    const QJsonArray steps{QJsonObject{{"documentTemplateName", "Orçamento"}}};
    const qint64 flow = insertOne("workflows", QJsonObject{{"workspace_id", m_ws}, {"name", "Conserto"}, {"steps", steps}});
    const qint64 run = insertOne("workflow_executions",
                                 QJsonObject{{"workspace_id", m_ws}, {"workflow_id", flow}, {"client_id", m_client},
                                             {"document_instance_ids", QJsonArray{m_docA}}});
    QList<QUrl> opened;
    // linkLauncher() returns a reference to a launcher that every panel uses, so the old one is
    // kept here and put back at the end of the test.
    auto previous = ClientDetailTabs::linkLauncher();
    // Records the link instead of opening it and answers that it worked, so no browser or mail
    // program starts.
    ClientDetailTabs::linkLauncher() = [&opened](QUrl url) -> QCoro::Task<bool> {
      opened << url;
      co_return true;
    };
    auto panel = openPanel(m_owner.client.get());
    select(panel.get(), 5);
    QTRY_VERIFY(panel->state()->messagesTab()->templates() && panel->state()->executions() &&
                panel->state()->clientIndex());
    QStringList names;
    for (const MessageTemplateRow& t : panel->state()->messagesTab()->visibleTemplates()) names << t.name;
    // The order matters further down, where templates are taken by position: 0 is the e-mail one,
    // 1 the reminder, 2 the document message.
    QCOMPARE(names, (QStringList{"Só e-mail", "Lembrete de atendimento", "Envio de documento", "Agradecimento"}));
    const MessageTemplateRow sending = panel->state()->messagesTab()->visibleTemplates().at(2);
    // No document is chosen yet, so the client's name is filled in while the document placeholders
    // stay as they were written.
    QCOMPARE(panel->state()->messagesTab()->resolvedBody(sending),
             QStringLiteral("Olá Maria Souza, segue o documento {{documento.numero}} no valor de {{documento.total}}. "
                            "Qualquer dúvida, estou à disposição!"));
    grab(panel.get(), "mensagens_light");

    // The run's only document is chosen by itself and fills the document placeholders.
    panel->executionChooser()->setCurrentIndex(1);
    // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the test
    // sends it itself.
    emit panel->executionChooser()->activated(1);
    QTRY_VERIFY(panel->state()->messagesTab()->msgDocIndex());
    QCOMPARE(panel->state()->messagesTab()->msgDocId().value_or(0), m_docA);
    // The label joins the step's template name with the document's prefix and padded number.
    QCOMPARE(panel->state()->messagesTab()->msgDocOptions().first().label, QStringLiteral("Orçamento · OS-0042"));
    // The message uses the bare number 42, and the stored "350.00" becomes a Brazilian amount.
    QVERIFY(panel->state()->messagesTab()->resolvedBody(sending).contains(
        QStringLiteral("documento 42 no valor de R$ 350,00")));
    QCOMPARE(panel->state()->messagesTab()->msgExecution()->id, run);
    grab(panel.get(), "mensagens_documento_light");

    // A late document load never overwrites a newer choice.
    auto late = panel->state()->messagesTab()->selectMsgDoc(m_docB);
    // Clears the choice while the second document is still loading. When that load ends it must
    // find itself outdated and change nothing.
    panel->state()->messagesTab()->selectMsgDoc(std::nullopt);
    testing::wait(std::move(late));
    QVERIFY(!panel->state()->messagesTab()->msgDocIndex());
    // The loading mark has to go as well, although the load that set it was overtaken.
    QVERIFY(!panel->state()->messagesTab()->loadingMsgDoc());

    // WhatsApp, e-mail and copy through the fakes.
    const qint64 reminder = panel->state()->messagesTab()->visibleTemplates().at(1).id;
    testing::wait(panel->sendWhatsapp(reminder));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().scheme(), QStringLiteral("https"));
    // "(11) 98765-4321" is stripped to its digits and gets 55 in front, which makes 5511987654321.
    QCOMPARE(opened.first().path(), QStringLiteral("/5511987654321"));
    const MessageTemplateRow reminderTpl = panel->state()->messagesTab()->visibleTemplates().at(1);
    const QByteArray chat = opened.first().toEncoded();
    // The text ends in an emoji, which takes four bytes in UTF-8, and each byte must be
    // percent-encoded.
    QVERIFY(chat.endsWith("%F0%9F%98%8A"));
    // "?text=" is 6 characters long. What follows must decode to exactly the text shown on the
    // card.
    QCOMPARE(QUrl::fromPercentEncoding(chat.mid(chat.indexOf("?text=") + 6)),
             panel->state()->messagesTab()->resolvedBody(reminderTpl));
    const qint64 mailOnly = panel->state()->messagesTab()->visibleTemplates().at(0).id;
    testing::wait(panel->sendEmail(mailOnly));
    QCOMPARE(opened.size(), 2);
    const QByteArray mail = opened.last().toEncoded();
    // Blanks are written as %20 and the braces are encoded too. The document placeholder is still
    // unfilled because the choice was cleared above.
    QVERIFY2(mail.startsWith("mailto:maria@exemplo.com?subject=Sobre%20%7B%7Bdocumento.nome%7D%7D&body="), mail.constData());
    // The only plain ampersand is the one before body=. The one in the message has to be encoded,
    // or a mail program would end the text there.
    QCOMPARE(mail.count('&'), 1);
    QCOMPARE(QUrl::fromPercentEncoding(mail.mid(mail.indexOf("&body=") + 6)),
             QStringLiteral("Olá Maria Souza\nValor: {{documento.total}} & mais"));
    panel->copyToClipboard(reminder);
    QCOMPARE(QApplication::clipboard()->text(),
             panel->state()->messagesTab()->resolvedBody(panel->state()->messagesTab()->visibleTemplates().at(1)));
    QTRY_VERIFY(widgets::SnackBar::current(panel.get()) &&
                widgets::SnackBar::current(panel.get())->text() == QStringLiteral("Mensagem copiada."));

    // An e-mail-only card offers no WhatsApp button.
    auto* card = panel->templateList()->findChild<QWidget*>(QStringLiteral("templateCard_%1").arg(mailOnly));
    // Cards are named after the template's id, so this finds the card of the e-mail template and
    // no other.
    QVERIFY(card);
    QVERIFY(!card->findChild<QWidget*>("whatsappButton"));
    QVERIFY(card->findChild<QWidget*>("emailButton"));
    QVERIFY(card->findChild<QWidget*>("copyButton"));
    ClientDetailTabs::linkLauncher() = previous;
  }

  // The telephone holds no digits, and the e-mail contains a question mark, which would start the
  // parameters of a mailto link. Neither is usable, so the buttons are disabled and say why.
  void clientWithoutPhoneOrPlainEmail() {
    await(m_owner.client->from("entity_instances")
              .update(QJsonObject{{"field_values", QJsonArray{"Maria Souza", "sem", "a@b.com?bcc=x@y.z", ""}}})
              .eq("id", m_client)
              .execute());
    auto panel = openPanel(m_owner.client.get());
    select(panel.get(), 5);
    QTRY_VERIFY(panel->state()->messagesTab()->templates() && panel->state()->clientIndex());
    // The cards are built after the rows arrive. Waiting for a button keeps the loops below from
    // running over an empty list.
    QTRY_VERIFY(panel->templateList()->findChild<widgets::AppButton*>("emailButton"));
    for (auto* b : panel->templateList()->findChildren<widgets::AppButton*>("whatsappButton")) {
      QCOMPARE(b->text(), QStringLiteral("Sem telefone"));
      QVERIFY(!b->isEnabled());
    }
    for (auto* b : panel->templateList()->findChildren<widgets::AppButton*>("emailButton")) {
      QCOMPARE(b->text(), QStringLiteral("Sem e-mail"));
      QVERIFY(!b->isEnabled());
    }
  }

  // The editor: chips from the stored body, insert from the picker, store exactly.
  void templateEditorSavesExactly() {
    // Three of these pieces become chips: {{cliente:Telefone}}, {{}} and {{ hoje }}. The emoji,
    // the single braces and the private-use character have to survive as ordinary text.
    const QString body = QStringLiteral("Oi {{cliente:Telefone}} 😊 {{}} { x } \uE000 {{ hoje }}");
    // Stored first with id 0, as a new template, so the editor opens on the row as the backend
    // returned it.
    MessageTemplateRow existing =
        await(MessageTemplateService(m_owner.client.get())
                  .saveTemplate(MessageTemplateRow{0, m_ws, "Teste", "ambos", QStringLiteral("Assunto"), body, {}}));
    QWidget host;
    theme::AppTheme::applyTo(&host, theme::AppTheme::light());
    host.resize(900, 800);
    host.show();
    CustomFieldRow phone;
    phone.id = m_clientFields.at(1);
    phone.name = "Telefone";
    phone.type = FieldType::telefone;
    // The outer optional stays unset while the editor is open; the inner one is what the dialog
    // returned.
    std::optional<std::optional<MessageTemplateRow>> result;
    // The editor runs while the test drives it, so the task is only waited for at the end. The
    // host has to live until then.
    auto task = runEditor(&host, testing::servicesOver(m_owner.client.get(), &host), QList<CustomFieldRow>{phone}, m_ws,
                          existing, &result);
    MessageTemplateEditorDialog* editor = nullptr;
    QTRY_VERIFY((editor = host.findChild<MessageTemplateEditorDialog*>()));
    QCOMPARE(editor->bodyInput()->chipCount(), 3);
    QCOMPARE(editor->bodyInput()->rawText(), body);
    VariablePicker* picker = editor->openVariablePicker();
    QVERIFY(picker->maximumWidth() <= 280 && picker->maximumHeight() <= 340);
    picker->search()->setText("total");
    // At least two rows: the heading of the group and an option below it. Row 0 is the heading,
    // shown in capitals.
    QTRY_VERIFY(picker->list()->count() >= 2);
    QCOMPARE(picker->list()->item(0)->text(), QStringLiteral("DOCUMENTO (NOME, Nº E TOTAL)"));
    grab(host.window(), "editor_light");
    grab(picker, "editor_picker_light");
    picker->search()->setText("zzz");
    QCOMPARE(picker->list()->item(0)->text(), QStringLiteral("Nada encontrado."));
    editor->closeVariablePicker();
    // Puts the cursor at the end, so the new placeholder is appended and the expected body is the
    // old one plus the token.
    editor->bodyInput()->moveCursor(QTextCursor::End);
    editor->insertVariable("{{documento.total}}");
    editor->channelChoice()->choose(1);  // WhatsApp: the subject is not stored
    editor->saveButton()->click();
    QTRY_VERIFY(result.has_value());
    QVERIFY(result->has_value());
    // Reads the row from the backend and not from the editor's answer, so what is compared is what
    // was really stored.
    const QJsonObject row =
        await(m_owner.client->from("message_templates").select("*").eq("id", existing.id).single()).toObject();
    QCOMPARE(row.value("body").toString(), body + QStringLiteral("{{documento.total}}"));
    QVERIFY(row.value("subject").isNull());
    QCOMPARE(row.value("channel").toString(), QStringLiteral("whatsapp"));
    testing::wait(std::move(task));
  }

  // A new template: refused without a name or a message; deleting asks first and removes it.
  void templateEditorValidatesAndDeletes() {
    QWidget host;
    theme::AppTheme::applyTo(&host, theme::AppTheme::light());
    host.resize(900, 800);
    host.show();
    std::optional<std::optional<MessageTemplateRow>> result;
    auto task = runEditor(&host, testing::servicesOver(m_owner.client.get(), &host), {}, m_ws, std::nullopt, &result);
    MessageTemplateEditorDialog* editor = nullptr;
    QTRY_VERIFY((editor = host.findChild<MessageTemplateEditorDialog*>()));
    // There is nothing to delete before the first save, so the button does not exist at all.
    QVERIFY(!editor->deleteButton());
    // Blanks alone do not count as a name; the refusal shows at the field.
    editor->nameInput()->setText("   ");
    editor->bodyInput()->setRawText("Olá");
    editor->saveButton()->click();
    QTRY_VERIFY(editor->nameError()->isVisible());
    editor->nameInput()->setText("Aviso");
    editor->bodyInput()->setRawText("  \n ");
    editor->saveButton()->click();
    // A missing message is reported in a snack bar on the editor, unlike the missing name.
    QTRY_VERIFY(widgets::SnackBar::current(editor) &&
                widgets::SnackBar::current(editor)->text() == QStringLiteral("Escreva a mensagem."));
    // Neither refused save may close the editor.
    QVERIFY(!result.has_value());
    editor->bodyInput()->setRawText("Olá {{cliente.nome}}");
    // A blank subject does not stop the save; it is kept as no subject at all.
    editor->subjectInput()->setRawText("  ");
    editor->saveButton()->click();
    QTRY_VERIFY(result.has_value());
    testing::wait(std::move(task));
    QVERIFY(result->has_value());
    const MessageTemplateRow created = **result;
    QVERIFY(created.id > 0);
    QVERIFY(!created.subject.has_value());
    // The channel was left alone, so this is the default choice for a new template.
    QCOMPARE(created.channel, QStringLiteral("ambos"));

    // Deleting: the question names the template; "Excluir" removes the row.
    result.reset();
    auto second = runEditor(&host, testing::servicesOver(m_owner.client.get(), &host), {}, m_ws, created, &result);
    // The first editor may still be a child of the host. It had no delete button, so asking for
    // one finds the editor opened on the saved row.
    QTRY_VERIFY((editor = host.findChild<MessageTemplateEditorDialog*>()) && editor->deleteButton());
    editor->deleteButton()->click();
    widgets::AppDialog* question = nullptr;
    QTRY_VERIFY((question = host.findChild<widgets::AppDialog*>("deleteTemplateDialog")));
    question->done(1);
    QTRY_VERIFY(result.has_value());
    testing::wait(std::move(second));
    // After a deletion the editor answers with the deleted row, so its caller can tell which
    // template went.
    QCOMPARE(result->value_or(MessageTemplateRow{}).id, created.id);
    const qint64 left = await(m_owner.client->from("message_templates").eq("id", created.id).count());
    QCOMPARE(left, qint64(0));
  }

  void darkScreenshots() {
    // Gives the finances something to show, as the note below does for the notes tab. No run is
    // created, which leaves the visits tab with its empty message.
    insertOne("financial_transactions", QJsonObject{{"workspace_id", m_ws}, {"type", "entrada"}, {"amount", 80},
                                                    {"due_date", "2026-03-15"}, {"client_instance_id", m_client},
                                                    {"description", "Revisão"}});
    await(EntityNotesService(m_owner.client.get()).createNote(QStringLiteral("Ana"), "Prefere à tarde", m_client, m_ws));
    auto panel = openPanel(m_owner.client.get(), true);
    QTRY_VERIFY(panel->state()->clientSettled());
    RequestLog log(m_owner.client.get());
    const ClientDetailTabsState* state = panel->state();
    // What each tab shows once it has read its rows.
    const std::function<bool()> loaded[6] = {
        [] { return true; },
        [state] { return state->transactions().has_value(); },
        [state] { return state->executions().has_value(); },
        [state] { return state->events().has_value(); },
        [state] { return state->notesTab()->notes().has_value(); },
        [state] { return state->messagesTab()->templates().has_value() && state->executions().has_value(); }};
    for (int tab = 0; tab < 6; ++tab) {
      select(panel.get(), tab);
      // Rows being read is not enough for a picture: a late request or a running animation could
      // still change the page.
      QTRY_VERIFY(loaded[tab]() && log.idle() && shelltest::animationsSettled(panel.get()));
      // Settles the pending layouts, so the picture shows the widgets in their final places.
      shelltest::flushLayouts();
      grab(panel.get(), QStringLiteral("tab%1_dark").arg(tab));
      if (tab == 2)
        QTRY_COMPARE(emptyText(panel->tabs()->widget(2)), QStringLiteral("Nenhum atendimento para este cliente."));
    }
  }

  // The record editor shows the panel around a saved contact's form.
  void recordEditorShowsPanel() {
    // Declared before the screen, which holds its address, so it is destroyed after the screen.
    NotificationService notifications;
    RecordEditorArgs args;
    args.recordType = std::make_shared<CustomEntity>();
    // Only the id is given; the screen reads the rest of the type itself, which is what
    // typeLoaded() below waits for.
    args.recordType->id = m_clientType;
    auto service = std::make_shared<RecordEditorService>(m_owner.client.get());
    RecordInstanceScreen screen(args, service, &notifications, m_owner.id);
    // A child of the screen, so the services end with it. They are attached before the screen is
    // shown.
    auto* services = new AppServices(&screen);
    services->setBackend(m_owner.client.get(), nullptr);
    services->attachTo(&screen);
    theme::AppTheme::applyTo(&screen, theme::AppTheme::light());
    screen.resize(1280, 800);
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(
        !screen.state()->isLoading() && screen.state()->typeLoaded() && !screen.state()->list()->instances().isEmpty(),
        30000);
    // With the list loaded but no record selected, there is no panel yet.
    QVERIFY(!screen.clientPanel());
    // The workspace holds a single record of this type, so the first one is the client.
    screen.state()->selectInstance(screen.state()->list()->instances().first());
    QTRY_VERIFY(screen.clientPanel());
    QCOMPARE(screen.clientPanel()->state()->instanceId(), m_client);
    // The panel takes in the screen's own form widget instead of making a second one, so there is
    // one form to edit.
    QVERIFY(screen.clientPanel()->formView() == static_cast<QWidget*>(screen.formPanel()));
    QVERIFY(screen.formPanel()->isVisible());
    QTRY_VERIFY(screen.clientPanel()->state()->clientSettled());
    grab(&screen, "editor_with_panel_light");
    screen.state()->selectInstance(std::nullopt);
    QTRY_VERIFY(!screen.clientPanel());
    // The panel is gone, and the form that stood inside it must have been given a new place first,
    // or it would have been destroyed along with its parent.
    QVERIFY(screen.formPanel()->parentWidget());
  }
};

QTEST_MAIN(ClientPanelUiTest)
#include "panel_ui_test.moc"
