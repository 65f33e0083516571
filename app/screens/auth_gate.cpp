#include "screens/auth_gate.h"

#include <QDebug>
#include <QStackedLayout>
#include <QTimer>

#include <utility>

#include "screens/login_screen.h"
#include "screens/main_layout.h"
#include "screens/onboarding_screen.h"
#include "screens/placeholder_screen.h"
#include "screens/update_password_screen.h"
#include "services/account/auth_service.h"
#include "services/account/auth_state.h"
#include "services/account/profile_service.h"
#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/connectivity.h"
#include "services/backend/error_text.h"
#include "widgets/snack_bar.h"

namespace brivanta::screens {

AuthGate::AuthGate(bool recoveryFlag, AuthStateTracker* authState, ProfileReader readProfile, QWidget* parent,
                   AuthService* auth)
    : QWidget(parent), m_authState(authState), m_auth(auth), m_readProfile(std::move(readProfile)) {
  setObjectName(QStringLiteral("AuthGate"));
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);

  // A bare "type=recovery" in the launch address is not proof of anything: recovery starts
  // only when the backend has reported a verified recovery link for the session it holds.
  const bool recoveryReported = authState && authState->lastEvent() == AuthChange::PasswordRecovery;
  if (recoveryFlag && !recoveryReported)
    qInfo().noquote() << "[AuthGate] recovery link without a verified recovery session ignored";
  m_recovery = recoveryFlag && recoveryReported;

  m_session = authState ? authState->currentSession() : AuthSession();
  if (m_session.isNull()) m_ready = true;
  else loadOnboarding(m_session);
  rebuild();
  if (authState) {
    connect(authState, &AuthStateTracker::stateChanged, this, &AuthGate::onAuthState);
    // The subscription starts with the latest state, as the client's stream would.
    if (const auto last = authState->lastEvent()) onAuthState(*last, authState->lastSession());
  }
}

AuthGate::~AuthGate() = default;

void AuthGate::onAuthState(AuthChange event, const AuthSession& session) {
  const bool hasSession = !session.isNull();

  if (event == AuthChange::PasswordRecovery) {
    m_recovery = true;
    rebuild();
    return;
  }
  if (m_recovery && event != AuthChange::UserUpdated && event != AuthChange::SignedOut && hasSession) {
    m_session = session;  // adopted silently: the password update stays on screen
    return;
  }
  const bool otherUser = hasSession && (m_session.isNull() || session.user.id != m_session.user.id);
  if ((event != AuthChange::TokenRefreshed && event != AuthChange::UserUpdated) || otherUser) {
    if (hasSession && event != AuthChange::SignedOut) {
      m_session = session;
      m_recovery = false;
      m_ready = true;
      if (m_statusUser != session.user.id) loadOnboarding(session);
    } else {
      m_session = AuthSession();
      m_recovery = false;
      m_onboardingCompleted.reset();
      m_statusUser.clear();
      m_loadingUser.clear();
      m_failedUser.clear();
      m_ready = true;
    }
    rebuild();
    return;
  }
  if (event == AuthChange::UserUpdated && m_recovery) {
    m_recovery = false;
    // A session adopted silently during recovery was never read: read it now rather than
    // leave the spinner up for good.
    if (!m_session.isNull() && m_statusUser != m_session.user.id) loadOnboarding(m_session);
    rebuild();
  }
}

QCoro::Task<void> AuthGate::loadOnboarding(AuthSession session) {
  const QString userId = session.user.id;
  if (userId.isEmpty() || m_loadingUser == userId) co_return;
  m_loadingUser = userId;
  m_failedUser.clear();
  rebuild();
  QPointer<AuthGate> self(this);
  std::optional<bool> row;
  bool failed = false;
  bool refused = false;
  try {
    const auto readProfile = m_readProfile;  // outlives the gate if it goes mid-read
    row = co_await readProfile(userId);
  } catch (const AppError& error) {
    failed = true;
    // A session this server does not know (signed by another server, or revoked): its token
    // error means nothing to people, and no retry can mend it.
    refused = error.kind() == AppError::Kind::NotSignedIn;
    m_failedReason = refused ? refusedSessionText() : error.message();
  } catch (...) {
    failed = true;
    m_failedReason = errorText(std::current_exception());
  }
  if (!self) co_return;
  if (refused) {
    m_signInNotice = refusedSessionText();
    signOut();
  }
  if (failed) {
    // Not knowing is not "not onboarded": the wizard would create a second workspace for a
    // user who already has one. Offer a retry instead.
    m_failedUser = userId;
    if (m_statusUser == userId) m_statusUser.clear();
  } else {
    m_onboardingCompleted = row.value_or(false);
    m_statusUser = userId;
  }
  m_ready = true;
  if (m_loadingUser == userId) m_loadingUser.clear();
  rebuild();
}

