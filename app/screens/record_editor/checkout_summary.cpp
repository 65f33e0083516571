/*
 * Shows a form's price summary in one of three ways: a panel beside the form, a panel over it on a
 * scrim, or a compact strip of text. Changes of mode, collapse, suppression or reserved place go
 * through refresh(), which makes a missing panel, fills the texts and then decides what is
 * visible. New figures take that path only when the subtotal moves between zero and a positive
 * amount; otherwise just the labels are rewritten. Both panels share the same build, style and
 * fill steps, while the strip exists from the start. An event filter draws the panels' borders,
 * follows the host's size and theme, and closes the overlay.
 */
#include "screens/record_editor/checkout_summary.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/luminance.h"
#include "theme/record_editor_colors.h"
#include "utils/money.h"
#include "widgets/app_button.h"

namespace brivanta::record_editor {

using theme::AppTheme;
using widgets::AppButton;

namespace {

QString moneyText(qint64 cents) { return money::formatMoney(cents); }

enum class Tone { Plain, Highlight, Bold };

// A label and its value, both 13 pt: plain rows muted, highlighted rows in the healthy colour,
// bold rows at weight 700. Colours come later, from applyStyles().
QWidget* checkoutRow(QWidget* parent, QLabel** label, QLabel** value, Tone tone) {
  // Both labels are handed back through the pointers so that later updates can change their text
  // without searching for them. The label takes the spare width, which pushes the value to the
  // right edge.
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 2, 0, 2);
  auto* l = new QLabel(row);
  auto* v = new QLabel(row);
  v->setObjectName(QStringLiteral("summaryValue"));
  QFont lf = AppTheme::textTheme().bodyMedium.withSize(13).font();
  QFont vf = lf;
  // Values are never lighter than their labels: medium on plain rows, demi-bold on highlighted
  // ones. Only a bold row makes its label heavier too.
  vf.setWeight(tone == Tone::Bold ? QFont::Bold : (tone == Tone::Highlight ? QFont::DemiBold : QFont::Medium));
  if (tone == Tone::Bold) lf.setWeight(QFont::Bold);
  l->setFont(lf);
  v->setFont(vf);
  layout->addWidget(l, 1);
  layout->addWidget(v, 0, Qt::AlignRight);
  *label = l;
  *value = v;
  return row;
}

// Sets the role in all three groups, so the colour does not change when the window loses focus or
// the widget is disabled. The palette's other roles are kept.
void setColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = w->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, role, colour);
  w->setPalette(palette);
}

// The muted text colour of the theme, moved toward its strong text colour until it reads at
// 4.5 : 1 on `background` (the light theme's muted grey is lighter than that).
QColor readableMuted(const theme::ColorScheme& scheme, const QColor& background) {
  QColor colour = scheme.onSurfaceVariant;
  // Contrast is tested before each step, so a colour that already reads well is returned as it is.
  // Each mix starts from the two theme colours, not from the last result: stopping after step 3
  // gives 70% muted and 30% strong. Step 10 is the strong colour itself, and the loop ends there
  // whatever the contrast.
  for (int step = 1; step <= 10 && theme::contrastRatio(colour, background) < 4.5; ++step) {
    const qreal t = step / 10.0;
    colour = QColor::fromRgbF(scheme.onSurfaceVariant.redF() * (1 - t) + scheme.onSurface.redF() * t,
                              scheme.onSurfaceVariant.greenF() * (1 - t) + scheme.onSurface.greenF() * t,
                              scheme.onSurfaceVariant.blueF() * (1 - t) + scheme.onSurface.blueF() * t);
  }
  return colour;
}

// Writes the label as well as the amount, for rows being set up and for the rate row, whose label
// changes with the rate. Other updates set only the value.
void setRow(QLabel* label, QLabel* value, const QString& text, qint64 amount) {
  label->setText(text);
  label->setAccessibleName(text);
  value->setText(moneyText(amount));
}

}  // namespace

// The lower bounds are inclusive: 1100 is Side, 1099 and 700 are Overlay, 699 is Strip.
// setWindowWidth() may still turn Side into Overlay.
CheckoutSummary::Mode CheckoutSummary::modeFor(int width) {
  if (width >= 1100) return Mode::Side;
  if (width >= 700) return Mode::Overlay;
  return Mode::Strip;
}

