#include "widgets/time_picker.h"

#include <QTimeEdit>

#include "widgets/accessibility.h"
#include "widgets/dialog_host.h"

namespace brivanta::widgets {

QCoro::Task<std::optional<QTime>> pickTime(QWidget* anchor, QTime initial) {
  constexpr int kOk = 1;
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
  const int result = co_await showAppDialog(anchor, dialog);
  if (result != kOk || !picked.isValid()) co_return std::nullopt;
  co_return picked;
}

}  // namespace brivanta::widgets
