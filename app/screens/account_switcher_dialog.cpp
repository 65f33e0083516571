/*
 * Shows the saved accounts in a modal dialog and passes clicks to AccountSwitcherState, which
 * answers through signals. Its changed signal rebuilds the list when the listed data differs and
 * then applies the busy state; the other signals close the dialog, show a message, open the
 * sign-in page or restart the app root. The m_shown members remember what the list was last built
 * from. Loading starts only after the constructor has connected these signals, so its results
 * reach the list.
 */
#include "screens/account_switcher_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "screens/account_switcher_state.h"
#include "screens/auth_page.h"
#include "screens/login_screen.h"
#include "screens/app_root.h"
#include "services/account/account_switch_service.h"
#include "services/app_services.h"
#include "services/account/saved_accounts_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/glyph_circle.h"
#include "widgets/navigator.h"
#include "widgets/network_image.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"

namespace brivanta::screens {

using theme::AppTheme;

namespace {

// The layer over a busy dialog: the dialog's surface at 85 % with a spinner, taking every click.
class BusyLayer : public QWidget {
 public:
  explicit BusyLayer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("switcherBusyLayer"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new widgets::Spinner(this, 32), 0, Qt::AlignCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::withOpacity(AppTheme::current(this).components.dialogBackground, 0.85));
    p.drawRoundedRect(QRectF(rect()), 20, 20);
  }
  // An accepted mouse event is not passed on to the parent widget, so clicks on the layer stop
  // here.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

// The search starts at the widget itself and climbs its parents; null means that it is not inside
// an AppRoot.
AppRoot* rootOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* app = qobject_cast<AppRoot*>(w)) return app;
  return nullptr;
}

}  // namespace

QSize SwitcherRow::sizeHint() const {
  const QSize hint = layout() ? layout()->sizeHint() : QSize(200, 56);
  // 56 is a floor, not a fixed height: a layout asking for 48 gets 56, one asking for 60 keeps 60.
  return QSize(hint.width(), qMax(hint.height(), 56));
}

void SwitcherRow::enterEvent(QEnterEvent* e) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(e);
}

void SwitcherRow::leaveEvent(QEvent* e) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void SwitcherRow::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moved in by half a pixel so that the one-pixel outline falls on whole pixels and is not cut
  // off at the widget's edge.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The account in use keeps its own tint even under the mouse. Other rows show the hover tint for
  // keyboard focus as well, but not while disabled, as they are during a busy spell.
  if (m_current) {
    p.setPen(QPen(AppTheme::withOpacity(t.scheme.primary, 0.40), 1));
    p.setBrush(AppTheme::withOpacity(t.scheme.primaryContainer, 0.35));
    p.drawRoundedRect(r, 12, 12);
  } else if ((m_hovered || hasFocus()) && isEnabled()) {
    p.setPen(Qt::NoPen);
    p.setBrush(t.components.hover);
    p.drawRoundedRect(r, 12, 12);
  }
}

AccountSwitcherDialog* AccountSwitcherDialog::open(QWidget* anchor, AppServices* services, const QString& currentEmail,
                                                   const QString& currentFullName) {
  // Checked before anything is created, so a null argument leaves nothing to free. The new state
  // then belongs to the other overload.
  if (!anchor || !services) return nullptr;
  auto* switcher = AppServices::create<AccountSwitchService>(services, services->savedAccounts());
  auto* state = new AccountSwitcherState(services->savedAccounts(), switcher, currentEmail, currentFullName);
  return open(anchor, state);
}

// Takes ownership of `state` on every path: it is deleted here when there is no anchor, otherwise
// the dialog's constructor makes it a child of the dialog.
AccountSwitcherDialog* AccountSwitcherDialog::open(QWidget* anchor, AccountSwitcherState* state) {
  if (!anchor || !state) {
    delete state;
    return nullptr;
  }
  AppRoot* app = rootOf(anchor);
  // The app root's navigator comes first; the one found from the anchor serves when the anchor
  // lies outside an AppRoot.
  auto* dialog = new AccountSwitcherDialog(state, app, app ? app->navigator() : widgets::Navigator::of(anchor));
  widgets::ModalHost::open(anchor, dialog, true);
  state->loadAccounts();
  return dialog;
}

