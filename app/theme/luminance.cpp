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

}  // namespace brivanta::theme
