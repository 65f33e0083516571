#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace supabase {
class Client;
}

namespace brivanta {

// The signed-in user's workspace memberships. Failures reach the caller as AppError.
class MembershipService : public QObject {
  Q_OBJECT
 public:
  explicit MembershipService(supabase::Client* client, QObject* parent = nullptr);

  // Rows of `workspace_id` and the embedded `workspaces` (id, name, logo_url), oldest
  // membership first (then by workspace id), so "the first membership" is the same every time.
  QCoro::Task<QList<QJsonObject>> getMemberships(QString userId);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