// The side, strip and open-row widgets must come without a layout, because this constructor gives
// them theirs. The overlay is created here as a child of the host and covers it when shown.
CheckoutSummary::CheckoutSummary(QWidget* host, QWidget* side, QWidget* strip, QWidget* openRow)
    : QObject(host), m_host(host), m_side(side), m_strip(strip), m_openRow(openRow) {
  m_overlay = new QWidget(host);
  m_overlay->setObjectName(QStringLiteral("summaryOverlay"));
  // Colours go through palettes, not style sheets: a sheet on a container sends every widget
  // inside it through the style-sheet engine when it is first shown.
  m_overlay->setAutoFillBackground(true);
  setColour(m_overlay, QPalette::Window, QColor::fromRgba(theme::kSummaryScrim));
  // Needed to notice presses on the scrim; the filter on the host below is for its size and theme
  // changes.
  m_overlay->installEventFilter(this);
  m_overlayPanel = new QWidget(m_overlay);
  m_overlayPanel->setObjectName(QStringLiteral("summaryOverlayPanel"));
  m_overlayPanel->setAutoFillBackground(true);
  m_overlay->hide();
  host->installEventFilter(this);
  // buildPanel() and buildStrip() fetch these layouts from their containers and cast them to
  // QVBoxLayout, so they must exist first and keep that type.
  new QVBoxLayout(m_side);
  new QVBoxLayout(m_overlayPanel);
  new QVBoxLayout(m_strip);
  // The panels are made the first time they show: most forms never show one, and a form that
  // does shows only the one its width calls for.
  buildStrip();
  // Must follow buildStrip(), since it colours the strip's discount line. Panels not made yet are
  // skipped and get their colours in ensurePanel().
  applyStyles();
  auto* openLayout = new QHBoxLayout(m_openRow);
  openLayout->setContentsMargins(0, 4, 0, 0);
  openLayout->addStretch(1);
  auto* open = new AppButton(QStringLiteral("Ver resumo"), AppButton::Variant::Outlined, m_openRow);
  open->setObjectName(QStringLiteral("showSummaryButton"));
  open->setCompact(true);
  connect(open, &QAbstractButton::clicked, this, [this] { setCollapsed(false); });
  openLayout->addWidget(open);
  refresh();
}

void CheckoutSummary::setFigures(const SummaryFigures& figures) {
  // Read before the figures are replaced. Going from 0 to 1500 cents makes the summary appear and
  // needs refresh(); going from 1500 to 1800 changes only texts.
  const bool wasShown = m_figures.subtotal > 0;
  m_figures = figures;
  if (wasShown != (figures.subtotal > 0)) {
    refresh();
    return;
  }
  // Only the labels change while typing: no widget is made or restyled here.
  updateTexts();
}

void CheckoutSummary::setWindowWidth(int width, bool roomBeside) {
  m_mode = modeFor(width);
  // Width alone is not enough for the side panel: at 1200 without room beside the form, the
  // overlay is used.
  if (m_mode == Mode::Side && !roomBeside) m_mode = Mode::Overlay;
  // setCollapsed() changes only m_collapsed, so the user's choice is copied in before the sync and
  // the result copied back. Going from 1200 with room to 900 collapses the summary; if the user
  // opens it there, 950 leaves it open, and returning to 1200 expands it.
  m_overlayState.collapsed = m_collapsed;
  m_overlayState.syncOverlay(m_mode == Mode::Overlay);
  m_collapsed = m_overlayState.collapsed;
  refresh();
}

void CheckoutSummary::setCollapsed(bool collapsed) {
  m_collapsed = collapsed;
  refresh();
}

void CheckoutSummary::setReservesSide(bool reserve) {
  // A repeated call with the same value must not lay the form out again or queue another
  // prepare().
  if (m_reserveSide == reserve) return;
  m_reserveSide = reserve;
  refresh();
  // A form with values shows the summary at its first figure: the panel is made and polished
  // once the form is up, so that keystroke only fills it and shows it.
  if (reserve) QTimer::singleShot(0, this, [this] { prepare(); });
}

// Runs from the event loop, so it goes by the mode in force at that moment. The strip needs
// nothing, being built already, and an existing panel is left as it is.
void CheckoutSummary::prepare() {
  Panel* panel = nullptr;
  if (m_mode == Mode::Side) {
    ensurePanel(m_sidePanel, m_side, false);
    panel = &m_sidePanel;
  } else if (m_mode == Mode::Overlay) {
    ensurePanel(m_overlayContent, m_overlayPanel, true);
    panel = &m_overlayContent;
  }
  // Does the style work ahead of the first show, while the container may still be hidden.
  if (panel && panel->container) panel->container->ensurePolished();
}

// Hides every form of the summary whatever the figures are; the figures and the collapsed state
// are kept for when it returns.
void CheckoutSummary::setSuppressed(bool suppressed) {
  m_suppressed = suppressed;
  refresh();
}

