/*
 * Lays out the document as pages and shows them as a live preview in which blocks can be hovered
 * and selected. A change of state starts a zero-delay timer; its check compares a hash of what
 * affects the layout, measures again only if that differs, then sizes and repaints the view.
 * StudioCanvas owns the layout and its pages, and StudioPagesView reads them to paint and to find
 * the block under the mouse. In wide windows the view is a column inside the scroll area; in
 * narrow ones it fills the viewport and does its own panning and scaling.
 */
#include "screens/document_studio/studio_canvas.h"

#include <QGestureEvent>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "screens/document_studio/studio_state.h"
#include "services/backend/app_error.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_logo_cache_service.h"
#include "theme/app_theme.h"
#include "theme/studio_colors.h"

namespace brivanta {

using theme::AppTheme;

namespace {

const QColor kAccent = QColor::fromRgba(theme::studio::kPageAccent);
constexpr qreal kWideMargin = 40;
constexpr qreal kIndicatorGap = 32;
constexpr qreal kIndicatorHeight = 28;

using BlockKey = std::pair<QString, std::optional<qint64>>;

// What a click on a placed piece selects: a field by its id, a card or any other block whole.
BlockKey keyOf(const pdf::DocumentLayout::PlacedPiece& piece) {
  // A card is selected whole even inside the fields section, so its field id is left out of the
  // key. Painting and clicking both use this function, so a frame and a click refer to the same
  // block.
  if (piece.sectionId == StudioSections::fields && piece.entry && piece.entry->fieldId && !piece.entry->card)
    return {piece.sectionId, piece.entry->fieldId};
  return {piece.sectionId, std::nullopt};
}

}  // namespace

// ---- canvas ----------------------------------------------------------------------------------

StudioCanvas::StudioCanvas(StudioState* state, QWidget* parent)
    : QWidget(parent), m_state(state), m_scroll(new QScrollArea(this)), m_view(new StudioPagesView(this, state)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_scroll);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidget(m_view);
  m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Single shot with no delay: several changes made in one turn of the event loop end in one
  // check, after control returns to the loop.
  m_timer.setSingleShot(true);
  m_timer.setInterval(0);
  connect(&m_timer, &QTimer::timeout, this, &StudioCanvas::check);
  connect(state, &StudioState::changed, this, &StudioCanvas::schedule);
  schedule();
}

StudioCanvas::~StudioCanvas() = default;

void StudioCanvas::schedule() {
  if (!m_timer.isActive()) m_timer.start();
}

// Runs a pending check now, for a caller that needs up-to-date pages at once. With nothing pending
// the pages already reflect the last notified change, and it returns.
void StudioCanvas::flush() {
  if (!m_timer.isActive()) return;
  m_timer.stop();
  check();
}

// Holds what calls for a new layout: record, settings, related selections and whether the logo's
// bytes are cached. Zoom and selection are left out, so changing them repaints without measuring.
// A logo that arrives later turns "false" into "true", and the next check measures again.
QString StudioCanvas::layoutHash() const {
  if (!m_state) return {};
  const StudioState& s = *m_state;
  const QMap<qint64, QList<qint64>>& selections = s.layout()->relatedSelections();
  QString hash = QString::number(s.document()->instance().id) + QLatin1Char('_') +
                 QString::fromUtf8(QJsonDocument(s.layout()->settings().toJson()).toJson(QJsonDocument::Compact)) +
                 QLatin1Char('_');
  QStringList entries;
  for (auto it = selections.cbegin(); it != selections.cend(); ++it) {
    QList<qint64> ids = it.value();
    // Sorted so that the order of choosing doesn't matter: field 7 with 3 then 1, or 1 then 3,
    // gives "7:1|3" both times.
    std::sort(ids.begin(), ids.end());
    QStringList parts;
    for (qint64 id : ids) parts << QString::number(id);
    entries << QString::number(it.key()) + QLatin1Char(':') + parts.join(QLatin1Char('|'));
  }
  const auto profile = s.selectedProfile();
  const bool logo = profile && PdfLogoCacheService::instance().getCachedBytes(profile->logoUrl).has_value();
  return hash + entries.join(QLatin1Char(';')) + QStringLiteral("_logo:") +
         (logo ? QStringLiteral("true") : QStringLiteral("false"));
}

