#include "screens/workspace_settings/workspace_settings_state.h"

#include <QDebug>

#include <cmath>
#include <functional>

#include "services/backend/app_error.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/app_services.h"
#include "services/account/auth_service.h"
#include "services/workspace/hourly_rate_service.h"
#include "services/workspace/team_service.h"
#include "services/workspace/workspace_deletion_service.h"
#include "services/workspace/workspace_fee_service.h"
#include "utils/money.h"
#include "widgets/pricing/pricing_text.h"
#include "utils/number_input.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

QString hourlyFieldLabel(HourlyField field) {
  switch (field) {
    case Salary:
      return u"Salário Desejado"_s;
    case HoursPerDay:
      return u"Horas / dia"_s;
    case DaysPerMonth:
      return u"Dias / mês"_s;
    case FixedCosts:
      return u"Custos Fixos Mensais"_s;
    case Margin:
      return u"Margem de Lucro"_s;
    case HourlyFieldCount:
      break;
  }
  return {};
}

HourlyTexts defaultHourlyTexts() { return {u"3000"_s, u"8"_s, u"22"_s, u"1500"_s, u"20"_s}; }

// In pt-BR, as the fields are read back by the money rule: "4.000,00" for the amounts, "8" or
// "8,5" for hours, days and the margin (no thousands point there: "1.000" would read as 1).
QString hourlyFieldText(HourlyField field, double value) {
  if (!std::isfinite(value)) value = 0;
  if (field == Salary || field == FixedCosts) return money::formatAmount(money::toCents(value));
  return numbers::plainNumber(value, 2);
}

HourlyTexts hourlyTextsFromConfig(const std::optional<QVariantMap>& config) {
  if (!config) return defaultHourlyTexts();
  HourlyTexts texts;
  const QStringList& keys = HourlyRateService::keys();
  for (int i = 0; i < HourlyFieldCount; ++i) {
    const QVariant v = config->value(keys[i]);
    bool ok = false;
    const double number = v.toDouble(&ok);
    texts[i] = hourlyFieldText(HourlyField(i),
                               v.isValid() && !v.isNull() && ok ? number : HourlyRateService::defaultValue(keys[i]));
  }
  return texts;
}

std::optional<double> readHourlyField(const QString& text) { return money::readNumber(text); }

namespace {
// The salary and the fixed costs are money: read by the money type, never through a double.
qint64 hourlyCents(const QString& text) { return money::Money::fromText(text).value_or(money::Money()).cents(); }
}  // namespace

pricing::HourlyRateFigures calcHourlyRate(const HourlyTexts& t) {
  auto read = [&](HourlyField f) { return readHourlyField(t[f]).value_or(0.0); };
  return pricing::calcHourlyRate(hourlyCents(t[Salary]), read(HoursPerDay), read(DaysPerMonth),
                                 hourlyCents(t[FixedCosts]), read(Margin), 1.0);
}

QString hourlyMoneyText(qint64 cents) { return money::formatMoney(cents); }

// A gain reads "+R$ 6,39", a loss "-R$ 2,32": the sign is never doubled.
QString hourlyProfitText(qint64 cents) { return (cents >= 0 ? u"+"_s : QString()) + money::formatMoney(cents); }

std::optional<QString> hourlySaveProblem(const HourlyTexts& texts) {
  for (int i = 0; i < HourlyFieldCount; ++i)
    if (!texts[i].trimmed().isEmpty() && !readHourlyField(texts[i]))
      return u"O campo \"%1\" não contém um número válido."_s.arg(hourlyFieldLabel(HourlyField(i)));
  return std::nullopt;
}

QString feeSubtitle(const WorkspaceFee& fee) {
  if (fee.feeType == FeeType::fixo) return money::formatMoney(fee.fixedCents) + u" fixo"_s;
  return feeValueText(fee.percent) + u"% sobre o custo"_s;
}

QString feeValueText(double value) { return numbers::formatFixed(value, 2); }

QString roleLabel(const QString& role) {
  if (role == u"owner") return u"Dono"_s;
  if (role == u"admin") return u"Administrador"_s;
  return u"Funcionário"_s;
}

