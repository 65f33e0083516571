/*
 * Writes the user's profile columns and runs the account deletion. Profile reads and writes go
 * through one ProfileService made on first use, while storage, mail and sign-out use the client
 * directly. The deletion takes the file names from the database rows first, then calls the
 * procedure, removes the files and signs out. The methods are coroutines, so the service can be
 * destroyed while one of them waits; the two that end in a sign-out keep what they need outside
 * the service.
 */
#include "services/backend/backend_request.h"
#include "services/user_settings_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>


#include <memory>

#include <supabase/auth.h>
#include <supabase/backend_error.h>
#include <supabase/client.h>
#include <supabase/storage.h>

#include "services/backend/app_error.h"
#include "services/account/profile_service.h"
#include "services/account/screen_lock_pin.h"
#include "services/backend/service_errors.h"
#include "services/workspace/storage_cleanup.h"
#include "services/workspace/workspace_gateway.h"
#include "support/signal_wait.h"
#include "utils/image_upload.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

const QString kAvatars = u"avatars"_s;
const QString kLogos = u"company-logos"_s;


std::optional<QString> textOf(const QJsonValue& v) {
  return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<QString> nonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A path whose every segment is safe, kept whatever folder it lies in (logos a workspace row
// names may sit in a co-admin's folder).
std::optional<QString> safePath(const QString& path) {
  // The path's own first segment serves as the folder: "team/logo.png" is tested against "team",
  // which leaves the segment rules as the real test.
  return StorageCleanupService::confinedPath(path, path.section(u'/', 0, 0));
}

}  // namespace

UserSettingsService::UserSettingsService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {
  // Both lambdas read m_client when they run, not at construction, and use this service, so they
  // must be started while it is alive.
  callDeleteProcedure = [this]() -> QCoro::Task<void> {
    auto request = requireClient(m_client)->rpc(u"delete_account"_s);
    co_await backend::execute(std::move(request));
  };
  signOut = [this]() -> QCoro::Task<void> { co_await requireClient(m_client)->auth().signOut(); };
}

ProfileService* UserSettingsService::profiles() {
  // Parented to this service, which therefore deletes it; the client is needed at the first call,
  // not earlier.
  if (!m_profiles) m_profiles = new ProfileService(requireClient(m_client), this);
  return m_profiles;
}

QString UserSettingsService::userId() const {
  if (!m_client) return QString();
  const auto user = m_client->auth().user();
  return user ? user->id : QString();
}

QString UserSettingsService::userEmail() const {
  if (!m_client) return QString();
  const auto user = m_client->auth().user();
  return user ? user->email : QString();
}

QCoro::Task<std::optional<UserProfile>> UserSettingsService::loadProfile(QString userId) {
  co_return co_await profiles()->getUserProfile(std::move(userId));
}

QCoro::Task<void> UserSettingsService::updateName(QString userId, QString fullName) {
  const QJsonObject columns{{u"full_name"_s, fullName}};
  co_await profiles()->updateProfile(std::move(userId), columns);
}

QCoro::Task<QString> UserSettingsService::updateAvatar(QString userId, QByteArray picked, qint64 nowMs) {
  // A public bucket only ever receives a decoded, re-encoded picture.
  const std::optional<QByteArray> png = toUploadPng(picked);
  if (!png) throw AppError(AppError::Kind::InvalidInput, u"O arquivo escolhido não é uma imagem."_s);
  // User "u1" at 1700000000000 gives "u1/1700000000000.png". A new time means a new address, so a
  // copy cached under the old one does not hide the new picture.
  const QString path = u"%1/%2.png"_s.arg(userId).arg(nowMs);
  supabase::UploadOptions options;
  options.contentType = u"image/png"_s;
  options.cacheControl = u"3600"_s;
  options.upsert = true;
  supabase::StorageBucket bucket = requireClient(m_client)->storage().from(kAvatars);
  auto request = bucket.upload(path, *png, options);
  // The upload comes before the profile write: if it throws, avatar_url still names the previous
  // picture.
  co_await backend::call(std::move(request));
  const QString address = bucket.getPublicUrl(path);
  const QJsonObject columns{{u"avatar_url"_s, address}};
  co_await profiles()->updateProfile(std::move(userId), columns);
  co_return address;
}

QCoro::Task<void> UserSettingsService::sendPasswordReset(QString email) {
  auto request = requireClient(m_client)->auth().resetPasswordForEmail(email);
  co_await backend::call(std::move(request));
}

QCoro::Task<void> UserSettingsService::saveLockSettings(QString userId, bool enabled, std::optional<QString> pin,
                                                        int idleMinutes) {
  // Without a PIN the column is written as JSON null, which clears a stored one; leaving the key
  // out would keep it.
  const QJsonObject columns{{u"enable_screen_lock"_s, enabled},
                            {u"screen_lock_pin"_s, pin ? QJsonValue(*pin) : QJsonValue()},
                            {u"screen_lock_timer"_s, idleMinutes}};
  co_await profiles()->updateProfile(std::move(userId), columns);
}

QCoro::Task<void> UserSettingsService::storePin(QString userId, QString pin) {
  const QJsonObject columns{{u"screen_lock_pin"_s, pin}};
  co_await profiles()->updateProfile(std::move(userId), columns);
}

QCoro::Task<void> UserSettingsService::clearLockAndSignOut(QString userId) {
  const QJsonObject columns{{u"enable_screen_lock"_s, false}, {u"screen_lock_pin"_s, QJsonValue()}};
  // The sign-out must follow even if this service goes with its screen meanwhile.
  const QPointer<supabase::Client> client = m_client;
  // A failed write throws out of here, so the user is not signed out with the lock still set.
  co_await profiles()->updateProfile(std::move(userId), columns);
  auto request = requireClient(client)->auth().signOut();
  co_await backend::call(std::move(request));
}

// --- account deletion ----------------------------------------------------------------------

std::optional<QString> UserSettingsService::extractStoragePath(const std::optional<QString>& address,
                                                                const QString& bucket) {
  if (!address || address->isEmpty() || bucket.isEmpty()) return std::nullopt;
  // Strict parsing rejects a malformed address where the tolerant mode would try to repair it.
  const QUrl url(*address, QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s)) return std::nullopt;
  // Matched on the encoded path, so an escaped "/" cannot forge the marker.
  const QString encoded = url.path(QUrl::FullyEncoded);
  // For "avatars" the marker is "/object/public/avatars/", so ".../object/public/avatars/u1/5.png"
  // gives "u1/5.png". The closing slash keeps a bucket called "avatars-old" from matching.
  const QString marker = u"/object/public/"_s + bucket + u'/';
  const qsizetype at = encoded.indexOf(marker);
  if (at < 0) return std::nullopt;
  // Decoding comes before the segment check, so "a%2F..%2Fb" is judged as "a/../b" and refused.
  const QString decoded = QUrl::fromPercentEncoding(encoded.mid(at + marker.size()).toUtf8());
  if (decoded.isEmpty()) return std::nullopt;
  return safePath(decoded);
}

