/*
 * Reads the start link into launch data and runs the root widget, which holds the page navigator,
 * the toast layer over it and the light or dark look. The launch data picks the first page: a
 * notice for an e-mail confirmation link, otherwise the sign-in gate, which is told whether the
 * link was for recovery. Theme changes come in by signal and are faded in over a picture of the
 * old look.
 */
#include "screens/my_app.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLocale>
#include <QPropertyAnimation>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "screens/auth_gate.h"
#include "screens/placeholder_screen.h"
#include "services/app_services.h"
#include "services/auth_state.h"
#include "services/notification_service.h"
#include "services/theme_service.h"
#include "supabase/client.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"
#include "widgets/navigator.h"
#include "widgets/notification_container.h"

namespace brivanta::screens {

using theme::AppTheme;

LaunchInfo LaunchInfo::fromUrl(const QUrl& url) {
  LaunchInfo info;
  const QUrlQuery query(url);
  // The marker is accepted in either place: "#a=1&type=recovery" and "?type=recovery" both count.
  // The fragment is only searched for the text, while the query value must match exactly.
  info.recovery = url.fragment(QUrl::FullyDecoded).contains(QLatin1String("type=recovery")) ||
                  query.queryItemValue(QStringLiteral("type")) == QLatin1String("recovery");
  if (query.hasQueryItem(QStringLiteral("token_hash")))
    info.tokenHash = query.queryItemValue(QStringLiteral("token_hash"), QUrl::FullyDecoded);
  // "?token_hash=abc&type=signup" gives SignUp. An empty hash or a type not listed leaves the
  // confirmation type unset, and firstScreen then goes to the gate.
  if (info.tokenHash && !info.tokenHash->isEmpty() && query.hasQueryItem(QStringLiteral("type"))) {
    const QString type = query.queryItemValue(QStringLiteral("type"));
    if (type == QLatin1String("signup")) info.confirmationType = ConfirmationType::SignUp;
    else if (type == QLatin1String("invite")) info.confirmationType = ConfirmationType::Invite;
    else if (type == QLatin1String("email_change")) info.confirmationType = ConfirmationType::EmailChange;
    else if (type == QLatin1String("magiclink")) info.confirmationType = ConfirmationType::MagicLink;
  }
  return info;
}

MyApp::MyApp(const LaunchInfo& launch, AppServices* services, QWidget* parent)
    : QWidget(parent), m_launch(launch), m_services(services) {
  setObjectName(QStringLiteral("MyApp"));
  setWindowTitle(QStringLiteral("Brivanta"));
  setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  setAutoFillBackground(true);
  widgets::markOverlayHost(this);
  services->attachTo(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_navigator = new widgets::Navigator(this);
  layout->addWidget(m_navigator);
  // The toast layer lies over every page and dialog.
  m_toasts = new widgets::NotificationContainer(services->notifications(), this);

  connect(services->theme(), &ThemeService::changed, this, [this] { applyTheme(true); });
  // The toast layer must exist by now, because applyTheme ends by raising it. The first look is
  // set without a fade, before any page is pushed.
  applyTheme(false);
  m_navigator->push(firstScreen());
}

QWidget* MyApp::firstScreen() {
  if (m_launch.tokenHash && m_launch.confirmationType) {
    // TODO: ConfirmEmailScreen (verifies the link's token hash, then starts the gate anew).
    auto* page = new PlaceholderScreen(
        QStringLiteral("Confirmação de e-mail"),
        QStringLiteral("A confirmação de e-mail por link ainda não está disponível nesta versão."));
    page->setObjectName(QStringLiteral("ConfirmEmailScreen"));
    page->addAction(
        QStringLiteral("Continuar"), [this] { restartAtGate(); }, true);
    return page;
  }
  AuthStateTracker* authState = m_services ? m_services->authState() : nullptr;
  return new AuthGate(m_launch.recovery, authState,
                      AuthGate::profileReader(m_services ? m_services->profiles() : nullptr));
}

void MyApp::restartAtGate() {
  AuthStateTracker* authState = m_services ? m_services->authState() : nullptr;
  // Passes false instead of the link's recovery flag and doesn't look at the launch data again, so
  // the confirmation notice can't come back.
  m_navigator->replaceAll(
      new AuthGate(false, authState, AuthGate::profileReader(m_services ? m_services->profiles() : nullptr)));
}

void MyApp::applyTheme(bool animate) {
  const bool dark = m_services && m_services->theme()->isDark();
  // Holds the last applied mode as 0 or 1; a theme signal that leaves the mode unchanged ends
  // here, without a fade.
  if (m_themeApplied == int(dark)) return;
  // The change of mode fades over 200 ms: the old look lies on top and fades out.
  if (animate && isVisible()) {
    // On a second switch within the 200 ms the earlier picture is only scheduled for deletion, so
    // it is still part of what grab() captures and the new fade starts from the half-faded look.
    if (m_fade) m_fade->deleteLater();
    auto* shot = new QLabel(this);
    // Has to happen before applyTo below, or the picture would already show the new look.
    shot->setPixmap(grab());
    shot->setGeometry(rect());
    shot->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(shot);
    shot->setGraphicsEffect(effect);
    shot->show();
    shot->raise();
    // Effect and animation belong to the label, so deleting it, at the end or early, takes both
    // along.
    auto* fade = new QPropertyAnimation(effect, "opacity", shot);
    fade->setDuration(200);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, shot, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    m_fade = shot;
  }
  m_themeApplied = int(dark);
  AppTheme::applyTo(this, AppTheme::of(dark), true);
  // The fading picture was raised above everything, so the toasts are put back on top.
  m_toasts->raise();
}

void MyApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The picture is in no layout, so its geometry must follow the window by hand during a fade.
  if (m_fade) m_fade->setGeometry(rect());
}

}  // namespace brivanta::screens
