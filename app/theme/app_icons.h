#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include "theme/icons.h"

class QIcon;
class QLabel;
class QPainter;
class QWidget;

namespace brivanta::theme {

QString iconText(char32_t codePoint);
QFont iconFont(qreal pixelSize);
// Draws one glyph centred in `rect`.
void paintIcon(QPainter& painter, const QRectF& rect, char32_t codePoint, const QColor& colour, qreal pixelSize);

// One glyph as an icon of `size` logical pixels, drawn at twice the resolution.
QIcon glyphIcon(char32_t codePoint, const QColor& colour, int size);

// A label showing one glyph of the icon font that only decorates (beside a text that says
// the same): assistive technology reports it as not there, so a screen reader does not read
// its private-use character.
QLabel* decorativeIcon(char32_t codePoint, qreal pixelSize, QWidget* parent);

}  // namespace brivanta::theme
