/*
 * Shows the sign-in page: a dark branding panel beside an area that holds either the login form or
 * the sign-up form, between a server notice and a link to the server settings. LoginScreen
 * measures the width and passes it to the form, whose relayout() moves the widgets named by its
 * lists into a newly built frame. On submit, a form validates its fields and awaits a LoginState
 * made at first use. That object's signals drive the busy button and the error bars, and a failure
 * also probes the server again. A result that signed the user in ends in leaveSignedIn(), which
 * may close the page.
 */
#include "screens/login_screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>


#include "password_rules.h"
#include "screens/forgot_password_screen.h"
#include "screens/login_state.h"
#include "screens/server_setting_screen.h"
#include "screens/server_setting_state.h"
#include "screens/startup_probe.h"
#include "services/app_services.h"
#include "services/account/auth_service.h"
#include "services/build_settings.h"
#include "services/server_check.h"
#include "services/link_opener.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"
#include "widgets/toggles.h"
#include "widgets/wrapping_label.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

namespace {
// After a refused request: perhaps the backend went away, and the sign-in page's notice says so
// and where to set another.
void recheckServerOf(QWidget* form) {
  // The search starts above the form and stops at the nearest LoginScreen; a form placed anywhere
  // else leaves without a probe.
  for (QWidget* w = form->parentWidget(); w; w = w->parentWidget())
    if (auto* screen = qobject_cast<LoginScreen*>(w)) {
      screen->recheckServer();
      return;
    }
}
}  // namespace

// Shared by both forms as the e-mail validator, where an empty result means valid. It asks only
// for some text and an '@': "ana" is refused, while " a@b " passes here and is trimmed by the form
// before it is sent.
QString emailError(const QString& text) {
  if (text.trimmed().isEmpty()) return QStringLiteral("Informe seu e-mail.");
  if (!text.contains(QLatin1Char('@'))) return QStringLiteral("E-mail inválido.");
  return QString();
}

using theme::AppTheme;
using widgets::AppButton;
using widgets::CheckBox;
using widgets::InputField;

namespace {

constexpr QRgb kBrandDark = theme::brand::kPanel;
const QString kLockup = QStringLiteral("Brivanta_LockupPrincipal_White.svg");

// The product's white lockup, drawn from the SVG asset at a given height.
class Lockup : public QWidget {
 public:
  // The width follows from the drawing's own proportions. When the SVG does not load, 240 by 64
  // stands in, so a height of 36 gives 240 * 36 / 64 = 135 pixels.
  Lockup(int height, QWidget* parent) : QWidget(parent), m_renderer(theme::assetPath(kLockup)) {
    const QSizeF natural = m_renderer.isValid() ? QSizeF(m_renderer.defaultSize()) : QSizeF(240, 64);
    setFixedSize(qRound(natural.width() * height / natural.height()), height);
    setAccessibleName(QStringLiteral("Brivanta"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (m_renderer.isValid()) {
      m_renderer.render(&p, QRectF(rect()));
      return;
    }
    // Without a usable SVG the name is written as text inside the same fixed rectangle, so the
    // layouts around it do not change.
    p.setPen(QColor::fromRgba(theme::brand::kOnPanel));
    p.setFont(AppTheme::textTheme().headlineMedium.font());
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Brivanta"));
  }

 private:
  QSvgRenderer m_renderer;
};

// Fills itself with the brand colour on both themes. The hairline on the right is asked for by the
// side panel only; the narrow layout's strip leaves it off.
class DarkPanel : public QWidget {
 public:
  explicit DarkPanel(QWidget* parent, bool edge = false) : QWidget(parent), m_edge(edge) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kBrandDark));
    // On the dark theme the page has the panel's colour: a hairline keeps them apart.
    if (m_edge && AppTheme::current(this).isDark())
      p.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(theme::brand::kPanelEdge));
  }

 private:
  bool m_edge;
};

