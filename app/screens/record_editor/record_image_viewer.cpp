/*
 * Covers the host of the calling widget with a dark stage on which stored pictures can be paged,
 * zoomed and dragged. Opening it makes one page per path in a stacked widget, in list order, and
 * each page loads its picture by itself. Buttons and arrow keys both go through one index setter,
 * which switches the page, restarts the animation of the page marks and lays the overlay out
 * again. The marks hold no state: they paint from the widths and index the viewer gives them.
 */
#include "screens/record_editor/record_image_viewer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

#include "services/records/record_image_cache.h"
#include "services/records/signed_url_cache.h"
#include "theme/app_icons.h"
#include "widgets/dialog_host.h"
#include "widgets/spinner.h"
#include "theme/screen_colors.h"

namespace brivanta::record_editor {

namespace {
constexpr qreal kMaxScale = 5.0;
constexpr int kMarkHeight = 8;
constexpr int kMarkWide = 20;
constexpr int kMarkGap = 6;
// The row of page marks: the current one wide and bright, the change animated.
class PageMarks : public QWidget {
 public:
  explicit PageMarks(ImageViewer* viewer) : QWidget(viewer), m_viewer(viewer) {
    setObjectName(QStringLiteral("viewerPageMarks"));
    // The bar spans the viewer's whole width above the picture, so wheel and drag events must pass
    // through it to the page.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QList<qreal> widths = m_viewer->markWidths();
    // The widths and the gaps between them give the row's length, which centres it: three pages
    // take 20 + 8 + 8 + 12 = 48 pixels. The sum stays the same during the animation, as one mark
    // grows by what the other loses.
    qreal total = (widths.size() - 1) * kMarkGap;
    for (qreal w : widths) total += w;
    qreal x = (width() - total) / 2;
    for (int i = 0; i < widths.size(); ++i) {
      p.setBrush(QColor::fromRgba(i == m_viewer->currentIndex() ? theme::pictures::kOnPicture : theme::pictures::kDotOff));
      p.drawRoundedRect(QRectF(x, (height() - kMarkHeight) / 2.0, widths.at(i), kMarkHeight), kMarkHeight / 2.0,
                        kMarkHeight / 2.0);
      x += widths.at(i) + kMarkGap;
    }
  }

 private:
  ImageViewer* m_viewer;
};

}  // namespace

ZoomablePicture::ZoomablePicture(QString path, ImageSources sources, QWidget* parent)
    : PictureView(std::move(path), sources, 36, QColor::fromRgba(theme::pictures::kOnPicture), parent) {
  setObjectName(QStringLiteral("viewerPage"));
}

void ZoomablePicture::setScale(qreal scale) {
  m_scale = std::clamp(scale, ImageViewer::kMinScale, kMaxScale);
  // At fitted size or below there is nothing to pan to, so the picture returns to the centre.
  if (m_scale <= 1.0) m_offset = {};
  update();
}

void ZoomablePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (m_state == PictureState::Broken) {
    theme::paintIcon(p, rect(), image_glyphs::kBroken, QColor::fromRgba(theme::pictures::kBrokenGlyph), 96);
    return;
  }
  if (m_state != PictureState::Ready) return;
  // Scale 1.0 means fitted whole to the page, whatever the image's own size. A 1000 x 500 picture
  // on an 800 x 600 page is drawn at 800 x 400, and at 1600 x 800 with scale 2.
  const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio) * m_scale;
  const QPointF centre = QRectF(rect()).center() + m_offset;
  p.drawImage(QRectF(centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_image);
}

void ZoomablePicture::wheelEvent(QWheelEvent* event) {
  if (m_state != PictureState::Ready) return;
  // Each event changes the scale by one fixed factor, so a step up and a step down cancel out
  // unless a limit was hit: 4.5 * 1.15 = 5.175 is cut to 5.
  setScale(m_scale * (event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15));
  event->accept();
}

void ZoomablePicture::mousePressEvent(QMouseEvent* event) { m_dragFrom = event->position(); }

void ZoomablePicture::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || m_scale <= 1.0) return;
  m_offset += event->position() - m_dragFrom;
  // The start point moves along, so each event adds only the newest stretch of the drag.
  m_dragFrom = event->position();
  update();
}

void ZoomablePicture::mouseDoubleClickEvent(QMouseEvent*) {
  m_offset = {};
  setScale(1.0);
}

ImageViewer* ImageViewer::open(QWidget* anchor, QStringList paths, int initialIndex, ImageSources sources) {
  // The constructor relies on this: with no paths its clamp would have an upper bound of -1, below
  // the lower one.
  if (paths.isEmpty()) return nullptr;
  QWidget* host = widgets::overlayHostFor(anchor);
  auto* viewer = new ImageViewer(host, std::move(paths), initialIndex, sources);
  viewer->show();
  viewer->raise();
  // The arrow and Escape keys reach the viewer only while it has the focus.
  viewer->setFocus();
  return viewer;
}