AccountSwitcherDialog::AccountSwitcherDialog(AccountSwitcherState* state, AppRoot* app, widgets::Navigator* navigator)
    : widgets::AppDialog(QString()), m_state(state), m_app(app), m_navigator(navigator) {
  setObjectName(QStringLiteral("AccountSwitcherDialog"));
  // From here the state lives exactly as long as its dialog unless deleted earlier, so callers
  // must not delete it after open().
  state->setParent(this);
  setPreferredWidth(kWidth);
  setMaxHeightFraction(0.8);
  setRadius(20);
  setContentMargins(QMargins(20, 16, 20, 16));

  const widgets::DialogBody b = widgets::headedDialogBody(this, QStringLiteral("Suas contas"),
                                                          AppTheme::textTheme().titleLarge.withWeight(700).font(), 8);
  QWidget* body = b.widget;
  QVBoxLayout* column = b.column;
  m_close = b.close;

  m_listHolder = new QWidget;
  m_list = new QVBoxLayout(m_listHolder);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(4);
  auto* scroll = new widgets::DialogScrollArea(m_listHolder, body);
  scroll->setObjectName(QStringLiteral("switcherList"));
  // The list takes the spare height and scrolls, so the two action rows below it stay in view
  // however many accounts there are.
  column->addWidget(scroll, 1);

  auto* divider = new QFrame(body);
  divider->setFrameShape(QFrame::HLine);
  divider->setForegroundRole(QPalette::Mid);
  column->addWidget(divider);
  m_addRow = actionRow(theme::icons::kAdd, QStringLiteral("Entrar em outra conta"), false);
  m_addRow->setObjectName(QStringLiteral("addAccountRow"));
  connect(m_addRow, &QAbstractButton::clicked, this, [this] { m_state->addAnotherAccount(); });
  column->addWidget(m_addRow);
  m_signOutRow = actionRow(theme::icons::kLogout, m_state->signOutLabel(), true);
  m_signOutRow->setObjectName(QStringLiteral("signOutRow"));
  connect(m_signOutRow, &QAbstractButton::clicked, this, [this] { m_state->signOut(); });
  column->addWidget(m_signOutRow);
  setBody(body);

  // A child of the dialog and in no layout, so that it can cover everything; applyBusy and
  // resizeEvent have to set its geometry by hand.
  m_busyLayer = new BusyLayer(this);
  m_busyLayer->hide();

  // One signal stands for any change of state. Comparing with the m_shown copies keeps the rows in
  // place, with their focus, when only the busy flag changed. applyBusy comes after the rebuild
  // because new rows start enabled and must be disabled too if the state is busy.
  connect(m_state, &AccountSwitcherState::changed, this, [this] {
    if (m_state->loading() != m_shownLoading || m_state->accounts() != m_shownAccounts ||
        m_state->loadError() != m_shownError)
      rebuildList();
    applyBusy();
  });
  connect(m_state, &AccountSwitcherState::closeRequested, this, [this] { done(1); });
  connect(m_state, &AccountSwitcherState::snackRequested, this,
          [this](const QString& text) { widgets::showSnackBar(this, text, 5000); });
  connect(m_state, &AccountSwitcherState::errorRequested, this, &AccountSwitcherDialog::showError);
  // Without a navigator the request does nothing.
  connect(m_state, &AccountSwitcherState::signInRequested, this, [nav = m_navigator] {
    // A full page over the main layout; a sign-in closes it and the gate shows the new user.
    if (nav) nav->push(new LoginScreen);
  });
  connect(m_state, &AccountSwitcherState::restartRequested, this, [this] {
    // Copied to a local first, because closing may destroy this dialog and its members with it.
    // The QPointer turns null if the root itself goes away in the meantime.
    QPointer<AppRoot> app = m_app;
    done(1);
    if (app) app->restartAtGate();
  });
  // Gives the list its first content and the m_shown copies their starting values, before open()
  // asks for the accounts.
  rebuildList();
}