void CheckoutSummary::ensurePanel(Panel& panel, QWidget* container, bool overlay) {
  // A set container marks a panel as built. The other methods test the same field before touching
  // a panel's labels.
  if (panel.container) return;
  buildPanel(panel, container, overlay);
  container->installEventFilter(this);  // its left border
  // Colours and figures are applied at once, because earlier applyStyles() and updateTexts() calls
  // passed over this panel.
  stylePanel(panel, currentStyles());
  updatePanel(panel);
}

void CheckoutSummary::buildPanel(Panel& panel, QWidget* container, bool overlay) {
  panel.container = container;
  auto* outer = static_cast<QVBoxLayout*>(container->layout());
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Only the side panel has a narrow closed form with a button to open it. A collapsed overlay
  // disappears, and the open row in the form takes that part.
  if (!overlay) {
    panel.closed = new QWidget(container);
    auto* closedLayout = new QVBoxLayout(panel.closed);
    closedLayout->setContentsMargins(2, 8, 2, 8);
    auto* open = new AppButton(QString(), AppButton::Variant::Text, panel.closed);
    open->setObjectName(QStringLiteral("openSummaryButton"));
    open->setIcon(theme::icons::kArrowBack);
    open->setToolTip(QStringLiteral("Abrir resumo"));
    open->setCompact(true);
    connect(open, &QAbstractButton::clicked, this, [this] { setCollapsed(false); });
    closedLayout->addWidget(open, 0, Qt::AlignHCenter);
    closedLayout->addStretch(1);
    outer->addWidget(panel.closed);
  }

  panel.open = new QWidget(container);
  auto* layout = new QVBoxLayout(panel.open);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(4);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Resumo de valores"), panel.open);
  title->setFont(AppTheme::textTheme().titleSmall.withWeight(600).font());
  header->addWidget(title, 1);
  auto* close = new AppButton(QString(), AppButton::Variant::Text, panel.open);
  close->setObjectName(QStringLiteral("closeSummaryButton"));
  close->setIcon(theme::icons::kClose);
  close->setToolTip(QStringLiteral("Fechar resumo"));
  close->setCompact(true);
  connect(close, &QAbstractButton::clicked, this, [this] { setCollapsed(true); });
  header->addWidget(close);
  layout->addLayout(header);

  // Rows appear in the order they are added. All are created now, and updatePanel() only shows or
  // hides them, so typing creates no widgets.
  auto addRow = [&](Row& row, Tone tone) {
    row.row = checkoutRow(panel.open, &row.label, &row.value, tone);
    layout->addWidget(row.row);
  };
  auto addDivider = [&] {
    auto* line = new QFrame(panel.open);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    layout->addWidget(line);
    return line;
  };
  addRow(panel.subtotal, Tone::Plain);
  addRow(panel.withRate, Tone::Plain);
  panel.discountDivider = addDivider();
  addRow(panel.noRateDiscounted, Tone::Highlight);
  addRow(panel.rateNoDiscount, Tone::Highlight);
  addRow(panel.discounted, Tone::Highlight);
  panel.totalDivider = addDivider();
  addRow(panel.total, Tone::Bold);
  // Keeps the rows at the top when the panel is taller than its content.
  layout->addStretch(1);
  outer->addWidget(panel.open, 1);

  // Texts that never change.
  setRow(panel.subtotal.label, panel.subtotal.value, QStringLiteral("Subtotal"), 0);
  // The zero amounts do not last: updatePanel() runs right after the build and fills every row it
  // shows. The rate row gets no text here because its label contains the rate.
  setRow(panel.noRateDiscounted.label, panel.noRateDiscounted.value, QStringLiteral("S/ Taxa c/ Desc."), 0);
  setRow(panel.rateNoDiscount.label, panel.rateNoDiscount.value, QStringLiteral("C/ Taxa s/ Desc."), 0);
  setRow(panel.discounted.label, panel.discounted.value, QStringLiteral("c/ Desconto"), 0);
  setRow(panel.total.label, panel.total.value, QStringLiteral("Total"), 0);
}

void CheckoutSummary::buildStrip() {
  auto* layout = static_cast<QVBoxLayout*>(m_strip->layout());
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(2);
  m_stripLine = new QLabel(m_strip);
  m_stripLine->setAlignment(Qt::AlignRight);
  // updateStrip() writes bold tags and non-breaking spaces, which plain text would show literally.
  m_stripLine->setTextFormat(Qt::RichText);
  layout->addWidget(m_stripLine);
  m_stripDiscountLine = new QLabel(m_strip);
  m_stripDiscountLine->setAlignment(Qt::AlignRight);
  m_stripDiscountLine->setTextFormat(Qt::RichText);
  layout->addWidget(m_stripDiscountLine);
}

