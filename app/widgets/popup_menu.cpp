/*
 * Lays out, paints and drives a pop-up list whose rows each carry a callback or act as a
 * separator. Callers add rows, then open the window at a global point with popup() or
 * popupAbove(). sizeHint() and itemRect() walk the rows with the same heights, and painting and
 * hit testing both rest on that walk. Mouse and arrow keys share one highlight, m_hover; a click
 * or Enter ends in trigger(), which closes the window before it runs the callback. Row indices
 * count separators throughout.
 */
#include "widgets/popup_menu.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/window_compositing.h"

namespace brivanta::widgets {

using theme::AppTheme;

namespace {
constexpr qreal kTwoLineRowHeight = 54;
constexpr qreal kPad = 6;
}  // namespace

PopupMenu::PopupMenu(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
  // Reachable by assistive technology, which the toolkit leaves pop-up windows out of.
  installAccessibility();
  // Rounded with a shadow where the display blends transparent pixels; a square opaque panel
  // where it would paint them black.
  m_blend = translucentWindowsBlend();
  if (m_blend) setAttribute(Qt::WA_TranslucentBackground);
  // close() only hides the menu, so the same object keeps its rows and can be opened again.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void PopupMenu::addItem(const QString& text, std::function<void()> onPicked, char32_t glyph, bool destructive) {
  addItem(text, QString(), std::move(onPicked), glyph, destructive);
}

void PopupMenu::addItem(const QString& text, const QString& subtitle, std::function<void()> onPicked, char32_t glyph,
                        bool destructive, const QColor& accent) {
  Item item;
  item.text = text;
  item.subtitle = subtitle;
  item.accent = accent;
  item.onPicked = std::move(onPicked);
  item.glyph = glyph;
  item.destructive = destructive;
  m_items.append(item);
  resize(sizeHint());
}

QString PopupMenu::itemText(int index) const {
  return index >= 0 && index < m_items.size() ? m_items[index].text : QString();
}

void PopupMenu::addSeparator() {
  Item sep;
  sep.separator = true;
  m_items.append(sep);
  resize(sizeHint());
}

int PopupMenu::itemCount() const {
  int n = 0;
  for (const Item& i : m_items) n += i.separator ? 0 : 1;
  return n;
}

// Widest row and summed heights, plus the shadow margin on both sides. With the default heights,
// two one-line items and a separator give 12 + 40 + 9 + 40 = 101, and 121 once a margin of 10 is
// added above and below; the width does not drop below 160 before margins.
QSize PopupMenu::sizeHint() const {
  const QFontMetricsF fm(AppTheme::textTheme().bodyMedium.font());
  const QFontMetricsF small(AppTheme::textTheme().bodySmall.font());
  qreal w = 160, h = 2 * kPad;
  for (const Item& i : m_items) {
    if (i.separator) {
      h += m_separatorHeight;
      continue;
    }
    const qreal textWidth = qMax(fm.horizontalAdvance(i.text), small.horizontalAdvance(i.subtitle));
    // The 28 covers the text's 12 left and 8 right insets in paintEvent() with 8 to spare; a glyph
    // takes 30 more there and gets 28, the rest coming out of that slack.
    w = qMax(w, textWidth + 28 + (i.glyph ? 28 : 0) + 2 * kPad);
    h += i.subtitle.isEmpty() ? m_rowHeight : kTwoLineRowHeight;
  }
  return QSize(qCeil(w) + 2 * margin(), qCeil(h) + 2 * margin());
}

// Adds up the rows above the index. With blending, row 0 starts at 10 + 6 = 16, and a row after
// one 40-high item and a 9-high separator starts at 65. An index outside the list gives an empty
// rectangle.
QRectF PopupMenu::itemRect(int index) const {
  qreal y = margin() + kPad;
  for (int i = 0; i < m_items.size(); ++i) {
    const Item& item = m_items[i];
    const qreal h = item.separator ? m_separatorHeight : item.subtitle.isEmpty() ? m_rowHeight : kTwoLineRowHeight;
    if (i == index) return QRectF(margin() + kPad, y, width() - 2 * margin() - 2 * kPad, h);
    y += h;
  }
  return {};
}

int PopupMenu::itemAt(const QPointF& pos) const {
  // Rectangles of neighbouring rows touch and QRectF::contains() accepts edges, so a point on the
  // shared line goes to the upper row.
  for (int i = 0; i < m_items.size(); ++i)
    if (!m_items[i].separator && itemRect(i).contains(pos)) return i;
  return -1;
}

void PopupMenu::popup(const QPoint& globalPos) {
  resize(sizeHint());
  // Shifts the window so that the visible panel, not the shadow margin, starts at the point's x
  // and 4 below its y.
  QPoint pos = globalPos - QPoint(margin(), margin() - 4);
  if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
    const QRect avail = screen->availableGeometry();
    pos.setX(qBound(avail.left(), pos.x(), avail.right() - width()));
    // No room below: flip so that the panel's bottom edge sits on the point.
    if (pos.y() + height() > avail.bottom()) pos.setY(globalPos.y() - height() + margin());
  }
  move(pos);
  m_hover = -1;
  show();
  setFocus();
}

