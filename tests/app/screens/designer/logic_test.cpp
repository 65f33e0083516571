// The designer's rules without widgets: kinds and palette, the lock and reorder rules, the
// forms of the field dialogs, tags and statuses in the state, colours and the icon filter;
// and the shipped icon font holding every glyph the designer addresses.
#include <QDir>
#include <QFont>
#include <QRawFont>
#include <QSet>
#include <QTest>

#include "screens/designer/field_forms.h"
#include "screens/designer/field_kinds.h"
#include "screens/designer/icon_picker_dialog.h"
#include "screens/designer/my_objects_state.h"
#include "theme/app_fonts.h"
#include "theme/icon_map.h"
#include "theme/luminance.h"
#include "widgets/reorder.h"

using namespace brivanta;
using namespace brivanta::screens;

namespace {

// The defaults give a plain text field that is no identifier, which neither template type locks
// unless a test asks for more.
CustomField field(const QString& name, FieldType type = FieldType::texto, bool identifier = false) {
  CustomField f;
  f.name = name;
  f.type = type;
  f.isIdentifier = identifier;
  return f;
}

QStringList labels(const QList<FieldTypeMeta>& rows) {
  QStringList out;
  for (const FieldTypeMeta& r : rows) out << r.label;
  return out;
}

// Flattens a canvas to comparable text: a field gives its own name, a stock block "stock", and
// whatever else is left "address".
QStringList names(const QList<CanvasItem>& items) {
  QStringList out;
  for (const CanvasItem& i : items) {
    if (const auto* f = std::get_if<CustomField>(&i)) out << f->name;
    else out << (std::holds_alternative<StockBlock>(i) ? "stock" : "address");
  }
  return out;
}

// No template row is given, so the state starts as a new type. The tests pair these arguments with
// a null gateway, so they stay with calls that work without the service.
MyObjectsState::Args argsFor(TemplateType type, EntityCategory category = EntityCategory::geral) {
  MyObjectsState::Args a;
  a.workspaceId = "ws";
  a.templateType = type;
  a.category = category;
  return a;
}

}  // namespace

