/*
 * Builds the general page of the workspace settings and keeps it in step with
 * WorkspaceSettingsState. The constructor makes the sections once, for editors and readers alike;
 * applyRole() then shows or enables what the role allows. User input goes to the state or its
 * parts, and their change signals come back to the sync methods, which write the widgets anew from
 * the state. Loading indicators wait until the tab is visible, through placeholderNow() and
 * showEvent(). The flows at the end are mostly coroutines that open a dialog, wait, and go on only
 * if the tab still exists.
 */
#include "screens/workspace_settings/general_tab.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "screens/create_workspace_screen.h"
#include "screens/workspace_settings/fee_list.h"
#include "screens/workspace_settings/header_grid.h"
#include "screens/workspace_settings/member_list.h"
#include "screens/workspace_settings/strategy_list.h"
#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/clear_layout.h"
#include "widgets/filled_shapes.h"
#include "widgets/input_field.h"
#include "widgets/join_workspace_dialog.h"
#include "widgets/network_image.h"
#include "widgets/number_field.h"
#include "widgets/page_stack.h"
#include "widgets/paint_cache.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/text_label.h"
#include "widgets/themed_text.h"
#include "widgets/wrapping_label.h"
#include "theme/finance_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;
using widgets::InputField;

namespace {

const QColor kDanger = QColor::fromRgb(theme::kAuthErrorColor);
const QColor kLeave = QColor::fromRgb(theme::kLeaveColor);
const QColor kProfit = QColor::fromRgba(theme::kIncomeColor);

using theme::IconMap::iconNameToData;

// Takes a widget out of the page at once (a lookup no longer finds it) and deletes it once
// the event that may have led here is over.
void discard(QWidget* widget) {
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

// The section helpers take the page's theme: looking it up per label walks up the parents.
QLabel* sectionTitle(const QString& text, QWidget* parent, const theme::ThemeData& t) {
  return widgets::themedTextLabel(text, t.text->titleLarge, parent);
}

// A word-wrapped label in the body font: nested layouts ask it its height for the same few
// widths many times per pass, which the label remembers.
QLabel* wrappedLabel(const QString& text, QWidget* parent, int pixelSize) {
  auto* label = new widgets::WrappingLabel(text, parent);
  label->setFont(pricing::labelFont(pixelSize));
  return label;
}

QLabel* sectionSubtitle(const QString& text, QWidget* parent, const theme::ThemeData& t) {
  auto* label = wrappedLabel(text, parent, 13);
  pricing::setTextColour(label, t.scheme.onSurfaceVariant);
  return label;
}

// A section's heading: title and subtitle at the left, actions at the right. A row of the page's
// layout rather than a widget of its own: every widget costs a polish, and one more ancestor for
// each widget inside it.
QHBoxLayout* sectionHeader(QVBoxLayout* texts, QLabel* subtitle, const QList<QWidget*>& actions) {
  // The subtitle is appended to whatever the texts layout already holds, so the title has to be in
  // it before the call. The returned row has no parent yet; the caller's addLayout() takes it
  // over. Null actions are skipped.
  auto* h = new QHBoxLayout;
  h->setSpacing(12);
  texts->setSpacing(2);
  texts->addWidget(subtitle);
  h->addLayout(texts, 1);
  for (QWidget* a : actions)
    if (a) h->addWidget(a, 0, Qt::AlignVCenter);
  return h;
}

QHBoxLayout* sectionHeader(QWidget* title, QLabel* subtitle, const QList<QWidget*>& actions) {
  auto* texts = new QVBoxLayout;
  texts->addWidget(title);
  return sectionHeader(texts, subtitle, actions);
}

// Starts hidden and empty: whoever has an error to tell sets the text and shows the label.
QLabel* statusLabel(QWidget* parent) {
  auto* label = wrappedLabel(QString(), parent, 13);
  pricing::setTextColour(label, kDanger);
  label->hide();
  return label;
}

QWidget* centredSpinner(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 12, 0, 12);
  h->addWidget(new widgets::Spinner(box), 0, Qt::AlignCenter);
  return box;
}

}  // namespace

// --- OutlineBox, ClickableCard -------------------------------------------------------------

void OutlineBox::setOutline(const QColor& colour, int width, int radius) {
  // The same look again costs no repaint.
  if (m_colour == colour && m_width == width && m_radius == radius) return;
  m_colour = colour;
  m_width = width;
  m_radius = radius;
  update();
}

void OutlineBox::paintOutline(QPainter& painter, const QWidget& owner, const QRect& rect, const QColor& colour,
                              int width, int radius) {
  if (!colour.isValid() || width <= 0) return;
  // Stroking an antialiased rounded outline costs more than the rest of a card: boxes of one
  // size and look (a grid of tiles) share one drawn outline, hairlines included, as the cards
  // have always been drawn.
  const qreal inset = width / 2.0;
  widgets::PaintKey key(QLatin1String("OutlineBox"));
  key << colour << width << radius;
  widgets::paintCached(
      painter, owner, rect, key,
      {widgets::roundedOutline(QRectF(0, 0, rect.width(), rect.height()).adjusted(inset, inset, -inset, -inset), radius,
                               QPen(colour, width))});
}

void OutlineBox::paintEvent(QPaintEvent*) {
  if (!m_colour.isValid() || m_width <= 0) return;
  QPainter painter(this);
  paintOutline(painter, *this, rect(), m_colour, m_width, m_radius);
}

ClickableCard::ClickableCard(QWidget* parent, QAccessible::Role role) : OutlineBox(parent) {
  widgets::makeClickable(
      this, [this] { emit clicked(); }, role);
}

// --- TileGrid -----------------------------------------------------------------------------