void StudioCanvas::check() {
  if (!m_state) return;
  const QString hash = layoutHash();
  if (hash != m_lastHash) {
    // Stored before measuring, because measure() writes its results to the view state. If that
    // leads to another check, the hash is equal and no second measure follows.
    m_lastHash = hash;
    measure();
  }
  // Needed even when the hash is unchanged, since the zoom may have altered the size of the
  // column. It follows measure() because the height depends on the number of pages.
  m_view->relayout();
  // The indicator is painted: its text is also what the view says it shows.
  m_view->setAccessibleName(m_view->indicatorText());
  m_view->update();
}

void StudioCanvas::measure() {
  ++m_measureCount;
  StudioState& s = *m_state;
  try {
    pdf::registerDocumentFonts();
  } catch (const AppError& e) {
    // The preview still draws in a substitute face; the export reports the missing font.
    qWarning().noquote() << e.message();
  }
  const auto profile = s.selectedProfile();
  pdf::DocumentInput input = s.documentInput();
  input.preview = true;
  m_layout = std::make_unique<pdf::DocumentLayout>(
      std::move(input), s.document()->values(),
      profile ? PdfLogoCacheService::instance().getCachedBytes(profile->logoUrl) : std::nullopt);
  // The pages belong to the layout just built and are drawn by it, so the two are replaced
  // together.
  m_pages = m_layout->paginate();

  // Blocks taller than a page: the engine splits them onto continuation pages, the panel warns.
  QSet<QString> sections;
  QSet<qint64> fields;
  const qreal usable = m_layout->usableHeight();
  if (usable > 0) {
    for (const SectionConfig& section : s.layout()->settings().orderedSections()) {
      // Hidden sections take no room on the page and can't overflow; signatures are left out of
      // the warning.
      if (!section.visible || section.sectionId == StudioSections::signatures) continue;
      for (const pdf::SectionEntry& entry : m_layout->entries(section.sectionId)) {
        // A block exactly as tall as the page fits. With 1000 usable, one of 1000 passes and one
        // of 1200 is flagged: by section outside the fields section, by field id within it.
        if (entry.block->fullHeight() <= usable) continue;
        if (section.sectionId != StudioSections::fields) sections << section.sectionId;
        else if (entry.card) fields << entry.card->fieldId;
        else if (entry.fieldId) fields << *entry.fieldId;
      }
    }
  }
  s.view()->setOverflowFlags(sections, fields);
  s.view()->setLayoutPages(m_pages);
}

void StudioCanvas::applyMode() {
  // Wide or narrow goes by the window, as the panels beside the canvas do.
  const bool narrow = (window() ? window()->width() : width()) < kWideMinimum;
  if (narrow == m_narrow && m_view->viewerMode() == narrow) {
    // Same mode, new room: the wide column is sized to the canvas it now has, so a page wider
    // than the canvas scrolls from its left edge rather than keeping a width set before.
    if (!narrow) m_view->relayout();
    return;
  }
  m_narrow = narrow;
  // In the narrow mode the scroll area stretches the view to its viewport; in the wide mode the
  // view sets its own size in relayout().
  m_scroll->setWidgetResizable(narrow);
  // Done before the mode is set, because setViewerMode() computes the fitted scale from the view's
  // current width.
  if (narrow) m_view->resize(m_scroll->viewport()->size());
  m_view->setViewerMode(narrow);
  const auto policy = narrow ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
  m_scroll->setVerticalScrollBarPolicy(policy);
  m_scroll->setHorizontalScrollBarPolicy(narrow ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  m_view->relayout();
}

void StudioCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyMode();
}

