#pragma once

#include <QString>
#include <QStringList>

namespace brivanta::theme {

inline constexpr auto kBodyFamily = "Geist";
inline constexpr auto kMonoFamily = "Geist Mono";
inline constexpr auto kDisplayFamily = "Merriweather";
// The icon font is addressed by this family name whatever name the font file declares.
inline constexpr auto kIconFamily = "PhosphorRegular";

// Registers every TrueType/OpenType file under <assetsPath>/fonts once per process and
// returns the families that were added.
QStringList registerApplicationFonts(const QString& assetsPath);

}  // namespace brivanta::theme
