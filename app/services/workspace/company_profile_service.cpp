/*
 * Lists a workspace's document headers, saves one, makes one the default and deletes one, with the
 * table work done by a WorkspaceGateway built for each call. Saving checks the name, then stores a
 * picked logo so that its address can go into the row, then updates or inserts by whether the id
 * is set. The update and delete paths turn a gateway answer of "nothing changed" into a NotFound
 * error, so callers never take it for success.
 */
#include "services/workspace/company_profile_service.h"

#include <QDateTime>

#include <supabase/client.h>

#include "services/backend/backend_request.h"
#include "services/backend/create_key.h"
#include "services/backend/public_image_upload.h"
#include "services/backend/service_errors.h"

namespace brivanta {

using namespace Qt::StringLiterals;

CompanyProfileService::CompanyProfileService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

QCoro::Task<QList<CompanyProfile>> CompanyProfileService::listProfiles(QString workspaceId) {
  WorkspaceGateway workspaces(m_client);
  const QList<QJsonObject> rows =
      co_await workspaces.companyProfileRows(workspaceId, WorkspaceGateway::HeaderOrder::ByNameDescending);
  QList<CompanyProfile> out;
  backend::parse([&] {
    for (const QJsonObject& row : rows) out.append(CompanyProfile::fromJson(row));
  });
  co_return out;
}

QCoro::Task<CompanyProfile> CompanyProfileService::saveProfile(CompanyProfile profile, QString userId,
                                                               std::optional<QByteArray> pickedLogo,
                                                               QString createKey) {
  // An absent name, an empty one and one made only of blanks are the same case here, refused
  // before any upload or write. Passing this check also guarantees that headerName holds a value
  // when it is dereferenced further down.
  if (profile.headerName.value_or(QString()).trimmed().isEmpty())
    throw AppError(AppError::Kind::InvalidInput, u"Informe o nome interno do cabeçalho."_s);
  WorkspaceGateway gateway(m_client);
  if (pickedLogo) {
    if (userId.isEmpty()) throw AppError::notSignedIn();
    const QByteArray png = requireUploadPng(*pickedLogo);
    // The millisecond timestamp gives each upload its own name, as in
    // "u1/header-logos/1700000000000.png", so a new logo does not take the path of an earlier one.
    const QString path = u"%1/header-logos/%2.png"_s.arg(userId).arg(QDateTime::currentMSecsSinceEpoch());
    const auto client = requireClient(m_client);
    profile.logoUrl = co_await uploadPublicPng(client, u"company-logos"_s, path, png);
  }
  profile.headerName = profile.headerName->trimmed();
  // An absent field becomes an empty string here, so all six optionals hold a value when the
  // profile reaches the gateway.
  for (std::optional<QString>* text : {&profile.companyName, &profile.cnpj, &profile.city, &profile.state,
                                       &profile.email, &profile.phone})
    *text = text->value_or(QString()).trimmed();
  if (!profile.id.isEmpty()) {
    const std::optional<CompanyProfile> stored = co_await gateway.updateCompanyProfile(profile);
    if (!stored) throw AppError(AppError::Kind::NotFound, u"O cabeçalho não existe mais ou você não pode alterá-lo."_s);
    co_return *stored;
  }
  // Read before the insert, so it can be out of date by the time the row is written; the 23505
  // branch below handles that.
  const bool hasHeaders = co_await gateway.hasCompanyProfile(profile.workspaceId);
  // One key for both tries: the second is the same header, only no longer the default.
  if (createKey.isEmpty()) createKey = backend::newCreateKey();
  // The second insert stands after the handler because C++ allows no co_await inside a catch
  // block. It is reached only when the first try asked for the default and met a unique violation
  // (PostgreSQL code 23505).
  try {
    co_return co_await gateway.insertCompanyProfile(profile, !hasHeaders, createKey);
  } catch (const AppError& e) {
    // Another member's first header got in between: this one is then a second, not a default.
    if (e.backendCode() != u"23505" || hasHeaders) throw;
  }
  co_return co_await gateway.insertCompanyProfile(profile, false, createKey);
}

QCoro::Task<void> CompanyProfileService::setDefault(QString profileId) {
  WorkspaceGateway workspaces(m_client);
  co_await workspaces.makeDefaultCompanyProfile(profileId);
}

QCoro::Task<void> CompanyProfileService::deleteProfile(QString profileId) {
  WorkspaceGateway workspaces(m_client);
  const bool done = co_await workspaces.deleteCompanyProfile(profileId);
  if (!done)
    throw AppError(AppError::Kind::NotFound, u"O cabeçalho não existe mais ou você não pode excluí-lo."_s);
}

}  // namespace brivanta
