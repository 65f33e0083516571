#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// Small pieces of the pricing controls' look.
namespace brivanta::pricing {

QLabel* makeLabel(const QString& text, QWidget* parent, qreal size = 13, int weight = 400, bool mono = false);
void setTextColour(QWidget* label, const QColor& colour);
// A one-pixel line across its parent.
QWidget* makeDivider(QWidget* parent, const QColor& colour);
// An icon beside a wrapped note, both in `colour`.
QWidget* makeIconNote(char32_t glyph, const QString& text, const QColor& colour, QWidget* parent);
// Gives a shown in-window dialog the height its content now needs, keeping it centred.
void refitDialog(QWidget* dialog);

}  // namespace brivanta::pricing
