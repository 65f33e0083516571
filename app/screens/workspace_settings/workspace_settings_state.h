#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <array>
#include <optional>

#include "models/workspace_fee.h"
#include "services/backend/create_key.h"
#include "services/workspace/company_profile_service.h"
#include "services/workspace/team_service.h"
#include "services/workspace/workspace_settings_service.h"
#include "widgets/pricing/hourly_rate_calculator.h"

namespace brivanta {
class AppServices;
class AuthService;
class HourlyRateService;
class WorkspaceDeletionService;
class WorkspaceFeeService;
class TeamService;
}  // namespace brivanta

namespace brivanta::screens {

enum class WorkspaceTab { General = 0, Categories = 1, DangerZone = 2 };

// The five hourly-rate fields, in the order of their stored keys.
enum HourlyField { Salary, HoursPerDay, DaysPerMonth, FixedCosts, Margin, HourlyFieldCount };
using HourlyTexts = std::array<QString, HourlyFieldCount>;

// "Salário Desejado", "Horas / dia"...
QString hourlyFieldLabel(HourlyField field);
// The starting texts "3000", "8", "22", "1500", "20".
HourlyTexts defaultHourlyTexts();
// The texts of a stored configuration: each stored number in its plain decimal form ("3000.0"),
// the default for a missing key; all defaults without a configuration.
// A stored figure as its field shows it, in pt-BR ("4.000,00"; "8"; "8,5").
QString hourlyFieldText(HourlyField field, double value);
HourlyTexts hourlyTextsFromConfig(const std::optional<QVariantMap>& config);
// A field as a number by the app's money rule ("1.500,00" and "1500.5" keep their meaning);
// empty reads 0, nothing when the text is no number.
std::optional<double> readHourlyField(const QString& text);
// The hour's figures from the fields, unreadable ones counting as 0.
pricing::HourlyRateFigures calcHourlyRate(const HourlyTexts& texts);
// "R$ 1234,50" (no thousands separator; a minus stays after "R$ ").
QString hourlyMoneyText(qint64 cents);
QString hourlyProfitText(qint64 cents);
// The message naming the first non-empty field that does not read as a number.
std::optional<QString> hourlySaveProblem(const HourlyTexts& texts);

// "R$ 10.00 fixo", "5.50% sobre o custo".
QString feeSubtitle(const WorkspaceFee& fee);
// The fee's value as its field shows it: "12,50".
QString feeValueText(double value);
// "Dono", "Administrador", "Funcionário" (any other stored value).
QString roleLabel(const QString& role);

// A list loaded on its own: shown empty with a progress indicator until it arrives.
template <typename T>
struct LoadedList {
  QList<T> items;
  bool loaded = false;
  QString error;  // the last failure; empty after a success
  int request = 0;
};

// The workspace settings' state: the workspace row and the user's role, the sections of the
// general tab (each loaded when the tab opens and again after its own writes, never while
// drawing) and every write. Failures come out through `failed` with the backend's message.
class WorkspaceSettingsState : public QObject {
  Q_OBJECT
 public:
  WorkspaceSettingsState(QString workspaceId, int tab, AppServices* services, QObject* parent = nullptr);

  const QString& workspaceId() const { return m_workspaceId; }
  int activeTab() const { return m_activeTab; }
  bool loading() const { return m_loading; }
  const QString& loadError() const { return m_loadError; }
  const QString& userId() const { return m_userId; }
  const QString& role() const { return m_role; }
  bool canEdit() const;
  bool isOwner() const { return m_role == QLatin1String("owner"); }
  const QString& workspaceName() const { return m_workspaceName; }
  const QString& nameText() const { return m_nameText; }
  void setNameText(const QString& text) { m_nameText = text; }
  const QString& logoUrl() const { return m_logoUrl; }
  const QString& costStrategy() const { return m_costStrategy; }
  const HourlyTexts& hourlyTexts() const { return m_hourly; }
  void setHourlyText(HourlyField field, const QString& text);
  pricing::HourlyRateFigures hourlyFigures() const { return calcHourlyRate(m_hourly); }
  bool savingHourlyRate() const { return m_savingHourly; }
  bool savingName() const { return m_savingName; }
  bool deleting() const { return m_deleting; }
  std::optional<int> memberCount() const { return m_memberCount; }
  bool memberLimitReached() const { return m_memberCount && *m_memberCount >= TeamService::kMemberLimit; }

