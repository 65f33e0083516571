#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

#include "models/rows/calendar.h"
#include "screens/calendar/calendar_page_state.h"

class QLabel;
class QStackedWidget;

namespace brivanta {
class AppServices;
class CalendarService;
}  // namespace brivanta

namespace brivanta::widgets {
class AppButton;
class IconButton;
class SegmentedChoice;
class Spinner;
}  // namespace brivanta::widgets

namespace brivanta::calendar_ui {

class CalendarView;
class CalendarSidebar;
class ThreeDayView;

// The calendar content view: the store's merged entries in day, week, month and agenda views
// (three days on narrow windows), with the sidebar of calendars, the event editor, the entry
// popups and the calendar dialogs.
class CalendarScreen : public QWidget {
  Q_OBJECT
 public:
  CalendarScreen(CalendarService* store, std::optional<QString> workspaceId, QWidget* parent = nullptr);
  ~CalendarScreen() override;

  static constexpr int kNarrowBelow = 700;

  CalendarPageState* state() const { return m_state; }
  CalendarService* store() const;
  CalendarView* calendarView() const { return m_view; }
  ThreeDayView* threeDayView() const { return m_threeDay; }
  bool isNarrow() const { return m_narrow; }
  // The period label as shown.
  QString shownPeriod() const;
  // Another workspace for the same page.
  void setWorkspaceId(const std::optional<QString>& workspaceId) { m_state->setWorkspaceId(workspaceId); }

  // What the controls do.
  void chooseMode(ViewMode mode);
  void next();
  void previous();
  void today();
  void toggleSidebar();
  bool sidebarAnimating() const { return m_sidebarAnim.state() == QAbstractAnimation::Running; }
  void openEventModal(std::optional<QDateTime> initialDate = std::nullopt,
                      std::optional<CalendarEventRow> existing = std::nullopt,
                      std::optional<QDateTime> occurrenceStart = std::nullopt);
  void handleTap(const UnifiedCalendarEvent& entry);
  void showAddCategoryDialog();
  void showAddEntitySourceDialog();
  void showMobileSidebar();
  void showDayEventsSheet(const QDate& day);
  // Entries listed in the day sheet of `day`: all-day first, then by start.
  QList<UnifiedCalendarEvent> dayEntries(const QDate& day) const;
  // Model resets so far (one per change of the store's entries).
  int dataSourceResets() const;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void changeEvent(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One period forward (1) or back (-1) in the view shown.
  void step(int direction);
  void buildWide();
  void buildNarrow();
  void syncLayout();
  void syncControls();
  void updateDataSource();
  void placeOverlays();
  void applyModeToView();
  void scrollThreeDayToCurrentTime();
  void paintEntry(QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e, int kind) const;

  QPointer<CalendarService> m_store;
  CalendarPageState* m_state;
  bool m_narrow = false;
  bool m_started = false;
  quint64 m_generation = 0;
  bool m_fed = false;

  QWidget* m_headerCard = nullptr;
  QWidget* m_narrowHeader = nullptr;
  QWidget* m_pills = nullptr;
  QList<widgets::AppButton*> m_pillButtons;
  QLabel* m_narrowTitle = nullptr;
  QWidget* m_sidebarBox = nullptr;
  CalendarSidebar* m_sidebar = nullptr;
  QWidget* m_toolbar = nullptr;
  widgets::IconButton* m_sidebarButton = nullptr;
  QLabel* m_periodLabel = nullptr;
  widgets::SegmentedChoice* m_modes = nullptr;
  QStackedWidget* m_body = nullptr;
  CalendarView* m_view = nullptr;
  ThreeDayView* m_threeDay = nullptr;
  QWidget* m_fab = nullptr;
  widgets::Spinner* m_loading = nullptr;
  QWidget* m_banner = nullptr;
  QLabel* m_bannerText = nullptr;
  QVariantAnimation m_sidebarAnim;
};

}  // namespace brivanta::calendar_ui
