#pragma once

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

#include "theme/app_theme.h"
#include "widgets/accessibility.h"

namespace brivanta::widgets {

// A list row tapped as a whole: pointing cursor, the theme's hover fill under the mouse or
// the keyboard's focus, the tap on a left release inside it, on Enter or Space, and on the
// accessible press. Subclasses lay out what the row shows.
class TapRow : public QWidget {
 public:
  TapRow(const QString& accessibleName, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    setAttribute(Qt::WA_Hover);
    // Enter, Space and the accessible press tap it as a click does.
    makePressable(this, [this] {
      if (m_onTap) m_onTap();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if ((!underMouse() && !hasFocus()) || !isEnabled()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::AppTheme::current(this).components.hover);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

 private:
  std::function<void()> m_onTap;
};

}  // namespace brivanta::widgets
