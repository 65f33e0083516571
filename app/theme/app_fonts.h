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

// The same, in two steps: the files are read on a worker thread while the caller goes on with
// work that measures no text, and the wait finishes the registration. Call the wait on the GUI
// thread before any text is measured or drawn: a lookup made earlier could settle on another
// font for the rest of the run.
void startRegisteringApplicationFonts(const QString& assetsPath);
QStringList waitForApplicationFonts();

}  // namespace brivanta::theme
