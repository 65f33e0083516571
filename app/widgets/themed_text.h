#pragma once

#include <QColor>
#include <QString>

#include "theme/app_theme.h"

class QFrame;
class QLabel;
class QWidget;

namespace brivanta::widgets {

class TextLabel;

// A label in a text style of the theme; `colour`, when valid, replaces the palette's text colour.
QLabel* themedLabel(const QString& text, const theme::TextStyle& style, QWidget* parent,
                    const QColor& colour = QColor());
// The same as a TextLabel: plain text measured and painted from one shaping.
TextLabel* themedTextLabel(const QString& text, const theme::TextStyle& style, QWidget* parent,
                           const QColor& colour = QColor());
// A plain label at a pixel size and weight in the theme's text colour, set on the label itself:
// a window does not inherit its owner's palette.
QLabel* sizedLabel(const QString& text, QWidget* parent, int pixelSize = 13, int weight = 400);
// Sets the colour `w` draws its text and glyphs in (labels read WindowText, inputs Text).
void setTextColour(QWidget* w, const QColor& colour);
// A one-pixel horizontal rule in the theme's outline-variant colour.
QFrame* themedDivider(QWidget* parent);

}  // namespace brivanta::widgets
