/*
 * Builds the setup pages and keeps them in line with WorkspaceSetupState. Fields, image tiles and
 * the template chooser write into the state, and its `changed` signal runs sync(), which redraws
 * the step marks, images, buttons and summary. Moving between pages is a round trip: the state
 * names the page to go to, the pager slides there, and its `settled` signal sets the state's step.
 * The side panel and the top bar are both built, and the width decides which one shows. The pages
 * must be added in the order of the state's steps, as the page index serves as the step number.
 */
#include "screens/workspace_setup_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "services/app_services.h"
#include "templates/template_chooser.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "utils/image_upload.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/join_workspace_dialog.h"
#include "widgets/setup_steps.h"
#include "widgets/snack_bar.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

using theme::AppTheme;
using namespace widgets;
using Mode = WorkspaceSetupState::Mode;

namespace {

// The colour goes in through the palette's WindowText role, which QLabel uses for its text, so the
// label needs no style sheet.
QLabel* lightLabel(const QString& text, const theme::TextStyle& style, QRgb colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  label->setPalette(palette);
  return label;
}

// The product's white lockup, `width` wide.
QLabel* lockup(int width, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("lockup"));
  QSvgRenderer renderer(theme::assetPath(QStringLiteral("Brivanta_LockupPrincipal_White.svg")));
  const QSize natural = renderer.defaultSize();
  // An unreadable file or an empty size leaves the label without a picture and keeps a zero width
  // out of the division below.
  if (!renderer.isValid() || natural.isEmpty()) return label;
  const qreal ratio = parent->devicePixelRatioF();
  // Keeps the drawing's proportions in whole logical pixels: a 400 x 100 original at width 160
  // gives 160 x 40.
  const QSize size(width, width * natural.height() / natural.width());
  // Sized in device pixels, 320 x 80 for that example at ratio 2, so the drawing stays sharp on a
  // dense screen.
  QPixmap pixmap(size * ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  // Set after drawing, so the painter above works in plain device pixels; the label then shows the
  // pixmap at its logical size.
  pixmap.setDevicePixelRatio(ratio);
  label->setPixmap(pixmap);
  label->setFixedSize(size);
  return label;
}

// Equal stretches on both sides hold the child in the middle. The layout makes the row the child's
// parent, whatever parent it had before.
QWidget* centred(QWidget* child, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  layout->addWidget(child);
  layout->addStretch(1);
  return row;
}

}  // namespace

// The state and the options are set before the body because the build methods ask them for the
// mode and for what may be offered. sync() comes last: it uses the step list, the indicator, the
// logo tile and the summary box, which the build calls create.
WorkspaceSetupView::WorkspaceSetupView(Mode mode, AppServices* services, Options options, QWidget* parent)
    : QWidget(parent), m_state(new WorkspaceSetupState(mode, services, this)), m_options(options) {
  // Lets the view itself hold the keyboard focus, so keyPressEvent() also works when no child has
  // it.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(mode == Mode::Onboarding ? QStringLiteral("Configuração inicial")
                                             : QStringLiteral("Novo workspace"));
  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  m_sidePanel = buildSidePanel();
  root->addWidget(m_sidePanel);

  auto* main = new QWidget(this);
  auto* column = new QVBoxLayout(main);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_topBar = buildTopBar();
  column->addWidget(m_topBar);
  m_pages = new SlidingPages(main);
  m_pages->setObjectName(QStringLiteral("setupPages"));
  column->addWidget(m_pages, 1);
  root->addWidget(main, 1);

  // Only the wizard has a profile page, so page 0 is the profile there and the company in a
  // creation, matching the state's step 0 in both.
  if (mode == Mode::Onboarding) buildProfileStep();
  buildCompanyStep();
  buildTemplateStep();
  buildFinishStep();

  // The step changes when the slide has settled, not when the button is pressed; setStep() then
  // emits `changed` and sync() marks the new step.
  connect(m_pages, &SlidingPages::settled, m_state, &WorkspaceSetupState::setStep);
  connect(m_state, &WorkspaceSetupState::changed, this, &WorkspaceSetupView::sync);
  connect(m_state, &WorkspaceSetupState::notice, this, [this](const QString& text, bool error) {
    if (error) showErrorSnackBar(this, text);
    else showSnackBar(this, text);
  });
  connect(m_state, &WorkspaceSetupState::completed, this, &WorkspaceSetupView::onCompleted);
  // The layout for the present width is chosen here, without waiting for a first resize event.
  applyWidth();
  sync();
}

