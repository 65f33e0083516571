// The start screen's figures against localbase, each read as the whole truth: a repeating
// event on every day of its agenda (its deleted day left out), every open run counted past the
// page it lists, a day's balance without the money moved between two own accounts, the latest
// records beside many newer documents, a run on its last step short of done, a document's
// number as the other screens write it, a calendar source's records on their days, and an
// agenda one of whose reads failed.
#include <QtTest>

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_services_host.h"
#include "backend_fixture.h"
#include "models/json_read.h"
#include "models/rows/calendar.h"
#include "onboarding_harness.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_state.h"
#include "services/calendar/calendar_service.h"
#include "tcp_relay.h"

using namespace brivanta;
using namespace sync_test;

namespace {

// The dashboard alone in a window, loaded.
struct Dash {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  DashboardScreen* dash = nullptr;

  Dash(User& user, const QString& ws) {
    auto* box = new QVBoxLayout(root.get());
    auto* services = new AppServices(root.get());
    services->setBackend(user.client.get(), nullptr);
    services->attachTo(root.get());
    DashboardArgs args;
    args.workspaceId = ws;
    args.workspaceName = "Oficina da Ana";
    dash = new DashboardScreen(args, testing::servicesOver(user.client.get(), root.get()), root.get());
    box->addWidget(dash);
    root->resize(1280, 900);
    root->show();
  }
  DashboardState* state() const { return dash->state(); }
  bool loaded() const {
    return QTest::qWaitFor(
        [this] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          auto* scroll = dash->findChild<QScrollArea*>("dashboardScroll");
          return !state()->loading() && !state()->loadRunning() && scroll && scroll->widget() &&
                 scroll->widget()->findChild<QWidget*>("statsRow");
        },
        onboarding_test::kBackendWaitMs);
  }
  QWidget* content() const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dash->findChild<QScrollArea*>("dashboardScroll")->widget();
  }
  // The figure of the stat card of that title.
  QString statValue(const QString& title) const {
    for (QWidget* card : content()->findChildren<QWidget*>("statCard"))
      if (card->property("title").toString() == title) return card->findChild<QLabel*>("statValue")->text();
    return {};
  }
  // The count beside the title of the card of that title ("" without one).
  QString cardCount(const QString& title) const {
    for (QWidget* card : content()->findChildren<QWidget*>("dashCard")) {
      auto* t = card->findChild<QLabel*>("cardTitle");
      if (!t || t->text() != title) continue;
      auto* n = card->findChild<QLabel*>("cardCountText");
      return n ? n->text() : QString();
    }
    return {};
  }
  QStringList labels(const char* name) const {
    QStringList out;
    for (QLabel* l : content()->findChildren<QLabel*>(name)) out << l->text();
    return out;
  }
};

QStringList titles(const QList<dashboard::AgendaItem>& items) {
  QStringList out;
  for (const auto& i : items) out << i.title.value_or(QString());
  return out;
}

qint64 idOf(const QJsonValue& row) { return json::toInt64(row.toObject().value("id")); }

// A relay to the backend that answers the first request starting with `requestStart` with a
// server error of its own; the backend's answer to it never reaches the client.
class FailOneRequest : public TcpRelay {
 public:
  FailOneRequest(const QUrl& target, QByteArray requestStart) : TcpRelay(target), m_start(std::move(requestStart)) {}
  int failed() const { return m_failed; }

 protected:
  void sent(QTcpSocket* in, const QByteArray& bytes) override {
    if (m_failed > 0 || !bytes.startsWith(m_start)) return;
    ++m_failed;
    in->setProperty(kFailed, true);
    const QByteArray body = R"({"code":"XX000","message":"falha de teste"})";
    in->write(
        "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nConnection: close\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    in->disconnectFromHost();
  }
  bool answered(QTcpSocket* in, const QByteArray&) override { return !in->property(kFailed).toBool(); }

 private:
  static constexpr const char* kFailed = "failedHere";
  QByteArray m_start;
  int m_failed = 0;
};

}  // namespace

class DashboardFiguresTest : public QObject {
  Q_OBJECT
  std::optional<Backend> m_backend;
  User m_ana;
  QDate m_today;

  QJsonValue insert(const QString& table, const QJsonValue& rows) {
    return await(m_ana.client->from(table).insert(rows).select("id").execute());
  }

 private slots:
  void initTestCase() {
    QVERIFY(onboarding_test::prepareUiTest(m_backend));
    m_today = QDate::currentDate();
    m_ana = await(signUp(*m_backend));
  }

