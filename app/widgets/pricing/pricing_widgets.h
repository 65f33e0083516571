#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "theme/app_theme.h"

class QLabel;
class QMargins;
class QWidget;

namespace brivanta::widgets {
class ChipLabel;
class TextLabel;
}  // namespace brivanta::widgets

// Small pieces of the pricing controls' look.
namespace brivanta::pricing {

// Status colours of stock and prices: enough (adequate), short (inadequate), service.
inline constexpr QRgb kEnoughColour = theme::kConfirmColor;
inline constexpr QRgb kShortColour = theme::kAuthErrorColor;
inline constexpr QRgb kServiceColour = 0xFF84D9ED;

// A rounded tinted box for a label: text colour, fill, corner radius and padding.
void setChipStyle(QWidget* label, const QColor& foreground, const QColor& background, int radius = 8,
                  const QString& padding = QStringLiteral("3px 8px"));
// A card outlined in `colour` (the widget is named so its sheet does not reach its children).
void setOutlined(QWidget* widget, const QString& objectName, const QColor& colour, int radius = 12);

QFont labelFont(qreal size = 13, int weight = 400, bool mono = false);
QLabel* makeLabel(const QString& text, QWidget* parent, qreal size = 13, int weight = 400, bool mono = false);
// The same as a TextLabel: plain text measured and painted from one shaping.
widgets::TextLabel* makeTextLabel(const QString& text, QWidget* parent, qreal size = 13, int weight = 400,
                                  bool mono = false);
// A label in the labels' font on a painted rounded fill: looks like setChipStyle() with the
// same values (padding as top/bottom and left/right) without a style sheet.
widgets::ChipLabel* makeChip(const QString& text, QWidget* parent, qreal size, int weight, const QColor& foreground,
                             const QColor& background, int radius, const QMargins& padding);
void setTextColour(QWidget* label, const QColor& colour);
// A one-pixel line across its parent.
QWidget* makeDivider(QWidget* parent, const QColor& colour);
// An icon beside a wrapped note, both in `colour`.
QWidget* makeIconNote(char32_t glyph, const QString& text, const QColor& colour, QWidget* parent);
// The line a list shows instead of its rows when it has none: an icon and a muted text.
QWidget* makeEmptyState(char32_t glyph, const QString& text, const QColor& colour, bool centred, QWidget* parent);
// Gives a shown in-window dialog the height its content now needs, keeping it centred.
void refitDialog(QWidget* dialog);

}  // namespace brivanta::pricing