QWidget* WorkspaceSetupView::buildSidePanel() {
  const bool onboarding = m_state->mode() == Mode::Onboarding;
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("setupSidePanel"));
  panel->setFixedWidth(onboarding ? 280 : 260);
  // A plain child widget paints its palette's Window colour only with this switched on.
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(kSetupPanelColor));
  panel->setPalette(palette);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(32, 40, 32, 32);
  col->setSpacing(16);
  const auto& text = AppTheme::textTheme();
  if (onboarding) {
    col->addWidget(lockup(160, panel));
    col->addSpacing(24);
  }
  col->addWidget(lightLabel(onboarding ? QStringLiteral("Configuração\nInicial") : QStringLiteral("Novo\nWorkspace"),
                            text.headlineLarge, theme::brand::kOnPanel, panel));
  col->addWidget(lightLabel(onboarding ? QStringLiteral("Configure seu espaço de trabalho em poucos passos.")
                                       : QStringLiteral("Configure seu novo espaço de trabalho."),
                            text.bodyMedium, theme::brand::kPanelMutedAlt, panel));
  col->addSpacing(24);
  // The names stand for the pages in order, and their number must agree with stepCount(): four in
  // the wizard, three in a creation.
  m_stepList = new StepList(onboarding ? QStringList{"Perfil", "Empresa", "Modelo", "Confirmar"}
                                       : QStringList{"Empresa", "Modelo", "Confirmar"},
                            panel);
  col->addWidget(m_stepList);
  col->addStretch(1);
  // The wizard offers no way out here, nor does a creation with leavingForbidden set.
  if (!onboarding && !m_options.leavingForbidden) {
    auto* cancel = new AppButton(QStringLiteral("Cancelar"), AppButton::Variant::Text, panel);
    cancel->setObjectName(QStringLiteral("setupCancel"));
    cancel->setColors(QColor::fromRgba(theme::brand::kOnPanel));
    connect(cancel, &QAbstractButton::clicked, this, &WorkspaceSetupView::closeRequested);
    col->addWidget(cancel, 0, Qt::AlignLeft);
  }
  return panel;
}

// Takes the side panel's place on narrow windows. The wizard's version ends at the early return;
// what follows is the creation's, with a title and, where leaving is allowed, a close button.
QWidget* WorkspaceSetupView::buildTopBar() {
  const bool onboarding = m_state->mode() == Mode::Onboarding;
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("setupTopBar"));
  auto* col = new QVBoxLayout(bar);
  if (onboarding) {
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kSetupPanelColor));
    bar->setPalette(palette);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(14);
    col->addWidget(lockup(120, bar));
    // One mark per wizard step, so this count has to follow stepCount().
    m_indicator = new StepIndicatorRow(4, QColor::fromRgba(theme::brand::kOnPanel), QColor::fromRgba(theme::brand::kStepOff), 3, bar);
    col->addWidget(m_indicator);
    return bar;
  }
  col->setContentsMargins(8, 8, 16, 0);
  col->setSpacing(8);
  auto* header = new QHBoxLayout;
  if (!m_options.leavingForbidden) {
    auto* close = new IconButton(theme::icons::kClose, bar);
    close->setObjectName(QStringLiteral("setupClose"));
    close->setToolTip(QStringLiteral("Fechar"));
    connect(close, &QAbstractButton::clicked, this, &WorkspaceSetupView::closeRequested);
    header->addWidget(close);
  } else {
    // Stands in for the close button and keeps the title off the edge.
    header->addSpacing(8);
  }
  auto* title = new QLabel(QStringLiteral("Novo Workspace"), bar);
  title->setFont(AppTheme::textTheme().titleLarge.font());
  header->addWidget(title, 1);
  col->addLayout(header);
  // Three marks, as a creation has no profile page.
  m_indicator = new StepIndicatorRow(3, QColor(), QColor(), 4, bar);
  auto* indicatorRow = new QHBoxLayout;
  indicatorRow->setContentsMargins(8, 0, 0, 8);
  indicatorRow->addWidget(m_indicator);
  col->addLayout(indicatorRow);
  auto* divider = new QFrame(bar);
  divider->setFrameShape(QFrame::HLine);
  divider->setForegroundRole(QPalette::Mid);
  col->addWidget(divider);
  return bar;
}

