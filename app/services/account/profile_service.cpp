/*
 * Reads and writes `profiles` rows by user id. The readers share one query helper, differ in the
 * columns they ask for and in how they shape the answer, and take any result that is not an object
 * as a missing row. Of the two writers, one insists that an existing row was changed and the other
 * creates it when needed. Each request first checks that the client still exists.
 */
#include "services/backend/connectivity.h"
#include "services/account/profile_service.h"

#include <QJsonArray>

#include <supabase/client.h>

#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

const QString kProfiles = u"profiles"_s;

// The pointer turns null when the client is destroyed, which callers then see as a missing
// connection. The check is made anew for each request.
supabase::Client& requireClient(const QPointer<supabase::Client>& client) {
  if (!client) throw AppError(AppError::Kind::Network, noConnectionText());
  return *client;
}

// The parameters are taken by value because the coroutine's frame must own them while it is
// suspended.
QCoro::Task<QJsonValue> readColumns(QPointer<supabase::Client> client, QString columns, QString userId) {
  auto request = requireClient(client).from(kProfiles).select(columns).eq(u"id"_s, userId);
  co_return co_await backend::maybeSingle(std::move(request));
}

// A database null, a missing key and a value of another type all give nothing, while an empty text
// is kept as a text.
std::optional<QString> optionalText(const QJsonObject& row, const QString& key) {
  const QJsonValue v = row.value(key);
  return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

}  // namespace

ProfileService::ProfileService(supabase::Client* client, QObject* parent) : QObject(parent), m_client(client) {}

QCoro::Task<std::optional<bool>> ProfileService::getOnboardingCompleted(QString userId) {
  const QJsonValue row = co_await readColumns(m_client, u"onboarding_completed"_s, userId);
  if (!row.isObject()) co_return std::nullopt;
  // A row whose flag is null or not a boolean counts as not completed; only a missing row gives
  // nothing.
  co_return row.toObject().value(u"onboarding_completed"_s).toBool(false);
}

QCoro::Task<std::optional<ProfileSummary>> ProfileService::getProfileSummary(QString userId) {
  const QJsonValue row = co_await readColumns(m_client, u"full_name, avatar_url"_s, userId);
  if (!row.isObject()) co_return std::nullopt;
  const QJsonObject o = row.toObject();
  co_return ProfileSummary{optionalText(o, u"full_name"_s), optionalText(o, u"avatar_url"_s)};
}

QCoro::Task<QJsonValue> ProfileService::getProfileRow(QString userId) {
  const QJsonValue row = co_await readColumns(m_client, u"*"_s, userId);
  co_return row.isObject() ? row : QJsonValue(QJsonValue::Null);
}

UserProfile UserProfile::fromJson(const QJsonObject& row) {
  UserProfile p;
  p.fullName = optionalText(row, u"full_name"_s);
  p.avatarUrl = optionalText(row, u"avatar_url"_s);
  p.screenLockEnabled = row.value(u"enable_screen_lock"_s).toBool(false);
  p.screenLockPin = optionalText(row, u"screen_lock_pin"_s);
  // Only a whole JSON number is taken: 5 gives 5, while "5" as text or 2.5 gives 0.
  p.screenLockMinutes = row.value(u"screen_lock_timer"_s).toInt(0);
  return p;
}

QCoro::Task<std::optional<UserProfile>> ProfileService::getUserProfile(QString userId) {
  const QJsonValue row = co_await getProfileRow(std::move(userId));
  if (!row.isObject()) co_return std::nullopt;
  co_return UserProfile::fromJson(row.toObject());
}

QCoro::Task<void> ProfileService::updateProfile(QString userId, QJsonObject columns) {
  // Selecting the id makes the backend return the rows it changed, and the check below depends on
  // that.
  auto request = requireClient(m_client).from(kProfiles).update(columns).eq(u"id"_s, userId).select(u"id"_s);
  const QJsonValue rows = co_await backend::execute(std::move(request));
  // An update that matches no row is not an error for the backend; it answers with an empty array.
  if (!rows.isArray() || rows.toArray().isEmpty())
    throw AppError(AppError::Kind::NotFound, u"O perfil não existe mais ou você não tem acesso a ele."_s);
}

QCoro::Task<void> ProfileService::upsertProfile(QString userId, QJsonObject columns) {
  // Set after the caller's columns arrive, so an id among them is replaced and the row written is
  // the one of userId.
  columns.insert(u"id"_s, userId);
  auto request = requireClient(m_client).from(kProfiles).upsert(columns, u"id"_s).select(u"id"_s);
  co_await backend::execute(std::move(request));
}

}  // namespace brivanta
