#pragma once

#include <QColor>
#include <QWidget>

#include "theme/app_theme.h"

class QLabel;

namespace brivanta::widgets {

// A rounded rectangle, filled and/or outlined with one pixel, behind its children.
class OutlinedBox : public QWidget {
  Q_OBJECT
 public:
  OutlinedBox(const QColor& fill, const QColor& border, qreal radius, QWidget* parent = nullptr);
  void setColors(const QColor& fill, const QColor& border);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor m_fill, m_border;
  qreal m_radius;
};

// A small rounded label: `text` in `style` and `foreground` on `background`.
QLabel* pillLabel(const QString& text, const theme::TextStyle& style, const QColor& foreground,
                  const QColor& background, QWidget* parent);

}  // namespace brivanta::widgets
