#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

#include "services/account/profile_service.h"

namespace supabase {
class Client;
}

namespace brivanta {

// The storage objects the account's rows name, gathered before the account goes.
struct AccountFiles {
  QStringList avatars;            // in "avatars", under "<uid>/"
  QStringList logos;              // in "company-logos", named by owned workspaces and their headers
  QStringList ownedWorkspaceIds;  // their "record-images" folders
  bool operator==(const AccountFiles&) const = default;
};

// The signed-in user's own settings: profile name and picture, the password-reset mail, the
// screen-lock columns and the deletion of the account with its files. Failures reach the
// caller as AppError.
class UserSettingsService : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kSignOutWait{5000};

  explicit UserSettingsService(supabase::Client* client, QObject* parent = nullptr);

  // The signed-in user; empty id when nobody is.
  QString userId() const;
  QString userEmail() const;

  // The user's name, picture and screen lock; nothing when the row is missing.
  QCoro::Task<std::optional<UserProfile>> loadProfile(QString userId);
  QCoro::Task<void> updateName(QString userId, QString fullName);
  // Decodes the picked bytes, stores them as a real PNG (at most 1024 px on the long side)
  // under "<uid>/<nowMs>.png" in "avatars" and points the profile at it. Gives the public
  // address. InvalidInput when the bytes are not an image.
  QCoro::Task<QString> updateAvatar(QString userId, QByteArray picked, qint64 nowMs);
  // The backend's default redirect applies.
  QCoro::Task<void> sendPasswordReset(QString email);
  QCoro::Task<void> saveLockSettings(QString userId, bool enabled, std::optional<QString> pin, int idleMinutes);
  QCoro::Task<void> storePin(QString userId, QString pin);
  // The forgotten-PIN path: lock off, PIN cleared (idle minutes kept), then signed out.
  QCoro::Task<void> clearLockAndSignOut(QString userId);

  // --- account deletion -------------------------------------------------------------------
  // The files are gathered first, the procedure runs next and only once it has deleted the
  // account are the files removed, while the token still serves the purge grants; a refused
  // deletion leaves every file. The sign-out waits at most kSignOutWait and never fails.
  // Throws the procedure's error.
  QCoro::Task<void> deleteAccount(QString userId);
  QCoro::Task<AccountFiles> collectAccountFiles(QString userId);
  // Never throws: what cannot be removed stays.
  QCoro::Task<void> removeAccountFiles(AccountFiles files);

  // The object path after "/object/public/<bucket>/" in a public address: percent-decoded,
  // without query or fragment; nothing for absent, unparsable or foreign addresses and for
  // paths with empty, "." or ".." segments, backslashes or control characters.
  static std::optional<QString> extractStoragePath(const std::optional<QString>& address, const QString& bucket);

  // Seams of the deletion for tests: the procedure call and the sign-out.
  std::function<QCoro::Task<void>()> callDeleteProcedure;
  std::function<QCoro::Task<void>()> signOut;

 private:
  ProfileService* profiles();
  QPointer<supabase::Client> m_client;
  ProfileService* m_profiles = nullptr;
};

}  // namespace brivanta
