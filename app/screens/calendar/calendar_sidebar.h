#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace brivanta {
class CalendarService;
}

namespace brivanta::calendar_ui {

// The panel of calendars and filters: the user calendars, the linked record types and the
// income and expense filters, each with a tick that hides or shows it, a colour change and,
// where allowed, deletion. It redraws from the store on each of its notifications.
class CalendarSidebar : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> newCalendar;
    std::function<void()> linkRecords;
  };
  CalendarSidebar(CalendarService* store, Actions actions, bool card, QWidget* parent = nullptr);
  static constexpr int kWidth = 272;

  void rebuild();

 protected:
  void paintEvent(QPaintEvent*) override;
  // Section titles and hints take their colours when built: a theme switch builds them again.
  void changeEvent(QEvent* event) override;

 private:
  QWidget* header(const QString& title, std::function<void()> add, const QString& name);
  QWidget* tile(const QString& label, const QColor& colour, bool visible, std::function<void()> toggle,
                std::function<void()> recolour, std::function<void()> remove, const QString& name);
  void addCategoryTiles(CalendarService* store);
  void addSourceTiles(CalendarService* store);

  QPointer<CalendarService> m_store;
  Actions m_actions;
  bool m_card;
  QWidget* m_list;
  QVBoxLayout* m_column;
};

}  // namespace brivanta::calendar_ui
