#pragma once
// The one way localbase turns text into a JSON tree. The parser itself is iterative, but
// copying, printing and comparing a document recurse once per level: a body of a hundred
// thousand `[` would take the thread's stack with it. Client bodies, tokens, messages and
// the rows the database hands back all come through here, so nesting is bounded before
// anything recurses. Nothing else in localbase calls nlohmann's parse (a test holds to it).
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <string_view>

namespace lb {

// What a client may send: bodies, metadata, tokens, channel messages.
inline constexpr int kMaxJsonDepth = 64;
// Rows and REST bodies that become rows: jsonb columns may nest further than client
// settings, still far from what a thread's stack takes (a level costs a few hundred bytes).
inline constexpr int kMaxRowDepth = 512;

enum class JsonCheck { Ok, Invalid, TooDeep, HasNul };

// Deepest nesting of arrays and objects in `text`, counted without parsing; strings are
// skipped, so brackets inside them do not count. Stops counting past `limit`.
int jsonNesting(std::string_view text, int limit = kMaxJsonDepth);

// Parses `text` into `out` when it nests at most `maxDepth` levels.
JsonCheck parseJson(std::string_view text, nlohmann::json& out, int maxDepth);

// The tree of `text`, or a discarded value when it is not JSON or nests past `maxDepth`
// (for text localbase wrote itself or read from the database).
nlohmann::json parseJsonOr(std::string_view text, int maxDepth = kMaxRowDepth);

// The tree of a value the database returned; throws std::runtime_error when it is not JSON
// or nests past kMaxRowDepth (the request then fails with 500 instead of recursing).
nlohmann::json rowJson(std::string_view text);

// Parses `text` into `out` when it nests at most kMaxJsonDepth levels and no string (key or
// value) holds a NUL.
JsonCheck parseClientJson(std::string_view text, nlohmann::json& out);

// True when a string anywhere in `value` holds a NUL. `value` must be depth-checked already.
bool holdsNul(const nlohmann::json& value);

// A change row from the database as the tree of `text`: at any depth, whatever nests past
// `maxDepth` is left out, and `cut` gets the keys of the second level (a row's column under
// "record" or "old_record") under which something was left out, as "record.column".
// Never recurses over the text, however deep it is.
nlohmann::json parseRowsPruned(std::string_view text, int maxDepth, std::set<std::string>& cut);

}  // namespace lb
