// The report by document field against the local backend: the modal finds the document types
// behind the ledger, groups its transactions by a relationship field of their documents, shows
// the groups as cards (opened from the keyboard) and writes the PDF, read back with poppler.
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "backend_fixture.h"
#include "shell_test_support.h"
#include "services/records/records_gateway.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/choice_dropdown.h"
#include "widgets/finance/field_report_cards.h"
#include "widgets/finance/field_report_modal.h"
#include "widgets/finance/field_report_state.h"

using namespace brivanta;
using namespace Qt::StringLiterals;
using sync_test::await;
using widgets::FieldReportCardsModel;

namespace {

// Inserts one row and returns the id the backend gave it: `select("id").single()` makes the insert
// answer with that row. A reply without a numeric id would come back as 0.
qint64 insertId(supabase::Client& c, const QString& table, const QJsonObject& values) {
  return await(c.from(table).insert(values).select("id").single()).toObject().value("id").toInteger();
}

// `document` is the id of an order in `entity_instances`, the link the report follows from a
// transaction to its document's fields. All rows share one day, so dates play no part in telling
// them apart.
TransactionRow tx(qint64 id, TransactionType type, qint64 cents, qint64 document, const QString& description) {
  TransactionRow t;
  t.id = id;
  t.type = type;
  t.amountCents = cents;
  t.dueDate = QDate(2025, 3, 10);
  t.releaseDate = t.dueDate;
  t.sourceDocumentId = document;
  t.description = description;
  return t;
}

}  // namespace

