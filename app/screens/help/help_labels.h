#pragma once

#include <QColor>
#include <QString>

#include "theme/app_theme.h"

class QLabel;
class QWidget;

// The labels the help screens build their pages from.
namespace brivanta::screens::help {

// The glyph of the icon font with that name.
char32_t glyph(const char* name);

// Plain text (never read as rich text) in a text style of the theme and `colour`.
QLabel* textLabel(const QString& text, const theme::TextStyle& style, const QColor& colour, QWidget* parent);

// A decorative glyph of `size` pixels in `colour`.
QLabel* iconLabel(char32_t code, qreal size, const QColor& colour, QWidget* parent);

}  // namespace brivanta::screens::help
