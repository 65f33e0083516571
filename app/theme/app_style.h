#pragma once

#include <QProxyStyle>

namespace brivanta::theme {

// The application's style: the platform style, with the theme's look for the few widgets it
// cannot draw from a palette. Menus and multi-line text fields get the theme's style sheet on
// themselves alone; scroll areas are made transparent and frameless, and scroll bars and tooltips
// are drawn here. A sheet on a window instead would put every widget under Qt's style-sheet style,
// which polishes, measures and paints each one at several times the cost.
class AppStyle : public QProxyStyle {
  Q_OBJECT
 public:
  AppStyle();

  // Installs the style for the application once.
  static void install();
  // Gives the widgets below `root` that carry a theme sheet the one of the theme they are now in.
  static void restyle(QWidget* root);

  void polish(QWidget* widget) override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget = nullptr) const override;
  SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                   const QWidget* widget = nullptr) const override;

 private:
  void applySheet(QWidget* widget) const;
};

}  // namespace brivanta::theme
