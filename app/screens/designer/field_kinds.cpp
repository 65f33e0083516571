#include "screens/designer/field_kinds.h"
#include "theme/designer_colors.h"
#include "theme/icons.h"

#include <algorithm>
#include <cctype>

namespace brivanta::screens {

using namespace Qt::StringLiterals;
namespace icons = theme::icons;
namespace designer = theme::designer;

namespace {
QColor kind(QRgb colour) { return QColor::fromRgba(colour); }
}  // namespace

const QList<FieldTypeMeta>& fieldTypeTable() {
  static const QList<FieldTypeMeta> table{
      {FieldType::texto, icons::kTextField, u"Texto"_s, kind(designer::kIndigo)},
      {FieldType::numerico, icons::kNumberField, u"Número"_s, kind(designer::kViolet)},
      {FieldType::valor, icons::kMoney, u"Valor"_s, kind(designer::kEmerald)},
      {FieldType::taxa, icons::kPercent, u"Taxa"_s, kind(designer::kGreen)},
      {FieldType::desconto, icons::kLabel, u"Desconto"_s, kind(designer::kAmber)},
      {FieldType::data, icons::kDateField, u"Data"_s, kind(designer::kBlue)},
      {FieldType::hora, icons::kSchedule, u"Hora"_s, kind(designer::kSky)},
      {FieldType::booleano, icons::kToggle, u"Sim/Não"_s, kind(designer::kTeal)},
      {FieldType::selecao, icons::kChoiceField, u"Seleção"_s, kind(designer::kPink)},
      {FieldType::relacionamento, icons::kRelationField, u"Relação"_s, kind(designer::kOrange)},
      {FieldType::email, icons::kEmail, u"E-mail"_s, kind(designer::kSlate)},
      {FieldType::telefone, icons::kPhone, u"Telefone"_s, kind(designer::kSlateDark)},
      {FieldType::url, icons::kLink, u"URL"_s, kind(designer::kOcean)},
      {FieldType::cpfCnpj, icons::kCreditCard, u"CPF/CNPJ"_s, kind(designer::kPurple)},
  };
  return table;
}

const FieldTypeMeta& metaFor(FieldType type) {
  static const FieldTypeMeta fallback{FieldType::texto, icons::kTextField, u"Campo"_s, kind(designer::kIndigo)};
  for (const FieldTypeMeta& row : fieldTypeTable())
    if (row.type == type) return row;
  return fallback;
}

QList<FieldTypeMeta> paletteRowsFor(EntityCategory category) {
  const std::optional<QList<FieldType>> allowed = allowedFieldTypesFor(category);
  if (!allowed) return fieldTypeTable();
  QList<FieldTypeMeta> rows;
  for (const FieldTypeMeta& row : fieldTypeTable())
    if (allowed->contains(row.type)) rows.append(row);
  return rows;
}

char32_t cardGlyphFor(FieldType type) {
  switch (type) {
    case FieldType::endereco:
      return icons::kLocation;
    case FieldType::estoque:
      return icons::kPackage;
    case FieldType::imagem:
      return icons::kImage;
    default:
      return metaFor(type).glyph;
  }
}

const SpecialBlockMeta& specialBlockMeta(SpecialBlock block) {
  static const QList<SpecialBlockMeta> blocks{
      {SpecialBlock::physicalStock, u"Estoque Físico"_s, u"Qtd, custo, preço"_s, icons::kPackage, kind(designer::kIndigo)},
      {SpecialBlock::service, u"Serviço / Digital"_s, u"Preço, sem quantidade"_s, icons::kDigitalService,
       kind(designer::kSky)},
      {SpecialBlock::address, u"Endereço Completo"_s, u"Rua, bairro, CEP..."_s, icons::kLocation, kind(designer::kPink)},
      {SpecialBlock::recordImage, u"Imagem do Registro"_s, u"Preview na lista lateral"_s, icons::kImage,
       kind(designer::kCyan)},
  };
  return blocks.at(static_cast<int>(block));
}

QList<SpecialBlock> specialBlocksFor(EntityCategory category) {
  QList<SpecialBlock> out;
  if (category == EntityCategory::catalogo) out << SpecialBlock::physicalStock << SpecialBlock::service;
  else out << SpecialBlock::address;
  if (category != EntityCategory::documento) out << SpecialBlock::recordImage;
  return out;
}

namespace {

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

bool isSystemLockedField(const CustomField& field, TemplateType templateType, std::optional<qint64> clientEntityId) {
  if (templateType == TemplateType::entidade) return field.isIdentifier;
  if (field.type != FieldType::relacionamento) return false;
  if (field.name == QLatin1String("Cliente")) return true;
  return clientEntityId && field.referencedEntityId == clientEntityId;
}

QString fieldCardSubtitle(const CustomField& field) {
  QString subtitle = fieldTypeDisplayName(field.type);
  // The choice's own label, never the stored code ("unica").
  const bool multiple = field.selectionType == u"multipla"_s;
  if (field.type == FieldType::selecao) subtitle += multiple ? u" • Múltipla"_s : u" • Única"_s;
  if (field.type == FieldType::relacionamento) subtitle += multiple ? u" • Múltiplo"_s : u" • Único"_s;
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
  if (digits.size() != 6 || !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return isxdigit(c.unicode()); }))
    return std::nullopt;
  bool ok = false;
  const uint rgb = digits.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return QColor::fromRgb(QRgb(rgb));  // opaque whatever the stored text
}

}  // namespace brivanta::screens