namespace {

// Fills `list` with what `fetch` gives, unless a later request or the state's end overtook it.
template <typename T>
QCoro::Task<void> fillList(QPointer<QObject> guard, LoadedList<T>* list, QCoro::Task<QList<T>> fetch,
                           std::function<void()> done) {
  const int request = ++list->request;
  try {
    QList<T> items = co_await std::move(fetch);
    if (!guard || list->request != request) co_return;
    list->items = std::move(items);
    list->error.clear();
  } catch (const AppError& e) {
    if (!guard || list->request != request) co_return;
    list->error = e.message();
  }
  list->loaded = true;
  done();
}

// Empties the list and drops the answer of a request still running.
template <typename T>
void restart(LoadedList<T>& list) {
  ++list.request;
  list.items.clear();
  list.loaded = false;
  list.error.clear();
}

}  // namespace

WorkspaceSettingsState::WorkspaceSettingsState(QString workspaceId, int tab, AppServices* services, QObject* parent)
    : QObject(parent),
      m_workspaceId(std::move(workspaceId)),
      m_auth(AppServices::create<AuthService>(services, this)),
      m_settings(AppServices::create<WorkspaceSettingsService>(services, this)),
      m_roles(AppServices::create<TeamService>(services, this)),
      m_hourlyService(AppServices::create<HourlyRateService>(services, this)),
      m_headerService(AppServices::create<CompanyProfileService>(services, this)),
      m_feeService(AppServices::create<WorkspaceFeeService>(services, this)),
      m_teamService(AppServices::create<TeamService>(services, this)),
      m_deletion(AppServices::create<WorkspaceDeletionService>(services, this)),
      m_activeTab(tab) {
  // Another member's change of the workspace, its headers, members or fees shows on the open
  // page, each section keeping its rows until the new ones arrive.
  new RealtimeRefreshMixin(this,
                           {DataKind::Workspace, DataKind::Members},
                           [self = QPointer<WorkspaceSettingsState>(this)]() -> QCoro::Task<void> {
                             if (self) co_await self->refreshQuietly();
                           });
}

bool WorkspaceSettingsState::canEdit() const { return TeamService::canManageSettings(m_role); }

void WorkspaceSettingsState::setHourlyText(HourlyField field, const QString& text) {
  if (m_hourly[field] == text) return;
  m_hourly[field] = text;
  emit hourlyChanged();
}

void WorkspaceSettingsState::setArguments(const QString& workspaceId, int tab) {
  if (workspaceId != m_workspaceId) {
    m_workspaceId = workspaceId;
    m_activeTab = int(WorkspaceTab::General);
    m_sectionsLoaded = false;
    m_memberCount.reset();
    restart(m_workspaces);
    restart(m_headers);
    restart(m_team);
    restart(m_fees);
    load();
    return;
  }
  setActiveTab(tab);
}

void WorkspaceSettingsState::setActiveTab(int tab) {
  if (tab == m_activeTab) return;
  m_activeTab = tab;
  emit changed();
  if (!m_loading && m_loadError.isEmpty() && m_activeTab == int(WorkspaceTab::General)) loadSections();
}

namespace {

// The role, or the failure's message: lets the role read run beside the row read.
QCoro::Task<std::pair<QString, QString>> readRole(TeamService* roles, QString workspaceId) {
  try {
    const QString role = co_await roles->currentRole(workspaceId);
    co_return std::pair{role, QString()};
  } catch (const AppError& e) {
    co_return std::pair{QString(), e.message()};
  }
}

}  // namespace

QCoro::Task<void> WorkspaceSettingsState::load() {
  QPointer<WorkspaceSettingsState> self(this);
  const int request = ++m_loadRequest;
  m_loading = true;
  m_loadError.clear();
  m_userId.clear();
  if (const auto user = m_auth->currentUser()) m_userId = user->id;
  const QString workspaceId = m_workspaceId;
  // The sections do not depend on the row: their reads go out together with it, and all of
  // them before the page is built on `changed`, so building overlaps the wait.
  if (m_activeTab == int(WorkspaceTab::General)) loadSections();
  QCoro::Task<std::pair<WorkspaceSettingsRow, QString>> read = readRowAndRole(workspaceId, u"employee"_s);
  emit changed();
  try {
    const auto [row, role] = co_await std::move(read);
    if (!self || request != m_loadRequest) co_return;
    m_workspaceName = row.name;
    m_nameText = row.name;
    m_logoUrl = row.logoUrl;
    m_role = role;
    m_costStrategy = row.acquisitionCostStrategy;
    m_hourly = hourlyTextsFromConfig(row.hourlyRateConfig);
    m_storedHourly = m_hourly;
    m_loading = false;
    // A tab built on `changed` already reads the new strategy and rate: tell a standing one first.
    emit strategyChanged();
    emit hourlyChanged();
    emit changed();
  } catch (const AppError& e) {
    qWarning().noquote() << u"Erro ao carregar dados do workspace: "_s + e.message();
    if (!self || request != m_loadRequest) co_return;
    m_loadError = e.message();
    m_loading = false;
    emit changed();
  }
}

