#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

namespace brivanta::widgets {

// A pop-up menu in the house style: rounded panel with an outline-variant border and a soft
// shadow, one row per item with an optional glyph. Picking an item closes the menu first.
class PopupMenu : public QWidget {
  Q_OBJECT
 public:
  explicit PopupMenu(QWidget* parent = nullptr);

  void addItem(const QString& text, std::function<void()> onPicked, char32_t glyph = 0, bool destructive = false);
  // An item with a smaller second line; `accent`, when valid, colours its glyph.
  void addItem(const QString& text, const QString& subtitle, std::function<void()> onPicked, char32_t glyph,
               bool destructive = false, const QColor& accent = QColor());
  // The text of the item at `index` (separators count), for tests and accessibility.
  QString itemText(int index) const;
  int rowCount() const { return static_cast<int>(m_items.size()); }
  void addSeparator();
  int itemCount() const;
  // Taller rows for menus picked by touch as well as by mouse.
  void setRowHeights(qreal row, qreal separator) {
    m_rowHeight = row;
    m_separatorHeight = separator;
    resize(sizeHint());
  }

  // Opens below-left of `globalPos`, kept inside the screen.
  void popup(const QPoint& globalPos);
  // Opens with its panel's bottom-left at `globalPos` (menus of controls along a bottom edge).
  void popupAbove(const QPoint& globalPos);
  // Runs the item at `index` as if it had been clicked.
  void trigger(int index);
  // What assistive technology reads of the rows (separators count in the index).
  bool isSeparator(int index) const { return index >= 0 && index < m_items.size() && m_items[index].separator; }
  QString itemSubtitle(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index].subtitle : QString();
  }
  QRect itemGeometry(int index) const { return itemRect(index).toAlignedRect(); }
  // The row the keyboard or the mouse points at; -1 when none.
  int currentIndex() const { return m_hover; }
  // False when the display would paint transparent pixels black: the panel is then square,
  // opaque and fills the whole window.
  bool blendsCorners() const { return m_blend; }
  void setCurrentIndex(int index);

  QSize sizeHint() const override;

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void leaveEvent(QEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  struct Item {
    QString text;
    QString subtitle;
    QColor accent;
    std::function<void()> onPicked;
    char32_t glyph = 0;
    bool destructive = false;
    bool separator = false;
  };
  int itemAt(const QPointF& pos) const;
  QRectF itemRect(int index) const;
  void moveHover(int step);
  void announceCurrent();

  QList<Item> m_items;
  int m_hover = -1;
  qreal m_rowHeight = 40;
  qreal m_separatorHeight = 9;
  int margin() const { return m_blend ? kMargin : 0; }
  bool m_blend = true;
  static constexpr int kMargin = 10;  // room for the shadow
};

}  // namespace brivanta::widgets