// Each page must come through here: sync() and applyWidth() go over m_frames to pass on the busy
// state and the narrow layout, and the order of the calls gives the page index.
StepFrame* WorkspaceSetupView::addStep(StepFrame* frame) {
  m_frames.append(frame);
  m_pages->addWidget(frame);
  connect(frame, &StepFrame::backClicked, this, &WorkspaceSetupView::previousPage);
  return frame;
}

QWidget* WorkspaceSetupView::inviteButton(QWidget* parent) {
  auto* button = new AppButton(QStringLiteral("Tenho um código de convite"), AppButton::Variant::Outlined, parent);
  button->setObjectName(QStringLiteral("inviteButton"));
  button->setMinimumHeight(44);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The returned task is not awaited: a QCoro task starts at once and runs on by itself.
  connect(button, &QAbstractButton::clicked, this, [this] { joinWithInviteCode(); });
  // Remembered so that sync() can enable or disable the button.
  m_inviteButtons.append(button);
  return button;
}

// Shared by the profile and company pages: an image tile, a hint and a name field. `avatar` picks
// which of the state's images the tile changes, and `store` is the state's setter that receives
// the text at each edit.
QVBoxLayout* WorkspaceSetupView::identityColumn(QWidget* content, ImagePickTile* tile, bool avatar, const QString& hint,
                                                const QString& fieldLabel, const char* fieldName,
                                                void (WorkspaceSetupState::*store)(const QString&)) {
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  tile->setObjectName(avatar ? QStringLiteral("avatarTile") : QStringLiteral("logoTile"));
  connect(tile, &ImagePickTile::clicked, this, [this, avatar] { m_state->pickImage(avatar); });
  col->addWidget(centred(tile, content));
  auto* hintLabel = mutedLabel(hint, true, content);
  hintLabel->setAlignment(Qt::AlignCenter);
  col->addWidget(hintLabel);
  auto* field = new InputField(fieldLabel, content);
  field->setObjectName(QString::fromLatin1(fieldName));
  // The setters do not emit `changed`, so typing does not rerun sync(); the summary picks the text
  // up at the next `changed`, for instance when another page settles.
  connect(field->lineEdit(), &QLineEdit::textChanged, m_state, store);
  col->addWidget(field);
  return col;
}

QWidget* WorkspaceSetupView::buildProfileStep() {
  auto* content = new QWidget;
  // Created in the wizard only, which is why sync() tests this pointer but not the logo tile's.
  m_avatarTile = new ImagePickTile(true, 112, theme::icons::kPerson, content);
  QVBoxLayout* col =
      identityColumn(content, m_avatarTile, true, QStringLiteral("Foto de perfil (opcional)"),
                     QStringLiteral("Seu nome completo"), "fullNameField", &WorkspaceSetupState::setFullName);
  col->addWidget(inviteButton(content));
  auto* frame = addStep(new StepFrame(
      {QStringLiteral("Quem é você?"), QStringLiteral("Como a sua equipe deve te chamar?"), 520, false}, content));
  connect(frame, &StepFrame::primaryClicked, this, &WorkspaceSetupView::nextPage);
  return frame;
}

