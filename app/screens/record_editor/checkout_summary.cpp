#include "screens/record_editor/checkout_summary.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "widgets/app_button.h"

namespace brivanta::record_editor {

using theme::AppTheme;
using widgets::AppButton;

namespace {

constexpr int kOpenWidth = 252;
constexpr int kClosedWidth = 28;
const QColor kHighlight = QColor::fromRgba(theme::kConfirmColor);

QString moneyText(double amount) { return money::formatMoney(money::toCents(amount)); }

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QLayout* inner = item->layout()) {
      // A nested layout is its own item.
      clearLayout(inner);
      delete inner;
      continue;
    }
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

// A label and its value, both 13 pt: plain rows muted, highlighted rows in the healthy colour,
// bold rows at weight 700.
QWidget* checkoutRow(QWidget* parent, const QString& label, const QString& value, bool bold = false,
                     bool highlight = false) {
  const auto& scheme = AppTheme::current(parent).scheme;
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 2, 0, 2);
  auto* l = new QLabel(label, row);
  auto* v = new QLabel(value, row);
  v->setObjectName(QStringLiteral("summaryValue"));
  l->setAccessibleName(label);
  QFont lf = AppTheme::textTheme().bodyMedium.withSize(13).font();
  QFont vf = lf;
  vf.setWeight(bold ? QFont::Bold : (highlight ? QFont::DemiBold : QFont::Medium));
  if (bold) lf.setWeight(QFont::Bold);
  l->setFont(lf);
  v->setFont(vf);
  const QColor lc = highlight ? kHighlight : (bold ? scheme.onSurface : scheme.onSurfaceVariant);
  const QColor vc = highlight ? kHighlight : scheme.onSurface;
  l->setStyleSheet(QStringLiteral("color: %1;").arg(lc.name()));
  v->setStyleSheet(QStringLiteral("color: %1;").arg(vc.name()));
  layout->addWidget(l, 1);
  layout->addWidget(v, 0, Qt::AlignRight);
  return row;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current(parent).scheme.outlineVariant.name()));
  return line;
}

}  // namespace

CheckoutSummary::Mode CheckoutSummary::modeFor(int width) {
  if (width >= 1100) return Mode::Side;
  if (width >= 700) return Mode::Overlay;
  return Mode::Strip;
}

CheckoutSummary::CheckoutSummary(QWidget* host, QWidget* side, QWidget* strip, QWidget* openRow)
    : QObject(host), m_host(host), m_side(side), m_strip(strip), m_openRow(openRow) {
  m_overlay = new QWidget(host);
  m_overlay->setObjectName(QStringLiteral("summaryOverlay"));
  m_overlay->setAttribute(Qt::WA_StyledBackground, true);
  m_overlay->setStyleSheet(QStringLiteral("#summaryOverlay { background: rgba(28, 28, 28, 102); }"));
  m_overlay->installEventFilter(this);
  m_overlayPanel = new QWidget(m_overlay);
  m_overlayPanel->setObjectName(QStringLiteral("summaryOverlayPanel"));
  m_overlayPanel->setAttribute(Qt::WA_StyledBackground, true);
  m_overlay->hide();
  host->installEventFilter(this);
  new QVBoxLayout(m_side);
  new QVBoxLayout(m_overlayPanel);
  new QVBoxLayout(m_strip);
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
  const bool wasShown = m_figures.subtotal > 0;
  m_figures = figures;
  if (wasShown != (figures.subtotal > 0)) {
    refresh();
    return;
  }
  // Only the labels change while typing.
  fillPanel(static_cast<QVBoxLayout*>(m_side->layout()), m_side, false);
  fillPanel(static_cast<QVBoxLayout*>(m_overlayPanel->layout()), m_overlayPanel, true);
  fillStrip();
}

void CheckoutSummary::setWindowWidth(int width) {
  m_mode = modeFor(width);
  m_overlayState.collapsed = m_collapsed;
  m_overlayState.sync(width);
  m_collapsed = m_overlayState.collapsed;
  refresh();
}

void CheckoutSummary::setCollapsed(bool collapsed) {
  m_collapsed = collapsed;
  refresh();
}

void CheckoutSummary::setSuppressed(bool suppressed) {
  m_suppressed = suppressed;
  refresh();
}

