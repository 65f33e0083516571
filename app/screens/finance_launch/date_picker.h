#pragma once

#include <QDate>
#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace brivanta::finance_launch {

// A calendar over `anchor` offering 1 January 2000 to 1 January 2101; the picked date, or none
// when dismissed. `help` is shown as the dialog's title.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* anchor, QDate initial,
                                           QString help = QStringLiteral("Selecionar data"));

}  // namespace brivanta::finance_launch