  const LoadedList<WorkspaceTile>& workspaces() const { return m_workspaces; }
  const LoadedList<CompanyProfile>& headers() const { return m_headers; }
  const LoadedList<TeamMember>& team() const { return m_team; }
  const LoadedList<WorkspaceFee>& fees() const { return m_fees; }
  // Whether every section of the general tab has its answer (rows or a failure).
  bool sectionsLoaded() const { return m_workspaces.loaded && m_headers.loaded && m_team.loaded && m_fees.loaded; }
  int headersVersion() const { return m_headersVersion; }
  int teamVersion() const { return m_teamVersion; }
  int feesVersion() const { return m_feesVersion; }

  // New host arguments: another workspace goes back to the general tab and loads; the same
  // one only changes tab.
  void setArguments(const QString& workspaceId, int tab);
  void setActiveTab(int tab);

  // Reads the session's user, the workspace row and the role; never throws.
  QCoro::Task<void> load();
  // After another member's change: reads the row, the role and the loaded sections again, the
  // page showing what it has until the answers arrive; never throws.
  QCoro::Task<void> refreshQuietly();

  QCoro::Task<void> saveName();
  QCoro::Task<void> changeLogo(QByteArray picked);
  QCoro::Task<void> saveCostStrategy(QString strategy);
  QCoro::Task<void> saveHourlyRate();

  // The writes behind dialogs give true when the dialog may close.
  QCoro::Task<bool> saveHeader(CompanyProfile profile, std::optional<QByteArray> pickedLogo);
  QCoro::Task<void> setDefaultHeader(QString profileId);
  QCoro::Task<void> deleteHeader(QString profileId);
  QCoro::Task<bool> saveFee(std::optional<WorkspaceFee> existing, QString name, QString valueText, FeeType type);
  QCoro::Task<void> deleteFee(QString feeId);

  QCoro::Task<void> changeMemberRole(QString profileId, QString currentRole, QString newRole);
  QCoro::Task<void> removeMember(QString profileId);
  QCoro::Task<bool> leaveWorkspace();
  // The stored code, or nothing (limit reached or refused).
  QCoro::Task<std::optional<QString>> createInvite();

  // The name the deletion asks for: the stored one when readable, else the loaded one.
  QCoro::Task<QString> nameToConfirm();
  static bool confirmationMatches(const QString& typed, const QString& name);
  // True when the workspace is gone; the failure text otherwise (in `failure`).
  QCoro::Task<bool> deleteWorkspace(QString* failure);

  WorkspaceFeeService* feeService() const { return m_feeService; }

 signals:
  void changed();  // loading, error, role, identity, tab
  void hourlyChanged();
  void strategyChanged();
  void workspacesChanged();
  void headersChanged();
  void teamChanged();
  void feesChanged();
  // The name or logo changed, or the user left: the host reloads its memberships.
  void identityChanged();
  void membershipLeft();
  void failed(const QString& message);  // "Erro: " + message
  void notice(const QString& message);

 private:
  void loadSections();
  // The workspace row and the user's role in it; throws AppError.
  QCoro::Task<std::pair<WorkspaceSettingsRow, QString>> readRowAndRole(QString workspaceId, QString role);
  QCoro::Task<void> loadWorkspaces();
  QCoro::Task<void> loadHeaders();
  QCoro::Task<void> loadTeam();
  QCoro::Task<void> loadFees();
  void bumpHeaders();
  void bumpTeam();
  void bumpFees();
  void reportFailure(const QString& message) { emit failed(message); }

  QString m_workspaceId;
  AuthService* m_auth;
  WorkspaceSettingsService* m_settings;
  TeamService* m_roles;
  HourlyRateService* m_hourlyService;
  CompanyProfileService* m_headerService;
  WorkspaceFeeService* m_feeService;
  backend::PendingCreateKeys m_feeKeys;  // a fee saved again after a failure is made once
  TeamService* m_teamService;
  WorkspaceDeletionService* m_deletion;

  int m_activeTab;
  bool m_loading = true;
  QString m_loadError;
  int m_loadRequest = 0;
  bool m_sectionsLoaded = false;
  QString m_userId;
  QString m_role = QStringLiteral("employee");
  QString m_workspaceName;
  QString m_nameText;
  QString m_logoUrl;
  QString m_costStrategy = QStringLiteral("weighted_average");
  HourlyTexts m_hourly = defaultHourlyTexts();
  HourlyTexts m_storedHourly = defaultHourlyTexts();  // as last read
  bool m_savingHourly = false;
  bool m_savingName = false;
  bool m_deleting = false;
  std::optional<int> m_memberCount;
  int m_headersVersion = 0, m_teamVersion = 0, m_feesVersion = 0;
  LoadedList<WorkspaceTile> m_workspaces;
  LoadedList<CompanyProfile> m_headers;
  LoadedList<TeamMember> m_team;
  LoadedList<WorkspaceFee> m_fees;
};

}  // namespace brivanta::screens
