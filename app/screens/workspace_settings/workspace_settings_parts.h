#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <array>
#include <functional>
#include <optional>

#include "models/workspace_fee.h"
#include "services/backend/app_error.h"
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
}  // namespace brivanta

// The workspace settings' state by concern: each part below holds one, and WorkspaceSettingsState
// owns them all and runs what crosses them (a load, another workspace, the name and the logo).
// A part calls its `notify` after each change the view must draw; failures and notices go out
// through the owner's signals.
namespace brivanta::screens {

// The five hourly-rate fields, in the order of their stored keys.
enum HourlyField { Salary, HoursPerDay, DaysPerMonth, FixedCosts, Margin, HourlyFieldCount };
using HourlyTexts = std::array<QString, HourlyFieldCount>;

// The starting texts "3000", "8", "22", "1500", "20".
HourlyTexts defaultHourlyTexts();

// A list loaded on its own: shown empty with a progress indicator until it arrives.
template <typename T>
struct LoadedList {
  QList<T> items;
  bool loaded = false;
  QString error;  // the last failure; empty after a success
  int request = 0;
};

namespace loaded_list {

// Fills `list` with what `fetch` gives, unless a later request or the owner's end overtook it.
template <typename T>
QCoro::Task<void> fill(QPointer<QObject> guard, LoadedList<T>* list, QCoro::Task<QList<T>> fetch,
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

}  // namespace loaded_list

// Where the parts' failures ("Erro: " + message) and notices go.
struct SettingsMessages {
  std::function<void(const QString&)> failed;
  std::function<void(const QString&)> notice;
};

// The workspace open and who looks at it: its id and stored name and logo, the signed-in user
// and their role in it.
class WorkspaceIdentity : public QObject {
 public:
  WorkspaceIdentity(QString workspaceId, AppServices* services, QObject* parent);

  const QString& workspaceId() const { return m_workspaceId; }
  void setWorkspaceId(const QString& workspaceId) { m_workspaceId = workspaceId; }
  const QString& userId() const { return m_userId; }
  // The session's user, read again (none: empty).
  void readUser();
  const QString& role() const { return m_role; }
  void setRole(const QString& role) { m_role = role; }
  bool canEdit() const;
  bool isOwner() const { return m_role == QLatin1String("owner"); }
  const QString& workspaceName() const { return m_workspaceName; }
  void setWorkspaceName(const QString& name) { m_workspaceName = name; }
  const QString& logoUrl() const { return m_logoUrl; }
  void setLogoUrl(const QString& url) { m_logoUrl = url; }

 private:
  AuthService* m_auth;
  QString m_workspaceId;
  QString m_userId;
  QString m_role = QStringLiteral("employee");
  QString m_workspaceName;
  QString m_logoUrl;
};

// How the workspace prices: the acquisition-cost strategy and the hourly-rate form over its
// stored configuration.
class PricingSettings : public QObject {
 public:
  struct Notify {
    std::function<void()> strategy;
    std::function<void()> hourly;
  };
  // `reload` reads the stored settings again (a failed strategy save brings the stored one back).
  PricingSettings(WorkspaceSettingsService* settings, AppServices* services, const WorkspaceIdentity* identity,
                  SettingsMessages messages, std::function<void()> reload, Notify notify, QObject* parent);

  const QString& costStrategy() const { return m_costStrategy; }
  const HourlyTexts& hourlyTexts() const { return m_hourly; }
  void setHourlyText(HourlyField field, const QString& text);
  pricing::HourlyRateFigures hourlyFigures() const;
  bool savingHourlyRate() const { return m_savingHourly; }
  // The stored row; `keepTyped`: figures the user is typing stay, untouched ones follow.
  void applyStored(const WorkspaceSettingsRow& row, bool keepTyped);

  QCoro::Task<void> saveCostStrategy(QString strategy);
  QCoro::Task<void> saveHourlyRate();

 private:
  WorkspaceSettingsService* m_settings;
  HourlyRateService* m_hourlyService;
  const WorkspaceIdentity* m_identity;
  SettingsMessages m_messages;
  std::function<void()> m_reload;
  Notify m_notify;
  QString m_costStrategy = QStringLiteral("weighted_average");
  HourlyTexts m_hourly = defaultHourlyTexts();
  HourlyTexts m_storedHourly = defaultHourlyTexts();  // as last read
  bool m_savingHourly = false;
};

// The workspace's document headers (company profiles).
class HeaderSection : public QObject {
 public:
  HeaderSection(AppServices* services, const WorkspaceIdentity* identity, SettingsMessages messages,
                std::function<void()> notify, QObject* parent);