// The dark panel beside the form in the wide layout.
QWidget* brandingPanel(QWidget* parent) {
  auto* panel = new DarkPanel(parent, true);
  panel->setObjectName(QStringLiteral("_BrandingPanel"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(56, 48, 56, 56);
  column->setSpacing(0);
  column->addWidget(new Lockup(36, panel), 0, Qt::AlignLeft);
  // The stretch takes the spare height, which keeps the lockup at the top and pushes the headline
  // and the three rows to the bottom.
  column->addStretch(1);
  auto* headline = new widgets::WrappingLabel(QStringLiteral("Gestão inteligente\npara o seu negócio."), panel);
  headline->setFont(AppTheme::textTheme().displaySmall.font());
  headline->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(theme::brand::kOnPanel).name()));
  column->addWidget(headline);
  column->addSpacing(32);
  const QList<std::pair<char32_t, QString>> rows = {
      {theme::icons::kGroup, QStringLiteral("Clientes, documentos e finanças em um só lugar")},
      {theme::icons::kLock, QStringLiteral("Acesso seguro em qualquer dispositivo")},
      {theme::icons::kShowChart, QStringLiteral("Relatórios e dashboards em tempo real")}};
  for (const auto& [glyph, text] : rows) {
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* icon = theme::decorativeIcon(glyph, 18, panel);
    icon->setFixedSize(36, 36);
    // The tile colour is written with HexArgb because the plain name() drops the alpha channel;
    // the muted text colour below needs the same.
    icon->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px;")
                            .arg(QColor::fromRgba(theme::brand::kOnPanel).name(),
                                 QColor::fromRgba(theme::brand::kPanelTile).name(QColor::HexArgb)));
    row->addWidget(icon);
    auto* label = new widgets::WrappingLabel(text, panel);
    label->setFont(AppTheme::textTheme().bodyMedium.font());
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(theme::brand::kOnPanelMuted).name(QColor::HexArgb)));
    row->addWidget(label, 1);
    column->addLayout(row);
    column->addSpacing(14);
  }
  return panel;
}

// The dark strip with the lockup at the top of each form in the narrow layout.
QWidget* mobileAuthHeader(QWidget* parent) {
  auto* strip = new DarkPanel(parent);
  strip->setObjectName(QStringLiteral("_MobileAuthHeader"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(24, 18, 24, 18);
  row->addWidget(new Lockup(28, strip), 0, Qt::AlignLeft | Qt::AlignVCenter);
  row->addStretch(1);
  return strip;
}

// A bottom bar separated from the scrolling fields by a thin top border.
class BottomBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The border is painted over the surface fill as the top pixel row, so the order of the two
  // fills matters. The dark theme takes the outline colour, the light one its variant.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto& s = AppTheme::current(this).scheme;
    p.fillRect(rect(), s.surface);
    p.fillRect(QRect(0, 0, width(), 1), s.dark ? s.outline : s.outlineVariant);
  }
};

// Wraps content so that it scrolls vertically and otherwise follows the width of the viewport. The
// area takes ownership of the content, which is why callers may create it without a parent.
QScrollArea* scrollArea(QWidget* parent, QWidget* content) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);
  area->viewport()->setAutoFillBackground(false);
  // This has to come after setWidget(), which turns the content's background filling on; done
  // earlier, it would be undone and the page's own colour would be covered.
  content->setAutoFillBackground(false);
  return area;
}

// The window or page in which snack bars of this screen appear, also after the gate has
// replaced the screen.
QPointer<QWidget> overlayFor(QWidget* w) { return QPointer<QWidget>(widgets::overlayHostFor(w)); }

// After a sign-in or a sign-up that signed in: tells when the account could not be kept for
// switching, and takes the page away when it was pushed over the app (another account added
// from the switcher); at the gate, the gate moves on by itself.
void leaveSignedIn(QPointer<QWidget> form, QPointer<QWidget> overlay, LoginState::SignInResult result) {
  // The warning goes to the overlay and not to the form, since the form may already have been
  // destroyed when the sign-in completes. Both pointers are therefore tested separately.
  if (result == LoginState::SignInResult::SavedNowhere && overlay) {
    // The user is signed in; only the saved entry for switching accounts is missing.
    widgets::showErrorSnackBar(overlay,
                               QStringLiteral("Você entrou, mas não foi possível salvar a conta neste computador."));
  }
  if (!form) return;
  auto* nav = widgets::Navigator::of(form);
  QWidget* page = form->window();
  // The walk does not stop at the first match, so the outermost ancestor that canPop() accepts
  // becomes the page. If there is none, the window stays the candidate and the test below decides.
  for (QWidget* w = form; w; w = w->parentWidget())
    if (nav && nav->canPop(w)) page = w;
  if (nav && nav->canPop(page)) nav->pop();
}

}  // namespace

