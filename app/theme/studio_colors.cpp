/*
 * Builds the studio's light and dark colour sets from the app's schemes and fixed values, and
 * tones section glyphs to read on their tinted tiles. Both sets are built together on the first
 * call to colors() and kept as copies, so a scheme changed after that would not reach them.
 */
#include "theme/studio_colors.h"

#include "theme/app_theme.h"
#include "theme/legible_pairs.h"
#include "theme/luminance.h"

namespace brivanta::theme::studio {

namespace {

QColor argb(QRgb value) { return QColor::fromRgba(value); }

StudioColors build(bool dark) {
  const ColorScheme& s = dark ? AppTheme::darkScheme() : AppTheme::lightScheme();
  StudioColors c;
  c.text = s.onSurface;
  c.mutedText = s.onSurfaceVariant;
  // Dark tiles a step above the card, low enough that a field's outline inside still reads at 3:1.
  c.tileFill = dark ? argb(0xFF2C2F34) : s.surfaceContainerLowest;
  c.tileSelectedFill = dark ? argb(0xFF2A3346) : argb(0xFFF4F7FE);
  c.tileBorder = dark ? argb(0xFF4A4E55) : argb(0xFFE5E7EB);
  c.tileOpenBorder = dark ? argb(0xFF6A6F77) : argb(0xFFC4C8CF);
  c.accent = dark ? argb(0xFF7EA2F7) : argb(0xFF2563EB);
  c.rule = dark ? argb(0xFF3A3D42) : argb(0xFFE5E7EB);
  c.band = dark ? s.surfaceContainerHigh : argb(0xFFF3F4F6);
  c.badgeFill = dark ? argb(0xFF3D3217) : argb(0xFFFFF6D6);
  c.badgeText = dark ? argb(kWarningColor) : argb(kLeaveColor);
  c.track = dark ? argb(0xFF2C2F34) : argb(0xFFECEEF1);
  c.chosenFill = dark ? s.onSurface : s.primary;
  // Has to switch on the same condition as chosenFill, since the two are drawn as ink and fill;
  // the icon tile below copies both, so they are set first.
  c.onChosen = dark ? s.surface : s.onPrimary;
  c.iconTileFill = c.chosenFill;
  c.onIconTile = c.onChosen;
  c.cardFill = dark ? s.surfaceContainer : s.surfaceContainerLowest;
  c.cardBorder = c.tileBorder;
  c.danger = dark ? s.error : argb(kAuthErrorColor);
  c.onDanger = dark ? s.onError : argb(0xFFFFFFFF);
  c.warning = dark ? argb(kWarningColor) : argb(kLeaveColor);
  return c;
}

}  // namespace

QColor sectionTint(QRgb accent) { return AppTheme::withOpacity(QColor::fromRgba(accent), 0.1); }

QColor sectionGlyph(QRgb accent, bool dark) {
  // The tint is translucent, so it is laid over the tile first to give toneAgainst the opaque
  // background it measures against. Asking for 4.6 leaves a little room above 4.5:1.
  return toneAgainst(QColor::fromRgba(accent), composited(sectionTint(accent), colors(dark).tileFill), 4.6);
}

const StudioColors& colors(bool dark) {
  static const StudioColors light = build(false), darkColors = build(true);
  return dark ? darkColors : light;
}

}  // namespace brivanta::theme::studio