// Style sheets restyle every child, so they are set when a panel is made and when the theme
// changes, never while typing.
CheckoutSummary::Styles CheckoutSummary::currentStyles() const {
  // Read anew on each call, so a panel built after a theme change gets the current colours.
  const theme::ThemeData& shown = AppTheme::current(m_side);
  const auto& scheme = shown.scheme;
  Styles styles;
  // Measured against the same colour the panels are filled with, so the two must change together.
  styles.muted = readableMuted(scheme, scheme.surfaceContainerLow);
  styles.strong = scheme.onSurface;
  // The confirmation colour is a dark tone: on a dark theme it is lifted to stay legible.
  styles.highlight = theme::legibleOn(QColor::fromRgba(theme::kConfirmColor), shown);
  styles.line = scheme.outlineVariant;
  styles.background = scheme.surfaceContainerLow;
  return styles;
}

void CheckoutSummary::stylePanel(Panel& panel, const Styles& styles) {
  // Without this the Window colour set next would not be painted on a plain widget.
  panel.container->setAutoFillBackground(true);
  setColour(panel.container, QPalette::Window, styles.background);
  for (Row* row : {&panel.subtotal, &panel.withRate}) {
    setColour(row->label, QPalette::WindowText, styles.muted);
    setColour(row->value, QPalette::WindowText, styles.strong);
  }
  for (Row* row : {&panel.noRateDiscounted, &panel.rateNoDiscount, &panel.discounted}) {
    setColour(row->label, QPalette::WindowText, styles.highlight);
    setColour(row->value, QPalette::WindowText, styles.highlight);
  }
  setColour(panel.total.label, QPalette::WindowText, styles.strong);
  setColour(panel.total.value, QPalette::WindowText, styles.strong);
  // A plain frame line is drawn in the WindowText colour, so that role sets the divider's colour.
  for (QFrame* divider : {panel.discountDivider, panel.totalDivider})
    setColour(divider, QPalette::WindowText, styles.line);
}

void CheckoutSummary::applyStyles() {
  const Styles styles = currentStyles();
  // Kept apart because the border is painted in eventFilter() and not by a palette.
  m_borderColour = styles.line;
  for (Panel* panel : {&m_sidePanel, &m_overlayContent})
    if (panel->container) stylePanel(*panel, styles);
  setColour(m_stripDiscountLine, QPalette::WindowText, styles.highlight);
}

// Amounts are in cents. With subtotal 10000, discount 1000, rate amount 500 and 10500 with the
// rate, the panel shows 10500 in the rate row, then 9000 for the discount without the rate and
// 10500 for the rate without the discount. With no rate, a single discounted row shows the total
// instead. With no discount, these rows and their divider are hidden.
void CheckoutSummary::updatePanel(Panel& panel) {
  const SummaryFigures& f = m_figures;
  const bool rate = f.rateAmount > 0;
  const bool discount = f.discount > 0;
  panel.subtotal.value->setText(moneyText(f.subtotal));
  panel.withRate.row->setVisible(rate);
  if (rate) setRow(panel.withRate.label, panel.withRate.value, QStringLiteral("c/ Taxa (%1)").arg(f.rateLabel), f.withRate);
  panel.discountDivider->setVisible(discount);
  panel.noRateDiscounted.row->setVisible(discount && rate);
  panel.rateNoDiscount.row->setVisible(discount && rate);
  panel.discounted.row->setVisible(discount && !rate);
  if (discount && rate) {
    panel.noRateDiscounted.value->setText(moneyText(f.subtotal - f.discount));
    panel.rateNoDiscount.value->setText(moneyText(f.withRate));
  } else if (discount) {
    panel.discounted.value->setText(moneyText(f.total));
  }
  panel.total.value->setText(moneyText(f.shownTotal()));
}

