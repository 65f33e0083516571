/*
 * Defines how the designer shows each field kind and which fields its ready-made blocks create.
 * One compile-time table, kRows, feeds the palette tiles, the card glyphs, the labels and the part
 * flags that the forms consult; an index built from it turns a kind into its row. The Qt versions
 * of the rows are made once, on first use, and handed out by reference. The rest covers the
 * special blocks, the system-locked fields, the card subtitles and the conversion of status
 * colours to and from hex text.
 */
#include "screens/designer/field_kinds.h"
#include "theme/designer_colors.h"
#include "theme/icons.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cctype>

namespace brivanta::screens {

using namespace Qt::StringLiterals;
namespace icons = theme::icons;
namespace designer = theme::designer;

namespace {
// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
QColor kind(QRgb colour) { return QColor::fromRgba(colour); }
}  // namespace

namespace {

// Filled by position, in the order of SelectionWords' members; swapping two strings compiles but
// shows the wrong word.
constexpr SelectionWords kChoiceWords{u"Única", u"Múltipla", u"Comportamento", u"Escolha única", u"Múltipla escolha",
                                      u"O tipo de seleção foi bloqueado pois o campo já possui dados registrados."};
constexpr SelectionWords kLinkWords{u"Único", u"Múltiplo", u"Tipo de vínculo", u"Único", u"Múltiplo",
                                    u"O tipo de vínculo foi bloqueado pois o campo já possui dados registrados."};

// The palette's tiles first, in palette order, then the kinds the palette's blocks add or that
// only stored rows carry.
constexpr DesignerKind kRows[] = {
    {FieldType::texto, true, icons::kTextField, u"Texto", designer::kIndigo, icons::kTextField, icons::kEdit,
     kFormatPart, nullptr},
    {FieldType::numerico, true, icons::kNumberField, u"Número", designer::kViolet, icons::kNumberField, icons::kEdit, 0,
     nullptr},
    {FieldType::valor, true, icons::kMoney, u"Valor", designer::kEmerald, icons::kMoney, icons::kBarChart,
     kFinancialPart, nullptr},
    {FieldType::taxa, true, icons::kPercent, u"Taxa", designer::kGreen, icons::kPercent, icons::kBarChart, 0, nullptr},
    {FieldType::desconto, true, icons::kLabel, u"Desconto", designer::kAmber, icons::kLabel, icons::kBarChart, 0,
     nullptr},
    {FieldType::data, true, icons::kDateField, u"Data", designer::kBlue, icons::kDateField, icons::kCalendar, 0,
     nullptr},
    {FieldType::hora, true, icons::kSchedule, u"Hora", designer::kSky, icons::kSchedule, icons::kEdit, 0, nullptr},
    {FieldType::booleano, true, icons::kToggle, u"Sim/Não", designer::kTeal, icons::kToggle, icons::kCheckCircle, 0,
     nullptr},
    {FieldType::selecao, true, icons::kChoiceField, u"Seleção", designer::kPink, icons::kChoiceField, icons::kEdit,
     kSelectionPart | kOptionsPart, &kChoiceWords},
    {FieldType::relacionamento, true, icons::kRelationField, u"Relação", designer::kOrange, icons::kRelationField,
     icons::kPerson, kSelectionPart | kLinkPart, &kLinkWords},
    {FieldType::email, true, icons::kEmail, u"E-mail", designer::kSlate, icons::kEmail, icons::kEdit, 0, nullptr},
    {FieldType::telefone, true, icons::kPhone, u"Telefone", designer::kSlateDark, icons::kPhone, icons::kEdit, 0,
     nullptr},
    {FieldType::url, true, icons::kLink, u"URL", designer::kOcean, icons::kLink, icons::kEdit, 0, nullptr},
    {FieldType::cpfCnpj, true, icons::kCreditCard, u"CPF/CNPJ", designer::kPurple, icons::kCreditCard, icons::kEdit, 0,
     nullptr},
    {FieldType::estoque, false, icons::kTextField, u"Campo", designer::kIndigo, icons::kPackage, icons::kEdit, 0,
     nullptr},
    {FieldType::endereco, false, icons::kTextField, u"Campo", designer::kIndigo, icons::kLocation, icons::kEdit, 0,
     nullptr},
    {FieldType::imagem, false, icons::kTextField, u"Campo", designer::kIndigo, icons::kImage, icons::kEdit, 0, nullptr},
    {FieldType::numero, false, icons::kTextField, u"Campo", designer::kIndigo, icons::kTextField, icons::kEdit, 0,
     nullptr},
    {FieldType::desconhecido, false, icons::kTextField, u"Campo", designer::kIndigo, icons::kTextField, icons::kEdit, 0,
     nullptr},
};

// Where each kind's row stands; -1 for a kind without one (which the assert below refuses).
constexpr std::array<int, kFieldKindCount> rowIndex() {
  std::array<int, kFieldKindCount> at{};
  at.fill(-1);
  // The enum value is the array index, so the kinds must be numbered from 0 to kFieldKindCount -
  // 1; a value outside that range stops compilation, as this runs in a constant expression. If a
  // kind appears twice, the later row wins.
  for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i) at[static_cast<int>(kRows[i].kind)] = i;
  return at;
}
constexpr std::array<int, kFieldKindCount> kRowOf = rowIndex();

// Equal counts and no gap together prove one row each: a duplicated kind would use up a row and
// leave some other kind at -1. A new field kind therefore does not compile until it has a row in
// kRows.
constexpr bool oneRowPerKind() {
  if (std::size(kRows) != static_cast<std::size_t>(kFieldKindCount)) return false;
  for (int i : kRowOf)
    if (i < 0) return false;
  return true;
}
static_assert(oneRowPerKind(), "every field kind has one designer row");

FieldTypeMeta metaOf(const DesignerKind& row) {
  // fromUtf16 without a length reads up to the terminating zero, which the table's literals have.
  return {row.kind, row.glyph, QString::fromUtf16(row.label), QColor::fromRgba(row.colour)};
}

}  // namespace

