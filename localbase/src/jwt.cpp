#include "jwt.h"

#include "json_guard.h"
#include "util.h"

namespace lb {

namespace {
// The header every token this server signs carries, encoded once.
const std::string& signedHeader() {
  static const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  return header;
}

// Only HS256: accepting "none" or another algorithm would let anyone mint a role.
bool acceptsHeader(std::string_view encoded) {
  if (encoded == signedHeader()) return true;  // the usual case, without decoding it
  auto header = base64UrlDecode(encoded);
  if (!header) return false;
  auto h = parseJsonOr(*header, kMaxJsonDepth);
  return h.is_object() && h.contains("alg") && h["alg"] == "HS256";
}
}  // namespace

Jwt::Jwt(std::string secret, int leewaySeconds) : m_key(secret), m_leeway(leewaySeconds) {}

std::string Jwt::sign(const nlohmann::json& claims) const {
  std::string body = base64UrlEncode(claims.dump());
  std::string input = signedHeader() + "." + body;
  return input + "." + base64UrlEncode(m_key.sign(input));
}

Jwt::Result Jwt::verify(std::string_view token) const {
  Result r;
  std::size_t a = token.find('.');
  if (a == std::string_view::npos) return r;
  std::size_t b = token.find('.', a + 1);
  if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos) return r;
  if (!acceptsHeader(token.substr(0, a))) return r;
  auto payload = base64UrlDecode(token.substr(a + 1, b - a - 1));
  auto signature = base64UrlDecode(token.substr(b + 1));
  if (!payload || !signature) return r;
  auto claims = parseJsonOr(*payload, kMaxJsonDepth);
  if (!claims.is_object()) return r;
  std::string expected = m_key.sign(token.substr(0, b));
  if (!constantTimeEquals(expected, *signature)) {
    r.status = Status::BadSignature;
    return r;
  }
  const std::int64_t now = unixNow();
  // A token without an expiry would be good forever once leaked.
  if (!claims.contains("exp") || !claims["exp"].is_number()) return r;
  if (claims["exp"].get<double>() + m_leeway < static_cast<double>(now)) {
    r.status = Status::Expired;
    r.claims = std::move(claims);
    return r;
  }
  if (claims.contains("nbf") && claims["nbf"].is_number() &&
      claims["nbf"].get<double>() - m_leeway > static_cast<double>(now)) {
    r.status = Status::NotYetValid;
    return r;
  }
  r.status = Status::Ok;
  r.claims = std::move(claims);
  return r;
}

}  // namespace lb