QCoro::Task<AccountFiles> UserSettingsService::collectAccountFiles(QString userId) {
  AccountFiles files;
  if (!StorageCleanupService::isSafeFolderName(userId)) co_return files;
  supabase::Client* client = requireClient(m_client);
  auto request = client->from(u"profiles"_s).select(u"avatar_url"_s).eq(u"id"_s, userId);
  const QJsonValue profile = co_await backend::maybeSingle(std::move(request));
  // A missing row has no address and adds nothing. The picture must also lie in the user's own
  // folder, so an address naming someone else's file is not collected.
  if (const auto path = extractStoragePath(textOf(profile[u"avatar_url"_s]), kAvatars))
    if (StorageCleanupService::confinedPath(*path, userId)) files.avatars << *path;

  WorkspaceGateway gateway(client);
  const QJsonArray owned = co_await gateway.ownedWorkspaceRows(userId);
  for (const QJsonValue& row : owned) {
    const WorkspaceRow workspace = WorkspaceRow::fromJson(row.toObject());
    const QString ws = workspace.id;
    // An id that cannot serve as a folder name drops the whole workspace: its logo, its headers
    // and its record images.
    if (!StorageCleanupService::isSafeFolderName(ws)) continue;
    files.ownedWorkspaceIds << ws;
    if (const auto path = extractStoragePath(nonEmpty(workspace.logoUrl), kLogos)) files.logos << *path;
    const QList<QJsonObject> headers =
        co_await gateway.companyProfileRows(ws, WorkspaceGateway::HeaderOrder::ByNameDescending);
    for (const QJsonObject& header : headers)
      if (const auto path = extractStoragePath(nonEmpty(CompanyProfile::fromJson(header).logoAddress()), kLogos))
        if (!files.logos.contains(*path)) files.logos << *path;
  }
  co_return files;
}