TileGrid::TileGrid(int maxTileWidth, int tileHeight, int spacing, QWidget* parent)
    : QWidget(parent), m_maxTile(maxTileWidth), m_tileHeight(tileHeight), m_spacing(spacing) {
  // The height depends on the number of columns, and so on the width. Fixed vertically, the grid
  // gets neither more nor less than heightForWidth() asks for.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TileGrid::clear() {
  // A click on a tile may be what led here, so the tiles are taken off the page now and deleted
  // later.
  for (QWidget* t : m_tiles) discard(t);
  m_tiles.clear();
  updateGeometry();
}

void TileGrid::addTile(QWidget* tile) {
  // Reparenting a built tile restyles its whole tree: tiles are best made with the grid as parent.
  if (tile->parentWidget() != this) tile->setParent(this);
  m_tiles.append(tile);
  // Placed before it shows, so its layout runs once, at its final size.
  const int columns = columnsFor(width());
  // The same tile width as in place(). The other tiles keep their places, since adding one changes
  // neither the column count nor the tile width. The lower bound of 0 covers a grid narrower than
  // its gaps.
  placeTile(int(m_tiles.size()) - 1, columns, std::max(0, (width() - (columns - 1) * m_spacing) / columns));
  // A hidden grid shows its tiles with itself.
  if (isVisible()) tile->show();
  updateGeometry();
}

int TileGrid::columnsFor(int width, int maxTileWidth, int spacing) {
  // As many columns as it takes to keep every tile at most maxTileWidth wide.
  const int w = std::max(1, width);
  // This is (w + spacing) / (maxTileWidth + spacing) rounded up; the added spacing stands for the
  // gap the last column lacks. With tiles up to 280 and gaps of 12, a width of 572 gives 875 / 292
  // = 2 columns of exactly 280, and 573 gives 876 / 292 = 3 columns of 183.
  return std::max(1, (w + spacing + maxTileWidth + spacing - 1) / (maxTileWidth + spacing));
}

int TileGrid::heightFor(int count, int columns, int tileHeight, int spacing) {
  if (count == 0) return 0;
  // Rounded up, so a partly filled last row counts in full: 5 tiles in 2 columns make 3 rows, and
  // at 72 high with gaps of 12 that is 3 * 72 + 2 * 12 = 240.
  const int rows = (count + columns - 1) / columns;
  return rows * tileHeight + (rows - 1) * spacing;
}

int TileGrid::heightForWidth(int width) const {
  return heightFor(int(m_tiles.size()), columnsFor(width), m_tileHeight, m_spacing);
}

// Before the grid has a real width, the height is worked out for at least one full tile's width,
// so a very narrow start does not distort the hint.
QSize TileGrid::sizeHint() const { return QSize(m_maxTile, heightForWidth(std::max(width(), m_maxTile))); }

void TileGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
  // A new width can change the number of rows, so the parent layout has to ask for the height
  // again. A change of height alone must not ask, as that is the layout's own answer.
  if (event->size().width() != event->oldSize().width()) updateGeometry();
}

void TileGrid::place() {
  const int columns = columnsFor(width());
  const int tileWidth = std::max(0, (width() - (columns - 1) * m_spacing) / columns);
  for (int i = 0; i < m_tiles.size(); ++i) placeTile(i, columns, tileWidth);
}

void TileGrid::placeTile(int index, int columns, int tileWidth) {
  // Tiles fill row by row: with 3 columns, index 4 lands in row 1, column 1. The column count must
  // be at least 1, which columnsFor() ensures.
  const int r = index / columns, c = index % columns;
  m_tiles[index]->setGeometry(c * (tileWidth + m_spacing), r * (m_tileHeight + m_spacing), tileWidth, m_tileHeight);
}

// --- GeneralTab ---------------------------------------------------------------------------

GeneralTab::GeneralTab(WorkspaceSettingsState* state, std::function<void(QString)> switchWorkspace,
                       ImageFilePicker picker, QWidget* parent)
    : QWidget(parent), m_state(state), m_switch(std::move(switchWorkspace)), m_picker(std::move(picker)) {
  const theme::ThemeData& t = AppTheme::current(parent);
  const theme::ColorScheme& s = t.scheme;
  auto* page = new QVBoxLayout(this);
  m_page = page;
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(16);

  page->addWidget(widgets::themedTextLabel(u"Configurações do Workspace"_s, t.text->headlineSmall, this));
  page->addWidget(sectionSubtitle(u"Gerencie identidade, equipe, taxas e preferências."_s, this, t));

  buildWorkspacesSection(page, t);
  buildIdentitySection(page, t);
  buildHeadersSection(page, t);
  buildTeamSection(page, t);
  buildFeesSection(page, t);
  buildCostSection(page, t);
  page->addWidget(widgets::themedDivider(this));
  page->addLayout(sectionHeader(sectionTitle(u"Hora de Serviço (Hora-Homem)"_s, this, t),
                                sectionSubtitle(u"Configure seus custos operacionais para calcular automaticamente o "
                                                u"valor mínimo a cobrar por hora de serviço."_s,
                                                this, t),
                                {}));
  page->addWidget(buildHourlySection(s));
  page->addStretch(1);

  // Connected after the sections are built, since the sync methods use their widgets without
  // checking for null.
  connect(state, &WorkspaceSettingsState::changed, this, &GeneralTab::syncIdentity);
  connect(state, &WorkspaceSettingsState::workspacesChanged, this, &GeneralTab::syncWorkspaces);
  connect(state, &WorkspaceSettingsState::headersChanged, this, &GeneralTab::syncHeaders);
  connect(state, &WorkspaceSettingsState::teamChanged, this, &GeneralTab::syncTeam);
  connect(state, &WorkspaceSettingsState::feesChanged, this, &GeneralTab::syncFees);
  connect(state, &WorkspaceSettingsState::strategyChanged, this, &GeneralTab::syncStrategy);
  connect(state, &WorkspaceSettingsState::hourlyChanged, this, &GeneralTab::syncHourly);
  m_name->setText(state->nameText());
  // Forced, because the role may equal the members' starting values and the early return would
  // then leave the controls unset. This also fills the headers, team and fees; the calls below
  // cover what it does not reach.
  applyRole(true);
  syncIdentity();
  syncWorkspaces();
  syncStrategy();
  syncHourly();
}

