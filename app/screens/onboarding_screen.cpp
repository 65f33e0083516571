/*
 * Runs the workspace set-up view in onboarding mode and answers its completion hook by calling
 * `onDone`, if one was given, without passing the hook's argument on.
 */
#include "screens/onboarding_screen.h"

#include "services/app_services.h"

namespace brivanta::screens {

OnboardingScreen::OnboardingScreen(AppServices* services, std::function<void()> onDone, QWidget* parent)
    : WorkspaceSetupView(WorkspaceSetupState::Mode::Onboarding, services, {true, true}, parent),
      m_onDone(std::move(onDone)) {
  setObjectName(QStringLiteral("OnboardingScreen"));
}

void OnboardingScreen::onCompleted(const QString&) {
  if (m_onDone) m_onDone();
}

}  // namespace brivanta::screens
