#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace supabase {
class Client;
}

namespace brivanta {

// The members and invites of one workspace. Failures reach the caller as AppError.
class TeamService : public QObject {
  Q_OBJECT
 public:
  using CodeSource = std::function<QString()>;
  // `codes` empty: generateInviteCode.
  explicit TeamService(supabase::Client* client, QObject* parent = nullptr, CodeSource codes = {});

  // The signed-in user's id, empty when signed out.
  QString currentUserId() const;
  // `role` and the embedded `profiles` (id, full_name, avatar_url) of each member, in the
  // backend's order.
  QCoro::Task<QList<QJsonObject>> fetchMembers(QString workspaceId);
  // Stores a new invite code and gives it. A code another invite already holds is drawn
  // again once.
  QCoro::Task<QString> createInvite(QString workspaceId);
  QCoro::Task<void> removeMember(QString workspaceId, QString profileId);

 private:
  QPointer<supabase::Client> m_client;
  CodeSource m_codes;
};

}  // namespace brivanta