// The user's workspaces, to switch between, join or create.
void GeneralTab::buildWorkspacesSection(QVBoxLayout* page, const theme::ThemeData& t) {
  m_join = new AppButton(u"Entrar"_s, AppButton::Variant::Outlined, this);
  m_join->setIcon(iconNameToData(u"login"_s));
  m_create = new AppButton(u"Criar"_s, AppButton::Variant::Filled, this);
  m_create->setIcon(theme::icons::kAdd);
  // The click drops the returned task. A QCoro task starts at once and runs on without its handle,
  // so the flow itself has to watch whether the tab is still there.
  connect(m_join, &QAbstractButton::clicked, this, [this] { showJoinForm(); });
  connect(m_create, &QAbstractButton::clicked, this, [this] { showNewWorkspaceForm(); });
  page->addLayout(sectionHeader(sectionTitle(u"Seus Workspaces"_s, this, t),
                                sectionSubtitle(u"Navegue entre empresas ou crie novas."_s, this, t),
                                {m_join, m_create}));
  m_workspaceStatus = statusLabel(this);
  page->addWidget(m_workspaceStatus);
  m_workspaceGrid = new TileGrid(280, 72, 12, this);
  page->addWidget(m_workspaceGrid);
}

// This workspace's logo and name.
void GeneralTab::buildIdentitySection(QVBoxLayout* page, const theme::ThemeData& t) {
  page->addWidget(widgets::themedDivider(this));
  // Left empty here: applyRole() writes the text, which differs between editors and readers.
  m_identitySubtitle = sectionSubtitle(QString(), this, t);
  page->addLayout(sectionHeader(sectionTitle(u"Dados deste Workspace"_s, this, t), m_identitySubtitle, {}));
  auto* identity = new QHBoxLayout;
  identity->setSpacing(24);
  m_logo = new LogoPicker(80, false, this);
  connect(m_logo, &LogoPicker::clicked, this, [this] { changeLogo(); });
  identity->addWidget(m_logo, 0, Qt::AlignTop);
  auto* nameColumn = new QVBoxLayout;
  m_name = new InputField(u"Nome da Empresa"_s, this);
  // Typed text goes to the state at once, so saveName() needs no argument. Setting the field from
  // code can come back this way too, with the text the state already holds.
  connect(m_name, &InputField::textChanged, this, [this](const QString& t) { m_state->setNameText(t); });
  nameColumn->addWidget(m_name);
  // The editors' controls are made for every role and shown by applyRole(): the page is built
  // while the role is still being read.
  m_saveName = new AppButton(u"Salvar Nome"_s, AppButton::Variant::Filled, this);
  connect(m_saveName, &QAbstractButton::clicked, this, [this] { m_state->saveName(); });
  nameColumn->addWidget(m_saveName, 0, Qt::AlignRight);
  identity->addLayout(nameColumn, 1);
  page->addLayout(identity);
}

// Document headers: branches or brands quotes are issued under.
void GeneralTab::buildHeadersSection(QVBoxLayout* page, const theme::ThemeData& t) {
  const theme::ColorScheme& s = t.scheme;
  page->addWidget(widgets::themedDivider(this));
  m_newHeader = new AppButton(u"Novo Cabeçalho"_s, AppButton::Variant::Outlined, this);
  m_newHeader->setIcon(theme::icons::kAdd);
  connect(m_newHeader, &QAbstractButton::clicked, this, [this] { openHeaderForm(std::nullopt); });
  page->addLayout(sectionHeader(sectionTitle(u"Cabeçalhos de Documentos"_s, this, t),
                                sectionSubtitle(u"Filiais ou marcas para gerar orçamentos."_s, this, t),
                                {m_newHeader}));
  m_headerStatus = statusLabel(this);
  page->addWidget(m_headerStatus);
  m_headerEmpty = pricing::makeChip(u"Nenhum cabeçalho cadastrado."_s, this, 13, 400, s.onSurfaceVariant,
                                    AppTheme::withOpacity(s.primary, 0.06), 12, QMargins(16, 16, 16, 16));
  m_headerEmpty->setAlignment(Qt::AlignCenter);
  // Hidden until syncHeaders() knows that the list is loaded, free of errors and empty.
  m_headerEmpty->hide();
  page->addWidget(m_headerEmpty);
  m_headerGrid = new HeaderGrid(this);
  m_headerGrid->setObjectName(u"headerGrid"_s);
  connect(m_headerGrid, &HeaderGrid::setDefaultRequested, this,
          [this](const QString& id) { m_state->headers()->setDefault(id); });
  // The form opens once the click that asked for it is over.
  connect(m_headerGrid, &HeaderGrid::editRequested, this, [this](const CompanyProfile& p) {
    // The profile is copied into the queued call, because the signal's reference need not outlive
    // the emission. With the tab as context, the call is dropped if the tab is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, p] { openHeaderForm(p); }, Qt::QueuedConnection);
  });
  connect(m_headerGrid, &HeaderGrid::deleteRequested, this,
          [this](const QString& id, const QString& name) { confirmDeleteHeader(id, name); });
  page->addWidget(m_headerGrid);
}