SwitcherRow* AccountSwitcherDialog::actionRow(char32_t glyph, const QString& text, bool danger) {
  auto* row = new SwitcherRow(this);
  row->setCursor(Qt::PointingHandCursor);
  row->setAccessibleName(text);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(10, 6, 10, 6);
  h->setSpacing(12);
  // The colours are given as a function of the scheme, not as fixed values: the error pair for a
  // dangerous action, a neutral pair otherwise.
  h->addWidget(new widgets::ThemedGlyphCircle(
      glyph, 44, 20,
      [danger](const theme::ColorScheme& s) {
        return danger ? std::pair(s.errorContainer, s.error) : std::pair(s.surfaceContainerHighest, s.onSurfaceVariant);
      },
      row));
  auto* label = new QLabel(text, row);
  // rebuildList finds the sign-out row's label by this name to colour it; renaming it here alone
  // would silently drop that colour.
  label->setObjectName(QStringLiteral("rowLabel"));
  label->setFont(AppTheme::textTheme().bodyLarge.withWeight(600).font());
  h->addWidget(label, 1);
  return row;
}

SwitcherRow* AccountSwitcherDialog::accountRow(const SavedAccount& account) {
  const bool current = m_state->isCurrent(account);
  auto* row = new SwitcherRow(m_listHolder);
  row->setObjectName(QStringLiteral("accountRow"));
  row->setCurrent(current);
  row->setCursor(Qt::PointingHandCursor);
  // Whose account it is, its address and whether it is the one in use, as the row shows them.
  row->setAccessibleName(QStringLiteral("Conta de %1 (%2)").arg(account.name, account.email));
  row->setAccessibleDescription(current ? QStringLiteral("Conta em uso") : QStringLiteral("Trocar para esta conta"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(10, 8, 6, 8);
  h->setSpacing(12);
  auto* avatar = new widgets::NetworkImage(44, widgets::NetworkImage::Shape::Circle, theme::icons::kPerson, row);
  avatar->setFallbackRoles(&theme::ColorScheme::surfaceContainerHighest, &theme::ColorScheme::onSurfaceVariant);
  avatar->setUrl(account.avatarUrl);
  h->addWidget(avatar);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* name = new QLabel(account.name, row);
  name->setObjectName(QStringLiteral("accountName"));
  QFont nameFont = AppTheme::textTheme().bodyLarge.font();
  nameFont.setPixelSize(15);
  nameFont.setWeight(current ? QFont::Bold : QFont::DemiBold);
  name->setFont(nameFont);
  auto* email = new QLabel(account.email, row);
  email->setObjectName(QStringLiteral("accountEmail"));
  QFont emailFont = AppTheme::textTheme().bodySmall.font();
  emailFont.setPixelSize(13);
  email->setFont(emailFont);
  email->setForegroundRole(QPalette::Dark);
  texts->addWidget(name);
  texts->addWidget(email);
  h->addLayout(texts, 1);
  // The account in use gets a check mark in place of the remove button, so this list offers no way
  // to remove it.
  if (current) {
    auto* check = theme::decorativeIcon(theme::icons::kCheckCircle, 22, row);
    check->setObjectName(QStringLiteral("currentCheck"));
    check->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current(this).scheme.primary.name()));
    h->addWidget(check);
  } else {
    auto* remove = new widgets::IconButton(theme::icons::kClose, row, 18);
    remove->setObjectName(QStringLiteral("removeAccountButton"));
    remove->setToolTip(QStringLiteral("Remover conta do dispositivo"));
    remove->setAccessibleName(QStringLiteral("Remover conta do dispositivo"));
    // The button handles its own click, so removing an account does not also trigger the row's
    // switch. The address is captured by value because the row can outlast the `account`
    // reference.
    connect(remove, &QAbstractButton::clicked, this, [this, email = account.email] { m_state->removeAccount(email); });
    h->addWidget(remove);
    widgets::nameByRow(row, account.email);
  }
  // Captures a copy, since the reference is only good during the rebuild. The row of the account
  // in use is connected as well, so switchAccount has to cope with being given the current
  // account.
  connect(row, &QAbstractButton::clicked, this, [this, account] { m_state->switchAccount(account); });
  return row;
}