// Indexes directly, without a range check, so the value must be a real enumerator; a number cast
// from stored data has to be validated first.
const DesignerKind& designerKind(FieldType type) { return kRows[kRowOf[static_cast<int>(type)]]; }

const QList<FieldTypeMeta>& fieldTypeTable() {
  // Built on the first call and then shared, so the returned reference stays valid for later
  // callers.
  static const QList<FieldTypeMeta> table = [] {
    QList<FieldTypeMeta> tiles;
    for (const DesignerKind& row : kRows)
      if (row.tile) tiles.append(metaOf(row));
    return tiles;
  }();
  return table;
}

const FieldTypeMeta& metaFor(FieldType type) {
  // Indexed by kind and not by row position, and it includes the kinds without a tile. The assert
  // on kRows guarantees that no slot stays unfilled.
  static const std::array<FieldTypeMeta, kFieldKindCount> metas = [] {
    std::array<FieldTypeMeta, kFieldKindCount> out;
    for (const DesignerKind& row : kRows) out[static_cast<int>(row.kind)] = metaOf(row);
    return out;
  }();
  return metas[static_cast<int>(type)];
}

QList<FieldTypeMeta> paletteRowsFor(EntityCategory category) {
  const std::optional<QList<FieldType>> allowed = allowedFieldTypesFor(category);
  // No list means no restriction, whereas an empty list would leave the palette without basic
  // tiles.
  if (!allowed) return fieldTypeTable();
  QList<FieldTypeMeta> rows;
  // Walking the table rather than the allowed list keeps the palette order and drops allowed kinds
  // that have no tile.
  for (const FieldTypeMeta& row : fieldTypeTable())
    if (allowed->contains(row.type)) rows.append(row);
  return rows;
}

char32_t cardGlyphFor(FieldType type) { return designerKind(type).cardGlyph; }

