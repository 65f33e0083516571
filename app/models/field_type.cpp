/*
 * Answers questions about field kinds from the kRows table and translates the template, category
 * and fee enums to and from their stored names. Kind lookups by enum value index the table
 * directly, while lookups by name scan it. Reading an unknown name falls back to a default value,
 * except for template types, where the caller gets nothing and must decide. Category code also
 * uses enum values as positions, so the order of those enumerators matters here.
 */
#include "models/field_type.h"

#include <algorithm>
#include <array>
#include <utility>

namespace brivanta {

// allowedFieldTypesFor turns the category's value straight into an offeredAt index, so reordering
// the enum would silently read another category's palette.
static_assert(static_cast<int>(EntityCategory::contato) == 0 && static_cast<int>(EntityCategory::catalogo) == 1 &&
                  static_cast<int>(EntityCategory::geral) == 2,
              "offeredAt holds a column per category before documento");

const QList<FieldType>& allFieldTypes() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const QList<FieldType> kAll = [] {
    QList<FieldType> all;
    for (const FieldKindFacts& row : field_kinds::kRows)
      if (row.assignable) all.append(row.kind);
    return all;
  }();
  return kAll;
}

QString fieldTypeName(FieldType type) { return QString::fromLatin1(fieldKind(type).name); }

FieldType fieldTypeFromName(const QString& name) {
  for (const FieldKindFacts& row : field_kinds::kRows)
    if (row.kind != FieldType::desconhecido && name == QLatin1String(row.name)) return row.kind;
  return FieldType::desconhecido;
}

FieldType editorFieldType(FieldType type) { return fieldKind(type).editorKind; }

QString fieldTypeDisplayName(FieldType type) { return QString::fromUtf16(fieldKind(type).displayName); }

QString templateTypeName(TemplateType type) {
  return type == TemplateType::documento ? QStringLiteral("documento") : QStringLiteral("entidade");
}

std::optional<TemplateType> templateTypeFromName(const QString& name) {
  if (name == QLatin1String("entidade")) return TemplateType::entidade;
  if (name == QLatin1String("documento")) return TemplateType::documento;
  return std::nullopt;
}

QString entityCategoryName(EntityCategory category) {
  switch (category) {
    case EntityCategory::contato:
      return QStringLiteral("contato");
    case EntityCategory::catalogo:
      return QStringLiteral("catalogo");
    case EntityCategory::geral:
      return QStringLiteral("geral");
    case EntityCategory::documento:
      return QStringLiteral("documento");
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets a
  // compiler warn when a new category lacks its case.
  return QStringLiteral("geral");
}

EntityCategory entityCategoryFromName(const QString& name) {
  if (name == QLatin1String("contato")) return EntityCategory::contato;
  if (name == QLatin1String("catalogo")) return EntityCategory::catalogo;
  if (name == QLatin1String("documento")) return EntityCategory::documento;
  return EntityCategory::geral;
}

const EntityCategoryMeta& entityCategoryMeta(EntityCategory category) {
  // Rows are found by position, so they must stand in enum order; at() throws for a category past
  // the last row instead of reading beyond it.
  static const std::array<EntityCategoryMeta, 4> kMeta = {{
      {EntityCategory::contato, QStringLiteral("Contatos"), QStringLiteral("Pessoas, clientes, fornecedores"),
       QStringLiteral("people"), 0xFF3B82F6u},
      {EntityCategory::catalogo, QStringLiteral("Catálogo"), QStringLiteral("Produtos, serviços, estoque"),
       QStringLiteral("inventory_2"), 0xFF8B5CF6u},
      {EntityCategory::geral, QStringLiteral("Registros"), QStringLiteral("Registros gerais e customizados"),
       QStringLiteral("folder"), 0xFF10B981u},
      {EntityCategory::documento, QStringLiteral("Documentos"), QStringLiteral("Orçamentos, ordens de serviço..."),
       QStringLiteral("description"), 0xFFF59E0Bu},
  }};
  return kMeta.at(static_cast<std::size_t>(category));
}

std::optional<QList<FieldType>> allowedFieldTypesFor(EntityCategory category) {
  // Must come before the indexing: documento has value 3, and offeredAt ends at index 2.
  if (category == EntityCategory::documento) return std::nullopt;
  const int column = static_cast<int>(category);  // contato, catalogo, geral
  QList<std::pair<int, FieldType>> placed;
  for (const FieldKindFacts& row : field_kinds::kRows)
    if (row.offeredAt[column] > 0) placed.append({row.offeredAt[column], row.kind});
  // Pairs compare by place first, which turns table order into palette order. For geral, valor
  // (3), texto (1) and numerico (2) come out as texto, numerico, valor; equal places would fall
  // back to enum order.
  std::sort(placed.begin(), placed.end());
  QList<FieldType> out;
  for (const auto& [place, kind] : placed) out.append(kind);
  return out;
}

QString feeTypeName(FeeType type) {
  return type == FeeType::fixo ? QStringLiteral("fixo") : QStringLiteral("percentual");
}

FeeType feeTypeFromName(const QString& name) {
  return name == QLatin1String("fixo") ? FeeType::fixo : FeeType::percentual;
}

}  // namespace brivanta
