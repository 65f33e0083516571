/*
 * Builds QLabels in two ways: through themedLabel with a theme text style, or as plain QLabels
 * whose font is set here. The plain ones take their colour from the palette, as a fixed WindowText
 * entry or as a foreground role, while wrappedCaption puts its colour in a style sheet.
 */
#include "widgets/captions.h"

#include <QLabel>

#include "widgets/themed_text.h"

namespace brivanta::widgets {

namespace {

QLabel* pixelSized(const QString& text, int pixelSize, bool bold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Starting from the label's own font keeps its family; the pixel size replaces whatever size it
  // had.
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  return label;
}

void drawIn(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

QLabel* captionLabel(const QString& text, QWidget* parent) {
  return themedLabel(text, theme::AppTheme::textTheme().labelLarge, parent);
}

QLabel* wrappedCaption(const QString& text, const theme::TextStyle& style, QWidget* parent, const QColor& colour) {
  QLabel* label = themedLabel(text, style, parent);
  label->setWordWrap(true);
  // With the default, invalid colour, the label keeps what themedLabel gave it. name() yields
  // #rrggbb, so an alpha never reaches the sheet.
  if (colour.isValid()) label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
  return label;
}

QLabel* fontLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  drawIn(label, colour);
  return label;
}

QLabel* pixelLabel(const QString& text, int pixelSize, const QColor& colour, bool bold, QWidget* parent) {
  QLabel* label = pixelSized(text, pixelSize, bold, parent);
  drawIn(label, colour);
  return label;
}

QLabel* pixelRoleLabel(const QString& text, int pixelSize, QPalette::ColorRole role, bool bold, QWidget* parent) {
  QLabel* label = pixelSized(text, pixelSize, bold, parent);
  label->setForegroundRole(role);
  return label;
}

}  // namespace brivanta::widgets
