/*
 * Picks the ink for a filled colour by measured contrast and serves the list of link colours.
 */
#include "theme/screen_colors.h"

#include "theme/luminance.h"

namespace brivanta::theme {

QColor inkOnFill(const QColor& fill) {
  const QColor light = QColor::fromRgba(kInkOnFillLight);
  return contrastRatio(light, fill) >= 4.5 ? light : QColor::fromRgba(kInkOnFillDark);
}

const QList<QRgb>& calendar_link::palette() {
  // Built on the first call and shared, so the returned reference stays valid.
  static const QList<QRgb> colours{0xFF1A73E8, 0xFF34A853, 0xFFFBBC04, 0xFFEA4335,
                                   calendar_link::kDefault, 0xFF00ACC1, 0xFFF4511E, 0xFF795548};
  return colours;
}

}  // namespace brivanta::theme
