#include "widgets/themed_text.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>

namespace brivanta::widgets {

QLabel* themedLabel(const QString& text, const theme::TextStyle& style, QWidget* parent, const QColor& colour) {
  auto* l = new QLabel(text, parent);
  l->setFont(style.font());
  if (colour.isValid()) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
  }
  return l;
}

QFrame* themedDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  // Filled from its palette: a style sheet of its own would restyle the rule, which costs more
  // than the rule itself in long lists.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, theme::AppTheme::current(parent).scheme.outlineVariant);
  line->setPalette(palette);
  return line;
}

}  // namespace brivanta::widgets
