#pragma once

#include <QColor>
#include <QString>

#include "widgets/card.h"

// Small pieces of look the template views share.
namespace brivanta::templates {

// A rounded box painted from theme colours (no style sheet: one would cut the box and its
// children off the theme's palette). An invalid fill leaves it transparent.
widgets::Card* outlinedBox(QWidget* parent, const QColor& border, const QColor& fill = QColor(), qreal radius = 12);

// The glyph shown for a template record type's icon name: the template icon table's, else the
// record-type icon the workspace menus will show for it.
char32_t entityGlyph(const QString& iconName);

}  // namespace brivanta::templates
