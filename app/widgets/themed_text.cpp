#include "widgets/themed_text.h"

#include <QFrame>
#include <QLabel>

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
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                          .arg(theme::AppTheme::current(parent).scheme.outlineVariant.name(QColor::HexArgb)));
  return line;
}

}  // namespace brivanta::widgets
