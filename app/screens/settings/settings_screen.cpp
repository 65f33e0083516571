/*
 * Shows the settings either as a menu card beside the chosen section or as a menu alone whose
 * entries push pages. SettingsState holds the selection and the tabs: a click on an entry goes to
 * select() or selectMobile(), the state emits changed(), and sync() refills the menu and switches
 * the stacked widgets. applyWidth(), run on resize and on show, picks the layout from the window's
 * width and builds the wide page the first time it is needed. The wide layout keeps its group
 * screens, while the narrow one makes a new screen for each page it opens.
 */
#include "screens/settings/settings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

#include "screens/settings/user_settings_screen.h"
#include "screens/settings/workspace_settings_slot.h"
#include "services/app_services.h"
#include "services/workspace/team_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "theme/icons.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/page_stack.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace {

constexpr char32_t kCaretRight = theme::icons::kCaretRight;

using theme::IconMap::iconNameToData;

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// section added later; the return after it covers a value outside the enum.
char32_t sectionGlyph(SettingsSection s) {
  switch (s) {
    case SettingsSection::profile:
      return theme::icons::kPerson;
    case SettingsSection::security:
      return theme::icons::kLock;
    case SettingsSection::privacy:
      return iconNameToData(u"visibility"_s);
    case SettingsSection::accountDanger:
      return iconNameToData(u"account_circle"_s);
    case SettingsSection::wsGeneral:
      return theme::icons::kSettings;
    case SettingsSection::wsCategories:
      return theme::icons::kCategory;
    case SettingsSection::wsDanger:
      return theme::icons::kDelete;
  }
  return theme::icons::kSettings;
}

QLabel* groupHeader(const QString& label, QWidget* parent) {
  auto* heading = new QLabel(label.toUpper(), parent);
  heading->setObjectName(u"settingsGroupHeader"_s);
  QFont f = AppTheme::textTheme().labelSmall.withWeight(700).font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  heading->setFont(f);
  heading->setForegroundRole(QPalette::PlaceholderText);
  heading->setContentsMargins(12, 8, 12, 4);
  return heading;
}

// A page of its own on narrow windows: a bar with a back button and the title over the body.
QWidget* titledPage(const QString& title, QWidget* body) {
  // Made without a parent: the caller either hands the page to PageStack or deletes it. It fills
  // its own background so that what lies beneath does not show through.
  auto* page = new QWidget;
  page->setObjectName(u"SettingsSectionPage"_s);
  page->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget(page);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 8, 16, 8);
  auto* back = new widgets::IconButton(theme::icons::kArrowBack, bar);
  back->setObjectName(u"backButton"_s);
  back->setToolTip(u"Voltar"_s);
  back->setAccessibleName(u"Voltar"_s);
  // The page is also the connection's context, so the captured pointer cannot outlive the
  // connection.
  QObject::connect(back, &QAbstractButton::clicked, page, [page] { widgets::PageStack::close(page); });
  row->addWidget(back);
  auto* heading = new QLabel(title, bar);
  heading->setObjectName(u"pageTitle"_s);
  heading->setFont(AppTheme::textTheme().titleLarge.font());
  row->addWidget(heading, 1);
  column->addWidget(bar);
  // The body arrives without a parent; from here on the page owns it, and deleting the page
  // deletes the body too.
  body->setParent(page);
  column->addWidget(body, 1);
  return page;
}

}  // namespace

// --- menu entry ----------------------------------------------------------------------------

SettingsNavItem::SettingsNavItem(SettingsSection section, char32_t glyph, const QString& label, bool destructive,
                                 QWidget* parent)
    : QAbstractButton(parent), m_section(section), m_glyph(glyph), m_destructive(destructive) {
  // The button's text is both what paintEvent() draws and the key that navItem() searches by.
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Makes Qt repaint the entry when the pointer enters or leaves; paintEvent() relies on that for
  // its underMouse() fill.
  setAttribute(Qt::WA_Hover);
  setMinimumHeight(40);
}