  // A daily series begun before the week shows on each of its days but the one deleted, and a
  // weekly one on its one day of the week, as the calendar expands them.
  void repeatingEventsFillTheAgenda() {
    const QString ws = await(createWorkspace(m_ana, "Agenda Semanal"));
    CalendarService calendar(m_ana.client.get(), nullptr);
    await(calendar.setWorkspace(ws));
    CalendarEventRow daily;
    daily.title = "Plantão diário";
    daily.startTime = QDateTime(m_today.addDays(-10), QTime(11, 0));
    daily.endTime = daily.startTime.addSecs(3600);
    RecurrenceRuleRow everyDay;
    everyDay.frequency = RecurrenceFrequency::daily;
    const CalendarEventRow series = await(calendar.createEvent(daily, everyDay));
    await(calendar.cancelOccurrence(series, QDateTime(m_today.addDays(3), QTime(11, 0))));
    CalendarEventRow weekly;
    weekly.title = "Reunião de equipe";
    weekly.startTime = QDateTime(m_today.addDays(-28), QTime(9, 0));
    weekly.endTime = weekly.startTime.addSecs(1800);
    RecurrenceRuleRow everyWeek;
    everyWeek.frequency = RecurrenceFrequency::weekly;
    await(calendar.createEvent(weekly, everyWeek));

    Dash d(m_ana, ws);
    QVERIFY(d.loaded());
    DashboardState* s = d.state();
    QCOMPARE(titles(s->agenda().todayEvents()).count("Plantão diário"), 1);
    QCOMPARE(titles(s->agenda().tomorrowEvents()).count("Plantão diário"), 1);
    // Days 2 to 7: six days, one of them deleted.
    QCOMPARE(titles(s->agenda().weekEvents()).count("Plantão diário"), 5);
    // Four weeks back: its day is today's weekday, next seen in 7 days.
    QCOMPARE(titles(s->agenda().todayEvents()).count("Reunião de equipe"), 1);
    QCOMPARE(titles(s->agenda().tomorrowEvents()).count("Reunião de equipe") +
                 titles(s->agenda().weekEvents()).count("Reunião de equipe"),
             1);
    for (const auto& item : s->agenda().weekEvents())
      if (item.title == "Plantão diário") QVERIFY(dashboard::localStart(item.startTime)->date() != m_today.addDays(3));
  }

  // 1,501 open runs: the card and the list's count say 1,501, the list shows the last few;
  // concluded and archived runs are not open. A run on the last of four steps, not concluded,
  // reads three quarters done.
  void everyOpenRunIsCounted() {
    const QString ws = await(createWorkspace(m_ana, "Muitos Atendimentos"));
    QJsonArray steps;
    for (int i = 0; i < 4; ++i) steps << QJsonObject{{"documentTemplateName", QString("Passo %1").arg(i + 1)}};
    const qint64 flow =
        idOf(insert("workflows", QJsonObject{{"workspace_id", ws}, {"name", "Instalação"}, {"steps", steps}})
                 .toArray()
                 .first());
    QJsonArray runs;
    for (int i = 0; i < 1503; ++i)
      runs << QJsonObject{
          {"workspace_id", ws},      {"workflow_id", flow},    {"client_name", QString("Cliente %1").arg(i)},
          {"current_step_index", 3}, {"is_completed", i == 0}, {"is_archived", i == 1}};
    await(m_ana.client->from("workflow_executions").insert(runs, false).execute());

    Dash d(m_ana, ws);
    QVERIFY(d.loaded());
    QCOMPARE(d.statValue("Em Andamento"), "1501");
    QCOMPARE(d.cardCount("Atendimentos em Andamento"), "1501");
    QCOMPARE(d.state()->runs().runningExecutions().size(), 8);
    QCOMPARE(d.labels("runStep").first(), "Passo 4/4");
    QCOMPARE(d.labels("runPercent").first(), "75%");
  }

