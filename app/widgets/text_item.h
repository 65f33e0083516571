#pragma once

#include <QColor>
#include <QFont>
#include <QLayoutItem>
#include <QList>
#include <QString>

#include <memory>

class QPainter;
class QLayout;
class QWidget;

namespace brivanta::widgets {

class ShapedText;

// A line of text (or a filled shape) that takes part in a layout the way a single-line QLabel
// does, and is drawn by the widget that owns the layout. Rows of a long list built from labels
// pay for a widget per label (creation, polish, show, accessibility); items cost a layout slot.
class TextItem : public QLayoutItem {
 public:
  TextItem(QString text, QFont font, QColor colour, Qt::Alignment textAlignment = Qt::AlignLeft | Qt::AlignVCenter);
  ~TextItem() override;

  // A label whose width the layout ignores (QSizePolicy::Ignored): it takes what it is given.
  TextItem* ignoringWidth();
  // A fixed size, like QWidget::setFixedSize; a negative side keeps its measured length.
  TextItem* fixedSize(int width, int height);
  // Text wider than the item's slot ends in "…" instead of being cut off.
  TextItem* eliding();
  // A filled rounded shape behind the text (a chip, a rule).
  TextItem* filled(QColor fill, qreal radius = 0);

  const QString& text() const { return m_text; }
  // The text as drawn in the current geometry (elided when eliding and too wide).
  const QString& shownText() const { return m_elide ? m_shown : m_text; }
  // Fills in what the font leaves unset from the owner's font, as a label's font is resolved.
  void resolveFont(const QFont& base) { m_font = m_font.resolve(base); }

  QSize sizeHint() const override;
  QSize minimumSize() const override;
  QSize maximumSize() const override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool isEmpty() const override { return false; }
  void setGeometry(const QRect& rect) override;
  QRect geometry() const override { return m_rect; }

  void paint(QPainter& painter) const;

 private:
  QSize measured() const;

  QString m_text;
  QFont m_font;
  QColor m_colour;
  QColor m_fill;
  qreal m_radius = 0;
  Qt::Alignment m_textAlignment;
  bool m_ignoreWidth = false;
  bool m_elide = false;
  QString m_shown;
  int m_fixedWidth = -1, m_fixedHeight = -1;
  mutable QSize m_measured;
  QRect m_rect;
  // The text shaped once for measuring and drawing, kept between paints: laying a line out
  // again on every paint costs more than drawing it.
  ShapedText& shaped(const QString& text, const QFont& font) const;
  mutable std::shared_ptr<ShapedText> m_shaped;
};

// A filled rule one pixel high, like the themed divider.
TextItem* ruleItem(const QColor& colour);

// Paints the items of a widget's layout, nested layouts included.
void paintTextItems(QPainter& painter, const QList<TextItem*>& items);

// The layout of one row or card that a widget paints itself, with no widget of its own: it owns
// the tree of boxes, keeps its text items to paint, and gives empty places of a fixed size to
// what the widget draws apart (buttons, pictures).
class DrawnLayout {
 public:
  // `base` completes the items' fonts, as the owner's font completes a label's.
  DrawnLayout(QLayout* root, QFont base);
  ~DrawnLayout();
  DrawnLayout(const DrawnLayout&) = delete;
  DrawnLayout& operator=(const DrawnLayout&) = delete;

  QLayout* root() const { return m_root.get(); }
  // Registers an item to be painted; hands it back for the layout.
  TextItem* drawn(TextItem* item);
  // An empty place, sized and aligned in its slot as a fixed-size widget would be.
  static TextItem* place(int width, int height, Qt::Alignment alignment = {});
  // Paints the items with `pen` for those without a colour of their own.
  void paint(QPainter& painter, const QColor& pen) const;
  // Lays the boxes out in `rect` unless they stand there already; true when it laid them out.
  bool layOut(const QRect& rect);
  // The next layOut lays them out again (their heights follow a width that changed).
  void forgetPlace() { m_placed = QRect(); }

 private:
  std::unique_ptr<QLayout> m_root;
  QRect m_placed;
  QFont m_base;
  QList<TextItem*> m_items;  // owned by the layout
};

// Where the items stand now (the places of a row's actions).
template <class Item>
QList<QRect> geometriesOf(const QList<Item*>& items) {
  QList<QRect> rects;
  rects.reserve(items.size());
  for (const Item* item : items) rects.append(item->geometry());
  return rects;
}

}  // namespace brivanta::widgets
