// The studio's state without a backend: its editing operations, the value slots and the
// detection of the client, the packing rule, file names, and how often the canvas measures.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "screens/document_studio/studio_canvas.h"
#include "services/pdf/pdf_file_output.h"
#include "services/pdf/pdf_fonts.h"
#include "studio_fixtures.h"
#include "theme/assets.h"

using namespace brivanta;
using namespace studio_fixtures;

namespace {

// Builds the state the tests start from: the document and its records come from the same options,
// so the ids in the document's values find their records. The null third argument leaves the state
// without a backend, and applyLoad supplies what it would have fetched. The state is a QObject and
// can't be copied, hence the unique_ptr.
std::unique_ptr<StudioState> loadedState(const Options& o = {}, std::optional<PdfSettingsRow> settings = {}) {
  auto [doc, records] = document(o);
  auto state = std::make_unique<StudioState>(doc, QStringLiteral("ws"), nullptr);
  state->applyLoad(load(records, std::move(settings)));
  return state;
}

// Writes each section as id and stored order, such as "header:0", so one comparison checks both
// the position in the sorted list and the number kept in the settings.
QStringList sectionOrder(const PdfSettingsRow& s) {
  QStringList ids;
  for (const SectionConfig& c : s.orderedSections()) ids << c.sectionId + QLatin1Char(':') + QString::number(c.order);
  return ids;
}

using Blocks = QList<QPair<QString, qreal>>;

// A block of fixed height and unit count, for the packer.
class FixedBlock : public pdf::LayoutBlock {
 public:
  // The first argument is the height of one unit, not of the whole block: FixedBlock(100, 25) is
  // 2500 high.
  FixedBlock(qreal unitHeight, int units = 1) : m_unit(unitHeight), m_units(units) {}
  int unitCount() const override { return m_units; }
  // Both ends are inclusive, so units 0 to 8 of 100 give (8 - 0 + 1) * 100 = 900.
  qreal height(int first, int last) const override { return (last - first + 1) * m_unit; }
  void paint(QPainter&, QPointF, int, int) const override {}

 private:
  qreal m_unit;
  int m_units;
};

}  // namespace