void SettingsNavItem::setHighlighted(bool on) {
  if (m_highlighted == on) return;
  m_highlighted = on;
  update();
}

void SettingsNavItem::setChevron(bool on) {
  if (m_chevron == on) return;
  m_chevron = on;
  update();
}

void SettingsNavItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& theme = AppTheme::current(this);
  const auto& scheme = theme.scheme;
  // At the hinted size of 220 by 40 the box starts at (4, 1) and measures 212 by 38.
  const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
  if (m_highlighted) {
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::withOpacity(scheme.primary, 0.08));
    p.drawRoundedRect(box, 8, 8);
  } else if (underMouse() || hasFocus()) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme.components.hover);
    p.drawRoundedRect(box, 8, 8);
  }
  // Reached by the keyboard: a ring, as the highlight of the open section would hide the hover.
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    p.setPen(QPen(scheme.primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
  }
  // Destructive wins over highlighted: a chosen destructive entry keeps the error colour and shows
  // its choice by the fill and the bold label only.
  const QColor colour = m_destructive   ? theme::legibleOn(QColor::fromRgba(theme::kAuthErrorColor), theme)
                        : m_highlighted ? scheme.primary
                                        : scheme.onSurfaceVariant;
  theme::paintIcon(p, QRectF(box.left() + 8, box.top(), 24, box.height()), m_glyph, colour, 20);
  QFont f = AppTheme::textTheme().bodyMedium.withWeight(m_highlighted ? 700 : 400).font();
  p.setFont(f);
  p.setPen(colour);
  // Room kept free at the right. In a box 212 wide the label starts 42 in and gets 212 - 42 - 8 =
  // 162, or 138 with a chevron, which leaves 4 between the label's area and the chevron.
  const qreal right = m_chevron ? 32 : 8;
  p.drawText(QRectF(box.left() + 42, box.top(), box.width() - 42 - right, box.height()),
             Qt::AlignVCenter | Qt::AlignLeft, text());
  if (m_chevron)
    theme::paintIcon(p, QRectF(box.right() - 28, box.top(), 24, box.height()), kCaretRight, scheme.onSurfaceVariant,
                     16);
}

// --- screen --------------------------------------------------------------------------------