  // Today: 100,00 in, 314,85 out and 500,00 moved from the bank to the till. The day's balance
  // is -214,85; the transfer is neither in nor out.
  void dayBalanceLeavesTransfersOut() {
    const QString ws = await(createWorkspace(m_ana, "Saldo do Dia"));
    const QJsonArray accounts =
        insert("financial_accounts", QJsonArray{QJsonObject{{"workspace_id", ws}, {"name", "Banco"}},
                                                QJsonObject{{"workspace_id", ws}, {"name", "Caixa"}}})
            .toArray();
    const QString day = m_today.toString(Qt::ISODate);
    auto paid = [&](const char* type, double amount) {
      return QJsonObject{{"workspace_id", ws},
                         {"type", type},
                         {"amount", amount},
                         {"due_date", day},
                         {"payment_date", day},
                         {"is_paid", true},
                         {"from_account_id", idOf(accounts.at(0))}};
    };
    QJsonObject transfer = paid("transferencia", 500);
    transfer["to_account_id"] = idOf(accounts.at(1));
    insert("financial_transactions", QJsonArray{paid("entrada", 100), paid("saida", 314.85), transfer});

    Dash d(m_ana, ws);
    QVERIFY(d.loaded());
    QCOMPARE(d.state()->money().todayIncome(), 10000);
    QCOMPARE(d.state()->money().todayExpense(), 31485);
    QVERIFY2(d.statValue("Saldo do Dia").contains("214,85"), qPrintable(d.statValue("Saldo do Dia")));
  }

  // Forty documents made after the last record: "Últimos Registros" still lists the record, and
  // each document's number reads as in the lists, the studio and the PDF: prefix and four digits,
  // as does the badge of a run whose first document is one of them.
  void latestRecordsBesideNewerDocuments() {
    const QString ws = await(createWorkspace(m_ana, "Muitos Orçamentos"));
    const qint64 tool =
        idOf(insert("custom_entities",
                    QJsonObject{{"workspace_id", ws}, {"name", "Ferramenta"}, {"template_type", "entidade"}})
                 .toArray()
                 .first());
    const qint64 quote =
        idOf(insert("custom_entities",
                    QJsonObject{
                        {"workspace_id", ws}, {"name", "Orçamento"}, {"template_type", "documento"}, {"sigla", "ORC"}})
                 .toArray()
                 .first());
    insert("entity_instances",
           QJsonObject{{"workspace_id", ws}, {"template_id", tool}, {"field_values", QJsonArray{"Furadeira"}}});
    QJsonArray documents;
    for (int n = 1; n <= 40; ++n)
      documents << QJsonObject{{"workspace_id", ws},
                               {"template_id", quote},
                               {"document_number", n},
                               {"field_values", QJsonArray{QString("Reforma %1").arg(n)}}};
    const QJsonArray made = insert("entity_instances", documents).toArray();
    const qint64 flow =
        idOf(insert("workflows", QJsonObject{{"workspace_id", ws}, {"name", "Reforma"}, {"steps", QJsonArray()}})
                 .toArray()
                 .first());
    insert("workflow_executions", QJsonObject{{"workspace_id", ws},
                                              {"workflow_id", flow},
                                              {"client_name", "Carlos"},
                                              {"document_instance_ids", QJsonArray{idOf(made.at(6))}}});

    Dash d(m_ana, ws);
    QVERIFY(d.loaded());
    QCOMPARE(d.state()->records().recentRecords().size(), 1);
    QCOMPARE(d.state()->records().recentDocuments().size(), 8);
    const QStringList shown = d.labels("instanceLabel");
    QVERIFY2(shown.contains("Furadeira"), qPrintable(shown.join(" | ")));
    static const QRegularExpression number("^ORC-00(\\d\\d) — Reforma (\\d+)$");
    QCOMPARE(shown.filter(number).size(), 8);
    for (const QString& label : shown.filter(number)) {
      const QRegularExpressionMatch m = number.match(label);
      QCOMPARE(m.captured(1).toInt(), m.captured(2).toInt());
    }
    QCOMPARE(d.labels("runBadge"), QStringList{"ORC-0007"});
  }

