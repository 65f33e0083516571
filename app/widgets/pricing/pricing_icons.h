/*
 * Gives theme glyphs names in the pricing namespace, so that pricing code picks its icons here and
 * the code points stay defined in one place, the theme. The values are plain char32_t constants,
 * the type makeIconNote() and makeEmptyState() take as their glyph.
 */
#pragma once
#include "theme/icons.h"

// Glyphs of the outline icon font used by the pricing controls.
namespace brivanta::pricing::icons {
inline constexpr char32_t kRefresh = theme::icons::kRefresh;
inline constexpr char32_t kCalculator = theme::icons::kCalculator;
inline constexpr char32_t kSave = theme::icons::kSave;
// The theme's circled check, under a shorter name.
inline constexpr char32_t kCheck = theme::icons::kCheckCircle;
inline constexpr char32_t kWarning = theme::icons::kWarning;
inline constexpr char32_t kInfo = theme::icons::kInfo;
inline constexpr char32_t kAdd = theme::icons::kAdd;
inline constexpr char32_t kDelete = theme::icons::kDelete;
inline constexpr char32_t kClose = theme::icons::kClose;
inline constexpr char32_t kPercent = theme::icons::kPercent;
inline constexpr char32_t kReceipt = theme::icons::kReceipt;
inline constexpr char32_t kPackage = theme::icons::kPackage;
// Services share the theme's tools glyph; the name differs from the theme's here.
inline constexpr char32_t kService = theme::icons::kTools;
inline constexpr char32_t kRuler = theme::icons::kRuler;
inline constexpr char32_t kSearch = theme::icons::kSearch;
inline constexpr char32_t kFolder = theme::icons::kFolder;
inline constexpr char32_t kSettings = theme::icons::kSettings;
inline constexpr char32_t kSchedule = theme::icons::kSchedule;
}  // namespace brivanta::pricing::icons
