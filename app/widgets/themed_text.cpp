/*
 * Builds labels and divider lines ready for use, writing fonts and colours straight onto each new
 * widget. Colours from the theme are read once, through the parent at the moment of the call, so a
 * widget keeps them until its palette is set again.
 */
#include "widgets/themed_text.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>

#include "widgets/text_label.h"

namespace brivanta::widgets {

namespace {
template <class Label>
Label* styledLabel(const QString& text, const theme::TextStyle& style, QWidget* parent, const QColor& colour) {
  auto* l = new Label(text, parent);
  l->setFont(style.font());
  // Without a valid colour the palette is left alone, and the label goes on drawing in the colour
  // it already has.
  if (colour.isValid()) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
  }
  return l;
}
}  // namespace

QLabel* themedLabel(const QString& text, const theme::TextStyle& style, QWidget* parent, const QColor& colour) {
  return styledLabel<QLabel>(text, style, parent, colour);
}

TextLabel* themedTextLabel(const QString& text, const theme::TextStyle& style, QWidget* parent, const QColor& colour) {
  return styledLabel<TextLabel>(text, style, parent, colour);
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

QLabel* sizedLabel(const QString& text, QWidget* parent, int pixelSize, int weight) {
  auto* label = new QLabel(text, parent);
  // A copy of the body font, so the family stays the theme's while size and weight are replaced.
  QFont font = theme::AppTheme::textTheme().bodyMedium.font();
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::Weight(weight));
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, theme::AppTheme::current(parent).scheme.onSurface);
  label->setPalette(palette);
  return label;
}

void setTextColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  // With no colour group named, the colour goes to active, inactive and disabled alike, so this
  // palette does not grey a disabled widget.
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::Text, colour);
  w->setPalette(p);
}

}  // namespace brivanta::widgets
