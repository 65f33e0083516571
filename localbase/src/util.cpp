/*
 * Byte and text helpers in namespace lb: URL-safe base64, hex digests, HMAC-SHA-256, random
 * tokens, percent coding, query parsing, UTF-8 checks and small string tools. The hashing and
 * randomness come from OpenSSL, and the hex output goes through one shared encoder. The free
 * functions keep no state between calls. HmacSha256Key is the exception: its constructor absorbs
 * the key once into two digest contexts, and every later signature works on copies of them.
 * Malformed text is reported through the return value or kept literally, while a checked OpenSSL
 * failure throws.
 */
#include "util.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace lb {

namespace {
// A character's position is its 6-bit value, so the order must agree with b64Value. Having exactly
// 64 entries also lets randomToken index it with a masked byte.
const char kB64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Takes both the URL-safe and the standard alphabet, so "-" and "+" both give 62; -1 marks any
// other character.
int b64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-' || c == '+') return 62;
  if (c == '_' || c == '/') return 63;
  return -1;
}

// The bytes must be unsigned: a negative char would make the shift yield a negative index into
// digits.
std::string toHex(const unsigned char* data, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 15];
  }
  return out;
}

std::string digestHex(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
  return toHex(out, len);
}
}  // namespace

// Writes no "=" padding: a tail of one byte becomes two characters and a tail of two becomes
// three. For example "A" (0x41) gives the 6-bit groups 16 and 16, hence "QQ".
std::string base64UrlEncode(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(data[k]); };
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kB64Url[(v >> 18) & 63];
    out += kB64Url[(v >> 12) & 63];
    out += kB64Url[(v >> 6) & 63];
    out += kB64Url[v & 63];
  }
  if (data.size() - i == 1) {
    unsigned v = byte(i) << 16;
    out += kB64Url[(v >> 18) & 63];
    out += kB64Url[(v >> 12) & 63];
  } else if (data.size() - i == 2) {
    unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
    out += kB64Url[(v >> 18) & 63];
    out += kB64Url[(v >> 12) & 63];
    out += kB64Url[(v >> 6) & 63];
  }
  return out;
}

// Padding is optional, and any character outside the alphabets, whitespace included, yields
// nullopt. Empty input decodes to an empty string, which is distinct from nullopt.
std::optional<std::string> base64UrlDecode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One character left over after the groups of four carries only 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = b64Value(c);
    if (v < 0) return std::nullopt;
    // Old bits simply fall off the top of the unsigned accumulator; at most 12 are still pending
    // here. For "QQ" the 12 bits yield 0x41 and the last four are dropped.
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

// Owns both contexts. Freeing a null one is harmless, so destruction also works when an allocation
// failed.
struct HmacSha256Key::State {
  EVP_MD_CTX* inner = EVP_MD_CTX_new();  // SHA-256 after key ^ ipad
  EVP_MD_CTX* outer = EVP_MD_CTX_new();  // SHA-256 after key ^ opad
  ~State() {
    EVP_MD_CTX_free(inner);
    EVP_MD_CTX_free(outer);
  }
};

namespace {
constexpr std::size_t kSha256Block = 64;
constexpr unsigned kSha256Size = 32;

void digestOrThrow(bool ok) {
  if (!ok) throw std::runtime_error("SHA-256 is not available");
}

// Continues a copy of `prepared` with `data` and returns the digest.
std::string finishCopy(const EVP_MD_CTX* prepared, std::string_view data) {
  // Working on a copy leaves the prepared context unfinalized, so it can serve any number of
  // signatures; the unique_ptr frees the copy even when a step throws.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  digestOrThrow(ctx && EVP_MD_CTX_copy_ex(ctx.get(), prepared) == 1 &&
                EVP_DigestUpdate(ctx.get(), data.data(), data.size()) == 1 &&
                EVP_DigestFinal_ex(ctx.get(), out, &len) == 1);
  return std::string(reinterpret_cast<char*>(out), len);
}
}  // namespace

HmacSha256Key::HmacSha256Key(std::string_view key) : m_state(std::make_unique<State>()) {
  digestOrThrow(m_state->inner && m_state->outer);
  // A key longer than a block is replaced by its digest; a shorter one is padded with zeros.
  unsigned char block[kSha256Block] = {};
  // A 100-byte key becomes its 32-byte digest followed by 32 zero bytes, while a key of exactly 64
  // bytes is used as it is.
  if (key.size() > kSha256Block) {
    unsigned int len = 0;
    digestOrThrow(EVP_Digest(key.data(), key.size(), block, &len, EVP_sha256(), nullptr) == 1);
  } else {
    std::copy(key.begin(), key.end(), block);
  }
  unsigned char ipad[kSha256Block], opad[kSha256Block];
  for (std::size_t i = 0; i < kSha256Block; ++i) {
    ipad[i] = block[i] ^ 0x36;
    opad[i] = block[i] ^ 0x5c;
  }
  // OPENSSL_cleanse is used because a plain memset on a buffer that is not read again may be
  // optimized away. The pads need the same treatment below, since XOR with a constant reveals the
  // key.
  OPENSSL_cleanse(block, sizeof block);
  digestOrThrow(EVP_DigestInit_ex(m_state->inner, EVP_sha256(), nullptr) == 1 &&
                EVP_DigestUpdate(m_state->inner, ipad, sizeof ipad) == 1 &&
                EVP_DigestInit_ex(m_state->outer, EVP_sha256(), nullptr) == 1 &&
                EVP_DigestUpdate(m_state->outer, opad, sizeof opad) == 1);
  OPENSSL_cleanse(ipad, sizeof ipad);
  OPENSSL_cleanse(opad, sizeof opad);
}

