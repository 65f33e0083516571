#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "services/workspace/team_service.h"

namespace brivanta::screens {

// What the team screen shows, apart from its widgets: the members of one workspace and the
// signed-in user's role in it.
class TeamScreenState : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMemberLimit = 5;

  // Takes ownership of `service`.
  TeamScreenState(TeamService* service, QString workspaceId, QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  const QList<TeamMember>& members() const { return m_members; }
  QString role() const { return m_role; }
  QString userId() const { return m_userId; }
  QString workspaceId() const { return m_workspaceId; }
  TeamService* service() const { return m_service; }

  bool canManage() const;
  bool atLimit() const { return m_members.size() >= kMemberLimit; }
  // "Membros (3/5)"
  QString heading() const;
  // The line under the heading, by role and count.
  QString accessLine() const;
  // What a member's row offers the signed-in user.
  bool canRemove(const TeamMember& member) const;
  bool canLeave(const TeamMember& member) const;
  bool isSelf(const TeamMember& member) const;

  static QString profileId(const TeamMember& member);
  static QString displayName(const TeamMember& member);
  static QString roleLabel(const QString& role);

  // Re-reads the members of the current workspace. A failure is logged and keeps the list.
  // Quietly: the list shown stays until the new one replaces it (a remote change).
  QCoro::Task<void> fetchMembers(bool quietly = false);
  // Another workspace: read its members and the role in it.
  void setWorkspaceId(const QString& workspaceId);

 signals:
  void changed();

 private:
  TeamService* m_service;
  QString m_workspaceId;
  QString m_userId;
  QString m_role = QStringLiteral("employee");
  QList<TeamMember> m_members;
  bool m_loading = true;
  int m_generation = 0;
};

}  // namespace brivanta::screens