// Qt Test runs each private slot as a test, and runs a slot X once for each row that X_data adds,
// so the two names must stay paired. Each test builds its own state, so edits don't carry over
// from one test to the next.
class StudioStateTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this slot by its name before the first test. BRIVANTA_SOURCE_DIR has to be a
  // string literal, because it is joined to "/assets" at compile time.
  void initTestCase() { theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets")); }

  // The target is a gap counted in the list before the section is taken out. Moving 0 to gap 3
  // therefore lands at index 2, after doc_info and client, and gap 8 is the end of the eight
  // sections.
  void reorderSections_data() {
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<QStringList>("order");
    const QString h = "header", d = "doc_info", c = "client", f = "fields", s = "stock_table", n = "notes",
                  t = "totals", g = "signatures";
    QTest::newRow("first below the last") << 0 << 8 << QStringList{d, c, f, s, n, t, g, h};
    QTest::newRow("first between third and fourth") << 0 << 3 << QStringList{d, c, h, f, s, n, t, g};
    QTest::newRow("upwards to the top") << 5 << 0 << QStringList{n, h, d, c, f, s, t, g};
    QTest::newRow("onto itself") << 2 << 2 << QStringList{h, d, c, f, s, n, t, g};
  }

  void reorderSections() {
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QStringList, order);
    auto state = loadedState();
    const PdfSettingsRow before = state->layout()->settings();
    state->layout()->reorderSections(source, target);
    // The expected numbers are rebuilt from the positions, so a move must renumber the sections 0
    // to 7 without holes, and not just change the order of the moved one.
    QStringList expected;
    for (int i = 0; i < order.size(); ++i) expected << order[i] + QLatin1Char(':') + QString::number(i);
    QCOMPARE(sectionOrder(state->layout()->settings()), expected);
    // This holds for the "onto itself" row too: a move that changes nothing still marks the layout
    // as edited.
    QVERIFY(state->layout()->isDirty());
    QCOMPARE(sectionOrder(before).first(), QStringLiteral("header:0"));  // the old value is untouched
  }

  // Follows field settings from the edit to the resolved fields the page uses: the labels are read
  // back from the document part of the state after being set through the layout part.
  void fieldEntries() {
    auto state = loadedState();
    const PdfSettingsRow before = state->layout()->settings();
    QSignalSpy changed(state.get(), &StudioState::changed);
    // The field has no entry yet and counts as visible, so the first toggle must create an entry
    // that hides it.
    state->layout()->toggleFieldVisibility(kDocDescription);
    QCOMPARE(state->layout()->settings().fieldConfigs.value(kDocDescription),
             (FieldConfig{kDocDescription, false, std::nullopt, true}));
    // The label is stored without its outer spaces, and the resolved field shows it at once, with
    // no separate refresh call.
    state->layout()->setFieldCustomLabel(kDocTitle, QStringLiteral("  Serviço  "));
    QCOMPARE(state->layout()->settings().fieldLabel(kDocTitle, QString()), QStringLiteral("Serviço"));
    QCOMPARE(state->document()->resolvedFields().first().label, QStringLiteral("Serviço"));
    // A label of spaces only trims to nothing and is stored as no label, so the field gets its own
    // name "Título" back instead of printing a blank.
    state->layout()->setFieldCustomLabel(kDocTitle, QStringLiteral("   "));
    QCOMPARE(state->layout()->settings().fieldConfigs.value(kDocTitle).customLabel, std::nullopt);
    QCOMPARE(state->document()->resolvedFields().first().label, QStringLiteral("Título"));
    state->layout()->setFieldCustomLabel(kClientName, QStringLiteral("Razão social"));
    QCOMPARE(state->document()->clientResolvedFields().first().label, QStringLiteral("Razão social"));
    state->layout()->setFieldShowQuantity(kDocItems, false);
    QVERIFY(!state->layout()->settings().fieldShowQuantity(kDocItems));
    // One signal for each of the five edits above: the toggle, the three label changes and the
    // quantity switch.
    QCOMPARE(changed.count(), 5);
    // The settings were copied before the edits, so entries created later must not show up in that
    // copy.
    QVERIFY(before.fieldConfigs.isEmpty());
  }

  // Hiding and showing a client field reaches the client's block the page prints, one change each.
  void clientFieldsFollowTheLayout() {
    auto state = loadedState();
    // Resolves the fields again on each call, so every comparison sees the state after the latest
    // toggle.
    const auto names = [&] {
      QStringList out;
      for (const ResolvedField& f : state->document()->clientResolvedFields()) out << f.field.name;
      return out;
    };
    QCOMPARE(names(), (QStringList{"Nome", "Cidade", "Telefone"}));
    QSignalSpy changed(state.get(), &StudioState::changed);
    state->layout()->toggleClientFieldVisibility(kClientCity);
    QCOMPARE(names(), (QStringList{"Nome", "Telefone"}));
    // The input for the printed document must drop the hidden field as well, not only the list the
    // studio resolves.
    QCOMPARE(state->documentInput().clientFields.size(), 2);
    state->layout()->toggleClientFieldVisibility(kClientCity);
    QCOMPARE(names(), (QStringList{"Nome", "Cidade", "Telefone"}));
    QCOMPARE(changed.count(), 2);
    QVERIFY(state->layout()->isDirty());
  }

  // The header date list holds at most three ids and keeps the order in which they were added.
  // Toggling an id takes it out if present and otherwise appends it.
  void headerDatesAndRefill() {
    auto state = loadedState();
    // The type's two dates fill an empty list at load.
    QCOMPARE(state->layout()->settings().headerDateFieldIds, (QList<qint64>{kDocIssued, kDocDue}));
    state->layout()->toggleHeaderDateField(kDocIssued);
    state->layout()->toggleHeaderDateField(kDocDue);
    // Toggling alone doesn't refill the list, so it can be empty between two edits.
    QVERIFY(state->layout()->settings().headerDateFieldIds.isEmpty());
    state->layout()->toggleHeaderDateField(kDocDue);
    // 7, 8 and 9 are not fields of the fixture's type: the toggle takes an id without looking it
    // up, which lets the test reach the limit of three.
    state->layout()->toggleHeaderDateField(7);
    state->layout()->toggleHeaderDateField(8);
    state->layout()->toggleHeaderDateField(9);  // a fourth is not taken
    QCOMPARE(state->layout()->settings().headerDateFieldIds, (QList<qint64>{kDocDue, 7, 8}));
    // Taking 7 out and adding it again moves it to the end, so the list goes from {103, 7, 8} to
    // {103, 8, 7}. The next two toggles remove 103 and 8 and leave {7}.
    state->layout()->toggleHeaderDateField(7);
    state->layout()->toggleHeaderDateField(7);
    state->layout()->toggleHeaderDateField(kDocDue);
    state->layout()->toggleHeaderDateField(8);
    QCOMPARE(state->layout()->settings().headerDateFieldIds, (QList<qint64>{7}));
    state->layout()->toggleHeaderDateField(7);
    state->layout()->setFieldCustomLabel(kDocTitle, QStringLiteral("Outro"));  // resolving refills the emptied list
    QCOMPARE(state->layout()->settings().headerDateFieldIds, (QList<qint64>{kDocIssued, kDocDue}));
  }

  // The rows go past both ends of each range: 0.7 to 1.3 for the font scale, 32 to 160 for the
  // logo and 0.3 to 1.5 for the zoom. Zoom belongs to the view and not to the saved layout, so it
  // must not mark the layout as edited.
  void clampsAndViewState_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("stored");
    QTest::addColumn<bool>("dirty");
    QTest::newRow("font scale above") << "font" << 2.0 << 1.3 << true;
    QTest::newRow("font scale below") << "font" << 0.1 << 0.7 << true;
    QTest::newRow("logo size below") << "logo" << 10.0 << 32.0 << true;
    QTest::newRow("logo size above") << "logo" << 999.0 << 160.0 << true;
    QTest::newRow("spacing stored as given") << "spacing" << 50.0 << 50.0 << true;
    QTest::newRow("zoom above") << "zoom" << 2.0 << 1.5 << false;
    QTest::newRow("zoom below") << "zoom" << 0.1 << 0.3 << false;
  }

  void clampsAndViewState() {
    QFETCH(QString, operation);
    QFETCH(double, given);
    QFETCH(double, stored);
    QFETCH(bool, dirty);
    auto state = loadedState();
    double value = 0;
    // The comma joins the setter and the read into one statement, so both depend on the condition.
    // An operation name that matches none of the four leaves value at 0.
    if (operation == "font") state->layout()->setFontScale(given), value = state->layout()->settings().fontScale;
    if (operation == "logo") state->layout()->setLogoSize(given), value = state->layout()->settings().logoSize;
    if (operation == "spacing")
      state->layout()->setContentSpacing(given), value = state->layout()->settings().contentSpacing;
    if (operation == "zoom") state->view()->setZoom(given), value = state->view()->zoom();
    // QCOMPARE allows a small rounding difference between doubles, so 1.3 and 0.7 need no exact
    // binary match.
    QCOMPARE(value, stored);
    QCOMPARE(state->layout()->isDirty(), dirty);
  }

  void smallOperations() {
    auto state = loadedState();
    // An absent margin means "leave as it is": only the left one changes, and the top and right
    // keep their 10.
    state->layout()->setMargin(std::nullopt, std::nullopt, 20.0, std::nullopt);
    QCOMPARE(state->layout()->settings().marginLeft, 20.0);
    QCOMPARE(state->layout()->settings().marginTop, 10.0);
    QCOMPARE(state->layout()->settings().marginRight, 10.0);

    auto fresh = loadedState();
    // An unknown section id is ignored entirely and must not leave the layout marked as edited.
    fresh->layout()->toggleSectionVisibility(QStringLiteral("nope"));
    QVERIFY(!fresh->layout()->isDirty());
    // The notes section starts hidden, so a single toggle shows it.
    fresh->layout()->toggleSectionVisibility(StudioSections::notes);
    QVERIFY(fresh->layout()->settings().isSectionVisible(StudioSections::notes));
    QVERIFY(fresh->layout()->isDirty());

    fresh->view()->selectBlock(StudioSections::fields, 5);
    QCOMPARE(fresh->view()->selectedFieldId(), std::optional<qint64>(5));
    // Picking another field of the same section moves the selection. Only picking the selected
    // field again clears it, and then the section is cleared along with it.
    fresh->view()->selectBlock(StudioSections::fields, 6);
    QCOMPARE(fresh->view()->selectedFieldId(), std::optional<qint64>(6));
    fresh->view()->selectBlock(StudioSections::fields, 6);
    QCOMPARE(fresh->view()->selectedSectionId(), std::nullopt);

    fresh->layout()->toggleRelatedField(7, 12, true);
    // Removing the last id keeps the key "7" with an empty set. A relationship with nothing chosen
    // thus stays distinct from one that was never touched.
    fresh->layout()->toggleRelatedField(7, 12, false);
    QVERIFY(fresh->layout()->settings().relatedFieldSelections.contains(QStringLiteral("7")));
    QVERIFY(fresh->layout()->settings().relatedFieldSelections.value(QStringLiteral("7")).isEmpty());

    QSignalSpy changed(fresh.get(), &StudioState::changed);
    // Flags equal to the current ones emit nothing. The canvas reports them after measuring, so a
    // signal for unchanged flags could set off needless work.
    fresh->view()->setOverflowFlags({}, {});
    QCOMPARE(changed.count(), 0);
    fresh->view()->setOverflowFlags({StudioSections::stockTable}, {1, 2});
    // {1, 2} and {2, 1} are the same set, so this call must not count as a change and the total
    // stays at one.
    fresh->view()->setOverflowFlags({StudioSections::stockTable}, {2, 1});
    QCOMPARE(changed.count(), 1);
    fresh->view()->setOverflowFlags({StudioSections::stockTable}, {1});
    QCOMPARE(changed.count(), 2);
  }

  // Values are stored by position, without field ids. A multiple field whose lines are kept in the
  // stock list takes no position, so the same two values land on different fields depending on
  // whether that list has an entry for it.
  void valueSlots() {
    const CustomEntityRow t =
        type(9, QStringLiteral("Nota"),
             {field(10, QStringLiteral("Texto"), FieldType::texto), multiple(11, QStringLiteral("Itens")),
              field(12, QStringLiteral("Data"), FieldType::data)});
    EntityInstanceRow withStock;
    withStock.id = 1;
    withStock.customEntity = t;
    withStock.fieldValues = {QStringLiteral("A"), QStringLiteral("05/03/2024")};
    // The entry for field 11 has no lines, yet it is enough to mark the field as stock: "A" goes
    // to Texto, the date skips Itens and goes to Data.
    withStock.stockableRelationshipValues = {items(11, {})};
    StudioState a(withStock, QStringLiteral("ws"), nullptr);
    a.applyLoad({});
    QCOMPARE(a.document()->resolvedFields()[0].rawValue, QStringLiteral("A"));
    QCOMPARE(a.document()->resolvedFields()[1].rawValue, QString());
    QCOMPARE(a.document()->resolvedFields()[2].displayValue, QStringLiteral("05/03/2024"));

    EntityInstanceRow withoutStock = withStock;
    // Without the stock entry, Itens takes the second value as an ordinary field, and Data finds
    // no third value and stays empty.
    withoutStock.stockableRelationshipValues.clear();
    StudioState b(withoutStock, QStringLiteral("ws"), nullptr);
    b.applyLoad({});
    QCOMPARE(b.document()->resolvedFields()[1].rawValue, QStringLiteral("05/03/2024"));
    QCOMPARE(b.document()->resolvedFields()[2].rawValue, QString());
  }

  // A single relationship reads the whole text as one number. A multiple one reads a JSON array,
  // whose numbers may be quoted, or a comma list, and drops the entries that are not numbers. A
  // bare number or a JSON object gives no ids for a multiple field.
  void referencedIds_data() {
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("single") << false << "12" << QList<qint64>{12};
    QTest::newRow("single not a number") << false << "doze" << QList<qint64>{};
    QTest::newRow("array") << true << "[3, \"4\", \"x\"]" << QList<qint64>{3, 4};
    QTest::newRow("comma list") << true << "5, 6,x" << QList<qint64>{5, 6};
    QTest::newRow("bare number") << true << "7" << QList<qint64>{};
    QTest::newRow("json object") << true << "{\"a\": 1}" << QList<qint64>{};
  }

  void referencedIds() {
    QFETCH(bool, multiple);
    QFETCH(QString, stored);
    QFETCH(QList<qint64>, ids);
    // The function needs its namespace here because the fetched bool of the same name hides it.
    const CustomFieldRow f = multiple ? pdf_fixtures::multiple(1, "R") : field(1, "R", FieldType::relacionamento);
    QCOMPARE(StudioDocument::referencedIds(f, stored), ids);
  }

  // The relationship that supplied the client is left out of the related items. With no client
  // type, field 1 supplies record 31, so kDocClient moves to the related ones; with the type
  // known, record 21 is the client and field 1 is related instead.
  void clientDetection_data() {
    QTest::addColumn<bool>("clientTypeKnown");
    QTest::addColumn<bool>("earlierSingle");  // another single relationship comes first
    QTest::addColumn<qint64>("clientId");
    QTest::addColumn<QList<qint64>>("relatedFieldIds");
    QTest::newRow("by the client type") << true << false << qint64(21) << QList<qint64>{kDocVehicle};
    QTest::newRow("no client type: first single wins")
        << false << true << qint64(31) << QList<qint64>{kDocClient, kDocVehicle};
    QTest::newRow("earlier single of another type") << true << true << qint64(21) << QList<qint64>{1, kDocVehicle};
  }

  void clientDetection() {
    QFETCH(bool, clientTypeKnown);
    QFETCH(bool, earlierSingle);
    QFETCH(qint64, clientId);
    QFETCH(QList<qint64>, relatedFieldIds);
    auto [doc, records] = document();
    // The field, its place in the order and its value are all put in front together. Leaving out
    // the value would shift each later field onto its neighbour's value.
    if (earlierSingle) {
      // Field 1 sorts before the others: it owns the first slot.
      doc.customEntity->customFields.prepend(field(1, QStringLiteral("Carro"), FieldType::relacionamento));
      doc.customEntity->fieldOrder.prepend(1);
      doc.fieldValues.prepend(QStringLiteral("31"));
    }
    // A client type whose stored fields are another type's: all the client's fields are chosen.
    PdfSettingsRow stored;
    stored.visibleClientFieldIds = {kVehiclePlate};
    StudioState state(doc, QStringLiteral("ws"), nullptr);
    StudioLoad l = load(records, stored);
    // load() always sets the client type, so it has to be taken out to reach the choice by first
    // single relationship.
    if (!clientTypeKnown) l.clientTypeId.reset();
    state.applyLoad(l);
    QVERIFY(state.document()->clientInstance());
    QCOMPARE(state.document()->clientInstance()->id, clientId);
    QList<qint64> related;
    for (const RelatedItemData& item : state.document()->relatedItems()) related << item.field.id;
    QCOMPARE(related, relatedFieldIds);
    // Only record 21 is of the client type. When vehicle 31 is the client, the stored plate id is
    // one of its own fields, so the replacement by all client fields isn't expected.
    if (clientId == 21) {
      QCOMPARE(state.layout()->settings().visibleClientFieldIds,
               (QSet<qint64>{kClientName, kClientCity, kClientPhone}));
      QCOMPARE(state.document()->clientResolvedFields().first().displayValue, QStringLiteral("Mercado Boa Esperança"));
    }
  }

  // A stored profile id wins while it exists among the loaded profiles. Otherwise the state falls
  // back to p1, which the fixture makes both the default and the first.
  void letterheadChoice() {
    PdfSettingsRow stored;
    stored.selectedProfileId = QStringLiteral("p2");
    QCOMPARE(loadedState({}, stored)->selectedProfile()->id, QStringLiteral("p2"));
    stored.selectedProfileId = QStringLiteral("gone");
    QCOMPARE(loadedState({}, stored)->selectedProfile()->id, QStringLiteral("p1"));
  }

  // A multiple relationship gives one card per record, here vehicles 31 and 32. The title joins
  // the upper-cased field name and the record's identifier, the plate, while only the chosen model
  // appears as a field.
  void cardsForEveryNamedRecord() {
    auto state = loadedState();
    state->layout()->toggleRelatedField(kDocVehicle, kVehicleModel, true);
    const auto cards = state->relatedItemsForPdf();
    QCOMPARE(cards.size(), 2);
    QCOMPARE(cards[0].title, QStringLiteral("VEÍCULOS: ABC1D23"));
    QCOMPARE(cards[1].title, QStringLiteral("VEÍCULOS: XYZ9K87"));
    QCOMPARE(cards[1].fields.size(), 1);
  }

  // Naming 70 leads to 71, which leads back to 70. The lookup has to notice this and end with "#"
  // and the id, otherwise it would never return.
  void displayNameCycle() {
    // Two records whose identifier is a relationship naming the other.
    CustomFieldRow link = field(1, QStringLiteral("Par"), FieldType::relacionamento, true);
    const CustomEntityRow t = type(5, QStringLiteral("Pares"), {link});
    const EntityInstanceRow a = record(70, t, {{1, QStringLiteral("71")}});
    const EntityInstanceRow b = record(71, t, {{1, QStringLiteral("70")}});
    StudioState state(a, QStringLiteral("ws"), nullptr);
    StudioLoad l;
    l.records = {a, b};
    state.applyLoad(l);
    QCOMPARE(state.document()->displayName(a), QStringLiteral("#70"));
  }

  // The packer puts a gap of 12 between sections. In the worked example the first page takes 140 +
  // 12 + 60 + 12 + 90 = 314. The table would bring it to 314 + 12 + 700 = 1026, more than even
  // (1123 - 112) * 0.96 = 970.56, so it starts page two.
  void packing_data() {
    QTest::addColumn<Blocks>("blocks");
    QTest::addColumn<qreal>("usable");
    QTest::addColumn<QStringList>("pages");  // each page: its blocks' indexes
    // The worked example: 140, 60, three fields of 30 without gaps, and a 700 px table.
    QTest::newRow("worked example") << Blocks{{"header", 140}, {"doc_info", 60}, {"fields", 30},
                                              {"fields", 30},  {"fields", 30},   {"stock_table", 700}}
                                    << (1123 - 2 * 10 * pdf::kPxPerMm - 112) * 0.96 << QStringList{"0 1 2 3 4", "5"};
    // 100 + 12 + 88 is exactly 200 and stays on the page; the next block, however small, no longer
    // fits.
    QTest::newRow("an exact fit stays") << Blocks{{"header", 100}, {"notes", 88}, {"totals", 1}} << 200.0
                                        << QStringList{"0 1", "2"};
    // With no room at all, each block still gets a page of its own, so nothing is lost and the
    // packer still ends.
    QTest::newRow("no usable height") << Blocks{{"header", 10}, {"notes", 10}} << 0.0 << QStringList{"0", "1"};
    // A block of height 0 is left out of the pages entirely, so index 0 appears nowhere in the
    // result.
    QTest::newRow("empty blocks take no room") << Blocks{{"header", 0}, {"notes", 50}} << 100.0 << QStringList{"1"};
  }

  void packing() {
    QFETCH(Blocks, blocks);
    QFETCH(qreal, usable);
    QFETCH(QStringList, pages);
    // The pack entries hold plain pointers, so this vector must keep the blocks alive until
    // packing is done.
    std::vector<std::unique_ptr<FixedBlock>> owned;
    QList<pdf::PackEntry> entries;
    for (const auto& [section, height] : blocks) {
      owned.push_back(std::make_unique<FixedBlock>(height));
      entries << pdf::PackEntry{section, owned.back().get()};
    }
    QStringList got;
    // Each page becomes a string of entry indexes such as "0 1 2", which compares both the page
    // breaks and the order within a page.
    for (const auto& page : pdf::packBlocks(entries, usable, 12)) {
      QStringList ids;
      for (const pdf::PackedPiece& p : page) ids << QString::number(p.entry);
      got << ids.join(' ');
    }
    QCOMPARE(got, pages);
  }

  // A block with several units may be cut between them. A tenth row on page one would need 1062 of
  // 1000; page two takes rows 9 to 18, exactly 1000, and page three the remaining 19 to 24.
  void tallBlockSplitsOntoContinuationPages() {
    FixedBlock header(50);
    FixedBlock table(100, 25);  // 2500 px of rows
    const auto pages = pdf::packBlocks({{"header", &header}, {"stock_table", &table}}, 1000, 12);
    QCOMPARE(pages.size(), 3);
    QCOMPARE(pages[0].last().first, 0);
    QCOMPARE(pages[0].last().last, 8);  // 50 + 12 + 9 rows = 962
    QCOMPARE(pages[1].first().first, 9);
    QCOMPARE(pages[2].last().last, 24);
  }

  // The name is prefix, number padded to four digits, then the client. Spaces become underscores
  // and characters such as "ç" and "&" are dropped, so "Esperança & Cia." gives "Esperana__Cia".
  void fileNames_data() {
    QTest::addColumn<bool>("hasType");
    QTest::addColumn<std::optional<QString>>("prefix");
    QTest::addColumn<std::optional<qint64>>("number");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("name");
    using N = std::optional<qint64>;
    using S = std::optional<QString>;
    // The document's label as the list, the studio and the PDF show it, then the client.
    QTest::newRow("accents and signs") << true << S("ORC") << N(42) << "Mercado Boa Esperança & Cia."
                                       << "ORC-0042_Mercado_Boa_Esperana__Cia.pdf";
    QTest::newRow("no client") << true << S("ORC") << N(42) << ""
                               << "ORC-0042.pdf";
    QTest::newRow("no prefix, no number") << true << S() << N() << "Oficina Central"
                                          << "DOC-0000_Oficina_Central.pdf";
    // Four digits are a minimum, so a longer number is kept whole. A client that cleans to nothing
    // takes its underscore with it.
    QTest::newRow("long number, nothing left") << true << S("OS") << N(1234567) << "***"
                                               << "OS-1234567.pdf";
    // Without a type the fixed name is used, whatever the prefix, number and client hold.
    QTest::newRow("no type") << false << S("ORC") << N(1) << "x"
                             << "documento.pdf";
    QTest::newRow("path in the client") << true << S("ORC") << N(1) << "../x"
                                        << "ORC-0001_x.pdf";
    // Slashes and leading dots are removed, so neither the prefix nor the client can point the
    // file into another folder.
    QTest::newRow("path in the prefix") << true << S("../../etc") << N(1) << ""
                                        << "etc-0001.pdf";
    QTest::newRow("tabs and new lines") << true << S("a\tb") << N(1) << "Ana\tMaria\nSilva"
                                        << "a_b-0001_Ana_Maria_Silva.pdf";
    QTest::newRow("device name as prefix") << true << S("CON") << N(1) << ""
                                           << "CON-0001.pdf";
    // An empty prefix counts as a missing one and becomes DOC.
    QTest::newRow("empty prefix") << true << S("") << N(1) << ""
                                  << "DOC-0001.pdf";
    QTest::newRow("300 characters") << true << S("ORC") << N(1) << QString(300, QLatin1Char('a'))
                                    << "ORC-0001_" + QString(pdf::kMaxClientPart, QLatin1Char('a')) + ".pdf";
  }

  void fileNames() {
    QFETCH(bool, hasType);
    QFETCH(std::optional<QString>, prefix);
    QFETCH(std::optional<qint64>, number);
    QFETCH(QString, client);
    QFETCH(QString, name);
    QCOMPARE(pdf::pdfFileName(hasType, prefix, number, client), name);
  }

  void deviceStemFallsBack() {
    // Outer spaces and dots are trimmed, and a part made only of them comes back empty.
    QCOMPARE(pdf::cleanFileNamePart(QStringLiteral(" . ")), QString());
    // Only a stem that is itself a device name is refused; with the number it never is, so
    // the rule guards the fallback path.
    QCOMPARE(pdf::pdfFileName(true, QStringLiteral("nul"), 0, QString()), QStringLiteral("nul-0000.pdf"));
  }

  // Changes are collected and measured once when the event loop runs. QTRY_COMPARE runs the loop
  // while it waits and QCOMPARE doesn't, so the choice between them decides whether a pending
  // measure can happen.
  void canvasMeasuresOncePerTurn() {
    pdf::registerDocumentFonts();
    auto state = loadedState({.itemLines = 200});
    // The canvas works on a plain pointer to the state. The state is declared first, so it is
    // destroyed last.
    StudioCanvas canvas(state.get());
    canvas.resize(1000, 800);
    QTRY_COMPARE(canvas.measureCount(), 1);
    QVERIFY(state->view()->layoutPages() && state->view()->layoutPages()->size() > 1);
    // The scale alternates between 0.8 and 0.9, so each of the 20 calls is a real change, and
    // together they must still cost one measure.
    for (int i = 0; i < 20; ++i) state->layout()->setFontScale(0.8 + (i % 2) * 0.1);
    QCOMPARE(canvas.measureCount(), 1);  // nothing until the event loop turns
    QTRY_COMPARE(canvas.measureCount(), 2);
    canvas.flush();  // a further check would measure again now
    QCOMPARE(canvas.measureCount(), 2);
    state->view()->setZoom(0.5);
    state->view()->selectBlock(StudioSections::header);
    canvas.flush();
    QCOMPARE(canvas.measureCount(), 2);  // zoom and selection only repaint
    // The notes text is part of the printed content, so unlike zoom and selection it needs a new
    // measure.
    state->layout()->setNotesText(QStringLiteral("Garantia"));
    QTRY_COMPARE(canvas.measureCount(), 3);
  }

  // Uses 200 item lines and a description of 3000 words, so that both a table and a single field
  // outgrow a page.
  void overflowMarksStayWithSplitPages() {
    pdf::registerDocumentFonts();
    auto state = loadedState({.itemLines = 200, .description = QStringLiteral("palavra ").repeated(3000)});
    StudioCanvas canvas(state.get());
    QTRY_COMPARE(canvas.measureCount(), 1);
    // The overflow mark only says that the section is taller than a page. It is set even though
    // the table is split, as the count below confirms.
    QVERIFY(state->view()->overflowSectionIds().contains(StudioSections::stockTable));
    QVERIFY(state->view()->overflowFieldIds().contains(kDocDescription));
    // The table runs on continuation pages: its rows are split between pages, not cut.
    int pagesWithTable = 0;
    // The comparison adds 1 for each piece of the table, so a total above one means the table was
    // cut into several pieces.
    for (const LayoutPage& page : *state->view()->layoutPages())
      for (const PageItem& item : page) pagesWithTable += item.sectionId == StudioSections::stockTable;
    QVERIFY(pagesWithTable > 1);
  }
};

// The canvas is a widget, so the generated main has to create a QApplication. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(StudioStateTest)
#include "state_test.moc"
