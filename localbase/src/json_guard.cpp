/*
 * Scans raw text for bracket depth before nlohmann's parser builds a tree, so over-deep input is
 * refused without being parsed. parseJson is the shared gate: parseJsonOr drops its status,
 * rowJson turns failures into exceptions, and parseClientJson adds a NUL search, which recurses
 * and so has to follow the depth check. parseRowsPruned starts with the same scan but cuts deep
 * parts out instead of refusing the text.
 */
#include "json_guard.h"

#include <stdexcept>
#include <vector>

namespace lb {

using json = nlohmann::json;

int jsonNesting(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Steps over the escaped character, so in "a\"[" the inner quote does not end the string and
      // the bracket stays uncounted.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > limit) return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Stray closers cannot push the depth below zero and hide later openers; the parser rejects
      // such text afterwards.
      --depth;
    }
  }
  return deepest;
}

bool holdsNul(const json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (value.is_object()) {
    for (const auto& [k, v] : value.items())
      if (k.find('\0') != std::string::npos || holdsNul(v)) return true;
    return false;
  }
  if (value.is_array())
    for (const auto& v : value)
      if (holdsNul(v)) return true;
  return false;
}

JsonCheck parseJson(std::string_view text, json& out, int maxDepth) {
  if (jsonNesting(text, maxDepth) > maxDepth) {
    out = json(json::value_t::discarded);
    return JsonCheck::TooDeep;
  }
  out = json::parse(text, nullptr, false);
  return out.is_discarded() ? JsonCheck::Invalid : JsonCheck::Ok;
}

json parseJsonOr(std::string_view text, int maxDepth) {
  json out;
  // The status can be dropped because out is a discarded value on either failure.
  parseJson(text, out, maxDepth);
  return out;
}

json rowJson(std::string_view text) {
  json out;
  switch (parseJson(text, out, kMaxRowDepth)) {
    case JsonCheck::Ok:
      return out;
    case JsonCheck::TooDeep:
      throw std::runtime_error("a value from the database nests deeper than " + std::to_string(kMaxRowDepth) +
                               " levels");
    default:
      throw std::runtime_error("a value from the database is not JSON");
  }
}

JsonCheck parseClientJson(std::string_view text, json& out) {
  const JsonCheck c = parseJson(text, out, kMaxJsonDepth);
  if (c != JsonCheck::Ok) return c;
  if (holdsNul(out)) return JsonCheck::HasNul;
  return JsonCheck::Ok;
}

json parseRowsPruned(std::string_view text, int maxDepth, std::set<std::string>& cut) {
  if (jsonNesting(text, maxDepth) <= maxDepth) return json::parse(text, nullptr, false);
  // The parser calls back per token with the depth it is at; a container refused at its
  // start is skipped whole without being built (the parser keeps its own stack, not ours).
  std::vector<std::string> keys(3);
  json::parser_callback_t prune = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth >= 1 && depth <= 2 && parsed.is_string())
      keys[static_cast<std::size_t>(depth)] = parsed.get<std::string>();
    // A container's start reports the number of containers around it, the outermost being 0, so
    // with maxDepth 512 the 513th level is the first refused.
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= maxDepth) {
      if (depth >= 2) cut.insert(keys[1] + "." + keys[2]);
      return false;
    }
    return true;
  };
  return json::parse(text, prune, false);
}

}  // namespace lb
