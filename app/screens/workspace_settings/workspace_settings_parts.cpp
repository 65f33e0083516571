/*
 * Holds the state and server calls behind the workspace settings, split into objects for pricing,
 * PDF headers, team, fees and deletion. They share one WorkspaceIdentity by raw pointer for
 * workspace, user and role, so it must outlive them. A write runs as a coroutine: it calls its
 * service, tests a QPointer to itself because the object may be gone by then, and turns an
 * AppError into a message or a false result. Edits to the header, team and fee lists end in
 * bump(), which loads the list again rather than patching it in place.
 */
#include "screens/workspace_settings/workspace_settings_parts.h"

#include "screens/workspace_settings/workspace_settings_state.h"
#include "services/account/auth_service.h"
#include "services/app_services.h"
#include "services/workspace/hourly_rate_service.h"
#include "services/workspace/workspace_deletion_service.h"
#include "services/workspace/workspace_fee_service.h"
#include "utils/money.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

// --- WorkspaceIdentity -----------------------------------------------------------------------

WorkspaceIdentity::WorkspaceIdentity(QString workspaceId, AppServices* services, QObject* parent)
    : QObject(parent),
      m_auth(AppServices::create<AuthService>(services, this)),
      m_workspaceId(std::move(workspaceId)) {}

void WorkspaceIdentity::readUser() {
  // Cleared first, so without a signed-in user the id is empty rather than the previous user's.
  m_userId.clear();
  if (const auto user = m_auth->currentUser()) m_userId = user->id;
}

bool WorkspaceIdentity::canEdit() const { return TeamService::canManageSettings(m_role); }

// --- PricingSettings -------------------------------------------------------------------------

