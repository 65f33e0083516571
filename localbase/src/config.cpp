/*
 * Builds the server's settings from environment variables, starting from the defaults in Config
 * and overriding only what is set. Small helpers read text, whole numbers with bounds, and flags;
 * an unset and an empty variable both mean the fallback. A value that breaks a rule ends the
 * reading with a std::runtime_error that names the variable, so no half-filled Config is returned.
 * Some fallbacks come from settings read earlier, so the order of those reads matters.
 */
#include "config.h"

#include "util.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace lb {

namespace {
std::string env(const char* name, const std::string& fallback = {}) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// The range applies only to a value that is set; the fallback is returned as it is, so callers
// must pass a sensible one.
int envInt(const char* name, int fallback, int min, int max) {
  std::string v = env(name);
  if (v.empty()) return fallback;
  try {
    std::size_t used = 0;
    int n = std::stoi(v, &used);
    // stoi stops at the first character that is not a digit: "80x" gives 80 with used = 2, but the
    // size is 3, so it is refused. Text without a number, or one too large for int, makes stoi
    // throw, and the same handler turns that into the message below.
    if (used != v.size() || n < min || n > max) throw std::invalid_argument(v);
    return n;
  } catch (const std::exception&) {
    throw std::runtime_error(std::string(name) + " must be a whole number between " + std::to_string(min) + " and " +
                             std::to_string(max));
  }
}

bool envBool(const char* name, bool fallback) {
  std::string v = env(name);
  if (v.empty()) return fallback;
  // The match is exact and case-sensitive: other non-empty text, "TRUE" included, means false even
  // where the fallback is true.
  return v == "1" || v == "true" || v == "yes" || v == "on";
}
}  // namespace