// Gives a null image before the first measure or for an index outside the pages. The size follows
// the scale: a page of 794 by 1123 at scale 2 becomes 1588 by 2246.
QImage StudioCanvas::renderPage(int index, qreal scale) const {
  if (!m_layout || index < 0 || index >= m_pages.size()) return {};
  const QSizeF size = m_layout->geometry().page;
  QImage image((size * scale).toSize(), QImage::Format_RGB32);
  // A new QImage has undefined contents, so the paper is filled in before anything is drawn.
  image.fill(QColor::fromRgba(theme::studio::kPaper));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(scale, scale);
  m_layout->paintPage(p, m_pages[index]);
  return image;
}

// ---- pages view ------------------------------------------------------------------------------

StudioPagesView::StudioPagesView(StudioCanvas* canvas, StudioState* state) : m_canvas(canvas), m_state(state) {
  // Without tracking, move events arrive only while a button is held, and blocks wouldn't light up
  // under the pointer.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  grabGesture(Qt::PinchGesture);
}

// At least one, so a blank sheet is shown before the first measure and pageRect(pageCount() - 1)
// has a valid index.
int StudioPagesView::pageCount() const { return qMax<int>(1, int(m_canvas->m_pages.size())); }

QSizeF StudioPagesView::pageSize() const {
  if (!m_state) return QSizeF(794, 1123);
  const PdfSettingsRow& settings = m_state->layout()->settings();
  return pdf::pageSizePx(settings.paperSize, settings.orientation);
}

qreal StudioPagesView::scale() const {
  return (m_state ? m_state->view()->zoom() : 1.0) * (m_viewer ? m_viewerScale : 1.0);
}

QSize StudioPagesView::contentSize() const {
  const QSizeF page = pageSize();
  const qreal columnHeight = pageCount() * page.height() + (pageCount() - 1) * StudioPagesView::kPageGap;
  const qreal margin = m_viewer ? 16 : kWideMargin;
  // The zoom scales only the drawing: the column keeps its unscaled room, as the wide canvas does.
  return QSize(int(std::ceil(page.width() + 2 * margin)),
               int(std::ceil(columnHeight + kIndicatorGap + kIndicatorHeight + 2 * (m_viewer ? 32 : kWideMargin))));
}

// The zoom grows from the column's top centre. In a wide view of 1000 pixels, a 794 page at scale
// 1 starts at x = 103; at scale 0.5 it starts at 301.5, with the top still at 40.
QPointF StudioPagesView::origin() const {
  const QSizeF page = pageSize();
  if (!m_viewer) {
    // Scaled about the column's top centre.
    const qreal centre = width() / 2.0;
    return QPointF(centre - page.width() * scale() / 2, kWideMargin);
  }
  return QPointF(width() / 2.0 - page.width() * scale() / 2, 32) + m_pan;
}

// The gap between sheets scales with them, but the margin above the first doesn't. Painting and
// hit testing both go through this function and so stay aligned.
QRectF StudioPagesView::pageRect(int index) const {
  const QSizeF page = pageSize();
  const qreal k = scale();
  const QPointF o = origin();
  return QRectF(o.x(), o.y() + index * (page.height() + kPageGap) * k, page.width() * k, page.height() * k);
}

void StudioPagesView::relayout() {
  if (m_viewer) {
    updateGeometry();
  } else {
    const QSize size = contentSize();
    // The zoomed column may be wider than the unscaled one: keep it reachable by scrolling.
    const int width = qMax(size.width(), int(std::ceil(pageSize().width() * scale() + 2 * kWideMargin)));
    const int height =
        qMax(size.height(),
             int(std::ceil(pageRect(pageCount() - 1).bottom() + kIndicatorGap + kIndicatorHeight + kWideMargin)));
    resize(qMax(width, parentWidget() ? parentWidget()->width() : 0), height);
  }
  update();
}

void StudioPagesView::setViewerMode(bool on) {
  m_viewer = on;
  m_adjusted = false;
  fitWidth();
}

