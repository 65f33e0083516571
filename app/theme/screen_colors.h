#pragma once

#include <QColor>
#include <QList>
#include <QRgb>

// Colours of single screens that keep their look whatever the theme: the sign-in's brand panel,
// the side menu, the record categories, pictures' overlays, the onboarding tags, the calendar's
// link colours. Each pair of them a text is drawn with is listed in legible_pairs.cpp.
namespace brivanta::theme {

// Text and glyphs on a filled colour (a danger button, a category badge, a swatch): white where it
// reads at 4.5:1 there, else the near-black ink.
QColor inkOnFill(const QColor& fill);
inline constexpr QRgb kInkOnFillLight = 0xFFFFFFFF;
inline constexpr QRgb kInkOnFillDark = 0xFF1C1C1C;

namespace brand {
inline constexpr QRgb kPanel = 0xFF1C1C1C;       // the dark panel beside the sign-in form
inline constexpr QRgb kOnPanel = 0xFFF8F8F6;     // its headline, glyphs and the plain lockup
inline constexpr QRgb kOnPanelMuted = 0xC7F8F8F6;  // its feature lines
inline constexpr QRgb kPanelMutedAlt = 0xFFA3A8B0; // the setup panel's line under its title
inline constexpr QRgb kPanelTile = 0x14FFFFFF;   // a feature glyph's tile
inline constexpr QRgb kPanelEdge = 0x14FFFFFF;   // the hairline between panel and a dark page
inline constexpr QRgb kStepOff = 0x33FFFFFF;     // a setup step not reached
inline constexpr QRgb kMailSent = 0xFF1E7B4A;    // "e-mail sent" glyph on its pale disc
inline constexpr QRgb kMailSentFill = 0xFFE3F4EA;
inline constexpr QRgb kSuccess = 0xFF2E7D32;     // a recovery mail sent, as a badge
inline constexpr QRgb kDone = 0xFF2E9E6A;        // the setup's success mark
}  // namespace brand

namespace menu {
inline constexpr QRgb kBackground = 0xFF1C1C1C;  // the side menu, dark in both themes
inline constexpr QRgb kOnMenu = 0xFFFFFFFF;      // at 85 % for entries, full for the chosen one
inline constexpr QRgb kFinanceAccent = 0xFF52D99F;
inline constexpr QRgb kToolsAccent = 0xFFFFF86B;
inline constexpr QRgb kRecordsAccent = 0xFF84D9ED;
inline constexpr QRgb kShade = 0x5A000000;       // the open panel's shadow on the page
inline constexpr QRgb kShadeEnd = 0x00000000;
inline constexpr QRgb kFooterEdge = 0x1EFFFFFF;  // the account card's outline
}  // namespace menu

namespace records {
inline constexpr QRgb kContacts = 0xFF3B7A8F;   // a category's colour: hub badge and glyph
inline constexpr QRgb kCatalogue = 0xFF6B4FA0;
inline constexpr QRgb kGeneral = 0xFF00598D;
inline constexpr QRgb kStock = 0xFF00598D;      // stock figures and actions
inline constexpr QRgb kService = 0xFF84D9ED;    // a service's glyph
inline constexpr QRgb kBannerFill = 0xFFFCE4EC;  // a layout error, in the failure colour
inline constexpr QRgb kNoticeFill = 0xFFFFF3CD;  // "Há alterações não salvas", floating
inline constexpr QRgb kNoticeText = 0xFF856404;
}  // namespace records

namespace pictures {
inline constexpr QRgb kOnPicture = 0xFFFFFFFF;  // glyphs over a picture or its dark stage
inline constexpr QRgb kStage = 0xFF000000;      // the viewer's background
inline constexpr QRgb kButtonShade = 0x96000000;  // a round button over the picture
inline constexpr QRgb kButtonShadeHover = 0xC8000000;
inline constexpr QRgb kZoomShade = 0x6E000000;
inline constexpr QRgb kDotOff = 0x6EFFFFFF;     // a picture not shown, among the dots
inline constexpr QRgb kBrokenGlyph = 0xAAFFFFFF;
}  // namespace pictures

namespace onboarding {
inline constexpr QRgb kProgress = 0xFF52D99F;
inline constexpr QRgb kRequiredFill = 0xFFFFE3D5;  // "Obrigatória", in the failure colour
inline constexpr QRgb kDetectedFill = 0xFFDAFFE0;  // "Detectada", in the confirmation colour
}  // namespace onboarding

namespace calendar_link {
// The colours a user picks for a record's calendar link; the new link starts purple.
const QList<QRgb>& palette();
inline constexpr QRgb kDefault = 0xFF9334E6;
}  // namespace calendar_link

}  // namespace brivanta::theme
