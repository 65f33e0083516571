#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "models/rows/pdf_settings.h"
#include "services/pdf/page_layout.h"

class QScrollArea;

namespace brivanta {

class StudioState;
class StudioPagesView;

// The document's pages as the PDF prints them. After the state changes (coalesced to once per
// event-loop turn) it compares a hash of what decides the layout; when that changed it builds
// the document's blocks with the PDF's layout engine at the page's content width, packs them
// onto pages and hands the pages and the overflow marks to the state. Everything else (zoom,
// selection) only repaints.
class StudioCanvas : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWideMinimum = 700;

  explicit StudioCanvas(StudioState* state, QWidget* parent = nullptr);
  ~StudioCanvas() override;

  // The hash of everything the page layout depends on.
  QString layoutHash() const;
  const pdf::DocumentLayout* layout() const { return m_layout.get(); }
  const QList<LayoutPage>& pages() const { return m_pages; }
  int measureCount() const { return m_measureCount; }
  StudioPagesView* pagesView() const { return m_view; }
  // Runs a pending check at once (tests and the benchmark).
  void flush();
  // Paints page `index` at zoom 1.0 on its own (the preview of one page).
  QImage renderPage(int index, qreal scale = 1.0) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void schedule();
  void check();
  void measure();
  void applyMode();

  QPointer<StudioState> m_state;
  QScrollArea* m_scroll;
  StudioPagesView* m_view;
  QTimer m_timer;
  QString m_lastHash;
  std::unique_ptr<pdf::DocumentLayout> m_layout;
  QList<LayoutPage> m_pages;
  int m_measureCount = 0;
  bool m_narrow = false;

  friend class StudioPagesView;
};

// Paints the pages of the canvas's layout one below the other, scaled by the zoom, with the
// page indicator below them; a click selects the block under it. In a narrow window it also
// pans (drag) and scales (pinch, Ctrl+wheel) on top of the zoom.
class StudioPagesView : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal kPageGap = 24;
  static constexpr qreal kMinViewerScale = 0.15;
  static constexpr qreal kMaxViewerScale = 4.0;

  StudioPagesView(StudioCanvas* canvas, StudioState* state);

  void setViewerMode(bool on);
  bool viewerMode() const { return m_viewer; }
  qreal viewerScale() const { return m_viewerScale; }
  void setViewerScale(qreal scale, QPointF anchor);
  // The page's rectangle in this widget's coordinates.
  QRectF pageRect(int index) const;
  int pageCount() const;
  QString indicatorText() const;
  QSize contentSize() const;
  void relayout();
  // The block under a point of this widget: section and field (none for a whole block).
  std::optional<std::pair<QString, std::optional<qint64>>> blockAt(QPointF point) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  bool event(QEvent*) override;
  void leaveEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void fitWidth();
  qreal scale() const;  // zoom times the viewer's scale
  QSizeF pageSize() const;
  QPointF origin() const;  // top left of the column

  StudioCanvas* m_canvas;
  QPointer<StudioState> m_state;
  bool m_viewer = false;
  bool m_adjusted = false;  // the user panned or scaled the narrow viewer
  qreal m_viewerScale = 1.0;
  QPointF m_pan;
  QPointF m_pressAt;
  QPointF m_panAtPress;
  bool m_dragging = false;
  std::optional<std::pair<QString, std::optional<qint64>>> m_hover;
};

}  // namespace brivanta