  // A calendar source's records stand on the days their date field holds, titled with the
  // source's name and the type's prefix; a stockable list field before the date holds no value
  // slot, so the date is read one slot earlier. The load reads each thing once: the record types
  // serve the quick actions, the latest lists and the source's slots alike.
  void sourceRecordsOnTheirDaysFromOneReadOfTheTypes() {
    const QString ws = await(createWorkspace(m_ana, "Visitas Agendadas"));
    const qint64 parts = idOf(
        insert("custom_entities",
               QJsonObject{{"workspace_id", ws}, {"name", "Peças"}, {"template_type", "entidade"}, {"has_stock", true}})
            .toArray()
            .first());
    const qint64 visit = idOf(
        insert("custom_entities",
               QJsonObject{{"workspace_id", ws}, {"name", "Visita"}, {"template_type", "documento"}, {"sigla", "VIS"}})
            .toArray()
            .first());
    auto field = [&](const char* name, const char* type, QJsonObject extra = {}) {
      extra.insert("entity_id", visit);
      extra.insert("workspace_id", ws);
      extra.insert("name", name);
      extra.insert("type", type);
      return idOf(insert("custom_fields", extra).toArray().first());
    };
    field("Peças usadas", "relacionamento",
          QJsonObject{{"selection_type", "multipla"}, {"referenced_entity_id", parts}});
    field("Local", "texto");
    const qint64 date = field("Data", "data");
    insert("calendar_entity_sources",
           QJsonObject{
               {"workspace_id", ws}, {"template_id", visit}, {"date_field_id", date}, {"display_name", "Visitas"}});
    struct Visit {
      int number;
      QString date;
    };
    const QList<Visit> visits{{3, m_today.addDays(1).toString(Qt::ISODate)},
                              {4, m_today.addDays(4).toString("dd/MM/yyyy")},
                              {5, m_today.addDays(20).toString(Qt::ISODate)},
                              {6, "31/02/2026"}};
    QJsonArray rows;
    for (const Visit& v : visits)
      rows << QJsonObject{{"workspace_id", ws},
                          {"template_id", visit},
                          {"document_number", v.number},
                          {"field_values", QJsonArray{"Sala", v.date}}};
    insert("entity_instances", rows);

    // The reads of the load, by table.
    QHash<QString, int> reads;
    QObject counter;
    connect(m_ana.client->network(), &QNetworkAccessManager::finished, &counter, [&reads](QNetworkReply* reply) {
      if (reply->operation() == QNetworkAccessManager::GetOperation) ++reads[reply->url().path().section('/', -1)];
    });
    Dash d(m_ana, ws);
    QVERIFY(d.loaded());
    QCOMPARE(d.state()->loadError(), QString());
    QCOMPARE(titles(d.state()->agenda().tomorrowEvents()).filter("Visitas"), QStringList{"Visitas VIS-0003"});
    QCOMPARE(titles(d.state()->agenda().weekEvents()).filter("Visitas"), QStringList{"Visitas VIS-0004"});
    QVERIFY(titles(d.state()->agenda().todayEvents()).filter("Visitas").isEmpty());
    // Types once; records three times: the latest records, the latest documents, the source.
    QCOMPARE(reads.value("custom_entities"), 1);
    QCOMPARE(reads.value("custom_fields"), 0);
    QCOMPARE(reads.value("calendar_entity_sources"), 1);
    QCOMPARE(reads.value("entity_instances"), 3);
    QCOMPARE(reads.value("workflow_executions"), 1);
  }

  // The record types fail to read, so the calendar sources' records cannot be placed: the events
  // already read stay on the agenda, which says it is incomplete, and the load reports the
  // failure. The next load that reads everything makes it whole again.
  void anAgendaMissingAReadKeepsWhatItReadAndSaysSo() {
    const QString ws = await(createWorkspace(m_ana, "Agenda Pela Metade"));
    CalendarService calendar(m_ana.client.get(), nullptr);
    await(calendar.setWorkspace(ws));
    CalendarEventRow visit;
    visit.title = "Visita ao cliente";
    visit.startTime = QDateTime(m_today, QTime(10, 0));
    visit.endTime = visit.startTime.addSecs(3600);
    await(calendar.createEvent(visit));

    FailOneRequest relay(m_backend->url, "GET /rest/v1/custom_entities");
    User viaRelay;
    viaRelay.client = newClient(Backend{relay.url(), m_backend->anonKey});
    await(viaRelay.client->initialize());
    await(viaRelay.client->auth().signInWithPassword(m_ana.email, "Senha-Forte-123"));
    Dash d(viaRelay, ws);
    DashboardState* s = d.state();
    QVERIFY(QTest::qWaitFor([&] { return !s->loading() && !s->loadRunning(); }, onboarding_test::kBackendWaitMs));
    QCOMPARE(relay.failed(), 1);
    QVERIFY(!s->loadError().isEmpty());
    QCOMPARE(titles(s->agenda().todayEvents()), QStringList{"Visita ao cliente"});
    QVERIFY(s->agenda().incomplete());

    await(s->loadAll());
    QCOMPARE(s->loadError(), QString());
    QCOMPARE(titles(s->agenda().todayEvents()), QStringList{"Visita ao cliente"});
    QVERIFY(!s->agenda().incomplete());
  }
};

QTEST_MAIN(DashboardFiguresTest)
#include "figures_test.moc"
