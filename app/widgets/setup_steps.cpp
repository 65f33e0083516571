/*
 * Provides the widgets of a set-up flow: step markers, summary lines, a picture tile, sliding
 * pages and the frame around one step. The widgets do not tell each other about changes, so the
 * owner has to pass the current step to each marker and connect the buttons to the slide. The
 * painted ones draw from their stored values, and their setters store a value and ask for a
 * repaint. The frame builds a wide and a narrow navigation once and afterwards only switches which
 * of them shows.
 */
#include "widgets/setup_steps.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"

namespace brivanta::widgets {

using theme::AppTheme;

namespace {

constexpr QRgb kDoneGreen = 0xFF52D99F;
constexpr QRgb kLight = 0xFFF8F8F6;
constexpr QRgb kDark = 0xFF1C1C1C;
constexpr int kDot = 28;
constexpr int kRowHeight = 44;

}  // namespace

QLabel* mutedLabel(const QString& text, bool small, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont((small ? AppTheme::textTheme().bodySmall : AppTheme::textTheme().bodyLarge).font());
  // Taking the colour by palette role lets it follow a palette change, while the font is fixed
  // when the label is made.
  label->setForegroundRole(QPalette::Dark);  // the theme's on-surface variant
  return label;
}

// --- StepList --------------------------------------------------------------------------

StepList::StepList(QStringList labels, QWidget* parent) : QWidget(parent), m_labels(std::move(labels)) {
  setObjectName(QStringLiteral("StepList"));
}

void StepList::setCurrent(int step) {
  // The step is not checked against the list: -1 leaves every row still to come, and the number of
  // labels marks them all done.
  m_current = step;
  update();
}

QSize StepList::sizeHint() const { return QSize(200, int(m_labels.size()) * kRowHeight); }

void StepList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < m_labels.size(); ++i) {
    // The dot is centred in its row and drawn one pixel smaller, shifted by half a pixel, so that
    // its outline fills exactly kDot pixels. In row 1 the rectangle starts at 44 + 8 + 0.5 = 52.5
    // and is 27 high, which with the pen covers 52 to 80.
    const QRectF dot(0.5, i * kRowHeight + (kRowHeight - kDot) / 2.0 + 0.5, kDot - 1, kDot - 1);
    QColor fill, border, mark, labelColour;
    int weight = 400;
    // With the current step at 2, rows 0 and 1 are green with a check mark, row 2 is light and
    // heavier, and rows from 3 on are grey; steps not yet done show their number, counted from 1.
    if (i < m_current) {
      fill = AppTheme::withOpacity(QColor::fromRgba(kDoneGreen), 0.2);
      border = AppTheme::withOpacity(QColor::fromRgba(kDoneGreen), 0.4);
      mark = QColor::fromRgba(kDoneGreen);
      labelColour = QColor::fromRgba(0xFFA3A8B0);
    } else if (i == m_current) {
      fill = border = QColor::fromRgba(kLight);
      mark = QColor::fromRgba(kDark);
      labelColour = QColor::fromRgba(kLight);
      weight = 600;
    } else {
      fill = QColor::fromRgba(0xFF3A3D42);
      border = QColor::fromRgba(0xFF565A60);
      // Dimmer than the steps reached, still read as text on the dark panel (over 4.5 : 1).
      mark = QColor::fromRgba(0xFFB4B8BE);
      labelColour = QColor::fromRgba(0xFF9A9FA7);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawEllipse(dot);
    if (i < m_current) {
      theme::paintIcon(p, dot, theme::icons::kCheckCircle, mark, 18);
    } else {
      QFont f = AppTheme::textTheme().labelMedium.font();
      f.setWeight(QFont::DemiBold);
      p.setFont(f);
      p.setPen(mark);
      p.drawText(dot, Qt::AlignCenter, QString::number(i + 1));
    }
    QFont f = AppTheme::textTheme().bodyMedium.font();
    f.setWeight(QFont::Weight(weight));
    p.setFont(f);
    p.setPen(labelColour);
    p.drawText(QRectF(kDot + 12, i * kRowHeight, width() - kDot - 12, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
               m_labels.at(i));
  }
}

// --- StepIndicatorRow ------------------------------------------------------------------

StepIndicatorRow::StepIndicatorRow(int steps, QColor active, QColor inactive, int barHeight, QWidget* parent)
    : QWidget(parent), m_steps(steps), m_active(active), m_inactive(inactive) {
  setObjectName(QStringLiteral("StepIndicatorRow"));
  setFixedHeight(barHeight);
}

void StepIndicatorRow::setCurrent(int step) {
  m_current = step;
  update();
}

void StepIndicatorRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal gap = 6;
  // The gaps lie only between bars, so the last one ends at the right edge: 312 wide with 4 steps
  // gives (312 - 18) / 4 = 73.5 per bar, starting at 0, 79.5, 159 and 238.5.
  const qreal w = (width() - gap * (m_steps - 1)) / m_steps;
  // Invalid colours follow the theme the row is drawn in.
  const auto& scheme = AppTheme::current(this).scheme;
  const QColor active = m_active.isValid() ? m_active : scheme.primary;
  const QColor inactive = m_inactive.isValid() ? m_inactive : scheme.outlineVariant;
  for (int i = 0; i < m_steps; ++i) {
    p.setPen(Qt::NoPen);
    // The current step counts as reached, so step 0 already lights one bar.
    p.setBrush(i <= m_current ? active : inactive);
    p.drawRoundedRect(QRectF(i * (w + gap), 0, w, height()), height() / 2.0, height() / 2.0);
  }
}

