/*
 * Turns code points of the icon font into text, labels, painted glyphs and icons. The label and
 * paintIcon both take their string from iconText and their font from iconFont, and glyphIcon
 * paints through paintIcon. decorativeIcon's first call also installs the accessibility factory
 * its labels rely on.
 */
#include "theme/app_icons.h"

#include <QIcon>
#include <QPixmap>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>

#include "theme/app_fonts.h"
#include "theme/decorative_accessible.h"

namespace brivanta::theme {

QString iconText(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

QFont iconFont(qreal pixelSize) {
  QFont f(QString::fromLatin1(kIconFamily));
  // Qt refuses a pixel size of zero or less, so 0.4, which rounds to 0, becomes 1.
  f.setPixelSize(qMax(1, qRound(pixelSize)));
  // A code point the icon font lacks is not drawn from another font.
  f.setStyleStrategy(QFont::NoFontMerging);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

namespace {

// A class of its own, so that the accessibility factory below is asked for it before the
// toolkit's factory answers for QLabel.
class DecorativeIcon : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
};

QAccessibleInterface* decorativeFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(DecorativeIcon::staticMetaObject.className()) && object && object->isWidgetType())
    return new DecorativeAccessible(static_cast<QWidget*>(object));
  // Null lets Qt go on to the other factories.
  return nullptr;
}

}  // namespace

QLabel* decorativeIcon(char32_t codePoint, qreal pixelSize, QWidget* parent) {
  // The static's initialiser runs once, so later calls don't install the factory again.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(decorativeFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  auto* label = new DecorativeIcon(iconText(codePoint), parent);
  label->setFont(iconFont(pixelSize));
  label->setAlignment(Qt::AlignCenter);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

void paintIcon(QPainter& painter, const QRectF& rect, char32_t codePoint, const QColor& colour, qreal pixelSize) {
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(iconFont(pixelSize));
  painter.setPen(colour);
  painter.drawText(rect, Qt::AlignCenter, iconText(codePoint));
  painter.restore();
}

QIcon glyphIcon(char32_t codePoint, const QColor& colour, int size) {
  // Size 16 gives 32 by 32 device pixels; at ratio 2 the painter still works in 16 by 16 logical
  // units, so the rect and font size below stay undoubled.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  // A new pixmap's contents are undefined until filled.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  paintIcon(p, QRectF(0, 0, size, size), codePoint, colour, size);
  return QIcon(pixmap);
}

}  // namespace brivanta::theme

#include "app_icons.moc"
