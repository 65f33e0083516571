#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "services/workspace/workspace_gateway.h"

namespace supabase {
class Client;
}

namespace brivanta {

// The workspace's document headers. Owners and admins write them (the backend refuses anyone
// else); failures reach the caller as AppError.
class CompanyProfileService : public QObject {
  Q_OBJECT
 public:
  explicit CompanyProfileService(supabase::Client* client, QObject* parent = nullptr);

  // By header name from Z to A, unnamed headers last.
  QCoro::Task<QList<CompanyProfile>> listProfiles(QString workspaceId);
  // Creates (empty id) or updates the header with its text fields trimmed. A picked logo is
  // stored first as a PNG under the user's folder. A new header is the default when the
  // workspace has none yet; gives the header as stored.
  // A new header is made once per `createKey` (a fresh one when empty; see backend::insertOnce).
  QCoro::Task<CompanyProfile> saveProfile(CompanyProfile profile, QString userId, std::optional<QByteArray> pickedLogo,
                                          QString createKey = {});
  // Makes this header the workspace's only default, in one transaction.
  QCoro::Task<void> setDefault(QString profileId);
  QCoro::Task<void> deleteProfile(QString profileId);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
