#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include "theme/icons.h"

namespace brivanta::theme {

// Record types and tags keep their icon as a short name; this is the one table that turns such a
// name into a glyph of the icon font.
namespace IconMap {

// Every known name with its glyph, in the order the icon picker shows them.
const QList<std::pair<QString, char32_t>>& fullIconMap();
// The glyph of `name`; the "category" glyph for an absent or unknown name.
char32_t iconNameToData(const std::optional<QString>& name);
inline constexpr char32_t kDefaultGlyph = theme::icons::kCategory;

// The picker's named groups, in order, each with its members as stored.
const QList<std::pair<QString, QStringList>>& pickerGroups();

}  // namespace IconMap

}  // namespace brivanta::theme
