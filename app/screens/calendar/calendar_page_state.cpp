/*
 * Keeps the page's dates and period label moving together and announces the moves with changed(),
 * while loading and workspace switches go to the store as coroutines nobody waits for. The store
 * is held through a QPointer because it may be destroyed before the page state, so work on it
 * begins with a null check. The constructor sets the starting label and signs up for remote
 * changes; the first load is started by initLoad().
 */
#include "screens/calendar/calendar_page_state.h"

#include "screens/calendar/calendar_logic.h"
#include "services/calendar/calendar_service.h"
#include "services/backend/realtime_refresh_mixin.h"

namespace brivanta::calendar_ui {

CalendarPageState::CalendarPageState(CalendarService* store, std::optional<QString> workspaceId,
                                     QObject* parent)
    : QObject(parent), m_store(store), m_workspaceId(std::move(workspaceId)) {
  threeDayStart = threeDayGroupStart(QDateTime::currentDateTime());
  periodLabel = fmtSafe(QDateTime::currentDateTime());
  // What other members change shows while the page is open: events, launches and the records
  // the calendar sources read.
  new RealtimeRefreshMixin(
      this,
      {DataKind::CalendarEvents, DataKind::Transactions, DataKind::Records, DataKind::CalendarCategories, DataKind::CalendarSources, DataKind::RecordTypes},
      [store = QPointer<CalendarService>(m_store)]() -> QCoro::Task<void> {
        // The callback holds its own QPointer, so a refresh that comes after the store is gone
        // does nothing.
        if (store) co_await store->refreshQuietly();
      });
}

CalendarService* CalendarPageState::store() const { return m_store; }

void CalendarPageState::initLoad() {
  if (!m_store) return;
  QPointer<CalendarService> store(m_store);
  // Captures nothing on purpose: parameters are copied into the coroutine's frame, while captures
  // would go with `run` when initLoad() returns.
  auto run = [](QPointer<CalendarService> store, std::optional<QString> ws) -> QCoro::Task<void> {
    if (!store) co_return;
    try {
      if (!ws || ws->isEmpty()) {
        co_await store->ensureDefaultCategory();
        // Checked again because the store can be destroyed during the wait above.
        if (store) co_await store->loadData();
      } else if (store->workspaceId() == ws) {
        co_await store->loadData();
      } else {
        co_await store->setWorkspace(*ws);
      }
    } catch (...) {
      // A failed membership read: the page shows no data and no error.
    }
  };
  auto task = run(store, m_workspaceId);
  Q_UNUSED(task);
}

void CalendarPageState::setWorkspaceId(const std::optional<QString>& workspaceId) {
  if (!workspaceId || workspaceId->isEmpty() || workspaceId == m_workspaceId) return;
  m_workspaceId = workspaceId;
  if (!m_store) return;
  auto run = [](QPointer<CalendarService> store, QString ws) -> QCoro::Task<void> {
    if (store) co_await store->setWorkspace(ws);
  };
  auto task = run(m_store, *workspaceId);
  Q_UNUSED(task);
}

bool CalendarPageState::setPeriodFrom(const QDateTime& when) {
  const QString label = fmtSafe(when);
  // Dates that give the same label count as the same period, so a move within it emits nothing.
  if (label == periodLabel) return false;
  periodLabel = label;
  emit changed();
  return true;
}

void CalendarPageState::enterThreeDay() {
  // The three-day group has no mode of its own and counts as week, which is what goToday() tests
  // before moving the group.
  viewMode = ViewMode::week;
  threeDayStart = threeDayGroupStart(selectedDate);
  periodLabel = fmtSafe(threeDayStart);
  emit changed();
}

void CalendarPageState::moveThreeDay(int step) {
  // The qualified name is needed: the method of the same name hides the free function here.
  threeDayStart = calendar_ui::moveThreeDay(threeDayStart, step);
  selectedDate = threeDayStart;
  periodLabel = fmtSafe(threeDayStart);
  emit changed();
}

void CalendarPageState::goToday() {
  const QDateTime now = QDateTime::currentDateTime();
  if (viewMode == ViewMode::week) threeDayStart = threeDayGroupStart(now);
  selectedDate = now;
  periodLabel = fmtSafe(now);
  emit changed();
}

}  // namespace brivanta::calendar_ui
