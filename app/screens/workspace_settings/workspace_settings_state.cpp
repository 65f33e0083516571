/*
 * Holds the state behind a workspace's settings page and the text conversions for its hourly-rate,
 * fee and role fields. load() reads the workspace row and the user's role side by side, spreads
 * the answer over the identity and pricing parts and reports through signals. The general tab's
 * four lists are read separately, once per workspace, when that tab is first needed. A request
 * counter ties an answer to the load that was current when it was asked for, so a late one cannot
 * overwrite a newer load. refreshQuietly() repeats the reads after a realtime change without
 * entering the loading state.
 */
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
    // The count is not a field; it and a value outside the enum end in the empty label below.
    case HourlyFieldCount:
      break;
  }
  return {};
}

// One text per field, by position in HourlyField order, since the rest of the code indexes this
// array by that enum.
HourlyTexts defaultHourlyTexts() { return {u"3000"_s, u"8"_s, u"22"_s, u"1500"_s, u"20"_s}; }

// In pt-BR, as the fields are read back by the typing rule: "4.000,00" for the amounts, "8" or
// "8,5" for hours, days and the margin.
QString hourlyFieldText(HourlyField field, double value) {
  // NaN and infinity have no readable form, so they show as zero.
  if (!std::isfinite(value)) value = 0;
  if (field == Salary || field == FixedCosts) return money::formatAmount(money::toCents(value));
  return numbers::plainNumber(value, 2);
}

HourlyTexts hourlyTextsFromConfig(const std::optional<QVariantMap>& config) {
  if (!config) return defaultHourlyTexts();
  HourlyTexts texts;
  // keys() has to follow the HourlyField order: the same index picks the key, the text and the
  // field's format.
  const QStringList& keys = HourlyRateService::keys();
  for (int i = 0; i < HourlyFieldCount; ++i) {
    const QVariant v = config->value(keys[i]);
    bool ok = false;
    const double number = v.toDouble(&ok);
    // A missing, null or non-numeric value falls back to this key's own default, so one bad entry
    // leaves the other four as stored.
    texts[i] = hourlyFieldText(HourlyField(i),
                               v.isValid() && !v.isNull() && ok ? number : HourlyRateService::defaultValue(keys[i]));
  }
  return texts;
}

numbers::Kind hourlyFieldKind(HourlyField field) {
  // The margin may be stored below zero, which a percentage field refuses: a decimal it is.
  return field == Salary || field == FixedCosts ? numbers::Kind::Money : numbers::Kind::Decimal;
}

std::optional<double> readHourlyField(HourlyField field, const QString& text) {
  return numbers::readTypedValue(hourlyFieldKind(field), text);
}

// Refused text counts as 0 here; a caller that must tell it from a real zero uses
// readHourlyField().
qint64 hourlyCents(const QString& text) { return numbers::readTypedUnits(numbers::Kind::Money, text).value_or(0); }

// The two money fields go in as whole cents, the other three as decimals. A refused field counts
// as 0, so figures can be worked out from a half-typed form; hourlySaveProblem() is what reports
// the bad text.
pricing::HourlyRateFigures calcHourlyRate(const HourlyTexts& t) {
  auto read = [&](HourlyField f) { return readHourlyField(f, t[f]).value_or(0.0); };
  return pricing::calcHourlyRate(hourlyCents(t[Salary]), read(HoursPerDay), read(DaysPerMonth),
                                 hourlyCents(t[FixedCosts]), read(Margin), 1.0);
}

QString hourlyMoneyText(qint64 cents) { return money::formatMoney(cents); }

// A gain reads "+R$ 6,39", a loss "-R$ 2,32": the sign is never doubled.
QString hourlyProfitText(qint64 cents) { return (cents >= 0 ? u"+"_s : QString()) + money::formatMoney(cents); }

// Goes through the fields in enum order and stops at the first bad one. Blank fields pass: with a
// blank salary and "abc" in the hours, the message names "Horas / dia".
std::optional<QString> hourlySaveProblem(const HourlyTexts& texts) {
  for (int i = 0; i < HourlyFieldCount; ++i)
    if (!texts[i].trimmed().isEmpty() && !readHourlyField(HourlyField(i), texts[i]))
      return u"O campo \"%1\" não contém um número válido."_s.arg(hourlyFieldLabel(HourlyField(i)));
  return std::nullopt;
}

QString feeSubtitle(const WorkspaceFee& fee) {
  if (fee.feeType == FeeType::fixo) return money::formatMoney(fee.fixedCents) + u" fixo"_s;
  return feeValueText(fee.percent) + u"% sobre o custo"_s;
}

