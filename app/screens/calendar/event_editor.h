#pragma once

#include <QDateTime>

#include <optional>

#include "models/rows/calendar.h"
#include "widgets/dialog_host.h"

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace brivanta {
class CalendarService;
}

namespace brivanta::widgets {
class AppButton;
class ChoiceDropdown;
class InputField;
class Switch;
}  // namespace brivanta::widgets

namespace brivanta::calendar_ui {

class EventEditorState;
class RecurrenceSection;
class GuestsPicker;
class DateTimeRow;

// The modal editor of an own event: title, all-day switch, start and end, calendar, recurrence,
// place, description, notes and guests. It closes after a save or a deletion.
class EventEditor : public widgets::AppDialog {
  Q_OBJECT
 public:
  EventEditor(CalendarService* store, const QDateTime& initial, std::optional<CalendarEventRow> existing,
              std::optional<QDateTime> occurrenceStart, QWidget* anchor);

  EventEditorState* state() const { return m_state; }
  // Opens the editor over `anchor`'s window.
  static EventEditor* open(QWidget* anchor, CalendarService* store, const QDateTime& initial,
                           std::optional<CalendarEventRow> existing = std::nullopt,
                           std::optional<QDateTime> occurrenceStart = std::nullopt);

  void save();
  void requestDelete();

 private:
  // The form, top to bottom.
  QHBoxLayout* buildHeader(QWidget* content);
  void buildTitleAndTimes(QWidget* content, QVBoxLayout* column);
  QWidget* buildCategoryRow(QWidget* content);
  void buildTexts(QWidget* content, QVBoxLayout* column);
  void refresh();
  void rebuildCategories();
  QCoro::Task<void> runSave();
  QCoro::Task<void> runDelete();
  QCoro::Task<void> pickDate(bool start);
  QCoro::Task<void> pickTime(bool start);

  QPointer<QWidget> m_anchor;
  EventEditorState* m_state;
  widgets::AppButton* m_saveButton;
  widgets::InputField* m_title;
  widgets::Switch* m_allDay;
  DateTimeRow* m_start;
  DateTimeRow* m_end;
  QWidget* m_categoryRow;
  QLabel* m_categoryDot;
  widgets::ChoiceDropdown* m_category = nullptr;
  RecurrenceSection* m_recurrence;
  widgets::InputField* m_location;
  QPlainTextEdit* m_description;
  QPlainTextEdit* m_notes;
  GuestsPicker* m_guests;
  QList<qint64> m_categoryIds;
};

}  // namespace brivanta::calendar_ui
