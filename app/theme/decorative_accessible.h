#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

namespace brivanta::theme {

// What assistive technology sees of a decorative widget (an icon glyph, an ornament): an
// unnamed graphic that is not shown and takes no focus.
class DecorativeAccessible : public QAccessibleWidget {
 public:
  explicit DecorativeAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    s.focusable = false;
    return s;
  }
  QString text(QAccessible::Text) const override { return QString(); }
};

}  // namespace brivanta::theme