QCoro::Task<void> UserSettingsService::removeAccountFiles(AccountFiles files) {
  // One try spans the three steps, so the first exception ends the removal and becomes a warning.
  try {
    supabase::Client* client = requireClient(m_client);
    if (!files.avatars.isEmpty()) co_await client->storage().from(kAvatars).remove(files.avatars);
    // With a batch size of 100, 250 logos go out as 100, 100 and 50; mid() shortens the last batch
    // by itself.
    for (qsizetype i = 0; i < files.logos.size(); i += StorageCleanupService::kBatchSize) {
      const auto batch = files.logos.mid(i, StorageCleanupService::kBatchSize);
      co_await client->storage().from(kLogos).remove(batch);
    }
    for (const QString& ws : files.ownedWorkspaceIds)
      co_await StorageCleanupService::deleteRecordImagesForWorkspace(*client, ws);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[UserSettingsService] files left after the deletion:" << e.what();
  }
}

QCoro::Task<void> UserSettingsService::deleteAccount(QString userId) {
  // Tested after each wait, before members are touched again. If the service is gone by the first
  // test, the account has not been deleted.
  QPointer<UserSettingsService> self(this);
  AccountFiles files;
  try {
    files = co_await collectAccountFiles(userId);
  } catch (const std::exception& e) {
    // Unreadable rows leave their files; the deletion itself still goes ahead.
    qWarning().noquote() << "[UserSettingsService] account files not gathered:" << e.what();
  }
  if (!self) co_return;
  // Outside the try on purpose: an exception here reaches the caller and the file removal below is
  // skipped.
  co_await callDeleteProcedure();
  if (!self) co_return;
  co_await removeAccountFiles(files);
  if (!self) co_return;

  // The sign-out races a timer; whichever ends first resumes the deletion. The timer is this
  // call's own: the sign-out takes the screen, and this service with it, while the deletion
  // still waits here, and a timer going with the service would never resume it.
  QTimer done;
  done.setSingleShot(true);
  // The lambda captures nothing. Its arguments are copied into the coroutine and so outlive the
  // temporary lambda, and an empty function counts as a finished sign-out.
  [](std::function<QCoro::Task<void>()> run, QPointer<QTimer> done) -> QCoro::Task<void> {
    try {
      if (run) co_await run();
    } catch (const std::exception& e) {
      qWarning().noquote() << "[UserSettingsService] sign-out after deletion failed:" << e.what();
    }
    // Restarting at 0 cuts the wait short. When the time limit won, deleteAccount has returned and
    // its timer is gone, so the pointer is null.
    if (done) done->start(0);
  }(signOut, QPointer<QTimer>(&done));
  // A sign-out that finished without suspending has already started the timer at 0; starting it
  // again would impose the full 5000 ms.
  if (!done.isActive()) done.start(int(kSignOutWait.count()));
  co_await nextSignal(&done, &QTimer::timeout);
}

}  // namespace brivanta
