#pragma once

#include <QColor>
#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

#include "models/custom_field.h"
#include "models/field_type.h"
#include "theme/icons.h"

namespace brivanta::screens {

// Glyphs of the designer's own controls beside the shell's (theme::icons).
namespace glyphs {
inline constexpr char32_t kDragHandle = theme::icons::kDragHandle;
inline constexpr char32_t kRequired = theme::icons::kRequired;
}  // namespace glyphs

// How the designer presents a field kind everywhere: palette tile, add-field header, canvas
// card and field editor.
struct FieldTypeMeta {
  FieldType type;
  char32_t glyph;
  QString label;
  QColor color;
};

// What the add-field dialog and the field editor ask of a kind beyond its name and required flag.
enum FieldPart : unsigned {
  kFormatPart = 1,     // single line or multiline
  kSelectionPart = 2,  // one or several (words below)
  kOptionsPart = 4,    // the list of options
  kLinkPart = 8,       // the linked record type
  kFinancialPart = 16,  // keeps its financial type on documents
};

// The words of a kind that holds one or several: the add dialog's choice and the card's
// subtitle, then the field editor's section, its choice and the note when stored data locks it.
struct SelectionWords {
  const char16_t* single;
  const char16_t* multiple;
  const char16_t* section;
  const char16_t* editorSingle;
  const char16_t* editorMultiple;
  const char16_t* lockedNote;
};

// The designer's part of a field kind. Kinds without a palette tile show as "Campo".
struct DesignerKind {
  FieldType kind;
  bool tile;  // offered in the palette, in the table's order
  char32_t glyph;
  const char16_t* label;
  QRgb colour;
  char32_t cardGlyph;
  char32_t studioGlyph;  // the document studio's field tile
  unsigned parts;  // FieldPart flags
  const SelectionWords* selection;
};

// The row of a kind; every kind has one.
const DesignerKind& designerKind(FieldType type);
inline bool hasPart(FieldType type, FieldPart part) { return (designerKind(type).parts & part) != 0; }

// The kinds offered as palette tiles, in palette order.
const QList<FieldTypeMeta>& fieldTypeTable();
// How a kind presents itself; "Campo" for kinds without a tile (endereco, imagem, estoque).
const FieldTypeMeta& metaFor(FieldType type);
// The rows the palette shows for an effective category, in table order.
QList<FieldTypeMeta> paletteRowsFor(EntityCategory category);

// The glyph of a field card; kinds without a palette row have their own.
char32_t cardGlyphFor(FieldType type);

// The special blocks of the palette.
enum class SpecialBlock { physicalStock, service, address, recordImage };
struct SpecialBlockMeta {
  SpecialBlock block;
  QString title;
  QString subtitle;
  char32_t glyph;
  QColor color;
};
const SpecialBlockMeta& specialBlockMeta(SpecialBlock block);
// The blocks offered for an effective category, in palette order.
QList<SpecialBlock> specialBlocksFor(EntityCategory category);

// The seven fields of a new address block and the record image field.
QList<CustomField> newAddressFields();
CustomField newImageField();

// The fields the system relies on: an entity type's identifier, a document's link to the
// client type (by id while known, else by the name "Cliente").
bool isSystemLockedField(const CustomField& field, TemplateType templateType, std::optional<qint64> clientEntityId);

// The subtitle of a field card: the kind's name, with the selection type for lists and links.
QString fieldCardSubtitle(const CustomField& field);

// Tag and status colours offered by the designer, in menu order.
const QList<QColor>& tagColors();
const QList<QColor>& statusColors();
// "#RRGGBB" in upper case, alpha dropped.
QString statusColorToHex(const QColor& color);
// An opaque colour from "#RRGGBB" or "RRGGBB"; nothing for anything else.
std::optional<QColor> statusColorFromHex(const std::optional<QString>& text);

}  // namespace brivanta::screens
