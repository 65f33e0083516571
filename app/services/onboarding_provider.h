#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "services/app_event_bus.h"
#include "utils/clock.h"

namespace supabase {
class Client;
}

namespace brivanta {

enum class OnboardingPriority { obrigatoria, recomendada };

// One set-up task of a workspace, as fixed data.
struct OnboardingTask {
  QString key;
  QString title;
  QString description;
  QString criterion;
  QString actionLabel;
  OnboardingPriority priority = OnboardingPriority::recomendada;
  QString icon;  // an icon name of the app's icon map
  bool autoDetected = true;

  bool operator==(const OnboardingTask&) const = default;
};

// The eight tasks in checklist order.
const QList<OnboardingTask>& onboardingTasks();

// A visible task: done by the backend's detection (autoDone) or by hand.
struct ResolvedOnboardingTask {
  OnboardingTask task;
  bool done = false;
  bool autoDone = false;

  bool operator==(const ResolvedOnboardingTask&) const = default;
};

// The onboarding procedures of the backend. Every failure reaches the caller as AppError.
class OnboardingService : public QObject {
  Q_OBJECT
 public:
  explicit OnboardingService(supabase::Client* client, QObject* parent = nullptr);

  virtual QCoro::Task<QJsonObject> fetchStatus(QString workspaceId);
  virtual QCoro::Task<void> setManual(QString workspaceId, QString key, bool done);
  virtual QCoro::Task<void> dismissTask(QString workspaceId, QString key);
  virtual QCoro::Task<void> setChecklistDismissed(QString workspaceId);

 private:
  QCoro::Task<QJsonValue> call(QString procedure, QJsonObject args);
  QPointer<supabase::Client> m_client;
};

// The current workspace's onboarding status, re-read 600 ms after the last record save or
// watched remote change. The status object is replaced, never edited in place, so what a
// listener read stays as it was. No failure reaches the user: they are logged, and a failed
// write is followed by a refresh that brings back the backend's view.
class OnboardingProvider : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDebounceMs = 600;

  // Takes ownership of `service`; the debounce runs on `clock`.
  explicit OnboardingProvider(OnboardingService* service, QObject* parent = nullptr, Clock& clock = Clock::system());
  ~OnboardingProvider() override;

  // The tables whose remote changes can change the status.
  static bool watchesTable(const QString& table);
  // Visible tasks of `status` in checklist order (an optional task the user skipped is hidden;
  // a required one never is).
  static QList<ResolvedOnboardingTask> resolve(const QJsonObject& status);
  // `progress` as the checklist shows it: whole percent, halves away from zero.
  static int percent(qreal progress);

  QCoro::Task<void> setWorkspace(std::optional<QString> workspaceId);
  QCoro::Task<void> refresh();
  QCoro::Task<void> markExploreHelp();
  QCoro::Task<void> completeManually(QString key);
  QCoro::Task<void> uncompleteManually(QString key);
  QCoro::Task<void> dismiss(QString key);
  QCoro::Task<void> finishChecklist();

  std::optional<QString> workspaceId() const { return m_workspaceId; }
  QJsonObject status() const { return m_status; }
  bool loaded() const { return m_loaded; }
  bool isRefreshing() const { return m_busy; }
  bool refreshScheduled() const { return m_debounce && m_debounce->isPending(); }
  QList<ResolvedOnboardingTask> tasks() const { return resolve(m_status); }
  int totalCount() const;
  int doneCount() const;
  int pendingCount() const { return totalCount() - doneCount(); }
  bool isComplete() const { return doneCount() == totalCount(); }
  qreal progress() const;
  bool onlyOptionalRemaining() const;
  bool isDismissed() const;
  bool shouldShow() const { return m_loaded && !isDismissed() && pendingCount() > 0; }

 signals:
  void changed();
  // A refresh ended, whatever its outcome.
  void refreshFinished();
  // A write ended; the next one waiting may start.
  void writeFinished();

 private:
  void scheduleRefresh();
  using Write = std::function<QCoro::Task<void>(OnboardingService*, QString workspaceId)>;
  QCoro::Task<void> patchThenWrite(QString logPrefix, std::function<void(QJsonObject&)> change, Write write);

  // Changes whose write is still on its way (or ended while a read was out), laid over every
  // status read meanwhile so a read that crosses its write does not undo it on screen.
  struct PendingChange {
    int id;
    QString workspaceId;
    std::function<void(QJsonObject&)> change;
    bool written = false;
  };

  class WriteTurns;

  OnboardingService* m_service;
  WriteTurns* m_writeTurns;
  QList<PendingChange> m_pending;
  int m_nextChangeId = 1;
  AppEventSubscription m_savedSubscription;
  AppEventSubscription m_remoteSubscription;
  Clock& m_clock;
  std::unique_ptr<ScheduledCall> m_debounce;
  std::optional<QString> m_workspaceId;
  QJsonObject m_status;
  bool m_loaded = false;
  bool m_busy = false;
  bool m_writing = false;
};

}  // namespace brivanta
