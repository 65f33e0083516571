#pragma once

#include <QColor>
#include <QRgb>

namespace brivanta::theme::studio {

// The document studio's look over the theme: its tiles, rows, tracks and badges follow the
// scheme; the toolbar stays dark and the document's pages stay paper white in both themes.
struct StudioColors {
  QColor tileFill, tileSelectedFill, tileBorder, tileOpenBorder;
  QColor text, mutedText;  // on the tiles, the rows and the panels
  QColor accent;           // selection borders, the drop line, the selected row's tint
  QColor rule;             // dividers between rows and under headers
  QColor band;             // a group's band behind muted capitals
  QColor badgeFill, badgeText;        // "renomeado"
  QColor track, chosenFill, onChosen; // the segmented choice; the others read in mutedText
  QColor iconTileFill, onIconTile;    // a panel header's glyph tile
  QColor cardFill, cardBorder;        // the loading and error cards
  QColor danger, onDanger;            // the error card's glyph, border and button
  QColor warning;                     // an overflow warning glyph
};
const StudioColors& colors(bool dark);

// Each section's accent: its glyph, toned until it reads at 4.5:1 on its own 10 % tint over the
// tile (its thin strokes need the colour itself well above the 3:1 of a graphic).
inline constexpr QRgb kHeaderAccent = 0xFF2563EB;
inline constexpr QRgb kDocInfoAccent = 0xFF7C3AED;
inline constexpr QRgb kClientAccent = 0xFF059669;
inline constexpr QRgb kFieldsAccent = 0xFFD97706;
inline constexpr QRgb kStockAccent = 0xFFDC2626;
inline constexpr QRgb kNotesAccent = 0xFF6B7280;
inline constexpr QRgb kTotalsAccent = 0xFF0891B2;
inline constexpr QRgb kSignaturesAccent = 0xFF64748B;
inline constexpr QRgb kOtherAccent = 0xFFA3A8B0;
// A section glyph's colour over its tint on a tile of `dark`'s theme, and that tint.
QColor sectionGlyph(QRgb accent, bool dark);
QColor sectionTint(QRgb accent);

// The toolbar, dark in both themes.
inline constexpr QRgb kBar = 0xFF1C1C1E;
inline constexpr QRgb kOnBar = 0xFFFFFFFF;
inline constexpr QRgb kBarCaption = 0x8CFFFFFF;        // "Document Studio" above the title
inline constexpr QRgb kBarButton = 0x1AFFFFFF;         // a glyph button's fill
inline constexpr QRgb kBarDisabled = 0x59FFFFFF;       // a disabled glyph
inline constexpr QRgb kBarPill = 0x1FFFFFFF;           // the zoom pill
inline constexpr QRgb kBarDivider = 0x33FFFFFF;
inline constexpr QRgb kBarOutline = 0x73FFFFFF;        // a live save button's outline
inline constexpr QRgb kBarSavedText = 0x99FFFFFF;      // "Salvo": nothing left to save
inline constexpr QRgb kBarSavedOutline = 0x26FFFFFF;
inline constexpr QRgb kExport = 0xFF2563EB;
inline constexpr QRgb kExportBusy = 0xFF3B6FE0;
// The document's pages: paper in both themes, with the selection drawn in the accent.
inline constexpr QRgb kPaper = 0xFFFFFFFF;
inline constexpr QRgb kPaperShadow = 0x0A000000;
inline constexpr QRgb kPageAccent = 0xFF2563EB;
inline constexpr QRgb kIndicator = 0xB0000000;  // the page count's pill
inline constexpr QRgb kOnIndicator = 0xFFFFFFFF;

}  // namespace brivanta::theme::studio
