#pragma once
// Small helpers shared by every service of the server: encodings, hashes, randomness.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lb {

std::string base64UrlEncode(std::string_view data);
std::optional<std::string> base64UrlDecode(std::string_view text);
std::string hmacSha256(std::string_view key, std::string_view data);

// HMAC-SHA256 under one fixed key, the key's pads digested once: every request's token
// check signs with the same secret, and the one-shot HMAC() looks the algorithm up and
// digests the key again on each call. Thread-safe: sign() only copies the prepared states.
class HmacSha256Key {
 public:
  explicit HmacSha256Key(std::string_view key);
  ~HmacSha256Key();
  HmacSha256Key(const HmacSha256Key&) = delete;
  HmacSha256Key& operator=(const HmacSha256Key&) = delete;
  std::string sign(std::string_view data) const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};
std::string sha256Hex(std::string_view data);
std::string sha224Hex(std::string_view data);
std::string randomBytes(std::size_t n);
std::string randomHex(std::size_t bytes);
std::string randomToken(std::size_t chars);  // URL-safe alphabet
std::string randomDigits(std::size_t n);
std::string uuidV4();
bool constantTimeEquals(std::string_view a, std::string_view b);

// Query strings: %xx and '+' decoding; pairs keep their order (a key may repeat).
std::string percentDecode(std::string_view text, bool plusIsSpace = true);
std::string percentEncode(std::string_view text);
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool validUtf8(std::string_view s);

std::string toLower(std::string_view s);
std::string trim(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
std::int64_t unixNow();

}  // namespace lb
