/*
 * Holds the signed-in user's settings apart from any widget and runs the work behind them: reading
 * the profile, saving the name, picture and screen lock, the password mail, the data export and
 * the account deletion. UserSettingsState owns a LockSettings, which reports back through
 * callbacks that become the parent's `changed` and `message` signals. loadUserData fills both
 * objects from one profile row. The actions are coroutines that may outlive their object, so they
 * keep a QPointer to it and test that after a co_await before touching members. An AppError ends
 * as a message to the user, and the busy flags are lowered on that path too.
 */
#include "screens/settings/user_settings_state.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include "engine/native_services.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/data_export_service.h"
#include "services/backend/error_text.h"
#include "services/build_settings.h"
#include "services/link_opener.h"
#include "services/account/screen_lock_pin.h"
#include "services/user_settings_service.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

const QString LockSettings::kPinPlaceholder = u"\u2022\u2022\u2022\u2022\u2022\u2022"_s;

namespace {

// An empty column counts as absent, so a stored "" gives no PIN and no picture rather than a blank
// one.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  return text && !text->isEmpty() ? text : std::nullopt;
}

}  // namespace

// --- the lock block ------------------------------------------------------------------------

LockSettings::LockSettings(UserSettingsService* service, std::function<void()> saved, Say say,
                           std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_service(service),
      m_saved(std::move(saved)),
      m_say(std::move(say)),
      m_notify(std::move(notify)) {}

void LockSettings::setLockEnabled(bool on) {
  // An unchanged value does not notify, so a listener that writes the same value back cannot start
  // a loop.
  if (on == m_lockEnabled) return;
  m_lockEnabled = on;
  m_notify();
}

// Pairs of minutes and label, where 0 means the lock never starts by itself. The list is built on
// the first call and lives until the program ends, so the returned reference stays valid.
const QList<std::pair<int, QString>>& LockSettings::idleChoices() {
  static const QList<std::pair<int, QString>> choices{
      {0, u"Nunca (Apenas Manual)"_s}, {1, u"Após 1 minuto"_s},    {5, u"Após 5 minutos"_s},
      {15, u"Após 15 minutos"_s},      {30, u"Após 30 minutos"_s}, {60, u"Após 1 hora"_s},
  };
  return choices;
}

// Only ASCII digits pass: "12a34567" gives "123456", and typing 7 after the dots gives "7".
// Erasing the field also counts as an edit, so with the switch on the next save removes the stored
// PIN instead of keeping it.
QString LockSettings::editPin(const QString& edited) {
  QString digits;
  // The placeholder is made of dots, never digits: what the user typed is what remains.
  for (QChar c : edited)
    if (c >= u'0' && c <= u'9') digits += c;
  m_pinDigits = digits.left(6);
  m_pinUntouched = false;
  return m_pinDigits;
}

// The order of the tests matters. Switch off wins over an untouched placeholder, so turning the
// lock off drops the stored PIN. The placeholder is tested before the text, because an untouched
// field has no typed digits and would otherwise read as Clear. With the switch on and the field
// edited, "1234" gives Hash and "" gives Clear.
PinDecision LockSettings::decidePin(bool switchOn, bool placeholderUntouched, const QString& field) {
  if (!switchOn) return {PinDecision::Kind::Clear, QString()};
  if (placeholderUntouched) return {PinDecision::Kind::Keep, QString()};
  const QString digits = field.trimmed();
  if (digits.isEmpty()) return {PinDecision::Kind::Clear, QString()};
  return {PinDecision::Kind::Hash, digits};
}

// Digits typed but not saved are discarded. It does not notify; loadUserData emits `changed` once
// the whole profile is in place.
void LockSettings::applyProfile(const UserProfile& profile) {
  m_lockEnabled = profile.screenLockEnabled;
  m_idleMinutes = profile.screenLockMinutes;
  m_storedPin = nonEmpty(profile.screenLockPin);
  m_pinUntouched = m_storedPin.has_value();
  m_pinDigits.clear();
}

QCoro::Task<void> LockSettings::save() {
  if (m_saving) co_return;
  QPointer<LockSettings> self(this);
  m_saving = true;
  m_notify();
  try {
    const PinDecision decision = decidePin(m_lockEnabled, m_pinUntouched, m_pinDigits);
    std::optional<QString> value;
    // Keep writes the stored value back as it is, since hashing it again would change it. Clear
    // leaves `value` empty.
    if (decision.kind == PinDecision::Kind::Keep) value = m_storedPin;
    else if (decision.kind == PinDecision::Kind::Hash) value = co_await ScreenLockPin::hash(decision.digits);
    if (!self) co_return;
    const auto userId = m_service->userId();
    co_await m_service->saveLockSettings(userId, m_lockEnabled, value, m_idleMinutes);
    if (!self) co_return;
    // The form moves to the saved state only after the write has succeeded. On failure the typed
    // digits stay, so the user can try again without retyping them.
    m_storedPin = value;
    m_pinUntouched = value.has_value();
    m_pinDigits.clear();
    // Lowered before the host's callback runs, so whatever that callback refreshes no longer sees
    // a save in flight.
    m_saving = false;
    m_notify();
    if (m_saved) m_saved();
    m_say(u"Definições de segurança salvas!"_s, Notice::Info);
  } catch (const AppError& e) {
    if (!self) co_return;
    m_saving = false;
    m_notify();
    m_say(u"Erro ao salvar configurações: "_s + errorText(e), Notice::Error);
  }
}

UserSettingsState::UserSettingsState(AppServices* services, std::function<void()> reload, int tab, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_service(AppServices::create<UserSettingsService>(services, this)),
      m_reload(std::move(reload)),
      m_activeTab(tab) {
  // The lock block is a child of this object, so the `this` captured by its callbacks lives as
  // long as the block can be used.
  m_lock = new LockSettings(
      m_service,
      [this] {
        if (m_reload) m_reload();
      },
      [this](const QString& text, Notice kind) { emit message(text, kind); }, [this] { emit changed(); }, this);
  // Defaults for the seams. They are public members, so a host can replace them after construction
  // and before the action that uses them.
  pickImage = [] { return engine::FileSelector::openImage(); };
  chooseSavePath = [](QString name) {
    engine::channels::FileTypeGroup json;
    json.label = u"JSON"_s;
    json.extensions = {u"json"_s};
    return engine::FileSelector::saveFile(name, {json}, u"Salvar meus dados"_s);
  };
  launchUrl = [](QUrl url) { return LinkOpener::open(std::move(url)); };
  nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  today = [] { return QDate::currentDate(); };
}

void UserSettingsState::setActiveTab(int tab) {
  if (tab == m_activeTab) return;
  m_activeTab = tab;
  emit changed();
}

// Year first with month and day padded to two digits, so the names of several exports sort by day.
QString UserSettingsState::exportFileName(const QDate& day) {
  return u"brivanta-meus-dados-"_s + day.toString(u"yyyy-MM-dd"_s) + u".json"_s;
}

// Compares with the address loadUserData last took from the service, not with a fresh read.
bool UserSettingsState::emailConfirms(const QString& typed) const {
  return typed.trimmed().toLower() == m_email.trimmed().toLower();
}

// deleteAccount makes the same check again, because the session can end between the two calls.
bool UserSettingsState::canStartDeletion() {
  if (!m_service->userId().isEmpty()) return true;
  emit message(u"Sessão expirada. Faça login novamente."_s, Notice::Error);
  return false;
}

// --- loading -------------------------------------------------------------------------------

QCoro::Task<void> UserSettingsState::loadUserData() {
  QPointer<UserSettingsState> self(this);
  m_loading = true;
  emit changed();
  try {
    const QString uid = m_service->userId();
    if (!uid.isEmpty()) {
      // The address comes from the service, not from the profile row, and is set before the read,
      // so it is there even when the read fails.
      m_email = m_service->userEmail();
      const std::optional<UserProfile> row = co_await m_service->loadProfile(uid);
      if (!self) co_return;
      // A user without a row gets a default profile: an empty form, not an error.
      const UserProfile p = row.value_or(UserProfile());
      m_fullName = p.fullName.value_or(QString());
      m_avatarUrl = nonEmpty(p.avatarUrl);
      m_lock->applyProfile(p);
      // Replaces whatever was in the name field, including an edit not yet saved.
      m_nameField = m_fullName;
    }
  } catch (const AppError& e) {
    qDebug().noquote() << u"Erro ao carregar utilizador: "_s + errorText(e);
    if (!self) co_return;
    // An empty form would pass for a profile without a name or a lock: say it was not read.
    emit message(u"Erro ao carregar seu perfil: "_s + errorText(e), Notice::Error);
  }
  // Reached after success, after a failed read and with nobody signed in, so the loading state
  // ends in each case. The early returns above are for an object already destroyed.
  m_loading = false;
  emit changed();
}

// --- profile -------------------------------------------------------------------------------

QCoro::Task<void> UserSettingsState::updateName() {
  // A blank name ends here without a message and without a write.
  const QString name = m_nameField.trimmed();
  if (name.isEmpty()) co_return;
  QPointer<UserSettingsState> self(this);
  try {
    const auto userId = m_service->userId();
    co_await m_service->updateName(userId, name);
    if (!self) co_return;
    // Changed only once the service has accepted the name, so a failed update leaves the old one
    // on show.
    m_fullName = name;
    if (m_reload) m_reload();
    emit message(u"Nome atualizado com sucesso!"_s, Notice::Info);
  } catch (const AppError& e) {
    if (self) emit message(u"Erro ao atualizar nome: "_s + errorText(e), Notice::Error);
  }
}

QCoro::Task<void> UserSettingsState::updateAvatar() {
  QPointer<UserSettingsState> self(this);
  try {
    const std::optional<QString> path = co_await pickImage();
    // No path means the user closed the picker, which is not an error and gets no message.
    if (!self || !path) co_return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
      throw AppError(AppError::Kind::InvalidInput, u"Não foi possível ler o arquivo escolhido."_s);
    const QByteArray bytes = file.readAll();
    file.close();
    const auto userId = m_service->userId();
    const auto startedMs = nowMs();
    const QString url = co_await m_service->updateAvatar(userId, bytes, startedMs);
    if (!self) co_return;
    m_avatarUrl = url;
    // Announced before the reload, so the new picture can show without waiting for the profile to
    // be read again.
    emit changed();
    if (m_reload) m_reload();
    emit message(u"Foto de perfil atualizada!"_s, Notice::Info);
  } catch (const AppError& e) {
    if (self) emit message(u"Erro ao atualizar foto: "_s + errorText(e), Notice::Error);
  }
}

QCoro::Task<void> UserSettingsState::updatePassword() {
  QPointer<UserSettingsState> self(this);
  try {
    co_await m_service->sendPasswordReset(m_email);
    // The text depends on where the backend runs: a local one writes the mail to a folder, so the
    // user is told that folder instead of being sent to an inbox.
    if (self)
      emit message(settings::backendIsOnThisComputer()
                       ? u"Mensagem de redefinição gravada em %1: o servidor deste computador não envia e-mails."_s.arg(
                             settings::localMailFolder())
                       : u"E-mail de redefinição enviado! Verifique a sua caixa de entrada."_s,
                   Notice::Info);
  } catch (const AppError& e) {
    if (self) emit message(u"Erro ao enviar e-mail: "_s + errorText(e), Notice::Error);
  }
}

// --- privacy -------------------------------------------------------------------------------

QCoro::Task<void> UserSettingsState::exportMyData() {
  // One export at a time; a second call ends at once without a message.
  if (m_exporting) co_return;
  QPointer<UserSettingsState> self(this);
  m_exporting = true;
  emit changed();
  try {
    const auto services = m_services.data();
    const DataExport data = co_await DataExportService::buildExport(services);
    if (!self) co_return;
    // Turned into bytes before the save dialog opens, so the file holds the data as read, however
    // long the dialog stays open.
    const QByteArray bytes = data.toJson();
    const auto fileName = exportFileName(today());
    const std::optional<QString> path = co_await chooseSavePath(fileName);
    if (!self) co_return;
    if (path) {
      // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
      // or short write leaves an existing file at that path as it was. The throw lands in the
      // catch below.
      QSaveFile file(*path);
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(AppError::Kind::InvalidInput, u"não foi possível gravar o arquivo: "_s + file.errorString());
      // A table that could not be read is named, never passed off as exported.
      if (data.isComplete()) emit message(u"Dados exportados para: "_s + *path, Notice::Info);
      else
        emit message(u"Dados exportados para: %1. Não foi possível ler: %2."_s.arg(*path, data.failureSummary()),
                     Notice::Warning);
    } else {
      emit message(u"Exportação cancelada."_s, Notice::Info);
    }
  } catch (const AppError& e) {
    if (!self) co_return;
    emit message(u"Erro ao exportar dados: "_s + errorText(e), Notice::Error);
  }
  // Saved, cancelled and failed exports all pass here, so the flag cannot stay raised after any of
  // them.
  m_exporting = false;
  emit changed();
}

QCoro::Task<void> UserSettingsState::openUrl(QUrl url) {
  QPointer<UserSettingsState> self(this);
  // Stays false when launchUrl throws, so a refusal and an exception lead to the same single
  // message.
  bool opened = false;
  try {
    opened = co_await launchUrl(url);
  } catch (const AppError& e) {
    // Told below, as for a link the system would not open.
    qWarning().noquote() << "[UserSettings] link not opened:" << errorText(e);
  }
  if (self && !opened) emit message(u"Não foi possível abrir o link."_s, Notice::Error);
}

// --- deletion ------------------------------------------------------------------------------

QCoro::Task<void> UserSettingsState::deleteAccount() {
  // Keeps a second call from sending another deletion while the first is running.
  if (m_deleting) co_return;
  const QString uid = m_service->userId();
  if (uid.isEmpty()) {
    emit message(u"Sessão expirada. Faça login novamente."_s, Notice::Error);
    co_return;
  }
  QPointer<UserSettingsState> self(this);
  m_deleting = true;
  emit changed();
  try {
    co_await m_service->deleteAccount(uid);
    if (!self) co_return;
    // Lowered before `accountDeleted`, whose listeners may tear this object down; nothing here
    // touches a member after that signal.
    m_deleting = false;
    emit changed();
    emit accountDeleted();
  } catch (const AppError& e) {
    if (!self) co_return;
    m_deleting = false;
    emit changed();
    // A backend error that carries details is shown in its own words; anything else gets the
    // general prefix.
    if (e.kind() == AppError::Kind::Backend && e.backendError())
      emit message(e.backendError()->message(), Notice::Error);
    else emit message(u"Erro ao excluir conta: "_s + errorText(e), Notice::Error);
  }
}

}  // namespace brivanta::screens
