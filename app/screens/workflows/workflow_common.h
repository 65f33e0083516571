#pragma once

#include <QString>

#include <exception>

namespace brivanta::workflows {

enum class SnackKind { Plain, Success, Failure };

// The message of a caught service failure.
QString workflowErrorText(std::exception_ptr error);

}  // namespace brivanta::workflows