// ---- LoginScreen ----

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LoginScreen"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_branding = brandingPanel(this);
  // The stretch factors share the width 5 to 4: of 900 pixels the panel gets 500 and the form area
  // 400. With the panel hidden, the form area takes the whole row.
  row->addWidget(m_branding, 5);
  m_formArea = new QWidget(this);
  m_formAreaLayout = new QVBoxLayout(m_formArea);
  m_formAreaLayout->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_formArea, 4);

  // Over the form: the notice that nothing answers at the backend's address. Under it: the
  // way to the "Servidor" page. The form comes and goes between them.
  const auto& scheme = AppTheme::current(this).scheme;
  m_notice = new QWidget(m_formArea);
  m_notice->setObjectName(QStringLiteral("serverNotice"));
  m_notice->setAttribute(Qt::WA_StyledBackground);
  m_notice->setStyleSheet(QStringLiteral("#serverNotice { background: %1; border-radius: 8px; } QLabel { color: %2; }")
                              .arg(scheme.errorContainer.name(), scheme.onErrorContainer.name()));
  auto* noticeRow = new QHBoxLayout(m_notice);
  noticeRow->setContentsMargins(16, 12, 12, 12);
  m_noticeText = new QLabel(m_notice);
  m_noticeText->setObjectName(QStringLiteral("serverNoticeText"));
  m_noticeText->setWordWrap(true);
  m_noticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  noticeRow->addWidget(m_noticeText, 1);
  auto* noticeButton = new AppButton(QStringLiteral("Servidor"), AppButton::Variant::Outlined, m_notice);
  noticeButton->setObjectName(QStringLiteral("serverNoticeButton"));
  noticeRow->addWidget(noticeButton, 0, Qt::AlignVCenter);
  connect(noticeButton, &QAbstractButton::clicked, this, &LoginScreen::openServerSetting);
  // The notice stays hidden until a probe reports through the connection below.
  m_notice->hide();
  auto* noticeMargin = new QVBoxLayout;
  noticeMargin->setContentsMargins(16, 16, 16, 0);
  noticeMargin->addWidget(m_notice);
  m_formAreaLayout->addLayout(noticeMargin);
  auto* linkRow = new QHBoxLayout;
  linkRow->setContentsMargins(0, 0, 16, 8);
  linkRow->addStretch(1);
  m_serverLink = new AppButton(QStringLiteral("Servidor"), AppButton::Variant::Text, m_formArea);
  m_serverLink->setObjectName(QStringLiteral("serverSettingLink"));
  m_serverLink->setIcon(theme::icons::kSettings);
  m_serverLink->setCompact(true);
  linkRow->addWidget(m_serverLink);
  m_formAreaLayout->addLayout(linkRow);
  connect(m_serverLink, &QAbstractButton::clicked, this, &LoginScreen::openServerSetting);

  m_serverNotice = new ServerNoticeState(this);
  // The notice follows the state in both directions: a later probe that finds the server hides it
  // again.
  connect(m_serverNotice, &ServerNoticeState::changed, this, [this] {
    m_noticeText->setText(m_serverNotice->message());
    m_notice->setVisible(m_serverNotice->unreachable());
  });
  // The panel follows the width from the start; the form is laid out at the first resize,
  // when the width is known: built here for the size of a widget not yet placed, it would be
  // built a second time for the window's.
  m_wide = width() > kLoginWideAbove;
  m_branding->setVisible(m_wide);
  showForm(false);
}

// The layout is redone only when the width crosses kLoginWideAbove, or when none has been applied
// yet; other resizes leave the form's frame alone. A width of exactly kLoginWideAbove counts as
// narrow.
void LoginScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = event->size().width() > kLoginWideAbove;
  if (wide != m_wide || !m_layoutApplied) {
    m_wide = wide;
    applyLayout();
  }
}

// Runs once when the screen is first shown and again after a form reports a failed request. The
// result arrives later through the notice state's changed signal.
void LoginScreen::recheckServer() {
  // The backend the client of this window uses; the build's setting when there is none.
  const BackendAddress backend = backendAddressOf(AppServices::of(this));
  m_serverNotice->probe(backend.url, backend.key);
}

void LoginScreen::openServerSetting() {
  // The page is given the address in use now, read at the click and not when the button was made.
  // Outside a Navigator the click does nothing.
  if (auto* nav = widgets::Navigator::of(this)) nav->push(new ServerSettingScreen(backendAddressOf(AppServices::of(this))));
}

void LoginScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag limits the automatic probe to the first showing; returning from another page does not
  // start one.
  if (!m_serverChecked) {
    m_serverChecked = true;
    recheckServer();
  }
  // Covers a screen that is shown before any resize event has laid out the form; without it the
  // form would have no frame to show.
  if (!m_layoutApplied) {
    m_wide = width() > kLoginWideAbove;
    applyLayout();
  }
  // Shown anew (a start, a sign-out, a return from another page): typing goes to the form's
  // first field, not to whatever the page that went away left focused. Deferred, so that the
  // page that was replaced has handed its focus on first.
  QTimer::singleShot(0, this, [this] {
    // By the time the timer fires the form may have been replaced or the screen hidden again, so
    // both are checked anew.
    if (!m_form || !isVisible()) return;
    const QWidget* focused = QApplication::focusWidget();
    // A text field of this form that already has the focus keeps it. Focus on one of the form's
    // buttons does not count, and moves to the e-mail field through the form's focus proxy.
    if (!focused || !m_form->isAncestorOf(focused) || !qobject_cast<const QLineEdit*>(focused))
      m_form->setFocus(Qt::OtherFocusReason);
  });
}

void LoginScreen::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // The start-up benchmark and the package test wait for this: the sign-in screen has been
  // painted and the window's frame flushed.
  reportPagePainted(this, "login");
}

