/*
 * Makes the text and icon labels of the help pages, giving each label its colour through its own
 * palette.
 */
#include "screens/help/help_labels.h"

#include <QLabel>

#include "theme/app_icons.h"
#include "theme/icon_map.h"

namespace brivanta::screens::help {

namespace {

// QLabel draws its text with the WindowText role. Changing a copy of the label's palette leaves
// the other roles as they were.
void setForeground(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

}  // namespace

// The name is read as Latin-1, so it must not hold UTF-8 sequences.
char32_t glyph(const char* name) { return theme::IconMap::iconNameToData(QString::fromLatin1(name)); }

QLabel* textLabel(const QString& text, const theme::TextStyle& style, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(style.font());
  setForeground(label, colour);
  return label;
}

QLabel* iconLabel(char32_t code, qreal size, const QColor& colour, QWidget* parent) {
  auto* label = theme::decorativeIcon(code, size, parent);
  setForeground(label, colour);
  return label;
}

}  // namespace brivanta::screens::help