QWidget* WorkspaceSetupView::buildCompanyStep() {
  const bool onboarding = m_state->mode() == Mode::Onboarding;
  auto* content = new QWidget;
  m_logoTile = new ImagePickTile(false, onboarding ? 108 : 96, theme::icons::kCategory, content);
  QVBoxLayout* col =
      identityColumn(content, m_logoTile, false, QStringLiteral("Logo da empresa (opcional)"),
                     QStringLiteral("Nome da empresa"), "companyField", &WorkspaceSetupState::setCompanyName);
  // The wizard has its invite button on the profile page; a creation shows one here, and only when
  // the options offer joining.
  if (!onboarding && m_options.joiningOffered) col->addWidget(inviteButton(content));
  auto* frame = addStep(new StepFrame({QStringLiteral("Sobre a empresa"),
                                       onboarding ? QStringLiteral("Configure a identidade visual do seu negócio.")
                                                  : QStringLiteral("Configure a identidade do seu novo workspace."),
                                       520, onboarding, QStringLiteral("Continuar"), onboarding},
                                      content));
  connect(frame, &StepFrame::primaryClicked, this, &WorkspaceSetupView::nextPage);
  return frame;
}

QWidget* WorkspaceSetupView::buildTemplateStep() {
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  // The chooser can outlive the state while the view is torn down: the state is the view's first
  // child, and Qt deletes children in order. Both callbacks therefore test a guarded pointer.
  QPointer<WorkspaceSetupState> state(m_state);
  auto* chooser = new templates::TemplateMasterDetailWidget(
      m_state->chosenTemplate(),
      [state](std::optional<templates::WorkspaceTemplate> picked) {
        // A pick goes to the state, whose `changed` then comes back to the chooser through
        // setSelected() below.
        if (state) state->setChosenTemplate(std::move(picked));
      },
      m_state->busy(), content);
  col->addWidget(chooser);
  // The chooser shows the state's choice; the state changes on taps and on a finished run.
  connect(m_state, &WorkspaceSetupState::changed, chooser, [state, chooser] {
    if (!state) return;
    chooser->setBusy(state->busy());
    chooser->setSelected(state->chosenTemplate());
  });
  const bool onboarding = m_state->mode() == Mode::Onboarding;
  auto* frame = addStep(new StepFrame({QStringLiteral("Escolha um modelo"),
                                       QStringLiteral("Configure seu espaço com um modelo pronto ou comece em branco."),
                                       760, true, QStringLiteral("Continuar"), onboarding},
                                      content));
  connect(frame, &StepFrame::primaryClicked, this, &WorkspaceSetupView::nextPage);
  return frame;
}

QWidget* WorkspaceSetupView::buildFinishStep() {
  const bool onboarding = m_state->mode() == Mode::Onboarding;
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* mark = new QLabel(theme::iconText(theme::icons::kCheckCircle), content);
  mark->setFont(theme::iconFont(56));
  mark->setObjectName(QStringLiteral("successMark"));
  mark->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(theme::brand::kDone).name()));
  col->addWidget(centred(mark, content));
  // Left empty here; sync() fills it and later replaces its rows.
  m_summaryBox = new QWidget(content);
  new QVBoxLayout(m_summaryBox);
  m_summaryBox->layout()->setContentsMargins(0, 8, 0, 8);
  col->addWidget(m_summaryBox);
  auto* info = new QWidget(content);
  info->setObjectName(QStringLiteral("infoBox"));
  auto* infoRow = new QHBoxLayout(info);
  infoRow->setContentsMargins(12, 10, 12, 10);
  auto* infoIcon = new QLabel(theme::iconText(theme::icons::kInfo), info);
  infoIcon->setFont(theme::iconFont(20));
  infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
  infoRow->addWidget(mutedLabel(QStringLiteral("Seus dados ficam guardados com segurança no servidor configurado."), true, info),
                     1);
  // The selector limits the border to this box; a bare rule would also reach the labels inside it.
  info->setStyleSheet(QStringLiteral("#infoBox { border: 1px solid palette(mid); border-radius: 12px; }"));
  col->addWidget(info);
  auto* frame = addStep(new StepFrame(
      {QStringLiteral("Tudo pronto!"),
       onboarding ? QStringLiteral("Seu espaço de trabalho está configurado.")
                  : QStringLiteral("Revise e crie seu novo workspace."),
       520, true, onboarding ? QStringLiteral("Entrar no sistema") : QStringLiteral("Criar Workspace"), onboarding},
      content));
  // A second press during a run has no effect, as finish() returns at once while busy.
  connect(frame, &StepFrame::primaryClicked, this, [this] { m_state->finish(); });
  return frame;
}