// --- SummaryRow ------------------------------------------------------------------------

SummaryRow::SummaryRow(char32_t icon, const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_value(value) {
  setObjectName(QStringLiteral("SummaryRow"));
  setFixedHeight(36);
  // The painted value may be elided; the tooltip keeps all of it within reach.
  setToolTip(value);
  // Drawn by hand: a reader gets the line as one text.
  setAccessibleName(label + QStringLiteral(": ") + value);
}

void SummaryRow::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  theme::paintIcon(p, QRectF(0, 6, 24, 24), m_icon, t.scheme.primary, 20);
  QFont muted = AppTheme::textTheme().bodyLarge.font();
  const QString prefix = m_label + QStringLiteral(": ");
  p.setFont(muted);
  p.setPen(t.scheme.onSurfaceVariant);
  const int x = 34;
  // Measured in the font the prefix is drawn in, because the value starts where it ends. With a
  // prefix of 60 in a row 300 wide, the value starts at 94 and has 206 left.
  const int prefixWidth = QFontMetrics(muted).horizontalAdvance(prefix);
  p.drawText(QRect(x, 0, prefixWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, prefix);
  QFont strong = muted;
  strong.setWeight(QFont::DemiBold);
  p.setFont(strong);
  p.setPen(t.scheme.onSurface);
  const QRect valueRect(x + prefixWidth, 0, width() - x - prefixWidth, height());
  // The cut is measured in the semi-bold font the value is drawn in; the lighter font would give a
  // different width and a wrong place to cut.
  p.drawText(valueRect, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(strong).elidedText(m_value, Qt::ElideRight, valueRect.width()));
}

// --- ImagePickTile ---------------------------------------------------------------------

ImagePickTile::ImagePickTile(bool circle, int size, char32_t placeholder, QWidget* parent)
    : QWidget(parent), m_circle(circle), m_size(size), m_placeholder(placeholder) {
  // The picture's box starts at 1, so the extra 4 pixels leave room around it for the outline and
  // the badge's pen: a size of 96 gives a widget of 100 with the box from 1 to 97.
  setFixedSize(size + 4, size + 4);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(circle ? QStringLiteral("Escolher foto de perfil") : QStringLiteral("Escolher logo da empresa"));
  makePressable(this, [this] { emit clicked(); });
  setOwnFocusRing(this);  // its outline turns primary
}

void ImagePickTile::setImage(const QPixmap& image) {
  m_image = image;
  update();
}

void ImagePickTile::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(1, 1, m_size, m_size);
  QPainterPath shape;
  if (m_circle) shape.addEllipse(box);
  else shape.addRoundedRect(box, 20, 20);
  p.fillPath(shape, t.scheme.surfaceContainerHigh);
  if (!m_image.isNull()) {
    // Saving and restoring keeps the clip to the picture alone; the outline and badge drawn later
    // must not be cut by it.
    p.save();
    p.setClipPath(shape);
    // Cover the shape, cropping the longer side.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // A picture of 400 by 200 in a box of 100 is scaled to 200 by 100 and centred, so the clip
    // takes 50 off each side.
    p.drawPixmap(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), m_image,
                 QRectF(m_image.rect()));
    p.restore();
  } else {
    theme::paintIcon(p, box, m_placeholder, t.scheme.onSurfaceVariant, m_size * 0.4);
  }
  p.setPen(QPen(hasFocus() ? t.scheme.primary : t.scheme.outlineVariant, hasFocus() ? 2 : 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  // Drawn last so that it covers the outline; its surface-coloured pen sets it apart from the
  // picture.
  const QRectF badge(box.right() - 30, box.bottom() - 30, 30, 30);
  p.setPen(QPen(t.scheme.surface, 2));
  p.setBrush(t.scheme.primary);
  p.drawEllipse(badge);
  theme::paintIcon(p, badge, theme::icons::kEdit, t.scheme.onPrimary, 16);
}

void ImagePickTile::mouseReleaseEvent(QMouseEvent* e) {
  // Letting go outside the tile cancels the press.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

// --- SlidingPages ----------------------------------------------------------------------

void focusFirstControl(QWidget* page) {
  // Follows the Tab order from the page itself and stops at the first widget outside it or on
  // coming round again, so a control whose place in the order lies beyond a foreign widget is not
  // found.
  for (QWidget* w = page->nextInFocusChain(); w && w != page && page->isAncestorOf(w); w = w->nextInFocusChain()) {
    // Hidden widgets are skipped, so the page must already be showing when this is called. A
    // widget with a focus proxy would only hand the focus to another one.
    if (!w->isVisible() || !w->isEnabled() || w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    // A scroll area takes the focus only to scroll; the controls are inside it.
    if (qobject_cast<QScrollArea*>(w)) continue;
    // The Tab reason makes the control react as if the user had tabbed to it; a line edit, for
    // one, selects its text.
    w->setFocus(Qt::TabFocusReason);
    return;
  }
}

SlidingPages::SlidingPages(QWidget* parent) : QStackedWidget(parent) {}

void SlidingPages::slideTo(int index) {
  // A call during a slide is dropped, not queued; a caller that needs it has to wait for settled.
  if (index < 0 || index >= count() || index == currentIndex() || m_sliding) return;
  QWidget* from = currentWidget();
  QWidget* to = widget(index);
  const int direction = index > currentIndex() ? 1 : -1;
  const QRect area = from->geometry();
  // A later page comes in from the right and an earlier one from the left: with pages 600 wide,
  // going forward starts the new page at 600 and takes the old one to -600.
  to->setGeometry(area.translated(direction * area.width(), 0));
  // A stacked widget keeps its other pages hidden, so the incoming page has to be shown by hand
  // for both to be seen moving.
  to->show();
  to->raise();
  m_sliding = true;
  auto* group = new QParallelAnimationGroup(this);
  for (auto [widget, start, end] :
       {std::tuple{from, area.topLeft(), area.topLeft() - QPoint(direction * area.width(), 0)},
        std::tuple{to, area.topLeft() + QPoint(direction * area.width(), 0), area.topLeft()}}) {
    auto* move = new QPropertyAnimation(widget, "pos", group);
    move->setDuration(300);
    move->setEasingCurve(QEasingCurve::InOutCubic);
    move->setStartValue(start);
    move->setEndValue(end);
    group->addAnimation(move);
  }
  // The slide holds plain pointers to both pages, so neither may be deleted before it ends. The
  // flag is cleared first so that a slot on settled can start the next slide. Only now does the
  // stack switch pages, which hides the old one; that page is then moved back from a full width
  // aside.
  connect(group, &QAbstractAnimation::finished, this, [this, index, from, to, area] {
    m_sliding = false;
    setCurrentIndex(index);
    from->move(area.topLeft());
    // The keyboard goes on to the new step's first field, not to the page's scroll area.
    focusFirstControl(to);
    emit settled(index);
  });
  // The group deletes itself at the end, together with the two moves it owns.
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- StepFrame -------------------------------------------------------------------------

StepFrame::StepFrame(Options options, QWidget* content, QWidget* parent) : QWidget(parent), m_options(options) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* scroll = new QScrollArea(this);
  // Lets the page follow the width of the view, so that its labels wrap instead of scrolling
  // sideways.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page shows the set-up view's surface behind it.
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget(scroll);
  page->setAutoFillBackground(false);
  auto* pageLayout = new QHBoxLayout(page);
  pageLayout->setContentsMargins(24, 32, 24, 32);
  auto* column = new QWidget(page);
  column->setMaximumWidth(options.maxWidth);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* title = new QLabel(options.title, column);
  title->setObjectName(QStringLiteral("stepTitle"));
  title->setFont(AppTheme::textTheme().headlineMedium.font());
  title->setWordWrap(true);
  col->addWidget(title);
  auto* subtitle = mutedLabel(options.subtitle, false, column);
  subtitle->setObjectName(QStringLiteral("stepSubtitle"));
  col->addWidget(subtitle);
  col->addSpacing(24);
  // The layout makes the content a child of the column, so the frame owns it from here on.
  col->addWidget(content);
  col->addSpacing(24);

  m_navRow = new QWidget(column);
  auto* nav = new QHBoxLayout(m_navRow);
  nav->setContentsMargins(0, 0, 0, 0);
  m_back = new AppButton(QStringLiteral("Voltar"), AppButton::Variant::Text, m_navRow);
  // Without a back button the stretch still holds the primary button at the right edge.
  m_back->setVisible(options.hasBack);
  m_primary = new AppButton(options.primaryText, AppButton::Variant::Filled, m_navRow);
  m_primary->setObjectName(QStringLiteral("stepPrimary"));
  nav->addWidget(m_back);
  nav->addStretch(1);
  nav->addWidget(m_primary);
  col->addWidget(m_navRow);
  col->addStretch(1);
  // Only the top is asked for: the column then takes the width it is given up to its maximum,
  // where a horizontal alignment would shrink it to its size hint.
  pageLayout->addWidget(column, 0, Qt::AlignTop);
  page->setLayout(pageLayout);
  scroll->setWidget(page);
  outer->addWidget(scroll, 1);

  // The bar sits below the scroll area and not in it, so it stays in view while the page scrolls.
  m_stickyBar = new QWidget(this);
  m_stickyBar->setObjectName(QStringLiteral("stickyNavBar"));
  auto* bar = new QVBoxLayout(m_stickyBar);
  bar->setContentsMargins(16, 12, 16, 12);
  m_stickyPrimary = new AppButton(options.primaryText, AppButton::Variant::Filled, m_stickyBar);
  m_stickyPrimary->setMinimumHeight(44);
  m_stickyBack = new AppButton(QStringLiteral("Voltar"), AppButton::Variant::Text, m_stickyBar);
  m_stickyBack->setVisible(options.hasBack);
  bar->addWidget(m_stickyPrimary);
  bar->addWidget(m_stickyBack, 0, Qt::AlignHCenter);
  outer->addWidget(m_stickyBar);
  // The frame starts in its wide form, matching m_narrow, until setNarrow() says otherwise.
  m_stickyBar->hide();

  // Both copies of a button lead to the same signal, so the owner need not know which one shows.
  for (AppButton* b : {m_primary, m_stickyPrimary})
    connect(b, &QAbstractButton::clicked, this, &StepFrame::primaryClicked);
  for (AppButton* b : {m_back, m_stickyBack}) connect(b, &QAbstractButton::clicked, this, &StepFrame::backClicked);
}

void StepFrame::setBusy(bool busy) {
  // The hidden copies are set too, so a change of width during the work does not bring up a button
  // that can be pressed.
  for (AppButton* b : {m_primary, m_stickyPrimary}) {
    b->setBusy(busy);
    b->setEnabled(!busy);
  }
  for (AppButton* b : {m_back, m_stickyBack}) b->setEnabled(!busy);
}

void StepFrame::setNarrow(bool narrow) {
  // Records whether the bar is in use, not whether the view is narrow: without stickyWhenNarrow
  // the row stays. primaryButton() and backButton() pick the copy on show by this flag, so a
  // pointer taken from them earlier may be the hidden one after a switch.
  m_narrow = narrow && m_options.stickyWhenNarrow;
  m_navRow->setVisible(!m_narrow);
  m_stickyBar->setVisible(m_narrow);
}

}  // namespace brivanta::widgets