void CheckoutSummary::fillPanel(QVBoxLayout* layout, QWidget* parent, bool overlay) {
  clearLayout(layout);
  const auto& scheme = AppTheme::current(parent).scheme;
  parent->setStyleSheet(
      QStringLiteral("#%1 { background: %2; border-left: 1px solid %3; }")
          .arg(parent->objectName(), scheme.surfaceContainerLow.name(), scheme.outlineVariant.name()));
  if (!overlay && m_collapsed) {
    layout->setContentsMargins(2, 8, 2, 8);
    auto* open = new AppButton(QString(), AppButton::Variant::Text, parent);
    open->setObjectName(QStringLiteral("openSummaryButton"));
    open->setIcon(theme::icons::kArrowBack);
    open->setToolTip(QStringLiteral("Abrir resumo"));
    open->setCompact(true);
    connect(open, &QAbstractButton::clicked, this, [this] { setCollapsed(false); });
    layout->addWidget(open, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return;
  }
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(4);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Resumo de valores"), parent);
  title->setFont(AppTheme::textTheme().titleSmall.withWeight(600).font());
  header->addWidget(title, 1);
  auto* close = new AppButton(QString(), AppButton::Variant::Text, parent);
  close->setObjectName(QStringLiteral("closeSummaryButton"));
  close->setIcon(theme::icons::kClose);
  close->setToolTip(QStringLiteral("Fechar resumo"));
  close->setCompact(true);
  connect(close, &QAbstractButton::clicked, this, [this] { setCollapsed(true); });
  header->addWidget(close);
  layout->addLayout(header);
  const SummaryFigures& f = m_figures;
  layout->addWidget(checkoutRow(parent, QStringLiteral("Subtotal"), moneyText(f.subtotal)));
  if (f.rateAmount > 0)
    layout->addWidget(checkoutRow(parent, QStringLiteral("c/ Taxa (%1)").arg(f.rateLabel), moneyText(f.withRate)));
  if (f.discount > 0) {
    layout->addWidget(divider(parent));
    if (f.rateAmount > 0) {
      layout->addWidget(
          checkoutRow(parent, QStringLiteral("S/ Taxa c/ Desc."), moneyText(f.subtotal - f.discount), false, true));
      layout->addWidget(checkoutRow(parent, QStringLiteral("C/ Taxa s/ Desc."), moneyText(f.withRate), false, true));
    } else {
      layout->addWidget(checkoutRow(parent, QStringLiteral("c/ Desconto"), moneyText(f.total), false, true));
    }
  }
  layout->addWidget(divider(parent));
  layout->addWidget(checkoutRow(parent, QStringLiteral("Total"), moneyText(f.shownTotal()), true));
  layout->addStretch(1);
}

void CheckoutSummary::fillStrip() {
  auto* layout = static_cast<QVBoxLayout*>(m_strip->layout());
  clearLayout(layout);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(2);
  const SummaryFigures& f = m_figures;
  auto line = [&](const QList<std::pair<QString, double>>& pairs, bool highlight) {
    QStringList parts;
    for (const auto& [label, value] : pairs) parts << QStringLiteral("%1 <b>%2</b>").arg(label, moneyText(value));
    auto* l = new QLabel(parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")), m_strip);
    l->setAlignment(Qt::AlignRight);
    if (highlight) l->setStyleSheet(QStringLiteral("color: %1;").arg(kHighlight.name()));
    layout->addWidget(l);
  };
  QList<std::pair<QString, double>> first{{QStringLiteral("Total:"), f.subtotal}};
  if (f.withRate > 0) first.append({QStringLiteral("c/ Taxa (%1):").arg(f.rateLabel), f.withRate});
  line(first, false);
  if (f.discount > 0) {
    if (f.rateAmount > 0)
      line({{QStringLiteral("S/ Taxa c/ Desc.:"), f.subtotal - f.discount},
            {QStringLiteral("C/ Taxa s/ Desc.:"), f.withRate}},
           true);
    else line({{QStringLiteral("Total c/ desc.:"), f.total}}, true);
  }
}

void CheckoutSummary::refresh() {
  const bool shown = m_figures.subtotal > 0 && !m_suppressed;
  fillPanel(static_cast<QVBoxLayout*>(m_side->layout()), m_side, false);
  fillPanel(static_cast<QVBoxLayout*>(m_overlayPanel->layout()), m_overlayPanel, true);
  fillStrip();
  m_side->setVisible(shown && m_mode == Mode::Side);
  m_side->setFixedWidth(m_collapsed ? kClosedWidth : kOpenWidth);
  m_strip->setVisible(shown && m_mode == Mode::Strip);
  m_openRow->setVisible(shown && m_mode == Mode::Overlay && m_collapsed);
  m_overlay->setVisible(shown && m_mode == Mode::Overlay && !m_collapsed);
  placeOverlay();
}

void CheckoutSummary::placeOverlay() {
  if (!m_host || !m_overlay->isVisible()) return;
  m_overlay->setGeometry(m_host->rect());
  m_overlayPanel->setGeometry(m_host->width() - kOpenWidth, 0, kOpenWidth, m_host->height());
  m_overlay->raise();
}

bool CheckoutSummary::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_host && event->type() == QEvent::Resize) placeOverlay();
  if (watched == m_overlay && event->type() == QEvent::MouseButtonPress) {
    // A tap on the scrim closes the overlay; taps on the panel stay there.
    const auto* me = static_cast<QMouseEvent*>(event);
    if (!m_overlayPanel->geometry().contains(me->position().toPoint())) {
      setCollapsed(true);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brivanta::record_editor