void CheckoutSummary::updateStrip() {
  const SummaryFigures& f = m_figures;
  auto line = [](const QList<std::pair<QString, qint64>>& pairs) {
    QStringList parts;
    // Both texts go in through one arg() call, so a percent sign in a rate label is not taken as a
    // place marker for the amount.
    for (const auto& [label, value] : pairs) parts << QStringLiteral("%1 <b>%2</b>").arg(label, moneyText(value));
    return parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;"));
  };
  QList<std::pair<QString, qint64>> first{{QStringLiteral("Total:"), f.subtotal}};
  if (f.withRate > 0) first.append({QStringLiteral("c/ Taxa (%1):").arg(f.rateLabel), f.withRate});
  m_stripLine->setText(line(first));
  m_stripDiscountLine->setVisible(f.discount > 0);
  if (f.discount > 0) {
    m_stripDiscountLine->setText(f.rateAmount > 0 ? line({{QStringLiteral("S/ Taxa c/ Desc.:"), f.subtotal - f.discount},
                                                          {QStringLiteral("C/ Taxa s/ Desc.:"), f.withRate}})
                                                   : line({{QStringLiteral("Total c/ desc.:"), f.total}}));
  }
}

// Fills every panel already made, hidden ones too, so a change of mode never brings up old
// figures.
void CheckoutSummary::updateTexts() {
  if (m_sidePanel.container) updatePanel(m_sidePanel);
  if (m_overlayContent.container) updatePanel(m_overlayContent);
  updateStrip();
}

void CheckoutSummary::refresh() {
  const bool shown = m_figures.subtotal > 0 && !m_suppressed;
  // The side panel is needed even when collapsed, as it contains the closed strip with the open
  // button. The overlay panel is needed only when open.
  if (shown && m_mode == Mode::Side) ensurePanel(m_sidePanel, m_side, false);
  if (shown && m_mode == Mode::Overlay && !m_collapsed) ensurePanel(m_overlayContent, m_overlayPanel, true);
  updateTexts();
  if (m_sidePanel.container) {
    m_sidePanel.closed->setVisible(m_collapsed);
    m_sidePanel.open->setVisible(!m_collapsed);
  }
  // Once it has stood beside the form, the panel keeps its place while hidden (the values back
  // at zero): emptying and refilling a value would otherwise lay the whole form out each time.
  if (m_mode != Mode::Side || m_suppressed) m_keepSidePlace = false;
  else if (shown || m_reserveSide) m_keepSidePlace = true;
  QSizePolicy policy = m_side->sizePolicy();
  // Set only when it differs, because a new size policy makes the surrounding layout recalculate.
  if (policy.retainSizeWhenHidden() != m_keepSidePlace) {
    policy.setRetainSizeWhenHidden(m_keepSidePlace);
    m_side->setSizePolicy(policy);
  }
  m_side->setVisible(shown && m_mode == Mode::Side);
  // Applied while hidden as well, so a place that is kept has the width the panel will return
  // with.
  m_side->setFixedWidth(m_collapsed ? kClosedWidth : kOpenWidth);
  m_strip->setVisible(shown && m_mode == Mode::Strip);
  m_openRow->setVisible(shown && m_mode == Mode::Overlay && m_collapsed);
  m_overlay->setVisible(shown && m_mode == Mode::Overlay && !m_collapsed);
  // Must come after setVisible(): placeOverlay() does nothing while the overlay is hidden, so a
  // size change missed in that time is caught up here.
  placeOverlay();
}

void CheckoutSummary::placeOverlay() {
  if (!m_host || !m_overlay->isVisible()) return;
  m_overlay->setGeometry(m_host->rect());
  // The panel takes the full height at the host's right edge; the area to its left remains as the
  // scrim.
  m_overlayPanel->setGeometry(m_host->width() - kOpenWidth, 0, kOpenWidth, m_host->height());
  // Keeps the overlay above sibling widgets, including ones added to the host after it.
  m_overlay->raise();
}

bool CheckoutSummary::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && (watched == m_side || watched == m_overlayPanel)) {
    // The panel's left border, over its filled background.
    auto* panel = static_cast<QWidget*>(watched);
    // The painter ends with this block, before the widget's own paint handling runs; returning
    // false lets that go ahead.
    QPainter p(panel);
    p.fillRect(QRect(0, 0, 1, panel->height()), m_borderColour);
    return false;
  }
  if (watched == m_host && event->type() == QEvent::Resize) placeOverlay();
  // applyStyles() changes the panels' palettes and not the host's, so it does not set off this
  // branch again.
  if (watched == m_host && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
    applyStyles();
  if (watched == m_overlay && event->type() == QEvent::MouseButtonPress) {
    // A tap on the scrim closes the overlay; taps on the panel stay there.
    const auto* me = static_cast<QMouseEvent*>(event);
    // The position and the panel's geometry are both in the overlay's coordinates, so they compare
    // directly. The test is needed because a press ignored inside the panel travels up to the
    // overlay.
    if (!m_overlayPanel->geometry().contains(me->position().toPoint())) {
      setCollapsed(true);
      // The press is consumed, so closing the overlay does not also act on the form below.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brivanta::record_editor