QString feeValueText(double value) { return numbers::formatFixed(value, 2); }

// Anything but the two roles tested here, the empty string included, reads as the employee label.
QString roleLabel(const QString& role) {
  if (role == u"owner") return u"Dono"_s;
  if (role == u"admin") return u"Administrador"_s;
  return u"Funcionário"_s;
}

WorkspaceSettingsState::WorkspaceSettingsState(QString workspaceId, int tab, AppServices* services, QObject* parent)
    : QObject(parent),
      m_settings(AppServices::create<WorkspaceSettingsService>(services, this)),
      m_roles(AppServices::create<TeamService>(services, this)),
      m_activeTab(tab) {
  const SettingsMessages messages{[this](const QString& text) { emit failed(text); },
                                  [this](const QString& text) { emit notice(text); }};
  // The identity comes first because each part built below is handed its pointer.
  m_identity = new WorkspaceIdentity(std::move(workspaceId), services, this);
  // The pricing part gets load() as a callback, so it can have the whole row read again, and its
  // two change reports come out as this object's signals.
  m_pricing = new PricingSettings(
      m_settings, services, m_identity, messages, [this] { load(); },
      {[this] { emit strategyChanged(); }, [this] { emit hourlyChanged(); }}, this);
  m_headers = new HeaderSection(
      services, m_identity, messages, [this] { emit headersChanged(); }, this);
  m_team = new TeamSection(
      services, m_identity, messages, [this] { emit membershipLeft(); }, [this] { emit teamChanged(); }, this);
  m_fees = new FeeSection(
      services, m_identity, messages, [this] { emit feesChanged(); }, this);
  m_deletion = new WorkspaceDeletion(
      m_settings, services, m_identity, [this] { emit identityChanged(); }, [this] { emit changed(); }, this);
  // Another member's change of the workspace, its headers, members or fees shows on the open
  // page, each section keeping its rows until the new ones arrive.
  new RealtimeRefreshMixin(this,
                           {DataKind::Workspace, DataKind::Members},
                           [self = QPointer<WorkspaceSettingsState>(this)]() -> QCoro::Task<void> {
                             // The callback holds a QPointer, so a call that comes after the state
                             // is destroyed does nothing.
                             if (self) co_await self->refreshQuietly();
                           });
}

void WorkspaceSettingsState::setArguments(const QString& workspaceId, int tab) {
  if (workspaceId != m_identity->workspaceId()) {
    m_identity->setWorkspaceId(workspaceId);
    // Set directly, not through setActiveTab(), which would emit `changed` and could start the
    // section reads before the lists are restarted.
    m_activeTab = int(WorkspaceTab::General);
    // Cleared before load(), whose call of loadSections() returns at once while the flag is set.
    m_sectionsLoaded = false;
    m_team->forgetCount();
    loaded_list::restart(m_workspaces);
    m_headers->restart();
    m_team->restart();
    m_fees->restart();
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
    // The failure travels as a value: readRowAndRole() takes a non-empty second string as the
    // error and throws it from there.
    co_return std::pair{QString(), e.message()};
  }
}

}  // namespace