  const LoadedList<CompanyProfile>& list() const { return m_list; }
  // Raised by each write; the grid starts afresh.
  int version() const { return m_version; }
  QCoro::Task<void> load();
  // Empties the list and drops the answer of a read still running.
  void restart();
  // Give true when the dialog may close.
  QCoro::Task<bool> save(CompanyProfile profile, std::optional<QByteArray> pickedLogo);
  QCoro::Task<void> setDefault(QString profileId);
  QCoro::Task<void> remove(QString profileId);

 private:
  void bump();

  CompanyProfileService* m_service;
  const WorkspaceIdentity* m_identity;
  SettingsMessages m_messages;
  std::function<void()> m_notify;
  LoadedList<CompanyProfile> m_list;
  int m_version = 0;
};

// The workspace's members: roles, removal, leaving and invitations.
class TeamSection : public QObject {
 public:
  // `left` runs once the user left the workspace.
  TeamSection(AppServices* services, const WorkspaceIdentity* identity, SettingsMessages messages,
              std::function<void()> left, std::function<void()> notify, QObject* parent);

  const LoadedList<TeamMember>& list() const { return m_list; }
  int version() const { return m_version; }
  std::optional<int> memberCount() const { return m_memberCount; }
  bool memberLimitReached() const { return m_memberCount && *m_memberCount >= TeamService::kMemberLimit; }
  // Another workspace: no count until its members are read.
  void forgetCount() { m_memberCount.reset(); }
  QCoro::Task<void> load();
  void restart();
  QCoro::Task<void> changeRole(QString profileId, QString currentRole, QString newRole);
  QCoro::Task<void> remove(QString profileId);
  QCoro::Task<bool> leave();
  // The stored code, or nothing (limit reached or refused).
  QCoro::Task<std::optional<QString>> createInvite();

 private:
  void bump();

  TeamService* m_service;
  const WorkspaceIdentity* m_identity;
  SettingsMessages m_messages;
  std::function<void()> m_left;
  std::function<void()> m_notify;
  LoadedList<TeamMember> m_list;
  int m_version = 0;
  std::optional<int> m_memberCount;
  backend::PendingCreateKeys m_inviteKeys;  // an invite asked again after a failure is made once
};

// The workspace's fees.
class FeeSection : public QObject {
 public:
  FeeSection(AppServices* services, const WorkspaceIdentity* identity, SettingsMessages messages,
             std::function<void()> notify, QObject* parent);

  const LoadedList<WorkspaceFee>& list() const { return m_list; }
  int version() const { return m_version; }
  WorkspaceFeeService* service() const { return m_service; }
  QCoro::Task<void> load();
  void restart();
  // True when the dialog may close.
  QCoro::Task<bool> save(std::optional<WorkspaceFee> existing, QString name, QString valueText, FeeType type);
  QCoro::Task<void> remove(QString feeId);

 private:
  void bump();

  WorkspaceFeeService* m_service;
  const WorkspaceIdentity* m_identity;
  SettingsMessages m_messages;
  std::function<void()> m_notify;
  backend::PendingCreateKeys m_keys;  // a fee saved again after a failure is made once
  LoadedList<WorkspaceFee> m_list;
  int m_version = 0;
};

// The danger zone: the workspace's deletion after its name is typed.
class WorkspaceDeletion : public QObject {
 public:
  // `deleted` runs once the workspace is gone.
  WorkspaceDeletion(WorkspaceSettingsService* settings, AppServices* services, const WorkspaceIdentity* identity,
                    std::function<void()> deleted, std::function<void()> notify, QObject* parent);

  bool deleting() const { return m_deleting; }
  // The name the deletion asks for: the stored one when readable, else the loaded one.
  QCoro::Task<QString> nameToConfirm();
  static bool confirmationMatches(const QString& typed, const QString& name);
  // True when the workspace is gone; the failure text otherwise (in `failure`).
  QCoro::Task<bool> deleteWorkspace(QString* failure);

 private:
  WorkspaceSettingsService* m_settings;
  WorkspaceDeletionService* m_deletion;
  const WorkspaceIdentity* m_identity;
  std::function<void()> m_deleted;
  std::function<void()> m_notify;
  bool m_deleting = false;
};

}  // namespace brivanta::screens