QCoro::Task<std::pair<WorkspaceSettingsRow, QString>> WorkspaceSettingsState::readRowAndRole(QString workspaceId,
                                                                                          QString role) {
  // Both reads go out at once, the role's first; without a signed-in user the role given stays.
  std::optional<QCoro::Task<std::pair<QString, QString>>> roleRead;
  if (!m_userId.isEmpty()) roleRead.emplace(readRole(m_roles, workspaceId));
  QCoro::Task<WorkspaceSettingsRow> rowRead = m_settings->loadWorkspace(workspaceId);
  WorkspaceSettingsRow row = co_await std::move(rowRead);
  if (roleRead) {
    const auto [stored, error] = co_await std::move(*roleRead);
    if (!error.isEmpty()) throw AppError(AppError::Kind::Backend, error);
    role = stored;
  }
  co_return std::pair{std::move(row), std::move(role)};
}

QCoro::Task<void> WorkspaceSettingsState::refreshQuietly() {
  // A load running, or one that failed, shows its own state; the next change or visit reads.
  if (m_loading || !m_loadError.isEmpty()) co_return;
  QPointer<WorkspaceSettingsState> self(this);
  const int request = m_loadRequest;
  if (m_sectionsLoaded) {
    loadWorkspaces();
    loadHeaders();
    loadTeam();
    loadFees();
  }
  QCoro::Task<std::pair<WorkspaceSettingsRow, QString>> read = readRowAndRole(m_workspaceId, m_role);
  try {
    const auto [row, role] = co_await std::move(read);
    if (!self || request != m_loadRequest) co_return;
    m_workspaceName = row.name;
    m_logoUrl = row.logoUrl;
    m_role = role;
    m_costStrategy = row.acquisitionCostStrategy;
    // Figures the user is typing stay; untouched ones follow the stored ones.
    if (m_hourly == m_storedHourly) m_hourly = hourlyTextsFromConfig(row.hourlyRateConfig);
    m_storedHourly = hourlyTextsFromConfig(row.hourlyRateConfig);
    emit strategyChanged();
    emit hourlyChanged();
    emit changed();
  } catch (const AppError& e) {
    // The page keeps what it shows, as read before; the next change or visit reads again.
    qWarning().noquote() << u"Erro ao atualizar dados do workspace: "_s + e.message();
  }
}

void WorkspaceSettingsState::loadSections() {
  if (m_sectionsLoaded) return;
  m_sectionsLoaded = true;
  loadWorkspaces();
  loadHeaders();
  loadTeam();
  loadFees();
}

QCoro::Task<void> WorkspaceSettingsState::loadWorkspaces() {
  if (m_userId.isEmpty()) {
    m_workspaces.loaded = true;
    m_workspaces.items.clear();
    emit workspacesChanged();
    co_return;
  }
  auto fetch = m_settings->listUserWorkspaces(m_userId);
  const auto done = [this] { emit workspacesChanged(); };
  co_await fillList<WorkspaceTile>(this, &m_workspaces, std::move(fetch), done);
}

QCoro::Task<void> WorkspaceSettingsState::loadHeaders() {
  auto fetch = m_headerService->listProfiles(m_workspaceId);
  const auto done = [this] { emit headersChanged(); };
  co_await fillList<CompanyProfile>(this, &m_headers, std::move(fetch), done);
}

QCoro::Task<void> WorkspaceSettingsState::loadTeam() {
  auto fetch = m_teamService->listMembers(m_workspaceId);
  const auto done = [this] {
    // The count keeps its last value when a reload fails.
    if (m_team.error.isEmpty()) m_memberCount = int(m_team.items.size());
    emit teamChanged();
  };
  co_await fillList<TeamMember>(this, &m_team, std::move(fetch), done);
}

QCoro::Task<void> WorkspaceSettingsState::loadFees() {
  auto fetch = m_feeService->listFees(m_workspaceId);
  const auto done = [this] { emit feesChanged(); };
  co_await fillList<WorkspaceFee>(this, &m_fees, std::move(fetch), done);
}

void WorkspaceSettingsState::bumpHeaders() {
  ++m_headersVersion;
  restart(m_headers);
  emit headersChanged();
  loadHeaders();
}

void WorkspaceSettingsState::bumpTeam() {
  ++m_teamVersion;
  restart(m_team);
  emit teamChanged();
  loadTeam();
}

