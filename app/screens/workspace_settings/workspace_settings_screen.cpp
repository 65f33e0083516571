#include "screens/workspace_settings/workspace_settings_screen.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/native_services.h"
#include "screens/category_management/category_management_screen.h"
#include "screens/workspace_settings/general_tab.h"
#include "screens/workspace_settings/workspace_settings_state.h"
#include "services/app_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/retry_panel.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/text_label.h"
#include "widgets/themed_text.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;

namespace {
const QColor kDanger = QColor::fromRgb(theme::kAuthErrorColor);
// How long the page waits, once the workspace is read, for its sections' answers before it
// shows: showing it complete draws it once, instead of again as each section arrives and
// moves the ones below it.
int sectionGraceMs = 250;
}  // namespace

void WorkspaceSettingsScreen::setSectionGraceMs(int ms) { sectionGraceMs = ms; }

WorkspaceSettingsScreen::WorkspaceSettingsScreen(QString workspaceId, std::function<void()> reloadCallback,
                                                 std::function<void(QString)> switchWorkspace, int tabIndex,
                                                 QWidget* parent)
    : QWidget(parent),
      m_initialWorkspace(std::move(workspaceId)),
      m_initialTab(tabIndex),
      m_reload(std::move(reloadCallback)),
      m_switch(std::move(switchWorkspace)),
      m_picker([] { return engine::FileSelector::openImage(); }) {
  m_stack = new QStackedLayout(this);

  m_loadingView = new QWidget(this);
  auto* loading = new QVBoxLayout(m_loadingView);
  loading->addWidget(new widgets::Spinner(m_loadingView, 32), 0, Qt::AlignCenter);
  m_stack->addWidget(m_loadingView);

  widgets::RetryPanel::Look errorLook;
  errorLook.buttonText = u"Tentar Novamente"_s;
  errorLook.variant = AppButton::Variant::Filled;
  errorLook.glyph = theme::icons::kError;
  errorLook.glyphSize = 56;
  errorLook.glyphColour = kDanger;
  auto* errorView = new widgets::RetryPanel(this, errorLook, pricing::makeTextLabel(QString(), nullptr, 14));
  m_errorView = errorView;
  m_errorText = errorView->message();
  m_retry = errorView->button();
  connect(errorView, &widgets::RetryPanel::retryRequested, this, [this] {
    if (m_state) m_state->load();
  });
  m_stack->addWidget(m_errorView);

  m_scroll = new QScrollArea(this);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  // The bar's room is kept from the start: the page, laid out once at its final width, is not
  // laid out again when its height brings the bar up. With nothing to scroll the bar draws nothing.
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_stack->addWidget(m_scroll);
  m_stack->setCurrentWidget(m_loadingView);

  // Sections slower than this show their own progress indicators on the page.
  m_revealTimer = new QTimer(this);
  m_revealTimer->setSingleShot(true);
  connect(m_revealTimer, &QTimer::timeout, this, &WorkspaceSettingsScreen::reveal);
}

WorkspaceSettingsScreen::~WorkspaceSettingsScreen() = default;

// The tab's sections take their colours when built: a theme switched while the page shows
// builds it again, once, after the palette has reached every widget.
void WorkspaceSettingsScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange || m_builtTab < 0 || m_themeRebuildPending) return;
  m_themeRebuildPending = true;
  QTimer::singleShot(0, this, [this] {
    m_themeRebuildPending = false;
    if (!m_state || m_builtTab < 0) return;
    const int scrolled = m_scroll->verticalScrollBar()->value();
    m_builtTab = -1;
    rebuildTab();
    // Where the user was reading, once the new page has its height.
    QTimer::singleShot(0, this, [this, scrolled] { m_scroll->verticalScrollBar()->setValue(scrolled); });
  });
}

void WorkspaceSettingsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_state) return;
  AppServices* services = AppServices::of(this);
  m_state = new WorkspaceSettingsState(m_initialWorkspace, m_initialTab, services, this);
  connect(m_state, &WorkspaceSettingsState::changed, this, &WorkspaceSettingsScreen::sync);
  connect(m_state, &WorkspaceSettingsState::failed, this,
          [this](const QString& message) { widgets::showErrorSnackBar(this, u"Erro: "_s + message); });
  connect(m_state, &WorkspaceSettingsState::notice, this,
          [this](const QString& message) { widgets::showSnackBar(this, message); });
  auto reload = [this] {
    if (m_reload) m_reload();
  };
  connect(m_state, &WorkspaceSettingsState::identityChanged, this, reload);
  connect(m_state, &WorkspaceSettingsState::membershipLeft, this, reload);
  for (auto section : {&WorkspaceSettingsState::workspacesChanged, &WorkspaceSettingsState::headersChanged,
                       &WorkspaceSettingsState::teamChanged, &WorkspaceSettingsState::feesChanged})
    // Queued: the tab draws the section's rows first, while the page is still hidden.
    connect(
        m_state, section, this,
        [this] {
          if (m_revealTimer->isActive() && m_state->sectionsLoaded()) reveal();
        },
        Qt::QueuedConnection);
  m_state->load();
}

void WorkspaceSettingsScreen::setArguments(const QString& workspaceId, int tabIndex) {
  if (!m_state) {
    m_initialWorkspace = workspaceId;
    m_initialTab = tabIndex;
    return;
  }
  m_state->setArguments(workspaceId, tabIndex);
}

void WorkspaceSettingsScreen::sync() {
  if (m_state->loading()) {
    // The general tab is built under the progress indicator while the reads are out; the role,
    // when it comes, only shows or hides the editors' controls.
    if (m_state->activeTab() == int(WorkspaceTab::General)) rebuildTab();
    m_revealTimer->stop();
    m_stack->setCurrentWidget(m_loadingView);
    return;
  }
  if (!m_state->loadError().isEmpty()) {
    m_revealTimer->stop();
    m_errorText->setText(u"Erro ao carregar painel:\n"_s + m_state->loadError());
    m_stack->setCurrentWidget(m_errorView);
    return;
  }
  rebuildTab();
  if (m_general) m_general->applyRole();
  if (m_deleteButton) {
    m_deleteButton->setEnabled(!m_state->deletion()->deleting());
    m_deleteButton->setBusy(m_state->deletion()->deleting());
  }
  if (m_stack->currentWidget() == m_scroll) return;
  if (m_state->activeTab() == int(WorkspaceTab::General) && !m_state->sectionsLoaded()) {
    if (!m_revealTimer->isActive()) m_revealTimer->start(sectionGraceMs);
    return;
  }
  reveal();
}

void WorkspaceSettingsScreen::reveal() {
  m_revealTimer->stop();
  if (m_stack->currentWidget() == m_scroll) return;
  m_stack->setCurrentWidget(m_scroll);
  // The page lays itself out, and its shown widgets mark what they cover, before its first paint:
  // marks arriving after a paint cost another one.
  for (int pass = 0; pass < 3; ++pass) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
  }
}

void WorkspaceSettingsScreen::rebuildTab() {
  if (m_builtTab == m_state->activeTab() && m_builtFor == m_state->identity()->workspaceId()) return;
  m_builtTab = m_state->activeTab();
  m_builtFor = m_state->identity()->workspaceId();
  // Built in place, inside the screen, so its sections read the theme they are drawn in: a
  // page built elsewhere and then moved in restyles every widget it holds.
  auto* content = new QWidget;
  // The page grows downwards as its lists arrive, mostly below the fold: growing repaints only
  // what it uncovers, not every section already on screen.
  content->setAttribute(Qt::WA_StaticContents);
  QWidget* old = m_scroll->takeWidget();
  m_scroll->setWidget(content);
  if (old) old->deleteLater();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(48, 32, 48, 32);
  switch (WorkspaceTab(m_builtTab)) {
    case WorkspaceTab::General:
      // The picker is looked up at each use, so a host may change it after the tab is built.
      m_general = new GeneralTab(
          m_state, m_switch, [this] { return m_picker(); }, content);
      m_general->setAttribute(Qt::WA_StaticContents);
      column->addWidget(m_general);
      break;
    case WorkspaceTab::Categories: {
      AppServices* services = AppServices::of(this);
      auto* categories =
          new categories::CategoryManagementScreen(m_state->identity()->workspaceId(), services, content);
      column->addWidget(categories);
      break;
    }
    case WorkspaceTab::DangerZone:
      m_danger = buildDangerZone();
      column->addWidget(m_danger);
      break;
  }
  column->addStretch(1);
  if (m_state->loading()) {
    // Polished and measured under the progress indicator while the reads are out: its texts are
    // measured once, so the page shows sooner when the role arrives.
    content->ensurePolished();
    content->sizeHint();
    content->minimumSizeHint();
  }
}

