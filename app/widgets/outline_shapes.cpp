/*
 * Provides the painted rounded box and a label rounded through its style sheet.
 */
#include "widgets/outline_shapes.h"

#include <QLabel>
#include <QPainter>

#include "widgets/themed_text.h"

namespace brivanta::widgets {

OutlinedBox::OutlinedBox(const QColor& fill, const QColor& border, qreal radius, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_border(border), m_radius(radius) {}

void OutlinedBox::setColors(const QColor& fill, const QColor& border) {
  m_fill = fill;
  m_border = border;
  update();
}

void OutlinedBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // An invalid colour means no outline, and likewise no fill below.
  p.setPen(m_border.isValid() ? QPen(m_border, 1) : QPen(Qt::NoPen));
  p.setBrush(m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush));
  // Insetting by half a pixel centres the 1 pixel pen on whole pixels: a box 100 wide is stroked
  // from 0.5 to 99.5, so its edge isn't cut off or blurred.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

QLabel* pillLabel(const QString& text, const theme::TextStyle& style, const QColor& foreground,
                  const QColor& background, QWidget* parent) {
  QLabel* label = themedLabel(text, style, parent, foreground);
  label->setContentsMargins(8, 2, 8, 2);
  label->setAlignment(Qt::AlignCenter);
  label->setAttribute(Qt::WA_StyledBackground, true);
  // The colour is written with its alpha, so translucent backgrounds stay translucent.
  label->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(background.name(QColor::HexArgb)));
  return label;
}

}  // namespace brivanta::widgets