void AuthGate::onOnboardingFinished(const QString& userId) {
  m_onboardingCompleted = true;
  m_statusUser = userId;
  m_failedUser.clear();
  rebuild();
}

bool AuthGate::statusKnown() const {
  return !m_session.isNull() && m_statusUser == m_session.user.id && m_onboardingCompleted.has_value();
}

QString AuthGate::decideKey() const {
  if (m_recovery) return QStringLiteral("recovery");
  if (!m_session.isNull()) {
    const QString id = m_session.user.id;
    if (statusKnown()) return (*m_onboardingCompleted ? QStringLiteral("main_") : QStringLiteral("onboard_")) + id;
    if (m_failedUser == id && m_loadingUser != id) return QStringLiteral("retry_") + id;
    return QStringLiteral("spinner");
  }
  return m_ready ? QStringLiteral("login") : QStringLiteral("spinner");
}

QString AuthGate::refusedSessionText() {
  return QStringLiteral("Este servidor não reconheceu a sua sessão. Entre novamente.");
}

void AuthGate::rebuild() {
  const QString key = decideKey();
  if (key == m_key && m_page) return;
  QWidget* page = buildPage(key);
  if (key == QLatin1String("login") && !m_signInNotice.isEmpty()) {
    const QString notice = std::exchange(m_signInNotice, QString());
    // Once the page is in the window, where the snack bar finds its overlay.
    QTimer::singleShot(0, page, [page, notice] { widgets::showErrorSnackBar(page, notice); });
  }
  QWidget* old = m_page;
  m_page = page;
  m_key = key;
  m_stack->addWidget(page);
  m_stack->setCurrentWidget(page);
  if (old) {
    m_stack->removeWidget(old);
    old->deleteLater();
  }
  emit pageChanged(key);
}

AuthService* AuthGate::authService() const {
  if (m_auth) return m_auth;
  AppServices* services = AppServices::of(this);
  return services ? services->auth() : nullptr;
}

void AuthGate::signOut() {
  AuthService* auth = authService();
  if (!auth) return;
  [](QPointer<AuthService> auth) -> QCoro::Task<void> {
    try {
      if (auth) co_await auth->signOut();
    } catch (const AppError& e) {
      // The gate follows the client's report; a refused sign-out leaves the retry page up.
      qWarning().noquote() << "[AuthGate] sign-out failed:" << e.message();
    }
  }(auth);
}

QWidget* AuthGate::buildPage(const QString& key) {
  if (key == QLatin1String("login")) return new LoginScreen(this);
  if (key == QLatin1String("spinner")) return new SpinnerPage(this);
  if (key == QLatin1String("recovery")) {
    return new UpdatePasswordScreen(authService(), this);
  }
  if (key.startsWith(QLatin1String("retry_"))) {
    // Why, in the words every screen uses ("Sem conexão com o servidor (…)."), then what to do.
    QString reason = m_failedReason.trimmed();
    if (!reason.isEmpty() && !reason.endsWith(QLatin1Char('.'))) reason += QLatin1Char('.');
    auto* page = new PlaceholderScreen(
        QStringLiteral("Não foi possível carregar seu perfil"),
        (reason + QStringLiteral(" Tente novamente ou saia da conta.")).trimmed(), this);
    page->setObjectName(QStringLiteral("ProfileRetryPage"));
    page->addAction(QStringLiteral("Sair"), [this] { signOut(); });
    page->addAction(
        QStringLiteral("Tentar novamente"), [this] { loadOnboarding(m_session); }, true);
    return page;
  }
  if (key.startsWith(QLatin1String("onboard_"))) {
    AppServices* services = AppServices::of(this);
    const QString userId = key.mid(int(qstrlen("onboard_")));
    std::function<void()> finished = [this, userId] { onOnboardingFinished(userId); };
    // The wizard keeps the client it is built with: without one it could never finish.
    if (!services)
      qWarning().noquote() << "[AuthGate] wizard built without a backend: no AppServices attached above the gate";
    return new OnboardingScreen(services, std::move(finished), this);
  }
  return new MainLayout(MainLayout::defaultHooks(), this);
}

AuthGate::ProfileReader AuthGate::profileReader(ProfileService* profiles) {
  QPointer<ProfileService> gateway(profiles);
  // The gateway's own coroutine holds what it needs: the reader may outlive the gate.
  return [gateway](QString userId) -> QCoro::Task<std::optional<bool>> {
    if (!gateway) throw AppError(AppError::Kind::Network, noConnectionText());
    return gateway->getOnboardingCompleted(std::move(userId));
  };
}

}  // namespace brivanta::screens