Config Config::fromEnvironment() {
  Config c;
  c.host = env("LOCALBASE_HOST", c.host);
  c.port = envInt("LOCALBASE_PORT", 0, 0, 65535);
  c.portFile = env("LOCALBASE_PORT_FILE");
  c.db = env("LOCALBASE_DB");
  if (c.db.empty()) throw std::runtime_error("LOCALBASE_DB is not set (libpq connection string of the database)");
  c.restUser = env("LOCALBASE_REST_USER", c.restUser);
  c.jwtSecret = env("LOCALBASE_JWT_SECRET");
  // An unset secret reads as empty, so this one test covers both missing and short values. The
  // length counts bytes.
  if (c.jwtSecret.size() < 32)
    throw std::runtime_error("LOCALBASE_JWT_SECRET must be set and at least 32 characters long");
  c.jwtExpiry = envInt("LOCALBASE_JWT_EXPIRY", c.jwtExpiry, 30, 7 * 24 * 3600);
  c.publicUrl = env("LOCALBASE_PUBLIC_URL");
  c.siteUrl = env("LOCALBASE_SITE_URL");
  {
    const std::string list = env("LOCALBASE_REDIRECT_URLS");
    std::size_t start = 0;
    // With "a, b" the first pass takes "a" and sets start to 2; the second takes " b", trims it to
    // "b" and moves start past the end. Empty items between commas are dropped.
    while (start < list.size()) {
      std::size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      std::string item = list.substr(start, end - start);
      while (!item.empty() && item.front() == ' ') item.erase(0, 1);
      while (!item.empty() && item.back() == ' ') item.pop_back();
      if (!item.empty()) c.redirectUrls.push_back(item);
      start = end + 1;
    }
  }
  c.storageDir = env("LOCALBASE_STORAGE_DIR");
  c.outboxDir = env("LOCALBASE_OUTBOX_DIR");
  c.emailConfirm = envBool("LOCALBASE_EMAIL_CONFIRM", c.emailConfirm);
  c.disableSignup = envBool("LOCALBASE_DISABLE_SIGNUP", c.disableSignup);
  c.poolSize = envInt("LOCALBASE_POOL_SIZE", c.poolSize, 1, 200);
  // Needs poolSize already read: 32 connections give 8, and a pool of 2 still gives 1, because 0
  // would lift the limit.
  c.poolShare = envInt("LOCALBASE_POOL_SHARE", std::max(1, c.poolSize / 4), 0, 200);
  c.poolTimeout = envInt("LOCALBASE_POOL_TIMEOUT", c.poolTimeout, 1, 600);
  // Falls back to the poolShare just read, not to the default in Config, so setting only the user
  // share moves the group share too.
  c.poolGroupShare = envInt("LOCALBASE_POOL_GROUP_SHARE", c.poolShare, 0, 200);
  c.poolGroups = env("LOCALBASE_POOL_GROUPS", c.poolGroups);
  c.threads = envInt("LOCALBASE_THREADS", c.threads, 1, 1024);
  c.maxConnections = envInt("LOCALBASE_MAX_CONNECTIONS", c.maxConnections, 1, 1000000);
  c.socketsPerAddress = envInt("LOCALBASE_SOCKETS_PER_ADDRESS", c.socketsPerAddress, 1, 1000000);
  c.bindingsPerAddress = envInt("LOCALBASE_BINDINGS_PER_ADDRESS", c.bindingsPerAddress, 1, 1000000);
  c.headerTimeout = envInt("LOCALBASE_HEADER_TIMEOUT", c.headerTimeout, 1, 3600);
  c.bodyTimeout = envInt("LOCALBASE_BODY_TIMEOUT", c.bodyTimeout, 1, 3600);
  c.idleTimeout = envInt("LOCALBASE_IDLE_TIMEOUT", c.idleTimeout, 1, 3600);
  c.txEnd = env("LOCALBASE_DB_TX_END", c.txEnd);
  if (c.txEnd != "commit" && c.txEnd != "commit-allow-override" && c.txEnd != "rollback" &&
      c.txEnd != "rollback-allow-override")
    throw std::runtime_error("LOCALBASE_DB_TX_END must be commit, commit-allow-override, rollback or "
                             "rollback-allow-override");
  // The built-in "public" is dropped once a list is given, so it must be listed to stay exposed.
  // Order is kept because the first name is the default schema.
  if (std::string schemas = env("LOCALBASE_DB_SCHEMAS"); !schemas.empty()) {
    c.dbSchemas.clear();
    for (const auto& part : split(schemas, ','))
      if (std::string name = trim(part); !name.empty()) c.dbSchemas.push_back(name);
    if (c.dbSchemas.empty()) throw std::runtime_error("LOCALBASE_DB_SCHEMAS names no schema");
  }
  c.dbAggregates = envBool("LOCALBASE_DB_AGGREGATES_ENABLED", c.dbAggregates);
  c.dbPlan = envBool("LOCALBASE_DB_PLAN_ENABLED", c.dbPlan);
  c.maxRows = envInt("LOCALBASE_MAX_ROWS", c.maxRows, 1, 1000000);
  c.refreshReuseInterval = envInt("LOCALBASE_REFRESH_REUSE_INTERVAL", c.refreshReuseInterval, 0, 3600);
  c.mailResendInterval = envInt("LOCALBASE_MAIL_RESEND_INTERVAL", c.mailResendInterval, 0, 3600);
  c.signinMaxFailures = envInt("LOCALBASE_SIGNIN_MAX_FAILURES", c.signinMaxFailures, 1, 100000);
  c.signinFailureWindow = envInt("LOCALBASE_SIGNIN_FAILURE_WINDOW", c.signinFailureWindow, 1, 86400);
  c.signupsPerAddress = envInt("LOCALBASE_SIGNUPS_PER_ADDRESS", c.signupsPerAddress, 1, 1000000);
  c.signupWindow = envInt("LOCALBASE_SIGNUP_WINDOW", c.signupWindow, 1, 86400);
  c.bcryptCost = envInt("LOCALBASE_BCRYPT_COST", c.bcryptCost, 4, 16);
  return c;
}

}  // namespace lb
