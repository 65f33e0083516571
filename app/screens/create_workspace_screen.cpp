/*
 * Runs the workspace setup view in creation mode as a page; a completed setup and a close request
 * both end in close().
 */
#include "screens/create_workspace_screen.h"

#include <QPointer>

#include "services/app_services.h"
#include "widgets/navigator.h"

namespace brivanta::screens {

CreateWorkspaceScreen::CreateWorkspaceScreen(AppServices* services, std::function<void(QString)> created,
                                             bool leavingForbidden, bool joiningOffered, QWidget* parent)
    : WorkspaceSetupView(WorkspaceSetupState::Mode::Creation, services, {leavingForbidden, joiningOffered}, parent),
      m_created(std::move(created)) {
  setObjectName(QStringLiteral("CreateWorkspaceScreen"));
  connect(this, &WorkspaceSetupView::closeRequested, this, &CreateWorkspaceScreen::close);
}

void CreateWorkspaceScreen::onCompleted(const QString& workspaceId) {
  QPointer<CreateWorkspaceScreen> self(this);
  if (m_created) m_created(workspaceId);
  // The callback may delete this page, in which case the guard is null and there is nothing left
  // to close.
  if (self) close();
}

void CreateWorkspaceScreen::close() {
  emit closed();
  // Outside a navigator, or where this page cannot be popped, closing amounts to the signal.
  if (auto* navigator = widgets::Navigator::of(this); navigator && navigator->canPop(this)) navigator->pop();
}

}  // namespace brivanta::screens
