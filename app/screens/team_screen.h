#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>

#include "screens/team_screen_state.h"
#include "services/backend/create_key.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta {
class AppServices;
class TeamService;
}  // namespace brivanta

namespace brivanta::widgets {
class AppButton;
class OutlinedBox;
}  // namespace brivanta::widgets

namespace brivanta::screens {

// The members of the current workspace: owners and admins invite by code and remove
// members; everyone but the owner may leave.
class TeamScreen : public QWidget {
  Q_OBJECT
 public:
  // `service` null: one over the app's backend client. `onReload` re-reads the user's
  // memberships (the layout moves on when the workspace is gone).
  TeamScreen(AppServices* services, QString workspaceId, std::function<void()> onReload, QWidget* parent = nullptr,
             TeamService* service = nullptr);

  TeamScreenState* state() const { return m_state; }
  widgets::AppButton* inviteButton() const { return m_invite; }
  // Another workspace: its members are read again.
  void setWorkspaceId(const QString& workspaceId) { m_state->setWorkspaceId(workspaceId); }

  QCoro::Task<void> inviteMember();
  QCoro::Task<void> removeMember(QString profileId);
  QCoro::Task<void> leaveWorkspace();

 protected:
  void changeEvent(QEvent*) override;

 private:
  void rebuild();
  QWidget* memberRow(const TeamMember& member, QWidget* parent);
  void showInviteDialog(const QString& code);
  QCoro::Task<bool> confirm(QString title, QString text, QString action, QColor colour);

  QPointer<AppServices> m_services;
  backend::PendingCreateKeys m_inviteKeys;  // an invite asked again after a failure is made once
  std::function<void()> m_onReload;
  TeamScreenState* m_state;
  QStackedWidget* m_stack = nullptr;
  QLabel* m_heading = nullptr;
  QLabel* m_access = nullptr;
  widgets::AppButton* m_invite = nullptr;
  QVBoxLayout* m_list = nullptr;
  widgets::OutlinedBox* m_card = nullptr;
};

}  // namespace brivanta::screens