// Qt Test runs a slot once for each row added by the slot of the same name ending in _data. Every
// QFETCH has to match a column there in both name and type.
class DesignerLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void metaFor_data() {
    QTest::addColumn<FieldType>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<uint>("glyph");
    QTest::addColumn<QString>("color");
    QTest::newRow("texto") << FieldType::texto << "Texto" << 58506u << "#6366f1";
    QTest::newRow("taxa") << FieldType::taxa << "Taxa" << 58294u << "#059669";
    QTest::newRow("booleano") << FieldType::booleano << "Sim/Não" << 58996u << "#14b8a6";
    QTest::newRow("relacionamento") << FieldType::relacionamento << "Relação" << 58086u << "#f97316";
    QTest::newRow("cpfCnpj") << FieldType::cpfCnpj << "CPF/CNPJ" << 57810u << "#7c3aed";
    // These three kinds have no tile of their own: they get the label "Campo" with the glyph and
    // colour of the texto row.
    QTest::newRow("estoque falls back") << FieldType::estoque << "Campo" << 58506u << "#6366f1";
    QTest::newRow("endereco falls back") << FieldType::endereco << "Campo" << 58506u << "#6366f1";
    QTest::newRow("imagem falls back") << FieldType::imagem << "Campo" << 58506u << "#6366f1";
  }
  void metaFor() {
    QFETCH(FieldType, kind);
    QFETCH(QString, label);
    QFETCH(uint, glyph);
    QFETCH(QString, color);
    // The namespace is spelled out because this slot has the same name and would hide the
    // function.
    const FieldTypeMeta& m = screens::metaFor(kind);
    QCOMPARE(m.label, label);
    QCOMPARE(uint(m.glyph), glyph);
    QCOMPARE(m.color.name(), color);
  }

  void paletteFollowsCategory_data() {
    QTest::addColumn<EntityCategory>("category");
    QTest::addColumn<QStringList>("tiles");
    QTest::addColumn<QStringList>("blocks");
    QTest::newRow("contato") << EntityCategory::contato
                             << QStringList{"Texto",   "Número", "Data",     "Hora", "Sim/Não", "Seleção",
                                            "Relação", "E-mail", "Telefone", "URL",  "CPF/CNPJ"}
                             << QStringList{"Endereço Completo", "Imagem do Registro"};
    QTest::newRow("catalogo") << EntityCategory::catalogo
                              << QStringList{"Texto", "Número", "Data", "Hora", "Sim/Não", "Seleção", "Relação", "URL"}
                              << QStringList{"Estoque Físico", "Serviço / Digital", "Imagem do Registro"};
    // The last two categories offer the whole table in its own order, so they are compared with
    // the table itself and a new kind needs no change here. The first two are fixed selections,
    // spelled out.
    QTest::newRow("geral") << EntityCategory::geral << labels(fieldTypeTable())
                           << QStringList{"Endereço Completo", "Imagem do Registro"};
    QTest::newRow("documento") << EntityCategory::documento << labels(fieldTypeTable())
                               << QStringList{"Endereço Completo"};
  }
  void paletteFollowsCategory() {
    QFETCH(EntityCategory, category);
    QFETCH(QStringList, tiles);
    QFETCH(QStringList, blocks);
    QCOMPARE(labels(paletteRowsFor(category)), tiles);
    // Comparing whole lists pins the order of the blocks as well as their presence.
    QStringList shown;
    for (SpecialBlock b : specialBlocksFor(category)) shown << specialBlockMeta(b).title;
    QCOMPARE(shown, blocks);
  }

  void blocksJoinTheCanvasOnce() {
    MyObjectsState state(nullptr, argsFor(TemplateType::entidade, EntityCategory::catalogo));
    state.canvas().addStockBlock(true);
    state.canvas().addStockBlock(false);  // the other tile: same block, now physical stock
    // A new entity already holds its "Nome" field, so the stock block comes second. The second
    // call found the block and only switched it from service to physical stock.
    QCOMPARE(names(state.canvas().fieldItems()), (QStringList{"Nome", "stock"}));
    QVERIFY(!state.canvas().isService());
    state.canvas().addImageField();
    state.canvas().addImageField();
    QCOMPARE(names(state.canvas().fieldItems()), (QStringList{"Nome", "stock", "Imagem"}));
    state.canvas().addAddressBlock();
    // The block is appended after "Nome", "stock" and "Imagem", at index 3, the position removed
    // below. It carries its own seven fields, of which only "CEP" has the telefone kind.
    const auto& block = std::get<AddressBlock>(state.canvas().fieldItems().last());
    QCOMPARE(block.fields.size(), 7);
    for (const CustomField& f : block.fields)
      QCOMPARE(f.type, f.name == "CEP" ? FieldType::telefone : FieldType::texto);
    // Removing the block from a new type records nothing to delete.
    state.canvas().removeItem(3);
    // Only fields that are already stored need deleting, and none of these has been saved.
    QVERIFY(state.canvas().deletedFieldIds().isEmpty());

    // The category passed is the default geral, whose blocks include the image, so it is the
    // template type that makes addImageField do nothing.
    MyObjectsState document(nullptr, argsFor(TemplateType::documento));
    document.canvas().addImageField();
    QVERIFY(!document.canvas().hasImageField());
  }

  // A card names the selection kind by its label, never the stored code.
  void cardSubtitleNamesTheSelection_data() {
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QString>("selection");  // empty: none stored
    QTest::addColumn<QString>("suffix");
    // With nothing stored, a list reads as single choice. Lists use the feminine wording and links
    // the masculine, so the same code "multipla" gives "Múltipla" here and "Múltiplo" there.
    QTest::newRow("list, none stored") << FieldType::selecao << QString() << QStringLiteral(" • Única");
    QTest::newRow("list, multiple") << FieldType::selecao << QStringLiteral("multipla")
                                    << QStringLiteral(" • Múltipla");
    QTest::newRow("link, single") << FieldType::relacionamento << QStringLiteral("unica") << QStringLiteral(" • Único");
    QTest::newRow("link, multiple") << FieldType::relacionamento << QStringLiteral("multipla")
                                    << QStringLiteral(" • Múltiplo");
    // A selection stored on a kind that has no choice is ignored.
    QTest::newRow("text") << FieldType::texto << QStringLiteral("unica") << QString();
  }
  void cardSubtitleNamesTheSelection() {
    QFETCH(FieldType, type);
    QFETCH(QString, selection);
    QFETCH(QString, suffix);
    CustomField field;
    field.type = type;
    // An empty column leaves the optional unset, which is not the same as storing an empty text.
    if (!selection.isEmpty()) field.selectionType = selection;
    QCOMPARE(fieldCardSubtitle(field), fieldTypeDisplayName(type) + suffix);
  }

  // Two rules are covered. In an entity the identifier is locked. In a document it is the client
  // link, recognised either by the name "Cliente" or by pointing at the client type.
  void lockRule_data() {
    QTest::addColumn<CustomField>("item");
    QTest::addColumn<TemplateType>("type");
    QTest::addColumn<std::optional<qint64>>("clientId");
    QTest::addColumn<bool>("locked");
    // The field points at type 5. Whether it is the client link then depends on the client id of
    // the row: 5 locks it, 6 does not.
    CustomField linkedClient = field("Comprador", FieldType::relacionamento);
    linkedClient.referencedEntityId = 5;
    // A typed empty value, because the column expects std::optional<qint64> and a bare
    // std::nullopt has another type.
    const std::optional<qint64> none;
    QTest::newRow("entity identifier") << field("Nome", FieldType::texto, true) << TemplateType::entidade << none
                                       << true;
    QTest::newRow("entity plain field") << field("Obs") << TemplateType::entidade << none << false;
    QTest::newRow("entity link named Cliente")
        << field("Cliente", FieldType::relacionamento) << TemplateType::entidade << std::optional<qint64>(5) << false;
    QTest::newRow("document Cliente by name")
        << field("Cliente", FieldType::relacionamento) << TemplateType::documento << none << true;
    QTest::newRow("document link renamed, still to client")
        << linkedClient << TemplateType::documento << std::optional<qint64>(5) << true;
    QTest::newRow("document link to another type")
        << linkedClient << TemplateType::documento << std::optional<qint64>(6) << false;
    // The name alone is not enough: the field must also be a link.
    QTest::newRow("document text named Cliente") << field("Cliente") << TemplateType::documento << none << false;
    // The identifier flag locks a field in an entity only. The same field in a document stays
    // free.
    QTest::newRow("document identifier text")
        << field("Título", FieldType::texto, true) << TemplateType::documento << none << false;
  }
  void lockRule() {
    QFETCH(CustomField, item);
    QFETCH(TemplateType, type);
    QFETCH(std::optional<qint64>, clientId);
    QFETCH(bool, locked);
    QCOMPARE(isSystemLockedField(item, type, clientId), locked);
  }

  // The destination is a gap in the list as it stands before the move, so it counts the moved
  // item. From 0 to 2, taking "A" out leaves "B", "C" and shifts the gap to 1, which gives "B",
  // "A", "C". With three items, 3 means below the last.
  void reorderDestination_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("first just below second") << 0 << 2 << QStringList{"B", "A", "C"};
    QTest::newRow("first below the last") << 0 << 3 << QStringList{"B", "C", "A"};
    QTest::newRow("last to the top") << 2 << 0 << QStringList{"C", "A", "B"};
    QTest::newRow("onto itself") << 1 << 1 << QStringList{"A", "B", "C"};
    // Gap 2 lies directly under item 1 and becomes 1 once the item is taken out, so nothing
    // changes.
    QTest::newRow("just below itself") << 1 << 2 << QStringList{"A", "B", "C"};
    // There is no item 3, and the list must come back untouched.
    QTest::newRow("out of range") << 3 << 0 << QStringList{"A", "B", "C"};
  }
  void reorderDestination() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, order);
    // The one rule, as the option list, the status list and the canvas apply it.
    QStringList plain{"A", "B", "C"};
    widgets::reorderList(plain, from, to);
    QCOMPARE(plain, order);

    CustomField listed;
    listed.name = "L";
    listed.type = FieldType::selecao;
    listed.options = QStringList{"A", "B", "C"};
    FieldEditorForm options(listed, false, false, false);
    options.moveOption(from, to);
    QCOMPARE(options.options(), order);

    MyObjectsState statuses(nullptr, argsFor(TemplateType::documento));
    statuses.statuses().setList(
        {{"A", std::nullopt, std::nullopt}, {"B", std::nullopt, std::nullopt}, {"C", std::nullopt, std::nullopt}});
    statuses.statuses().move(from, to);
    QStringList got;
    for (const DocumentStatus& s : statuses.statuses().list()) got << s.name;
    QCOMPARE(got, order);

    MyObjectsState canvas(nullptr, argsFor(TemplateType::entidade));
    // None of these fields is an identifier or a client link, so the lock rule does not interfere
    // and the plain order applies.
    canvas.canvas().setFieldItems({field("A"), field("B"), field("C")});
    canvas.canvas().moveItem(from, to);
    QCOMPARE(names(canvas.canvas().fieldItems()), order);
  }

  void canvasKeepsSystemFieldsInPlace_data() {
    QTest::addColumn<QList<CanvasItem>>("items");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("moved");
    // Not marked as identifier, so in a document only its name and kind hold it at the top.
    CustomField client = field("Cliente", FieldType::relacionamento);
    const QList<CanvasItem> withIdentifier{field("A", FieldType::texto, true), field("B"), field("C")};
    const QList<CanvasItem> withClient{client, field("B"), field("C")};
    QTest::newRow("nothing above the identifier") << withIdentifier << 2 << 0 << false;
    QTest::newRow("the identifier does not move") << withIdentifier << 0 << 3 << false;
    // The gap right under the identifier is allowed: the result is "A", "C", "B".
    QTest::newRow("below the identifier is fine") << withIdentifier << 2 << 1 << true;
    QTest::newRow("nothing above the client link") << withClient << 1 << 0 << false;
    // With no system field on the canvas, position 0 is open to any item, blocks included.
    QTest::newRow("blocks move freely") << QList<CanvasItem>{StockBlock{}, field("B"), AddressBlock{}} << 2 << 0
                                        << true;
  }
  void canvasKeepsSystemFieldsInPlace() {
    QFETCH(QList<CanvasItem>, items);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, moved);
    // Only the client rows need a document; the others run as an entity. The index is tested first
    // because the first item may be a block, on which std::get<CustomField> would throw.
    MyObjectsState state(nullptr,
                         argsFor(items.first().index() == 0 && std::get<CustomField>(items.first()).name == "Cliente"
                                     ? TemplateType::documento
                                     : TemplateType::entidade));
    state.canvas().setFieldItems(items);
    const QStringList before = names(state.canvas().fieldItems());
    // The return value and the actual order have to agree: a refused move returns false and leaves
    // the list as it was.
    QCOMPARE(state.canvas().moveItem(from, to), moved);
    QCOMPARE(names(state.canvas().fieldItems()) != before, moved);
  }

  void lockedFieldsAreSavedAsRequiredIdentifiers() {
    MyObjectsState state(nullptr, argsFor(TemplateType::documento));
    // The link is not expected right after construction, so the check keeps the event loop running
    // until it appears.
    QTRY_COMPARE(state.canvas().fieldItems().size(), 1);  // the client link of a new document
    state.canvas().lockSystemFields();
    const auto& client = std::get<CustomField>(state.canvas().fieldItems().first());
    QVERIFY(client.isRequired && client.isIdentifier);
  }

  void addFieldForm() {
    AddFieldForm list(FieldType::selecao);
    // Options are trimmed before they are stored, which turns " B " into "B". Duplicates and
    // blanks are refused and leave the list unchanged.
    QVERIFY(list.addOption("A"));
    QVERIFY(!list.addOption("A"));
    QVERIFY(list.addOption(" B "));
    QVERIFY(!list.addOption("   "));
    QCOMPARE(list.options(), (QStringList{"A", "B"}));
    QVERIFY(!list.submit(""));
    const std::optional<CustomField> added = list.submit("   ");  // blanks are a name
    QVERIFY(added);
    QCOMPARE(added->name, QString("   "));
    QCOMPARE(added->options, std::optional(QStringList{"A", "B"}));
    QVERIFY(!added->selectionType);  // untouched choice stays absent
    QVERIFY(!list.submit("again"));  // a second press adds nothing

    // The error can be read before any submit, and while it stands a valid name is not enough.
    AddFieldForm empty(FieldType::selecao);
    QCOMPARE(empty.optionsError(), QString("Adicione pelo menos uma opção."));
    QVERIFY(!empty.submit("Lista"));

    AddFieldForm link(FieldType::relacionamento);
    QCOMPARE(link.linkError(), QString("Selecione uma entidade"));
    link.setLinkedType(42);
    QCOMPARE(link.submit("Fornecedor")->referencedEntityId, std::optional<qint64>(42));

    // Only rows with the template type entidade can be linked. Row 2 is a document and row 4 has
    // no type, so both drop out; row 3 stays although it has no name. Passing 1 also leaves out
    // row 1, so one target remains, and without an id there are two.
    const QList<CustomEntityRow> rows{CustomEntityRow::fromJson({{"id", 1}, {"name", "Cliente"}, {"template_type", "entidade"}}),
                                      CustomEntityRow::fromJson({{"id", 2}, {"name", "OS"}, {"template_type", "documento"}}),
                                      CustomEntityRow::fromJson({{"id", 3}, {"template_type", "entidade"}}),
                                      CustomEntityRow::fromJson({{"id", 4}, {"name", "Sem tipo"}})};
    const QList<LinkTarget> targets = linkTargets(rows, 1);
    QCOMPARE(targets.size(), 1);
    QCOMPARE(targets.first().id, qint64(3));
    QCOMPARE(targets.first().name, QString());
    QCOMPARE(linkTargets(rows, std::nullopt).size(), 2);
  }

  void fieldEditorForm() {
    CustomField list = field("Cor", FieldType::selecao);
    list.options = QStringList{"A", "b", "B"};  // exact comparisons: case differs, both stay
    // The third argument is what locks the selection choice here, since the one before it is
    // false.
    FieldEditorForm form(list, false, true, false);
    QVERIFY(form.selectionLocked());
    form.setSelectionType("multipla");
    // The setter is ignored while the choice is locked, and a list with nothing stored reads as
    // "unica".
    QCOMPARE(form.selectionType(), QString("unica"));
    QCOMPARE(form.addOption("A"), QString("Esta opção já existe."));
    // From here until an edit is accepted the form is in editing mode. The two refused texts below
    // do not end it, which is why apply is still turned down after them.
    form.startEditing(0);
    QCOMPARE(form.addOption("Z"), QString());  // ignored while editing
    QCOMPARE(form.options().size(), 3);
    QCOMPARE(form.saveEditedItem("  "), QString("O nome não pode ser vazio."));
    // "b" belongs to another option. The text of the edited option itself is accepted below.
    QCOMPARE(form.saveEditedItem("b"), QString("Já existe uma opção com este nome."));
    QCOMPARE(form.apply(list, "Cor", true), QString("Termine a edição do item antes de salvar."));
    QCOMPARE(form.saveEditedItem("A"), QString());  // its own text: no rename
    form.startEditing(0);
    QCOMPARE(form.saveEditedItem("X"), QString());
    form.startEditing(0);
    QCOMPARE(form.saveEditedItem("Y"), QString());
    // Each accepted edit is kept as its own step, in order, so following the list takes a stored
    // "A" to "X" and then to "Y". Statuses behave differently and keep a single pair from the
    // stored text to the latest one.
    QCOMPARE(form.renames(), (QList<std::pair<QString, QString>>{{"A", "X"}, {"X", "Y"}}));
    QCOMPARE(list.options, std::optional(QStringList{"A", "b", "B"}));  // untouched until apply
    // The form works on its own copy of the options, so the field changes only now. The name is
    // trimmed on the way.
    QCOMPARE(form.apply(list, " Cores ", true), QString());
    QCOMPARE(list.name, QString("Cores"));
    QCOMPARE(list.options, std::optional(QStringList{"Y", "b", "B"}));

    CustomField name = field("Nome", FieldType::texto, true);
    FieldEditorForm identifier(name, false, false, false);
    QCOMPARE(identifier.title(), QString("Campo Principal"));
    QVERIFY(identifier.isRequired());
    // The main field stays required whatever is asked, so the call has no effect.
    identifier.setRequired(false);
    QVERIFY(identifier.isRequired());
    // Here a name of blanks counts as missing, while the form that adds a field accepts one.
    QCOMPARE(identifier.apply(name, "  ", true), QString("Obrigatório"));

    CustomField client = field("Cliente", FieldType::relacionamento);
    // The second argument marks a system field, which sets the title, locks the choice and hides
    // the link target.
    FieldEditorForm link(client, true, false, true);
    QCOMPARE(link.title(), QString("Campo do Sistema"));
    QCOMPARE(link.subtitle(), QString("Tipo: Relacionamento — Relação"));
    // A kind whose name and label read the same is named once.
    QCOMPARE(FieldEditorForm(field("Cor", FieldType::selecao), false, false, false).subtitle(), QString("Tipo: Seleção"));
    QVERIFY(link.selectionLocked() && !link.showsLinkChoice());
    QCOMPARE(link.apply(client, "Cliente", true), QString());
    // The field came in with neither flag set; apply adds both.
    QVERIFY(client.isRequired && client.isIdentifier);

    // For an ordinary link with the third argument set, the single or multiple choice is locked
    // but the target can still be changed.
    CustomField relation = field("Peças", FieldType::relacionamento);
    FieldEditorForm withData(relation, false, true, false);
    QVERIFY(withData.selectionLocked() && withData.showsLinkChoice());
    withData.setReferencedEntityId(9);
    QCOMPARE(withData.apply(relation, "Peças", true), QString());
    QCOMPARE(relation.referencedEntityId, std::optional<qint64>(9));
  }

  // The field editor writes back what its kind asks and nothing else: a text's format, a list's
  // options and choice, a link's target and choice, a document value's financial type.
  void fieldEditorWritesWhatTheKindAsks_data() {
    QTest::addColumn<FieldType>("kind");
    QTest::addColumn<QStringList>("written");
    // Kinds missing from this list are expected to write nothing.
    const QList<std::pair<FieldType, QStringList>> asks{{FieldType::texto, {"format"}},
                                                        {FieldType::selecao, {"selection", "options"}},
                                                        {FieldType::relacionamento, {"selection", "link"}},
                                                        {FieldType::valor, {"financial"}}};
    // Rows come from the full list of kinds, so a kind added later is tested too, with nothing
    // written as the expectation until it is listed above.
    for (FieldType kind : allFieldTypes()) {
      QStringList written;
      for (const auto& [asking, parts] : asks)
        if (asking == kind) written = parts;
      QTest::newRow(fieldTypeName(kind).toUtf8().constData()) << kind << written;
    }
  }
  void fieldEditorWritesWhatTheKindAsks() {
    QFETCH(FieldType, kind);
    QFETCH(QStringList, written);
    // The source carries every setting, even those its kind does not use, and the target starts
    // with only a name and a kind. Whatever shows up in the target was therefore written by apply.
    CustomField source = field("Campo", kind);
    source.isLongText = true;
    source.options = QStringList{"A"};
    source.selectionType = QStringLiteral("multipla");
    source.referencedEntityId = 5;
    source.financialType = QStringLiteral("entrada");
    const FieldEditorForm form(source, false, false, true);
    CustomField target = field("Campo", kind);
    QCOMPARE(form.apply(target, "Campo", true), QString());
    QStringList seen;
    if (target.isLongText) seen << "format";
    if (target.selectionType) seen << "selection";
    if (target.options) seen << "options";
    if (target.referencedEntityId) seen << "link";
    // Tested by value, not by presence, so only the type copied from the source counts.
    if (target.financialType == QLatin1String("entrada")) seen << "financial";
    QCOMPARE(seen, written);
  }

  void tagsAndStatusesInTheState() {
    MyObjectsState state(nullptr, argsFor(TemplateType::documento));
    Tag stored;
    stored.id = 77;
    stored.name = "Antiga";
    Tag fresh;
    fresh.name = "Nova";
    Tag fresh2 = fresh;
    // Positions are 0 for the stored tag and 1 and 2 for the new ones. Removing 2 before 0 keeps
    // both indexes pointing at the intended tags.
    state.tags().setList({stored, fresh, fresh2});
    state.tags().remove(2);
    state.tags().remove(0);
    QCOMPARE(state.tags().list().size(), 1);
    QCOMPARE(state.tags().list().first().name, QString("Nova"));
    // Only the tag with an id is listed for deletion; the new one disappears without trace.
    QCOMPARE(state.tags().deletedIds(), QList<qint64>{77});
    QCOMPARE(state.saveArguments().tagIdsToDelete, QList<qint64>{77});

    // The third value is the text the status is stored under. Renames are worked out from it to
    // the current name.
    state.statuses().setList({{"Aberto", "#64748B", "Aberto"}, {"Fechado", std::nullopt, "Fechado"}});
    // Names are compared without regard to case. Passing a position leaves that status out of the
    // comparison, so one can be saved under its own name in another case.
    QCOMPARE(state.statuses().nameError("ABERTO"), QString("Já existe um status com esse nome."));
    QCOMPARE(state.statuses().nameError("aberto", 0), QString());  // its own name, other case
    QVERIFY(!state.statuses().saveName("fechado"));
    QVERIFY(!state.statuses().saveName("   "));
    QVERIFY(state.statuses().saveName("Em análise"));
    // A status added by name alone gets this colour.
    QCOMPARE(state.statuses().list().last().color, std::optional<QString>("#64748B"));
    QVERIFY(state.statuses().saveName("Em aberto", 0));
    QVERIFY(state.statuses().saveName("Concluído", 1));
    QVERIFY(state.statuses().saveName("Finalizado", 1));
    // "Fechado" became "Concluído" and then "Finalizado", which gives one pair from the stored
    // text to the last name. "Em análise" was never stored and gives none.
    QCOMPARE(state.statuses().renames(),
             (QList<std::pair<QString, QString>>{{"Aberto", "Em aberto"}, {"Fechado", "Finalizado"}}));
    QCOMPARE(state.saveArguments().statusRenames, state.statuses().renames());
    // Removal runs from the highest position down, so each index is still valid when its turn
    // comes. The third call is refused because a single status is left.
    state.statuses().remove(2);
    state.statuses().remove(1);
    state.statuses().remove(0);  // the last one stays
    QCOMPARE(state.statuses().list().size(), 1);
  }

  // Accepted is exactly six hex digits with or without the leading #, and the text written back is
  // upper case with the #. Shorter forms and forms with alpha give no colour.
  void hexColours_data() {
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QString>("color");  // empty: no colour
    QTest::newRow("upper") << std::optional<QString>("#3B82F6") << "#3B82F6";
    QTest::newRow("lower") << std::optional<QString>("#3b82f6") << "#3B82F6";
    QTest::newRow("without #") << std::optional<QString>("10B981") << "#10B981";
    QTest::newRow("absent") << std::optional<QString>() << "";
    QTest::newRow("empty") << std::optional<QString>("") << "";
    QTest::newRow("short") << std::optional<QString>("#FFF") << "";
    QTest::newRow("alpha") << std::optional<QString>("#FF3B82F6") << "";
    QTest::newRow("not hex") << std::optional<QString>("#GGGGGG") << "";
    // Six characters long, so a length check alone would let it through; the "x" is what rules it
    // out.
    QTest::newRow("prefixed") << std::optional<QString>("0x1234") << "";
  }
  void hexColours() {
    QFETCH(std::optional<QString>, text);
    QFETCH(QString, color);
    const std::optional<QColor> read = statusColorFromHex(text);
    // The colour is written back as text, so one comparison covers both reading and writing.
    QCOMPARE(read ? statusColorToHex(*read) : QString(), color);
    if (read) QCOMPARE(read->alpha(), 255);
  }

  void luminance_data() {
    QTest::addColumn<QString>("background");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("darkText");
    QTest::newRow("FFF3B0 tag") << "#FFF3B0" << 0.5 << true;
    QTest::newRow("FFADAD tag") << "#FFADAD" << 0.5 << true;
    QTest::newRow("3A86FF tag") << "#3A86FF" << 0.5 << false;
    QTest::newRow("7B2FBE tag") << "#7B2FBE" << 0.5 << false;
    QTest::newRow("52B788 tag") << "#52B788" << 0.5 << false;
    // The same green as in the row above. Its luminance lies between the two thresholds, so it
    // takes dark text at 0.35 and light text at 0.5.
    QTest::newRow("52B788 badge") << "#52B788" << 0.35 << true;
    QTest::newRow("white") << "#FFFFFF" << 0.5 << true;
    QTest::newRow("black") << "#000000" << 0.35 << false;
  }
  void luminance() {
    QFETCH(QString, background);
    QFETCH(double, threshold);
    QFETCH(bool, darkText);
    const QColor text = theme::contentColorOn(QColor(background), threshold);
    // Dark text is this one near-black. Any other result counts as light.
    QCOMPARE(text.rgb() == QColor(0x1C1C1C).rgb(), darkText);
    QCOMPARE(theme::relativeLuminance(Qt::white), 1.0);
  }

  void iconFilter_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("first");
    QTest::newRow("everything") << "Todos"
                                << "" << 148 << QStringList{"search", "home"};
    QTest::newRow("cart") << "Todos"
                          << "cart" << 1 << QStringList{"shopping_cart"};
    QTest::newRow("upper case") << "Todos"
                                << "CART" << 1 << QStringList{"shopping_cart"};
    // The search text is matched as typed: a blank does not stand for the underscore in
    // "shopping_cart".
    QTest::newRow("blank is not underscore") << "Todos"
                                             << "shopping cart" << 0 << QStringList{};
    QTest::newRow("Geral") << "Geral"
                           << "" << 30 << QStringList{"search", "home"};
    // Category and search apply together, so only matches inside the group remain.
    QTest::newRow("Lazer local") << "Lazer"
                                 << "local" << 3 << QStringList{"local_pizza", "local_cafe", "local_bar"};
    QTest::newRow("table order in a group") << "Data & Local"
                                            << "" << 15 << QStringList{"flag", "calendar_month"};
    // A group that does not exist gives an empty list, not the full one.
    QTest::newRow("unknown group") << "Nada"
                                   << "" << 0 << QStringList{};
  }
  void iconFilter() {
    QFETCH(QString, category);
    QFETCH(QString, search);
    QFETCH(int, count);
    QFETCH(QStringList, first);
    IconPickerState state;
    state.setSearch(search);
    state.setCategory(category);
    // The size is checked first and a mismatch ends the slot, so the loop below does not read past
    // the end of a list that is too short.
    QCOMPARE(state.filteredIcons().size(), count);
    for (int i = 0; i < first.size(); ++i) QCOMPARE(state.filteredIcons().at(i).first, first.at(i));
  }

  void shippedFontHoldsEveryGlyph() {
    // The font has to be registered before it is asked for by family name. Otherwise Qt would
    // substitute another font, and the checks would say nothing about the shipped one.
    theme::registerApplicationFonts(QDir(QStringLiteral(BRIVANTA_SOURCE_DIR)).filePath("assets"));
    const QRawFont raw = QRawFont::fromFont(QFont(QString::fromLatin1(theme::kIconFamily)));
    QVERIFY(raw.isValid());
    // A set, because the tables share glyphs: the fallback kinds, for example, reuse the one of
    // texto. The numbers given here are checked along with those collected from the tables.
    QSet<uint> points{theme::IconMap::kDefaultGlyph, 60130, 57514, 57732, 58326, 59042};
    for (const auto& entry : theme::IconMap::fullIconMap()) points.insert(entry.second);
    for (const FieldTypeMeta& row : fieldTypeTable()) points.insert(row.glyph);
    for (FieldType kind : allFieldTypes()) points.insert(cardGlyphFor(kind));
    for (SpecialBlock b :
         {SpecialBlock::physicalStock, SpecialBlock::service, SpecialBlock::address, SpecialBlock::recordImage})
      points.insert(specialBlockMeta(b).glyph);
    // The first code point without a glyph ends the test and is reported as a decimal number, the
    // form used in the tables above.
    for (uint cp : points) QVERIFY2(raw.supportsCharacter(cp), qPrintable(QString::number(cp)));
  }
};

QTEST_MAIN(DesignerLogicTest)
#include "logic_test.moc"
