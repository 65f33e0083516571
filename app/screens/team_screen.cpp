/*
 * Shows a workspace's members as a card of rows, with buttons to invite, remove and leave. The
 * data sits in a TeamScreenState child, whose changed signal drives rebuild(): it turns to the
 * spinner while loading and otherwise draws the rows anew. Inviting, removing and leaving are
 * coroutines that call the team service themselves. A removal then has the state read the list
 * again, while leaving hands over to the reload callback. The screen can be destroyed while one of
 * them waits, so each holds a QPointer to it and tests that before using members again.
 */
#include "screens/team_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "screens/placeholder_screen.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "services/onboarding_provider.h"
#include "services/workspace/team_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/network_image.h"
#include "widgets/outline_shapes.h"
#include "widgets/snack_bar.h"
#include "widgets/themed_text.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;

namespace {

using theme::IconMap::iconNameToData;

}  // namespace

TeamScreen::TeamScreen(AppServices* services, QString workspaceId, std::function<void()> onReload, QWidget* parent,
                       TeamService* service)
    : QWidget(parent), m_services(services), m_onReload(std::move(onReload)) {
  setObjectName(u"TeamScreen"_s);
  // Its own page colour: the area around it keeps the colours it was built with.
  setAutoFillBackground(true);
  // Whether passed in or made here, the service is reparented to the state, which is a child of
  // this screen. A caller who passes one gives up its ownership.
  if (!service) service = AppServices::create<TeamService>(services);
  m_state = new TeamScreenState(service, std::move(workspaceId), this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_stack = new QStackedWidget(this);
  outer->addWidget(m_stack);

  // The spinner must be added before the page: rebuild() selects them by position, 0 for the
  // spinner and 1 for the page.
  m_stack->addWidget(new SpinnerPage(m_stack));

  const auto& tt = AppTheme::textTheme();
  auto* page = new QWidget(m_stack);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* titleBar = new QWidget(page);
  titleBar->setFixedHeight(56);
  auto* titleRow = new QHBoxLayout(titleBar);
  titleRow->setContentsMargins(24, 0, 24, 0);
  auto* title = widgets::themedLabel(u"Equipe do Workspace"_s, tt.titleLarge, titleBar);
  title->setObjectName(u"teamTitle"_s);
  titleRow->addWidget(title);
  column->addWidget(titleBar);

  auto* body = new QWidget(page);
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(24, 8, 24, 24);
  bodyColumn->setSpacing(8);
  auto* headingRow = new QHBoxLayout;
  m_heading = widgets::themedLabel(QString(), tt.titleMedium.withWeight(700), body);
  m_heading->setObjectName(u"teamHeading"_s);
  headingRow->addWidget(m_heading, 1);
  m_invite = new AppButton(u"Convidar membro"_s, AppButton::Variant::Filled, body);
  m_invite->setObjectName(u"inviteMember"_s);
  m_invite->setIcon(iconNameToData(u"person"_s));
  QPointer<TeamScreen> self(this);
  // The returned task is dropped, not awaited. The coroutine runs on by itself, which is why
  // inviteMember() shows its AppErrors in a snack bar instead of passing them on.
  connect(m_invite, &QAbstractButton::clicked, this, [self] {
    if (self) self->inviteMember();
  });
  headingRow->addWidget(m_invite);
  bodyColumn->addLayout(headingRow);
  m_access = widgets::themedLabel(QString(), tt.bodyMedium, body);
  m_access->setObjectName(u"teamAccess"_s);
  m_access->setWordWrap(true);
  bodyColumn->addWidget(m_access);
  bodyColumn->addSpacing(8);

  // Made without colours; rebuild() sets the outline from the current theme, so it also follows a
  // theme change.
  auto* card = m_card = new widgets::OutlinedBox(QColor(), QColor(), 12, body);
  card->setObjectName(u"memberCard"_s);
  auto* cardBox = new QVBoxLayout(card);
  cardBox->setContentsMargins(1, 1, 1, 1);
  auto* scroll = new QScrollArea(card);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* listHost = new QWidget(scroll);
  listHost->setAutoFillBackground(false);
  m_list = new QVBoxLayout(listHost);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(0);
  scroll->setWidget(listHost);
  cardBox->addWidget(scroll);
  bodyColumn->addWidget(card, 1);
  column->addWidget(body, 1);
  m_stack->addWidget(page);

  // Connected before the first read, because fetchMembers() emits changed before it starts to
  // wait. Loading is true from the start, so the direct rebuild() only brings up the spinner.
  connect(m_state, &TeamScreenState::changed, this, [this] { rebuild(); });
  rebuild();
  m_state->fetchMembers();
}

// The rows' colours come from the theme when drawn: a theme change draws them again.
void TeamScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // m_card is still null early in the constructor. A palette change arriving then is skipped, as
  // rebuild() would use widgets that don't exist yet.
  if (event->type() == QEvent::PaletteChange && m_card) rebuild();
}

