#pragma once

#include <functional>

#include "screens/workspace_setup_view.h"

namespace brivanta::screens {

// Creates a further workspace (company, template, confirmation) or joins one with a code, as
// a full-screen page. Hands the id to `created` and then closes itself; with leaving
// forbidden it offers no close, no "Cancelar" and ignores Escape.
class CreateWorkspaceScreen : public WorkspaceSetupView {
  Q_OBJECT
 public:
  CreateWorkspaceScreen(AppServices* services, std::function<void(QString)> created, bool leavingForbidden,
                        bool joiningOffered, QWidget* parent = nullptr);

 signals:
  void closed();

 protected:
  void onCompleted(const QString& workspaceId) override;

 private:
  void close();

  std::function<void(QString)> m_created;
};

}  // namespace brivanta::screens
