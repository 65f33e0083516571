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
// A one-pixel horizontal rule in the theme's outline-variant colour.
QFrame* themedDivider(QWidget* parent);

}  // namespace brivanta::widgets
