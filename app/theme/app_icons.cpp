#include "theme/app_icons.h"

#include <QPainter>

#include "theme/app_fonts.h"

namespace brivanta::theme {

QString iconText(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

QFont iconFont(qreal pixelSize) {
  QFont f(QString::fromLatin1(kIconFamily));
  f.setPixelSize(qMax(1, qRound(pixelSize)));
  f.setStyleStrategy(QFont::NoFontMerging);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

void paintIcon(QPainter& painter, const QRectF& rect, char32_t codePoint, const QColor& colour, qreal pixelSize) {
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(iconFont(pixelSize));
  painter.setPen(colour);
  painter.drawText(rect, Qt::AlignCenter, iconText(codePoint));
  painter.restore();
}

}  // namespace brivanta::theme
