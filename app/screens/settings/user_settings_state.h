#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace brivanta {
class AppServices;
class UserSettingsService;
struct UserProfile;
}

namespace brivanta::screens {

// What the security tab saves as `screen_lock_pin`.
struct PinDecision {
  enum class Kind { Clear, Keep, Hash };
  Kind kind = Kind::Clear;
  QString digits;  // for Hash: the trimmed digits
  bool operator==(const PinDecision&) const = default;
};

enum class Notice { Info, Error, Warning };

// The security tab's lock block: the switch, the idle minutes and the PIN field over the stored
// PIN, and its save. UserSettingsState owns it and fills it from the profile it reads.
class LockSettings : public QObject {
 public:
  // Six characters standing for a stored PIN that is never read back into the form.
  static const QString kPinPlaceholder;
  using Say = std::function<void(const QString& text, Notice kind)>;

  // `saved` runs after each save (the host reads the profile again).
  LockSettings(UserSettingsService* service, std::function<void()> saved, Say say, std::function<void()> notify,
               QObject* parent);

  bool lockEnabled() const { return m_lockEnabled; }
  void setLockEnabled(bool on);
  int idleMinutes() const { return m_idleMinutes; }
  void setIdleMinutes(int minutes) { m_idleMinutes = minutes; }
  bool hasStoredPin() const { return m_storedPin.has_value(); }
  // The PIN field: the placeholder while a stored PIN is untouched, else the digits typed.
  QString pinField() const { return m_pinUntouched ? kPinPlaceholder : m_pinDigits; }
  bool pinUntouched() const { return m_pinUntouched; }
  // The field after an edit by the user: the first edit replaces the placeholder whole, and
  // only up to six digits are kept. Gives the text the field shows.
  QString editPin(const QString& edited);
  static const QList<std::pair<int, QString>>& idleChoices();
  static PinDecision decidePin(bool switchOn, bool placeholderUntouched, const QString& field);
  // A save in flight: a second one waits for it (two racing writes could store the older PIN).
  bool saving() const { return m_saving; }

  // The profile's lock columns; the PIN field shows the placeholder over a stored PIN.
  void applyProfile(const UserProfile& profile);
  QCoro::Task<void> save();

 private:
  UserSettingsService* m_service;
  std::function<void()> m_saved;
  Say m_say;
  std::function<void()> m_notify;
  bool m_lockEnabled = false;
  int m_idleMinutes = 0;
  std::optional<QString> m_storedPin;
  bool m_pinUntouched = false;
  QString m_pinDigits;
  bool m_saving = false;
};

// The user's own settings, apart from their widgets: the profile, the lock block (its part
// above), the password-reset mail, the data export and the account deletion. Messages go out through
// `message`; the host's dialogs and browser come in through the seams below.
class UserSettingsState : public QObject {
  Q_OBJECT
 public:
  static constexpr int kProfileTab = 0;
  static constexpr int kSecurityTab = 1;
  static constexpr int kDangerTab = 2;
  static constexpr int kPrivacyTab = 3;

  UserSettingsState(AppServices* services, std::function<void()> reload, int tab, QObject* parent = nullptr);

  UserSettingsService* service() const { return m_service; }
  LockSettings* lock() const { return m_lock; }

  int activeTab() const { return m_activeTab; }
  // A changed tab argument: shown without reading the profile again.
  void setActiveTab(int tab);
  bool loading() const { return m_loading; }
  bool deleting() const { return m_deleting; }
  bool exporting() const { return m_exporting; }
  QString fullName() const { return m_fullName; }
  std::optional<QString> avatarUrl() const { return m_avatarUrl; }
  QString email() const { return m_email; }
  QString nameField() const { return m_nameField; }
  void setNameField(const QString& text) { m_nameField = text; }

  // --- actions -----------------------------------------------------------------------------
  QCoro::Task<void> loadUserData();
  QCoro::Task<void> updateName();
  QCoro::Task<void> updateAvatar();
  QCoro::Task<void> updatePassword();
  QCoro::Task<void> exportMyData();
  QCoro::Task<void> openUrl(QUrl url);
  // Runs after the confirmation dialog said yes.
  QCoro::Task<void> deleteAccount();
  // "O e-mail não confere." unless equal after trimming, in any case.
  bool emailConfirms(const QString& typed) const;
  // Nobody signed in: says so and gives false.
  bool canStartDeletion();
  static QString exportFileName(const QDate& day);

  // Seams: the host's image picker (a path or nothing), save dialog (given the suggested
  // name), the browser, the clock and the confirmation of the deletion.
  std::function<QCoro::Task<std::optional<QString>>()> pickImage;
  std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> chooseSavePath;
  std::function<QCoro::Task<bool>(QUrl)> launchUrl;
  std::function<qint64()> nowMs;
  std::function<QDate()> today;

 signals:
  void changed();
  void message(const QString& text, Notice kind);
  // The account is gone: the app starts over at the gate.
  void accountDeleted();

 private:
  QPointer<AppServices> m_services;
  UserSettingsService* m_service;
  std::function<void()> m_reload;
  int m_activeTab;
  bool m_loading = true;
  bool m_deleting = false;
  bool m_exporting = false;
  QString m_fullName;
  std::optional<QString> m_avatarUrl;
  QString m_email;
  QString m_nameField;
  LockSettings* m_lock = nullptr;
};

}  // namespace brivanta::screens
