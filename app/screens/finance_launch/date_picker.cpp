/*
 * Hands the title and starting date to the shared calendar and passes its answer back once it
 * closes.
 */
#include "screens/finance_launch/date_picker.h"

#include "widgets/time_picker.h"

namespace brivanta::finance_launch {

QCoro::Task<std::optional<QDate>> pickDate(QWidget* anchor, QDate initial, QString help) {
  widgets::DatePick pick;
  pick.title = help;
  pick.initial = initial;
  co_return co_await widgets::pickDate(anchor, pick);
}

}  // namespace brivanta::finance_launch