// Replaces the whole content of the list. m_rows is emptied along with the layout, so that
// applyBusy reaches only the rows built below and no pointers from an earlier list.
void AccountSwitcherDialog::rebuildList() {
  clearLayout(m_list);
  m_rows.clear();
  m_shownLoading = m_state->loading();
  m_shownAccounts = m_state->accounts();
  m_shownError = m_state->loadError();
  // Loading hides an error, and an error hides the accounts, so just one of the three is shown.
  // With no accounts and no error the list stays empty.
  if (m_state->loading()) {
    auto* spinner = new widgets::Spinner(m_listHolder, 28);
    spinner->setObjectName(QStringLiteral("switcherLoading"));
    spinner->setAccessibleName(QStringLiteral("Carregando contas"));
    m_list->addWidget(spinner, 0, Qt::AlignHCenter);
  } else if (!m_state->loadError().isEmpty()) {
    auto* error = new QLabel(m_state->loadError(), m_listHolder);
    error->setObjectName(QStringLiteral("switcherLoadError"));
    error->setWordWrap(true);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    error->setFont(AppTheme::textTheme().bodyMedium.font());
    error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current(this).scheme.error.name()));
    m_list->addWidget(error);
  } else {
    for (const SavedAccount& account : m_state->accounts()) {
      SwitcherRow* row = accountRow(account);
      m_rows.append(row);
      m_list->addWidget(row);
    }
  }
  // Repeated at each rebuild, so the label takes the error colour of the theme then in force.
  if (auto* label = m_signOutRow->findChild<QLabel*>(QStringLiteral("rowLabel")))
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current(this).scheme.error.name()));
  // New children of a shown dialog appear a turn later; shown now, they count in its size.
  for (QWidget* w : m_listHolder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
  // Measured again once the new rows have been laid out.
  QTimer::singleShot(0, this, [this] {
    // The constructor's rebuild runs before the dialog is handed to its host, but this runs from
    // the event loop, by which time open() has normally done so. With any other parent the cast
    // gives null and no refit happens. The timer is tied to the dialog and is dropped if the
    // dialog goes first.
    if (auto* host = qobject_cast<widgets::ModalHost*>(parentWidget())) host->refit();
  });
}

// Locks or frees the whole dialog according to the state. The controls are disabled in addition to
// being covered, because the layer stops only the mouse and the keyboard could still reach them.
// Closing is blocked for the same time.
void AccountSwitcherDialog::applyBusy() {
  const bool busy = m_state->busy();
  setDismissible(!busy);
  m_close->setEnabled(!busy);
  m_addRow->setEnabled(!busy);
  m_signOutRow->setEnabled(!busy);
  for (SwitcherRow* row : m_rows) row->setEnabled(!busy);
  m_busyLayer->setGeometry(rect());
  m_busyLayer->setVisible(busy);
  // Raised each time, since a sibling added after the layer would otherwise be drawn over it and
  // take clicks.
  if (busy) m_busyLayer->raise();
}

void AccountSwitcherDialog::resizeEvent(QResizeEvent* event) {
  widgets::AppDialog::resizeEvent(event);
  // Follows the new size even while hidden, so the layer still covers the dialog when a refit
  // happens during a busy spell.
  m_busyLayer->setGeometry(rect());
}

// Opens a second dialog with this one as its anchor and leaves the switcher open, so the user can
// choose again after reading the message.
void AccountSwitcherDialog::showError(const QString& text) {
  auto* alert = new widgets::AppDialog(QStringLiteral("Não foi possível concluir"));
  alert->setObjectName(QStringLiteral("switchErrorAlert"));
  auto* message = new QLabel(text, alert);
  message->setObjectName(QStringLiteral("switchErrorText"));
  message->setWordWrap(true);
  // Selectable so that the error text can be copied.
  message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  message->setFont(AppTheme::textTheme().bodyMedium.font());
  alert->setBody(message);
  alert->addAction(QStringLiteral("OK"), 1, true);
  widgets::ModalHost::open(this, alert, true);
}

}  // namespace brivanta::screens