// The zoom is divided out because scale() multiplies it back in. At 400 pixels wide and zoom 1, a
// 794 page gets 368 / 794, about 0.46, subject to the minimum; the cap of 1 keeps a small page
// from being enlarged.
void StudioPagesView::fitWidth() {
  m_pan = QPointF();
  m_viewerScale = 1.0;
  // The narrow viewer shows the page's width fitted to the window until the user pans or scales.
  if (m_viewer && m_state && width() > 0)
    m_viewerScale = std::clamp((width() - 32.0) / (pageSize().width() * m_state->view()->zoom()), kMinViewerScale, 1.0);
}

void StudioPagesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Once the user has panned or scaled, a resize keeps their view; setViewerMode() clears the
  // flag.
  if (m_viewer && !m_adjusted) fitWidth();
}

void StudioPagesView::setViewerScale(qreal s, QPointF anchor) {
  m_adjusted = true;
  const qreal next = std::clamp(s, kMinViewerScale, kMaxViewerScale);
  // Keep the point under the anchor where it is.
  const QPointF o = origin();
  const qreal ratio = next / m_viewerScale;
  m_viewerScale = next;
  const QPointF moved = origin();
  // The centred origin moves with the scale, so the pan makes up the difference. View 400 wide,
  // page 800, zoom 1, scale 0.5 to 1, anchor x 100: the origin was 0 and should become -100, but
  // centring gives -200, so the pan gains 100.
  m_pan += (anchor - (anchor - o) * ratio) - moved;
  update();
}

QString StudioPagesView::indicatorText() const {
  // Shows the studio's zoom alone; the narrow viewer's own scale isn't part of the percentage.
  const int percent = int(std::lround((m_state ? m_state->view()->zoom() : 1.0) * 100));
  const int pages = m_canvas->m_pages.size();
  if (pages <= 1) return QStringLiteral("Página 1 · Zoom %1%").arg(percent);
  return QStringLiteral("%1 páginas · Zoom %2%").arg(pages).arg(percent);
}

std::optional<BlockKey> StudioPagesView::blockAt(QPointF point) const {
  const pdf::DocumentLayout* layout = m_canvas->layout();
  if (!layout) return std::nullopt;
  for (int i = 0; i < m_canvas->m_pages.size(); ++i) {
    const QRectF page = pageRect(i);
    if (!page.contains(point)) continue;
    // Pieces are placed in unscaled page coordinates: at scale 0.5, a point 100 pixels into the
    // sheet is looked up at 200. A point on a page but on no piece, or between pages, gives
    // nothing.
    const QPointF at = (point - page.topLeft()) / scale();
    for (const auto& piece : layout->placePage(m_canvas->m_pages[i]))
      if (piece.rect.contains(at)) return keyOf(piece);
    return std::nullopt;
  }
  return std::nullopt;
}

void StudioPagesView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), AppTheme::current(this).scheme.surfaceContainer);
  if (!m_state) return;
  const pdf::DocumentLayout* layout = m_canvas->layout();
  const qreal k = scale();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  for (int i = 0; i < pageCount(); ++i) {
    const QRectF page = pageRect(i);
    if (!page.intersects(event->rect())) continue;
    // The sheet and its soft shadow; pages keep the light look whatever the app's theme.
    for (int d = 1; d <= 4; ++d)
      p.fillRect(page.translated(0, d).adjusted(-d / 2.0, 0, d / 2.0, 0), QColor::fromRgba(theme::studio::kPaperShadow));
    p.fillRect(page, QColor::fromRgba(theme::studio::kPaper));
    if (!layout || i >= m_canvas->m_pages.size()) continue;
    // The clip and scale hold for this sheet alone. The frames are drawn inside them in page
    // coordinates, so they grow with the page, while the indicator drawn after the loop keeps its
    // size.
    p.save();
    p.setClipRect(page);
    p.translate(page.topLeft());
    p.scale(k, k);
    layout->paintPage(p, m_canvas->m_pages[i]);
    for (const auto& piece : layout->placePage(m_canvas->m_pages[i])) {
      const BlockKey key = keyOf(piece);
      // Both parts must match, so selecting a single field frames that field and not the other
      // pieces of its section.
      const bool selected =
          m_state->view()->selectedSectionId() == key.first && m_state->view()->selectedFieldId() == key.second;
      const bool hovered = m_hover == key;
      if (!selected && !hovered) continue;
      QPainterPath frame;
      frame.addRoundedRect(piece.rect, 4, 4);
      if (selected) p.fillPath(frame, AppTheme::withOpacity(kAccent, 0.04));
      p.setPen(QPen(selected ? kAccent : AppTheme::withOpacity(kAccent, 0.35), selected ? 1.5 : 1.0));
      p.setBrush(Qt::NoBrush);
      p.drawPath(frame);
    }
    p.restore();
  }
  // The page indicator: a dark pill below the last page.
  const QRectF last = pageRect(pageCount() - 1);
  QFont font = p.font();
  font.setPixelSize(12);
  p.setFont(font);
  const QString text = indicatorText();
  const qreal w = QFontMetricsF(font).horizontalAdvance(text) + 24;
  const QRectF pill(last.center().x() - w / 2, last.bottom() + kIndicatorGap, w, kIndicatorHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(theme::studio::kIndicator));
  p.drawRoundedRect(pill, kIndicatorHeight / 2, kIndicatorHeight / 2);
  p.setPen(QColor::fromRgba(theme::studio::kOnIndicator));
  p.drawText(pill, Qt::AlignCenter, text);
}

