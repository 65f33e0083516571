#include "widgets/wrapping_label.h"

#include <QEvent>

namespace brivanta::widgets {

namespace {
constexpr qsizetype kRemembered = 8;
}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

WrappingLabel::Layout WrappingLabel::currentLayout() const {
  return Layout{text(), margin(), indent(), alignment(), wordWrap(), textFormat(), minimumSize(), maximumSize()};
}

int WrappingLabel::heightForWidth(int width) const {
  Layout layout = currentLayout();
  if (!(layout == m_measured)) {
    m_heights.clear();
    m_measured = std::move(layout);
  }
  for (const auto& [w, h] : m_heights)
    if (w == width) return h;
  const int height = QLabel::heightForWidth(width);
  if (m_heights.size() == kRemembered) m_heights.removeFirst();
  m_heights.append({width, height});
  return height;
}

bool WrappingLabel::event(QEvent* event) {
  // The font and the style change the metrics; the margins change the room for the text.
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::ScreenChangeInternal:
      m_heights.clear();
      break;
    default:
      break;
  }
  return QLabel::event(event);
}

}  // namespace brivanta::widgets
