#pragma once

#include <QColor>

namespace brivanta::theme {

// Relative luminance of an sRGB colour as WCAG 2 defines it (0 black, 1 white).
double relativeLuminance(const QColor& color);

// WCAG 2 contrast ratio of two opaque colours, from 1 (none) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// Text drawn on `background`: near-black #1C1C1C at 87 % opacity when the background is
// lighter than `threshold`, else white.
QColor contentColorOn(const QColor& background, double threshold);

// `colour` in the nearest tone of its hue that reads at `ratio` against the opaque
// `background`: darkened on a light background, lightened on a dark one; a colour that already
// reads is returned as is. Opacity is kept.
QColor toneAgainst(const QColor& colour, const QColor& background, double ratio);

}  // namespace brivanta::theme
