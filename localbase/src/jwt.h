#pragma once
// HS256 tokens signed with the server's one shared secret (access tokens, anon and
// service keys alike).
#include "util.h"

#include <nlohmann/json.hpp>

#include <string>

namespace lb {

class Jwt {
 public:
  enum class Status { Ok, Malformed, BadSignature, Expired, NotYetValid };
  struct Result {
    Status status = Status::Malformed;
    nlohmann::json claims;
    bool ok() const { return status == Status::Ok; }
  };

  explicit Jwt(std::string secret, int leewaySeconds = 30);
  std::string sign(const nlohmann::json& claims) const;
  Result verify(std::string_view token) const;

 private:
  HmacSha256Key m_key;
  int m_leeway;
};

}  // namespace lb
