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

}  // namespace brivanta::theme
