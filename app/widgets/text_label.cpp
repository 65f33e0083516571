#include "widgets/text_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include "widgets/shaped_text.h"

namespace brivanta::widgets {

namespace {
constexpr qsizetype kRemembered = 8;
}

TextLabel::TextLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

TextLabel::~TextLabel() = default;

int TextLabel::flags() const {
  return QStyle::visualAlignment(Qt::LeftToRight, alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
}

bool TextLabel::handledHere() const {
  const Content& c = m_layout.content;
  // An empty label is no text label to QLabel until it has had a text; it costs nothing anyway.
  if (c.text.isEmpty() || m_layout.buddy || frameWidth() != 0) return false;
  if (m_layout.interaction & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
    return false;
  const bool plain = c.format == Qt::PlainText || (c.format == Qt::AutoText && !Qt::mightBeRichText(c.text));
  return plain && ShapedText::handles(c.text, flags());
}

bool TextLabel::refresh() const {
  Layout now{Content{text(), margin(), indent(), alignment(), wordWrap(), textFormat(), contentsMargins()},
             textInteractionFlags(), buddy() != nullptr, minimumSize(), maximumSize()};
  if (m_known && now == m_layout) return m_handled;
  const bool sameContent = m_known && now.content == m_layout.content;
  // Where QLabel drops its size hints.
  if (!sameContent) m_hints = Hints::None;
  const bool sizesOnly = sameContent && now.interaction == m_layout.interaction && now.buddy == m_layout.buddy;
  m_layout = std::move(now);
  m_known = true;
  m_sizes.clear();
  if (!sizesOnly) m_handled = handledHere();
  return m_handled;
}

void TextLabel::forget(bool hints) const {
  if (hints) m_known = false;  // refresh() drops the hints and looks at the label afresh
  m_sizes.clear();
  m_measured.reset();
  m_painted.reset();
}

ShapedText& TextLabel::shaped(const QFont& font) const {
  const QString& text = m_layout.content.text;
  for (const auto* kept : {&m_measured, &m_painted})
    if (*kept && (*kept)->text() == text && (*kept)->font() == font) return **kept;
  auto& slot = font == this->font() ? m_measured : m_painted;
  slot = sharedShapedText(text, font);
  return *slot;
}

QRect TextLabel::documentRect() const {
  const int m = margin();
  QRect room = contentsRect().adjusted(m, m, -m, -m);
  const int align = flags();
  if (const int in = indent(); in > 0) {
    if (align & Qt::AlignLeft) room.setLeft(room.left() + in);
    if (align & Qt::AlignRight) room.setRight(room.right() - in);
    if (align & Qt::AlignTop) room.setTop(room.top() + in);
    if (align & Qt::AlignBottom) room.setBottom(room.bottom() - in);
  }
  return room;
}

QSize TextLabel::sizeForWidth(int width) const {
  for (const auto& [w, size] : m_sizes)
    if (w == width) return size;
  // QLabel's rule: a wrapping label asked for no width tries a line of 80 average characters,
  // then half and a quarter of it while the text stays short.
  int w = minimumWidth() > 0 ? qMax(width, minimumWidth()) : width;
  const QMargins contents = contentsMargins();
  int hextra = 2 * margin(), vextra = hextra;
  const QFontMetrics metrics = fontMetrics();
  const int align = flags();
  if (const int in = indent(); in > 0) {
    if (align & (Qt::AlignLeft | Qt::AlignRight)) hextra += in;
    if (align & (Qt::AlignTop | Qt::AlignBottom)) vextra += in;
  }
  const int measuring = align & ~(Qt::AlignVCenter | Qt::AlignHCenter);
  const bool tryWidth = w < 0 && (align & Qt::TextWordWrap);
  if (tryWidth) w = qMin(metrics.averageCharWidth() * 80, maximumWidth());
  else if (w < 0) w = 2000;
  w -= hextra + contents.left() + contents.right();
  ShapedText& text = shaped(font());
  QRect bounds = text.boundingRect(QRect(0, 0, w, 2000), measuring);
  const int lineSpacing = metrics.lineSpacing();
  if (tryWidth && bounds.height() < 4 * lineSpacing && bounds.width() > w / 2)
    bounds = text.boundingRect(QRect(0, 0, w / 2, 2000), measuring);
  if (tryWidth && bounds.height() < 2 * lineSpacing && bounds.width() > w / 4)
    bounds = text.boundingRect(QRect(0, 0, w / 4, 2000), measuring);
  const QSize size = QSize(bounds.width() + hextra + contents.left() + contents.right(),
                           bounds.height() + vextra + contents.top() + contents.bottom())
                         .expandedTo(minimumSize());
  if (m_sizes.size() == kRemembered) m_sizes.removeFirst();
  m_sizes.append({width, size});
  return size;
}

QSize TextLabel::minimumSizeHint() const {
  if (!shapedTextEnabled()) return QLabel::minimumSizeHint();
  const bool handled = refresh();
  if (m_hints == Hints::Here && m_hintPolicy == sizePolicy()) return m_minimumHint;
  if (!handled || m_hints == Hints::QLabel) {
    m_hints = Hints::QLabel;
    return QLabel::minimumSizeHint();
  }
  ensurePolished();  // may change the font
  if (!refresh()) return minimumSizeHint();
  m_sizeHint = sizeForWidth(-1);
  // As wide as the widest word when wrapping, one line high.
  m_minimumHint = QSize(sizeForWidth(0).width(), qMin(sizeForWidth(QWIDGETSIZE_MAX).height(), m_sizeHint.height()));
  m_hints = Hints::Here;
  m_hintPolicy = sizePolicy();
  return m_minimumHint;
}

QSize TextLabel::sizeHint() const {
  if (!shapedTextEnabled()) return QLabel::sizeHint();
  const bool handled = refresh();
  if (m_hints == Hints::Here) return m_sizeHint;
  if (!handled || m_hints == Hints::QLabel) {
    m_hints = Hints::QLabel;
    return QLabel::sizeHint();
  }
  minimumSizeHint();
  return m_sizeHint;
}

int TextLabel::heightForWidth(int width) const {
  if (!shapedTextEnabled() || !refresh()) return QLabel::heightForWidth(width);
  return sizeForWidth(width).height();
}

bool TextLabel::event(QEvent* event) {
  switch (event->type()) {
    // QLabel drops its hints on these (a frame comes with a contents change)...
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::ContentsRectChange:
      forget(true);
      break;
    // ...and keeps them on these, though the metrics may change.
    case QEvent::StyleChange:
    case QEvent::ScreenChangeInternal:
      forget(false);
      break;
    default:
      break;
  }
  return QLabel::event(event);
}

void TextLabel::paintEvent(QPaintEvent* event) {
  // A disabled look is the style's to draw.
  if (!shapedTextEnabled() || !refresh() || !isEnabled()) {
    QLabel::paintEvent(event);
    return;
  }
  // What QLabel's paint comes to for plain text: QStyle::drawItemText in the document rect, in
  // the palette's colour for the widget's state.
  QPainter painter(this);
  if (frameShape() != QFrame::NoFrame) drawFrame(&painter);
  painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
  shaped(painter.font()).draw(painter, documentRect(), flags() | Qt::TextForceLeftToRight);
}

}  // namespace brivanta::widgets