void TeamScreen::rebuild() {
  m_stack->setCurrentIndex(m_state->loading() ? 0 : 1);
  // During a read only the visible page changes. Heading and rows keep their old content behind
  // the spinner until the next changed signal with loading off.
  if (m_state->loading()) return;
  const auto& scheme = AppTheme::current(this).scheme;
  m_card->setColors(QColor(), scheme.outlineVariant);
  m_heading->setText(m_state->heading());
  m_invite->setVisible(m_state->canManage());
  // At the limit the button stays visible but can't be pressed: with a limit of 5, four members
  // leave it enabled and five disable it.
  m_invite->setEnabled(!m_state->atLimit());
  m_access->setText(m_state->accessLine());
  QPalette pal = m_access->palette();
  pal.setColor(QPalette::WindowText, scheme.outline);
  // The colour goes on the label alone. Changing the screen's own palette here would send it a
  // PaletteChange and lead back into rebuild().
  m_access->setPalette(pal);

  // takeAt(0) hands out rows, dividers and the closing stretch in turn, then null once the layout
  // is empty. The caller owns each item taken, but deleting an item doesn't delete its widget, so
  // the two are disposed of separately. The stretch has no widget.
  while (QLayoutItem* item = m_list->takeAt(0)) {
    // Hidden at once: the old rows stay until the event loop deletes them.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QWidget* host = m_list->parentWidget();
  const QList<TeamMember>& members = m_state->members();
  for (int i = 0; i < members.size(); ++i) {
    // A divider goes before each row except the first, so three members get two dividers.
    if (i > 0) m_list->addWidget(widgets::themedDivider(host));
    m_list->addWidget(memberRow(members.at(i), host));
  }
  // Takes up the spare height, so that a short list stays at the top of the card. It must be added
  // after the rows.
  m_list->addStretch(1);
}

// Builds one row: avatar, name, role and the buttons the state permits. canRemove() rules out the
// user's own row and canLeave() requires it, so no row gets both buttons, and the owner's row gets
// neither.
QWidget* TeamScreen::memberRow(const TeamMember& member, QWidget* parent) {
  const auto& scheme = AppTheme::current(this).scheme;
  const auto& tt = AppTheme::textTheme();
  auto* row = new QWidget(parent);
  row->setObjectName(u"memberRow"_s);
  const QString profileId = TeamScreenState::profileId(member);
  row->setProperty("profileId", profileId);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, 10, 12, 10);
  line->setSpacing(16);

  auto* avatar = new widgets::NetworkImage(48, widgets::NetworkImage::Shape::Circle, theme::icons::kPerson, row);
  avatar->setObjectName(u"memberAvatar"_s);
  avatar->setFallback(scheme.secondaryContainer, scheme.onSecondaryContainer);
  // A member without a profile or with an empty address counts as having no picture, passed on as
  // nullopt and not as an empty string.
  avatar->setUrl(member.hasProfile && !member.avatarUrl.isEmpty() ? std::optional<QString>(member.avatarUrl)
                                                                 : std::nullopt);
  line->addWidget(avatar);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  auto* name = widgets::themedLabel(TeamScreenState::displayName(member), tt.bodyLarge.withWeight(700), row);
  name->setObjectName(u"memberName"_s);
  nameRow->addWidget(name);
  if (m_state->isSelf(member)) {
    auto* you = widgets::pillLabel(u"Você"_s, tt.labelSmall.withWeight(700), scheme.onPrimaryContainer,
                                   scheme.primaryContainer, row);
    you->setObjectName(u"youPill"_s);
    nameRow->addWidget(you);
  }
  nameRow->addStretch(1);
  texts->addLayout(nameRow);
  const QString& role = member.role;
  auto* roleLabel = widgets::themedLabel(TeamScreenState::roleLabel(role), tt.bodyMedium, row,
                                         role == u"owner"_s ? scheme.primary : scheme.onSurfaceVariant);
  roleLabel->setObjectName(u"memberRole"_s);
  texts->addWidget(roleLabel);
  line->addLayout(texts, 1);

  QPointer<TeamScreen> self(this);
  if (m_state->canRemove(member)) {
    auto* remove = new widgets::IconButton(theme::icons::kDelete, row);
    remove->setObjectName(u"removeMember"_s);
    remove->setColor(QColor::fromRgba(theme::kAuthErrorColor));
    remove->setToolTip(u"Remover Membro"_s);
    remove->setAccessibleName(u"Remover Membro"_s);
    // The id is captured by value. `member` refers into the state's list, which the next
    // successful read replaces while this button may still exist.
    connect(remove, &QAbstractButton::clicked, this, [self, profileId] {
      if (self) self->removeMember(profileId);
    });
    line->addWidget(remove);
  }
  if (m_state->canLeave(member)) {
    auto* leave = new AppButton(u"Sair"_s, AppButton::Variant::Text, row);
    leave->setObjectName(u"leaveWorkspace"_s);
    leave->setIcon(iconNameToData(u"logout"_s));
    leave->setColors(QColor::fromRgba(theme::kLeaveColor));
    connect(leave, &QAbstractButton::clicked, this, [self] {
      if (self) self->leaveWorkspace();
    });
    line->addWidget(leave);
  }
  return row;
}

