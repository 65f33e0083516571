#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace supabase {
class Client;
}

namespace brivanta {

// What a saved account and the account menus show of a profile.
struct ProfileSummary {
  std::optional<QString> fullName;
  std::optional<QString> avatarUrl;
};

// The signed-in user's own profile as the settings and the shell show it.
struct UserProfile {
  std::optional<QString> fullName;   // when stored as text
  std::optional<QString> avatarUrl;  // when stored as text, empty text included
  bool screenLockEnabled = false;
  std::optional<QString> screenLockPin;  // the stored digest, when stored as text
  int screenLockMinutes = 0;

  static UserProfile fromJson(const QJsonObject& row);
};

// The one gateway to the `profiles` view: the sign-in, the gate, the export, and the later
// wizard and settings read and write profiles only here. Failures reach the caller as AppError.
class ProfileService : public QObject {
  Q_OBJECT
 public:
  explicit ProfileService(supabase::Client* client, QObject* parent = nullptr);

  // `onboarding_completed` of the user's profile; nothing when there is no row (or none the
  // user may see).
  QCoro::Task<std::optional<bool>> getOnboardingCompleted(QString userId);
  // Name and picture; nothing when there is no row.
  QCoro::Task<std::optional<ProfileSummary>> getProfileSummary(QString userId);
  // The whole row as the backend gives it; null when there is none.
  QCoro::Task<QJsonValue> getProfileRow(QString userId);
  // The same as the user's profile; nothing when there is no row.
  QCoro::Task<std::optional<UserProfile>> getUserProfile(QString userId);

  // Writes the given columns of the user's own row. A row that is gone, or not the user's,
  // is an AppError of kind NotFound rather than a silent no-op.
  QCoro::Task<void> updateProfile(QString userId, QJsonObject columns);
  // Inserts the row or merges the columns into it (the first-run wizard's write).
  QCoro::Task<void> upsertProfile(QString userId, QJsonObject columns);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
