/*
 * Measures how well one colour reads on another and chooses or shifts a colour by that measure.
 * Luminance feeds the contrast ratio, and toneAgainst applies that ratio both to the colour it is
 * given and to each tone it tries. Alpha plays no part in the measuring, so a translucent
 * background has to be composited before it is passed in.
 */
#include "theme/luminance.h"

#include <cmath>

namespace brivanta::theme {

double relativeLuminance(const QColor& color) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor contentColorOn(const QColor& background, double threshold) {
  if (relativeLuminance(background) > threshold) {
    QColor dark = QColor::fromRgb(0x1C1C1C);
    dark.setAlphaF(0.87f);
    return dark;
  }
  return QColor(Qt::white);
}

QColor toneAgainst(const QColor& colour, const QColor& background, double ratio) {
  if (!colour.isValid() || !background.isValid()) return colour;
  QColor opaque = colour;
  opaque.setAlpha(255);
  if (contrastRatio(opaque, background) >= ratio) return colour;
  // Lightness moves away from the background's until the ratio holds; hue and saturation stay.
  const QColor hsl = opaque.toHsl();
  // At a luminance of 0.18 black and white contrast almost equally (0.23 / 0.05 = 4.6 against 1.05
  // / 0.23 = 4.57), so on either side of it the search heads for the end with more room.
  const bool darken = relativeLuminance(background) > 0.18;
  const double from = hsl.lightnessF();
  // Kept when no step reaches the ratio: the end of the scale is the strongest contrast in that
  // direction.
  QColor best = darken ? QColor(Qt::black) : QColor(Qt::white);
  for (int step = 1; step <= 100; ++step) {
    const double l = darken ? from * (1.0 - step / 100.0) : from + (1.0 - from) * step / 100.0;
    const QColor tone = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), l).toRgb();
    if (contrastRatio(tone, background) >= ratio) {
      best = tone;
      break;
    }
  }
  best.setAlphaF(colour.alphaF());
  return best;
}

}  // namespace brivanta::theme
