#pragma once

#include <QPointer>
#include <QWidget>

namespace brivanta::widgets {

// A modal sheet that rises from the bottom of the in-window overlay host, with rounded top
// corners and a drag handle. Its height is a fraction of the window's height: dragging the
// handle moves it between `minimum` and `maximum`; it opens at `initial`. With `fitContent`
// it opens at its content's height, capped at `maximum`. A click on the scrim or Escape
// closes it.
class BottomSheet : public QWidget {
  Q_OBJECT
 public:
  struct Extent {
    qreal minimum = 0.25;
    qreal maximum = 0.9;
    qreal initial = 0.5;
    bool fitContent = false;
  };

  // Opens `content` in a sheet over `anchor`'s overlay host; the sheet owns the content and
  // deletes itself once closed.
  static BottomSheet* open(QWidget* anchor, QWidget* content, Extent extent);
  // The sheet on show over `anchor`'s overlay host, if any.
  static BottomSheet* current(QWidget* anchor);

  QWidget* content() const { return m_content; }
  QWidget* panel() const { return m_panel; }
  qreal fraction() const { return m_fraction; }
  // Sets the height as a fraction of the window, clamped to the extent.
  void setFraction(qreal fraction);
  void close();

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BottomSheet(QWidget* host, QWidget* content, Extent extent);
  void relayout();

  QWidget* m_panel;
  QWidget* m_handle;
  QPointer<QWidget> m_content;
  QPointer<QWidget> m_previousFocus;
  Extent m_extent;
  qreal m_fraction;
  int m_dragStartY = -1;
  qreal m_dragStartFraction = 0;
  bool m_closing = false;
};

}  // namespace brivanta::widgets
