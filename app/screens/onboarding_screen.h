#pragma once

#include <functional>

#include "screens/workspace_setup_view.h"

namespace brivanta::screens {

// The first-run wizard: profile, company, template and confirmation, or a join with an
// invite code. Calls `onDone` when either succeeds; it never navigates by itself and cannot
// be left by Escape.
class OnboardingScreen : public WorkspaceSetupView {
  Q_OBJECT
 public:
  OnboardingScreen(AppServices* services, std::function<void()> onDone, QWidget* parent = nullptr);

 protected:
  void onCompleted(const QString& workspaceId) override;

 private:
  std::function<void()> m_onDone;
};

}  // namespace brivanta::screens
