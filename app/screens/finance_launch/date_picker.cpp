#include "screens/finance_launch/date_picker.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPointer>

#include "widgets/dialog_host.h"

namespace brivanta::finance_launch {

QCoro::Task<std::optional<QDate>> pickDate(QWidget* anchor, QDate initial, QString help) {
  constexpr int kOk = 1;
  auto* dialog = new widgets::AppDialog(help);
  dialog->setObjectName(QStringLiteral("datePicker"));
  auto* calendar = new QCalendarWidget;
  calendar->setObjectName(QStringLiteral("datePickerCalendar"));
  // The locale before the date: set after, the grid highlights the day before the selected one.
  calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  calendar->setDateRange(QDate(2000, 1, 1), QDate(2101, 1, 1));
  calendar->setSelectedDate(initial.isValid() ? initial : QDate::currentDate());
  dialog->setBody(calendar);
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  dialog->addAction(QStringLiteral("OK"), kOk, true);
  // Read when the dialog closes: the calendar goes with it.
  auto picked = std::make_shared<QDate>();
  QObject::connect(dialog, &widgets::AppDialog::finished, calendar,
                   [picked, calendar](int) { *picked = calendar->selectedDate(); });
  const int result = co_await widgets::showAppDialog(anchor, dialog);
  if (result != kOk || !picked->isValid()) co_return std::nullopt;
  co_return *picked;
}

}  // namespace brivanta::finance_launch