// The records are seeded once in `initTestCase`. Both tests then only read the ledger and the
// field id and open a window, gateway and modal of their own, so neither needs the other to have
// run.
class FieldReportModalUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // Holds the signed-in client; each test's gateway is handed its raw pointer.
  sync_test::User m_user;
  QList<TransactionRow> m_ledger;
  qint64 m_clientField = 0;

 private slots:
  void initTestCase() {
    SYNC_REQUIRE_BACKEND(backend);
    m_backend = backend;
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    m_user = await(sync_test::signUp(*m_backend));
    const QString ws = await(sync_test::createWorkspace(m_user, "Oficina Campo"));
    supabase::Client& c = *m_user.client;
    // Comes first because its id is needed twice below: as the template of the client records and
    // as the target of the orders' relationship field.
    const qint64 clients =
        insertId(c, "custom_entities", {{"workspace_id", ws}, {"name", "Clientes"}, {"template_type", "entidade"}});
    // Ana's record holds only her name, while João's has two further values, so only his group has
    // extra fields to show.
    const qint64 ana =
        insertId(c, "entity_instances",
                 {{"workspace_id", ws}, {"template_id", clients}, {"field_values", QJsonArray{"Ana Lima"}}});
    const qint64 joao = insertId(
        c, "entity_instances",
        {{"workspace_id", ws}, {"template_id", clients}, {"field_values", QJsonArray{"João Souza", "Recife", "PE"}}});
    const qint64 orders = insertId(
        c, "custom_entities", {{"workspace_id", ws}, {"name", "Ordem de Serviço"}, {"template_type", "documento"}});
    // The two fields are created in the order in which each order lists its values, client first
    // and status second, as `field_values` is a plain array without field names.
    m_clientField = insertId(c, "custom_fields",
                             {{"entity_id", orders},
                              {"name", "Cliente"},
                              {"type", "relacionamento"},
                              {"selection_type", "unica"},
                              {"referenced_entity_id", clients}});
    insertId(c, "custom_fields",
             {{"entity_id", orders}, {"name", "Situação"}, {"type", "selecao"}, {"options", QJsonArray{"Aberta"}}});
    // An order stores its client as the record's id in text form, not as a name, so the labels
    // "Ana Lima" and "João Souza" can only come from looking up the linked records.
    auto order = [&](qint64 client) {
      return insertId(c, "entity_instances",
                      {{"workspace_id", ws},
                       {"template_id", orders},
                       {"field_values", QJsonArray{QString::number(client), "Aberta"}}});
    };
    // João has two orders, so grouping by client must merge documents: three orders give two
    // groups.
    const qint64 os1 = order(ana), os2 = order(joao), os3 = order(joao);
    m_ledger = {tx(1, TransactionType::entrada, 150000, os1, "Revisão"),
                tx(2, TransactionType::entrada, 80000, os2, "Troca de óleo"),
                tx(3, TransactionType::saida, 12050, os3, "Peças"),
                tx(4, TransactionType::entrada, 999, os3, "Ajuste")};
  }

  // The drop-downs open with nothing chosen and "Gerar Relatório" off; a type and a field
  // chosen by clicks turn it on, and a click on it runs the report.
  void choicesByClicksEnableTheRun() {
    QWidget window;
    theme::AppTheme::applyTo(&window, theme::AppTheme::light());
    window.resize(900, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecordsGateway records(m_user.client.get());
    widgets::FieldReportModal* modal =
        widgets::FieldReportModal::open(&window, m_ledger, u"Oficina Campo"_s, std::nullopt, &records);
    FieldReportState* state = modal->state();
    // The document types arrive asynchronously from the backend; this keeps the event loop running
    // until they are in.
    QTRY_VERIFY_WITH_TIMEOUT(!state->loadingTemplates(), 15000);
    // Starts from any button and moves to the one with the right text. If none matches, the check
    // after the loop fails on the text, or on null if there is no button at all.
    auto* run = modal->findChild<widgets::AppButton*>();
    for (auto* b : modal->findChildren<widgets::AppButton*>())
      if (b->text() == u"Gerar Relatório"_s) run = b;
    QVERIFY(run && run->text() == u"Gerar Relatório"_s);
    QTRY_VERIFY(modal->findChild<widgets::ChoiceDropdown*>("fieldReportTypes")->isVisible());
    auto* types = modal->findChild<widgets::ChoiceDropdown*>("fieldReportTypes");
    // Nothing is preselected, even though the ledger leads to a single document type.
    QCOMPARE(types->currentIndex(), -1);
    QVERIFY(!run->isEnabled());

    // Picks the entry starting with `text` from the drop-down's menu, by clicks.
    auto choose = [](widgets::ChoiceDropdown* dropdown, const QString& text) {
      QTest::mouseClick(dropdown, Qt::LeftButton, {}, dropdown->rect().center());
      QMenu* menu = nullptr;
      // The menu is fetched again on every retry, so a null result just after the click is
      // tolerated.
      QTRY_VERIFY((menu = dropdown->choicesMenu()) && menu->isVisible());
      QAction* entry = nullptr;
      // Matching by prefix accepts entries that carry more text after the name; if several match,
      // the last one is taken.
      for (QAction* a : menu->actions())
        if (a->text().startsWith(text)) entry = a;
      QVERIFY(entry);
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
      // An open popup would take the next click, so the menu must be gone before the caller goes
      // on.
      QTRY_VERIFY(!menu->isVisible());
    };
    choose(types, u"Ordem de Serviço"_s);
    QTRY_VERIFY(state->selectedTemplate());
    widgets::ChoiceDropdown* fields = nullptr;
    // Looked up afresh on each try, as the field drop-down may not be there until a type has been
    // chosen.
    QTRY_VERIFY((fields = modal->findChild<widgets::ChoiceDropdown*>("fieldReportFields")) && fields->isVisible());
    QCOMPARE(fields->currentIndex(), -1);
    QVERIFY(!run->isEnabled());
    choose(fields, u"Cliente"_s);
    QTRY_VERIFY(run->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton, {}, run->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(state->step() == FieldReportState::Step::Results, 15000);
    QCOMPARE(state->result().groups.size(), 2);
  }

  // Drives the state object directly instead of clicking, then checks the figures, the cards and
  // the PDF. The PDF goes to a temporary folder that is removed when the test ends.
  void groupsAndPdf() {
    QTemporaryDir documents;
    QWidget window;
    theme::AppTheme::applyTo(&window, theme::AppTheme::light());
    window.resize(900, 760);
    window.show();
    RecordsGateway records(m_user.client.get());
    widgets::FieldReportModal* modal =
        widgets::FieldReportModal::open(&window, m_ledger, u"Oficina Campo"_s, std::nullopt, &records);
    FieldReportState* state = modal->state();
    state->setDocumentsDir(documents.path());
    QTRY_VERIFY_WITH_TIMEOUT(!state->loadingTemplates(), 15000);
    // All three orders are of one type; "Clientes" is not offered, since no transaction points at
    // a client record.
    QCOMPARE(state->templates().size(), 1);
    state->selectTemplate(0);
    // Both the relationship field and the selection field can be grouped by.
    QCOMPARE(state->groupableFields().size(), 2);
    state->selectField(m_clientField);
    QVERIFY(state->canRun());
    state->run();
    QTRY_VERIFY_WITH_TIMEOUT(state->step() == FieldReportState::Step::Results, 15000);
    QVERIFY2(state->errorText().isEmpty(), qPrintable(state->errorText()));

    // By income plus expense, largest first: Ana's order (1.500,00 in), then João's two
    // (800,00 + 9,99 in, 120,50 out), whose client record's other values are its chips.
    const auto& groups = state->result().groups;
    // Expense adds to a group's weight instead of reducing it: João's 80999 + 12050 = 93049 cents
    // still rank below Ana's 150000.
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[0].label, u"Ana Lima"_s);
    QCOMPARE(groups[1].label, u"João Souza"_s);
    QCOMPARE(groups[1].totalEntrada(), 80999);
    QCOMPARE(groups[1].totalSaida(), 12050);
    QCOMPARE(groups[1].extraFields(), (QStringList{u"Recife"_s, u"PE"_s}));
    QCOMPARE(state->result().transactionCount, 4);

    auto* view = modal->findChild<widgets::FieldReportCardsView*>("fieldReportGroups");
    QVERIFY(view);
    QTRY_VERIFY(view->isVisible());
    FieldReportCardsModel* cards = view->cards();
    // No note row here, as each order names a single client.
    QCOMPARE(cards->rowCount(), 3);  // the summary and two cards
    view->setFocus();
    // Row 0 is the summary and row 1 is Ana's card, so row 2 is João's, group 1. Opening it adds
    // his three transactions: 3 + 3 = 6 rows, the first of them at row 3.
    view->setCurrentIndex(cards->index(2));
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(cards->isExpanded(1));
    QCOMPARE(cards->rowCount(), 6);
    QVERIFY(cards->index(3).data(Qt::AccessibleTextRole).toString().contains(u"Troca de óleo"_s));
    QVERIFY(shelltest::saveShot(&window, "field_report_modal_results"));

    // "Voltar" and the same run again: fresh cards, all closed.
    state->back();
    // Runs without choosing again, so the type and field must have outlived the step back. Had
    // João's card stayed open, the count would be 6 rather than 3.
    state->run();
    QTRY_VERIFY_WITH_TIMEOUT(state->step() == FieldReportState::Step::Results, 15000);
    QTRY_COMPARE(cards->rowCount(), 3);

    // The PDF is searched for "Troca de óleo" below, a transaction's own description, so the
    // transactions have to be included.
    state->setIncludeTransactions(true);
    state->generatePdf();
    // Not generating is also true before the work starts, so the written path is awaited as well.
    QTRY_VERIFY_WITH_TIMEOUT(!state->generatingPdf() && !state->lastWrittenPath().isEmpty(), 20000);
    QVERIFY(QFileInfo(state->lastWrittenPath()).fileName().startsWith(u"relatorio_campo_cliente_"_s));
    QProcess text;
    // The final "-" sends the text to standard output, and `-layout` keeps words that share a line
    // on the page together. The tool must be installed: if it can't start, the wait below returns
    // false and the test fails.
    text.start("pdftotext", {"-layout", state->lastWrittenPath(), "-"});
    QVERIFY(text.waitForFinished(30000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& expected : {u"Relatório por Campo de Documento"_s, u"Ana Lima"_s, u"João Souza"_s, u"Recife"_s,
                                    u"Troca de óleo"_s, u"2 grupos · 4 lançamentos"_s, u"Página 1 de 1"_s})
      QVERIFY2(pdf.contains(expected), qPrintable(expected));
  }
};

QTEST_MAIN(FieldReportModalUiTest)
#include "field_report_modal_ui_test.moc"