void LoginScreen::applyLayout() {
  // From here on showForm() lays out a new form itself; before this flag is set it leaves that to
  // the first resize or showing.
  m_layoutApplied = true;
  m_branding->setVisible(m_wide);
  if (auto* form = qobject_cast<AuthFormBase*>(m_form.data())) form->setWide(m_wide);
}

void LoginScreen::switchToSignUp() { showForm(true); }
void LoginScreen::switchToLogin() { showForm(false); }

// Replaces the form in the area; typed text is not carried over, since a new form is built each
// time. The callbacks given to the forms lead back here through switchToLogin() and
// switchToSignUp(), and may hold this screen because the form is its descendant.
void LoginScreen::showForm(bool signUp) {
  m_signUpShown = signUp;
  if (m_form) {
    m_formAreaLayout->removeWidget(m_form);
    // The call usually comes from a click on a button inside the old form, so that form must
    // outlive the handler; deleting it at once would destroy the sender while its signal is still
    // being delivered.
    m_form->deleteLater();
  }
  AuthFormBase* form = signUp ? static_cast<AuthFormBase*>(new SignUpForm([this] { switchToLogin(); }, m_formArea))
                              : static_cast<AuthFormBase*>(new LoginForm([this] { switchToSignUp(); }, m_formArea));
  // The form gets its width before it is shown, so its frame is built once and in the right shape.
  if (m_layoutApplied) form->setWide(m_wide);
  m_form = form;
  // Index 1 lies between the notice's layout at 0 and the row with the server link. Removing the
  // old form first keeps these positions the same at every switch.
  m_formAreaLayout->insertWidget(1, form);
  // The server link comes after the form for Tab, as it is read: the first Tab from nowhere
  // goes to the form's first field, not to "Servidor".
  QWidget::setTabOrder(form, m_serverLink);
  // Hidden, the screen shows the form with itself; styling it now would only be redone when
  // the form is laid out at the first resize.
  if (isVisible()) form->show();
  // The first form appears without animation; only a switch on a visible, laid out screen fades
  // the new one in.
  if (m_layoutApplied && isVisible()) {
    // The forms cross-fade.
    auto* effect = new QGraphicsOpacityEffect(form);
    form->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", form);
    fade->setDuration(220);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The effect is taken off once the fade is done, so that the form is painted directly again
    // and not through an effect. The form as context object cancels this if it is destroyed
    // midway.
    connect(fade, &QPropertyAnimation::finished, form, [form] { form->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  // The focus proxy set by each form passes this on to its e-mail field.
  form->setFocus();
}

// ---- AuthFormBase ----

AuthFormBase::AuthFormBase(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // A hidden parent for the widgets that the current layout does not place. They keep their state
  // there and cannot show up by accident.
  m_holder = new QWidget(this);
  m_holder->hide();
}

// The first call builds the frame whatever the value, because m_built is still false; afterwards
// only a real change of layout costs a rebuild.
void AuthFormBase::setWide(bool wide) {
  if (m_built && wide == m_wide) return;
  m_wide = wide;
  relayout();
}

// The label starts under the hidden holder and becomes visible when relayout() places it.
QLabel* AuthFormBase::makeHeadline(const QString& text) {
  auto* label = new widgets::WrappingLabel(text, m_holder);
  label->setObjectName(QStringLiteral("headline"));
  label->setFont(AppTheme::textTheme().headlineLarge.font());
  return label;
}

QLabel* AuthFormBase::makeSubtitle(const QString& text) {
  auto* label = new widgets::WrappingLabel(text, m_holder);
  label->setObjectName(QStringLiteral("subtitle"));
  label->setFont(AppTheme::textTheme().bodyMedium.font());
  // The colour is taken from a palette role instead of a style sheet, so it follows the palette.
  label->setForegroundRole(QPalette::Dark);
  return label;
}

// Builds a new frame for the current width and moves the listed widgets into it. The subclass
// supplies three lists: content for both layouts, and one list of actions for each. Moving a
// widget, instead of making it again, keeps its text, its errors and its connections.
void AuthFormBase::relayout() {
  // Hiding and reparenting takes the focus away, so the focused widget is remembered here and
  // given the focus back at the end.
  QPointer<QWidget> focused = focusWidget();
  const QList<QWidget*> content = contentWidgets();
  const QList<QWidget*> wide = wideActions();
  const QList<QWidget*> narrow = narrowActions();
  // The widgets leave the old frame before it goes, and those the layout does not place wait
  // hidden. The first time there is no frame, and the placed ones move straight in.
  const QList<QWidget*> placed = content + (m_wide ? wide : narrow);
  for (QList<QWidget*> group : {content, wide, narrow})
    for (QWidget* w : group)
      if (m_built || !placed.contains(w)) {
        w->hide();
        w->setParent(m_holder);
      }
  m_built = true;
  if (m_frame) {
    layout()->removeWidget(m_frame);
    // Deleting the frame destroys whatever is still inside it. A widget that has to survive a
    // change of layout must therefore appear in one of the three lists.
    delete m_frame;
  }
  // Every container is placed before the widgets move in: a widget styled in one place and
  // moved to another is styled again, with everything under it.
  auto* frame = new QWidget(this);
  m_frame = frame;
  layout()->addWidget(frame);
  auto* outer = new QVBoxLayout(frame);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  QWidget* column = nullptr;
  QWidget* bar = nullptr;
  if (m_wide) {
    auto* page = new QWidget;
    outer->addWidget(scrollArea(frame, page));
    column = new QWidget(page);
    column->setMaximumWidth(400);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(40, 40, 40, 40);
    v->addStretch(1);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    // The stretch of 100 against 1 on each side gives the column nearly all the width until its
    // maximum stops it. With 600 pixels inside the margins it would get about 588, is held at 400,
    // and the sides share the rest.
    h->addWidget(column, 100);
    h->addStretch(1);
    v->addLayout(h);
    v->addStretch(1);
  } else {
    outer->addWidget(mobileAuthHeader(frame));
    column = new QWidget;
    // The header and the bottom bar stay outside the scroll area, so the actions remain in view
    // however long the fields are.
    outer->addWidget(scrollArea(frame, column), 1);
    if (!narrow.isEmpty()) {
      bar = new BottomBar(frame);
      bar->setObjectName(QStringLiteral("bottomBar"));
      outer->addWidget(bar);
    }
  }

  auto* col = new QVBoxLayout(column);
  col->setSpacing(6);
  for (QWidget* w : content) {
    w->setParent(column);
    col->addWidget(w);
    // Changing the parent hides a widget, so each one has to be shown again after it is placed.
    w->show();
  }
  if (m_wide) {
    col->setContentsMargins(0, 0, 0, 0);
    if (!wide.isEmpty()) col->addSpacing(20);
    for (QWidget* w : wide) {
      w->setParent(column);
      col->addWidget(w);
      col->addSpacing(6);
      w->show();
    }
  } else {
    col->setContentsMargins(24, 28, 24, 24);
    // Keeps the fields at the top when the page is taller than they are; the wide layout centres
    // its column instead.
    col->addStretch(1);
    if (bar) {
      auto* b = new QVBoxLayout(bar);
      b->setContentsMargins(24, 14, 24, 16);
      b->setSpacing(6);
      for (QWidget* w : narrow) {
        w->setParent(bar);
        b->addWidget(w);
        w->show();
      }
    }
  }
  // A child added to a parent that is already visible stays hidden until it is shown.
  frame->show();
  // The focus is not restored to a widget that the new layout left in the holder, such as the
  // button that belongs to the other width.
  if (focused && focused->isVisibleTo(this)) focused->setFocus();
}

// ---- LoginForm ----

LoginForm::LoginForm(std::function<void()> showSignUp, QWidget* parent)
    : AuthFormBase(parent), m_showSignUp(std::move(showSignUp)) {
  setObjectName(QStringLiteral("_LoginForm"));
  m_headline = makeHeadline(QStringLiteral("Bem-vindo de volta"));
  m_subtitle = makeSubtitle(QStringLiteral("Acesse sua conta para continuar."));
  m_email = new InputField(QStringLiteral("E-mail"), this);
  m_email->setObjectName(QStringLiteral("emailField"));
  m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
  m_email->setValidator(emailError);
  m_password = new InputField(QStringLiteral("Senha"), this);
  m_password->setObjectName(QStringLiteral("passwordField"));
  m_password->setPasswordToggle(QStringLiteral("Mostrar senha"), QStringLiteral("Ocultar senha"));
  // Only an empty password is refused at sign-in; the rules for choosing one are applied by the
  // sign-up form.
  m_password->setValidator(
      [](const QString& t) { return t.isEmpty() ? QStringLiteral("Informe sua senha.") : QString(); });
  m_forgot = new AppButton(QStringLiteral("Esqueceu a senha?"), AppButton::Variant::Text, this);
  m_forgot->setObjectName(QStringLiteral("forgotLink"));
  m_forgot->setCompact(true);
  m_signIn = new AppButton(QStringLiteral("Entrar"), AppButton::Variant::Filled, this);
  m_signIn->setObjectName(QStringLiteral("signInButton"));
  m_createOutlined = new AppButton(QStringLiteral("Criar nova conta"), AppButton::Variant::Outlined, this);
  m_createOutlined->setObjectName(QStringLiteral("createAccountButton"));
  // The same action as the outlined button, in the form used by the narrow layout. Both exist all
  // the time and relayout() places one of them.
  m_createLink = new AppButton(QStringLiteral("Criar nova conta"), AppButton::Variant::Text, this);
  m_createLink->setObjectName(QStringLiteral("createAccountLink"));
  m_createLink->setIcon(theme::icons::kPerson);
  m_createLink->setCompact(true);

  // Lets LoginScreen focus the form as a whole without knowing its fields.
  setFocusProxy(m_email);
  connect(m_email, &InputField::submitted, m_password, [this] { m_password->lineEdit()->setFocus(); });
  // The returned task is dropped and the coroutine continues on its own, which is why signIn()
  // guards its pointers across the wait.
  connect(m_password, &InputField::submitted, this, [this] { signIn(); });
  connect(m_signIn, &QAbstractButton::clicked, this, [this] { signIn(); });
  connect(m_createOutlined, &QAbstractButton::clicked, this, [this] { m_showSignUp(); });
  connect(m_createLink, &QAbstractButton::clicked, this, [this] { m_showSignUp(); });
  connect(m_forgot, &QAbstractButton::clicked, this, [this] {
    auto* nav = widgets::Navigator::of(this);
    AppServices* services = AppServices::of(this);
    if (!nav) return;
    // Without services the page still opens, with a null authentication service.
    nav->push(new ForgotPasswordScreen(services ? services->auth() : nullptr));
  });
}

// Called at every relayout. The row and the gap are created the first time and then found by
// object name, wherever they have been moved, so the link is not wrapped in a second row.
QList<QWidget*> LoginForm::contentWidgets() {
  // The link sits right-aligned under the fields.
  static const char* kRowName = "forgotRow";
  QWidget* row = findChild<QWidget*>(QLatin1String(kRowName));
  if (!row) {
    row = new QWidget(this);
    row->setObjectName(QLatin1String(kRowName));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    m_forgot->setParent(row);
    h->addWidget(m_forgot);
  }
  auto* gap = findChild<QWidget*>(QStringLiteral("headGap"));
  if (!gap) {
    gap = new QWidget(this);
    gap->setObjectName(QStringLiteral("headGap"));
    gap->setFixedHeight(14);
  }
  return {m_headline, m_subtitle, gap, m_email, m_password, row};
}

// The sign-in button is in both lists, so one and the same button moves between the layouts. The
// order in a list is the order on the page.
QList<QWidget*> LoginForm::wideActions() { return {m_signIn, m_createOutlined}; }
QList<QWidget*> LoginForm::narrowActions() { return {m_signIn, m_createLink}; }

// The flag is kept beside the button's own state because Enter in the password field starts
// signIn() without going through the button.
void LoginForm::setBusy(bool busy) {
  m_busy = busy;
  m_signIn->setBusy(busy);
}

// Made at the first attempt and not in the constructor, so the services are looked up from the
// form's place in the window. It is a child of the form and goes with it.
LoginState* LoginForm::state() {
  if (m_state) return m_state;
  AppServices* services = AppServices::of(this);
  m_state = new LoginState(services ? services->auth() : nullptr, services ? services->savedAccounts() : nullptr, this);
  connect(m_state, &LoginState::changed, this, [this] { setBusy(m_state->busy()); });
  connect(m_state, &LoginState::failed, this, [this](const QString& message) {
    widgets::showErrorSnackBar(this, message);
    recheckServerOf(this);
  });
  return m_state;
}

QCoro::Task<void> LoginForm::signIn() {
  // Both fields are validated before either result is tested, so that an empty form shows both
  // messages at once.
  const bool emailOk = m_email->validate();
  const bool passwordOk = m_password->validate();
  if (!emailOk || !passwordOk || m_busy) co_return;
  QPointer<LoginForm> self(this);
  // Found before the wait, while the form is certain to be in its window; afterwards the form may
  // no longer exist.
  QPointer<QWidget> overlay = overlayFor(this);
  const QString email = m_email->text().trimmed();
  // The password is sent as typed, spaces included; only the e-mail is trimmed.
  const QString password = m_password->text();
  const LoginState::SignInResult result = co_await state()->signIn(email, password);
  // A refused attempt leaves the form as it is, ready for another try.
  if (result == LoginState::SignInResult::Refused) co_return;
  leaveSignedIn(self.data(), overlay, result);
}

// ---- SignUpForm ----

SignUpForm::SignUpForm(std::function<void()> showLogin, QWidget* parent)
    : AuthFormBase(parent), m_showLogin(std::move(showLogin)) {
  setObjectName(QStringLiteral("_SignUpForm"));
  m_headline = makeHeadline(QStringLiteral("Crie sua conta"));
  m_subtitle = makeSubtitle(QStringLiteral("Comece a usar o Brivanta gratuitamente."));
  m_email = new InputField(QStringLiteral("E-mail"), this);
  m_email->setObjectName(QStringLiteral("emailField"));
  m_email->setValidator(emailError);
  m_password = new InputField(QStringLiteral("Senha"), this);
  m_password->setObjectName(QStringLiteral("passwordField"));
  m_password->setPasswordToggle(QString(), QString());
  m_password->setHelperText(QString::fromUtf8(kPasswordRuleHint));
  m_password->setValidator([](const QString& t) { return passwordRuleError(t); });
  m_confirm = new InputField(QStringLiteral("Confirmar senha"), this);
  m_confirm->setObjectName(QStringLiteral("confirmField"));
  m_confirm->setPasswordToggle(QString(), QString());
  // Compared with the password at the moment of validation, so a password changed after the
  // confirmation was typed is caught at submit. Two empty fields match here, and the empty
  // password is left to the first field's validator.
  m_confirm->setValidator([this](const QString& t) {
    return t != m_password->text() ? QStringLiteral("As senhas não correspondem.") : QString();
  });

  m_termsRow = new QWidget(this);
  m_termsRow->setObjectName(QStringLiteral("termsRow"));
  auto* termsColumn = new QVBoxLayout(m_termsRow);
  termsColumn->setContentsMargins(0, 4, 0, 0);
  termsColumn->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  // The box has no text of its own because the label beside it carries links; the accessible name
  // makes up for that.
  m_terms = new CheckBox(QString(), m_termsRow);
  m_terms->setObjectName(QStringLiteral("termsCheck"));
  m_terms->setAccessibleName(QStringLiteral("Aceito os termos"));
  row->addWidget(m_terms, 0, Qt::AlignTop);
  const QString link = AppTheme::current(parent).scheme.primary.name();
  auto* text = new QLabel(m_termsRow);
  text->setObjectName(QStringLiteral("termsText"));
  text->setWordWrap(true);
  text->setTextFormat(Qt::RichText);
  text->setFont(AppTheme::textTheme().bodySmall.withSize(13).font());
  // The two targets are keys for openLegal(), not addresses. Both links take their colour from the
  // single argument, since arg() replaces every occurrence of %1.
  text->setText(
      QStringLiteral(
          "Li e concordo com os <a href=\"terms\" style=\"color:%1; text-decoration: underline;\">Termos de Uso</a>"
          " e a <a href=\"privacy\" style=\"color:%1; text-decoration: underline;\">Política de Privacidade</a>.")
          .arg(link));
  text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(text, &QLabel::linkActivated, this, [this](const QString& which) { openLegal(which); });
  row->addWidget(text, 1, Qt::AlignVCenter);
  termsColumn->addLayout(row);
  m_termsError = new QLabel(QStringLiteral("É necessário aceitar os termos para continuar."), m_termsRow);
  m_termsError->setObjectName(QStringLiteral("termsError"));
  m_termsError->setFont(AppTheme::textTheme().labelSmall.font());
  m_termsError->setStyleSheet(
      QStringLiteral("color: %1; padding-left: 6px;").arg(AppTheme::current(parent).scheme.error.name()));
  m_termsError->setWordWrap(true);
  m_termsError->hide();
  termsColumn->addWidget(m_termsError);

  m_signUp = new AppButton(QStringLiteral("Criar conta"), AppButton::Variant::Filled, this);
  m_signUp->setObjectName(QStringLiteral("signUpButton"));
  // Two versions of the way back, a normal one for the wide layout and a compact one for the
  // narrow. They share an object name, and only the one in use is placed.
  m_backLink = new AppButton(QStringLiteral("Já tenho uma conta"), AppButton::Variant::Text, this);
  m_backLink->setObjectName(QStringLiteral("backToLoginLink"));
  m_backLink->setIcon(theme::icons::kArrowBack);
  m_backLinkNarrow = new AppButton(QStringLiteral("Já tenho uma conta"), AppButton::Variant::Text, this);
  m_backLinkNarrow->setObjectName(QStringLiteral("backToLoginLink"));
  m_backLinkNarrow->setIcon(theme::icons::kArrowBack);
  m_backLinkNarrow->setCompact(true);

  setFocusProxy(m_email);
  connect(m_email, &InputField::submitted, this, [this] { m_password->lineEdit()->setFocus(); });
  connect(m_password, &InputField::submitted, this, [this] { m_confirm->lineEdit()->setFocus(); });
  connect(m_confirm, &InputField::submitted, this, [this] { submitSignUp(); });
  connect(m_signUp, &QAbstractButton::clicked, this, [this] { submitSignUp(); });
  connect(m_backLink, &QAbstractButton::clicked, this, [this] { m_showLogin(); });
  connect(m_backLinkNarrow, &QAbstractButton::clicked, this, [this] { m_showLogin(); });
  // Ticking the box clears the message at once; unticking it brings nothing back until the next
  // submit.
  connect(m_terms, &QAbstractButton::toggled, this, [this](bool on) {
    if (on) m_termsError->hide();
  });
}

QList<QWidget*> SignUpForm::contentWidgets() {
  // While confirmation is awaited, this view is the whole content and both action lists are empty,
  // so the narrow layout builds no bottom bar.
  if (m_awaiting && m_confirmView) return {m_confirmView};
  auto* gap = findChild<QWidget*>(QStringLiteral("headGap"));
  if (!gap) {
    gap = new QWidget(this);
    gap->setObjectName(QStringLiteral("headGap"));
    gap->setFixedHeight(14);
  }
  return {m_headline, m_subtitle, gap, m_email, m_password, m_confirm, m_termsRow};
}

QList<QWidget*> SignUpForm::wideActions() {
  if (m_awaiting) return {};
  return {m_signUp, m_backLink};
}

QList<QWidget*> SignUpForm::narrowActions() {
  if (m_awaiting) return {};
  return {m_signUp, m_backLinkNarrow};
}

bool SignUpForm::validate() {
  bool ok = m_email->validate();
  // The call stands before "&& ok" on purpose: the other way round, a bad e-mail would skip the
  // remaining fields and their messages would not appear.
  ok = m_password->validate() && ok;
  ok = m_confirm->validate() && ok;
  m_termsError->setVisible(!m_terms->isChecked());
  return ok && m_terms->isChecked();
}

void SignUpForm::setBusy(bool busy) {
  m_busy = busy;
  m_signUp->setBusy(busy);
}

// The key is taken by value because the signal's reference need not outlive the first wait. Any
// key other than "terms" opens the privacy policy.
QCoro::Task<void> SignUpForm::openLegal(QString which) {
  const QUrl url = which == QLatin1String("terms") ? settings::termsOfUseUrl() : settings::privacyPolicyUrl();
  QPointer<SignUpForm> self(this);
  const bool opened = co_await LinkOpener::open(url);
  if (!opened && self) widgets::showErrorSnackBar(self, QStringLiteral("Não foi possível abrir o documento."));
}

void SignUpForm::showConfirmation(const QString& email) {
  // Set before relayout() runs, as is m_confirmView below, because the three lists read them to
  // decide what to place.
  m_awaiting = true;
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("_ConfirmEmailView"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* icon = theme::decorativeIcon(theme::icons::kEmail, 30, view);
  icon->setFixedSize(72, 72);
  // A radius of 36 on a tile of 72 by 72 makes a circle.
  icon->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 36px;")
                          .arg(QColor::fromRgba(theme::brand::kMailSent).name(),
                               QColor::fromRgba(theme::brand::kMailSentFill).name()));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  column->addSpacing(6);
  auto* headline = new QLabel(QStringLiteral("Verifique seu e-mail"), view);
  headline->setObjectName(QStringLiteral("headline"));
  headline->setFont(AppTheme::textTheme().headlineLarge.font());
  headline->setAlignment(Qt::AlignHCenter);
  column->addWidget(headline);
  auto* text = new QLabel(view);
  text->setObjectName(QStringLiteral("confirmText"));
  // The text contains the address the user typed; as plain text, any markup in it is displayed
  // literally and not interpreted.
  text->setTextFormat(Qt::PlainText);
  text->setText(QStringLiteral("Enviamos um link de confirmação para\n") + email +
                QStringLiteral("\n\nClique no link para ativar sua conta e iniciar a configuração."));
  text->setFont(AppTheme::textTheme().bodyMedium.font());
  text->setForegroundRole(QPalette::Dark);
  text->setAlignment(Qt::AlignHCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(12);
  auto* back = new AppButton(QStringLiteral("Voltar ao login"), AppButton::Variant::Outlined, view);
  back->setObjectName(QStringLiteral("backToLoginButton"));
  connect(back, &QAbstractButton::clicked, this, [this] { m_showLogin(); });
  column->addWidget(back);
  m_confirmView = view;
  relayout();
}

LoginState* SignUpForm::state() {
  if (m_state) return m_state;
  AppServices* services = AppServices::of(this);
  m_state = new LoginState(services ? services->auth() : nullptr, services ? services->savedAccounts() : nullptr, this);
  connect(m_state, &LoginState::changed, this, [this] {
    setBusy(m_state->busy());
    // The changed signal can come more than once while confirmation is awaited; the flag keeps the
    // view from being built again.
    if (m_state->awaitingConfirmation() && !m_awaiting) showConfirmation(m_state->confirmationEmail());
  });
  connect(m_state, &LoginState::failed, this, [this](const QString& message) {
    widgets::showErrorSnackBar(this, message);
    recheckServerOf(this);
  });
  return m_state;
}

QCoro::Task<void> SignUpForm::submitSignUp() {
  // The busy test comes first, so a second Enter during a running request does not even revalidate
  // the fields.
  if (m_busy || !validate()) co_return;
  const QString email = m_email->text().trimmed();
  const QString password = m_password->text();
  QPointer<QWidget> self(this);
  QPointer<QWidget> overlay = overlayFor(this);
  const LoginState::SignInResult result = co_await state()->submitSignUp(email, password);
  // Only the two results that mean signed in may close the page. After any other result the user
  // stays here, with the form or with the confirmation view.
  if (result == LoginState::SignInResult::Saved || result == LoginState::SignInResult::SavedNowhere)
    leaveSignedIn(self, overlay, result);
}

}  // namespace brivanta::screens