void WorkspaceSetupView::nextPage() {
  const int next = m_state->nextStep();
  // -1 means stay: either this is the last page, or the state has already told the user what is
  // lacking.
  if (next >= 0) m_pages->slideTo(next);
}

void WorkspaceSetupView::previousPage() {
  const int previous = m_state->previousStep();
  if (previous >= 0) m_pages->slideTo(previous);
}

QCoro::Task<void> WorkspaceSetupView::joinWithInviteCode() {
  QPointer<WorkspaceSetupView> self(this);
  const std::optional<QString> code = co_await promptInviteCode(this);
  // The view may be closed while the prompt is open. No code and an empty code end the same way,
  // without a request.
  if (!self || !code || code->isEmpty()) co_return;
  co_await m_state->join(*code);
}

// Runs after each `changed` and rewrites everything from the state, without tracking which part
// differed. It must therefore stay correct when nothing has changed at all.
void WorkspaceSetupView::sync() {
  const int step = m_state->step();
  const bool busy = m_state->busy();
  m_stepList->setCurrent(step);
  m_indicator->setCurrent(step);
  for (StepFrame* frame : m_frames) frame->setBusy(busy);
  // The wizard's invite button stays usable while busy; the creation's does not.
  for (AppButton* b : m_inviteButtons) b->setEnabled(m_state->mode() == Mode::Onboarding || !busy);
  if (m_avatarTile)
    m_avatarTile->setImage(m_state->avatar() ? QPixmap::fromImage(readImageUpright(*m_state->avatar())) : QPixmap());
  // Without a logo the tile is given a null pixmap; the call is not skipped, so the tile follows
  // the state in both directions.
  m_logoTile->setImage(m_state->logo() ? QPixmap::fromImage(readImageUpright(*m_state->logo())) : QPixmap());

  // The summary shows what the earlier steps hold now.
  QLayout* summary = m_summaryBox->layout();
  // takeAt() hands over the layout item, and deleting that item does not delete its widget, so
  // both are deleted. Taking index 0 until nothing is left empties the layout whatever its size;
  // otherwise the rows would pile up at each run.
  while (QLayoutItem* item = summary->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // A creation does not ask for the user's name, so its summary has two rows against the wizard's
  // three.
  if (m_state->mode() == Mode::Onboarding)
    summary->addWidget(
        new SummaryRow(theme::icons::kPerson, QStringLiteral("Nome"), m_state->summaryName(), m_summaryBox));
  summary->addWidget(
      new SummaryRow(theme::icons::kHome, QStringLiteral("Empresa"), m_state->summaryCompany(), m_summaryBox));
  summary->addWidget(
      new SummaryRow(theme::icons::kCategory, QStringLiteral("Modelo"), m_state->summaryTemplate(), m_summaryBox));
}

void WorkspaceSetupView::applyWidth() {
  // The limit itself counts as narrow. The side panel and the top bar get opposite visibility, so
  // the step marks show in one place at a time.
  m_narrow = width() <= kSetupNarrowWidth;
  m_sidePanel->setVisible(!m_narrow);
  m_topBar->setVisible(m_narrow);
  for (StepFrame* frame : m_frames) frame->setNarrow(m_narrow);
}

void WorkspaceSetupView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  applyWidth();
}

void WorkspaceSetupView::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // The view only asks its host to close and does not close itself here.
    if (m_state->mode() == Mode::Creation && !m_options.leavingForbidden) emit closeRequested();
    e->accept();  // never passed on: the wizard and a no-leave page cannot be left this way
    return;
  }
  QWidget::keyPressEvent(e);
}

void WorkspaceSetupView::paintEvent(QPaintEvent*) {
  // The colour is looked up at each paint, so a changed theme shows with the next repaint.
  QPainter(this).fillRect(rect(), AppTheme::current(this).scheme.surface);
}

}  // namespace brivanta::screens
