#pragma once

#include <QColor>
#include <QList>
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

// The kinds offered as palette tiles, in palette order.
const QList<FieldTypeMeta>& fieldTypeTable();
// The row of `type`, or the "Campo" row for kinds without one (endereco, imagem, estoque).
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