// Defined here because unique_ptr needs the complete State type to delete it.
HmacSha256Key::~HmacSha256Key() = default;

// Computes outer(inner(data)), the same result as hmacSha256 for the same key, but without
// processing the key again on each call.
std::string HmacSha256Key::sign(std::string_view data) const {
  const std::string innerDigest = finishCopy(m_state->inner, data);
  std::string mac = finishCopy(m_state->outer, innerDigest);
  if (mac.size() != kSha256Size) throw std::runtime_error("SHA-256 is not available");
  return mac;
}

std::string sha256Hex(std::string_view data) { return digestHex(EVP_sha256(), data); }
std::string sha224Hex(std::string_view data) { return digestHex(EVP_sha224(), data); }

// Throws on failure, so callers never receive the zero-filled buffer as if it were random.
std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    throw std::runtime_error("no randomness available");
  return out;
}

std::string randomHex(std::size_t bytes) {
  std::string raw = randomBytes(bytes);
  return toHex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string randomToken(std::size_t chars) {
  std::string raw = randomBytes(chars);
  std::string out(chars, 'a');
  // 256 is a multiple of 64, so the mask favours no character: each one corresponds to four byte
  // values.
  for (std::size_t i = 0; i < chars; ++i) out[i] = kB64Url[static_cast<unsigned char>(raw[i]) & 63];
  return out;
}

std::string randomDigits(std::size_t n) {
  std::string out;
  while (out.size() < n) {
    unsigned char c = static_cast<unsigned char>(randomBytes(1)[0]);
    // The 250 accepted values give each digit 25 chances; 250 to 255 are redrawn, as they would
    // favour 0 to 5. A byte of 137 gives "7".
    if (c < 250)  // avoid modulo bias
      out += static_cast<char>('0' + c % 10);
  }
  return out;
}

std::string uuidV4() {
  std::string raw = randomBytes(16);
  // The high half of byte 6 becomes 4, the version, and the top two bits of byte 8 become 10, the
  // variant, so the fourth group starts with 8, 9, a or b.
  raw[6] = static_cast<char>((raw[6] & 0x0F) | 0x40);
  raw[8] = static_cast<char>((raw[8] & 0x3F) | 0x80);
  std::string hex = toHex(reinterpret_cast<const unsigned char*>(raw.data()), 16);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

// Different lengths return at once, so timing can reveal the length but not where the contents
// differ.
bool constantTimeEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// An incomplete or invalid escape is kept literally: "%41" becomes "A", but "%4" and "%zz" stay
// unchanged.
std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Iterating as unsigned char keeps c >> 4 within 0 to 15 for bytes above 0x7F; multibyte UTF-8
  // is escaped byte by byte.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// Keeps order and duplicates. Splitting happens before decoding, so an escaped "&" or "=" stays
// inside its name or value. "a=1&&b" gives ("a", "1") and ("b", ""), and "a=b=c" splits at the
// first "=".
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view part = query.substr(start, end - start);
    if (!part.empty()) {
      std::size_t eq = part.find('=');
      if (eq == std::string_view::npos) out.emplace_back(percentDecode(part), std::string());
      else out.emplace_back(percentDecode(part.substr(0, eq)), percentDecode(part.substr(eq + 1)));
    }
    start = end + 1;
  }
  return out;
}

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int n = 0;
    unsigned cp = 0;
    // n is the number of continuation bytes and cp starts with the lead byte's payload. C0 and C1
    // are excluded because they could only start overlong forms.
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
    else return false;
    if (i + static_cast<std::size_t>(n) >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects what the lead byte alone cannot rule out: overlong forms (E0 80 80), surrogates (ED
    // A0 80 is 0xD800) and values past the Unicode limit (F4 90 80 80 is 0x110000).
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += static_cast<std::size_t>(n) + 1;
  }
  return true;
}

// Changes ASCII letters only, independent of locale, so UTF-8 sequences pass through intact.
std::string toLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Strips spaces and tabs only; line breaks stay.
std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Keeps empty fields, so the result has one more element than there are separators: "a,,b" gives
// three, and an empty string gives one empty element.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t p = s.find(sep, start);
    out.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

// Wall-clock seconds, which can jump backwards when the system clock is adjusted.
std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace lb