// The team, its roles and the invitation.
void GeneralTab::buildTeamSection(QVBoxLayout* page, const theme::ThemeData& t) {
  const theme::ColorScheme& s = t.scheme;
  page->addWidget(widgets::themedDivider(this));
  auto* teamTitleRow = new QHBoxLayout;
  // The spacing it had as a widget's own layout; nested, it would take its column's.
  teamTitleRow->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
  teamTitleRow->addWidget(sectionTitle(u"Equipe do Workspace"_s, this, t));
  // The text and the colours for a full team come from syncTeam().
  m_badge = pricing::makeChip(QString(), this, 12, 700, s.onSecondaryContainer, s.secondaryContainer, 8,
                              QMargins(8, 2, 8, 2));
  teamTitleRow->addWidget(m_badge);
  teamTitleRow->addStretch(1);
  m_teamSubtitle = sectionSubtitle(QString(), this, t);
  m_invite = new AppButton(u"Convidar Membro"_s, AppButton::Variant::Filled, this);
  m_invite->setIcon(iconNameToData(u"group"_s));
  connect(m_invite, &QAbstractButton::clicked, this, [this] { invite(); });
  auto* teamTexts = new QVBoxLayout;
  teamTexts->addLayout(teamTitleRow);
  page->addLayout(sectionHeader(teamTexts, m_teamSubtitle, {m_invite}));
  auto* teamBox = new OutlineBox(this);
  teamBox->setObjectName(u"teamBox"_s);
  teamBox->setOutline(s.outlineVariant);
  m_teamBox = teamBox;
  m_teamLayout = new QVBoxLayout(m_teamBox);
  m_teamLayout->setContentsMargins(4, 4, 4, 4);
  m_teamLayout->setSpacing(0);
  m_members = new MemberList(m_teamBox);
  m_members->setObjectName(u"memberList"_s);
  m_members->setAccessibleName(u"Equipe do Workspace"_s);
  connect(
      m_members, &MemberList::roleChangeRequested, this,
      [this](const QString& id, const QString& from, const QString& to) { m_state->team()->changeRole(id, from, to); });
  connect(m_members, &MemberList::removeRequested, this, [this](const QString& id) { m_state->team()->remove(id); });
  connect(m_members, &MemberList::leaveRequested, this, [this] { leave(); });
  m_teamLayout->addWidget(m_members);
  page->addWidget(m_teamBox);
}

// Custom fees charged on stock items.
void GeneralTab::buildFeesSection(QVBoxLayout* page, const theme::ThemeData& t) {
  page->addWidget(widgets::themedDivider(this));
  m_newFee = new AppButton(u"Nova Taxa"_s, AppButton::Variant::Outlined, this);
  m_newFee->setIcon(theme::icons::kAdd);
  connect(m_newFee, &QAbstractButton::clicked, this, [this] { openFeeForm(std::nullopt); });
  page->addLayout(sectionHeader(
      sectionTitle(u"Taxas Personalizadas"_s, this, t),
      sectionSubtitle(u"Taxas de serviço, impostos ou encargos que incidem sobre itens do estoque."_s, this, t),
      {m_newFee}));
  // A box of its own lets syncFees() swap the error, spinner or empty notice without touching the
  // rest of the page.
  m_feeBox = new QWidget(this);
  m_feeLayout = new QVBoxLayout(m_feeBox);
  m_feeLayout->setContentsMargins(0, 0, 0, 0);
  m_feeLayout->setSpacing(0);
  m_fees = new FeeList(m_feeBox);
  m_fees->setObjectName(u"feeList"_s);
  connect(m_fees, &FeeList::editRequested, this, [this](const WorkspaceFee& fee) { openFeeForm(fee); });
  connect(m_fees, &FeeList::deleteRequested, this, [this](const WorkspaceFee& fee) { confirmDeleteFee(fee); });
  m_feeLayout->addWidget(m_fees);
  page->addWidget(m_feeBox);
}

// How a stock entry recomputes an item's unit cost.
void GeneralTab::buildCostSection(QVBoxLayout* page, const theme::ThemeData& t) {
  page->addWidget(widgets::themedDivider(this));
  page->addLayout(sectionHeader(sectionTitle(u"Estratégia de Custo de Aquisição"_s, this, t),
                                sectionSubtitle(u"Define como o custo unitário de um item é recalculado quando você "
                                                u"registra uma entrada de estoque."_s,
                                                this, t),
                                {}));
  m_strategies = new StrategyList(this);
  m_strategies->setObjectName(u"strategyList"_s);
  m_strategies->setAccessibleName(u"Estratégia de Custo de Aquisição"_s);
  connect(m_strategies, &StrategyList::chooseRequested, this, [this](const QString& strategy) {
    // The role is asked at the moment of the choice, so a reader's click saves nothing even if the
    // list still reports it.
    if (m_state->identity()->canEdit()) m_state->pricing()->saveCostStrategy(strategy);
  });
  page->addWidget(m_strategies);
}

// The buttons exist for every role but are hidden from readers; these accessors give null then, so
// callers must be ready for it.
AppButton* GeneralTab::saveNameButton() const { return m_editing ? m_saveName : nullptr; }
AppButton* GeneralTab::newHeaderButton() const { return m_editing ? m_newHeader : nullptr; }
AppButton* GeneralTab::inviteButton() const { return m_editing ? m_invite : nullptr; }
AppButton* GeneralTab::newFeeButton() const { return m_editing ? m_newFee : nullptr; }
AppButton* GeneralTab::saveHourlyButton() const { return m_editing ? m_saveHourly : nullptr; }

// False while loading and also after a failed load. canEdit() alone cannot tell a reader from a
// role not read yet, which is why the sections with role-dependent rows wait for this.
bool GeneralTab::roleKnown() const { return !m_state->loading() && m_state->loadError().isEmpty(); }

void GeneralTab::applyRole(bool force) {
  const bool editing = m_state->identity()->canEdit();
  const bool known = roleKnown();
  // Both values count: a reader's role becoming known leaves editing at false, yet the waiting
  // lists must now show their rows.
  if (!force && editing == m_editing && known == m_roleKnown) return;
  // The loaded name, set before the page shows so its label does not float in.
  if (known && !m_roleKnown) m_name->setText(m_state->nameText());
  // Stored before the syncs below, because syncHeaders(), syncTeam() and syncFees() read
  // m_roleKnown to choose between rows and a spinner.
  m_editing = editing;
  m_roleKnown = known;
  m_identitySubtitle->setText(editing ? u"Edite os dados principais do espaço atual."_s
                                      : u"Modo Leitura. Apenas administradores podem editar."_s);
  m_logo->setEditable(editing);
  m_name->setEnabled(editing);
  for (QWidget* w : std::initializer_list<QWidget*>{m_saveName, m_newHeader, m_invite, m_newFee, m_saveHourly})
    w->setVisible(editing);
  syncStrategy();
  // Readers still see the figures but cannot type in them. The save button was already hidden with
  // the other editors' controls.
  for (InputField* field : m_hourly) field->setEnabled(editing);
  // The lists' rows carry the role's controls.
  syncHeaders();
  syncTeam();
  syncFees();
}

