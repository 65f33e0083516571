#pragma once

#include <QColor>
#include <QFont>
#include <QLayoutItem>
#include <QString>

#include <memory>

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