void WorkspaceSettingsState::bumpFees() {
  ++m_feesVersion;
  restart(m_fees);
  emit feesChanged();
  loadFees();
}

QCoro::Task<void> WorkspaceSettingsState::saveName() {
  if (!canEdit() || m_savingName) co_return;
  const QString name = m_nameText;
  if (name.trimmed().isEmpty()) {
    reportFailure(u"Informe o nome da empresa."_s);
    co_return;
  }
  QPointer<WorkspaceSettingsState> self(this);
  m_savingName = true;
  emit changed();
  try {
    co_await m_settings->updateName(m_workspaceId, name);
    if (!self) co_return;
    m_workspaceName = name;
    emit identityChanged();
    emit notice(u"Nome atualizado!"_s);
    loadWorkspaces();
  } catch (const AppError& e) {
    if (self) reportFailure(e.message());
  }
  if (!self) co_return;
  m_savingName = false;
  emit changed();
}

QCoro::Task<void> WorkspaceSettingsState::changeLogo(QByteArray picked) {
  if (!canEdit()) co_return;
  QPointer<WorkspaceSettingsState> self(this);
  try {
    co_await m_settings->updateLogo(m_workspaceId, m_userId, picked);
    if (!self) co_return;
    load();
    loadWorkspaces();
    emit identityChanged();
  } catch (const AppError& e) {
    if (self) reportFailure(e.message());
  }
}

QCoro::Task<void> WorkspaceSettingsState::saveCostStrategy(QString strategy) {
  if (!canEdit() || strategy == m_costStrategy) co_return;
  QPointer<WorkspaceSettingsState> self(this);
  m_costStrategy = strategy;
  emit strategyChanged();
  try {
    co_await m_settings->saveCostStrategy(m_workspaceId, strategy);
    if (self) emit notice(u"Estratégia de custo atualizada!"_s);
  } catch (const AppError& e) {
    if (!self) co_return;
    reportFailure(e.message());
    // The reload brings the stored strategy back.
    load();
  }
}

QCoro::Task<void> WorkspaceSettingsState::saveHourlyRate() {
  if (!canEdit() || m_savingHourly) co_return;
  if (const auto problem = hourlySaveProblem(m_hourly)) {
    reportFailure(*problem);
    co_return;
  }
  QPointer<WorkspaceSettingsState> self(this);
  QVariantMap config;
  for (int i = 0; i < HourlyFieldCount; ++i) {
    const bool amount = i == Salary || i == FixedCosts;
    config.insert(HourlyRateService::keys()[i],
                  amount ? money::Money::fromCents(hourlyCents(m_hourly[i])).toJson().toVariant()
                         : QVariant(readHourlyField(m_hourly[i]).value_or(0.0)));
  }
  m_savingHourly = true;
  emit hourlyChanged();
  try {
    co_await m_hourlyService->saveConfig(m_workspaceId, config);
    if (self) emit notice(u"Configuração de hora salva!"_s);
  } catch (const AppError& e) {
    if (self) reportFailure(e.message());
  }
  if (!self) co_return;
  m_savingHourly = false;
  emit hourlyChanged();
}

QCoro::Task<bool> WorkspaceSettingsState::saveHeader(CompanyProfile profile, std::optional<QByteArray> pickedLogo) {
  if (!canEdit() || profile.headerName.value_or(QString()).trimmed().isEmpty()) co_return false;
  QPointer<WorkspaceSettingsState> self(this);
  profile.workspaceId = m_workspaceId;
  try {
    co_await m_headerService->saveProfile(profile, m_userId, pickedLogo);
    if (self) bumpHeaders();
    co_return true;
  } catch (const AppError& e) {
    if (self) reportFailure(e.message());
  }
  co_return false;
}

QCoro::Task<void> WorkspaceSettingsState::setDefaultHeader(QString profileId) {
  QPointer<WorkspaceSettingsState> self(this);
  try {
    co_await m_headerService->setDefault(profileId);
    if (self) bumpHeaders();
  } catch (const AppError& e) {
    if (self) reportFailure(e.message());
  }
}

QCoro::Task<void> WorkspaceSettingsState::deleteHeader(QString profileId) {
  QPointer<WorkspaceSettingsState> self(this);
  try {
    co_await m_headerService->deleteProfile(profileId);
    if (self) bumpHeaders();
  } catch (const AppError& e) {
    if (self) reportFailure(e.message());
  }
}

