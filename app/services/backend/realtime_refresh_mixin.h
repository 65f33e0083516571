#pragma once

#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>

#include "services/backend/data_kind.h"
#include "utils/clock.h"

namespace brivanta {

class RemoteDataChangedEvent;

// Keeps a screen current: reloads it once things have been quiet for 250 ms after a change of
// one of its tables (a RemoteDataChangedEvent, which the realtime sync also fires for every
// table when its channel comes back after a break) or after the application comes back to the
// foreground. Never runs two reloads at once: a trigger that falls due while a reload runs
// brings one more reload, a quiet period after it ends, since that one may have read before
// the change.
//
// The screen owns it (it is created as the screen's child): when the screen goes, pending
// triggers go with it. A reload already running finishes but starts nothing new.
class RealtimeRefreshMixin : public QObject {
  Q_OBJECT

 public:
  using Reload = std::function<QCoro::Task<void>()>;
  static constexpr int kQuietMs = 250;

  RealtimeRefreshMixin(QObject* screen, QStringList realtimeTables, Reload onRealtimeRefresh,
                       Clock& clock = Clock::system());
  // For screens, which name what they show rather than where it is stored.
  RealtimeRefreshMixin(QObject* screen, const QList<DataKind>& kinds, Reload onRealtimeRefresh,
                       Clock& clock = Clock::system())
      : RealtimeRefreshMixin(screen, tablesOf(kinds), std::move(onRealtimeRefresh), clock) {}
  ~RealtimeRefreshMixin() override;

  const QStringList& realtimeTables() const { return m_tables; }
  bool isPending() const;
  bool isRefreshing() const { return m_refreshing; }
  bool isDisposed() const { return m_disposed; }

  // Stops listening and cancels a pending trigger; the destructor does the same.
  void dispose();

  // The application becoming active again counts as a change: after this helper saw it active
  // and then away. Its first activation (the window appearing at start) is an arrival, not a
  // return; other states are ignored.
  void handleApplicationStateChanged(Qt::ApplicationState state);

 signals:
  // After each reload that ran, whether it succeeded or not.
  void refreshed();

 private:
  void onRemoteChange(const RemoteDataChangedEvent& event);
  void scheduleRefresh();
  QCoro::Task<void> runRefresh();

  QStringList m_tables;
  Reload m_reload;
  Clock& m_clock;
  std::unique_ptr<ScheduledCall> m_pending;
  bool m_refreshing = false;
  bool m_again = false;  // a trigger fell due during the running reload
  bool m_disposed = false;
  bool m_seenActive = false;
  bool m_away = false;
};

}  // namespace brivanta
