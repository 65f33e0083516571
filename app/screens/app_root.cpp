/*
 * Turns a launch link into the first page of the root widget and dresses everything in the light
 * or dark theme. The constructor attaches the services, builds the navigator and the toast layer,
 * applies the theme and only then pushes a page. The parsed link is kept in m_launch, which
 * firstScreen() reads both at start and when followLink() swaps in a newer one. Theme changes
 * reach applyTheme() through a signal, while restartAtGate() puts a fresh gate in place of every
 * page.
 */
#include "screens/app_root.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPropertyAnimation>
#include <QTranslator>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "screens/auth_gate.h"
#include "screens/confirm_email_screen.h"
#include "services/account/secure_store.h"
#include "services/app_services.h"
#include "services/account/auth_service.h"
#include "services/account/auth_state.h"
#include "services/notification_service.h"
#include "services/theme_service.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/navigator.h"
#include "widgets/notification_container.h"

namespace brivanta::screens {

using theme::AppTheme;

// A query of "?token_hash=abc&type=invite" gives the hash "abc" and Invite. With "type=recovery"
// the recovery flag is set and confirmationType stays empty, so firstScreen() goes to the gate
// instead of the confirmation page.
LaunchInfo LaunchInfo::fromUrl(const QUrl& url) {
  LaunchInfo info;
  const QUrlQuery query(url);
  info.recovery = url.fragment(QUrl::FullyDecoded).contains(QLatin1String("type=recovery")) ||
                  query.queryItemValue(QStringLiteral("type")) == QLatin1String("recovery");
  if (query.hasQueryItem(QStringLiteral("token_hash")))
    info.tokenHash = query.queryItemValue(QStringLiteral("token_hash"), QUrl::FullyDecoded);
  // The type counts only beside a non-empty hash. An unlisted type leaves confirmationType unset,
  // which firstScreen() treats as no confirmation link.
  if (info.tokenHash && !info.tokenHash->isEmpty() && query.hasQueryItem(QStringLiteral("type"))) {
    const QString type = query.queryItemValue(QStringLiteral("type"));
    if (type == QLatin1String("signup")) info.confirmationType = ConfirmationType::SignUp;
    else if (type == QLatin1String("invite")) info.confirmationType = ConfirmationType::Invite;
    else if (type == QLatin1String("email_change")) info.confirmationType = ConfirmationType::EmailChange;
    else if (type == QLatin1String("magiclink")) info.confirmationType = ConfirmationType::MagicLink;
  }
  return info;
}

bool AppRoot::useToolkitTranslations() {
  // The translator is a child of the application object, so this pointer clears itself when that
  // object is destroyed. Only success is remembered: after a failure the next call searches both
  // folders again.
  static QPointer<QTranslator> installed;
  if (installed) return true;
  if (!QCoreApplication::instance()) return false;
  auto* translator = new QTranslator(QCoreApplication::instance());
  const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
  // The toolkit's installed translations, else a copy shipped beside the assets.
  for (const QString& dir : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                             QDir(theme::assetsRoot()).filePath(QStringLiteral("translations"))}) {
    if (translator->load(ptBR, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
      QCoreApplication::installTranslator(translator);
      installed = translator;
      return true;
    }
  }
  qWarning().noquote() << "[AppRoot] the toolkit's Portuguese texts are not installed (qtbase_pt_BR.qm)";
  delete translator;
  return false;
}

// `services` must not be null here, since it is used unchecked; later methods test m_services
// because the pointer can clear during the window's life.
AppRoot::AppRoot(const LaunchInfo& launch, AppServices* services, QWidget* parent)
    : QWidget(parent), m_launch(launch), m_services(services) {
  useToolkitTranslations();
  setObjectName(QStringLiteral("AppRoot"));
  setWindowTitle(QStringLiteral("Brivanta"));
  setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  setAutoFillBackground(true);
  widgets::markOverlayHost(this);
  // Comes before any page is pushed: the gate finds the services through its window when it builds
  // the onboarding wizard.
  services->attachTo(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_navigator = new widgets::Navigator(this);
  layout->addWidget(m_navigator);
  // The toast layer lies over every page and dialog.
  m_toasts = new widgets::NotificationContainer(services->notifications(), this);

  connect(services->theme(), &ThemeService::changed, this, [this] { applyTheme(true); });
  // A session the credential store would not keep is told once, whenever it happens.
  const auto tellNotKept = [this](const QString& message) {
    if (message.isEmpty() || !m_services) return;
    m_services->notifications()->showRichToast(QStringLiteral("Sessão não lembrada"), {message}, true);
    SessionKeeping::instance().markTold();
  };
  connect(&SessionKeeping::instance(), &SessionKeeping::notKept, this, tellNotKept);
  // Picks up a message that arose before the connection above existed; an empty one returns at
  // once.
  tellNotKept(SessionKeeping::instance().untold());
  // Needs m_toasts to exist already, because applyTheme() raises it.
  applyTheme(false);
  m_navigator->push(firstScreen());
}

QWidget* AppRoot::firstScreen() {
  // Hash and type are both needed for the confirmation page; otherwise the gate decides, and it
  // honours the recovery flag only if the backend reported a recovery session.
  if (m_launch.tokenHash && !m_launch.tokenHash->isEmpty() && m_launch.confirmationType) {
    EmailLinkKind kind = EmailLinkKind::Signup;
    switch (*m_launch.confirmationType) {
      case ConfirmationType::SignUp:
        kind = EmailLinkKind::Signup;
        break;
      case ConfirmationType::Invite:
        kind = EmailLinkKind::Invite;
        break;
      case ConfirmationType::EmailChange:
        kind = EmailLinkKind::EmailChange;
        break;
      case ConfirmationType::MagicLink:
        kind = EmailLinkKind::MagicLink;
        break;
    }
    return new ConfirmEmailScreen(m_services ? m_services->auth() : nullptr, *m_launch.tokenHash, kind,
                                  [this] { restartAtGate(); });
  }
  AuthStateTracker* authState = m_services ? m_services->authState() : nullptr;
  return new AuthGate(m_launch.recovery, authState,
                      AuthGate::profileReader(m_services ? m_services->profiles() : nullptr), nullptr,
                      m_services ? m_services->auth() : nullptr);
}

void AppRoot::followLink(const LaunchInfo& link) {
  // Stored first, because firstScreen() reads m_launch.
  m_launch = link;
  m_navigator->replaceAll(firstScreen());
}

void AppRoot::restartAtGate() {
  AuthStateTracker* authState = m_services ? m_services->authState() : nullptr;
  // Passes false rather than m_launch.recovery, so an old recovery link is not followed a second
  // time.
  m_navigator->replaceAll(new AuthGate(false, authState,
                                       AuthGate::profileReader(m_services ? m_services->profiles() : nullptr),
                                       nullptr, m_services ? m_services->auth() : nullptr));
}

void AppRoot::applyTheme(bool animate) {
  const bool dark = m_services && m_services->theme()->isDark();
  // m_themeApplied starts at -1, which equals neither 0 (light) nor 1 (dark), so the first call
  // goes through; repeats of the same mode stop here.
  if (m_themeApplied == int(dark)) return;
  // The change of mode fades over 200 ms: the old look lies on top and fades out.
  if (animate && isVisible()) {
    if (m_fade) m_fade->deleteLater();
    auto* shot = new QLabel(this);
    // Must be grabbed before applyTo() below, or the picture would already show the new theme.
    shot->setPixmap(grab());
    shot->setGeometry(rect());
    shot->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(shot);
    shot->setGraphicsEffect(effect);
    shot->show();
    shot->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", shot);
    fade->setDuration(200);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // Deleting the label takes its effect and animation along as children, and m_fade then reads
    // null.
    connect(fade, &QPropertyAnimation::finished, shot, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    m_fade = shot;
  }
  m_themeApplied = int(dark);
  AppTheme::applyTo(this, AppTheme::of(dark), true);
  // The fading picture was raised to the top, so the toasts are lifted back over it.
  m_toasts->raise();
}

void AppRoot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_fade) m_fade->setGeometry(rect());
}

}  // namespace brivanta::screens
