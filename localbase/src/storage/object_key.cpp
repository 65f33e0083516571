/*
 * Brings object keys into one spelling and checks keys and bucket names byte by byte;
 * normalizeKey() comes first, since isValidObjectKey() refuses the empty segments that it removes.
 */
#include "object_key.h"

namespace lb::storage {

namespace {
bool allowedChar(unsigned char c, bool slash) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (c == '/') return slash;
  static constexpr std::string_view extra = "_!.*'() &$=@;:+,?-";
  return extra.find(static_cast<char>(c)) != std::string_view::npos;
}
}  // namespace

std::string normalizeKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    // With `out` empty this drops leading slashes, otherwise repeated ones: "//a//b" becomes
    // "a/b".
    if (c == '/' && (out.empty() || out.back() == '/')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

bool isValidObjectKey(std::string_view key) {
  if (key.empty() || key.size() > 1024) return false;
  for (unsigned char c : key)
    if (!allowedChar(c, true)) return false;
  std::size_t start = 0;
  // The bound is inclusive so that a trailing '/' yields one last empty segment: for "a/" start
  // reaches 2, the size, and the key is refused.
  while (start <= key.size()) {
    std::size_t end = key.find('/', start);
    if (end == std::string_view::npos) end = key.size();
    std::string_view seg = key.substr(start, end - start);
    // A segment is a file or folder name on disk, where 255 bytes is the most there is.
    if (seg.empty() || seg == "." || seg == ".." || seg.size() > 255) return false;
    start = end + 1;
  }
  return true;
}

bool isValidBucketName(std::string_view name) {
  if (name.empty() || name.size() > 100 || name.front() == '.') return false;
  for (unsigned char c : name)
    if (!allowedChar(c, false)) return false;
  return true;
}

}  // namespace lb::storage