QWidget* WorkspaceSettingsScreen::buildDangerZone() {
  const theme::ThemeData& t = AppTheme::current(this);
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  // The fixed wine reads on light surfaces only: titles take its legible tone.
  const QColor dangerText = theme::legibleOn(kDanger, t);
  col->addWidget(widgets::themedTextLabel(u"Zona de Perigo"_s, t.text->headlineSmall, page, dangerText));
  auto* intro = pricing::makeTextLabel(u"As ações abaixo são permanentes e não podem ser desfeitas."_s, page, 14);
  pricing::setTextColour(intro, t.scheme.onSurfaceVariant);
  col->addWidget(intro);
  auto* card = new QWidget(page);
  card->setObjectName(u"dangerCard"_s);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(u"QWidget#dangerCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
      AppTheme::withOpacity(kDanger, 0.1).name(QColor::HexArgb), kDanger.name()));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(20, 16, 20, 16);
  auto* texts = new QVBoxLayout;
  auto* title = pricing::makeTextLabel(u"Excluir Workspace permanentemente"_s, card, 15, 700);
  pricing::setTextColour(title, dangerText);
  texts->addWidget(title);
  auto* sub = pricing::makeTextLabel(u"Esta ação apagará todos os dados e não pode ser desfeita."_s, card, 13);
  sub->setWordWrap(true);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  m_deleteButton = new AppButton(u"Excluir"_s, AppButton::Variant::Filled, card);
  m_deleteButton->setColors(theme::inkOnFill(kDanger), kDanger);
  connect(m_deleteButton, &QAbstractButton::clicked, this, [this] { deleteWorkspace(); });
  row->addWidget(m_deleteButton, 0, Qt::AlignVCenter);
  col->addWidget(card);
  return page;
}

QCoro::Task<void> WorkspaceSettingsScreen::deleteWorkspace() {
  if (!m_state || m_state->deletion()->deleting()) co_return;
  QPointer<WorkspaceSettingsScreen> self(this);
  if (m_deleteButton) m_deleteButton->setEnabled(false);
  const QString name = co_await m_state->deletion()->nameToConfirm();
  if (!self) co_return;
  const auto dialog = new DeleteWorkspaceDialog(name);
  const int answer = co_await widgets::showAppDialog(this, dialog, false);
  if (!self) co_return;
  if (answer != 1) {
    if (m_deleteButton) m_deleteButton->setEnabled(true);
    co_return;
  }
  QString failure;
  const bool deleted = co_await m_state->deletion()->deleteWorkspace(&failure);
  if (!self || deleted) co_return;
  const QString message =
      u"A exclusão dos dados do workspace falhou. Nada foi apagado; tente novamente.\n\n"_s + failure;
  co_await showBlockingDialog(u"Não foi possível excluir o workspace"_s, message);
}

QCoro::Task<void> WorkspaceSettingsScreen::showBlockingDialog(QString title, QString text) {
  auto* dialog = new widgets::AppDialog(title);
  dialog->setPreferredWidth(440);
  dialog->setMessage(text);
  dialog->addAction(u"Entendi"_s, 1);
  co_await widgets::showAppDialog(this, dialog);
}

}  // namespace brivanta::screens