const SpecialBlockMeta& specialBlockMeta(SpecialBlock block) {
  static const QList<SpecialBlockMeta> blocks{
      {SpecialBlock::physicalStock, u"Estoque Físico"_s, u"Qtd, custo, preço"_s, icons::kPackage, kind(designer::kIndigo)},
      {SpecialBlock::service, u"Serviço / Digital"_s, u"Preço, sem quantidade"_s, icons::kDigitalService,
       kind(designer::kSky)},
      {SpecialBlock::address, u"Endereço Completo"_s, u"Rua, bairro, CEP..."_s, icons::kLocation, kind(designer::kPink)},
      {SpecialBlock::recordImage, u"Imagem do Registro"_s, u"Preview na lista lateral"_s, icons::kImage,
       kind(designer::kCyan)},
  };
  // The enum value is the position in the list above, so both must keep the same order when a
  // block is added.
  return blocks.at(static_cast<int>(block));
}

// A catalogue gets stock, service and image; a document gets the address alone; the other
// categories get address and image.
QList<SpecialBlock> specialBlocksFor(EntityCategory category) {
  QList<SpecialBlock> out;
  if (category == EntityCategory::catalogo) out << SpecialBlock::physicalStock << SpecialBlock::service;
  else out << SpecialBlock::address;
  if (category != EntityCategory::documento) out << SpecialBlock::recordImage;
  return out;
}

namespace {

// Sets just the name and the kind; the other members keep CustomField's defaults.
CustomField plainField(const QString& name, FieldType type) {
  CustomField f;
  f.name = name;
  f.type = type;
  return f;
}

}  // namespace

QList<CustomField> newAddressFields() {
  return {plainField(u"Rua / Avenida"_s, FieldType::texto), plainField(u"Número"_s, FieldType::texto),
          plainField(u"Bairro"_s, FieldType::texto),        plainField(u"Cidade"_s, FieldType::texto),
          plainField(u"Estado"_s, FieldType::texto),        plainField(u"CEP"_s, FieldType::telefone),
          plainField(u"Complemento"_s, FieldType::texto)};
}

CustomField newImageField() { return plainField(u"Imagem"_s, FieldType::imagem); }

// On an entity type the identifier flag alone decides. Elsewhere just relationship fields can be
// locked, and the name "Cliente" is enough whether or not the client type's id is known.
bool isSystemLockedField(const CustomField& field, TemplateType templateType, std::optional<qint64> clientEntityId) {
  if (templateType == TemplateType::entidade) return field.isIdentifier;
  if (field.type != FieldType::relacionamento) return false;
  if (field.name == QLatin1String("Cliente")) return true;
  // The first test matters: two empty optionals compare equal, so without it each relationship
  // with no linked type would count as locked while the client type is unknown.
  return clientEntityId && field.referencedEntityId == clientEntityId;
}

QString fieldCardSubtitle(const CustomField& field) {
  QString subtitle = fieldTypeDisplayName(field.type);
  // The choice's own label, never the stored code ("unica").
  if (const SelectionWords* words = designerKind(field.type).selection)
    subtitle += u" • "_s + QString::fromUtf16(field.selectionType == u"multipla"_s ? words->multiple : words->single);
  return subtitle;
}

const QList<QColor>& tagColors() { return designer::tagColours(); }

const QList<QColor>& statusColors() { return designer::statusColours(); }

QString statusColorToHex(const QColor& color) {
  return color.name(QColor::HexRgb).toUpper();
}

std::optional<QColor> statusColorFromHex(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  QString digits = *text;
  if (const qsizetype hash = digits.indexOf(u'#'); hash >= 0) digits.remove(hash, 1);
  // Exactly six digits, so "FFF" and "80FF8000" are refused. The digit test also rejects "0x12AB",
  // which has six characters and which toUInt would accept in base 16.
  if (digits.size() != 6 || !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return isxdigit(c.unicode()); }))
    return std::nullopt;
  bool ok = false;
  // "#FF8000" arrives here as FF8000 and gives red 255, green 128, blue 0. Its top byte is zero,
  // which fromRgba would read as fully transparent.
  const uint rgb = digits.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return QColor::fromRgb(QRgb(rgb));  // opaque whatever the stored text
}

}  // namespace brivanta::screens
