/*
 * Lets the user pick a template and add it to a workspace. TemplateExplorerState holds the
 * selection, the busy flag and the role and emits changed(); sync() copies them into the widgets,
 * so a tap in the chooser travels through select() and changed() and returns to the chooser as
 * setSelected(). startAddFlow() analyses the template against the workspace, asks the user,
 * applies the result and reports it, with the busy flag set throughout. Its coroutines can resume
 * after the screen is gone, so they check a QPointer after each wait before touching a member.
 */
#include "templates/template_explorer_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/backend/service_errors.h"
#include "services/workspace/team_service.h"
#include "services/templates/official_templates.h"
#include "services/templates/template_applier.h"
#include "services/templates/template_merge.h"
#include "templates/template_chooser.h"
#include "templates/template_look.h"
#include "templates/template_merge_wizard.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"

using namespace Qt::StringLiterals;

namespace brivanta::templates {

using theme::AppTheme;

TemplateExplorerState::TemplateExplorerState(AppServices* services, QString workspaceId, QObject* parent)
    : QObject(parent), m_services(services), m_workspaceId(std::move(workspaceId)) {}

void TemplateExplorerState::select(std::optional<WorkspaceTemplate> picked) {
  // While an add is running the choice can't move, so the template on show stays the one being
  // added.
  if (m_busy) return;
  m_selected = std::move(picked);
  emit changed();
}

void TemplateExplorerState::setBusy(bool busy) {
  m_busy = busy;
  emit changed();
}

QCoro::Task<void> TemplateExplorerState::loadRole() {
  // The object may be destroyed during the wait below, and `this` can't tell; the QPointer becomes
  // null and ends the coroutine before a member is written.
  QPointer<TemplateExplorerState> self(this);
  try {
    AppServices::requireBackend(m_services);
    const std::unique_ptr<TeamService> roles(AppServices::create<TeamService>(m_services));
    // A local copy lives in the coroutine's frame, so it stays valid during the wait even if this
    // object goes.
    const QString workspaceId = m_workspaceId;
    const QString role = co_await roles->currentRole(workspaceId);
    if (!self) co_return;
    // An empty answer counts as "employee", the same role that a failed call leaves in place.
    m_role = role.isEmpty() ? u"employee"_s : role;
    emit changed();
  } catch (...) {
    // The role stays "employee": the warning shows and nothing can be added.
  }
}

namespace {

QLabel* text(const QString& s, const theme::TextStyle& style, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(s, parent);
  l->setFont(style.font());
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  l->setWordWrap(true);
  return l;
}

// Builds a box with an icon beside a wrapping message. The icon is aligned to the top, so it stays
// by the first line of a long text.
QWidget* notice(char32_t icon, const QColor& iconColour, const QString& message, const QColor& border,
               const QColor& fill, QWidget* parent) {
  const auto& s = AppTheme::current(parent).scheme;
  widgets::Card* box = outlinedBox(parent, border, fill);
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(14, 12, 14, 12);
  h->setSpacing(10);
  QLabel* glyph = theme::decorativeIcon(icon, 20, box);
  QPalette pal = glyph->palette();
  pal.setColor(QPalette::WindowText, iconColour);
  glyph->setPalette(pal);
  h->addWidget(glyph, 0, Qt::AlignTop);
  h->addWidget(text(message, AppTheme::textTheme().bodyMedium, s.onSurface, box), 1);
  return box;
}

}  // namespace

TemplateExplorerScreen::TemplateExplorerScreen(AppServices* services, QString workspaceId,
                                               std::function<void()> onTemplateAdded, QWidget* parent)
    : QWidget(parent),
      m_state(new TemplateExplorerState(services, std::move(workspaceId), this)),
      m_onTemplateAdded(std::move(onTemplateAdded)) {
  setObjectName(u"templateExplorer"_s);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  m_page = new QWidget;
  scroll->setWidget(m_page);
  // Must follow setWidget(), which turns the background fill on.
  m_page->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(m_page);
  col->setContentsMargins(48, 32, 48, 32);
  col->setSpacing(16);
  // Needs the page's layout from just above, because it finds the column through m_page and
  // inserts the header there.
  buildHeader();

  // The chooser's callback holds a guarded pointer, so a tap that arrives after the state is gone
  // does nothing.
  QPointer<TemplateExplorerState> state(m_state);
  m_chooser = new TemplateMasterDetailWidget(
      std::nullopt,
      [state](std::optional<WorkspaceTemplate> picked) {
        if (state) state->select(std::move(picked));
      },
      false, m_page);
  m_chooser->setMaximumWidth(860);
  col->addWidget(m_chooser);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  m_spinner = new widgets::Spinner(m_page, 24);
  m_spinner->setObjectName(u"addSpinner"_s);
  actions->addWidget(m_spinner);
  m_add = new widgets::AppButton(u"Adicionar ao meu workspace"_s, widgets::AppButton::Variant::Filled, m_page);
  m_add->setObjectName(u"addTemplateButton"_s);
  m_add->setIcon(theme::icons::kAdd);
  actions->addWidget(m_add);
  col->addLayout(actions);
  col->addStretch(1);

  m_builtDark = AppTheme::current(this).isDark();
  connect(m_add, &QAbstractButton::clicked, this, [this] { startAddFlow(); });
  connect(m_state, &TemplateExplorerState::changed, this, &TemplateExplorerScreen::sync);
  // Sets the first visibility of the spinner, the button and the warning; until now nothing has
  // emitted changed().
  sync();
  // The task isn't awaited: it starts at once, catches its own errors and reports through
  // changed(), which is why the connection is made first.
  m_state->loadRole();
}

void TemplateExplorerScreen::buildHeader() {
  // Built again when the theme changes: its colours are the theme's at build time.
  auto* col = static_cast<QVBoxLayout*>(m_page->layout());
  if (m_header) {
    col->removeWidget(m_header);
    m_header->deleteLater();
  }
  const auto& s = AppTheme::current(this).scheme;
  const auto& tt = AppTheme::textTheme();
  m_header = new QWidget(m_page);
  auto* box = new QVBoxLayout(m_header);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(16);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  QLabel* icon = theme::decorativeIcon(iconForKey(u"dashboard_customize"_s), 30, m_header);
  QPalette pal = icon->palette();
  pal.setColor(QPalette::WindowText, s.primary);
  icon->setPalette(pal);
  head->addWidget(icon);
  head->addWidget(text(u"Templates"_s, tt.headlineSmall, s.onSurface, m_header), 1);
  box->addLayout(head);
  box->addWidget(text(u"Experimente outro modelo sem perder nada: as páginas novas são adicionadas ao seu workspace e as "
                      u"que já existem podem ser mescladas — nenhum dado é apagado."_s,
                      tt.bodyMedium, s.onSurfaceVariant, m_header));
  QWidget* info = notice(theme::icons::kInfo, s.primary,
                         u"Este processo é somente aditivo. Suas páginas, campos e registros atuais permanecem intactos. "
                         u"Sua página de cliente nunca é duplicada."_s,
                         s.outlineVariant, QColor(), m_header);
  info->setObjectName(u"additiveInfo"_s);
  box->addWidget(info);
  const QColor amber = QColor::fromRgba(theme::kWarningColor);
  m_warning = notice(theme::icons::kWarning, theme::legibleOn(amber, AppTheme::current(this)),
                     u"Apenas donos e administradores podem adicionar páginas de templates."_s, QColor(),
                     AppTheme::withOpacity(amber, 0.10), m_header);
  m_warning->setObjectName(u"roleWarning"_s);
  // Set here as well as in sync(), since a header rebuilt for a new theme isn't followed by a
  // sync().
  m_warning->setVisible(!m_state->canApply());
  box->addWidget(m_warning);
  // Index 0 puts a rebuilt header back above the chooser instead of at the end of the column.
  col->insertWidget(0, m_header);
}

void TemplateExplorerScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && m_page) {
    const bool dark = AppTheme::current(this).isDark();
    // Only a switch between light and dark rebuilds the header. The chooser handles palette
    // changes in its own changeEvent().
    if (dark != m_builtDark) {
      m_builtDark = dark;
      buildHeader();
    }
  }
}

