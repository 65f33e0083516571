#include "screens/onboarding_screen.h"

namespace brivanta::screens {

OnboardingScreen::OnboardingScreen(supabase::Client* client, std::function<void()> onDone, QWidget* parent)
    : WorkspaceSetupView(WorkspaceSetupState::Mode::Onboarding, client, {true, true}, parent),
      m_onDone(std::move(onDone)) {
  setObjectName(QStringLiteral("OnboardingScreen"));
}

void OnboardingScreen::onCompleted(const QString&) {
  if (m_onDone) m_onDone();
}

}  // namespace brivanta::screens
