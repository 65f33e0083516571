#include "theme/app_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QTextEdit>

#include "theme/app_fonts.h"
#include "theme/app_theme.h"

namespace brivanta::theme {

namespace {

// Marks a sheet this style set, so a theme change replaces it and leaves a widget's own alone.
constexpr char kThemeSheet[] = "_brivanta_theme_sheet";
constexpr int kTipRadius = 6;
// Scroll bars: thin, on a transparent track, a rounded handle that widens under the pointer.
constexpr int kBarExtent = 10, kBarMargin = 2, kHandleMin = 32;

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

bool isTextField(const QWidget* w) { return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w); }

// The theme sheet a kind of widget takes, if any.
const QString* sheetFor(const QWidget* w) {
  if (qobject_cast<const QMenu*>(w)) return &AppTheme::current(w).menuSheet;
  if (isTextField(w)) return &AppTheme::current(w).textEditSheet;
  return nullptr;
}

// A text field's body font, set on it rather than in its sheet. Qt's style-sheet style, with
// sheet propagation on, records per widget address the font a rule gave a widget; a scroll area's
// record outlives the widget, and whatever widget is made later at that address is polished back
// to the inherited font (an icon drawn as an empty box, a caption in another size, now and then).
// Only what the sheet set is set: family and size.
QFont textFieldFont() {
  QFont font(QString::fromLatin1(kBodyFamily));
  font.setPixelSize(qRound(AppTheme::textTheme().bodyMedium.size));
  return font;
}

}  // namespace

AppStyle::AppStyle() = default;

void AppStyle::install() {
  if (!qobject_cast<AppStyle*>(QApplication::style())) QApplication::setStyle(new AppStyle);
}

void AppStyle::applySheet(QWidget* w) const {
  const QString* sheet = sheetFor(w);
  if (!sheet) return;
  // A widget's own sheet wins: it is left as its code set it.
  if (!w->styleSheet().isEmpty() && !w->property(kThemeSheet).toBool()) return;
  if (w->styleSheet() == *sheet) return;
  if (isTextField(w)) w->setFont(textFieldFont());
  w->setProperty(kThemeSheet, true);
  w->setStyleSheet(*sheet);
}

void AppStyle::restyle(QWidget* root) {
  auto* style = qobject_cast<AppStyle*>(QApplication::style());
  if (!style || !root) return;
  for (QWidget* w : root->findChildren<QWidget*>()) style->applySheet(w);
}

void AppStyle::polish(QWidget* w) {
  QProxyStyle::polish(w);
  // The handle widens under the pointer.
  if (qobject_cast<QScrollBar*>(w)) w->setAttribute(Qt::WA_Hover);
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
  if (element == PE_PanelLineEdit || element == PE_FrameLineEdit) {
    // A plain text field: the theme's fill and input outline, so it reads as a field on any
    // card in either theme (the platform's frame is a shade of the window colour).
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    const ThemeData& t = AppTheme::current(widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool framed = !frame || frame->lineWidth > 0;
    if (element == PE_PanelLineEdit) {
      if (!framed) painter->fillRect(option->rect, option->palette.base());
      painter->setPen(Qt::NoPen);
      painter->setBrush(option->palette.base());
      if (framed) painter->drawRoundedRect(box, 4, 4);
    }
    if (framed) {
      const bool focused = option->state & State_HasFocus;
      painter->setPen(QPen(focused ? t.scheme.primary : t.components.inputBorder, 1));
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(box, 4, 4);
    }
    painter->restore();
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  if (metric == PM_ToolTipLabelFrameWidth) return 3;
  if (metric == PM_ScrollBarExtent) return kBarExtent;
  if (metric == PM_ScrollBarSliderMin) return kHandleMin;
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

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                               const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
  const bool vertical = bar->orientation == Qt::Vertical;
  // No arrow buttons: the track is the bar less its margin.
  const QRect groove = bar->rect.adjusted(kBarMargin, kBarMargin, -kBarMargin, -kBarMargin);
  const int length = vertical ? groove.height() : groove.width();
  const int range = bar->maximum - bar->minimum;
  int handle = length;
  if (range > 0)
    handle = qBound(qMin(kHandleMin, length), int(qint64(length) * bar->pageStep / (range + bar->pageStep)), length);
  const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle,
                                            bar->upsideDown);
  auto along = [&](int from, int size) {
    return vertical ? QRect(groove.left(), groove.top() + from, groove.width(), size)
                    : QRect(groove.left() + from, groove.top(), size, groove.height());
  };
  switch (sub) {
    case SC_ScrollBarGroove:
      return groove;
    case SC_ScrollBarSlider:
      return along(start, handle);
    case SC_ScrollBarSubPage:
      return along(0, start);
    case SC_ScrollBarAddPage:
      return along(start + handle, length - start - handle);
    default:
      return {};
  }
}

QStyle::SubControl AppStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                   const QPoint& pos, const QWidget* widget) const {
  if (control != CC_ScrollBar) return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
  for (const SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
    if (subControlRect(control, option, sub, widget).contains(pos)) return sub;
  return SC_None;
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
  if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
      control == CC_ComboBox && combo && !combo->editable) {
    // A drop-down looks like the app's fields: their fill and outline, and a down arrow in the
    // text's colour, never the platform's raised button.
    const ThemeData& t = AppTheme::current(widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool focused = option->state & State_HasFocus;
    painter->setPen(QPen(focused ? t.scheme.primary : t.components.inputBorder, 1));
    painter->setBrush(option->palette.base());
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QStyleOption arrow(*option);
    QRect place = proxy()->subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
    arrow.rect = QRect(0, 0, 10, 10);
    arrow.rect.moveCenter(place.center());
    arrow.palette.setColor(QPalette::ButtonText, option->palette.color(QPalette::ButtonText));
    proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
    painter->restore();
    return;
  }
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
  if (bar->maximum == bar->minimum) return;
  const ColorScheme& s = AppTheme::current(widget).scheme;
  const bool onHandle = bar->activeSubControls & SC_ScrollBarSlider;
  const bool pressed = onHandle && (bar->state & State_Sunken);
  const bool hovered = onHandle && (bar->state & State_MouseOver);
  QRectF handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
  // Under the pointer the handle takes the track's whole width.
  if (!hovered && !pressed)
    handle = bar->orientation == Qt::Vertical ? handle.adjusted(1, 0, -1, 0) : handle.adjusted(0, 1, 0, -1);
  const qreal radius = qMin<qreal>(hovered || pressed ? 4 : 3, qMin(handle.width(), handle.height()) / 2);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(AppTheme::withOpacity(s.onSurface, pressed ? 0.55 : hovered ? 0.45 : 0.28));
  painter->drawRoundedRect(handle, radius, radius);
  painter->restore();
}

}  // namespace brivanta::theme
