#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

#include <QCoroTask>

class QWidget;

namespace brivanta::widgets {

// "Selecionar horário": a dialog over `anchor` with a 24-hour time edit starting at `initial`;
// the chosen time, or nothing when cancelled. The keyboard starts in the hours: typing "10:00"
// gives 10:00, Enter takes it.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* anchor, QTime initial);

// A day picked from a month calendar in a dialog over `anchor`.
struct DatePick {
  QString title = QStringLiteral("Selecionar data");
  QDate initial;  // invalid: today
  QDate first = QDate(2000, 1, 1);
  QDate last = QDate(2101, 1, 1);
  QString objectName = QStringLiteral("datePicker");
  QString calendarName = QStringLiteral("datePickerCalendar");
  bool weekNumbers = true;
  bool grid = true;
  int width = 0;  // 0: the dialog's own
};

// The keyboard starts on the chosen day: the arrows move it, Enter picks it, Tab goes on to the
// month's controls, "Cancelar" and "OK". The day, or nothing when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* anchor, DatePick pick);

}  // namespace brivanta::widgets