ImageViewer::ImageViewer(QWidget* host, QStringList paths, int initialIndex, ImageSources sources)
    : QWidget(host), m_paths(std::move(paths)), m_pages(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("imageViewer"));
  // The close button and Escape both end in close(), which deletes the viewer, so a pointer
  // returned by open() must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  m_current = std::clamp(initialIndex, 0, int(m_paths.size()) - 1);
  // Equal indexes tell markWidths that no change is running, so the marks start at their final
  // widths.
  m_previous = m_current;
  for (const QString& path : m_paths) m_pages->addWidget(new ZoomablePicture(path, sources, m_pages));
  m_pages->setCurrentIndex(m_current);
  m_close = new DiscButton(image_glyphs::kClose, 40, QStringLiteral("Fechar"), this);
  m_close->setObjectName(QStringLiteral("viewerClose"));
  connect(m_close, &QAbstractButton::clicked, this, &QWidget::close);
  m_prev = new DiscButton(image_glyphs::kLeft, 44, QStringLiteral("Imagem anterior"), this);
  m_next = new DiscButton(image_glyphs::kRight, 44, QStringLiteral("Próxima imagem"), this);
  connect(m_prev, &QAbstractButton::clicked, this, [this] { setCurrentIndex(m_current - 1); });
  connect(m_next, &QAbstractButton::clicked, this, [this] { setCurrentIndex(m_current + 1); });
  m_marks = new QVariantAnimation(this);
  m_marks->setDuration(200);
  m_marks->setStartValue(0.0);
  m_marks->setEndValue(1.0);
  connect(m_marks, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_progress = v.toReal();
    if (m_markBar) m_markBar->update();
  });
  m_markBar = new PageMarks(this);
  // No layout sizes the overlay, so it watches its host to follow that widget's size.
  host->installEventFilter(this);
  place();
}

void ImageViewer::setCurrentIndex(int index) {
  // Refusing indexes outside the range lets the buttons and keys pass current plus or minus one
  // unchecked; paging stops at the ends and does not wrap.
  if (index < 0 || index >= pageCount() || index == m_current) return;
  m_previous = m_current;
  m_current = index;
  m_pages->setCurrentIndex(index);
  // Back to zero before the restart, so the first repaint still shows the old widths.
  m_progress = 0.0;
  m_marks->stop();
  m_marks->start();
  place();
}

ZoomablePicture* ImageViewer::page(int index) const { return qobject_cast<ZoomablePicture*>(m_pages->widget(index)); }

QList<qreal> ImageViewer::markWidths() const {
  QList<qreal> widths;
  for (int i = 0; i < pageCount(); ++i) {
    const qreal target = i == m_current ? kMarkWide : kMarkHeight;
    const qreal from = i == m_previous ? kMarkWide : kMarkHeight;
    // Halfway from page 0 to page 1 both marks are 14 wide, one shrinking from 20 and the other
    // growing from 8, while the rest stay at 8.
    widths << (m_previous == m_current ? target : from + (target - from) * m_progress);
  }
  return widths;
}

void ImageViewer::place() {
  // A changed size triggers resizeEvent, which calls this again; that second pass finds the
  // geometry already set and the nesting ends.
  if (QWidget* host = parentWidget()) setGeometry(host->rect());
  m_pages->setGeometry(rect());
  m_close->move(width() - m_close->width() - 16, 16);
  m_prev->move(16, (height() - m_prev->height()) / 2);
  m_next->move(width() - m_next->width() - 16, (height() - m_next->height()) / 2);
  m_prev->setVisible(m_current > 0);
  m_next->setVisible(m_current + 1 < pageCount());
  if (m_markBar) {
    m_markBar->setGeometry(0, height() - 48, width(), 24);
    m_markBar->setVisible(pageCount() > 1);
    m_markBar->raise();
    m_markBar->update();
  }
  // The buttons are raised last, so they stay clickable above the pages and the marks.
  m_close->raise();
  m_prev->raise();
  m_next->raise();
}

void ImageViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(theme::pictures::kStage));
}

void ImageViewer::resizeEvent(QResizeEvent*) { place(); }

void ImageViewer::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      close();
      return;
    case Qt::Key_Left:
      setCurrentIndex(m_current - 1);
      return;
    case Qt::Key_Right:
      setCurrentIndex(m_current + 1);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

bool ImageViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  // The base class lets the event pass, so the host still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

}  // namespace brivanta::record_editor