// Requests an invite code and shows it in a dialog. The button is busy for the length of the
// request and is released both on success and on an AppError.
QCoro::Task<void> TeamScreen::inviteMember() {
  QPointer<TeamScreen> self(this);
  m_invite->setBusy(true);
  try {
    // Copied before the wait, so that done() below closes the key of the workspace the invite was
    // made for, even if the screen has moved to another one meanwhile.
    const QString workspaceId = m_state->workspaceId();
    const QString key = m_inviteKeys.keyFor(workspaceId);
    const QString code = co_await m_state->service()->createInvite(workspaceId, key);
    if (!self) co_return;
    // Reached only once a code has come back. After a failure the key stays pending, so the next
    // try for this workspace can use it again.
    m_inviteKeys.done(workspaceId);
    m_invite->setBusy(false);
    // The checklist counts an invite as the team task done.
    if (OnboardingProvider* onboarding = m_services ? m_services->get<OnboardingProvider>() : nullptr)
      onboarding->refresh();
    showInviteDialog(code);
  } catch (const AppError& e) {
    if (!self) co_return;
    m_invite->setBusy(false);
    // std::current_exception() gives the caught error only inside the handler, so this call can't
    // be moved out of the catch block.
    widgets::showSnackBar(this, backend::createFailureText(u"Erro ao gerar convite: "_s, std::current_exception()));
  }
}

void TeamScreen::showInviteDialog(const QString& code) {
  const auto& scheme = AppTheme::current(this).scheme;
  const auto& tt = AppTheme::textTheme();
  auto* dialog = new widgets::AppDialog(u"Convidar membro"_s);
  dialog->setObjectName(u"InviteDialog"_s);
  dialog->setPreferredWidth(440);
  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* text = widgets::themedLabel(
      u"Compartilhe este código de 8 caracteres (uso único — vale para uma pessoa). O convidado deve inseri-lo de uma "
      "destas formas:\n• ao fazer login ou criar a conta;\n• na opção \"Entrar em Equipe\";\n• ou pelas "
      "Configurações do app."_s,
      tt.bodyMedium, body);
  text->setObjectName(u"inviteText"_s);
  text->setWordWrap(true);
  column->addWidget(text);
  auto* box = new widgets::OutlinedBox(AppTheme::withOpacity(scheme.primary, 0.08), QColor(), 12, body);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(16, 16, 16, 16);
  auto* codeLabel = new QLabel(code, box);
  codeLabel->setObjectName(u"inviteCode"_s);
  QFont codeFont = tt.headlineMedium.withWeight(700).font();
  codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 6);
  codeLabel->setFont(codeFont);
  codeLabel->setAlignment(Qt::AlignCenter);
  codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  boxLayout->addWidget(codeLabel);
  column->addWidget(box);
  dialog->setBody(body);

  // Copying keeps the dialog open; only "Fechar" closes it.
  auto* copy = dialog->addAction(u"Copiar Código"_s, 0);
  copy->setObjectName(u"copyInviteCode"_s);
  copy->setIcon(iconNameToData(u"copy"_s));
  // Must come before the connect below. It cuts the links from this button's click to the dialog,
  // and the new lambda has the dialog as its context, so in the reverse order it would be cut too.
  QObject::disconnect(copy, &QAbstractButton::clicked, dialog, nullptr);
  QPointer<TeamScreen> self(this);
  connect(copy, &QAbstractButton::clicked, dialog, [self, code] {
    // The code is held by value, so copying works even when the screen is gone; only the snack bar
    // needs the screen.
    QGuiApplication::clipboard()->setText(code);
    if (self) widgets::showSnackBar(self, u"Código copiado!"_s);
  });
  auto* close = dialog->addAction(u"Fechar"_s, 1, true);
  close->setObjectName(u"closeInvite"_s);
  widgets::ModalHost::open(this, dialog, true);
}