SettingsScreen::SettingsScreen(AppServices* services, QString workspaceId, std::function<void()> reload,
                               std::function<void(QString)> switchWorkspace, SettingsSection initial, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_workspaceId(std::move(workspaceId)),
      m_reload(std::move(reload)),
      m_switchWorkspace(std::move(switchWorkspace)) {
  setObjectName(u"SettingsScreen"_s);
  QPointer<AppServices> svc(services);
  const QString ws = m_workspaceId;
  // A lambda coroutine reads its captures from the lambda object, not from its own frame, so the
  // callable has to outlive the read; loadRole() holds a copy for that. The captures leave out
  // `this`, as the read may outlast the screen.
  auto readRole = [svc, ws]() -> QCoro::Task<QString> {
    if (!svc) co_return u"employee"_s;
    // The service goes with the read.
    std::shared_ptr<TeamService> roles(AppServices::create<TeamService>(svc.data()));
    co_return co_await roles->currentRole(ws);
  };
  m_state = new SettingsState(initial, readRole, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Only the narrow page is built here. The wide one costs two group screens and waits for the
  // first applyWidth() that finds a wide window.
  m_modes = new QStackedWidget(this);
  outer->addWidget(m_modes);

  m_narrowPage = new QWidget(m_modes);
  m_narrowPage->setObjectName(u"settingsNarrow"_s);
  auto* narrowColumn = new QVBoxLayout(m_narrowPage);
  narrowColumn->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(u"Configurações"_s, m_narrowPage);
  title->setObjectName(u"pageTitle"_s);
  title->setFont(AppTheme::textTheme().titleLarge.font());
  title->setContentsMargins(16, 16, 16, 8);
  narrowColumn->addWidget(title);
  auto* narrowScroll = new QScrollArea(m_narrowPage);
  narrowScroll->setFrameShape(QFrame::NoFrame);
  narrowScroll->setWidgetResizable(true);
  auto* narrowList = new QWidget;
  m_narrowMenu = new QVBoxLayout(narrowList);
  m_narrowMenu->setContentsMargins(8, 0, 8, 16);
  m_narrowMenu->setSpacing(2);
  narrowScroll->setWidget(narrowList);
  narrowColumn->addWidget(narrowScroll, 1);
  m_modes->addWidget(m_narrowPage);

  // Connected before the read starts, so a role that arrives at once still reaches sync(). Should
  // that happen before the first applyWidth(), m_wide is still false and the narrow menu is
  // filled.
  connect(m_state, &SettingsState::changed, this, &SettingsScreen::sync);
  m_state->loadRole();
}

// Makes a separate group screen opened at the section's tab. The section's group decides which of
// the two kinds it is; with a null `parent` the caller has to place or delete it.
QWidget* SettingsScreen::newGroupScreen(SettingsSection section, QWidget* parent) {
  const SettingsSectionInfo& info = settingsSectionInfo(section);
  if (info.workspaceGroup) return createWorkspaceSettings(m_workspaceId, m_reload, m_switchWorkspace, info.tab, parent);
  return new UserSettingsScreen(m_services.data(), m_reload, info.tab, parent);
}

// Runs once, from applyWidth(), and leaves the menu empty: the sync() that follows fills it and
// picks the group. The tabs come from the state, since the selection may have changed while the
// window was narrow.
void SettingsScreen::buildWide() {
  m_widePage = new QWidget(m_modes);
  m_widePage->setObjectName(u"settingsWide"_s);
  auto* row = new QHBoxLayout(m_widePage);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(16);
  auto* card = new widgets::Card(m_widePage);
  card->setObjectName(u"settingsMenuCard"_s);
  card->setFixedWidth(240);
  card->setContentsMargins(4, 8, 4, 8);
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(card);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  m_wideMenu = new QVBoxLayout(list);
  m_wideMenu->setContentsMargins(0, 0, 0, 0);
  m_wideMenu->setSpacing(2);
  scroll->setWidget(list);
  cardColumn->addWidget(scroll);
  row->addWidget(card);
  m_groups = new QStackedWidget(m_widePage);
  m_groups->setObjectName(u"settingsGroups"_s);
  // Both groups load at once and keep their state while the other is shown.
  m_user = new UserSettingsScreen(m_services.data(), m_reload, m_state->accountTab(), m_groups);
  m_workspace = createWorkspaceSettings(m_workspaceId, m_reload, m_switchWorkspace, m_state->wsTab(), m_groups);
  m_groups->addWidget(m_user);
  m_groups->addWidget(m_workspace);
  row->addWidget(m_groups, 1);
  m_modes->addWidget(m_widePage);
}

// Rebuilds the whole menu, because the rows depend on the role and the highlight on the selection.
// `owner` becomes the parent of the new widgets.
void SettingsScreen::fillMenu(QVBoxLayout* column, QWidget* owner, bool wide) {
  // takeAt() hands over the layout item but not its widget, so the two are deleted separately.
  // Spacings and the final stretch are items without a widget.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The entry tapped may be the one going: it leaves the menu now and is deleted later.
      w->hide();
      // Without a parent the old entry is no longer found by findChildren(), so navItems() does
      // not report it while its deletion is pending.
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  QPointer<SettingsScreen> self(this);
  for (const SettingsMenuRow& row : m_state->buildMenuList()) {
    switch (row.kind) {
      case SettingsMenuRow::Kind::Heading:
        column->addWidget(groupHeader(row.label, owner));
        break;
      case SettingsMenuRow::Kind::Gap:
        column->addSpacing(12);
        break;
      case SettingsMenuRow::Kind::Entry: {
        auto* item = new SettingsNavItem(row.section, sectionGlyph(row.section), row.label, row.destructive, owner);
        // Only the wide menu marks the selection, since only there the chosen section stands
        // beside it.
        item->setHighlighted(wide && row.section == m_state->selected());
        item->setChevron(!wide);
        // Copied by value: `row` refers into a list that ends with the loop, while the click
        // handler lives as long as the entry.
        const SettingsSection section = row.section;
        connect(item, &QAbstractButton::clicked, this, [self, section, wide] {
          if (!self) return;
          if (wide) self->select(section);
          else self->selectMobile(section);
        });
        column->addWidget(item);
        break;
      }
    }
  }
  column->addStretch(1);
}

// Brings the widgets in line with the state, for the current layout only. The other menu may go
// stale meanwhile; applyWidth() calls sync() again when the layout changes, which refills it.
void SettingsScreen::sync() {
  if (m_wide) {
    fillMenu(m_wideMenu, m_wideMenu->parentWidget(), true);
    const bool ws = settingsSectionInfo(m_state->selected()).workspaceGroup;
    // applyWidth() builds the wide page before it calls sync() with m_wide set, so the group
    // pointers are valid here. Both groups receive their tab, though only the one holding the
    // selection is shown.
    m_user->setTab(m_state->accountTab());
    setWorkspaceSettingsTab(m_workspace, m_state->wsTab());
    m_groups->setCurrentWidget(ws ? m_workspace : static_cast<QWidget*>(m_user));
    m_modes->setCurrentWidget(m_widePage);
  } else {
    fillMenu(m_narrowMenu, m_narrowMenu->parentWidget(), false);
    m_modes->setCurrentWidget(m_narrowPage);
  }
}

void SettingsScreen::applyWidth() {
  // The width of the whole window counts, not that of this widget, which may share the window with
  // other parts: 700 is wide, 699 is narrow.
  const bool wide = window()->width() >= SettingsState::kWideFrom;
  // m_wide starts false, so without m_decided a first pass on a narrow window would look like no
  // change and return before sync() had filled the menu.
  if (m_decided && wide == m_wide) return;
  m_decided = true;
  m_wide = wide;
  if (wide && !m_widePage) buildWide();
  sync();
}

void SettingsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  applyWidth();
}

void SettingsScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Checked again on showing, because window() during an earlier resize need not have been the
  // window the screen ends up in.
  applyWidth();
}

