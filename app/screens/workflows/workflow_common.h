/*
 * Holds a scoped enum, so its values need the SnackKind:: prefix.
 */
#pragma once

namespace brivanta::workflows {

enum class SnackKind { Plain, Success, Failure };

}  // namespace brivanta::workflows
