/*
 * Shows an amount in a label that may be too narrow for it, by shrinking the font and, at the
 * floor size, cutting the text. fitFigure does the calculation; the label keeps the whole figure
 * and the font it was given apart from what it displays, and calculates again when the figure,
 * floor, font, style or width changes. The size hints use the kept values, so the displayed size
 * does not feed back into the layout.
 */
#include "widgets/figure_label.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPalette>

#include <cmath>

#include "theme/app_theme.h"

namespace brivanta::widgets {

namespace {

// The font's size in pixels, whichever way it was given.
int pixelSizeOf(const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize(); }

bool fits(const QString& text, const QFont& font, int width) {
  return std::ceil(QFontMetricsF(font).horizontalAdvance(text)) <= width;
}

}  // namespace

// The floor counts only when it lies under the font's own size. With a 20 px font and a floor of
// 14, sizes 19 down to 14 are tried in turn; if 14 is still too wide, the figure is elided at 14.
// With a floor of 0 or 20 the loop does not run and the original font is kept.
FittedFigure fitFigure(const QString& figure, const QFont& font, int width, int smallestPixelSize) {
  if (fits(figure, font, width)) return {font, figure, false};
  QFont f = font;
  const int from = pixelSizeOf(font);
  // Whole pixel sizes downwards: the largest that holds the whole figure.
  for (int px = from - 1; smallestPixelSize > 0 && px >= smallestPixelSize; --px) {
    f.setPixelSize(px);
    if (fits(figure, f, width)) return {f, figure, false};
  }
  if (smallestPixelSize > 0 && smallestPixelSize < from) f.setPixelSize(smallestPixelSize);
  else f = font;
  return {f, QFontMetricsF(f).elidedText(figure, Qt::ElideRight, width), true};
}

FigureLabel::FigureLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  m_font = font();
}

FigureLabel::FigureLabel(const QString& figure, QWidget* parent) : FigureLabel(parent) { setFigure(figure); }

void FigureLabel::setFigure(const QString& figure) {
  if (figure == m_figure && !text().isEmpty()) return;
  m_figure = figure;
  setAccessibleName(figure);
  updateGeometry();
  fit();
}

void FigureLabel::setSmallestPixelSize(int pixelSize) {
  if (pixelSize == m_smallest) return;
  m_smallest = pixelSize;
  updateGeometry();
  fit();
}

QSize FigureLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  return QSize(int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_figure))) + m.left() + m.right() + 2 * margin() + 1,
               QFontMetrics(m_font).height() + m.top() + m.bottom() + 2 * margin());
}

QSize FigureLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  QFont smallest = m_font;
  if (m_smallest > 0 && m_smallest < pixelSizeOf(m_font)) smallest.setPixelSize(m_smallest);
  // The height stays that of the full-size font, so a shrunken figure does not change the height
  // of its row.
  return QSize(int(std::ceil(QFontMetricsF(smallest).horizontalAdvance(QStringLiteral("R$…")))) + m.left() + m.right() +
                   2 * margin(),
               sizeHint().height());
}

void FigureLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void FigureLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (m_fitting) return;
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    m_font = font();
    updateGeometry();
    fit();
  }
}

void FigureLabel::fit() {
  const int room = contentsRect().width() - 2 * margin();
  const FittedFigure fitted = fitFigure(m_figure, m_font, room, m_smallest);
  // setFont sends a FontChange to changeEvent. Without this flag the shrunken font would be stored
  // there as m_font, and the figure could not grow back when the label widens.
  m_fitting = true;
  if (font() != fitted.font) setFont(fitted.font);
  if (text() != fitted.shown) setText(fitted.shown);
  m_fitting = false;
  m_cut = fitted.cut;
  setToolTip(fitted.cut ? m_figure : QString());
}

FigureLabel* figureLabel(const QString& figure, const QFont& font, QWidget* parent, const QColor& colour,
                         int smallestPixelSize) {
  auto* l = new FigureLabel(parent);
  l->setFont(font);
  if (colour.isValid()) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
  }
  l->setSmallestPixelSize(smallestPixelSize);
  l->setFigure(figure);
  return l;
}

FigureLabel* themedFigure(const QString& figure, const theme::TextStyle& style, QWidget* parent, const QColor& colour,
                          int smallestPixelSize) {
  return figureLabel(figure, style.font(), parent, colour, smallestPixelSize);
}

}  // namespace brivanta::widgets