QCoro::Task<void> WorkspaceSettingsState::load() {
  QPointer<WorkspaceSettingsState> self(this);
  // Numbers this load. If setArguments() starts load 2 while load 1 is waiting, answer 1 finds 1
  // != 2 below and leaves the state untouched; a failure of load 1 is logged but not shown.
  const int request = ++m_loadRequest;
  m_loading = true;
  m_loadError.clear();
  // The user has to be read before any request starts: an empty user id makes readRowAndRole()
  // skip the role and loadWorkspaces() answer with an empty list.
  m_identity->readUser();
  const QString workspaceId = m_identity->workspaceId();
  // The sections do not depend on the row: their reads go out together with it, and all of
  // them before the page is built on `changed`, so building overlaps the wait.
  if (m_activeTab == int(WorkspaceTab::General)) loadSections();
  QCoro::Task<std::pair<WorkspaceSettingsRow, QString>> read = readRowAndRole(workspaceId, u"employee"_s);
  emit changed();
  try {
    const auto [row, role] = co_await std::move(read);
    if (!self || request != m_loadRequest) co_return;
    m_identity->setWorkspaceName(row.name);
    // A full load also resets the name field; refreshQuietly() leaves it, so a name being typed
    // survives another member's change.
    m_nameText = row.name;
    m_identity->setLogoUrl(row.logoUrl);
    m_identity->setRole(role);
    m_pricing->applyStored(row, false);
    // Lowered before the signals, so that their receivers see a finished load.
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

// Uses members only before its first suspension and its own locals after it, so it needs no guard
// against the state being destroyed; its callers check that after awaiting.
QCoro::Task<std::pair<WorkspaceSettingsRow, QString>> WorkspaceSettingsState::readRowAndRole(QString workspaceId,
                                                                                          QString role) {
  // Both reads go out at once, the role's first; without a signed-in user the role given stays.
  std::optional<QCoro::Task<std::pair<QString, QString>>> roleRead;
  if (!m_identity->userId().isEmpty()) roleRead.emplace(readRole(m_roles, workspaceId));
  QCoro::Task<WorkspaceSettingsRow> rowRead = m_settings->loadWorkspace(workspaceId);
  // The row is awaited first, so when both reads fail its error is the one the caller gets.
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
  // Takes the current number without raising it: a load started meanwhile makes this answer stale,
  // while a refresh does not cancel a load.
  const int request = m_loadRequest;
  // Only lists that were already asked for are read again.
  if (m_sectionsLoaded) {
    loadWorkspaces();
    m_headers->load();
    m_team->load();
    m_fees->load();
  }
  QCoro::Task<std::pair<WorkspaceSettingsRow, QString>> read =
      readRowAndRole(m_identity->workspaceId(), m_identity->role());
  try {
    const auto [row, role] = co_await std::move(read);
    if (!self || request != m_loadRequest) co_return;
    m_identity->setWorkspaceName(row.name);
    m_identity->setLogoUrl(row.logoUrl);
    m_identity->setRole(role);
    // Figures the user is typing stay; untouched ones follow the stored ones.
    m_pricing->applyStored(row, true);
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
  // Raised when the reads start, not when they end, so that calls in between do not send them
  // twice; sectionsLoaded() tells when the answers are in.
  m_sectionsLoaded = true;
  loadWorkspaces();
  m_headers->load();
  m_team->load();
  m_fees->load();
}

QCoro::Task<void> WorkspaceSettingsState::loadWorkspaces() {
  if (m_identity->userId().isEmpty()) {
    // Without a user there is nothing to fetch, but the list must still count as loaded, or
    // sectionsLoaded() would stay false.
    m_workspaces.loaded = true;
    m_workspaces.items.clear();
    emit workspacesChanged();
    co_return;
  }
  auto fetch = m_settings->listUserWorkspaces(m_identity->userId());
  const auto done = [this] { emit workspacesChanged(); };
  co_await loaded_list::fill<WorkspaceTile>(this, &m_workspaces, std::move(fetch), done);
}

QCoro::Task<void> WorkspaceSettingsState::saveName() {
  if (!m_identity->canEdit() || m_savingName) co_return;
  // A copy, so typing during the save does not change which name is sent and then recorded in the
  // identity.
  const QString name = m_nameText;
  if (name.trimmed().isEmpty()) {
    emit failed(u"Informe o nome da empresa."_s);
    co_return;
  }
  QPointer<WorkspaceSettingsState> self(this);
  // Blocks a second save until this one ends; success and failure both reach the reset at the
  // bottom.
  m_savingName = true;
  emit changed();
  try {
    const QString workspaceId = m_identity->workspaceId();
    co_await m_settings->updateName(workspaceId, name);
    if (!self) co_return;
    m_identity->setWorkspaceName(name);
    emit identityChanged();
    emit notice(u"Nome atualizado!"_s);
    loadWorkspaces();
  } catch (const AppError& e) {
    if (self) emit failed(e.message());
  }
  if (!self) co_return;
  m_savingName = false;
  emit changed();
}

QCoro::Task<void> WorkspaceSettingsState::changeLogo(QByteArray picked) {
  if (!m_identity->canEdit()) co_return;
  QPointer<WorkspaceSettingsState> self(this);
  try {
    const QString workspaceId = m_identity->workspaceId();
    const QString userId = m_identity->userId();
    co_await m_settings->updateLogo(workspaceId, userId, picked);
    if (!self) co_return;
    // Reads the row again, because the new logo's URL comes with it.
    load();
    // load() does not repeat sections already read, so the list of workspaces needs its own call.
    loadWorkspaces();
    emit identityChanged();
  } catch (const AppError& e) {
    if (self) emit failed(e.message());
  }
}

}  // namespace brivanta::screens