void TemplateExplorerScreen::sync() {
  m_warning->setVisible(!m_state->canApply());
  m_chooser->setBusy(m_state->busy());
  // Runs on every change, even one of the busy flag alone; the chooser rebuilds its detail only
  // when the selected template differs.
  m_chooser->setSelected(m_state->selected());
  m_spinner->setVisible(m_state->busy());
  // The button and the spinner take turns in the same row, so there is nothing to click while an
  // add runs.
  m_add->setVisible(!m_state->busy());
  m_add->setEnabled(m_state->canAdd());
}

void TemplateExplorerScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The side margins also decide how the chooser lays itself out: a screen 600 wide leaves 600 - 2
  // * 16 = 568 for it, less any scroll bar, and it still uses its wide layout from 500 up.
  const int side = event->size().width() >= 900 ? 48 : 16;
  m_page->layout()->setContentsMargins(side, 32, side, 32);
}

QCoro::Task<void> TemplateExplorerScreen::startAddFlow() {
  const std::optional<WorkspaceTemplate> chosen = m_state->selected();
  // The blank template has nothing to add, and the busy test stops a second flow from starting
  // over a running one.
  if (!chosen || chosen->isBlank() || m_state->busy()) co_return;
  QPointer<TemplateExplorerScreen> self(this);
  QPointer<TemplateExplorerState> state(m_state);
  QPointer<AppServices> services(m_state->services());
  const QString workspaceId = m_state->workspaceId();
  // A copy, so each step below works on the template as it was at the click.
  const WorkspaceTemplate templ = *chosen;
  m_state->setBusy(true);
  std::optional<QString> failure;
  std::optional<TemplateApplyReport> report;
  // Tells the handler below which step threw: false through the analysis and the dialogs, true
  // from just before apply().
  bool applying = false;
  try {
    const std::unique_ptr<TemplateMergeAnalyzer> analyzer(AppServices::create<TemplateMergeAnalyzer>(services));
    const TemplateMergeAnalysis analysis = co_await analyzer->analyze(templ, workspaceId);
    if (!self) co_return;
    WorkspaceTemplate toApply = templ;
    // Stays empty when there are no conflicts; the template is then applied as it is.
    std::optional<TemplateMergePlan> plan;
    bool go = true;
    if (analysis.hasConflicts()) {
      const std::optional<TemplateMergePlan> chosenPlan = co_await TemplateMergeDialogs::runWizard(this, templ, analysis);
      if (!self) co_return;
      // No plan from the wizard means that the user backed out, so nothing is applied.
      go = chosenPlan.has_value();
      if (chosenPlan) {
        // Kept pages still take the template's workflows and agendas, so even an apply that keeps
        // every page runs; its report says what it added.
        toApply = rewriteTemplateForPlan(templ, *chosenPlan);
        plan = planForRewrittenTemplate(*chosenPlan);
      }
    } else {
      const QList<TemplateEntityDef> newEntities = analysis.newEntities;
      go = co_await TemplateMergeDialogs::confirmAdd(this, templ, newEntities);
      if (!self) co_return;
    }
    if (go) {
      const std::unique_ptr<TemplateApplier> applier(AppServices::create<TemplateApplier>(services));
      applying = true;
      const QString key = state ? state->applyKeys.keyFor(templ.id) : QString();
      report = co_await applier->apply(toApply, workspaceId, plan, key);
      // An exception from apply() skips this line, so applyKeys is told done() only for an apply
      // that returned.
      if (state) state->applyKeys.done(templ.id);
      if (!self) co_return;
    }
  } catch (...) {
    // The applier's own failures already say that nothing was added; the analysis wrote nothing.
    const AppError error = toAppError(std::current_exception());
    // An error before the apply step gets the template's name put into its message; one from the
    // applier is shown in its own words.
    failure = applying ? error.message() : applyFailureMessage(templ.name, error.message());
  }
  if (!self) co_return;
  if (failure) {
    widgets::showThemeErrorSnackBar(this, *failure);
  } else if (report) {
    // The host is told only if something was written, so a run that added nothing doesn't set off
    // its callback.
    if (report->wroteSomething() && m_onTemplateAdded) m_onTemplateAdded();
    // The success look only when the whole template is in and something was added.
    if (report->complete() && report->wroteSomething()) widgets::showConfirmSnackBar(this, report->message());
    else widgets::showSnackBar(this, report->message(), 8000);
  }
  // Success, failure and refusal in a dialog all end here. A refusal leaves both `failure` and
  // `report` empty, so it shows no message and just brings the button back.
  if (state) state->setBusy(false);
}

}  // namespace brivanta::templates