// Tells a sync method whether to make its spinner now. On a hidden tab it answers no and leaves a
// note, so that showEvent() runs the sync again; a tab whose data arrives before it is shown makes
// no spinner at all.
bool GeneralTab::placeholderNow() {
  if (isVisible()) return true;
  m_placeholdersPending = true;
  return false;
}

void GeneralTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_placeholdersPending) return;
  // Cleared first, so the note belongs to the past hidden time. The widget already counts as
  // visible during its show event, so placeholderNow() answers yes to the syncs below.
  m_placeholdersPending = false;
  // Only the sections still loading: the others hold their rows already.
  const bool roleWaits = !m_roleKnown;
  // Workspaces look the same for every role, so this section waits for its own list and not for
  // the role.
  if (!m_state->workspaces().loaded) syncWorkspaces();
  if (roleWaits || !m_state->headers()->list().loaded) syncHeaders();
  if (roleWaits || !m_state->team()->list().loaded) syncTeam();
  if (roleWaits || !m_state->fees()->list().loaded) syncFees();
}

// Leaves the name field alone: a change signal during editing must not replace what the user is
// typing. The field is filled by the constructor and when the role becomes known.
void GeneralTab::syncIdentity() {
  m_logo->setUrl(m_state->identity()->logoUrl());
  m_saveName->setBusy(m_state->savingName());
}

void GeneralTab::syncWorkspaces() {
  const auto& list = m_state->workspaces();
  const theme::ColorScheme& s = AppTheme::current(this).scheme;
  // The tiles are rebuilt on each call instead of compared, so nothing of an earlier state has to
  // be undone.
  m_workspaceGrid->clear();
  m_workspaceStatus->setVisible(!list.error.isEmpty());
  m_workspaceStatus->setText(u"Erro ao carregar workspaces: "_s + list.error);
  // Items already held stay on show during a reload; the spinner appears when there is nothing to
  // show yet.
  if (!list.loaded && list.items.isEmpty()) {
    if (placeholderNow()) m_workspaceGrid->addTile(centredSpinner(m_workspaceGrid));
    return;
  }
  for (const WorkspaceTile& ws : list.items) {
    const bool current = ws.id == m_state->identity()->workspaceId();
    // One of a set of which the current one is on: read as a radio button named by the workspace.
    auto* tile = new ClickableCard(m_workspaceGrid, QAccessible::RadioButton);
    tile->setToolTip(ws.name);
    tile->setAccessibleName(u"Workspace "_s + ws.name);
    widgets::setAccessibleChecked(tile, current);
    tile->setProperty("workspaceId", ws.id);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto* avatar = new widgets::NetworkImage(32, widgets::NetworkImage::Shape::Circle, theme::icons::kPerson, tile);
    avatar->setUrl(ws.logoUrl);
    // The picture and the name let the mouse through, so a press on them reaches the card and
    // counts as a click on the tile.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);
    auto* name = pricing::makeLabel(ws.name, tile, 14, current ? 700 : 400);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    name->setMinimumWidth(0);
    // The width of the text is ignored, so a long name cannot push the tile's contents wider than
    // the tile. The name is cut at 180 pixels; the tooltip and the accessible name keep it whole.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setText(name->fontMetrics().elidedText(ws.name, Qt::ElideRight, 180));
    row->addWidget(name, 1);
    if (current) {
      auto* check = theme::decorativeIcon(theme::icons::kCheckCircle, 20, tile);
      pricing::setTextColour(check, s.primary);
      row->addWidget(check);
    }
    tile->setObjectName(u"wsTile"_s);
    tile->setOutline(current ? s.primary : s.outline, current ? 2 : 1);
    // The id is copied, since ws refers to an item of the state's list, which may be replaced
    // before the click. The current workspace's tile takes the click and does nothing.
    connect(tile, &ClickableCard::clicked, this, [this, id = ws.id, current] {
      if (!current && m_switch) m_switch(id);
    });
    m_workspaceGrid->addTile(tile);
  }
}

void GeneralTab::syncHeaders() {
  const auto& list = m_state->headers()->list();
  m_headerStatus->setVisible(!list.error.isEmpty());
  m_headerStatus->setText(u"Erro ao carregar cabeçalhos: "_s + list.error);
  // The cards carry the editors' controls, so a loaded list still counts as loading until the role
  // is known.
  const bool loading = !list.loaded || !m_roleKnown;
  // Made at most once, and not at all if the tab is first shown with everything loaded. Later
  // reloads show and hide the same grid.
  if (loading && !m_headerLoading && placeholderNow()) {
    // While they load, a tile of the grid's size with a progress indicator stands in its place.
    m_headerLoading = new TileGrid(HeaderGrid::kMaxCardWidth, HeaderGrid::kCardHeight, HeaderGrid::kSpacing, this);
    m_headerLoading->addTile(centredSpinner(m_headerLoading));
    // Inserted just before the real grid, so the spinner appears where the cards will be.
    m_page->insertWidget(m_page->indexOf(m_headerGrid), m_headerLoading);
  }
  if (m_headerLoading) m_headerLoading->setVisible(loading);
  m_headerGrid->setVisible(!loading);
  // A failed load also has no items, but there the error line speaks, not the empty notice.
  m_headerEmpty->setVisible(!loading && list.error.isEmpty() && list.items.isEmpty());
  // While loading, the grid is given an empty list so that no cards from an earlier role or load
  // remain in it.
  m_headerGrid->setHeaders(loading ? QList<CompanyProfile>() : list.items, m_state->identity()->canEdit(),
                           AppTheme::current(this).scheme);
}

