/*
 * Switches between a screen's content and the signs of a failed read, driven by a LoadStatus. Its
 * changed() signal runs refresh(), which asks the status whether it is blocking or stale and sets
 * the stack page, the texts and the banner from the answer. Both retry buttons lead back to
 * retry() on the status, so nothing is read here. restyle() sets the colours and fonts, at
 * construction and on a palette change.
 */
#include "widgets/load_status_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "services/backend/load_status.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/app_button.h"
#include "widgets/filled_shapes.h"
#include "widgets/retry_panel.h"
#include "widgets/themed_text.h"

namespace brivanta::widgets {

LoadStatusView::LoadStatusView(LoadStatus* status, QWidget* content, QWidget* parent)
    : QWidget(parent), m_status(status), m_content(content) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_banner = new FilledPanel(this);
  m_banner->setObjectName(QStringLiteral("loadStatusBanner"));
  auto* row = new QHBoxLayout(m_banner);
  row->setContentsMargins(16, 4, 8, 4);
  row->setSpacing(8);
  row->addWidget(theme::decorativeIcon(theme::icons::kWarning, 18, m_banner));
  m_bannerText = new QLabel(m_banner);
  m_bannerText->setObjectName(QStringLiteral("loadStatusStale"));
  m_bannerText->setWordWrap(true);
  row->addWidget(m_bannerText, 1);
  m_bannerRetry = new AppButton(QStringLiteral("Tentar novamente"), AppButton::Variant::Text, m_banner);
  m_bannerRetry->setObjectName(QStringLiteral("loadStatusRetry"));
  row->addWidget(m_bannerRetry);
  column->addWidget(m_banner);

  m_stack = new QStackedWidget(this);
  // The stack becomes the content's parent, so the content is deleted with this view. m_content is
  // a plain pointer and must not outlive it.
  content->setParent(m_stack);
  m_stack->addWidget(content);
  RetryPanel::Look look;
  look.glyph = theme::icons::kWarning;
  look.margins = QMargins(24, 24, 24, 24);
  m_panel = new RetryPanel(m_stack, look);
  m_panel->setObjectName(QStringLiteral("loadFailure"));
  m_panel->button()->setObjectName(QStringLiteral("loadFailureRetry"));
  m_stack->addWidget(m_panel);
  column->addWidget(m_stack, 1);

  connect(m_bannerRetry, &QAbstractButton::clicked, this, [this] {
    // m_status is a QPointer that turns null when the status is destroyed, so a click after that
    // does nothing.
    if (m_status) m_status->retry();
  });
  connect(m_panel, &RetryPanel::retryRequested, this, [this] {
    if (m_status) m_status->retry();
  });
  if (status) connect(status, &LoadStatus::changed, this, &LoadStatusView::refresh);
  restyle();
  // Shows a failure the status already had before the connection above, without waiting for its
  // next changed().
  refresh();
}

QWidget* LoadStatusView::banner() const { return m_banner; }

void LoadStatusView::refresh() {
  // With no status, or one already destroyed, both flags are false: the content shows and the
  // banner hides.
  const bool blocking = m_status && m_status->blocking();
  const bool stale = m_status && m_status->stale();
  m_panel->setMessage(blocking ? m_status->failureText() : QString());
  m_stack->setCurrentWidget(blocking ? static_cast<QWidget*>(m_panel) : m_content);
  m_bannerText->setText(stale ? m_status->staleText() : QString());
  // The whole reason where the line has room only for the time of the data.
  m_banner->setToolTip(stale ? m_status->failureText() : QString());
  m_bannerRetry->setAccessibleDescription(stale ? m_status->failureText() : QString());
  m_banner->setVisible(stale);
}

void LoadStatusView::restyle() {
  const auto& th = theme::AppTheme::current(this);
  const auto& tt = theme::AppTheme::textTheme();
  m_banner->setFill(th.scheme.errorContainer);
  for (QLabel* label : m_banner->findChildren<QLabel*>()) setTextColour(label, th.scheme.onErrorContainer);
  m_bannerText->setFont(tt.bodyMedium.font());
  m_panel->setMessageStyle(tt.bodyLarge.font(), th.scheme.onSurface);
}

void LoadStatusView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && m_banner) restyle();
}

}  // namespace brivanta::widgets
