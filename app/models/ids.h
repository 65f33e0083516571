#pragma once

#include <QtGlobal>

#include <limits>

namespace brivanta {

// Ids the backend has not assigned yet. Writers never send this value: the row is inserted
// without an id and the backend's identity column fills it in.
inline constexpr qint64 kUnsavedId = std::numeric_limits<qint64>::min();

inline constexpr bool isUnsavedId(qint64 id) { return id == kUnsavedId; }

}  // namespace brivanta
