#pragma once

#include <QColor>
#include <QFont>
#include <QLayoutItem>
#include <QMargins>
#include <QString>

#include <memory>

#include "widgets/text_item.h"

class QPainter;

namespace brivanta::widgets {
class ShapedText;
}

namespace brivanta::screens {

// A place of a fixed width that takes the height of its line, as a chip label beside a taller
// label does.
class LinePlace : public QLayoutItem {
 public:
  explicit LinePlace(QSize hint) : m_hint(hint) {}
  QSize sizeHint() const override { return m_hint; }
  QSize minimumSize() const override { return m_hint; }
  QSize maximumSize() const override { return QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX); }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool isEmpty() const override { return false; }
  void setGeometry(const QRect& rect) override { m_rect = rect; }
  QRect geometry() const override { return m_rect; }

 private:
  QSize m_hint;
  QRect m_rect;
};

// A chip in a drawn row: its text on a rounded fill, sized and drawn as a chip label with that
// padding would be. The row's layout gives it a place of size(); place() follows that place.
class DrawnChip {
 public:
  // `base` completes the font, as the row's font completes a label's.
  DrawnChip(const QString& text, const QFont& font, const QFont& base, const QColor& textColour, const QColor& fill,
            const QMargins& padding);
  QSize size() const;
  void place(const QRect& rect);
  void paint(QPainter& painter) const;

 private:
  widgets::TextItem m_text;
  QMargins m_margins;
  QColor m_fill;
  QRect m_rect;
};

// A word-wrapped text in a drawn layout, measured and painted as a word-wrapped label is: its
// height follows the width it is given.
class WrappedText : public QLayoutItem {
 public:
  WrappedText(QString text, QFont font, QColor colour);
  ~WrappedText() override;

  QSize sizeHint() const override;
  QSize minimumSize() const override;
  QSize maximumSize() const override { return QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX); }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool isEmpty() const override { return false; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override { m_rect = rect; }
  QRect geometry() const override { return m_rect; }
  void paint(QPainter& painter) const;

 private:
  QSize sizeFor(int width) const;
  widgets::ShapedText& shaped() const;

  QString m_text;
  QFont m_font;
  QColor m_colour;
  QRect m_rect;
  mutable std::shared_ptr<widgets::ShapedText> m_shaped;
};

}  // namespace brivanta::screens