// The parameters are taken by value because a coroutine keeps such copies in its own frame, while
// references could dangle during the wait for an answer.
QCoro::Task<bool> TeamScreen::confirm(QString title, QString text, QString action, QColor colour) {
  auto* dialog = new widgets::AppDialog(title);
  dialog->setObjectName(u"TeamConfirm"_s);
  dialog->setMessage(text);
  dialog->addAction(u"Cancelar"_s, 0);
  AppButton* yes = dialog->addAction(action, 1, true);
  yes->setObjectName(u"confirmAction"_s);
  yes->setColors(theme::inkOnFill(colour), colour);
  const auto choice = co_await widgets::showAppDialog(this, dialog);
  // Only the action button, added with the value 1, means yes. "Cancelar" gives 0, and a result
  // other than 1 counts as no.
  co_return choice == 1;
}

// Takes its own copy of the id: a refresh can replace the rows while the question is open, and the
// clicked button's lambda goes with its row.
QCoro::Task<void> TeamScreen::removeMember(QString profileId) {
  QPointer<TeamScreen> self(this);
  // Arguments are named first: GCC 12 mishandles temporaries inside a co_await expression.
  const QString title = u"Remover Membro"_s, text = u"Tem certeza que deseja remover este usuário da empresa?"_s,
                action = u"Remover"_s;
  const QColor colour = AppTheme::current(this).scheme.error;
  const bool yes = co_await confirm(title, text, action, colour);
  if (!self || !yes) co_return;
  try {
    const QString workspaceId = m_state->workspaceId();
    co_await m_state->service()->removeMember(workspaceId, profileId);
    if (!self) co_return;
    // Not awaited, so the message appears while the list is still being read. This read isn't
    // quiet and shows the spinner.
    m_state->fetchMembers();
    widgets::showSnackBar(this, u"Usuário removido."_s);
  } catch (const AppError& e) {
    // The list isn't read again after a failure, so the member's row stays.
    if (self) widgets::showSnackBar(this, u"Erro ao remover: "_s + errorText(e));
  }
}

QCoro::Task<void> TeamScreen::leaveWorkspace() {
  QPointer<TeamScreen> self(this);
  const QString title = u"Sair do Workspace"_s,
                text =
                    u"Você tem certeza que deseja sair desta empresa? Você perderá o acesso aos dados "
                    "imediatamente."_s,
                action = u"Sim, Sair"_s;
  const QColor colour = QColor::fromRgba(theme::kLeaveColor);
  const bool yes = co_await confirm(title, text, action, colour);
  if (!self || !yes) co_return;
  try {
    const QString workspaceId = m_state->workspaceId(), userId = m_state->userId();
    // Leaving is the same service call as a removal, made with the user's own id.
    co_await m_state->service()->removeMember(workspaceId, userId);
    if (!self) co_return;
    widgets::showSnackBar(this, u"Você saiu da empresa."_s);
    // Called last, since the reload may move the app away from this screen. The test is needed
    // because calling an empty std::function throws.
    if (m_onReload) m_onReload();
  } catch (const AppError& e) {
    if (self) widgets::showSnackBar(this, u"Erro ao sair: "_s + errorText(e));
  }
}

}  // namespace brivanta::screens