QCoro::Task<bool> WorkspaceSettingsState::saveFee(std::optional<WorkspaceFee> existing, QString name, QString valueText,
                                                  FeeType type) {
  if (!canEdit()) co_return false;
  const QString trimmed = name.trimmed();
  WorkspaceFee fee = existing.value_or(WorkspaceFee{});
  if (trimmed.isEmpty() || !fee.setTypedValue(type, valueText)) {
    emit notice(u"Preencha nome e valor válidos."_s);
    co_return false;
  }
  if (type == FeeType::percentual && !WorkspaceFeeService::isValidPercentage(fee.percent)) {
    emit notice(u"Uma taxa percentual deve ser menor que 100%."_s);
    co_return false;
  }
  QPointer<WorkspaceSettingsState> self(this);
  fee.workspaceId = m_workspaceId;
  fee.name = trimmed;
  try {
    if (existing) co_await m_feeService->updateFee(fee);
    else {
      const auto createKey = m_feeKeys.keyFor(trimmed);
      co_await m_feeService->createFee(fee, createKey);
    }
    if (!self) co_return true;
    if (!existing) m_feeKeys.done(trimmed);
    bumpFees();
    co_return true;
  } catch (const AppError& e) {
    if (self) reportFailure(e.message());
  }
  co_return false;
}

QCoro::Task<void> WorkspaceSettingsState::deleteFee(QString feeId) {
  QPointer<WorkspaceSettingsState> self(this);
  try {
    co_await m_feeService->deleteFee(feeId);
    if (self) bumpFees();
  } catch (const AppError& e) {
    if (self) reportFailure(e.message());
  }
}

QCoro::Task<void> WorkspaceSettingsState::changeMemberRole(QString profileId, QString currentRole, QString newRole) {
  if (newRole == currentRole) co_return;
  QPointer<WorkspaceSettingsState> self(this);
  try {
    co_await m_teamService->changeRole(m_workspaceId, profileId, newRole);
    if (!self) co_return;
    bumpTeam();
    emit notice(u"Cargo atualizado com sucesso."_s);
  } catch (const AppError& e) {
    if (!self) co_return;
    reportFailure(e.message());
    emit teamChanged();  // the drop-down goes back to the stored role
  }
}

QCoro::Task<void> WorkspaceSettingsState::removeMember(QString profileId) {
  QPointer<WorkspaceSettingsState> self(this);
  try {
    co_await m_teamService->removeMember(m_workspaceId, profileId);
    if (self) bumpTeam();
  } catch (const AppError& e) {
    if (self) reportFailure(e.message());
  }
}

QCoro::Task<bool> WorkspaceSettingsState::leaveWorkspace() {
  QPointer<WorkspaceSettingsState> self(this);
  try {
    co_await m_teamService->removeMember(m_workspaceId, m_userId);
    if (self) emit membershipLeft();
    co_return true;
  } catch (const AppError& e) {
    if (self) reportFailure(e.message());
  }
  co_return false;
}

QCoro::Task<std::optional<QString>> WorkspaceSettingsState::createInvite() {
  if (memberLimitReached()) {
    emit notice(u"Limite de 5 membros atingido. Remova um membro para convidar outro."_s);
    co_return std::nullopt;
  }
  QPointer<WorkspaceSettingsState> self(this);
  try {
    const QString code = co_await m_teamService->createInvite(m_workspaceId);
    co_return code;
  } catch (const AppError& e) {
    if (self) reportFailure(e.message());
  }
  co_return std::nullopt;
}

QCoro::Task<QString> WorkspaceSettingsState::nameToConfirm() {
  QString name = m_workspaceName;
  try {
    if (const auto stored = co_await m_settings->storedName(m_workspaceId)) name = *stored;
  } catch (const AppError&) {
    // The name loaded with the screen will do.
  }
  co_return name;
}

bool WorkspaceSettingsState::confirmationMatches(const QString& typed, const QString& name) {
  return typed.trimmed() == name.trimmed();
}

QCoro::Task<bool> WorkspaceSettingsState::deleteWorkspace(QString* failure) {
  if (m_deleting) co_return false;
  QPointer<WorkspaceSettingsState> self(this);
  m_deleting = true;
  emit changed();
  bool deleted = false;
  try {
    co_await m_deletion->deleteWorkspace(m_workspaceId);
    deleted = true;
  } catch (const AppError& e) {
    if (failure) *failure = e.message();
  }
  if (!self) co_return deleted;
  m_deleting = false;
  emit changed();
  if (deleted) emit identityChanged();
  co_return deleted;
}

}  // namespace brivanta::screens
