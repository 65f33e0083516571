#pragma once

#include <QImage>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include "screens/record_editor/record_image_field.h"

class QStackedWidget;
class QVariantAnimation;

namespace brivanta::record_editor {

// One page of the viewer: the picture fitted whole, zoomed with the wheel (down to half its
// fitted size) and panned by dragging; a double click fits it again.
class ZoomablePicture : public PictureView {
  Q_OBJECT
 public:
  ZoomablePicture(QString path, ImageSources sources, QWidget* parent = nullptr);
  qreal scale() const { return m_scale; }
  void setScale(qreal scale);

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  qreal m_scale = 1.0;
  QPointF m_offset;
  QPointF m_dragFrom;
};

// The pictures of a field over the whole window, on black: one page per picture, arrows and
// the keyboard turn pages, page marks below when there is more than one.
class ImageViewer : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kMinScale = 0.5;
  // Opens over the window of `anchor`; the viewer deletes itself when closed.
  static ImageViewer* open(QWidget* anchor, QStringList paths, int initialIndex, ImageSources sources);

  int currentIndex() const { return m_current; }
  int pageCount() const { return int(m_paths.size()); }
  void setCurrentIndex(int index);
  ZoomablePicture* page(int index) const;
  // Width of each page mark as shown now (they animate).
  QList<qreal> markWidths() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ImageViewer(QWidget* host, QStringList paths, int initialIndex, ImageSources sources);
  void place();

  QStringList m_paths;
  int m_current = 0;
  int m_previous = 0;
  qreal m_progress = 1.0;  // of the page marks' change
  QStackedWidget* m_pages;
  DiscButton* m_close;
  DiscButton* m_prev;
  DiscButton* m_next;
  QVariantAnimation* m_marks;
  QWidget* m_markBar = nullptr;
};

}  // namespace brivanta::record_editor
