// The rules behind the template editor, the run panel and the kanban board that need no
// backend: column widths, lane colours and lanes, card titles and ages, which source fields
// may fill a linked field, option translation maps, and the step a run panel shows.
#include <QtTest>

#include "screens/workflows/field_mapping_logic.h"
#include "screens/workflows/kanban_board_logic.h"
#include "screens/workflows/workflow_run_state.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::workflows;

namespace {

// Builds a field row with just the members the rules under test look at. Selection kind and
// referenced type default to absent, so a plain call such as field(1, FieldType::texto) describes
// a non-relationship field; passing {} in either place also means absent, which lets a caller
// reach the name argument.
CustomFieldRow field(qint64 id, FieldType type, std::optional<QString> selection = std::nullopt,
                    std::optional<qint64> referenced = std::nullopt, QString name = QStringLiteral("Campo")) {
  CustomFieldRow f;
  f.id = id;
  f.name = name;
  f.type = type;
  f.selectionType = selection;
  f.referencedEntityId = referenced;
  return f;
}

// Builds an execution whose document ids run upwards from 1000, so run(1, 1, 3) holds 1000, 1001
// and 1002. Ids repeat between runs built here; a test that mixes several runs must overwrite
// them. The current step is not checked against the number of documents, which lets tests set it
// out of range on purpose.
WorkflowExecutionRow run(qint64 id, int current, int documents) {
  WorkflowExecutionRow r;
  r.id = id;
  r.currentStepIndex = current;
  for (int i = 0; i < documents; ++i) r.documentInstanceIds << 1000 + i;
  return r;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row. The names given to QFETCH must match
// the addColumn names, and the values in a row must follow the column order and types. No test
// depends on state left by another.
class WorkflowRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void columnWidths_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<QList<int>>("lanes");
    QTest::addColumn<double>("archive");
    QTest::addColumn<double>("lane");
    // The space left after the fixed parts is shared by all lanes of all steps: 1400 - 68 - 24 -
    // 280 - 4 = 1024, and 1024 / 6 is about 170.67, inside the 150 to 230 limits.
    QTest::newRow("1400, two steps of three") << 1400.0 << QList<int>{3, 3} << 280.0 << (1400.0 - 68 - 24 - 280 - 4) / 6;
    // The same sum gives 624 / 6 = 104, so the lower limit of 150 wins and the columns together
    // become wider than the given width.
    QTest::newRow("1000 clamps to 150") << 1000.0 << QList<int>{3, 3} << 280.0 << 150.0;
    // Here the share would be 1624 / 6, about 270.67, and the upper limit of 230 applies.
    QTest::newRow("2000 clamps to 230") << 2000.0 << QList<int>{3, 3} << 280.0 << 230.0;
    QTest::newRow("520 archive 260") << 520.0 << QList<int>{3, 3} << 260.0 << 150.0;
    QTest::newRow("500 archive w-24 clamped") << 500.0 << QList<int>{3, 3} << 260.0 << 150.0;
    // The archive column stops shrinking at 200, even though almost nothing is then left for the
    // single lane, which still gets its 150.
    QTest::newRow("210 archive floor") << 210.0 << QList<int>{3} << 200.0 << 150.0;
    // With no lanes there is nothing to divide by; the lane width is expected to be the upper
    // limit and the list of step widths empty.
    QTest::newRow("no lanes") << 1400.0 << QList<int>{} << 280.0 << 230.0;
  }
  void columnWidths() {
    QFETCH(double, width);
    QFETCH(QList<int>, lanes);
    QFETCH(double, archive);
    QFETCH(double, lane);
    const kanban::ColumnWidths w = kanban::computeColumnWidths(width, lanes);
    QCOMPARE(w.archiveWidth, archive);
    QVERIFY(qAbs(w.laneWidth - lane) < 0.01);
    // QCOMPARE leaves the test on failure, so the loop below can't index past the end of
    // stepWidths.
    QCOMPARE(w.stepWidths.size(), lanes.size());
    // A step is as wide as its lanes, plus a gap of 8 between neighbours and 18 around them: three
    // lanes of 150 make 3 * 150 + 2 * 8 + 18 = 484.
    for (int i = 0; i < lanes.size(); ++i)
      QVERIFY(qAbs(w.stepWidths.at(i) - (lanes.at(i) * w.laneWidth + (lanes.at(i) - 1) * 8 + 18)) < 0.01);
  }

