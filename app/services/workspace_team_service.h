#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace supabase {
class Client;
}

namespace brivanta {

// A membership of the workspace with its member's profile (`hasProfile` false when the
// profile did not come along).
struct TeamMember {
  QString role;
  bool hasProfile = false;
  QString profileId;
  std::optional<QString> fullName;
  QString avatarUrl;
};

// The workspace's members and invites. Who may change whom is the backend's rule (owners and
// admins on others, never on the owner; anyone but the owner may leave); its refusals reach
// the caller as AppError with the backend's Portuguese message.
class WorkspaceTeamService : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMemberLimit = 5;

  explicit WorkspaceTeamService(supabase::Client* client, QObject* parent = nullptr);

  QCoro::Task<QList<TeamMember>> listMembers(QString workspaceId);
  QCoro::Task<void> changeRole(QString workspaceId, QString profileId, QString role);
  // Removes someone's membership, or the user's own (leaving).
  QCoro::Task<void> removeMember(QString workspaceId, QString profileId);
  // Stores a new single-use code and gives it; a code that collides with a stored one is
  // replaced once by a new one.
  QCoro::Task<QString> createInvite(QString workspaceId);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
