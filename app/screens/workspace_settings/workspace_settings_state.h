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

#include "utils/number_input.h"
#include "screens/workspace_settings/workspace_settings_parts.h"

namespace brivanta {
class AppServices;
class TeamService;
}  // namespace brivanta

namespace brivanta::screens {

enum class WorkspaceTab { General = 0, Categories = 1, DangerZone = 2 };

// "Salário Desejado", "Horas / dia"...
QString hourlyFieldLabel(HourlyField field);
// The texts of a stored configuration: each stored number in its plain decimal form ("3000.0"),
// the default for a missing key; all defaults without a configuration.
// A stored figure as its field shows it, in pt-BR ("4.000,00"; "8"; "8,5").
QString hourlyFieldText(HourlyField field, double value);
HourlyTexts hourlyTextsFromConfig(const std::optional<QVariantMap>& config);
// The kind of number a field takes: money or a decimal.
numbers::Kind hourlyFieldKind(HourlyField field);
// A field as a number by the typing rule of its kind ("3.000" is three thousand); empty reads
// 0, nothing when the text is refused.
std::optional<double> readHourlyField(HourlyField field, const QString& text);
// The salary and the fixed costs are money: read in cents by the typing rule (refused: 0).
qint64 hourlyCents(const QString& text);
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

// The workspace settings' state: it owns the parts of workspace_settings_parts.h (who and
// where, pricing, headers, team, fees, the deletion) and runs what crosses them: the load of the
// row and the role, the general tab's sections (each loaded when the tab opens and again after
// its own writes, never while drawing), another workspace, the name and the logo. Failures come
// out through `failed` with the backend's message.
class WorkspaceSettingsState : public QObject {
  Q_OBJECT
 public:
  WorkspaceSettingsState(QString workspaceId, int tab, AppServices* services, QObject* parent = nullptr);

  WorkspaceIdentity* identity() const { return m_identity; }
  PricingSettings* pricing() const { return m_pricing; }
  HeaderSection* headers() const { return m_headers; }
  TeamSection* team() const { return m_team; }
  FeeSection* fees() const { return m_fees; }
  WorkspaceDeletion* deletion() const { return m_deletion; }

  int activeTab() const { return m_activeTab; }
  bool loading() const { return m_loading; }
  const QString& loadError() const { return m_loadError; }
  const QString& nameText() const { return m_nameText; }
  void setNameText(const QString& text) { m_nameText = text; }
  bool savingName() const { return m_savingName; }
  const LoadedList<WorkspaceTile>& workspaces() const { return m_workspaces; }
  // Whether every section of the general tab has its answer (rows or a failure).
  bool sectionsLoaded() const {
    return m_workspaces.loaded && m_headers->list().loaded && m_team->list().loaded && m_fees->list().loaded;
  }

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

  WorkspaceSettingsService* m_settings;
  TeamService* m_roles;
  WorkspaceIdentity* m_identity = nullptr;
  PricingSettings* m_pricing = nullptr;
  HeaderSection* m_headers = nullptr;
  TeamSection* m_team = nullptr;
  FeeSection* m_fees = nullptr;
  WorkspaceDeletion* m_deletion = nullptr;

  int m_activeTab;
  bool m_loading = true;
  QString m_loadError;
  int m_loadRequest = 0;
  bool m_sectionsLoaded = false;
  QString m_nameText;
  bool m_savingName = false;
  LoadedList<WorkspaceTile> m_workspaces;
};

}  // namespace brivanta::screens
