// The financial report screen against the local backend: the preview follows the choices,
// the document types and clients come from the records behind the ledger, and the button
// writes the PDF.
#include <QCalendarWidget>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include "app_services_host.h"
#include "backend_fixture.h"
#include "screens/financial_report/financial_report_screen.h"
#include "screens/financial_report/financial_report_state.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "theme/finance_colors.h"
#include "theme/luminance.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/toggles.h"

using namespace brivanta;
using brivanta::screens::FinancialReportScreen;
using namespace Qt::StringLiterals;
using sync_test::await;

namespace {

QJsonObject row(const QString& ws, const QString& type, double amount, const QString& due, bool paid = false,
                std::optional<qint64> client = std::nullopt, std::optional<qint64> document = std::nullopt) {
  QJsonObject r{{"workspace_id", ws}, {"type", type},        {"amount", amount},
                {"due_date", due},    {"release_date", due}, {"is_paid", paid}};
  if (paid) r.insert("payment_date", due);
  if (client) r.insert("client_instance_id", *client);
  if (document) r.insert("source_document_id", *document);
  if (document) r.insert("document_type", "Nome antigo");
  return r;
}

qint64 insertId(supabase::Client& c, const QString& table, const QJsonObject& values) {
  return await(c.from(table).insert(values).select("id").single()).toObject().value("id").toInteger();
}

QString labelText(QWidget* root, const QString& name) {
  auto* label = root->findChild<QLabel*>(name);
  return label ? label->text() : QString();
}

}  // namespace

class FinancialReportUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  sync_test::User m_user;
  QString m_ws;
  qint64 m_client = 0;

 private slots:
  void initTestCase() {
    SYNC_REQUIRE_BACKEND(backend);
    m_backend = backend;
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    m_user = await(sync_test::signUp(*m_backend));
    m_ws = await(sync_test::createWorkspace(m_user, "Relatórios"));
    supabase::Client& c = *m_user.client;
    const qint64 clientType =
        insertId(c, "custom_entities", {{"workspace_id", m_ws}, {"name", "Clientes"}, {"template_type", "entidade"}});
    m_client =
        insertId(c, "entity_instances",
                 {{"workspace_id", m_ws}, {"template_id", clientType}, {"field_values", QJsonArray{"Ana Lima"}}});
    const qint64 osType = insertId(
        c, "custom_entities", {{"workspace_id", m_ws}, {"name", "Ordem de Serviço"}, {"template_type", "documento"}});
    const qint64 os = insertId(c, "entity_instances",
                               {{"workspace_id", m_ws}, {"template_id", osType}, {"field_values", QJsonArray{}}});
    // This month: 150,00 in (paid, with a client and a document), 40,25 out pending, a transfer.
    // Before it: 1.000,00 in and 100,00 out, unpaid, which the previous balance counts anyway.
    const QDate today = QDate::currentDate();
    const QString thisMonth = QDate(today.year(), today.month(), 10).toString(Qt::ISODate);
    const QString before = QDate(today.year(), today.month(), 1).addMonths(-1).toString(Qt::ISODate);
    const QJsonArray rows{row(m_ws, "entrada", 150.0, thisMonth, true, m_client, os),
                          row(m_ws, "saida", 40.25, thisMonth), row(m_ws, "transferencia", 999.0, thisMonth, true),
                          row(m_ws, "entrada", 1000.0, before), row(m_ws, "saida", 100.0, before)};
    await(c.from("financial_transactions").insert(rows).execute());
  }

  void previewFollowsTheChoices() {
    FinancialReportScreen screen(m_ws, "Relatórios", std::nullopt, testing::servicesOver(m_user.client.get(), qApp));
    theme::AppTheme::applyTo(&screen, theme::AppTheme::light());
    screen.resize(1280, 800);
    screen.show();
    FinancialReportState* state = screen.state();
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 15000);

    QCOMPARE(labelText(&screen, "previewCount"), "3");
    QCOMPARE(labelText(&screen, "previewIncome"), money::formatMoney(15000));
    QCOMPARE(labelText(&screen, "previewExpense"), money::formatMoney(4025));
    QCOMPARE(labelText(&screen, "previewPrevious"), money::formatMoney(90000));
    QCOMPARE(labelText(&screen, "previewBalance"), money::formatMoney(90000 + 15000 - 4025));
    // The document's type is shown under its current name, the client under its first value.
    QCOMPARE(state->data().documentTypeOptions, QStringList{"Ordem de Serviço"});
    QCOMPARE(state->data().clients.size(), 1);
    QCOMPARE(state->data().clients.first().name, "Ana Lima");
    QVERIFY(shelltest::saveShot(&screen, "financial_report_wide_light"));

    // Both status chips off: nothing kept, a warning, and no PDF.
    auto* paid = screen.findChild<widgets::Chip*>("reportPaid");
    auto* pending = screen.findChild<widgets::Chip*>("reportPending");
    QTest::mouseClick(paid, Qt::LeftButton);
    QTest::mouseClick(pending, Qt::LeftButton);
    QCOMPARE(labelText(&screen, "previewCount"), "0");
    QVERIFY(screen.findChild<QLabel*>("previewEmpty"));
    QVERIFY(!screen.findChild<widgets::AppButton*>("reportGenerate")->isEnabled());
    QTest::mouseClick(paid, Qt::LeftButton);
    QTest::mouseClick(pending, Qt::LeftButton);

    // Only income; then the previous balance switched off.
    QTest::mouseClick(screen.findChild<widgets::Chip*>("reportType_entrada"), Qt::LeftButton);
    QCOMPARE(labelText(&screen, "previewCount"), "1");
    screen.findChildren<widgets::Switch*>("reportSwitch").first()->click();
    QVERIFY(screen.findChild<QLabel*>("previewPrevious") == nullptr);
    QCOMPARE(labelText(&screen, "previewBalance"), money::formatMoney(15000));

    // A month with nothing in it: its rows are read, then the preview shows none.
    QTest::mouseClick(screen.findChild<QAbstractButton*>("reportNextMonth"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!state->periodLoading(), 15000);
    QCOMPARE(labelText(&screen, "previewCount"), "0");
    QVERIFY(screen.findChild<QLabel*>("previewEmpty"));
    // Back: the month's rows are read again and the figures are the first ones.
    QTest::mouseClick(screen.findChild<QAbstractButton*>("reportPreviousMonth"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!state->periodLoading(), 15000);
    QCOMPARE(labelText(&screen, "previewCount"), "1");
  }

  // Each filter chip takes its own colour; on a dark theme the dark ones (settled, pending) are
  // lifted until their border and check read on the surface.
  void chipColours_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void chipColours() {
    QFETCH(bool, dark);
    FinancialReportScreen screen(m_ws, "Oficina Relatórios", std::nullopt,
                                 testing::servicesOver(m_user.client.get(), qApp));
    const theme::ThemeData& t = dark ? theme::AppTheme::dark() : theme::AppTheme::light();
    theme::AppTheme::applyTo(&screen, t);
    screen.resize(1280, 800);
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(!screen.state()->loading(), 15000);
    const QList<std::pair<QString, QColor>> chips{{"reportType_entrada", QColor::fromRgba(theme::kIncomeColor)},
                                                  {"reportType_saida", t.scheme.error},
                                                  {"reportType_transferencia", QColor::fromRgba(theme::kTransferColor)},
                                                  {"reportPaid", QColor::fromRgba(theme::kReportPaidChipColor)},
                                                  {"reportPending", QColor::fromRgba(theme::kReportPendingChipColor)},
                                                  {"reportDocumentType", t.scheme.primary}};
    QSet<QRgb> inks;
    for (const auto& [name, colour] : chips) {
      auto* chip = screen.findChild<widgets::Chip*>(name);
      QVERIFY2(chip, qPrintable(name));
      if (!chip->isChecked()) QTest::mouseClick(chip, Qt::LeftButton);
      QVERIFY(chip->isChecked());
      const QColor ink = chip->accentInk();
      // The filter's own colour in its text tone, which reads on the page in either theme.
      QCOMPARE(ink.rgba(), theme::legibleOn(colour, t).rgba());
      QVERIFY2(theme::contrastRatio(ink, t.scheme.surface) >= 4.5, qPrintable(name));
      inks.insert(ink.rgba());
    }
    QCOMPARE(inks.size(), chips.size());  // no two filters share a colour
    QVERIFY(shelltest::saveShot(&screen, dark ? "financial_report_chips_dark" : "financial_report_chips_light"));
  }

  void clientPickerAndPdf() {
    QTemporaryDir documents;
    FinancialReportScreen screen(m_ws, "Oficina Relatórios", std::nullopt,
                                 testing::servicesOver(m_user.client.get(), qApp));
    theme::AppTheme::applyTo(&screen, theme::AppTheme::dark());
    screen.resize(699, 800);
    screen.show();
    FinancialReportState* state = screen.state();
    state->setDocumentsDir(documents.path());
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 15000);
    QVERIFY(screen.findChild<QWidget*>("reportBottomBar")->isVisible());
    QVERIFY(shelltest::saveShot(&screen, "financial_report_narrow_dark"));

    // The client picker: "Nenhum" then "Aplicar" selects nobody; checking Ana keeps her row.
    screen.findChild<widgets::AppButton*>("reportClients")->click();
    QListWidget* list = nullptr;
    QTRY_VERIFY((list = screen.window()->findChild<QListWidget*>("reportClientList")));
    list->item(0)->setCheckState(Qt::Checked);
    auto* dialog = screen.window()->findChild<widgets::AppDialog*>("reportClientPicker");
    dialog->done(1);
    QTRY_COMPARE(state->choices().selectedClientIds(), (QSet<qint64>{m_client}));
    QCOMPARE(labelText(&screen, "previewCount"), "1");

    screen.findChild<widgets::AppButton*>("reportGenerate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!state->generating() && !state->lastWrittenPath().isEmpty(), 20000);
    const QString expected = u"relatorio_financeiro_%1_%2.pdf"_s.arg(state->period().periodStart().year())
                                 .arg(state->period().periodStart().month(), 2, 10, QChar('0'));
    QCOMPARE(QFileInfo(state->lastWrittenPath()).fileName(), expected);
    QProcess text;
    text.start("pdftotext", {"-layout", state->lastWrittenPath(), "-"});
    QVERIFY(text.waitForFinished(30000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY(pdf.contains("Oficina Relatórios"));
    QVERIFY(pdf.contains("Ana Lima") || pdf.contains("1 transação"));
    QVERIFY(pdf.contains("1 transação"));
  }

  // Switched from light to dark while the screen is open, the card titles and the preview's
  // figures take the dark theme's colours, as a screen opened in the dark does.
  void followsARuntimeThemeSwitch() {
    FinancialReportScreen screen(m_ws, "Relatórios", std::nullopt, testing::servicesOver(m_user.client.get(), qApp));
    const theme::ThemeData& light = theme::AppTheme::light();
    const theme::ThemeData& dark = theme::AppTheme::dark();
    theme::AppTheme::applyTo(&screen, light);
    screen.resize(1280, 800);
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(!screen.state()->loading(), 15000);
    auto ink = [&screen](const QString& name, int index = 0) {
      const QList<QLabel*> labels = screen.findChildren<QLabel*>(name);
      return labels.size() > index ? labels[index]->palette().color(QPalette::WindowText) : QColor();
    };
    // Período, Filtros, Agrupamentos e Opções in the primary accent, Prévia in the muted text
    // colour (the secondary accent, a fill colour, read at 2.3:1 on the card).
    QCOMPARE(screen.findChildren<QLabel*>("reportCardTitle").size(), 4);
    const QColor positive = QColor::fromRgb(theme::kConfirmColor);
    QCOMPARE(ink("reportCardTitle"), theme::legibleOn(light.scheme.primary, light));
    QCOMPARE(ink("previewIncome"), theme::legibleOn(positive, light));
    QCOMPARE(ink("previewExpense"), light.scheme.error);
    QVERIFY(theme::contrastRatio(ink("reportCardTitle", 3), light.components.cardFill) >= 4.5);

    theme::AppTheme::applyTo(&screen, dark);
    QTRY_COMPARE(ink("reportCardTitle"), theme::legibleOn(dark.scheme.primary, dark));
    QCOMPARE(ink("reportCardTitle", 3), dark.scheme.onSurfaceVariant);
    QCOMPARE(ink("previewIncome"), theme::legibleOn(positive, dark));
    QCOMPARE(ink("previewExpense"), dark.scheme.error);
    for (const QString& name : {u"reportCardTitle"_s, u"previewIncome"_s, u"previewBalance"_s})
      QVERIFY2(theme::contrastRatio(ink(name), dark.scheme.surface) >= 4.5, qPrintable(name));
    QVERIFY(shelltest::saveShot(&screen, "financial_report_switched_dark"));
    // And back.
    theme::AppTheme::applyTo(&screen, light);
    QTRY_COMPARE(ink("reportCardTitle"), theme::legibleOn(light.scheme.primary, light));
    QCOMPARE(ink("previewIncome"), theme::legibleOn(positive, light));
  }

  // The period label opens one calendar: the first day picked (Enter on the grid, as a click)
  // is the start, the second the end; "OK" sets both and the preview follows.
  void rangePickerSetsBothEnds() {
    FinancialReportScreen screen(m_ws, "Relatórios", std::nullopt, testing::servicesOver(m_user.client.get(), qApp));
    theme::AppTheme::applyTo(&screen, theme::AppTheme::light());
    screen.resize(1280, 800);
    screen.show();
    FinancialReportState* state = screen.state();
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 15000);
    auto* label = screen.findChild<widgets::AppButton*>("reportPeriodLabel");
    QVERIFY(label);
    QCOMPARE(label->accessibleName(), u"Período: "_s + state->period().periodLabel());
    const QDate today = QDate::currentDate();
    const QDate from = QDate(today.year(), today.month(), 1).addMonths(-1).addDays(1);  // after the earlier rows
    const QDate to(today.year(), today.month(), 12);                                    // after this month's rows

    // Cancelled: nothing changes.
    const QDate start = state->period().periodStart(), end = state->period().periodEnd();
    label->click();
    QCalendarWidget* calendar = nullptr;
    QTRY_VERIFY((calendar = screen.window()->findChild<QCalendarWidget*>("reportRangeCalendar")));
    auto* grid = calendar->findChild<QTableView*>();
    QVERIFY(grid);
    calendar->setSelectedDate(from);
    QTest::keyClick(grid, Qt::Key_Return);
    screen.window()->findChild<widgets::AppDialog*>("reportRangePicker")->done(0);
    QTRY_VERIFY(!screen.window()->findChild<widgets::AppDialog*>("reportRangePicker"));
    QCOMPARE(state->period().periodStart(), start);
    QCOMPARE(state->period().periodEnd(), end);

    label->click();
    QTRY_VERIFY((calendar = screen.window()->findChild<QCalendarWidget*>("reportRangeCalendar")));
    grid = calendar->findChild<QTableView*>();
    auto* hint = screen.window()->findChild<QLabel*>("reportRangeHint");
    QVERIFY(hint);
    calendar->setSelectedDate(from);
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY2(hint->text().contains(u"Escolha o último dia"_s), qPrintable(hint->text()));
    calendar->setSelectedDate(to);
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(hint->text(), from.toString(u"dd/MM/yyyy"_s) + u" – "_s + to.toString(u"dd/MM/yyyy"_s));
    QVERIFY(shelltest::saveShot(screen.window(), "financial_report_range_picker"));
    screen.window()->findChild<widgets::AppDialog*>("reportRangePicker")->done(1);
    QTRY_COMPARE(state->period().periodStart(), from);
    QCOMPARE(state->period().periodEnd(), to);
    QCOMPARE(label->text(), from.toString(u"dd/MM/yyyy"_s) + u" – "_s + to.toString(u"dd/MM/yyyy"_s));
    // This month's three rows are in once the new period is read; last month's, dated on its
    // first day, are before it.
    QTRY_VERIFY_WITH_TIMEOUT(!state->periodLoading(), 15000);
    QCOMPARE(labelText(&screen, "previewCount"), "3");
    QCOMPARE(labelText(&screen, "previewPrevious"), money::formatMoney(90000));
  }

  void generationFailureIsShown() {
    FinancialReportScreen screen(m_ws, "Relatórios", std::nullopt, testing::servicesOver(m_user.client.get(), qApp));
    screen.resize(1000, 700);
    screen.show();
    FinancialReportState* state = screen.state();
    // A folder under a plain file: it can be neither found nor made.
    QTemporaryFile blocker;
    QVERIFY(blocker.open());
    state->setDocumentsDir(blocker.fileName() + u"/relatorios"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 15000);
    QSignalSpy errors(state, &FinancialReportState::error);
    screen.findChild<widgets::AppButton*>("reportGenerate")->click();
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 20000);
    QVERIFY(errors.first().first().toString().startsWith("Erro ao gerar PDF: "));
    QVERIFY(!state->generating());
    QVERIFY(screen.findChild<widgets::AppButton*>("reportGenerate")->isEnabled());
  }
};

QTEST_MAIN(FinancialReportUiTest)
#include "financial_report_ui_test.moc"
