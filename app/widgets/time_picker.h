#pragma once

#include <QTime>

#include <optional>

#include <QCoroTask>

class QWidget;

namespace brivanta::widgets {

// "Selecionar horário": a dialog over `anchor` with a 24-hour time edit starting at `initial`;
// the chosen time, or nothing when cancelled.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* anchor, QTime initial);

}  // namespace brivanta::widgets
