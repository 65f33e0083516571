#include "screens/designer/field_kinds.h"
#include "theme/icons.h"

#include <algorithm>
#include <cctype>

namespace brivanta::screens {

using namespace Qt::StringLiterals;
namespace icons = theme::icons;

const QList<FieldTypeMeta>& fieldTypeTable() {
  static const QList<FieldTypeMeta> table{
      {FieldType::texto, icons::kTextField, u"Texto"_s, QColor(0x6366F1)},
      {FieldType::numerico, icons::kNumberField, u"Número"_s, QColor(0x8B5CF6)},
      {FieldType::valor, icons::kMoney, u"Valor"_s, QColor(0x10B981)},
      {FieldType::taxa, icons::kPercent, u"Taxa"_s, QColor(0x059669)},
      {FieldType::desconto, icons::kLabel, u"Desconto"_s, QColor(0xF59E0B)},
      {FieldType::data, icons::kDateField, u"Data"_s, QColor(0x3B82F6)},
      {FieldType::hora, icons::kSchedule, u"Hora"_s, QColor(0x0EA5E9)},
      {FieldType::booleano, icons::kToggle, u"Sim/Não"_s, QColor(0x14B8A6)},
      {FieldType::selecao, icons::kChoiceField, u"Seleção"_s, QColor(0xEC4899)},
      {FieldType::relacionamento, icons::kRelationField, u"Relação"_s, QColor(0xF97316)},
      {FieldType::email, icons::kEmail, u"E-mail"_s, QColor(0x64748B)},
      {FieldType::telefone, icons::kPhone, u"Telefone"_s, QColor(0x475569)},
      {FieldType::url, icons::kLink, u"URL"_s, QColor(0x0284C7)},
      {FieldType::cpfCnpj, icons::kCreditCard, u"CPF/CNPJ"_s, QColor(0x7C3AED)},
  };
  return table;
}

const FieldTypeMeta& metaFor(FieldType type) {
  static const FieldTypeMeta fallback{FieldType::texto, icons::kTextField, u"Campo"_s, QColor(0x6366F1)};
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
      {SpecialBlock::physicalStock, u"Estoque Físico"_s, u"Qtd, custo, preço"_s, icons::kPackage, QColor(0x6366F1)},
      {SpecialBlock::service, u"Serviço / Digital"_s, u"Preço, sem quantidade"_s, icons::kDigitalService,
       QColor(0x0EA5E9)},
      {SpecialBlock::address, u"Endereço Completo"_s, u"Rua, bairro, CEP..."_s, icons::kLocation, QColor(0xEC4899)},
      {SpecialBlock::recordImage, u"Imagem do Registro"_s, u"Preview na lista lateral"_s, icons::kImage,
       QColor(0x0891B2)},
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

const QList<QColor>& tagColors() {
  static const QList<QColor> colors{
      QColor(0xFFADAD), QColor(0xFF4D6D), QColor(0xFFD6A5), QColor(0xFF6B2B), QColor(0xFFF3B0), QColor(0xFFBB00),
      QColor(0xCBF3A3), QColor(0x52B788), QColor(0xA8DADC), QColor(0x00B4D8), QColor(0xBDD5EA), QColor(0x3A86FF),
      QColor(0xD4BBFF), QColor(0x7B2FBE), QColor(0xFFBBE0), QColor(0xD62598), QColor(0xDDE2E5), QColor(0x6D6875),
  };
  return colors;
}

const QList<QColor>& statusColors() {
  static const QList<QColor> colors{QColor(0x64748B), QColor(0x3B82F6), QColor(0x0EA5E9),
                                    QColor(0x10B981), QColor(0xF59E0B), QColor(0xF97316),
                                    QColor(0xEF4444), QColor(0xEC4899), QColor(0x8B5CF6)};
  return colors;
}

QString statusColorToHex(const QColor& color) {
  return u"#"_s + QString::number(color.rgb() & 0xFFFFFF, 16).rightJustified(6, u'0').toUpper();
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
  return QColor::fromRgb(0xFF000000u | rgb);
}

}  // namespace brivanta::screens
