#include "widgets/time_picker.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QTableView>
#include <QTimeEdit>

#include <algorithm>
#include <memory>

#include "widgets/accessibility.h"
#include "widgets/dialog_host.h"

namespace brivanta::widgets {

namespace {
constexpr int kOk = 1;
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* anchor, QTime initial) {
  auto* dialog = new AppDialog(QStringLiteral("Selecionar horário"));
  dialog->setObjectName(QStringLiteral("timePicker"));
  auto* edit = new QTimeEdit(initial);
  edit->setObjectName(QStringLiteral("timePickerEdit"));
  edit->setDisplayFormat(QStringLiteral("HH:mm"));
  edit->setAccessibleName(QStringLiteral("Horário"));
  // The toolkit reads a time edit as a blank frame: its time is its value.
  const auto describe = [edit] { setAccessibleValue(edit, edit->time().toString(QStringLiteral("HH:mm"))); };
  describe();
  QObject::connect(edit, &QTimeEdit::timeChanged, edit, describe);
  dialog->setBody(edit);
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  dialog->addAction(QStringLiteral("OK"), kOk, true);
  QTime picked;
  QObject::connect(dialog, &AppDialog::finished, edit, [&picked, edit](int) { picked = edit->time(); });
  // The dialog opens with the keyboard in the time, its hours selected: what is typed replaces
  // them, and the edit moves on to the minutes after two digits.
  const int result = co_await showAppDialog(anchor, dialog);
  if (result != kOk || !picked.isValid()) co_return std::nullopt;
  co_return picked;
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* anchor, DatePick pick) {
  installAccessibility();  // its calendar takes the keys as the app prepares them
  auto* dialog = new AppDialog(pick.title);
  dialog->setObjectName(pick.objectName);
  if (pick.width > 0) dialog->setPreferredWidth(pick.width);
  auto* calendar = new QCalendarWidget;
  calendar->setObjectName(pick.calendarName);
  // The locale before the date: set after, the grid highlights the day before the selected one.
  calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  calendar->setDateRange(pick.first, pick.last);
  const QDate initial = pick.initial.isValid() ? pick.initial : QDate::currentDate();
  calendar->setSelectedDate(std::clamp(initial, pick.first, pick.last));
  calendar->setGridVisible(pick.grid);
  if (!pick.weekNumbers) calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  dialog->setBody(calendar);
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  dialog->addAction(QStringLiteral("OK"), kOk, true);
  // Enter (or a double click) on a day picks it.
  QObject::connect(calendar, &QCalendarWidget::activated, dialog, [dialog] { dialog->done(kOk); });
  // Read when the dialog closes: the calendar goes with it.
  auto picked = std::make_shared<QDate>();
  QObject::connect(dialog, &AppDialog::finished, calendar,
                   [picked, calendar](int) { *picked = calendar->selectedDate(); });
  auto shown = showAppDialog(anchor, dialog);
  if (auto* grid = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview")))
    grid->setFocus(Qt::OtherFocusReason);
  const int result = co_await std::move(shown);
  if (result != kOk || !picked->isValid()) co_return std::nullopt;
  co_return *picked;
}

}  // namespace brivanta::widgets