// Null in the narrow layout even when the wide page was built earlier and is merely hidden.
QWidget* SettingsScreen::shownGroup() const { return m_wide && m_groups ? m_groups->currentWidget() : nullptr; }

QList<SettingsNavItem*> SettingsScreen::navItems() const {
  QWidget* page = m_wide ? m_widePage : m_narrowPage;
  if (!page) return {};
  return page->findChildren<SettingsNavItem*>();
}

// Compares the exact menu label, not the page title, within the current layout's menu. Null when
// no entry has it, as for "Excluir workspace" when the role is not owner.
SettingsNavItem* SettingsScreen::navItem(const QString& label) const {
  for (SettingsNavItem* item : navItems())
    if (item->text() == label) return item;
  return nullptr;
}

void SettingsScreen::select(SettingsSection section) { m_state->select(section); }

void SettingsScreen::selectMobile(SettingsSection section) {
  // Recorded in the state first, so widening the window later shows the same section. This also
  // refills the menu, taking out the very entry whose click is being handled; fillMenu() defers
  // its deletion for that reason.
  m_state->select(section);
  QWidget* body = newGroupScreen(section, nullptr);
  QWidget* page = titledPage(settingsSectionInfo(section).pageTitle, body);
  // The page has no parent yet, so the screen's theme is put on it explicitly before it is pushed.
  theme::AppTheme::applyTo(page, AppTheme::current(this));
  // When push() refuses the page nobody else owns it; deleting it takes the body along.
  if (!widgets::PageStack::push(this, page)) delete page;
}

}  // namespace brivanta::screens
