#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>

class QPainter;
class QTextLayout;

namespace brivanta::pdf {

// The document font (Geist, regular or bold) at a size in studio pixels, unhinted so that its
// advances are the same on every device.
QFont documentFont(qreal pixelSize, bool bold);

// A paragraph laid out once on a 96-dpi reference device with design metrics; every target
// (the PDF, the studio's page) paints these same lines, so a line never breaks differently.
class TextBox {
 public:
  struct Span {
    QString text;
    bool bold = false;
    QColor color = Qt::black;
  };

  TextBox() = default;
  TextBox(const QList<Span>& spans, qreal pixelSize, qreal width, Qt::Alignment align = Qt::AlignLeft);
  static TextBox plain(const QString& text, qreal pixelSize, qreal width, bool bold = false, QColor color = Qt::black,
                       Qt::Alignment align = Qt::AlignLeft);

  bool isEmpty() const { return lineCount() == 0; }
  int lineCount() const;
  qreal height() const { return lineCount() ? linesHeight(0, lineCount() - 1) : 0; }
  // Height of lines first..last, inclusive.
  qreal linesHeight(int first, int last) const;
  // The widest line's natural width.
  qreal naturalWidth() const;
  qreal width() const { return m_width; }

  // Paints lines first..last (last -1: to the end) with the top of `first` at `topLeft`.
  void draw(QPainter& painter, QPointF topLeft, int first = 0, int last = -1) const;
  // The top of line `i`; lineCount() gives the bottom of the last line.
  qreal lineTop(int i) const { return m_lineTops.isEmpty() ? 0 : m_lineTops.at(qBound(0, i, lineCount())); }
  // Paints the lines whose top lies in [fromY, toY) of the paragraph, `fromY` at `topLeft`.
  void drawBand(QPainter& painter, QPointF topLeft, qreal fromY, qreal toY) const;

 private:
  struct Laid;
  void layOut(const QList<Span>& spans, qreal pixelSize, Qt::Alignment align);

  std::shared_ptr<QTextLayout> m_layout;
  QList<qreal> m_lineTops;  // one more entry than lines: the bottom of the last
  qreal m_width = 0;
  QColor m_color = Qt::black;
};

}  // namespace brivanta::pdf