void StudioPagesView::mousePressEvent(QMouseEvent* event) {
  m_pressAt = event->position();
  m_panAtPress = m_pan;
  m_dragging = false;
}

void StudioPagesView::mouseMoveEvent(QMouseEvent* event) {
  if (m_viewer && (event->buttons() & Qt::LeftButton)) {
    // Movement of up to 4 pixels, across plus down, still counts as a click: 3 + 1 does, 3 + 2
    // starts a pan.
    if ((event->position() - m_pressAt).manhattanLength() > 4) m_dragging = true;
    if (m_dragging) {
      m_adjusted = true;
      // Computed from the pan at the press instead of added up per event, so the page follows the
      // pointer without drift.
      m_pan = m_panAtPress + (event->position() - m_pressAt);
      update();
    }
    return;
  }
  const auto hover = blockAt(event->position());
  if (hover != m_hover) {
    m_hover = hover;
    update();
  }
}

void StudioPagesView::mouseReleaseEvent(QMouseEvent* event) {
  // The release that ends a pan doesn't select the block it happens to land on.
  if (m_dragging || event->button() != Qt::LeftButton || !m_state) return;
  if (const auto key = blockAt(event->position())) m_state->view()->selectBlock(key->first, key->second);
}

void StudioPagesView::leaveEvent(QEvent*) {
  if (!m_hover) return;
  m_hover.reset();
  update();
}

void StudioPagesView::wheelEvent(QWheelEvent* event) {
  if (m_viewer && (event->modifiers() & Qt::ControlModifier)) {
    // The exponent makes equal turns multiply equally: a notch of 120 enlarges by about 1.2, and
    // the same notch back restores the scale unless a limit was reached.
    setViewerScale(m_viewerScale * std::pow(1.0015, event->angleDelta().y()), event->position());
    event->accept();
    return;
  }
  if (m_viewer) {
    m_adjusted = true;
    // Half of the angle delta, so a notch of 120 moves the page 60 pixels.
    m_pan += event->angleDelta() / 2.0;
    update();
    event->accept();
    return;
  }
  // The default handler ignores the event, which passes it up to the scroll area to scroll the
  // wide column.
  QWidget::wheelEvent(event);
}

bool StudioPagesView::event(QEvent* event) {
  if (event->type() == QEvent::Gesture && m_viewer) {
    auto* gesture = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gesture->gesture(Qt::PinchGesture))) {
      // scaleFactor() is the change since the previous step of the pinch, so it multiplies the
      // current scale, with the pinch's centre as the point to hold still.
      setViewerScale(m_viewerScale * pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
      gesture->accept(pinch);
      return true;
    }
  }
  return QWidget::event(event);
}

}  // namespace brivanta
