#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace brivanta {
class CalendarService;
}

namespace brivanta::calendar_ui {

enum class ViewMode { day, week, month, agenda };

// What the calendar page keeps of its own (the data is the store's): the view mode, the
// selected date, the period label, the sidebar's state and the narrow three-day group.
class CalendarPageState : public QObject {
  Q_OBJECT
 public:
  CalendarPageState(CalendarService* store, std::optional<QString> workspaceId, QObject* parent = nullptr);

  CalendarService* store() const;
  std::optional<QString> workspaceId() const { return m_workspaceId; }

  ViewMode viewMode = ViewMode::month;
  QDateTime selectedDate = QDateTime::currentDateTime();
  QString periodLabel;
  bool sidebarCollapsed = false;
  QDateTime threeDayStart;

  // Starts the store's loading for this page's workspace.
  void initLoad();
  // Another workspace shown on the same page (an absent id changes nothing).
  void setWorkspaceId(const std::optional<QString>& workspaceId);
  // The label of the period holding `when`; true when it changed.
  bool setPeriodFrom(const QDateTime& when);
  // "3 Dias": the group holding the selected date.
  void enterThreeDay();
  // Three days back (-1) or forward (+1).
  void moveThreeDay(int step);
  // "Hoje" in any mode.
  void goToday();

 signals:
  void changed();

 private:
  QPointer<CalendarService> m_store;
  std::optional<QString> m_workspaceId;
};

}  // namespace brivanta::calendar_ui
