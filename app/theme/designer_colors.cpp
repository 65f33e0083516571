/*
 * Supplies fixed colour palettes and works out which ink, fill or mark reads against a given
 * background. The palettes are built on the first call and then handed out by reference, while the
 * toning functions keep no state and leave the search for a tone to toneAgainst.
 */
#include "theme/designer_colors.h"

#include "theme/app_theme.h"
#include "theme/legible_pairs.h"
#include "theme/luminance.h"

namespace brivanta::theme::designer {

namespace {
QList<QColor> fromRgb(std::initializer_list<QRgb> values) {
  QList<QColor> out;
  for (const QRgb v : values) out << QColor::fromRgba(v);
  return out;
}
}  // namespace

const QList<QColor>& tagColours() {
  static const QList<QColor> colours = fromRgb({0xFFFFADAD, 0xFFFF4D6D, 0xFFFFD6A5, 0xFFFF6B2B, 0xFFFFF3B0, 0xFFFFBB00,
                                                0xFFCBF3A3, 0xFF52B788, 0xFFA8DADC, 0xFF00B4D8, 0xFFBDD5EA, 0xFF3A86FF,
                                                0xFFD4BBFF, 0xFF7B2FBE, 0xFFFFBBE0, 0xFFD62598, 0xFFDDE2E5, 0xFF6D6875});
  return colours;
}

const QList<QColor>& statusColours() {
  static const QList<QColor> colours =
      fromRgb({kSlate, kBlue, kSky, kEmerald, kAmber, kOrange, 0xFFEF4444, kPink, kViolet});
  return colours;
}

// The tint is flattened over the card first, so the ratio is met against the blended colour and
// not the see-through one.
QColor inkOnTint(const QColor& kind, qreal fillAlpha, const QColor& card, double ratio) {
  return toneAgainst(kind, composited(AppTheme::withOpacity(kind, fillAlpha), card), ratio);
}

QColor buttonFill(const QColor& kind) {
  // Aimed a little above 4.5:1: the button's anti-aliased text never reaches its full colour.
  return toneAgainst(kind, QColor::fromRgba(kOnKind), 4.7);
}

// White is taken as soon as it reaches 3:1, even where the dark tone would contrast more.
QColor markOn(const QColor& disc) {
  const QColor white = QColor::fromRgba(kOnKind);
  return contrastRatio(white, disc) >= 3.0 ? white : AppTheme::lightScheme().onSurface;
}

}  // namespace brivanta::theme::designer