void GeneralTab::syncTeam() {
  const theme::ColorScheme& s = AppTheme::current(this).scheme;
  const auto count = m_state->team()->memberCount();
  const bool full = m_state->team()->memberLimitReached();
  m_badge->setText((count ? QString::number(*count) : u"..."_s) + u"/5"_s);
  m_badge->setChip(full ? s.onErrorContainer : s.onSecondaryContainer, full ? s.errorContainer : s.secondaryContainer,
                   8, QMargins(8, 2, 8, 2));
  m_teamSubtitle->setText(full ? u"Limite atingido. Remova um membro para convidar outro."_s
                               : u"Gerencie quem tem acesso e o que podem fazer."_s);
  pricing::setTextColour(m_teamSubtitle, full ? s.error : s.onSurfaceVariant);
  // Disabled rather than hidden, so an editor still sees the button beside the subtitle that
  // explains the limit. Whether it is visible is up to applyRole().
  m_invite->setEnabled(!full);

  // The painted list stays; the states shown instead of it come and go.
  m_teamLayout->removeWidget(m_members);
  widgets::detachLayoutItems(m_teamLayout);
  m_teamLayout->addWidget(m_members);
  const auto& list = m_state->team()->list();
  // An error outranks rows that may still be held, and the role must be known because rows differ
  // for editors.
  const bool rows = list.error.isEmpty() && list.loaded && m_roleKnown;
  m_members->setMembers(rows ? list.items : QList<TeamMember>(), m_state->identity()->userId(),
                        m_state->identity()->canEdit(), s);
  // An empty list is hidden so that it takes no room above the error or the spinner.
  m_members->setVisible(rows && m_members->rowCount() > 0);
  if (!list.error.isEmpty()) {
    auto* error = statusLabel(m_teamBox);
    error->setText(u"Erro ao carregar equipe: "_s + list.error);
    error->show();
    m_teamLayout->addWidget(error);
  } else if (!rows) {
    if (placeholderNow()) m_teamLayout->addWidget(centredSpinner(m_teamBox));
  }
}

void GeneralTab::syncFees() {
  const theme::ColorScheme& s = AppTheme::current(this).scheme;
  // The painted list stays; the states shown instead of it come and go.
  m_feeLayout->removeWidget(m_fees);
  widgets::detachLayoutItems(m_feeLayout);
  m_feeLayout->addWidget(m_fees);
  const auto& list = m_state->fees()->list();
  // Unlike the team, an empty list counts as no rows here. That leaves four separate outcomes:
  // rows, an error, a spinner, or the empty notice.
  const bool rows = list.error.isEmpty() && list.loaded && m_roleKnown && !list.items.isEmpty();
  m_fees->setFees(rows ? list.items : QList<WorkspaceFee>(), m_state->identity()->canEdit(), s);
  m_fees->setVisible(rows);
  if (!list.error.isEmpty()) {
    auto* error = statusLabel(m_feeBox);
    error->setText(u"Erro: "_s + list.error);
    error->show();
    m_feeLayout->addWidget(error);
  } else if (!list.loaded || !m_roleKnown) {
    if (placeholderNow()) m_feeLayout->addWidget(centredSpinner(m_feeBox));
  } else if (list.items.isEmpty()) {
    auto* empty = pricing::makeEmptyState(iconNameToData(u"receipt_long"_s), u"Nenhuma taxa cadastrada."_s,
                                          s.onSurfaceVariant, true, m_feeBox);
    empty->setAttribute(Qt::WA_StyledBackground);
    pricing::setOutlined(empty, u"feesEmpty"_s, s.outlineVariant);
    m_feeLayout->addWidget(empty);
  }
}

// Needs neither a loading state nor a known role: the choices come from a static list, and
// canEdit() decides how they are offered.
void GeneralTab::syncStrategy() {
  m_strategies->setStrategies(WorkspaceSettingsService::costStrategies(), m_state->pricing()->costStrategy(),
                              m_state->identity()->canEdit(), AppTheme::current(this).scheme);
}

