/*
 * Reads and writes the company headers of a workspace in the company_profiles table, turning rows
 * into CompanyProfile values and back. Saving uploads a newly picked logo first, then updates the
 * row when the profile has an id or inserts it otherwise. The first header of a workspace is
 * inserted as its default; later changes of default go through a database function. Errors of the
 * backend calls are passed through toAppError, and an update or delete that touches no row is
 * reported as not found.
 */
#include "services/company_profile_service.h"

#include <QDateTime>
#include <QJsonArray>

#include <supabase/client.h>

#include "services/public_image_upload.h"
#include "services/service_errors.h"

namespace brivanta {

using namespace Qt::StringLiterals;

// Missing or null text becomes an empty string, except the header name, which stays unset so that
// "no name" can be told from an empty one.
CompanyProfile CompanyProfile::fromJson(const QJsonObject& row) {
  CompanyProfile p;
  p.id = row.value(u"id"_s).toString();
  p.workspaceId = row.value(u"workspace_id"_s).toString();
  if (row.value(u"header_name"_s).isString()) p.headerName = row.value(u"header_name"_s).toString();
  p.companyName = row.value(u"company_name"_s).toString();
  p.cnpj = row.value(u"cnpj"_s).toString();
  p.city = row.value(u"city"_s).toString();
  p.state = row.value(u"state"_s).toString();
  p.email = row.value(u"email"_s).toString();
  p.phone = row.value(u"phone"_s).toString();
  p.logoUrl = row.value(u"logo_url"_s).toString();
  p.isDefault = row.value(u"is_default"_s).toBool(false);
  return p;
}

CompanyProfileService::CompanyProfileService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

QCoro::Task<QList<CompanyProfile>> CompanyProfileService::listProfiles(QString workspaceId) {
  QJsonArray rows;
  try {
    supabase::Client* client = requireClient(m_client);
    rows = co_await client->from(u"company_profiles"_s)
               .select(u"*"_s)
               .eq(u"workspace_id"_s, workspaceId)
               .order(u"header_name"_s, supabase::Descending, supabase::NullsLast)
               .selectAll();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  // Rows are converted outside the try block, so only errors of the request itself pass through
  // toAppError.
  QList<CompanyProfile> out;
  for (const QJsonValue& row : rows) out.append(CompanyProfile::fromJson(row.toObject()));
  co_return out;
}

QCoro::Task<CompanyProfile> CompanyProfileService::saveProfile(CompanyProfile profile, QString userId,
                                                               std::optional<QByteArray> pickedLogo) {
  // Checked before anything is sent, so a nameless header leaves no uploaded logo behind. It also
  // guarantees that headerName holds a value where it is dereferenced below.
  if (profile.headerName.value_or(QString()).trimmed().isEmpty())
    throw AppError(AppError::Kind::InvalidInput, u"Informe o nome interno do cabeçalho."_s);
  try {
    supabase::Client* client = requireClient(m_client);
    // Without a new picture, the logo address already in the profile is written back unchanged.
    if (pickedLogo) {
      if (userId.isEmpty()) throw AppError::notSignedIn();
      const QByteArray png = requireUploadPng(*pickedLogo);
      // The path starts with the user's id, hence the sign-in check above. The time in
      // milliseconds gives a later upload a new name: user "u1" at 1700000000000 gives
      // "u1/header-logos/1700000000000.png".
      const QString path = u"%1/header-logos/%2.png"_s.arg(userId).arg(QDateTime::currentMSecsSinceEpoch());
      profile.logoUrl = co_await uploadPublicPng(client, u"company-logos"_s, path, png);
    }
    // is_default is left out on purpose of an update, which therefore cannot change which header
    // is the default; only the insert path adds it. An empty logo address is stored as null.
    QJsonObject values{{u"workspace_id"_s, profile.workspaceId},
                       {u"header_name"_s, profile.headerName->trimmed()},
                       {u"company_name"_s, profile.companyName.trimmed()},
                       {u"cnpj"_s, profile.cnpj.trimmed()},
                       {u"city"_s, profile.city.trimmed()},
                       {u"state"_s, profile.state.trimmed()},
                       {u"email"_s, profile.email.trimmed()},
                       {u"phone"_s, profile.phone.trimmed()},
                       {u"logo_url"_s, profile.logoUrl.isEmpty() ? QJsonValue() : QJsonValue(profile.logoUrl)}};
    if (!profile.id.isEmpty()) {
      const QJsonArray rows =
          (co_await client->from(u"company_profiles"_s).update(values).eq(u"id"_s, profile.id).select(u"*"_s).execute())
              .toArray();
      // The update returns the rows it changed, so an empty answer means that none matched or
      // could be altered.
      if (rows.isEmpty())
        throw AppError(AppError::Kind::NotFound, u"O cabeçalho não existe mais ou você não pode alterá-lo."_s);
      co_return CompanyProfile::fromJson(rows.first().toObject());
    }
    // One row is enough: only whether the workspace already has a header matters.
    const QJsonArray existing = (co_await client->from(u"company_profiles"_s)
                                     .select(u"id"_s)
                                     .eq(u"workspace_id"_s, profile.workspaceId)
                                     .limit(1)
                                     .execute())
                                    .toArray();
    values.insert(u"is_default"_s, existing.isEmpty());
    // Two members may both find the workspace empty and both insert a default. The loser gets
    // 23505, the PostgreSQL code for a unique violation, and falls through to the second insert.
    // If headers already existed, this attempt was not a default, so repeating it would not help
    // and the error goes on. The retry sits after the handler because C++ forbids co_await inside
    // a catch block.
    try {
      co_return CompanyProfile::fromJson(
          (co_await client->from(u"company_profiles"_s).insert(values).select(u"*"_s).single()).toObject());
    } catch (const supabase::BackendError& e) {
      // Another member's first header got in between: this one is then a second, not a default.
      if (e.code() != u"23505" || !existing.isEmpty()) throw;
    }
    values.insert(u"is_default"_s, false);
    co_return CompanyProfile::fromJson(
        (co_await client->from(u"company_profiles"_s).insert(values).select(u"*"_s).single()).toObject());
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

// The change is a single database call, so this code never clears the old default and sets the new
// one in separate requests.
QCoro::Task<void> CompanyProfileService::setDefault(QString profileId) {
  try {
    supabase::Client* client = requireClient(m_client);
    const QJsonObject args{{u"p_profile_id"_s, profileId}};
    co_await client->rpc(u"set_default_company_profile"_s, args).execute();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

QCoro::Task<void> CompanyProfileService::deleteProfile(QString profileId) {
  QJsonArray rows;
  try {
    supabase::Client* client = requireClient(m_client);
    rows = (co_await client->from(u"company_profiles"_s).remove().eq(u"id"_s, profileId).select(u"id"_s).execute())
               .toArray();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  // The delete returns the ids it removed, so no rows means nothing was deleted. Thrown outside
  // the try block, this error reaches the caller without passing through toAppError.
  if (rows.isEmpty())
    throw AppError(AppError::Kind::NotFound, u"O cabeçalho não existe mais ou você não pode excluí-lo."_s);
}

}  // namespace brivanta
