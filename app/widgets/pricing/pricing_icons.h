#pragma once

// Glyphs of the outline icon font used by the pricing controls.
namespace brivanta::pricing::icons {
inline constexpr char32_t kRefresh = 0xE094;
inline constexpr char32_t kCalculator = 0xE538;
inline constexpr char32_t kSave = 57928;
inline constexpr char32_t kCheck = 57732;
inline constexpr char32_t kWarning = 58592;
inline constexpr char32_t kInfo = 58062;
inline constexpr char32_t kAdd = 58324;
inline constexpr char32_t kDelete = 58534;
inline constexpr char32_t kClose = 58614;
inline constexpr char32_t kPercent = 58294;
inline constexpr char32_t kReceipt = 58348;
inline constexpr char32_t kPackage = 58256;
inline constexpr char32_t kService = 59406;
inline constexpr char32_t kRuler = 0xE6B8;
inline constexpr char32_t kSearch = 58124;
inline constexpr char32_t kFolder = 57930;
inline constexpr char32_t kSettings = 57968;
inline constexpr char32_t kSchedule = 57754;
}  // namespace brivanta::pricing::icons
