/*
 * Builds the outlined card and picks the record-type glyph for template views, with fallbacks for
 * invalid colours and unmatched icon names.
 */
#include "templates/template_look.h"

#include "services/templates/official_templates.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"

namespace brivanta::templates {

widgets::Card* outlinedBox(QWidget* parent, const QColor& border, const QColor& fill, qreal radius) {
  auto* box = new widgets::Card(parent);
  theme::BoxDecoration deco;
  deco.color = fill.isValid() ? fill : QColor(Qt::transparent);
  deco.radius = radius;
  deco.borderColor = border;
  deco.borderWidth = border.isValid() ? 1 : 0;
  box->setDecoration(deco);
  box->setContentsMargins(0, 0, 0, 0);
  return box;
}

char32_t entityGlyph(const QString& iconName) {
  const char32_t unknown = iconForKey(std::nullopt);
  const char32_t glyph = iconForKey(iconName);
  // A name that gets the table's fallback glyph moves on to the theme's map, except "business",
  // which keeps the table's answer.
  if (glyph != unknown || iconName == QStringLiteral("business")) return glyph;
  return theme::IconMap::iconNameToData(iconName);
}

}  // namespace brivanta::templates
