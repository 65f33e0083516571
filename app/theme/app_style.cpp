#include "theme/app_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QTextEdit>

#include "theme/app_theme.h"

namespace brivanta::theme {

namespace {

// Marks a sheet this style set, so a theme change replaces it and leaves a widget's own alone.
constexpr char kThemeSheet[] = "_brivanta_theme_sheet";
constexpr int kTipRadius = 6;

bool isTip(const QWidget* w) { return w->inherits("QTipLabel"); }

// What a "background: transparent" sheet gives a widget: its fills, and those of everything in
// it that paints with them, let what lies behind show through. Only these roles are set, so a
// theme applied later still reaches the rest.
void makeTransparent(QWidget* w) {
  QPalette palette;
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    for (const auto role : {QPalette::Base, QPalette::Button, QPalette::Window, w->backgroundRole()})
      palette.setBrush(group, role, Qt::transparent);
  w->setPalette(palette);
}

const QString* sheetFor(const QWidget* w, const ThemeData& t) {
  if (qobject_cast<const QScrollBar*>(w)) return &t.scrollBarSheet;
  if (qobject_cast<const QMenu*>(w)) return &t.menuSheet;
  if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)) return &t.textEditSheet;
  return nullptr;
}

}  // namespace

AppStyle::AppStyle() = default;

void AppStyle::install() {
  if (!qobject_cast<AppStyle*>(QApplication::style())) QApplication::setStyle(new AppStyle);
}

void AppStyle::applySheet(QWidget* w) const {
  const QString* sheet = sheetFor(w, AppTheme::current(w));
  if (!sheet) return;
  // A widget's own sheet wins: it is left as its code set it.
  if (!w->styleSheet().isEmpty() && !w->property(kThemeSheet).toBool()) return;
  if (w->styleSheet() == *sheet) return;
  w->setProperty(kThemeSheet, true);
  w->setStyleSheet(*sheet);
}

void AppStyle::restyle(QWidget* root) {
  auto* style = qobject_cast<AppStyle*>(QApplication::style());
  if (!style || !root) return;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (sheetFor(w, AppTheme::current(w))) style->applySheet(w);
}

void AppStyle::polish(QWidget* w) {
  QProxyStyle::polish(w);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
    // Scroll areas show what lies behind them; a scroll area proper draws no frame either.
    if (QWidget* viewport = area->viewport()) makeTransparent(viewport);
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      makeTransparent(scroll);
      scroll->setFrameShape(QFrame::NoFrame);
    }
  }
  if (isTip(w)) {
    const ThemeData& t = AppTheme::current(w->parentWidget());
    QPalette palette = w->palette();
    palette.setColor(QPalette::ToolTipBase, t.scheme.inverseSurface);
    palette.setColor(QPalette::ToolTipText, t.scheme.inversePrimary);
    palette.setColor(QPalette::WindowText, t.scheme.inversePrimary);
    w->setPalette(palette);
    QFont font(t.text->bodyMedium.family);
    font.setPixelSize(12);
    w->setFont(font);
    // Eight pixels beside the text, four above and below (the label's margin gives four).
    w->setContentsMargins(4, 0, 4, 0);
    return;
  }
  applySheet(w);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  if (element == PE_PanelTipLabel) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option->palette.toolTipBase());
    painter->drawRoundedRect(QRectF(option->rect), kTipRadius, kTipRadius);
    painter->restore();
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  if (metric == PM_ToolTipLabelFrameWidth) return 3;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  if (hint == SH_ToolTip_Mask && option) {
    if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData)) {
      QPainterPath path;
      path.addRoundedRect(QRectF(option->rect), kTipRadius, kTipRadius);
      mask->region = QRegion(path.toFillPolygon().toPolygon());
      return 1;
    }
  }
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace brivanta::theme