PricingSettings::PricingSettings(WorkspaceSettingsService* settings, AppServices* services,
                                 const WorkspaceIdentity* identity, SettingsMessages messages,
                                 std::function<void()> reload, Notify notify, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_hourlyService(AppServices::create<HourlyRateService>(services, this)),
      m_identity(identity),
      m_messages(std::move(messages)),
      m_reload(std::move(reload)),
      m_notify(std::move(notify)) {}

void PricingSettings::setHourlyText(HourlyField field, const QString& text) {
  // Unchanged text sends no notice, so writing the current value back into its field can't start a
  // round of updates.
  if (m_hourly[field] == text) return;
  m_hourly[field] = text;
  m_notify.hourly();
}

pricing::HourlyRateFigures PricingSettings::hourlyFigures() const { return calcHourlyRate(m_hourly); }

void PricingSettings::applyStored(const WorkspaceSettingsRow& row, bool keepTyped) {
  m_costStrategy = row.acquisitionCostStrategy;
  const HourlyTexts stored = hourlyTextsFromConfig(row.hourlyRateConfig);
  // With keepTyped, texts that differ from the last stored ones are unsaved edits and stay. Stored
  // 10, typed 12, now 11 from the server: 12 stays; had the field still read 10, it would become
  // 11. The comparison covers all the hourly fields together and has to run before m_storedHourly
  // is replaced.
  if (!keepTyped || m_hourly == m_storedHourly) m_hourly = stored;
  m_storedHourly = stored;
}

QCoro::Task<void> PricingSettings::saveCostStrategy(QString strategy) {
  if (!m_identity->canEdit() || strategy == m_costStrategy) co_return;
  QPointer<PricingSettings> self(this);
  // Shown as chosen before the server answers, so the screen reacts at once instead of waiting for
  // the write.
  m_costStrategy = strategy;
  m_notify.strategy();
  try {
    // Held in the coroutine's frame, the id stays valid through the call even if the identity goes
    // away.
    const QString workspaceId = m_identity->workspaceId();
    co_await m_settings->saveCostStrategy(workspaceId, strategy);
    if (self) m_messages.notice(u"Estratégia de custo atualizada!"_s);
  } catch (const AppError& e) {
    if (!self) co_return;
    m_messages.failed(e.message());
    // The reload brings the stored strategy back.
    m_reload();
  }
}

QCoro::Task<void> PricingSettings::saveHourlyRate() {
  if (!m_identity->canEdit() || m_savingHourly) co_return;
  if (const auto problem = hourlySaveProblem(m_hourly)) {
    m_messages.failed(*problem);
    co_return;
  }
  QPointer<PricingSettings> self(this);
  QVariantMap config;
  for (int i = 0; i < HourlyFieldCount; ++i) {
    // Salary and fixed costs are amounts and go out as Money built from whole cents; the other
    // fields are plain numbers, with 0.0 for a text that can't be read. keys() must follow the
    // order of HourlyField for each value to land under its own name.
    const bool amount = i == Salary || i == FixedCosts;
    config.insert(HourlyRateService::keys()[i],
                  amount ? money::Money::fromCents(hourlyCents(m_hourly[i])).toJson().toVariant()
                         : QVariant(readHourlyField(HourlyField(i), m_hourly[i]).value_or(0.0)));
  }
  // Blocks a second save while this one runs, and is cleared below after success and AppError
  // alike.
  m_savingHourly = true;
  m_notify.hourly();
  try {
    const QString workspaceId = m_identity->workspaceId();
    co_await m_hourlyService->saveConfig(workspaceId, config);
    if (self) m_messages.notice(u"Configuração de hora salva!"_s);
  } catch (const AppError& e) {
    if (self) m_messages.failed(e.message());
  }
  if (!self) co_return;
  m_savingHourly = false;
  m_notify.hourly();
}

// --- HeaderSection ---------------------------------------------------------------------------

HeaderSection::HeaderSection(AppServices* services, const WorkspaceIdentity* identity, SettingsMessages messages,
                             std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_service(AppServices::create<CompanyProfileService>(services, this)),
      m_identity(identity),
      m_messages(std::move(messages)),
      m_notify(std::move(notify)) {}

QCoro::Task<void> HeaderSection::load() {
  auto fetch = m_service->listProfiles(m_identity->workspaceId());
  const auto done = [this] { m_notify(); };
  // fill puts the result or the error in m_list and then calls done, so listeners hear of both.
  co_await loaded_list::fill<CompanyProfile>(this, &m_list, std::move(fetch), done);
}

void HeaderSection::restart() { loaded_list::restart(m_list); }

void HeaderSection::bump() {
  // The order matters: the list is restarted before the notice, so listeners don't take the
  // outdated one as current, and the load comes last. It isn't awaited; a QCoro coroutine keeps
  // running after its Task object is dropped.
  ++m_version;
  restart();
  m_notify();
  load();
}

QCoro::Task<bool> HeaderSection::save(CompanyProfile profile, std::optional<QByteArray> pickedLogo) {
  if (!m_identity->canEdit() || profile.headerName.value_or(QString()).trimmed().isEmpty()) co_return false;
  QPointer<HeaderSection> self(this);
  profile.workspaceId = m_identity->workspaceId();
  try {
    const QString userId = m_identity->userId();
    co_await m_service->saveProfile(profile, userId, pickedLogo);
    if (self) bump();
    // Still true when the section is gone: the write went through, and the caller must know.
    co_return true;
  } catch (const AppError& e) {
    if (self) m_messages.failed(e.message());
  }
  co_return false;
}

// The id comes by value, because a reference could dangle once the coroutine is suspended.
QCoro::Task<void> HeaderSection::setDefault(QString profileId) {
  QPointer<HeaderSection> self(this);
  try {
    co_await m_service->setDefault(profileId);
    if (self) bump();
  } catch (const AppError& e) {
    if (self) m_messages.failed(e.message());
  }
}

QCoro::Task<void> HeaderSection::remove(QString profileId) {
  QPointer<HeaderSection> self(this);
  try {
    co_await m_service->deleteProfile(profileId);
    if (self) bump();
  } catch (const AppError& e) {
    if (self) m_messages.failed(e.message());
  }
}

// --- TeamSection -----------------------------------------------------------------------------

TeamSection::TeamSection(AppServices* services, const WorkspaceIdentity* identity, SettingsMessages messages,
                         std::function<void()> left, std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_service(AppServices::create<TeamService>(services, this)),
      m_identity(identity),
      m_messages(std::move(messages)),
      m_left(std::move(left)),
      m_notify(std::move(notify)) {}

QCoro::Task<void> TeamSection::load() {
  auto fetch = m_service->listMembers(m_identity->workspaceId());
  const auto done = [this] {
    // The count keeps its last value when a reload fails.
    if (m_list.error.isEmpty()) m_memberCount = int(m_list.items.size());
    m_notify();
  };
  co_await loaded_list::fill<TeamMember>(this, &m_list, std::move(fetch), done);
}

void TeamSection::restart() { loaded_list::restart(m_list); }

void TeamSection::bump() {
  ++m_version;
  restart();
  m_notify();
  load();
}

QCoro::Task<void> TeamSection::changeRole(QString profileId, QString currentRole, QString newRole) {
  if (newRole == currentRole) co_return;
  QPointer<TeamSection> self(this);
  try {
    const QString workspaceId = m_identity->workspaceId();
    co_await m_service->changeRole(workspaceId, profileId, newRole);
    if (!self) co_return;
    bump();
    m_messages.notice(u"Cargo atualizado com sucesso."_s);
  } catch (const AppError& e) {
    if (!self) co_return;
    m_messages.failed(e.message());
    m_notify();  // the drop-down goes back to the stored role
  }
}

QCoro::Task<void> TeamSection::remove(QString profileId) {
  QPointer<TeamSection> self(this);
  try {
    const QString workspaceId = m_identity->workspaceId();
    co_await m_service->removeMember(workspaceId, profileId);
    if (self) bump();
  } catch (const AppError& e) {
    if (self) m_messages.failed(e.message());
  }
}

QCoro::Task<bool> TeamSection::leave() {
  QPointer<TeamSection> self(this);
  try {
    const QString workspaceId = m_identity->workspaceId();
    const QString userId = m_identity->userId();
    // Leaving is the removal of one's own id, through the same service call as remove(). No reload
    // follows, since the user is no longer a member; m_left takes over.
    co_await m_service->removeMember(workspaceId, userId);
    // The callback may close the screen and destroy this section, so no member is used after it.
    if (self) m_left();
    co_return true;
  } catch (const AppError& e) {
    if (self) m_messages.failed(e.message());
  }
  co_return false;
}

QCoro::Task<std::optional<QString>> TeamSection::createInvite() {
  if (memberLimitReached()) {
    m_messages.notice(u"Limite de 5 membros atingido. Remova um membro para convidar outro."_s);
    co_return std::nullopt;
  }
  QPointer<TeamSection> self(this);
  try {
    const QString workspaceId = m_identity->workspaceId();
    // The key is asked for per workspace and released by done only after success. A failed call
    // skips done, so a retry asks again under an entry that is still open.
    const QString key = m_inviteKeys.keyFor(workspaceId);
    const QString code = co_await m_service->createInvite(workspaceId, key);
    if (self) m_inviteKeys.done(workspaceId);
    co_return code;
  } catch (const AppError&) {
    // current_exception is only set inside the handler, so the text has to be made here.
    if (self) m_messages.failed(backend::createFailureText(u""_s, std::current_exception()));
  }
  co_return std::nullopt;
}

// --- FeeSection ------------------------------------------------------------------------------

FeeSection::FeeSection(AppServices* services, const WorkspaceIdentity* identity, SettingsMessages messages,
                       std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_service(AppServices::create<WorkspaceFeeService>(services, this)),
      m_identity(identity),
      m_messages(std::move(messages)),
      m_notify(std::move(notify)) {}

QCoro::Task<void> FeeSection::load() {
  auto fetch = m_service->listFees(m_identity->workspaceId());
  const auto done = [this] { m_notify(); };
  co_await loaded_list::fill<WorkspaceFee>(this, &m_list, std::move(fetch), done);
}

void FeeSection::restart() { loaded_list::restart(m_list); }

void FeeSection::bump() {
  ++m_version;
  restart();
  m_notify();
  load();
}

QCoro::Task<bool> FeeSection::save(std::optional<WorkspaceFee> existing, QString name, QString valueText,
                                   FeeType type) {
  if (!m_identity->canEdit()) co_return false;
  const QString trimmed = name.trimmed();
  // An edit starts from the existing fee, which keeps the values the form doesn't show; a new one
  // starts from defaults.
  WorkspaceFee fee = existing.value_or(WorkspaceFee{});
  // setTypedValue both checks the text and stores it, so fee.percent is ready for the range check
  // below.
  if (trimmed.isEmpty() || !fee.setTypedValue(type, valueText)) {
    m_messages.notice(u"Preencha nome e valor válidos."_s);
    co_return false;
  }
  if (type == FeeType::percentual && !WorkspaceFeeService::isValidPercentage(fee.percent)) {
    m_messages.notice(u"Uma taxa percentual deve ser menor que 100%."_s);
    co_return false;
  }
  QPointer<FeeSection> self(this);
  fee.workspaceId = m_identity->workspaceId();
  fee.name = trimmed;
  try {
    if (existing) co_await m_service->updateFee(fee);
    else {
      // Keyed by the trimmed name, so " ISS " and "ISS" count as the same attempt, while another
      // name is a separate one.
      const auto createKey = m_keys.keyFor(trimmed);
      co_await m_service->createFee(fee, createKey);
    }
    if (!self) co_return true;
    if (!existing) m_keys.done(trimmed);
    bump();
    co_return true;
  } catch (const AppError& e) {
    if (self) m_messages.failed(e.message());
  }
  co_return false;
}

QCoro::Task<void> FeeSection::remove(QString feeId) {
  QPointer<FeeSection> self(this);
  try {
    co_await m_service->deleteFee(feeId);
    if (self) bump();
  } catch (const AppError& e) {
    if (self) m_messages.failed(e.message());
  }
}

// --- WorkspaceDeletion -----------------------------------------------------------------------

WorkspaceDeletion::WorkspaceDeletion(WorkspaceSettingsService* settings, AppServices* services,
                                     const WorkspaceIdentity* identity, std::function<void()> deleted,
                                     std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_deletion(AppServices::create<WorkspaceDeletionService>(services, this)),
      m_identity(identity),
      m_deleted(std::move(deleted)),
      m_notify(std::move(notify)) {}

QCoro::Task<QString> WorkspaceDeletion::nameToConfirm() {
  QString name = m_identity->workspaceName();
  try {
    const QString workspaceId = m_identity->workspaceId();
    // Prefers the name stored now, since the workspace may have been renamed after the screen
    // loaded; an absent one keeps the loaded name.
    if (const auto stored = co_await m_settings->storedName(workspaceId)) name = *stored;
  } catch (const AppError&) {
    // The name loaded with the screen will do.
  }
  co_return name;
}

bool WorkspaceDeletion::confirmationMatches(const QString& typed, const QString& name) {
  // Spaces at either end don't count, case and inner spaces do: " Oficina " matches "Oficina",
  // "oficina" doesn't.
  return typed.trimmed() == name.trimmed();
}

// Reports through the return value and `failure`, not through messages. The pointer may be null;
// otherwise it must stay valid until the task ends, as it's written after the wait even if this
// object is gone.
QCoro::Task<bool> WorkspaceDeletion::deleteWorkspace(QString* failure) {
  // A second call during a running deletion gets false and leaves `failure` untouched.
  if (m_deleting) co_return false;
  QPointer<WorkspaceDeletion> self(this);
  m_deleting = true;
  m_notify();
  bool deleted = false;
  try {
    const QString workspaceId = m_identity->workspaceId();
    co_await m_deletion->deleteWorkspace(workspaceId);
    deleted = true;
  } catch (const AppError& e) {
    if (failure) *failure = e.message();
  }
  if (!self) co_return deleted;
  // The flag is cleared and announced before m_deleted, which may tear down the screen and this
  // object. After that call only the local `deleted` is read.
  m_deleting = false;
  m_notify();
  if (deleted) m_deleted();
  co_return deleted;
}

}  // namespace brivanta::screens