  void laneColours_data() {
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("with #") << std::optional<QString>("#3B82F6") << QRgb(0xFF3B82F6);
    QTest::newRow("without #") << std::optional<QString>("3B82F6") << QRgb(0xFF3B82F6);
    QTest::newRow("lower case") << std::optional<QString>("#10b981") << QRgb(0xFF10B981);
    // QColor itself would read the three-digit form as a colour, but the rule takes exactly six
    // hex digits, with or without the #. Any other text gets the grey fallback.
    QTest::newRow("three digits") << std::optional<QString>("#3B8") << QRgb(0xFF64748B);
    QTest::newRow("not hex") << std::optional<QString>("#3B82FG") << QRgb(0xFF64748B);
    QTest::newRow("empty") << std::optional<QString>("") << QRgb(0xFF64748B);
    QTest::newRow("absent") << std::optional<QString>() << QRgb(0xFF64748B);
    // Refused as well, so a stored colour can't bring its own alpha; every expected value is fully
    // opaque.
    QTest::newRow("eight digits") << std::optional<QString>("#FF3B82F6") << QRgb(0xFF64748B);
  }
  void laneColours() {
    QFETCH(std::optional<QString>, text);
    QFETCH(QRgb, colour);
    // rgba() keeps the alpha byte, so a result that was not opaque would fail here too.
    QCOMPARE(kanban::laneColor(text).rgba(), colour);
  }

  void lanes_data() {
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<std::optional<QString>>("status");
    QTest::addColumn<QString>("lane");
    const QStringList three{"Não iniciado", "Em andamento", "Concluído"};
    QTest::newRow("named") << three << std::optional<QString>("Em andamento") << "Em andamento";
    // A card whose status matches no lane still has to appear somewhere, so it lands in the first
    // lane instead of vanishing from the board.
    QTest::newRow("unknown goes first") << three << std::optional<QString>("Perdido") << "Não iniciado";
    QTest::newRow("case matters") << three << std::optional<QString>("em andamento") << "Não iniciado";
    QTest::newRow("no status") << three << std::optional<QString>() << "Não iniciado";
    // With no lanes at all there is no first one to fall back on, and the answer is an empty text,
    // even though the card has a status.
    QTest::newRow("no statuses") << QStringList{} << std::optional<QString>("Em andamento") << "";
  }
  void lanes() {
    QFETCH(QStringList, statuses);
    QFETCH(std::optional<QString>, status);
    QFETCH(QString, lane);
    QList<DocumentStatusRow> list;
    // The second member follows the position in the list, so "first" means the same by either
    // measure.
    for (int i = 0; i < statuses.size(); ++i) list << DocumentStatusRow{statuses.at(i), i, std::nullopt};
    QCOMPARE(kanban::laneFor(list, status), lane);
  }

