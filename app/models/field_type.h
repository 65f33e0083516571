#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <iterator>
#include <optional>

namespace brivanta {

// The field kinds. `numero` is a stored name older rows carry, and `desconhecido` stands for
// any other stored text: rows read both as such, the editor model reads them as `texto`. What
// each kind is and does lives in tables with a row per kind: fieldKind() below for the model,
// the record editor's and the designer's beside their screens.
enum class FieldType {
  valor,
  texto,
  taxa,
  desconto,
  data,
  estoque,
  endereco,
  telefone,
  selecao,
  relacionamento,
  numerico,
  cpfCnpj,
  email,
  url,
  hora,
  booleano,
  imagem,
  numero,
  desconhecido,
};

inline constexpr int kFieldKindCount = static_cast<int>(FieldType::desconhecido) + 1;

// How a kind's stored text reads where it is shown as text (document PDFs, message templates).
enum class ValueFormat {
  plain,      // as stored
  money,      // an amount
  discount,   // an amount, or a percentage ("10%")
  surcharge,  // a percentage, or an amount
  date,       // dd/MM/yyyy
  records,    // the names of the linked records
};
// The part a kind plays in a document's money: its amounts, the surcharge and the discount.
enum class MoneyRole { none, amount, surcharge, discount };
// How a document's PDF shows the kind in its fields section.
enum class PaperCell {
  text,        // label over the value
  headerDate,  // as text, unless the header already shows it
  yesNo,       // "<label>? Sim" / "Não"
  records,     // a card per linked record (stock lines go to the item table instead)
  hidden,      // figures go to the totals; stored paths mean nothing on paper
};

// What the record model knows of a kind: one row per kind, in declaration order. A new kind adds
// its row here, its input in the record editor's kind table and its look in the designer's.
struct FieldKindFacts {
  FieldType kind;
  const char* name;              // as stored
  const char16_t* displayName;   // as a person reads it, accents included
  const char16_t* mappingLabel;  // as a workflow step's field mapping names it ("Campo": no word of its own)
  bool assignable;               // the designer can give a field this kind
  FieldType editorKind;          // the kind the editor and the designer work with
  // Place in the designer's palette of an entity category (contato, catalogo, geral), from 1;
  // 0 when not offered there. Documents are offered every palette kind.
  quint8 offeredAt[3];
  ValueFormat format;
  MoneyRole money;
  PaperCell paper;
};

namespace field_kinds {
using F = FieldType;
using V = ValueFormat;
using M = MoneyRole;
using P = PaperCell;
inline constexpr FieldKindFacts kRows[] = {
    {F::valor, "valor", u"Valor", u"Valor monetário", true, F::valor, {0, 0, 3}, V::money, M::amount, P::hidden},
    {F::texto, "texto", u"Texto", u"Texto", true, F::texto, {1, 1, 1}, V::plain, M::none, P::text},
    {F::taxa, "taxa", u"Taxa", u"Taxa", true, F::taxa, {0, 0, 4}, V::surcharge, M::surcharge, P::hidden},
    {F::desconto, "desconto", u"Desconto", u"Desconto", true, F::desconto, {0, 0, 5}, V::discount, M::discount,
     P::hidden},
    {F::data, "data", u"Data", u"Data", true, F::data, {6, 4, 6}, V::date, M::none, P::headerDate},
    {F::estoque, "estoque", u"Estoque", u"Campo", true, F::estoque, {0, 10, 0}, V::plain, M::none, P::text},
    {F::endereco, "endereco", u"Endereço", u"Campo", true, F::endereco, {11, 0, 16}, V::plain, M::none, P::text},
    {F::telefone, "telefone", u"Telefone", u"Telefone", true, F::telefone, {2, 0, 12}, V::plain, M::none, P::text},
    {F::selecao, "selecao", u"Seleção", u"Seleção", true, F::selecao, {5, 3, 9}, V::plain, M::none, P::text},
    {F::relacionamento, "relacionamento", u"Relacionamento", u"Relacionamento", true, F::relacionamento, {12, 9, 10},
     V::records, M::none, P::records},
    {F::numerico, "numerico", u"Numérico", u"Número", true, F::numerico, {10, 2, 2}, V::plain, M::none, P::text},
    {F::cpfCnpj, "cpfCnpj", u"CPF/CNPJ", u"CPF/CNPJ", true, F::cpfCnpj, {4, 0, 14}, V::plain, M::none, P::text},
    {F::email, "email", u"E-mail", u"E-mail", true, F::email, {3, 0, 11}, V::plain, M::none, P::text},
    {F::url, "url", u"URL", u"URL", true, F::url, {9, 7, 13}, V::plain, M::none, P::text},
    {F::hora, "hora", u"Hora", u"Hora", true, F::hora, {7, 5, 7}, V::plain, M::none, P::text},
    {F::booleano, "booleano", u"Sim/Não", u"Sim/Não", true, F::booleano, {8, 6, 8}, V::plain, M::none, P::yesNo},
    {F::imagem, "imagem", u"Imagem", u"Campo", true, F::imagem, {13, 8, 15}, V::plain, M::none, P::hidden},
    // Read from older rows; edited as text.
    {F::numero, "numero", u"Número", u"Campo", false, F::texto, {0, 0, 0}, V::plain, M::none, P::text},
    // Any other stored name: never written back under this one.
    {F::desconhecido, "desconhecido", u"Campo", u"Campo", false, F::texto, {0, 0, 0}, V::plain, M::none, P::text},
};

// Every kind has its row, at its own place.
constexpr bool rowsFollowTheKinds() {
  if (std::size(kRows) != static_cast<std::size_t>(kFieldKindCount)) return false;
  for (int i = 0; i < kFieldKindCount; ++i)
    if (static_cast<int>(kRows[i].kind) != i) return false;
  return true;
}
static_assert(rowsFollowTheKinds(), "each field kind has one row, in declaration order");
}  // namespace field_kinds

constexpr const FieldKindFacts& fieldKind(FieldType type) { return field_kinds::kRows[static_cast<int>(type)]; }

// The kinds a field can be given, in declaration order.
const QList<FieldType>& allFieldTypes();
QString fieldTypeName(FieldType type);
// The kind stored under that exact name, letter case included; any other text (an absent one
// too) is `desconhecido`.
FieldType fieldTypeFromName(const QString& name);
// The kind the editor and the designer work with: `numero` and `desconhecido` become `texto`.
FieldType editorFieldType(FieldType type);
// The kind's name with its first letter in capitals, as screens show it.
QString fieldTypeDisplayName(FieldType type);

enum class TemplateType { entidade, documento };

QString templateTypeName(TemplateType type);
// Strict lookup: nothing for a text outside the two names.
std::optional<TemplateType> templateTypeFromName(const QString& name);

enum class EntityCategory { contato, catalogo, geral, documento };

QString entityCategoryName(EntityCategory category);
// "contato", "catalogo", "geral", "documento"; anything else, absent included, is `geral`.
EntityCategory entityCategoryFromName(const QString& name);

// Presentation of a category in the designer and the records hub.
struct EntityCategoryMeta {
  EntityCategory category;
  QString label;
  QString description;
  QString iconName;
  quint32 colorValue;
};

const EntityCategoryMeta& entityCategoryMeta(EntityCategory category);

// The kinds the designer's palette offers for a category, in palette order; nothing (no
// restriction) for `documento`. A new list on each call.
std::optional<QList<FieldType>> allowedFieldTypesFor(EntityCategory category);

enum class FeeType { fixo, percentual };

QString feeTypeName(FeeType type);
// Exactly "fixo" is a fixed fee; everything else, absent included, is a percentage.
FeeType feeTypeFromName(const QString& name);

}  // namespace brivanta
