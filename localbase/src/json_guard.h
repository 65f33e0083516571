#pragma once
// JSON that comes from clients. The parser itself is iterative, but copying, printing and
// comparing a document recurse once per level: a body of a hundred thousand `[` would take
// the thread's stack with it. Every service reads client JSON through here, so nesting is
// bounded before anything recurses, and NUL (which libpq cuts a parameter at) is refused.
#include <nlohmann/json.hpp>

#include <string_view>

namespace lb {

inline constexpr int kMaxJsonDepth = 64;

enum class JsonCheck { Ok, Invalid, TooDeep, HasNul };

// Deepest nesting of arrays and objects in `text`, counted without parsing; strings are
// skipped, so brackets inside them do not count. Stops counting past `limit`.
int jsonNesting(std::string_view text, int limit = kMaxJsonDepth);

// Parses `text` into `out` when it nests at most kMaxJsonDepth levels and no string (key or
// value) holds a NUL.
JsonCheck parseClientJson(std::string_view text, nlohmann::json& out);

// True when a string anywhere in `value` holds a NUL. `value` must be depth-checked already.
bool holdsNul(const nlohmann::json& value);

}  // namespace lb
