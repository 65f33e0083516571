#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "services/workspace/workspace_gateway.h"

namespace supabase {
class Client;
}

namespace brivanta {

// A membership of the workspace with its member's profile (`hasProfile` false when the
// profile did not come along; `profileId` is the membership's own either way).
struct TeamMember {
  QString role;
  bool hasProfile = false;
  QString profileId;
  std::optional<QString> fullName;
  QString avatarUrl;
  QString email;
};

// The one way in to `workspace_members` and `workspace_invites`: the user's memberships, a
// workspace's members, the signed-in user's role, and invites. Who may change whom is the
// backend's rule (owners and admins on others, never on the owner; anyone but the owner may
// leave); its refusals and every other failure reach the caller as AppError.
class TeamService : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMemberLimit = 5;

  using CodeSource = std::function<QString()>;
  // `codes` empty: generateInviteCode.
  explicit TeamService(supabase::Client* client, QObject* parent = nullptr, CodeSource codes = {});

  // Owners and admins manage the team, fees and the workspace's settings.
  static bool canManageSettings(const QString& role) {
    return role == QLatin1String("owner") || role == QLatin1String("admin");
  }

  // The signed-in user's id, empty when signed out.
  QString currentUserId() const;

  // The signed-in user's role in a workspace ("owner", "admin" or "employee"); "employee"
  // when the row has no role; AppError when signed out or the read fails.
  QCoro::Task<QString> currentRole(QString workspaceId);
  // The same for any member; "employee" when there is no such membership.
  QCoro::Task<QString> memberRole(QString workspaceId, QString profileId);

  // The workspaces of the user's memberships (id, name, logo), oldest membership first (then by
  // workspace id), so "the first membership" is the same every time. Memberships whose
  // workspace the user can no longer see are left out.
  QCoro::Task<QList<WorkspaceRow>> getMemberships(QString userId);

  // The members of a workspace with their profiles, in the backend's order; a profile the
  // caller may not read still names the member's user, without a name.
  QCoro::Task<QList<TeamMember>> listMembers(QString workspaceId);

  // Adds a membership (the workspace's creator as "owner"); the backend keeps one it already has.
  QCoro::Task<void> addMember(QString workspaceId, QString profileId, QString role);
  QCoro::Task<void> changeRole(QString workspaceId, QString profileId, QString role);
  // Removes someone's membership, or the user's own (leaving).
  QCoro::Task<void> removeMember(QString workspaceId, QString profileId);
  // Stores a new single-use code and gives it. A code another invite already holds is drawn
  // again once. Sent again with `createKey` (a fresh one when empty) after a lost answer, it
  // gives the code the first attempt stored: one invite per action, and its code is shown.
  QCoro::Task<QString> createInvite(QString workspaceId, QString createKey = {});

 private:
  QPointer<supabase::Client> m_client;
  CodeSource m_codes;
};

}  // namespace brivanta
