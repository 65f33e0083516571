#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include "theme/app_theme.h"

class QLabel;
class QWidget;

namespace brivanta::widgets {

// The label factories the screens share, so that a caption looks the same wherever it is made.

// The caption above a field or a group of fields: the theme's labelLarge, on one line.
QLabel* captionLabel(const QString& text, QWidget* parent);
// A caption that wraps, in a text style of the theme. `colour`, when valid, is set in the
// label's own style sheet, so it holds inside forms whose sheets colour their text.
QLabel* wrappedCaption(const QString& text, const theme::TextStyle& style, QWidget* parent,
                       const QColor& colour = QColor());
// A label in `font`, drawn in a fixed colour.
QLabel* fontLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
// A label in the widget's own font at a pixel size, drawn in a fixed colour.
QLabel* pixelLabel(const QString& text, int pixelSize, const QColor& colour, bool bold = false,
                   QWidget* parent = nullptr);
// The same drawn in a palette role rather than a colour: it follows the theme it is shown in,
// switched or not.
QLabel* pixelRoleLabel(const QString& text, int pixelSize, QPalette::ColorRole role, bool bold = false,
                       QWidget* parent = nullptr);

}  // namespace brivanta::widgets