QWidget* GeneralTab::buildHourlySection(const theme::ColorScheme& s) {
  auto* section = new QWidget(this);
  auto* h = new QHBoxLayout(section);
  m_hourlySection = section;
  m_hourlyRow = h;
  // The section's own width decides whether the result fits beside the fields, so its resize
  // events are watched here.
  section->installEventFilter(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(24);
  auto* left = new QGridLayout;
  left->setHorizontalSpacing(12);
  left->setVerticalSpacing(8);
  auto group = [&](const QString& text, int row) {
    auto* label = pricing::makeTextLabel(text, section, 12, 600);
    pricing::setTextColour(label, s.onSurfaceVariant);
    left->addWidget(label, row, 0, 1, 3);
  };
  // Read by position: units[f] belongs to HourlyField(f), so the order must follow that enum. The
  // unit becomes part of the label, and so of the width that placeHourlyResult() measures.
  const QString units[HourlyFieldCount] = {u"R$"_s, u"h"_s, u"dias"_s, u"R$"_s, u"%"_s};
  for (int f = 0; f < HourlyFieldCount; ++f) {
    auto* field = new InputField(hourlyFieldLabel(HourlyField(f)) + u" ("_s + units[f] + u")"_s, section);
    widgets::NumberField::attach(field->lineEdit(), hourlyFieldKind(HourlyField(f)));
    connect(field, &InputField::textChanged, this,
            [this, f](const QString& text) { m_state->pricing()->setHourlyText(HourlyField(f), text); });
    m_hourly[f] = field;
  }
  group(u"Custo pessoal / Pró-labore"_s, 0);
  left->addWidget(m_hourly[Salary], 1, 0);
  left->addWidget(m_hourly[HoursPerDay], 1, 1);
  left->addWidget(m_hourly[DaysPerMonth], 1, 2);
  group(u"Custos fixos & margem"_s, 2);
  left->addWidget(m_hourly[FixedCosts], 3, 0);
  left->addWidget(m_hourly[Margin], 3, 1);
  // Equal stretch keeps the two rows of fields aligned; the second row leaves its third column
  // empty.
  for (int c = 0; c < 3; ++c) left->setColumnStretch(c, 1);
  auto* leftColumn = new QVBoxLayout;
  leftColumn->addLayout(left);
  m_saveHourly = new AppButton(u"Salvar Configuração"_s, AppButton::Variant::Filled, section);
  m_saveHourly->setIcon(iconNameToData(u"check_circle"_s));
  connect(m_saveHourly, &QAbstractButton::clicked, this, [this] { m_state->pricing()->saveHourlyRate(); });
  leftColumn->addWidget(m_saveHourly, 0, Qt::AlignRight);
  leftColumn->addStretch(1);
  h->addLayout(leftColumn, 1);

  // Painted fills: a style sheet on the panel would restyle every label in it.
  auto* panel = new widgets::FilledPanel(section);
  m_hourlyPanel = panel;
  panel->setObjectName(u"hourlyResult"_s);
  // The fixed width also enters the sum in placeHourlyResult(), which decides between side by side
  // and stacked.
  panel->setFixedWidth(220);
  panel->setFill(s.primaryContainer, 16);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(6);
  auto* title = pricing::makeTextLabel(u"Resultado"_s, panel, 14, 700);
  pricing::setTextColour(title, s.onPrimaryContainer);
  col->addWidget(title);
  // Adds a caption and an empty value and returns the value for syncHourly() to fill. A given
  // colour reaches the value in either weight, but the caption only in a bold row; an invalid
  // colour means the panel's normal text colour.
  auto resultRow = [&](const QString& label, bool bold, const QColor& colour) {
    auto* line = new QHBoxLayout;
    auto* l = pricing::makeTextLabel(label, panel, bold ? 13 : 12, bold ? 700 : 400);
    auto* v = pricing::makeTextLabel(QString(), panel, bold ? 13 : 12, bold ? 700 : 400);
    pricing::setTextColour(l, bold && colour.isValid() ? colour : s.onPrimaryContainer);
    pricing::setTextColour(v, colour.isValid() ? colour : s.onPrimaryContainer);
    line->addWidget(l, 1);
    line->addWidget(v);
    col->addLayout(line);
    return v;
  };
  // The positions in m_results are fixed by syncHourly(): base rate, overhead, cost, profit and,
  // at 4, the suggested price.
  m_results[0] = resultRow(u"Salário/hora"_s, false, QColor());
  m_results[1] = resultRow(u"Overhead/hora"_s, false, QColor());
  auto* rule = new widgets::FilledPanel(panel);
  rule->setFixedHeight(1);
  rule->setFill(AppTheme::withOpacity(s.onPrimaryContainer, 0.2));
  col->addWidget(rule);
  m_results[2] = resultRow(u"Custo/hora"_s, true, QColor());
  m_results[3] = resultRow(u"Lucro/hora"_s, true, kProfit);
  auto* box = new widgets::FilledPanel(panel);
  box->setObjectName(u"suggestedBox"_s);
  box->setFill(s.primary, 10);
  auto* boxCol = new QVBoxLayout(box);
  boxCol->setContentsMargins(12, 10, 12, 10);
  auto* caption = pricing::makeTextLabel(u"Valor sugerido/hora"_s, box, 11);
  pricing::setTextColour(caption, s.onPrimary);
  boxCol->addWidget(caption);
  m_results[4] = pricing::makeTextLabel(QString(), box, 22, 700);
  pricing::setTextColour(m_results[4], s.onPrimary);
  boxCol->addWidget(m_results[4]);
  col->addWidget(box);
  h->addWidget(panel, 0, Qt::AlignTop);
  return section;
}

bool GeneralTab::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed; it goes on to the base class and then to the section, whose layout
  // handles it as usual.
  if (watched == m_hourlySection && event->type() == QEvent::Resize) placeHourlyResult();
  return QWidget::eventFilter(watched, event);
}

void GeneralTab::placeHourlyResult() {
  // The filter is installed before the panel is made, so a resize could arrive while there is
  // nothing to place yet.
  if (!m_hourlyRow || !m_hourlyPanel) return;
  // A box needs its label at rest (the larger size) and the padding on both sides.
  const QFontMetrics metrics(AppTheme::textTheme().bodyMedium.font());
  int widest = 0;
  for (widgets::InputField* field : m_hourly) widest = std::max(widest, metrics.horizontalAdvance(field->label()) + 28);
  const QMargins m = m_hourlyRow->contentsMargins();
  // Three equal columns as wide as the widest label needs, the two gaps of 12 between them, then
  // the row's spacing and the panel. With a widest box of 150 this is 450 + 24 + 24 + 220 = 718:
  // at 718 the result stands beside the fields, at 717 below them.
  const int beside = 3 * widest + 2 * 12 + m_hourlyRow->spacing() + m_hourlyPanel->width() + m.left() + m.right();
  const auto direction = m_hourlySection->width() >= beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // Set only when it changes, since a new direction lays the section out again.
  if (m_hourlyRow->direction() != direction) m_hourlyRow->setDirection(direction);
}

void GeneralTab::syncHourly() {
  const HourlyTexts& texts = m_state->pricing()->hourlyTexts();
  for (int f = 0; f < HourlyFieldCount; ++f) {
    // A field that already shows the state's text is left alone, so the cursor does not jump while
    // the user types and each keystroke comes back as a change.
    if (m_hourly[f]->text() != texts[f]) {
      // Without the block, setText() would send the text back to setHourlyText() as if the user
      // had typed it.
      const QSignalBlocker block(m_hourly[f]);
      m_hourly[f]->setText(texts[f]);
    }
  }
  const pricing::HourlyRateFigures fig = m_state->pricing()->hourlyFigures();
  m_results[0]->setText(hourlyMoneyText(fig.baseRate));
  m_results[1]->setText(hourlyMoneyText(fig.overhead));
  m_results[2]->setText(hourlyMoneyText(fig.costPerHour));
  m_results[3]->setText(hourlyProfitText(fig.profitPerHour));
  m_results[4]->setText(hourlyMoneyText(fig.suggestedPrice));
  m_saveHourly->setBusy(m_state->pricing()->savingHourlyRate());
  // Disabled for as long as the save runs, so a second click cannot start another one.
  m_saveHourly->setEnabled(!m_state->pricing()->savingHourlyRate());
}

