#include "json_guard.h"

namespace lb {

int jsonNesting(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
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
      --depth;
    }
  }
  return deepest;
}

bool holdsNul(const nlohmann::json& value) {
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

JsonCheck parseClientJson(std::string_view text, nlohmann::json& out) {
  if (jsonNesting(text) > kMaxJsonDepth) return JsonCheck::TooDeep;
  out = nlohmann::json::parse(text, nullptr, false);
  if (out.is_discarded()) return JsonCheck::Invalid;
  if (holdsNul(out)) return JsonCheck::HasNul;
  return JsonCheck::Ok;
}

}  // namespace lb
