// The week a small business lives in Brivanta, through the program's own window against the
// local backend: the host loads data/app.so and the application starts as it does for a user
// (its services, its theme), and the test only clicks, types and reads what is shown.
// One line per step with its time; a failing step saves a screenshot named after itself.
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QJsonValue>
#include <QListView>
#include <QTabBar>
#include <QTabWidget>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QProcess>
#include <QUrl>
#include <QTest>

#include <functional>
#include <optional>
#include <memory>

#include "checked_wait.h"
#include "engine/native_channels.h"
#include "engine/platform_channels.h"
#include "engine_host_window.h"
#include "journey_ui.h"
#include "screens/client_panel/client_panel_rows.h"
#include "screens/main_layout_menu.h"
#include "screens/workflows/workflows_screen.h"
#include "screens/workflows/workflows_screen_state.h"
#include "shell_test_support.h"
#include "widgets/app_button.h"
#include "widgets/notification_container.h"
#include "widgets/relations/searchable_relationship_field.h"
#include "widgets/snack_bar.h"

using namespace brivanta;
using namespace journey;

namespace {

constexpr int kBackendMs = 60000;

// The system's credential store stands in memory behind the host's channel: the journey
// must not write into the keyring of the machine it runs on.
QHash<QString, QString>& keyring() {
  static QHash<QString, QString> items;
  return items;
}

// The system's file dialogs answer with the journey's own files: a logo to open, and for a
// file to save, a path in the journey's home.
void answerFileDialogs(const QString& logo, const QString& saveDir) {
  engine::PlatformChannels::instance().setSyncHandler(
      engine::channels::kFileSelector, [logo, saveDir](const QString& method, const QJsonValue& args) -> QJsonValue {
        if (method == QLatin1String("openFile")) return logo;
        return QDir(saveDir).filePath(args[QStringLiteral("suggestedName")].toString());
      });
}

// What the app asked the system to open (an exported PDF, a link): recorded, nothing opens.
QStringList& launched() {
  static QStringList urls;
  return urls;
}

void recordLaunches() {
  engine::PlatformChannels::instance().setSyncHandler(
      engine::channels::kUrlLauncher, [](const QString& method, const QJsonValue& args) -> QJsonValue {
        if (method == QLatin1String("launch")) launched() << args[QStringLiteral("url")].toString();
        return true;
      });
}

// Runs a command-line tool and gives what it printed.
QString runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000)) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Keeps a text beside the screenshots (what a PDF held), for looking at after the run.
void keepText(const QString& name, const QString& text) {
  QFile file(QDir(QStringLiteral(BRIVANTA_SCREENSHOT_DIR)).filePath(name));
  if (QDir().mkpath(QFileInfo(file).absolutePath()) && file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
}

void keepCredentialsInMemory() {
  engine::PlatformChannels::instance().setSyncHandler(
      engine::channels::kSecureStorage, [](const QString& method, const QJsonValue& args) -> QJsonValue {
        const QString key = args[QStringLiteral("key")].toString();
        if (method == QLatin1String("read"))
          return keyring().contains(key) ? QJsonValue(keyring().value(key)) : QJsonValue();
        if (method == QLatin1String("write")) keyring().insert(key, args[QStringLiteral("value")].toString());
        if (method == QLatin1String("delete")) keyring().remove(key);
        return QJsonValue();
      });
}

}  // namespace

class JourneyUiTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_home;
  std::unique_ptr<host::EngineLibrary> m_engine;
  std::unique_ptr<host::EngineHostWindow> m_window;
  QWidget* m_frame = nullptr;
  QElapsedTimer m_total;
  bool m_failed = false;

  QString m_email, m_password = QStringLiteral("Senha#Forte1");
  QString m_inviteCode;  // made in the settings, used by the second member
  QString m_quoteNumber;  // as the quote list shows it ("0002": the template's sample is the first)
  qint64 m_launchedTotal = 0;  // cents, as the launch dialog showed it
  QString m_paidInstallment;  // the amount of the installment marked paid, as the ledger shows it

  // Runs one step unless an earlier one failed; prints its line and, when it fails, saves
  // the window as journey_fail_<n>.
  void step(int n, const char* name, const std::function<void()>& body) { step(QString::number(n), name, body); }
  void step(const QString& n, const char* name, const std::function<void()>& body) {
    if (m_failed) return;
    QElapsedTimer t;
    t.start();
    body();
    m_failed = QTest::currentTestFailed();
    qInfo().noquote() << QStringLiteral("[journey] step %1 %2: %3 ms%4")
                             .arg(n, 2)
                             .arg(QString::fromUtf8(name))
                             .arg(t.elapsed())
                             .arg(m_failed ? QStringLiteral(" FAILED") : QString());
    if (m_failed) {
      shelltest::saveShot(m_frame, QStringLiteral("journey_fail_%1").arg(n));
      if (qEnvironmentVariableIsSet("JOURNEY_DUMP")) qInfo().noquote() << describeShown();
    }
  }

  bool shot(const QString& name) {
    if (qEnvironmentVariableIsSet("JOURNEY_TRACE")) {
      // The notices over the picture, and how far through their time they are.
      for (widgets::CustomToastWidget* t : shown<widgets::CustomToastWidget>())
        qInfo().noquote() << "[journey]   " << name << "toast" << t->message() << t->progress() << t->isTimerActive();
      for (widgets::SnackBar* b : shown<widgets::SnackBar>())
        qInfo().noquote() << "[journey]   " << name << "snack" << b->text();
    }
    return shelltest::saveShot(m_frame, QStringLiteral("journey_") + name);
  }

  // Flips "Modo Escuro" in the side menu, as the user does.
  bool toggleDark() {
    auto* sw = named<QAbstractButton>(QStringLiteral("themeSwitch"));
    if (!sw) return false;
    click(sw);
    return true;
  }
  bool shotDark(const QString& name) {
    if (!toggleDark()) return false;
    const bool ok = shot(name + QStringLiteral("_dark"));
    return toggleDark() && ok;
  }

  // Opens a fixed side-menu entry ("Transações", "Calendário", ...).
  bool openMenu(const QString& entry) { return clickOn(entry, kBackendMs); }

 private slots:
  void initTestCase() {
    for (const char* name : {"LOCALBASE_URL", "LOCALBASE_ANON_KEY"})
      if (qgetenv(name).isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 is not set: run through scripts/test").arg(QLatin1String(name))));
    // A home of the journey's own: preferences, documents folder and exported files.
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(".config").toUtf8());
    qputenv("XDG_DATA_HOME", m_home.filePath(".local/share").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", m_home.filePath("Documentos").toUtf8());
    qputenv("BRIVANTA_BACKEND_URL", qgetenv("LOCALBASE_URL"));
    qputenv("BRIVANTA_BACKEND_KEY", qgetenv("LOCALBASE_ANON_KEY"));
    m_email = QStringLiteral("jornada.%1@exemplo.com.br").arg(QRandomGenerator::global()->generate(), 0, 16);
    m_total.start();
  }

  void week() {
    m_engine = std::make_unique<host::EngineLibrary>();
    QString error;
    host::EngineProject project(QStringLiteral(BRIVANTA_DATA_DIR));
    QVERIFY2(m_engine->load(project.appLibraryPath(), &error), qPrintable(error));
    m_window = std::make_unique<host::EngineHostWindow>(*m_engine, project);
    QVERIFY(m_window->Create(QStringLiteral("Brivanta"), QPoint(0, 0), QSize(1280, 800)));
    keepCredentialsInMemory();
    recordLaunches();
    QImage logo(160, 160, QImage::Format_RGB32);
    logo.fill(QColor(0x1E, 0x6F, 0xD9));
    QVERIFY(logo.save(m_home.filePath("logo.png")));
    QDir(m_home.path()).mkpath("saida");
    answerFileDialogs(m_home.filePath("logo.png"), m_home.filePath("saida"));
    m_frame = m_window->GetHandle();
    QTRY_VERIFY_WITH_TIMEOUT(m_frame->isVisible(), 10000);

    step(1, "sign-up and wizard with a template", [&] { signUpAndWizard(); });
    step(2, "workspace settings: header, fee, hourly rate, invite", [&] { workspaceSettings(); });
    step(3, "client, catalogue with a kit, quote with fee and discount", [&] { clientItemsAndQuote(); });
    step(QStringLiteral("3a"), "every record action opens a real view", [&] { recordActionsWalk(); });
    step(4, "finalise: stock written off, 3 installments, one paid", [&] { finaliseAndWriteOff(); });
    step(5, "the quote's PDF: its text and its pages", [&] { exportPdf(); });
    step(6, "the visit in the calendar, the dashboard's agenda and balance", [&] { calendarAndDashboard(); });
    step(7, "a workflow run for the quote's client across the kanban", [&] { workflowAcrossKanban(); });
    step(8, "the client panel: the quote, its transactions, a message", [&] { clientPanel(); });
    step(9, "annual summary and financial report PDF with the paid installment", [&] { summaryAndReport(); });
    step(10, "sign out, sign back in, and the invited member joins", [&] { signOutInAndMember(); });
  }

  void cleanupTestCase() {
    qInfo().noquote() << QStringLiteral("[journey] total: %1 ms").arg(m_total.elapsed());
    if (m_frame) {
      m_frame->close();
      QTRY_VERIFY(!m_window->controller());
    }
    m_window.reset();
  }

 private:
  void signUpAndWizard() {
    QVERIFY(clickOn(QStringLiteral("createAccountButton")));
    QVERIFY(typeInto(QStringLiteral("emailField"), m_email));
    QVERIFY(typeInto(QStringLiteral("passwordField"), m_password));
    QVERIFY(typeInto(QStringLiteral("confirmField"), m_password));
    QVERIFY(clickOn(QStringLiteral("Aceito os termos")));
    QVERIFY(clickOn(QStringLiteral("signUpButton")));
    // The wizard: profile, company, template, confirmation.
    QVERIFY(typeInto(QStringLiteral("fullNameField"), QStringLiteral("Renata Alves"), kBackendMs));
    QVERIFY(clickOn(QStringLiteral("Continuar")));
    QVERIFY(typeInto(QStringLiteral("companyField"), QStringLiteral("Alves Reformas")));
    QVERIFY(clickOn(QStringLiteral("Continuar")));
    auto* search = waitFor<QLineEdit>(QStringLiteral("templateSearch"));
    QVERIFY(search);
    typeInto(search, QStringLiteral("reforma"));
    auto* list = waitFor<QListView>(QStringLiteral("templateList"));
    QVERIFY(list);
    QTRY_COMPARE(list->model()->rowCount(), 1);
    QVERIFY(clickRow(list, QStringLiteral("Reformas")));
    QVERIFY(clickOn(QStringLiteral("Continuar")));
    QTRY_VERIFY(showsText(QStringLiteral("Reformas e reparos"), true));
    QVERIFY(shot("step1_summary"));
    QVERIFY(clickOn(QStringLiteral("Entrar no sistema")));
    // The main layout with the template's record types in the menu.
    auto* menu = waitFor<screens::SideMenu>(QStringLiteral("sideMenu"), 4 * kBackendMs);
    QVERIFY(menu);
    QTRY_VERIFY_WITH_TIMEOUT(menu->entry(QStringLiteral("Orçamento")), kBackendMs);
    for (const char* type : {"Clientes", "Serviços", "Materiais", "Orçamento", "Ordem de Serviço", "Termo de garantia"})
      QVERIFY2(menu->entry(QString::fromUtf8(type)), type);
    QVERIFY(shot("step1_main"));
    // The template's workflow, its steps the template's documents, each with its statuses as
    // the kanban's lanes.
    QVERIFY(openObraBoard());
    // Each step's column, as its labels read: the step's name, then its lanes' titles.
    QStringList columns;
    for (QWidget* column : shown<QWidget>()) {
      if (column->objectName() != QLatin1String("stepColumn")) continue;
      QStringList texts;
      for (QLabel* l : column->findChildren<QLabel*>())
        if (l->isVisible()) texts << l->text();
      columns << texts.join(QLatin1Char('|'));
    }
    QCOMPARE(columns.size(), 3);
    const char* types[] = {"Orçamento", "Ordem de Serviço", "Termo de garantia"};
    for (int i = 0; i < 3; ++i) {
      QVERIFY2(columns.at(i).contains(QLatin1Char('|') + QString::fromUtf8(types[i]) + QLatin1Char('|')),
               qPrintable(columns.at(i)));
      for (const char* status : {"NÃO INICIADO", "EM ANDAMENTO", "CONCLUÍDO"})
        QVERIFY2(columns.at(i).contains(QString::fromUtf8(status)), qPrintable(columns.at(i)));
    }
    QVERIFY(shot("step1_workflow"));
    // The message templates, filled for the sample client the template leaves.
    QVERIFY(openMenu(QStringLiteral("Clientes")));
    QVERIFY(listShows(QStringLiteral("Cliente Exemplo")));
    QVERIFY(clickRow(named<QAbstractItemView>(QStringLiteral("recordList")), QStringLiteral("Cliente Exemplo")));
    QVERIFY(chooseTab(QStringLiteral("clientTabs"), QStringLiteral("Mensagens")));
    for (const char* name : {"Lembrete de atendimento", "Envio de documento", "Agradecimento"})
      QTRY_VERIFY2_WITH_TIMEOUT(showsText(QString::fromUtf8(name)), name, kBackendMs);
    QVERIFY(showsText(QStringLiteral("Olá Cliente Exemplo, muito obrigado(a) pela confiança!"), true));
  }

  // The message of the snack bar shown, "" when none is.
  static QString snack() {
    const QList<widgets::SnackBar*> bars = shown<widgets::SnackBar>();
    return bars.isEmpty() ? QString() : bars.last()->text();
  }

  // The record list of the type open in the editor shows a row reading `text`.
  bool listShows(const QString& text) {
    return QTest::qWaitFor(
        [&] {
          auto* list = named<QAbstractItemView>(QStringLiteral("recordList"));
          return list && !list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                               Qt::MatchContains)
                              .isEmpty();
        },
        kBackendMs);
  }

  // A new record of the type open in the editor, its first text field typed, saved.
  bool newRecord(const QString& nameField, const QString& name) {
    if (!clickOn(QStringLiteral("Novo Registro"), kBackendMs)) return false;
    return typeInto(nameField, name);
  }

  bool saveRecord(const QString& name) {
    if (!clickOn(QStringLiteral("saveButton"))) return false;
    return listShows(name);
  }

  // The quantity box of the item row reading `item` in the form's item table.
  static QLineEdit* itemQuantity(const QString& item) {
    QLineEdit* box = nullptr;
    testing::waitOrFail(
        [&] {
          for (QWidget* row : shown<QWidget>()) {
            if (row->objectName() != QLatin1String("itemRow")) continue;
            auto* name = row->findChild<QLabel*>(QStringLiteral("itemName"));
            if (name && name->text() == item) box = row->findChild<QLineEdit*>(QStringLiteral("quantityInput"));
          }
          return box != nullptr;
        },
        30000);
    return box;
  }

  // The figure beside `label` in the shown summary of values.
  static QString summaryValue(const QString& label) {
    for (QWidget* panel : shown<QWidget>()) {
      if (panel->objectName() != QLatin1String("summarySidePanel")) continue;
      const QList<QLabel*> labels = panel->findChildren<QLabel*>();
      for (int i = 0; i + 1 < labels.size(); ++i)
        if (labels[i]->isVisible() && labels[i]->text() == label) {
          for (int j = i + 1; j < labels.size(); ++j)
            if (labels[j]->isVisible() && labels[j]->objectName() == QLatin1String("summaryValue"))
              return labels[j]->text();
        }
    }
    return QString();
  }

  void clientItemsAndQuote() {
    QElapsedTimer t;
    t.start();
    auto mark = [&t](const char* what) {
      if (qEnvironmentVariableIsSet("JOURNEY_TRACE")) qInfo().noquote() << "[journey]   " << what << t.restart() << "ms";
    };
    QVERIFY(clickOn(QStringLiteral("Clientes")));
    QVERIFY(newRecord(QStringLiteral("Nome"), QStringLiteral("Carla Mendes")));
    QVERIFY(typeInto(QStringLiteral("E-mail"), QStringLiteral("carla@exemplo.com.br")));
    QVERIFY(saveRecord(QStringLiteral("Carla Mendes")));
    mark("client saved");

    QVERIFY(clickOn(QStringLiteral("Materiais")));
    QVERIFY(newRecord(QStringLiteral("Produto"), QStringLiteral("Argamassa AC2")));
    QVERIFY(typeInto(QStringLiteral("Quantidade Disponível"), QStringLiteral("40")));
    QVERIFY(typeInto(QStringLiteral("Valor de Venda"), QStringLiteral("35,00")));
    QCOMPARE(textBox(QStringLiteral("Valor de Venda"))->text(), QStringLiteral("35,00"));
    QVERIFY(saveRecord(QStringLiteral("Argamassa AC2")));
    mark("material saved");
    // The kit: two bags of mortar.
    QVERIFY(newRecord(QStringLiteral("Produto"), QStringLiteral("Kit assentamento")));
    QVERIFY(clickOn(QStringLiteral("kitBox")));
    QVERIFY(clickOn(QStringLiteral("Adicionar componente")));
    auto* picker = listIn(QStringLiteral("AppDialog"), QStringLiteral("Argamassa AC2"));
    QVERIFY(picker);
    QVERIFY(clickRow(picker, QStringLiteral("Argamassa AC2")));
    QVERIFY(typeInto(QStringLiteral("quantityField"), QStringLiteral("2")));
    QVERIFY(saveRecord(QStringLiteral("Kit assentamento")));
    mark("kit saved");
    QVERIFY(shot("step3_kit"));

    // The quote: Carla, 3 bags and 1 kit, the 5 % fee, R$ 10,00 off.
    QVERIFY(clickOn(QStringLiteral("Orçamento")));
    QVERIFY(clickOn(QStringLiteral("Novo Registro"), kBackendMs));
    QVERIFY(clickOn(QStringLiteral("SearchableRelationshipField")));
    auto* clients = listIn(QStringLiteral("RelationshipSelectionDialog"), QStringLiteral("Carla Mendes"));
    QVERIFY(clients);
    QVERIFY(clickRow(clients, QStringLiteral("Carla Mendes")));
    QTRY_VERIFY(!named(QStringLiteral("RelationshipSelectionDialog")));
    QTRY_VERIFY_WITH_TIMEOUT(showsText(QStringLiteral("Carla Mendes")), kBackendMs);
    QVERIFY(clickOn(QStringLiteral("Adicionar Materiais")));
    auto* items = listIn(QStringLiteral("StockableSelectionDialog"), QStringLiteral("Kit assentamento"));
    QVERIFY(items);
    QVERIFY(clickRow(items, QStringLiteral("Argamassa AC2")));
    QVERIFY(clickRow(items, QStringLiteral("Kit assentamento")));
    QVERIFY(clickOn(QStringLiteral("Adicionar")));
    mark("quote: client and items picked");
    QLineEdit* bags = itemQuantity(QStringLiteral("Argamassa AC2"));
    QVERIFY(bags);
    typeInto(bags, QStringLiteral("3"));
    QVERIFY(clickOn(QStringLiteral("Selecionar taxa cadastrada")));
    QVERIFY(clickButtonContaining(QStringLiteral("ISS — 5")));
    QVERIFY(typeInto(QStringLiteral("Desconto"), QStringLiteral("10,00")));
    QVERIFY(typeInto(QStringLiteral("Valor"), QStringLiteral("200,00")));  // the labour
    // The visit is today: the date picker opens on it.
    QVERIFY(clickOn(QStringLiteral("Data da visita")));
    QVERIFY(waitFor(QStringLiteral("datePicker")));
    QVERIFY(clickOn(QStringLiteral("OK")));
    QTRY_COMPARE(textBox(QStringLiteral("Data da visita"))->text(),
                 QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    // R$ 200,00 + 3 × R$ 35,00 + 1 × R$ 70,00 = R$ 375,00; its 5 % fee R$ 18,75; less
    // R$ 10,00: R$ 383,75, the figure the launch and the PDF take too.
    QTRY_COMPARE(summaryValue(QStringLiteral("Subtotal")), QStringLiteral("R$ 375,00"));
    QTRY_COMPARE(summaryValue(QStringLiteral("Total")), QStringLiteral("R$ 383,75"));
    QVERIFY(clickOn(QStringLiteral("saveButton")));
    QVERIFY2(listShows(QStringLiteral("Carla Mendes")), qPrintable(snack()));
    mark("quote filled and saved");
    QVERIFY(shot("step3_quote"));
    mark("light screenshot");
    QVERIFY(shotDark("step3_quote"));
    mark("dark screenshot (theme switched twice)");
  }

  // Closes a dialog or the studio the way its user would: "Voltar", "Cancelar", "Fechar" or
  // Escape; true once it is gone.
  static bool closeView(QWidget* view) {
    QPointer<QWidget> v(view);
    if (view->objectName() == QLatin1String("documentStudio")) {
      if (!clickOn(QStringLiteral("Voltar"))) return false;
    } else {
      QAbstractButton* close = nullptr;
      for (QAbstractButton* b : view->findChildren<QAbstractButton*>())
        if (b->isVisible() && (b->text() == QLatin1String("Cancelar") || b->text() == QLatin1String("Fechar")))
          close = b;
      if (close) click(close);
      else QTest::keyClick(view, Qt::Key_Escape);
    }
    return QTest::qWaitFor([&] { return !v || !v->isVisible(); }, kBackendMs);
  }

  // Every action of a record's bars opens a real view: the quote's PDF, its finance menu, its
  // more-actions menu (a copy made, then deleted through its own confirmation), and a
  // material's stock movement. What is not built must be named in the README as such.
  void recordActionsWalk() {
    struct Action {
      QString name, chip, item;  // the chip clicked, then the item of the menu it opens (if any)
    };
    const QList<Action> quoteActions{
        {QStringLiteral("PDF"), QStringLiteral("pdfChip"), QString()},
        {QStringLiteral("Lançar Financeiro"), QStringLiteral("financeChip"), QStringLiteral("Lançar Financeiro")},
        {QStringLiteral("Ver Transações"), QStringLiteral("financeChip"), QStringLiteral("Ver Transações")},
        {QStringLiteral("Finalizar"), QStringLiteral("Mais ações"), QStringLiteral("Finalizar")},
    };
    QStringList walked;
    QHash<QString, QString> notBuilt;  // action -> why it is a placeholder
    auto run = [&](const Action& a) -> QWidget* {
      QWidget* opened = viewOpenedBy([&] {
        if (clickOn(a.chip, kBackendMs) && !a.item.isEmpty()) pickFromMenu(a.item);
      });
      walked << a.name;
      const QString problem = placeholderProblem(opened);
      if (!problem.isEmpty()) notBuilt.insert(a.name, problem);
      return opened;
    };
    for (const Action& a : quoteActions) {
      QWidget* opened = run(a);
      QVERIFY2(opened, qPrintable(a.name + QStringLiteral(": nothing opened\n") + describeShown()));
      QVERIFY2(closeView(opened), qPrintable(a.name));
    }
    // A copy of the quote opens in the editor; its deletion asks first.
    auto carlaRows = [] {
      int n = 0;
      for (const QString& row : rowsOf(QStringLiteral("recordList"))) n += row.contains(QStringLiteral("Carla Mendes"));
      return n;
    };
    QCOMPARE(carlaRows(), 1);
    QVERIFY(clickOn(QStringLiteral("Mais ações")));
    QVERIFY(pickFromMenu(QStringLiteral("Duplicar")));
    walked << QStringLiteral("Duplicar");
    QTRY_COMPARE_WITH_TIMEOUT(carlaRows(), 2, kBackendMs);
    QVERIFY(waitFor(QStringLiteral("pdfChip"), kBackendMs));
    QWidget* confirm = run({QStringLiteral("Excluir"), QStringLiteral("Mais ações"), QStringLiteral("Excluir")});
    QVERIFY(confirm && confirm->objectName() == QLatin1String("deleteConfirmation"));
    // A confirmation is a question with its two answers, not a view: the placeholder rule
    // (at least three controls) does not apply to it.
    notBuilt.remove(QStringLiteral("Excluir"));
    QVERIFY(clickOn(QStringLiteral("confirmDelete")));
    QTRY_COMPARE_WITH_TIMEOUT(carlaRows(), 1, kBackendMs);
    // A material's stock movement.
    QVERIFY(openMenu(QStringLiteral("Materiais")));
    QVERIFY(listShows(QStringLiteral("Argamassa AC2")));
    QVERIFY(clickRow(named<QAbstractItemView>(QStringLiteral("recordList")), QStringLiteral("Argamassa AC2")));
    QWidget* stock = run({QStringLiteral("Estoque"), QStringLiteral("stockMovementButton"), QString()});
    QVERIFY(stock);
    QVERIFY(closeView(stock));
    // Back to the quote, for the next step.
    QVERIFY(openMenu(QStringLiteral("Orçamento")));
    QVERIFY(listShows(QStringLiteral("Carla Mendes")));
    QVERIFY(clickRow(named<QAbstractItemView>(QStringLiteral("recordList")), QStringLiteral("Carla Mendes")));
    QVERIFY(waitFor(QStringLiteral("pdfChip"), kBackendMs));

    QStringList real = walked;
    if (auto* menu = named<screens::SideMenu>(QStringLiteral("sideMenu")))
      for (screens::MenuEntry* entry : menu->allEntries()) real << entry->text();
    for (const QString& name : notBuilt.keys()) real.removeAll(name);
    const QString gaps = readmeGaps();
    QVERIFY2(!gaps.isEmpty(), "the README has no \"What it does not do (yet)\" section");
    for (auto it = notBuilt.cbegin(); it != notBuilt.cend(); ++it)
      QVERIFY2(saysNotBuilt(gaps, it.key()), qPrintable(it.key() + QStringLiteral(" is a placeholder (") + it.value() +
                                                        QStringLiteral(") the README does not name")));
    for (const QString& name : real)
      QVERIFY2(!saysNotBuilt(gaps, name), qPrintable(QStringLiteral("the README calls \"") + name +
                                                      QStringLiteral("\" not built, but it opens a real view")));
  }

  // The README's section of what the application does not do (yet).
  static QString readmeGaps() {
    QFile file(QStringLiteral(BRIVANTA_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype from = text.indexOf(QStringLiteral("\n## What it does not do (yet)"));
    if (from < 0) return QString();
    const qsizetype to = text.indexOf(QStringLiteral("\n## "), from + 1);
    return text.mid(from, to < 0 ? -1 : to - from);
  }

  // Whether a sentence of `gaps` names `entry` (quoted, as the README names controls) and says it
  // is not built or stands in as a placeholder.
  static bool saysNotBuilt(const QString& gaps, const QString& entry) {
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[.;])\\s+"));
    static const QRegularExpression notBuilt(
        QStringLiteral("not (yet )?built|is (still )?a placeholder|shows? (only )?a placeholder|placeholder page|"
                       "\\bTODO\\b|not (yet )?(there|available)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString quoted = QLatin1Char('"') + entry + QLatin1Char('"');
    for (const QString& sentence : QString(gaps).replace(QLatin1Char('\n'), QLatin1Char(' ')).split(sentenceEnd))
      if (sentence.contains(quoted) && notBuilt.match(sentence).hasMatch()) return true;
    return false;
  }

  // Clicks the segment `index` of `count` of the segmented choice named `name`.
  static bool chooseSegment(const QString& name, int index, int count) {
    QWidget* choice = waitFor(name);
    if (!choice) return false;
    const int w = choice->width() / count;
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(w * index + w / 2, choice->height() / 2));
    return true;
  }

  // Clicks the button reading `text` in the shown window titled `window`, or in the shown
  // dialog named so.
  static bool clickIn(const QString& window, const QString& text, int ms = 30000) {
    QAbstractButton* hit = nullptr;
    // A missing button is the caller's to judge (a probe with ms 0 among them).
    const bool found = QTest::qWaitFor(
        [&] {
          for (QWidget* box : shown<QWidget>())
            if ((box->isWindow() && box->windowTitle() == window) || box->objectName() == window)
              for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->isEnabled() && b->text() == text) hit = b;
          return hit && shelltest::animationsSettled(hit->window());
        },
        ms);
    if (!found && !hit) return false;
    click(hit);
    return true;
  }

  // Cents of a shown amount ("R$ 1.234,56", "-R$ 5,00"), read digit by digit.
  static qint64 cents(const QString& shown) {
    QString digits;
    for (QChar c : shown)
      if (c.isDigit()) digits += c;
    const qint64 value = digits.toLongLong();
    return shown.contains(QLatin1Char('-')) || shown.contains(QChar(0x2212)) ? -value : value;
  }

  // The text of the shown label named `name`, "" when none shows.
  static QString labelText(const QString& name) {
    auto* l = named<QLabel>(name);
    return l ? l->text() : QString();
  }

  // The launch dialog: every document line ticked (fee and discount start off), 3
  // installments dividing the total, an account made on the spot; returns the total shown.
  qint64 launchInThreeInstallments() {
    QWidget* dialog = waitFor(QStringLiteral("launchTransactionDialog"), kBackendMs);
    if (!dialog) return -1;
    if (!waitFor(QStringLiteral("launchForm"), kBackendMs)) return -1;
    QWidget* lines = named(QStringLiteral("launchLines"));
    if (!lines) return -1;
    for (QWidget* row : lines->findChildren<QWidget*>()) {
      if (!row->objectName().startsWith(QLatin1String("launchLine"))) continue;
      auto* box = row->findChild<QAbstractButton*>();
      if (box && box->isCheckable() && !box->isChecked()) click(box);
    }
    if (!chooseSegment(QStringLiteral("launchMode"), 1, 3)) return -1;
    if (!typeInto(QStringLiteral("launchTotalInstallments"), QStringLiteral("3"))) return -1;
    if (!clickOn(QStringLiteral("launchAccount"))) return -1;
    // A new workspace has no account yet: one is made from the picker.
    if (!clickOn(QStringLiteral("Nova conta"))) return -1;
    if (!typeInto(QStringLiteral("Nome da Conta"), QStringLiteral("Caixa da obra"))) return -1;
    if (!clickIn(QStringLiteral("Nova Conta"), QStringLiteral("Salvar"))) return -1;
    // The new account is chosen and nothing is missing: the launch can be confirmed.
    if (!waitFor(QStringLiteral("launchConfirm"), kBackendMs)) return -1;
    // The forecast splits the total over the three installments ("2 × R$ … + 1 × R$ …").
    testing::waitOrFail(
        [] {
          const QString forecast = labelText(QStringLiteral("launchForecast"));
          return forecast.startsWith(QStringLiteral("2 × ")) && forecast.contains(QStringLiteral(" + 1 × "));
        },
        10000);
    return cents(labelText(QStringLiteral("summaryTotal")));
  }

  void finaliseAndWriteOff() {
    QVERIFY(clickOn(QStringLiteral("Mais ações")));
    QVERIFY(pickFromMenu(QStringLiteral("Finalizar")));
    QVERIFY(clickOn(QStringLiteral("confirmFinalize")));
    // The write-off is told as the document is finalised, before the launch opens; the notice
    // lasts seconds, so it is read now and not after the launch's typing.
    QTRY_VERIFY_WITH_TIMEOUT(showsText(QStringLiteral("Baixa no estoque realizada")), kBackendMs);
    QVERIFY(showsText(QStringLiteral("• Argamassa AC2: -3")));
    QVERIFY(showsText(QStringLiteral("• Kit assentamento: -1"), true));
    QVERIFY(shot("step4_written_off"));
    const qint64 total = launchInThreeInstallments();
    QVERIFY2(total > 0, qPrintable(describeShown()));
    m_launchedTotal = total;
    // The launch takes the document's lines: R$ 200,00 + 3 × R$ 35,00 + R$ 70,00 = R$ 375,00,
    // its 5 % fee on that subtotal (R$ 18,75) and R$ 10,00 off: R$ 383,75, as the quote's form
    // showed it, the figure the launch shows and the ledger gets.
    QCOMPARE(total, 38375);
    QCOMPARE(labelText(QStringLiteral("launchForecast")), QStringLiteral("2 × R$ 127,91 + 1 × R$ 127,93"));
    QVERIFY(shelltest::saveShot(waitFor(QStringLiteral("launchTransactionDialog")), QStringLiteral("journey_step4_launch")));
    QVERIFY(clickOn(QStringLiteral("launchConfirm")));
    QTRY_VERIFY_WITH_TIMEOUT(!named(QStringLiteral("launchTransactionDialog")), kBackendMs);
    // TODO: the components' stock after the sale. A kit sold is written off from its own
    // count, not from its components' (40 bags, 3 sold loose and 2 inside the kit leave 37
    // rather than 35); to assert here once that is settled.
    ledgerInstallments(total);
  }

  // The income row of the shown ledger month due on `due` (the sale's cost goes out as its own
  // row on the same dates): its status, title and amount.
  struct LedgerRow {
    QString status, title, amount;
    QModelIndex statusCell;
  };
  static std::optional<LedgerRow> ledgerRowDue(QDate due) {
    auto* table = named<QAbstractItemView>(QStringLiteral("ledgerTable"));
    if (!table) return std::nullopt;
    QAbstractItemModel* m = table->model();
    const QString when = QStringLiteral("Venc: ") + due.toString(QStringLiteral("dd/MM/yyyy"));
    for (int r = 0; r < m->rowCount(); ++r) {
      if (m->index(r, 3).data().toString() != when || m->index(r, 5).data().toString() != QLatin1String("ENTRADA"))
        continue;
      return LedgerRow{m->index(r, 1).data().toString(), m->index(r, 2).data().toString(),
                       m->index(r, 6).data().toString(), m->index(r, 1)};
    }
    return std::nullopt;
  }

  // The income shows in the ledger one installment a month, summing to `total`; the first is
  // marked paid on its due date.
  void ledgerInstallments(qint64 total) {
    QVERIFY(openMenu(QStringLiteral("Transações")));
    const QDate today = QDate::currentDate();
    qint64 sum = 0;
    for (int k = 0; k < 3; ++k) {
      if (k > 0) QVERIFY(clickOn(QStringLiteral("nextMonth")));
      std::optional<LedgerRow> row;
      QTRY_VERIFY2_WITH_TIMEOUT((row = ledgerRowDue(today.addMonths(k))).has_value(),
                                qPrintable(QStringLiteral("installment %1 not in its month").arg(k + 1)), kBackendMs);
      QCOMPARE(row->title, QStringLiteral("Carla Mendes"));
      QCOMPARE(row->status, QStringLiteral("Pendente"));
      sum += cents(row->amount);
      if (k == 1) QVERIFY(shot("step4_ledger"));
    }
    QCOMPARE(sum, total);
    // Back to this month; its installment is marked paid.
    QVERIFY(clickOn(QStringLiteral("prevMonth")));
    QVERIFY(clickOn(QStringLiteral("prevMonth")));
    std::optional<LedgerRow> first;
    QTRY_VERIFY_WITH_TIMEOUT((first = ledgerRowDue(today)).has_value(), kBackendMs);
    auto* table = named<QAbstractItemView>(QStringLiteral("ledgerTable"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first->statusCell).center());
    QVERIFY(clickOn(QStringLiteral("OK")));
    QTRY_COMPARE_WITH_TIMEOUT(ledgerRowDue(today).value_or(LedgerRow{}).status, QStringLiteral("Efetivado"), kBackendMs);
    m_paidInstallment = first->amount;
    QVERIFY(shot("step4_paid"));
  }

  void exportPdf() {
    QVERIFY(openMenu(QStringLiteral("Orçamento")));
    // Finalised, the quote is among the archived records.
    QVERIFY(openArchived());
    QVERIFY(listShows(QStringLiteral("Carla Mendes")));
    static const QRegularExpression numberShape(QStringLiteral("^ORC-(\\d+) — Carla Mendes"));
    for (const QString& row : rowsOf(QStringLiteral("recordList")))
      if (const QRegularExpressionMatch m = numberShape.match(row); m.hasMatch()) m_quoteNumber = m.captured(1);
    QVERIFY2(!m_quoteNumber.isEmpty(), qPrintable(rowsOf(QStringLiteral("recordList")).join(" | ")));
    QVERIFY(clickRow(named<QAbstractItemView>(QStringLiteral("recordList")), QStringLiteral("Carla Mendes")));
    QVERIFY(clickOn(QStringLiteral("pdfChip"), kBackendMs));
    // The studio's preview says how many pages the document takes.
    static const QRegularExpression pagesShape(QStringLiteral("^(?:Página 1|(\\d+) páginas) · Zoom"));
    int pages = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (QWidget* w : shown<QWidget>()) {
            const QRegularExpressionMatch m = pagesShape.match(w->accessibleName());
            if (!m.hasMatch()) continue;
            pages = m.captured(1).isEmpty() ? 1 : m.captured(1).toInt();
            return true;
          }
          return false;
        }(),
        kBackendMs);
    QVERIFY(waitFor(QStringLiteral("exportButton"), kBackendMs));
    QVERIFY(shot("step5_studio"));
    launched().clear();
    QVERIFY(clickOn(QStringLiteral("exportButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!launched().isEmpty(), kBackendMs);
    const QString path = QUrl(launched().last()).toLocalFile();
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    static const QRegularExpression pagesLine(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch info = pagesLine.match(runTool(QStringLiteral("pdfinfo"), {path}));
    QVERIFY2(info.hasMatch(), "pdfinfo read no page count");
    QCOMPARE(info.captured(1).toInt(), pages);
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    keepText(QStringLiteral("journey_step5_quote.txt"), text);
    for (const char* expected : {"Carla Mendes", "Argamassa AC2", "Kit assentamento", "R$ 105,00", "R$ 70,00",
                                 "Alves Reformas Ltda", "11.222.333/0001-81"})
      QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    // Its total with the fee and the discount is the one launched and the form showed
    // (R$ 383,75, the fee taken on the subtotal).
    static const QRegularExpression totalLine(QStringLiteral("Total a Prazo \\(com desc\\.\\)\\s+R\\$ ([\\d.,]+)"));
    const QRegularExpressionMatch total = totalLine.match(text);
    QVERIFY2(total.hasMatch(), "the PDF shows no total with fee and discount");
    QCOMPARE(cents(total.captured(1)), m_launchedTotal);
    QVERIFY(clickOn(QStringLiteral("Voltar")));
    // The studio covers the side menu: dark mode is switched on before it opens again.
    QVERIFY(waitFor(QStringLiteral("pdfChip"), kBackendMs));
    QVERIFY(toggleDark());
    QVERIFY(clickOn(QStringLiteral("pdfChip")));
    QVERIFY(waitFor(QStringLiteral("exportButton"), kBackendMs));
    QVERIFY(shot("step5_studio_dark"));
    QVERIFY(clickOn(QStringLiteral("Voltar")));
    QVERIFY(waitFor(QStringLiteral("pdfChip"), kBackendMs));
    QVERIFY(toggleDark());
  }

  // The display texts of a shown item view's rows.
  static QStringList rowsOf(const QString& view) {
    QStringList out;
    auto* v = named<QAbstractItemView>(view);
    if (!v) return out;
    for (int r = 0; r < v->model()->rowCount(); ++r) out << v->model()->index(r, 0).data().toString();
    return out;
  }

  void calendarAndDashboard() {
    QElapsedTimer t;
    t.start();
    auto mark = [&t](const char* what) {
      if (qEnvironmentVariableIsSet("JOURNEY_TRACE")) qInfo().noquote() << "[journey]   " << what << t.restart() << "ms";
    };
    QVERIFY(openMenu(QStringLiteral("Calendário")));
    QVERIFY(chooseSegment(QStringLiteral("viewModes"), 3, 4));
    mark("calendar open, agenda chosen");
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    // Today's rows in the agenda: the quote's visit, from the template's link of the quote's
    // visit date, and the installments due.
    auto todays = [&] {
      const QStringList rows = rowsOf(QStringLiteral("calendarSchedule"));
      QStringList out;
      const int at = rows.indexOf(today);
      for (int i = at + 1; at >= 0 && i < rows.size() && !rows.at(i).contains(QLatin1Char('/')); ++i) out << rows.at(i);
      return out;
    };
    const QString visit = QStringLiteral("ORC-") + m_quoteNumber + QStringLiteral(" - Carla Mendes — Visitas");
    QTRY_VERIFY2_WITH_TIMEOUT(todays().contains(visit), qPrintable(todays().join(QStringLiteral(" | "))), kBackendMs);
    QVERIFY2(todays().contains(QStringLiteral("Carla Mendes — Entrada · ") + m_paidInstallment + QStringLiteral(" · Efetivado")),
             qPrintable(todays().join(QStringLiteral(" | "))));
    mark("visit and installment in the agenda");
    QVERIFY(shot("step6_calendar"));
    QVERIFY(openMenu(QStringLiteral("Início")));
    // The agenda of the day names the visit; the day's balance is the installment paid.
    QTRY_VERIFY_WITH_TIMEOUT(showsText(QStringLiteral("Agenda de Hoje")), kBackendMs);
    QTRY_VERIFY_WITH_TIMEOUT(showsText(QStringLiteral("Visitas ORC-") + m_quoteNumber), kBackendMs);
    QString balance;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          QWidget* card = nullptr;
          for (QWidget* w : shown<QWidget>())
            if (w->objectName() == QLatin1String("statCard") && w->property("title") == QStringLiteral("Saldo do Dia"))
              card = w;
          auto* value = card ? card->findChild<QLabel*>(QStringLiteral("statValue")) : nullptr;
          balance = value ? value->text() : QString();
          return !balance.isEmpty();
        }(),
        kBackendMs);
    QCOMPARE(cents(balance), cents(m_paidInstallment));
    mark("dashboard agenda and balance");
    QVERIFY(shot("step6_dashboard"));
  }

  // The kanban's lane of `step` and `status` ("Orçamento: Não iniciado"): its cards' titles.
  static QStringList laneCards(const QString& step, const QString& status) {
    return rowsOf(step + QStringLiteral(": ") + status);
  }

  // The board of the workflow "Obra", as the workflows view's kanban shows it: chosen in the
  // view's workflow filter unless it already is.
  bool openObraBoard() {
    if (!openMenu(QStringLiteral("Fluxo de Trabalho"))) return false;
    if (!clickOn(QStringLiteral("Kanban"), kBackendMs)) return false;
    // The trigger is built again once the workflows have loaded, with the one chosen: decide on
    // that one, not on the placeholder shown while they load.
    const bool loaded = QTest::qWaitFor(
        [] {
          const QList<workflows::WorkflowsScreen*> screens = shown<workflows::WorkflowsScreen>();
          return !screens.isEmpty() && !screens.first()->state()->lists()->isLoading();
        },
        kBackendMs);
    if (!loaded) return false;
    QWidget* trigger = waitFor(QStringLiteral("workflowTrigger"), kBackendMs);
    if (!trigger) return false;
    if (trigger->property("label").toString() != QLatin1String("Obra")) {
      click(trigger);
      QAbstractItemView* flows = listIn(QStringLiteral("workflowChooser"), QStringLiteral("Obra"));
      if (!flows || !clickRow(flows, QStringLiteral("Obra"))) return false;
    }
    return waitFor(QStringLiteral("stepColumn"), kBackendMs) != nullptr;
  }

  // The run of the quote's client goes from the quote to the work order to the guarantee, moved
  // with the keyboard as a drag would move it; the board read again keeps it at the last step.
  void workflowAcrossKanban() {
    QVERIFY(openObraBoard());
    QVERIFY(clickOn(QStringLiteral("newExecution")));
    auto* clients = listIn(QStringLiteral("RelationshipSelectionDialog"), QStringLiteral("Carla Mendes"));
    QVERIFY(clients);
    QVERIFY(clickRow(clients, QStringLiteral("Carla Mendes")));
    const QString first = QStringLiteral("Orçamento");
    const QString none = QStringLiteral("Não iniciado");
    auto carla = [](const QStringList& cards) {
      for (const QString& c : cards)
        if (c.endsWith(QStringLiteral(" - Carla Mendes"))) return c;
      return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!carla(laneCards(first, none)).isEmpty(), kBackendMs);
    QVERIFY(shot("step7_started"));
    // Tab into the lane, walk down to Carla's card, then Ctrl+Right, twice.
    const QStringList steps{first, QStringLiteral("Ordem de Serviço"), QStringLiteral("Termo de garantia")};
    for (int k = 1; k < steps.size(); ++k) {
      auto* lane = waitFor<QAbstractItemView>(steps.at(k - 1) + QStringLiteral(": ") + none, kBackendMs);
      QVERIFY(lane);
      QTRY_VERIFY(!carla(laneCards(steps.at(k - 1), none)).isEmpty());
      lane->setFocus(Qt::TabFocusReason);
      for (int i = 0; i < lane->model()->rowCount() && !lane->currentIndex().data().toString().endsWith(
                                                             QStringLiteral(" - Carla Mendes"));
           ++i)
        QTest::keyClick(lane, Qt::Key_Down);
      QVERIFY(lane->currentIndex().data().toString().endsWith(QStringLiteral(" - Carla Mendes")));
      QTest::keyClick(lane, Qt::Key_Right, Qt::ControlModifier);
      // Concluding the step finalises its document (asked first), and the next step's document
      // is filled from this one's linked fields (asked too).
      QStringList asked;
      QTRY_VERIFY2_WITH_TIMEOUT(
          [&] {
            if (!asked.contains(QStringLiteral("finalize")) && waitFor(QStringLiteral("confirmFinalize"), 0)) {
              // The run's documents carry no sale: nothing to launch.
              auto* launch = named<QAbstractButton>(QStringLiteral("launchTransactionBox"));
              if (launch && launch->isChecked()) click(launch);
              asked << QStringLiteral("finalize");
              clickOn(QStringLiteral("confirmFinalize"));
            }
            if (!asked.contains(QStringLiteral("copy")) && named(QStringLiteral("confirmCopyMapped")) &&
                clickIn(QStringLiteral("confirmCopyMapped"), QStringLiteral("Preencher"), 0))
              asked << QStringLiteral("copy");
            return !carla(laneCards(steps.at(k), none)).isEmpty();
          }(),
          qPrintable(describeShown()), kBackendMs);
      QVERIFY2(asked.contains(QStringLiteral("copy")), qPrintable(asked.join(", ")));
    }
    QVERIFY(shot("step7_kanban"));
    // Read again: another view and back.
    QVERIFY(openMenu(QStringLiteral("Início")));
    QVERIFY(openObraBoard());
    QTRY_VERIFY_WITH_TIMEOUT(!carla(laneCards(steps.last(), none)).isEmpty(), kBackendMs);
    QVERIFY(carla(laneCards(first, none)).isEmpty());
  }

  // Clicks the tab `name` of the shown tab widget named `tabs`.
  static bool chooseTab(const QString& tabs, const QString& name) {
    auto* w = waitFor<QTabWidget>(tabs, kBackendMs);
    if (!w) return false;
    QTabBar* bar = w->tabBar();
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i) == name) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        return w->currentIndex() == i;
      }
    return false;
  }

  void clientPanel() {
    QVERIFY(openMenu(QStringLiteral("Clientes")));
    QVERIFY(listShows(QStringLiteral("Carla Mendes")));
    QVERIFY(clickRow(named<QAbstractItemView>(QStringLiteral("recordList")), QStringLiteral("Carla Mendes")));
    QVERIFY(waitFor<QTabWidget>(QStringLiteral("clientTabs"), kBackendMs));
    QVERIFY(chooseTab(QStringLiteral("clientTabs"), QStringLiteral("Financeiro")));
    // Each row as it is painted: its document and installment line, its amount, paid or not.
    struct TxRow {
      QString subtitle, amount, state;
    };
    auto txRows = [] {
      QList<TxRow> out;
      auto* v = named<QAbstractItemView>(QStringLiteral("clientTransactions"));
      for (int r = 0; v && r < v->model()->rowCount(); ++r) {
        const QModelIndex i = v->model()->index(r, 0);
        out << TxRow{i.data(client_panel::SubtitleRole).toString(), i.data(client_panel::TrailingRole).toString(),
                     i.data(client_panel::Trailing2Role).toString()};
      }
      return out;
    };
    // The quote's income: its 3 installments, naming the quote, summing to what was launched,
    // the first one paid.
    const QRegularExpression quote(QStringLiteral("#0*") + QString::number(m_quoteNumber.toInt()) +
                                   QStringLiteral("\\b.*Parc\\. \\d/3"));
    // The installments are told from the sale's cost rows by their share of the total (the
    // last one carries the remainder: up to 2 cents more).
    const qint64 share = m_launchedTotal / 3;
    auto installments = [&] {
      QList<TxRow> out;
      for (const TxRow& row : txRows())
        if (quote.match(row.subtitle).hasMatch() && qAbs(cents(row.amount) - share) <= 2) out << row;
      return out;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(installments().size() == 3, qPrintable(describeShown()), kBackendMs);
    qint64 sum = 0;
    QStringList seen, paid;
    for (const TxRow& row : installments()) {
      seen << row.subtitle + QLatin1Char(' ') + row.amount + QLatin1Char(' ') + row.state;
      sum += cents(row.amount);
      if (row.state == QLatin1String("Pago")) paid << row.amount;
    }
    QVERIFY2(sum == m_launchedTotal, qPrintable(seen.join(QStringLiteral(" | "))));
    QCOMPARE(paid, QStringList{m_paidInstallment});
    QVERIFY(shot("step8_finance"));
    QVERIFY(chooseTab(QStringLiteral("clientTabs"), QStringLiteral("Atendimentos")));
    // The run of the kanban, at its last step.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(QStringLiteral("clientVisits")), QStringList{QStringLiteral("Obra")}, kBackendMs);
    QVERIFY(chooseTab(QStringLiteral("clientTabs"), QStringLiteral("Mensagens")));
    QTRY_VERIFY2_WITH_TIMEOUT(showsText(QStringLiteral("Olá Carla Mendes, muito obrigado(a) pela confiança! Foi um "
                                                       "prazer atender você. Até a próxima!")),
                              qPrintable(describeShown()), kBackendMs);
    QVERIFY(shot("step8_messages"));
  }

  // The paid installment's figure without its currency sign ("127,91").
  QString paidFigure() const { return QString(m_paidInstallment).remove(QStringLiteral("R$")).trimmed(); }

  void summaryAndReport() {
    QVERIFY(!m_paidInstallment.isEmpty());
    QVERIFY(openMenu(QStringLiteral("Resumo")));
    QTRY_VERIFY2_WITH_TIMEOUT(showsText(paidFigure(), true), qPrintable(paidFigure()), kBackendMs);
    QVERIFY(shot("step9_summary"));
    QVERIFY(shotDark("step9_summary"));
    QVERIFY(openMenu(QStringLiteral("Transações")));
    QVERIFY(clickOn(QStringLiteral("pdfReportButton"), kBackendMs));
    launched().clear();
    QVERIFY(clickOn(QStringLiteral("reportGenerate"), kBackendMs));
    QTRY_VERIFY_WITH_TIMEOUT(!launched().isEmpty(), kBackendMs);
    QVERIFY(shot("step9_report"));
    const QString path = QUrl(launched().last()).toLocalFile();
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    keepText(QStringLiteral("journey_step9_report.txt"), text);
    QVERIFY2(text.contains(paidFigure()), qPrintable(text.left(2000)));
    QVERIFY2(text.contains(QStringLiteral("Carla Mendes")), qPrintable(text.left(2000)));
  }

  // Opens the list's archived records, whatever their count ("Arquivados, n").
  bool openArchived() {
    QString name;
    testing::waitOrFail(
        [&] {
          for (QWidget* w : shown<QWidget>())
            if (w->accessibleName().startsWith(QStringLiteral("Arquivados, "))) name = w->accessibleName();
          return !name.isEmpty();
        },
        kBackendMs);
    return !name.isEmpty() && clickOn(name, kBackendMs);
  }

  // Signs out from the account switcher; true once the sign-in page shows.
  bool signOut() {
    if (!clickOn(QStringLiteral("Menu do usuário"), kBackendMs)) return false;
    if (!clickOn(QStringLiteral("switchAccountRow"))) return false;
    if (!clickOn(QStringLiteral("signOutRow"), kBackendMs)) return false;
    return waitFor(QStringLiteral("emailField"), kBackendMs) != nullptr;
  }

  void signOutInAndMember() {
    QVERIFY(signOut());
    QVERIFY(typeInto(QStringLiteral("emailField"), m_email));
    QVERIFY(typeInto(QStringLiteral("passwordField"), m_password));
    QVERIFY(clickOn(QStringLiteral("signInButton")));
    QVERIFY(waitFor(QStringLiteral("sideMenu"), 4 * kBackendMs));
    // What the week made is still there: the quote, the client, the paid installment.
    QVERIFY(openMenu(QStringLiteral("Orçamento")));
    // The quote and, once step 7 ran, its run's own finalised quote are archived.
    QVERIFY(openArchived());
    QVERIFY(listShows(QStringLiteral("Carla Mendes")));
    QVERIFY(openMenu(QStringLiteral("Clientes")));
    QVERIFY(listShows(QStringLiteral("Carla Mendes")));
    const QStringList clients = rowsOf(QStringLiteral("recordList"));
    QVERIFY(openMenu(QStringLiteral("Transações")));
    QTRY_COMPARE_WITH_TIMEOUT(ledgerRowDue(QDate::currentDate()).value_or(LedgerRow{}).status,
                              QStringLiteral("Efetivado"), kBackendMs);
    QVERIFY(shot("step10_back"));

    // The member invited in the settings signs up and joins with the code.
    QVERIFY(!m_inviteCode.isEmpty());
    QVERIFY(signOut());
    QVERIFY(clickOn(QStringLiteral("createAccountButton")));
    const QString member = QStringLiteral("membro.") + m_email;
    QVERIFY(typeInto(QStringLiteral("emailField"), member));
    QVERIFY(typeInto(QStringLiteral("passwordField"), m_password));
    QVERIFY(typeInto(QStringLiteral("confirmField"), m_password));
    QVERIFY(clickOn(QStringLiteral("Aceito os termos")));
    QVERIFY(clickOn(QStringLiteral("signUpButton")));
    QVERIFY(typeInto(QStringLiteral("fullNameField"), QStringLiteral("Paulo Souza"), kBackendMs));
    QVERIFY(clickOn(QStringLiteral("inviteButton")));
    QVERIFY(typeInto(QStringLiteral("inviteCodeField"), m_inviteCode));
    QVERIFY(clickIn(QStringLiteral("InviteCodePrompt"), QStringLiteral("Entrar")));
    // The main layout, or the notice of why joining failed.
    QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("sideMenu")) || !snack().isEmpty(), 4 * kBackendMs);
    auto* menu = waitFor<screens::SideMenu>(QStringLiteral("sideMenu"), kBackendMs);
    QVERIFY2(menu, qPrintable(snack()));
    QTRY_VERIFY_WITH_TIMEOUT(menu->entry(QStringLiteral("Clientes")), kBackendMs);
    // This workspace's clients, the same the owner sees, and none of those other journeys'
    // workspaces hold (each has its own "Carla Mendes").
    QVERIFY(openMenu(QStringLiteral("Clientes")));
    QVERIFY(listShows(QStringLiteral("Carla Mendes")));
    QCOMPARE(rowsOf(QStringLiteral("recordList")), clients);
    QVERIFY(openMenu(QStringLiteral("Orçamento")));
    // The quote and, once step 7 ran, its run's own finalised quote are archived.
    QVERIFY(openArchived());
    QVERIFY(listShows(QStringLiteral("Carla Mendes")));
    QVERIFY(shot("step10_member"));
  }

  void workspaceSettings() {
    QVERIFY(clickOn(QStringLiteral("Configurações do workspace")));
    // A document header with a CNPJ and a logo.
    QVERIFY(clickOn(QStringLiteral("Novo Cabeçalho"), kBackendMs));
    QVERIFY(typeInto(QStringLiteral("Nome Interno (Identificação)"), QStringLiteral("Matriz")));
    QVERIFY(typeInto(QStringLiteral("Razão Social / Nome Fantasia"), QStringLiteral("Alves Reformas Ltda")));
    QVERIFY(typeInto(QStringLiteral("CNPJ"), QStringLiteral("11222333000181")));
    QCOMPARE(textBox(QStringLiteral("CNPJ"))->text(), QStringLiteral("11.222.333/0001-81"));
    QVERIFY(typeInto(QStringLiteral("Cidade"), QStringLiteral("Campinas")));
    QVERIFY(typeInto(QStringLiteral("Estado"), QStringLiteral("SP")));
    QVERIFY(clickOn(QStringLiteral("Alterar logo")));
    QVERIFY(clickOn(QStringLiteral("Salvar")));
    QTRY_VERIFY_WITH_TIMEOUT(!named(QStringLiteral("Novo Cabeçalho de PDF")) && !showsText("Novo Cabeçalho de PDF"),
                             kBackendMs);
    QTRY_VERIFY_WITH_TIMEOUT(!showsText(QStringLiteral("Nenhum cabeçalho cadastrado.")), kBackendMs);
    // A fee of 5 %.
    QVERIFY(clickOn(QStringLiteral("Nova Taxa")));
    QVERIFY(typeInto(QStringLiteral("Nome da taxa"), QStringLiteral("ISS")));
    QVERIFY(typeInto(QStringLiteral("Valor (%)"), QStringLiteral("5")));
    QVERIFY(clickOn(QStringLiteral("Criar")));
    QTRY_VERIFY_WITH_TIMEOUT(!showsText(QStringLiteral("Nenhuma taxa cadastrada.")), kBackendMs);
    // The hourly rate: R$ 6.000,00 over 8 h a day, 20 days a month, R$ 2.000,00 of fixed
    // costs and a 25 % margin.
    QVERIFY(typeInto(QStringLiteral("Salário Desejado (R$)"), QStringLiteral("6000")));
    QVERIFY(typeInto(QStringLiteral("Horas / dia (h)"), QStringLiteral("8")));
    QVERIFY(typeInto(QStringLiteral("Dias / mês (dias)"), QStringLiteral("20")));
    QVERIFY(typeInto(QStringLiteral("Custos Fixos Mensais (R$)"), QStringLiteral("2000")));
    QVERIFY(typeInto(QStringLiteral("Margem de Lucro (%)"), QStringLiteral("25")));
    QVERIFY(clickOn(QStringLiteral("Salvar Configuração")));
    QTRY_VERIFY_WITH_TIMEOUT(!snack().isEmpty(), kBackendMs);
    QVERIFY2(!snack().startsWith(QStringLiteral("Erro")), qPrintable(snack()));
    // An invite for the second member.
    QVERIFY(clickOn(QStringLiteral("Convidar Membro")));
    static const QRegularExpression codeShape(QStringLiteral("^[A-Z0-9]{8}$"));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          // The code dialog's own label: other labels of the page may be 8 capitals too.
          for (QWidget* box : shown<QWidget>()) {
            if (box->objectName() != QLatin1String("AppDialog")) continue;
            for (QLabel* l : box->findChildren<QLabel*>())
              if (l->isVisible() && codeShape.match(l->text()).hasMatch()) m_inviteCode = l->text();
          }
          return !m_inviteCode.isEmpty();
        }(),
        kBackendMs);
    qInfo().noquote() << "[journey]   invite code" << m_inviteCode;
    QVERIFY(shot("step2_invite"));
    QVERIFY(clickOn(QStringLiteral("Fechar")));
    QVERIFY(shot("step2_settings"));
  }
};

QTEST_MAIN(JourneyUiTest)
#include "journey_ui_test.moc"