  void cardsAndAges() {
    WorkflowExecutionRow r = run(42, 0, 2);
    // Without a number passed in, the title uses the execution's own id; the later calls pass 7
    // and it takes the place of 42.
    QCOMPARE(kanban::cardTitle(r, std::nullopt), "#42 - Desconhecido");
    // An empty client name must read the same as one that was never set.
    r.clientName = QString();
    QCOMPARE(kanban::cardTitle(r, 7), "#7 - Desconhecido");
    r.clientName = "Maria Souza";
    QCOMPARE(kanban::cardTitle(r, 7), "#7 - Maria Souza");
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0));
    // Age counts full 24-hour periods, not calendar days: 23 hours before noon is already
    // yesterday, yet gives 0, and 36 hours gives 1.
    QCOMPARE(kanban::ageInDays(now.addSecs(-23 * 3600), now), 0);
    QCOMPARE(kanban::ageInDays(now.addSecs(-36 * 3600), now), 1);
    QCOMPARE(kanban::ageInDays(now.addDays(-10), now), 10);
    // An invalid start time counts as age 0.
    QCOMPARE(kanban::ageInDays(QDateTime(), now), 0);
  }

  void laneAcceptsUpToOneStepAhead() {
    const WorkflowExecutionRow r = run(1, 1, 4);
    QList<bool> accepted;
    // With the current step at 1, a card may go back to 0, stay at 1 or advance to 2, but not skip
    // ahead to 3.
    for (int step = 0; step < 4; ++step) accepted << kanban::laneAccepts(step, r);
    QCOMPARE(accepted, (QList<bool>{true, true, true, false}));
  }

  void documentsToReadOnceEach() {
    WorkflowExecutionRow a = run(1, 1, 3);
    WorkflowExecutionRow b = run(2, 5, 3);  // current step beyond its documents: only the first
    // Distinct ids are needed here, since run() would give all three executions the same ones and
    // the expected list could not show which run each came from.
    b.documentInstanceIds = {2000, 2001, 2002};
    WorkflowExecutionRow archived = run(3, 2, 3);
    archived.documentInstanceIds = {3000, 3001, 3002};
    // An active run contributes its first document and the one of its current step, so a gives
    // 1000 and 1001. An archived run contributes only its first, 3000, although its current step 2
    // does have a document.
    QCOMPARE(kanban::documentsToRead({a, b}, {archived}), (QList<qint64>{1000, 1001, 2000, 3000}));
    // Current step 5 is outside b's three documents, so the total comes from the first one. That
    // is the same document already read for b, which is why documentsToRead lists 2000 once.
    QCOMPARE(kanban::totalDocument(b), std::optional<qint64>(2000));
    QCOMPARE(kanban::totalDocument(a), std::optional<qint64>(1001));
    QCOMPARE(kanban::totalDocument(run(4, 0, 0)), std::nullopt);
  }

  void compatibility_data() {
    QTest::addColumn<CustomFieldRow>("source");
    QTest::addColumn<CustomFieldRow>("target");
    QTest::addColumn<bool>("offered");
    const auto rel = [](qint64 id, std::optional<QString> sel, std::optional<qint64> ref) {
      return field(id, FieldType::relacionamento, sel, ref);
    };
    QTest::newRow("same kind") << field(1, FieldType::texto) << field(9, FieldType::texto) << true;
    QTest::newRow("other kind") << field(1, FieldType::texto) << field(9, FieldType::numerico) << false;
    // Matching kinds are not enough: a source with id 0 has no stored id a link could point to.
    QTest::newRow("unsaved source") << field(0, FieldType::data) << field(9, FieldType::data) << false;
    // For selection fields the single or multiple setting does not have to match, unlike for
    // relationships below.
    QTest::newRow("single selection fills multiple")
        << field(1, FieldType::selecao, "unica") << field(9, FieldType::selecao, "multipla") << true;
    QTest::newRow("relationship same type") << rel(1, "unica", 50) << rel(9, "unica", 50) << true;
    QTest::newRow("relationship other type") << rel(1, "unica", 50) << rel(9, "unica", 51) << false;
    QTest::newRow("relationship other selection") << rel(1, "multipla", 50) << rel(9, "unica", 50) << false;
    QTest::newRow("relationship both without selection") << rel(1, std::nullopt, 50) << rel(9, std::nullopt, 50)
                                                         << true;
    // Two absent referenced types are equal, yet the pair is refused, while two absent selections
    // are accepted in the row above. A plain equality test on both members would get this row
    // wrong.
    QTest::newRow("relationship source without type") << rel(1, "unica", std::nullopt)
                                                      << rel(9, "unica", std::nullopt) << false;
  }
  void compatibility() {
    QFETCH(CustomFieldRow, source);
    QFETCH(CustomFieldRow, target);
    QFETCH(bool, offered);
    QCOMPARE(mapping::isCompatibleSource(source, target), offered);
  }

  // The word under each target field's name, per kind: kinds without a word of their own
  // (stock, address, image and the kinds read from other stored names) say "Campo".
  void kindLabels_data() {
    QTest::addColumn<FieldType>("kind");
    QTest::addColumn<QString>("label");
    // A kind added to FieldType needs its own row here, because the loop below only sees what this
    // table lists. The labels are UTF-8 literals, hence fromUtf8 when the rows are made.
    const std::pair<FieldType, const char*> rows[] = {
        {FieldType::valor, "Valor monetário"},
        {FieldType::texto, "Texto"},
        {FieldType::taxa, "Taxa"},
        {FieldType::desconto, "Desconto"},
        {FieldType::data, "Data"},
        {FieldType::estoque, "Campo"},
        {FieldType::endereco, "Campo"},
        {FieldType::telefone, "Telefone"},
        {FieldType::selecao, "Seleção"},
        {FieldType::relacionamento, "Relacionamento"},
        {FieldType::numerico, "Número"},
        {FieldType::cpfCnpj, "CPF/CNPJ"},
        {FieldType::email, "E-mail"},
        {FieldType::url, "URL"},
        {FieldType::hora, "Hora"},
        {FieldType::booleano, "Sim/Não"},
        {FieldType::imagem, "Campo"},
        {FieldType::numero, "Campo"},
        {FieldType::desconhecido, "Campo"},
    };
    for (const auto& [kind, label] : rows)
      QTest::newRow(qPrintable(fieldTypeName(kind))) << kind << QString::fromUtf8(label);
  }
  void kindLabels() {
    QFETCH(FieldType, kind);
    QFETCH(QString, label);
    QCOMPARE(mapping::fieldTypeLabel(kind), label);
  }

  void clientFieldsTakeNoRow() {
    CustomEntityRow type;
    // Field 1 is plain text, tied to the client by its name alone, in capitals. Field 2 is tied to
    // it by referring to type 77, the client type passed below. Field 0 has no stored id. Only 3
    // and 4 should remain, in their original order.
    type.customFields = {field(1, FieldType::texto, {}, {}, "CLIENTE"),
                         field(2, FieldType::relacionamento, "unica", 77, "Contratante"),
                         field(3, FieldType::relacionamento, "unica", 78, "Fornecedor"),
                         field(0, FieldType::texto, {}, {}, "Rascunho"), field(4, FieldType::data, {}, {}, "Prazo")};
    QList<qint64> ids;
    for (const auto& f : mapping::targetFields(type, 77)) ids << f.id;
    QCOMPARE(ids, (QList<qint64>{3, 4}));
    ids.clear();
    // With no client type known, field 2 can't be recognised as the client and comes back, but
    // fields 1 and 0 stay out.
    for (const auto& f : mapping::targetFields(type, std::nullopt)) ids << f.id;
    QCOMPARE(ids, (QList<qint64>{2, 3, 4}));
  }

  void choosingASourceReplacesTheRowsLink() {
    const CustomFieldRow target = field(9, FieldType::selecao, "unica", {}, "Prioridade");
    const QList<CustomFieldRow> sources{field(1, FieldType::selecao, "unica", {}, "Urgência"),
                                       field(2, FieldType::selecao, "unica", {}, "Nível")};
    // The first link fills target 9 and carries an option map; the second fills target 8 and must
    // survive both calls.
    QList<FieldMapping> links{FieldMapping{1, QString("Urgência"), 9, QString("Prioridade"), QString("{\"a\":\"b\"}")},
                                FieldMapping{5, QString("Outro"), 8, QString("Outro"), std::nullopt}};
    // The old link for target 9 is removed and the new one goes to the end, so the count stays 2
    // and last() is the new link. Its source name is looked up in sources by id.
    mapping::chooseSource(links, target, 2, sources);
    QCOMPARE(links.size(), 2);
    QCOMPARE(links.last().sourceFieldId, std::optional<qint64>(2));
    QCOMPARE(links.last().sourceFieldName, std::optional<QString>("Nível"));
    QCOMPARE(links.last().optionMapJson, std::nullopt);  // another source drops the translation
    // No source means unlinking: the row for target 9 goes and nothing replaces it.
    mapping::chooseSource(links, target, std::nullopt, sources);
    QCOMPARE(links.size(), 1);
    QCOMPARE(mapping::linkCountText(0), "Nenhum campo vinculado");
    QCOMPARE(mapping::linkCountText(1), "1 campo vinculado");
    QCOMPARE(mapping::linkCountText(3), "3 campos vinculados");
  }

  void optionMaps_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");
    // Source options Alta, Média, Baixa; target options Alta, Baixa, Urgente.
    QTest::newRow("nothing stored") << std::optional<QString>() << QStringList{"Alta", "Média", "Baixa"}
                                    << QStringList{"Alta", "", "Baixa"};
    QTest::newRow("not json") << std::optional<QString>("{oops") << QStringList{"Alta", "Média", "Baixa"}
                              << QStringList{"Alta", "", "Baixa"};
    // Valid JSON whose values are not texts is treated like no stored map, just as broken JSON is.
    QTest::newRow("not texts") << std::optional<QString>("{\"Alta\": 1}") << QStringList{"Alta", "Média", "Baixa"}
                               << QStringList{"Alta", "", "Baixa"};
    // Stored pairs come first and win over name matching, then the source options they lack are
    // added in source order. Velha is no longer a source option, but its translation is kept.
    QTest::newRow("stored kept, old keys stay")
        << std::optional<QString>("{\"Média\":\"Urgente\",\"Velha\":\"Alta\"}")
        << QStringList{"Média", "Velha", "Alta", "Baixa"} << QStringList{"Urgente", "Alta", "Alta", "Baixa"};
  }
  void optionMaps() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    CustomFieldRow source = field(1, FieldType::selecao);
    source.options = {"Alta", "Média", "Baixa"};
    CustomFieldRow target = field(2, FieldType::selecao);
    target.options = {"Alta", "Baixa", "Urgente"};
    const mapping::OptionMap map = mapping::startingOptionMap(stored, source, target);
    QStringList k, v;
    // The map is walked in its own order, so comparing the two lists checks the order of the pairs
    // as well as their content.
    for (const auto& [key, value] : map) k << key, v << value;
    QCOMPARE(k, keys);
    QCOMPARE(v, values);
  }

  void clearingAnOptionDropsItsKey() {
    mapping::OptionMap map{{"Alta", "Alta"}, {"Média", ""}};
    mapping::setOption(map, "Média", QString("Urgente"));
    // An absent value removes the key altogether, so Alta does not appear in the JSON, not even
    // with an empty text.
    mapping::setOption(map, "Alta", std::nullopt);
    QCOMPARE(mapping::optionMapJson(map), "{\"Média\":\"Urgente\"}");
    // Both links fill target 9, so only the source id can tell them apart; the map must reach the
    // link from source 2 and leave the other untouched.
    QList<FieldMapping> links{FieldMapping{1, {}, 9, {}, {}}, FieldMapping{2, {}, 9, {}, {}}};
    mapping::setOptionMapOn(links, 9, 2, "{}");
    QCOMPARE(links.at(0).optionMapJson, std::nullopt);
    QCOMPARE(links.at(1).optionMapJson, std::optional<QString>("{}"));
  }

  void displayStep_data() {
    QTest::addColumn<std::optional<int>>("wanted");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("documents");
    QTest::addColumn<int>("shown");
    // A requested step is clamped to the documents there are: with three, the last index is 2, so
    // 7 becomes 2 and -1 becomes 0.
    QTest::newRow("beyond the documents") << std::optional<int>(7) << 0 << 3 << 2;
    QTest::newRow("negative") << std::optional<int>(-1) << 1 << 3 << 0;
    QTest::newRow("inside") << std::optional<int>(1) << 2 << 3 << 1;
    QTest::newRow("none: the current step") << std::optional<int>() << 1 << 3 << 1;
    // Clamping applies to a requested step only. Without a request the current step is returned as
    // it is, so callers can get an index with no document behind it.
    QTest::newRow("none: current beyond, unclamped") << std::optional<int>() << 5 << 3 << 5;
    // With no documents there is no valid range to clamp to, so the request for 2 is ignored and
    // the current step 4 is returned.
    QTest::newRow("wanted but no documents") << std::optional<int>(2) << 4 << 0 << 4;
  }
  void displayStep() {
    QFETCH(std::optional<int>, wanted);
    QFETCH(int, current);
    QFETCH(int, documents);
    QFETCH(int, shown);
    QCOMPARE(WorkflowRunScreenState::resolveDisplayStep(wanted, run(1, current, documents)), shown);
  }

  void stepLabels() {
    WorkflowExecutionRow r = run(1, 0, 3);
    WorkflowRow w;
    // One step has a real name, one only spaces and one none; the last two must both fall back to
    // a numbered label.
    w.steps = {WorkflowStepRow{1, QString("Orçamento"), {}}, WorkflowStepRow{2, QString("  "), {}},
               WorkflowStepRow{3, std::nullopt, {}}};
    // Assigned after the steps are filled in, because the run keeps its own copy of the workflow.
    r.workflow = w;
    QCOMPARE(WorkflowRunScreenState::stepLabel(r, 0), "Orçamento");
    // Step indexes start at 0 but labels count from 1, so index 1 reads "Etapa 2".
    QCOMPARE(WorkflowRunScreenState::stepLabel(r, 1), "Etapa 2");
    QCOMPARE(WorkflowRunScreenState::stepLabel(r, 2), "Etapa 3");
    // The board has its own label function, which takes the workflow directly; it must agree with
    // the run panel on both named and blank steps.
    QCOMPARE(kanban::stepLabel(w, 1), "Etapa 2");
    QCOMPARE(kanban::stepLabel(w, 0), "Orçamento");
  }
};


// The test class is declared in a .cpp with Q_OBJECT, so the moc include has to stay after the
// class; without it the class's meta-object code would not be built in.
BRIVANTA_TEST_APPLESS_MAIN(WorkflowRulesTest)
#include "workflow_rules_test.moc"