void PopupMenu::popupAbove(const QPoint& globalPos) {
  resize(sizeHint());
  QPoint pos = globalPos - QPoint(margin(), height() - margin());
  if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
    const QRect avail = screen->availableGeometry();
    pos.setX(qBound(avail.left(), pos.x(), avail.right() - width()));
    pos.setY(qMax(avail.top(), pos.y()));
  }
  move(pos);
  m_hover = -1;
  show();
  setFocus();
}

void PopupMenu::trigger(int index) {
  if (index < 0 || index >= m_items.size() || m_items[index].separator) return;
  // Taken out first because close() emits closed() through hideEvent(), and listeners may change
  // the rows before the callback runs.
  auto action = m_items[index].onPicked;
  close();
  if (action) action();
}

void PopupMenu::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(parentWidget() ? parentWidget() : this);
  const auto& s = t.scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  theme::BoxDecoration deco;
  deco.color = t.components.menuBackground;
  deco.radius = m_blend ? 14 : 0;
  deco.borderColor = s.outlineVariant;
  deco.borderWidth = 1;
  if (m_blend)
    deco.shadows = {theme::BoxShadow{AppTheme::withOpacity(s.shadow, 0.12 * (s.dark ? 2 : 1) + 0.06), 8, QPointF(0, 3)}};
  deco.paint(p, QRectF(rect()).adjusted(margin(), margin(), -margin(), -margin()));

  const QFont font = t.text->bodyMedium.font();
  for (int i = 0; i < m_items.size(); ++i) {
    const Item& item = m_items[i];
    const QRectF r = itemRect(i);
    if (item.separator) {
      p.fillRect(QRectF(r.left() + 4, r.center().y(), r.width() - 8, 1), s.outlineVariant);
      continue;
    }
    if (i == m_hover) {
      p.setPen(Qt::NoPen);
      p.setBrush(t.components.hover);
      p.drawRoundedRect(r, 8, 8);
    }
    const QColor fg = item.destructive ? s.error : s.onSurface;
    qreal x = r.left() + 12;
    if (item.glyph) {
      const QColor glyphColour = item.destructive ? s.error : item.accent.isValid() ? item.accent : s.onSurfaceVariant;
      theme::paintIcon(p, QRectF(x, r.top(), 20, r.height()), item.glyph, glyphColour, 18);
      x += 30;
    }
    p.setFont(font);
    p.setPen(fg);
    if (item.subtitle.isEmpty()) {
      p.drawText(QRectF(x, r.top(), r.right() - x - 8, r.height()), Qt::AlignVCenter | Qt::AlignLeft, item.text);
      continue;
    }
    const qreal half = r.height() / 2;
    // In a 54-high row half is 27: the title's box runs from 4 to 29 and rests on its bottom, the
    // subtitle's from 28 to 50 and hangs from its top, so the lines meet mid-row.
    p.drawText(QRectF(x, r.top() + 4, r.right() - x - 8, half - 2), Qt::AlignBottom | Qt::AlignLeft, item.text);
    p.setFont(t.text->bodySmall.font());
    p.setPen(item.destructive ? AppTheme::withOpacity(s.error, 0.8) : s.onSurfaceVariant);
    p.drawText(QRectF(x, r.top() + half + 1, r.right() - x - 8, half - 5), Qt::AlignTop | Qt::AlignLeft, item.subtitle);
  }
}

void PopupMenu::mouseMoveEvent(QMouseEvent* e) {
  const int i = itemAt(e->position());
  if (i != m_hover) {
    m_hover = i;
    update();
  }
}

void PopupMenu::mouseReleaseEvent(QMouseEvent* e) {
  if (!rect().contains(e->position().toPoint())) {
    close();
    return;
  }
  const int i = itemAt(e->position());
  if (i >= 0) trigger(i);
}

// Steps around the ring until a row that is not a separator turns up. Adding the size keeps the
// remainder from going negative: in five rows, Up from row 0 gives (0 - 1 + 5) % 5 = 4.
void PopupMenu::moveHover(int step) {
  if (itemCount() == 0) return;
  int i = m_hover;
  for (int n = 0; n < m_items.size(); ++n) {
    i = (i + step + m_items.size()) % int(m_items.size());
    if (!m_items[i].separator) break;
  }
  setCurrentIndex(i);
}

void PopupMenu::setCurrentIndex(int index) {
  if (index < -1 || index >= m_items.size() || isSeparator(index) || index == m_hover) return;
  m_hover = index;
  update();
  announceCurrent();
}

// A screen reader follows the row the arrows reach, as it follows focus.
void PopupMenu::announceCurrent() {
  if (m_hover < 0 || !isVisible()) return;
  QAccessibleEvent focus(this, QAccessible::Focus);
  focus.setChild(m_hover);
  QAccessible::updateAccessibility(&focus);
}

void PopupMenu::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Down:
      moveHover(1);
      break;
    case Qt::Key_Up:
      moveHover(-1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // With no row highlighted this passes -1, which trigger() turns away, so the menu stays
      // open.
      trigger(m_hover);
      break;
    case Qt::Key_Escape:
      close();
      break;
    default:
      QWidget::keyPressEvent(e);
  }
}

void PopupMenu::leaveEvent(QEvent*) {
  m_hover = -1;
  update();
}

// A pick, Escape or a release outside all hide the window, so listeners get the same signal
// whichever way it ended.
void PopupMenu::hideEvent(QHideEvent*) { emit closed(); }

}  // namespace brivanta::widgets