// --- flows --------------------------------------------------------------------------------

QCoro::Task<void> GeneralTab::changeLogo() {
  // The picker may be an empty function, in which case a click on the logo does nothing.
  if (!m_state->identity()->canEdit() || !m_picker) co_return;
  QPointer<GeneralTab> self(this);
  std::optional<QString> path;
  try {
    const auto picker = m_picker;  // outlives the tab if it goes mid-pick
    path = co_await picker();
  } catch (const AppError& e) {
    // After the wait, the tab may be gone; self is checked before anything of this object is used.
    if (self) widgets::showErrorSnackBar(this, u"Erro: "_s + errorText(e));
    co_return;
  }
  // No path means nothing was picked, which ends the flow without a message.
  if (!self || !path) co_return;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) {
    widgets::showErrorSnackBar(this, u"Erro: Não foi possível ler o arquivo escolhido."_s);
    co_return;
  }
  // The bytes are read here and kept in the coroutine's frame, so they last while the state works
  // with them.
  const auto picked = file.readAll();
  co_await m_state->changeLogo(picked);
}

QCoro::Task<void> GeneralTab::openHeaderForm(std::optional<CompanyProfile> profile) {
  // Without a profile the dialog is for a new header, with one it edits that header. The profile
  // comes by value, as the coroutine may suspend after the caller's copy is gone.
  auto* dialog = new HeaderFormDialog(m_state, std::move(profile), m_picker);
  co_await widgets::showAppDialog(this, dialog, false);
}

QCoro::Task<void> GeneralTab::confirmDeleteHeader(QString id, QString name) {
  // The id and name are parameters by value for the same reason: both must outlast the signal that
  // brought them, since the id is used after the dialog closes.
  QPointer<GeneralTab> self(this);
  const theme::ColorScheme& s = AppTheme::current(this).scheme;
  const auto text = u"Tem certeza que deseja apagar o cabeçalho \"%1\"? Esta ação não pode ser desfeita."_s.arg(name);
  const bool yes =
      co_await confirmAction(this, u"Confirmar Exclusão"_s, text, u"Apagar"_s, s.onErrorContainer, s.errorContainer);
  // self is tested first, because m_state is read through the tab.
  if (self && yes) co_await m_state->headers()->remove(id);
}

QCoro::Task<void> GeneralTab::openFeeForm(std::optional<WorkspaceFee> fee) {
  auto* dialog = new FeeFormDialog(m_state, std::move(fee));
  co_await widgets::showAppDialog(this, dialog);
}

QCoro::Task<void> GeneralTab::confirmDeleteFee(WorkspaceFee fee) {
  QPointer<GeneralTab> self(this);
  const theme::ColorScheme& s = AppTheme::current(this).scheme;
  const auto text = u"Deseja excluir a taxa \"%1\"? Itens que já usam esta taxa não serão afetados."_s.arg(fee.name);
  const bool yes = co_await confirmAction(this, u"Excluir Taxa"_s, text, u"Excluir"_s, s.onError, s.error);
  // The fee is the flow's own copy, so its id still holds if the list was rebuilt while the
  // question was open.
  if (self && yes) co_await m_state->fees()->remove(fee.id);
}

QCoro::Task<void> GeneralTab::leave() {
  QPointer<GeneralTab> self(this);
  const auto text =
      u"Tem certeza que deseja sair desta empresa? Você perderá o acesso aos dados "
      u"imediatamente e precisará de um novo convite para voltar."_s;
  const auto actionBackground = AppTheme::withOpacity(kLeave, 0.2);
  const bool yes = co_await confirmAction(this, u"Sair do Workspace"_s, text, u"Sim, Sair"_s, kLeave, actionBackground);
  // Leaving starts only after a yes; a dismissed question or a tab that has gone ends the flow
  // here.
  if (self && yes) co_await m_state->team()->leave();
}

QCoro::Task<void> GeneralTab::invite() {
  QPointer<GeneralTab> self(this);
  const std::optional<QString> code = co_await m_state->team()->createInvite();
  // Without a code there is nothing to show, so no dialog opens.
  if (!self || !code) co_return;
  const auto inviteCodeDialog = new InviteCodeDialog(*code, this);
  co_await widgets::showAppDialog(this, inviteCodeDialog);
}

QCoro::Task<void> GeneralTab::showJoinForm() {
  QPointer<GeneralTab> self(this);
  AppServices* services = AppServices::of(this);
  const std::optional<QString> joined = co_await widgets::showJoinWorkspaceDialog(this, services);
  // An empty result means no workspace was joined. On success the host is asked to switch to the
  // new one, if it gave a function for that.
  if (self && joined && m_switch) m_switch(*joined);
}

void GeneralTab::showNewWorkspaceForm() {
  AppServices* services = AppServices::of(this);
  QPointer<GeneralTab> self(this);
  // The page sits on the page stack and may call back after this tab is gone, so its callback
  // holds a guarded pointer and not a bare this.
  auto* page = new CreateWorkspaceScreen(
      services,
      [self](QString id) {
        if (self && self->m_switch) self->m_switch(id);
      },
      false, true);
  // When no page stack takes the page, it is still owned here and has to be deleted.
  if (!widgets::PageStack::push(this, page)) {
    qWarning().noquote() << "[WorkspaceSettings] workspace creation needs a page stack";
    delete page;
  }
}

}  // namespace brivanta::screens
