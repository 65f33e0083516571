#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace brivanta::widgets {

// The host's file chooser offering image files; nothing when the user cancels.
QCoro::Task<std::optional<QString>> pickImageFile();

}  // namespace brivanta::widgets
