/*
 * Serves the sign-in endpoints below /auth/v1: sign-up, password and refresh grants, mailed codes
 * and links, the user record and sign-out. registerAuthRoutes makes one AuthService, and route()
 * picks the endpoint by path and method; endpoints read the body, apply in-memory limits, work in
 * PostgreSQL on a pooled admin connection and answer through ok() or throw through fail(). Mailed
 * codes join two requests: sendMail() stores a hashed one-time token, which verify() later
 * consumes to open a session with issueSession(). Throttles and attempt counts live in this
 * process under their own mutexes and start empty after a restart, while tokens and sessions live
 * in the database.
 */
#include "auth_api.h"

#include "../json_guard.h"
#include "../util.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <unordered_map>

namespace lb::auth {

using nlohmann::json;

namespace {

// Used in two places that must agree: verify() refuses codes older than this, and OtpAttempts
// drops a count whose last failure is older. By then a code that was open to those guesses has
// expired too, so dropping the count gives nobody extra tries at it.
constexpr int kOtpLifetimeSeconds = 3600;
// Compared as plain text in newErrorShape(). That gives date order because year, month and day are
// zero-padded and run from the largest unit to the smallest; another format would break the
// comparison.
constexpr const char* kApiVersion = "2024-01-01";

// ------------------------------------------------------------------ errors

bool newErrorShape(const Request& req) {
  // An empty version header means an older client, which gets the older error body.
  std::string v = req.header("x-supabase-api-version");
  return !v.empty() && v >= kApiVersion;
}

// Builds the error body in one of two shapes. In the newer one, code is the text name; in the
// older one, code is the numeric status and the name sits in error_code. Readers of these bodies,
// such as verifyGet(), must cope with both. The name also goes out in a header that is the same
// for both shapes.
Response authError(const Request& req, unsigned status, const std::string& code, const std::string& message,
                   json extra = json::object()) {
  json body;
  if (newErrorShape(req)) {
    body = {{"code", code}, {"message", message}};
  } else {
    body = {{"code", status}, {"error_code", code}, {"msg", message}};
    if (status >= 500) body["error_id"] = uuidV4();
  }
  // Merged last, so a key in extra replaces a standard field of the same name.
  for (auto& [k, v] : extra.items()) body[k] = v;
  Response r = Response::json(status, body);
  r.header("x-sb-error-code", code);
  if (newErrorShape(req)) r.header("X-Supabase-Api-Version", kApiVersion);
  return r;
}

// Leaves by exception, so an endpoint can stop at any depth without handing a Response back. Being
// noreturn, it also lets token() end without a return statement and keeps the cases in bodyOf()
// from falling into one another. route() does not catch HttpError, so it travels on to the code
// that called the route.
[[noreturn]] void fail(const Request& req, unsigned status, const std::string& code, const std::string& message,
                       json extra = json::object()) {
  throw HttpError(authError(req, status, code, message, std::move(extra)));
}

// The counterpart of authError() for answers with a JSON body. It repeats the version header for
// clients that sent a recent one, so they can tell which shape they got. refreshGrant() also uses
// it with status 400 for a body that follows neither error shape.
Response ok(const Request& req, const json& body, unsigned status = 200) {
  Response r = Response::json(status, body);
  if (newErrorShape(req)) r.header("X-Supabase-Api-Version", kApiVersion);
  return r;
}

// An empty body counts as an empty object, so the endpoint's own check names the missing field
// instead of a parse error. Depth and NUL characters are judged by parseClientJson(), each with
// its own answer.
json bodyOf(const Request& req) {
  if (req.body().empty()) return json::object();
  json j;
  switch (parseClientJson(req.body(), j)) {
    case JsonCheck::TooDeep:
      fail(req, 400, "bad_json",
           "Request body is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    case JsonCheck::HasNul:
      fail(req, 400, "validation_failed", "Request body holds a NUL character, which is not allowed");
    case JsonCheck::Invalid:
      fail(req, 400, "bad_json", "Could not parse request body as JSON");
    case JsonCheck::Ok:
      break;
  }
  // Valid JSON that is a list, number or string is refused as well: the endpoints index the result
  // by key.
  if (!j.is_object()) fail(req, 400, "bad_json", "Could not parse request body as JSON");
  return j;
}

// A missing key and a value of another type both read as an empty string. With {"email": 5} the
// caller therefore sees no e-mail and reports it as missing. Where the difference matters, as for
// password in putUser(), the caller tests contains() itself.
std::string str(const json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string normalisedEmail(const Request& req, std::string email) {
  email = toLower(trim(email));
  static const std::regex pattern(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
  if (email.size() > 255 || !std::regex_match(email, pattern))
    fail(req, 400, "validation_failed", "Unable to validate email address: invalid format");
  return email;
}

// ------------------------------------------------------------------ throttling

// Failed sign-ins counted per e-mail *and* client address: after a few free failures the
// pair must wait a delay that doubles with every further failure. Only the pair that failed
// waits, so nobody can lock an account, or everyone behind one address, out of a correct
// password they did not try themselves.
class SigninThrottle {
 public:
  // Keeps a reference to the configuration, so the limits are read at each call and the Config
  // must outlive this object.
  explicit SigninThrottle(const Config& c) : m_config(c) {}

  // Takes a try for the pair when it need not wait, counted as a failure until
  // succeeded() says otherwise: the count moves before the password is hashed, so tries
  // sent at once are held to the same limit as tries sent one after another.
  bool reserve(const std::string& email, const std::string& address) {
    std::lock_guard lock(m_mutex);
    // Runs before the reference below is taken, because pruning may erase this very pair.
    prune();
    auto& f = m_failures[{email, address}];
    // With signinMaxFailures at 5, the sixth try finds count 5, so over is 0 and the wait is 1
    // second; after that it is 2, 4, 8 and so on. The shift stops at 20 to stay within range, and
    // the failure window caps the result.
    const int over = f.count - m_config.signinMaxFailures;
    if (over >= 0) {
      const auto delay =
          std::chrono::seconds(std::min<long long>(1LL << std::min(over, 20), m_config.signinFailureWindow));
      // A refused try changes neither the count nor the time, so calling again too early does not
      // lengthen the wait.
      if (Clock::now() < f.last + delay) return false;
    }
    ++f.count;
    f.last = Clock::now();
    return true;
  }
  // Forgets the pair altogether, including failures from before this try. passwordGrant() calls it
  // as soon as the password matches, before it looks at confirmation or a ban, since neither is a
  // wrong guess.
  void succeeded(const std::string& email, const std::string& address) {
    std::lock_guard lock(m_mutex);
    m_failures.erase({email, address});
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Failures {
    int count = 0;
    Clock::time_point last;
  };
  // The caller must hold m_mutex, which is not recursive. A pair is dropped once its last counted
  // try is older than the failure window. As no wait is longer than that window, pruning does not
  // cut a wait short.
  void prune() {
    const auto cutoff = Clock::now() - std::chrono::seconds(m_config.signinFailureWindow);
    for (auto it = m_failures.begin(); it != m_failures.end();)
      it = it->second.last < cutoff ? m_failures.erase(it) : std::next(it);
  }
  const Config& m_config;
  std::mutex m_mutex;
  std::map<std::pair<std::string, std::string>, Failures> m_failures;
};

// The last recovery mail asked for each e-mail, known to the server or not: the wait between
// two is the same either way, so the answer does not say which addresses have an account.
// Entries leave in the order they came, so a call drops only what expired, never scans all.
class MailWindow {
 public:
  explicit MailWindow(int seconds) : m_window(seconds) {}
  // 0 when a mail may go now (and the time is taken), else the seconds left to wait.
  int take(const std::string& email) {
    // An interval of zero or less turns the wait off, and nothing is recorded.
    if (m_window.count() <= 0) return 0;
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    // Entries are appended under the lock with a steady clock, so the front is the oldest and the
    // loop may stop at the first one still inside the window.
    while (!m_order.empty() && now - m_order.front().first >= m_window) {
      auto it = m_last.find(m_order.front().second);
      if (it != m_last.end() && it->second == m_order.front().first) m_last.erase(it);
      m_order.pop_front();
    }
    // try_emplace leaves an existing time alone, so asking again during the wait does not restart
    // it. The map and the queue gain their entries together, which lets the loop above empty both.
    auto [it, fresh] = m_last.try_emplace(email, now);
    if (fresh) {
      m_order.emplace_back(now, email);
      return 0;
    }
    // Rounded up, so a client that waits the stated time is not refused again: with a window of 60
    // and a mail 12.3 seconds ago, 47.7 becomes 48. The floor of 1 keeps the result apart from 0,
    // which means a mail may go.
    const auto left = std::chrono::ceil<std::chrono::seconds>(it->second + m_window - now);
    return std::max(1, static_cast<int>(left.count()));
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::chrono::seconds m_window;
  std::mutex m_mutex;
  std::unordered_map<std::string, Clock::time_point> m_last;
  std::deque<std::pair<Clock::time_point, std::string>> m_order;
};

// Requests per client address in a sliding window (sign-ups, recovery mails). Each address
// keeps its own times; the addresses leave in the order they were last used.
class AddressLimit {
 public:
  AddressLimit(int max, int windowSeconds) : m_max(max), m_window(windowSeconds) {}
  // With a limit of 3 in 60 seconds, requests at 0, 10 and 20 pass and one at 30 is refused. At 61
  // the first has left the window, so another passes. Callers spend one unit per call that returns
  // true.
  bool allow(const std::string& address) {
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    const auto cutoff = now - m_window;
    while (!m_order.empty() && m_order.front().first < cutoff) {
      auto it = m_times.find(m_order.front().second);
      // The queue has one entry per allowed request, so an address can stand in it several times.
      // Its times are dropped only when the newest has expired too; otherwise a later request
      // would be forgotten with the first.
      if (it != m_times.end() && !it->second.empty() && it->second.back() < cutoff) m_times.erase(it);
      m_order.pop_front();
    }
    auto& v = m_times[address];
    while (!v.empty() && v.front() < cutoff) v.pop_front();
    // Refused requests are not recorded, so a client that keeps asking is let in again once its
    // earlier allowed requests age out.
    if (static_cast<int>(v.size()) >= m_max) return false;
    v.push_back(now);
    m_order.emplace_back(now, address);
    return true;
  }

 private:
  int m_max;
  std::chrono::seconds m_window;
  std::mutex m_mutex;
  std::unordered_map<std::string, std::deque<std::chrono::steady_clock::time_point>> m_times;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> m_order;
};

// Wrong e-mail codes per address: a six-digit code falls to guessing within its lifetime
// unless the tries are few. After kMaxOtpFailures the code is void; a new mail starts over.
class OtpAttempts {
 public:
  static constexpr int kMaxOtpFailures = 5;

  // Only asks, without counting. verifyPost() calls it before it touches the database, so a
  // used-up address is turned away whether or not the code it now sends is right.
  bool exhausted(const std::string& email) {
    std::lock_guard lock(m_mutex);
    prune();
    auto it = m_failures.find(email);
    return it != m_failures.end() && it->second.count >= kMaxOtpFailures;
  }
  // Counts a wrong code; true when that used up the tries.
  bool failed(const std::string& email) {
    // The count is per address, whatever verification type the client named. The fifth wrong code
    // brings it to 5, and this returns true at that moment, which is when the caller voids the
    // codes.
    std::lock_guard lock(m_mutex);
    auto& f = m_failures[email];
    ++f.count;
    f.last = Clock::now();
    return f.count >= kMaxOtpFailures;
  }
  // Called when a new mail is written and when a code is accepted. Both start a fresh set of tries
  // for the address.
  void reset(const std::string& email) {
    std::lock_guard lock(m_mutex);
    m_failures.erase(email);
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Failures {
    int count = 0;
    Clock::time_point last;
  };
  // Expects m_mutex to be held. Every wrong code renews the time, so the lifetime is measured from
  // the last failure and not from the first.
  void prune() {
    const auto cutoff = Clock::now() - std::chrono::seconds(kOtpLifetimeSeconds);
    for (auto it = m_failures.begin(); it != m_failures.end();)
      it = it->second.last < cutoff ? m_failures.erase(it) : std::next(it);
  }
  std::mutex m_mutex;
  std::map<std::string, Failures> m_failures;
};

// ------------------------------------------------------------------ the service

class AuthService {
 public:
  // Well above what a recovery mail costs to write.
  static constexpr std::chrono::milliseconds kRecoverAnswerTime{80};

  // Sign-ups and recovery mails share the same limit and window settings but count separately, so
  // using up one leaves the other open. The Services object is kept by reference and must outlive
  // this one.
  explicit AuthService(Services& s)
      : m_s(s),
        m_throttle(s.config),
        m_signups(s.config.signupsPerAddress, s.config.signupWindow),
        m_recoveryAddresses(s.config.signupsPerAddress, s.config.signupWindow),
        m_recoveries(s.config.mailResendInterval) {}

  Response route(Request& req);

 private:
  Response signup(Request& req);
  Response token(Request& req);
  Response passwordGrant(Request& req, const json& body);
  Response refreshGrant(Request& req, const json& body);
  Response verifyPost(Request& req);
  Response verifyGet(Request& req);
  Response recover(Request& req);
  Response otp(Request& req);
  Response resend(Request& req);
  Response getUser(Request& req);
  Response putUser(Request& req);
  Response logout(Request& req);
  Response settings(Request& req);
  Response outbox(Request& req);

  // verify() fills either session or message. Its callers test message for null to learn which, so
  // a new outcome has to keep that rule.
  struct Verified {
    json session;  // empty when nothing signs in
    json message;  // the "accepted, confirm the other link" reply
    std::string type;
  };
  Verified verify(Request& req, const std::string& type, const std::string& tokenHash, bool byOtp);

  // The checked access token of a user endpoint: claims plus the user row as JSON.
  struct Caller {
    json claims;
    std::string userId;
    // Empty when the token has no session_id claim. Queries that compare it with a session id then
    // match none: a local sign-out deletes nothing, and the sign-out of others takes every session
    // of the user.
    std::string sessionId;
  };
  Caller requireUser(Request& req, PgConnection& c);

  json userJson(PgConnection& c, const std::string& userId);
  json issueSession(PgConnection& c, const std::string& userId, const std::string& method, const Request& req);
  json sessionFor(PgConnection& c, const std::string& userId, const std::string& sessionId,
                  const std::string& refreshToken, const std::string& method);
  std::string newRefreshToken(PgConnection& c, const std::string& userId, const std::string& sessionId,
                              const std::string& parentHash, std::string token = {});
  // The token that follows `parent` in its session: derived, so the direct parent of the
  // active token can be answered with the active one again although only hashes are kept.
  std::string childToken(const std::string& parent) const;
  // Stores a one-time token and writes the mail; returns nothing the caller may show.
  void sendMail(PgConnection& c, const std::string& userId, const std::string& email, const std::string& mailType,
                const std::string& tokenType, const std::string& redirectTo);
  void checkResendWindow(const Request& req, PgConnection& c, const std::string& userId, const char* column);
  std::string redirectTarget(const Request& req) const;

  // A reference to the shared pool, configuration and signer; nothing here owns them.
  Services& m_s;
  std::string dummyHash(PgConnection& c);

  // Voids the codes of `types` mailed to `email`.
  void voidCodes(const std::string& email, const std::vector<std::string>& types);
  // Costs what hashing a new password costs, for answers that must not be told apart by time.
  void spendHash(PgConnection& c, const std::string& password);

  SigninThrottle m_throttle;
  AddressLimit m_signups;
  AddressLimit m_recoveryAddresses;
  MailWindow m_recoveries;
  OtpAttempts m_otpAttempts;
  // Guards m_dummyHash, which is filled at first use and kept for the life of the process.
  std::mutex m_dummyMutex;
  std::string m_dummyHash;
  // Held by sendMail() while it writes a mail and by outbox() while it lists them, so a listing in
  // this process does not read a half-written file.
  std::mutex m_outboxMutex;
};

namespace {
// `url` is `allowed` or lies under it: the same address up to a path, query or fragment
// boundary, so a root ending in a host name does not admit a longer name that starts with it.
bool under(std::string_view url, std::string_view allowed) {
  // An empty root would be a prefix of every address, and siteUrl may be empty, so it is refused
  // before anything else.
  if (allowed.empty() || url.substr(0, allowed.size()) != allowed) return false;
  if (url.size() == allowed.size() || allowed.back() == '/') return true;
  // The character after the root decides. With a root ending in "host.co", an address going on as
  // "host.co/in" has a slash there and passes, while "host.com" has an m and does not. A root that
  // itself ends in a slash has already marked its boundary.
  const char next = url[allowed.size()];
  return next == '/' || next == '?' || next == '#';
}
}  // namespace

// Picks where a mail link or redirect may lead. A target that is missing, holds control characters
// or lies outside the configured roots is replaced by the fallback without an error, so the
// request still goes through and the user lands on the configured site.
std::string AuthService::redirectTarget(const Request& req) const {
  const std::string fallback = m_s.config.siteUrl.empty() ? m_s.config.publicUrl : m_s.config.siteUrl;
  auto r = req.param("redirect_to");
  if (!r || r->empty()) return fallback;
  // It becomes a Location header and a mail link: no control characters, and only the
  // addresses this server is configured for, else anyone could mail a link that hands the
  // session to their own site.
  for (unsigned char ch : *r)
    if (ch < 0x20 || ch == 0x7f) return fallback;
  std::vector<std::string> allowed = m_s.config.redirectUrls;
  allowed.push_back(m_s.config.siteUrl);
  allowed.push_back(m_s.config.publicUrl);
  for (const auto& a : allowed)
    if (under(*r, a)) return *r;
  return fallback;
}

// Takes its own connection and runs as a single statement outside any transaction, so the deletion
// stands even though the caller then throws. The address must be in lower case. It matches codes
// mailed to that address and also those of the account that has it now, which covers a change of
// address under way.
void AuthService::voidCodes(const std::string& email, const std::vector<std::string>& types) {
  auto c = m_s.adminPool.acquire();
  c->run(
      "DELETE FROM auth.one_time_tokens WHERE token_type = ANY($2::text[]) AND (relates_to = $1 OR user_id IN "
      "(SELECT id FROM auth.users WHERE lower(email) = $1))",
      {email, textArrayLiteral(types)});
}

// The result is thrown away; the work is the point. The function and cost must stay the same as in
// the INSERT of signup(), or the two answers would take different times again.
void AuthService::spendHash(PgConnection& c, const std::string& password) {
  c.run("SELECT extensions.crypt($1, extensions.gen_salt('bf', $2::int))",
        {password, std::to_string(m_s.config.bcryptCost)});
}

// Gives JSON null when the row does not exist. The callers have found, locked or inserted the user
// beforehand.
json AuthService::userJson(PgConnection& c, const std::string& userId) {
  auto r = c.run("SELECT localbase.user_json(u)::text FROM auth.users u WHERE u.id = $1::uuid", {userId});
  if (r.rows() == 0) return nullptr;
  return rowJson(r.value(0, 0));
}

// The same parent and secret give the same child each time, which lets refreshGrant() rebuild a
// token that was never stored in plain form. The prefix keeps this use of the signing secret apart
// from others. If the secret changes, rebuilt tokens no longer match their stored hash, and
// refreshGrant() falls back to its reuse rules.
std::string AuthService::childToken(const std::string& parent) const {
  return base64UrlEncode(hmacSha256(m_s.config.jwtSecret, "refresh-child:" + parent));
}

// Returns the plain token, which exists only in the answer to the client. parentHash is already a
// hash, as stored in the token column, and an empty one becomes NULL for the first token of a
// session. An empty token asks for a random one.
std::string AuthService::newRefreshToken(PgConnection& c, const std::string& userId, const std::string& sessionId,
                                         const std::string& parentHash, std::string token) {
  // Only a hash is stored: a copy of the table does not hand out live tokens.
  if (token.empty()) token = randomToken(48);
  c.run(
      "INSERT INTO auth.refresh_tokens (token, user_id, revoked, created_at, updated_at, parent, session_id) "
      "VALUES ($1, $2::uuid, false, now(), now(), $3, $4::uuid)",
      {sha256Hex(token), userId, parentHash.empty() ? std::nullopt : std::optional<std::string>(parentHash),
       sessionId});
  return token;
}

// Writes nothing: it signs a new access token and puts the answer together, so a refresh can use
// it without opening another session. The user must exist, because its fields are copied into the
// claims.
json AuthService::sessionFor(PgConnection& c, const std::string& userId, const std::string& sessionId,
                             const std::string& refreshToken, const std::string& method) {
  json user = userJson(c, userId);
  // Read once, so that iat, exp, the time in amr and expires_at in the answer agree with each
  // other.
  const std::int64_t now = unixNow();
  const std::int64_t exp = now + m_s.config.jwtExpiry;
  json claims = {{"iss", m_s.config.publicUrl + "/auth/v1"},
                 {"sub", userId},
                 {"aud", "authenticated"},
                 {"exp", exp},
                 {"iat", now},
                 {"email", user.value("email", "")},
                 {"phone", user.value("phone", "")},
                 {"app_metadata", user["app_metadata"]},
                 {"user_metadata", user["user_metadata"]},
                 {"role", "authenticated"},
                 {"aal", "aal1"},
                 {"amr", json::array({{{"method", method}, {"timestamp", now}}})},
                 {"session_id", sessionId},
                 {"is_anonymous", false}};
  return {{"access_token", m_s.jwt.sign(claims)}, {"token_type", "bearer"},
          {"expires_in", m_s.config.jwtExpiry},   {"expires_at", exp},
          {"refresh_token", refreshToken},        {"user", user}};
}

// Call it inside a transaction: the session, the sign-in times and the first refresh token belong
// together. The method is stored as the session's tag, and refreshGrant() reads it back, so later
// access tokens still say how the user first signed in.
json AuthService::issueSession(PgConnection& c, const std::string& userId, const std::string& method,
                               const Request& req) {
  std::string sessionId = uuidV4();
  c.run(
      "INSERT INTO auth.sessions (id, user_id, created_at, updated_at, aal, tag, user_agent) "
      "VALUES ($1::uuid, $2::uuid, now(), now(), 'aal1', $3, $4)",
      {sessionId, userId, method, req.header("user-agent")});
  c.run("UPDATE auth.users SET last_sign_in_at = now(), updated_at = now() WHERE id = $1::uuid", {userId});
  c.run("UPDATE auth.identities SET last_sign_in_at = now() WHERE user_id = $1::uuid", {userId});
  std::string refresh = newRefreshToken(c, userId, sessionId, "");
  return sessionFor(c, userId, sessionId, refresh, method);
}

// Throws 429 when the last mail of this kind is too recent, and returns quietly otherwise. The
// time is kept in the database, so this wait survives a restart, unlike MailWindow. A column that
// is NULL, for no mail yet, matches no row and lets the mail go.
void AuthService::checkResendWindow(const Request& req, PgConnection& c, const std::string& userId,
                                    const char* column) {
  if (m_s.config.mailResendInterval <= 0) return;
  // The column name is joined into the SQL because a name cannot be a bound parameter. It must
  // therefore be a constant from the code, as it is in each call here, and not come from a
  // request. With an interval of 60 and a mail sent 45.5 seconds ago, the query gives ceil(14.5),
  // that is 15.
  auto r = c.run(std::string("SELECT ceil(extract(epoch FROM (") + column +
                     " + make_interval(secs => $2::int) - now())))::int "
                     "FROM auth.users WHERE id = $1::uuid AND " +
                     column + " > now() - make_interval(secs => $2::int)",
                 {userId, std::to_string(m_s.config.mailResendInterval)});
  if (r.rows() > 0) {
    int wait = std::max(1, std::stoi(r.text(0, 0)));
    fail(req, 429, "over_email_send_rate_limit",
         "For security purposes, you can only request this after " + std::to_string(wait) + " seconds.");
  }
}

void AuthService::sendMail(PgConnection& c, const std::string& userId, const std::string& email,
                           const std::string& mailType, const std::string& tokenType, const std::string& redirectTo) {
  const std::string otp = randomDigits(6);
  // The link carries this hash and the reader types the six digits, yet both reach the same row:
  // verifyPost() rebuilds the hash from address and code. The address passed in must be spelled as
  // normalisedEmail() spells it, or typed codes will not match.
  const std::string tokenHash = sha224Hex(email + otp);
  // The new code replaces the old one, so failures against the old one no longer count.
  m_otpAttempts.reset(email);
  // One row per user and token type: a new mail overwrites the earlier code of that type and
  // restarts its lifetime. A magic link and a recovery mail both use recovery_token, so the later
  // one replaces the other. The table holds a hash of the link's hash, so a row alone does not
  // yield a working link.
  c.run(
      "INSERT INTO auth.one_time_tokens (user_id, token_type, token_hash, relates_to, created_at, updated_at) "
      "VALUES ($1::uuid, $2, $3, $4, now(), now()) ON CONFLICT (user_id, token_type) DO UPDATE "
      "SET token_hash = EXCLUDED.token_hash, relates_to = EXCLUDED.relates_to, created_at = now(), updated_at = now()",
      {userId, tokenType, sha256Hex(tokenHash), email});
  static const std::map<std::string, std::string> subjects = {
      {"signup", "Confirme seu cadastro"},
      {"invite", "Você foi convidado"},
      {"magiclink", "Seu link de acesso"},
      {"recovery", "Redefina sua senha"},
      {"email_change", "Confirme a troca de e-mail"},
  };
  // The token parameter holds the hash and not the digits, as verifyGet() expects. The redirect
  // target is encoded so that its own query characters stay inside this one parameter.
  const std::string link = m_s.config.publicUrl + "/auth/v1/verify?token=" + tokenHash + "&type=" + mailType +
                           "&redirect_to=" + percentEncode(redirectTo);
  json mail = {{"id", uuidV4()},
               {"to", email},
               {"type", mailType},
               {"subject", subjects.count(mailType) ? subjects.at(mailType) : "Mensagem"},
               {"token", otp},
               {"token_hash", tokenHash},
               {"redirect_to", redirectTo},
               {"link", link},
               {"body", "Use o código " + otp + " ou abra o link: " + link},
               {"created_at", unixNow()}};
  // Without an outbox folder the token is still stored, but no mail is written.
  if (m_s.config.outboxDir.empty()) return;
  std::lock_guard lock(m_outboxMutex);
  namespace fs = std::filesystem;
  // A mail holds a sign-in code and link: the folder and its files are the user's alone, the
  // file created so from the start rather than narrowed after it was written.
  fs::create_directories(m_s.config.outboxDir);
  // Applied on each mail, so a folder that already existed with wider permissions is narrowed too.
  fs::permissions(m_s.config.outboxDir, fs::perms::owner_all, fs::perm_options::replace);
  // The microsecond stamp leads the file name, which is why outbox() can sort by name to list
  // mails in the order they were written.
  auto stamp =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  fs::path file = fs::path(m_s.config.outboxDir) / (std::to_string(stamp) + "-" + randomHex(4) + ".json");
  const std::string text = mail.dump(2) + "\n";
  // O_EXCL makes an existing name an error instead of overwriting a mail, and the random part of
  // the name keeps two mails of the same microsecond apart. Mode 0600 applies from the moment the
  // file exists.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // Callers send the mail before their COMMIT, so this exception leaves them before the new token
  // is committed.
  if (fd < 0) throw std::runtime_error("the outbox mail could not be created: " + file.string());
  std::size_t written = 0;
  // write() may take only part of the text, so the loop goes on from what was written. An
  // interrupted call is repeated; any other failure, or no progress at all, closes the file and
  // throws.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("the outbox mail could not be written: " + file.string());
    }
    written += std::size_t(n);
  }
  ::close(fd);
}

// ------------------------------------------------------------------ endpoints

Response AuthService::signup(Request& req) {
  json body = bodyOf(req);
  if (m_s.config.disableSignup) fail(req, 422, "signup_disabled", "Signups not allowed for this instance");
  std::string rawEmail = str(body, "email");
  if (rawEmail.empty()) fail(req, 400, "validation_failed", "To signup, please provide your email");
  std::string email = normalisedEmail(req, rawEmail);
  std::string password = str(body, "password");
  // Counted after the address has passed its format check, so a mistyped address does not use up
  // the client's allowance. A missing or short password, checked below, does.
  if (!m_signups.allow(req.remoteAddress)) fail(req, 429, "over_request_rate_limit", "Request rate limit reached");
  if (password.empty()) fail(req, 400, "validation_failed", "Signup requires a valid password");
  // The length is in bytes, so a letter outside ASCII counts more than once. The extra object
  // tells the client which rule failed.
  if (password.size() < 6)
    fail(req, 422, "weak_password", "Password should be at least 6 characters.",
         {{"weak_password", {{"reasons", json::array({"length"})}}}});
  json data = body.contains("data") && body["data"].is_object() ? body["data"] : json::object();

  auto c = m_s.adminPool.acquire();
  c->run("BEGIN");
  // One sign-up per address at a time.
  c->run("SELECT pg_advisory_xact_lock(hashtext('localbase-signup:' || $1))", {email});
  auto existing = c->run(
      "SELECT id::text, email_confirmed_at IS NOT NULL FROM auth.users "
      "WHERE lower(email) = $1 AND deleted_at IS NULL",
      {email});
  const bool confirmOn = m_s.config.emailConfirm;
  if (existing.rows() > 0) {
    std::string id = existing.text(0, 0);
    bool confirmed = existing.value(0, 1) == "t";
    // A new sign-up hashes its password: so do these answers, or their speed names the
    // addresses that are registered.
    if (confirmOn) spendHash(*c, password);
    // Two different answers for a registered address: with confirmation off it is named as taken,
    // and with confirmation on the client gets an invented user with a random id that is stored
    // nowhere.
    if (confirmed) {
      c->run("COMMIT");
      if (!confirmOn) fail(req, 422, "user_already_exists", "User already registered");
      // Same answer as a new sign-up, so addresses cannot be probed.
      std::string now = c->run("SELECT to_json(now())::text").text(0, 0);
      json fake = rowJson(
          R"({"aud":"authenticated","role":"authenticated","phone":"","app_metadata":{"provider":"email","providers":["email"]},"identities":[],"is_anonymous":false})");
      fake["id"] = uuidV4();
      fake["email"] = email;
      fake["user_metadata"] = data;
      fake["created_at"] = rowJson(now);
      fake["updated_at"] = rowJson(now);
      fake["confirmation_sent_at"] = rowJson(now);
      return ok(req, fake);
    }
    // The address is registered but not yet confirmed: the mail is sent again and the stored user
    // returned. The password and data of this request are not saved; those of the first sign-up
    // stay.
    checkResendWindow(req, *c, id, "confirmation_sent_at");
    sendMail(*c, id, email, "signup", "confirmation_token", redirectTarget(req));
    c->run("UPDATE auth.users SET confirmation_sent_at = now() WHERE id = $1::uuid", {id});
    json user = userJson(*c, id);
    c->run("COMMIT");
    return ok(req, user);
  }

  std::string id = uuidV4();
  // The fifth parameter is the opposite of confirmOn and sets one of two times. With confirmation
  // on it is false, so email_confirmed_at stays NULL and confirmation_sent_at becomes now, which
  // also starts the resend wait. With confirmation off it is the other way round.
  c->run(
      "INSERT INTO auth.users (instance_id, id, aud, role, email, encrypted_password, email_confirmed_at, "
      "confirmation_sent_at, raw_app_meta_data, raw_user_meta_data, created_at, updated_at, is_anonymous) "
      "VALUES ('00000000-0000-0000-0000-000000000000', $1::uuid, 'authenticated', 'authenticated', $2, "
      "extensions.crypt($3, extensions.gen_salt('bf', $4::int)), CASE WHEN $5 THEN now() END, "
      "CASE WHEN NOT $5 THEN now() END, '{\"provider\":\"email\",\"providers\":[\"email\"]}', $6::jsonb, now(), now(), "
      "false)",
      {id, email, password, std::to_string(m_s.config.bcryptCost), confirmOn ? "false" : "true", data.dump()});
  json identity = {{"sub", id}, {"email", email}, {"email_verified", !confirmOn}, {"phone_verified", false}};
  c->run(
      "INSERT INTO auth.identities (provider_id, user_id, identity_data, provider, created_at, updated_at) "
      "VALUES ($1::uuid::text, $1::uuid, $2::jsonb, 'email', now(), now())",
      {id, identity.dump()});
  // With confirmation on, the answer is the user without tokens. The session comes later, from
  // verify(), when the mailed code or link is used.
  if (confirmOn) {
    sendMail(*c, id, email, "signup", "confirmation_token", redirectTarget(req));
    json user = userJson(*c, id);
    c->run("COMMIT");
    return ok(req, user);
  }
  json session = issueSession(*c, id, "password", req);
  c->run("COMMIT");
  return ok(req, session);
}

Response AuthService::token(Request& req) {
  std::string grant = req.param("grant_type").value_or("");
  json body = bodyOf(req);
  if (grant == "password") return passwordGrant(req, body);
  if (grant == "refresh_token") return refreshGrant(req, body);
  fail(req, 400, "invalid_credentials", "unsupported_grant_type");
}

Response AuthService::passwordGrant(Request& req, const json& body) {
  std::string rawEmail = str(body, "email");
  if (rawEmail.empty()) fail(req, 400, "validation_failed", "missing email or phone");
  std::string password = str(body, "password");
  auto c = m_s.adminPool.acquire();
  // Folded as the lookup below folds (lower() of the database, É to é too): every
  // spelling of one address shares one count.
  std::string email = c->run("SELECT lower($1)", {trim(rawEmail)}).text(0, 0);
  // Reserved before the password is looked at, and taken back by succeeded() below. Leaving
  // between the two keeps the try counted as a failure.
  if (!m_throttle.reserve(email, req.remoteAddress))
    fail(req, 429, "over_request_rate_limit", "Request rate limit reached");

  // An unknown e-mail costs one hash like a known one, so the time taken tells nothing.
  auto r = c->run(
      "SELECT u.id::text, coalesce(u.encrypted_password <> '' AND "
      "u.encrypted_password = extensions.crypt($2, coalesce(nullif(u.encrypted_password, ''), $3)), false), "
      "u.email_confirmed_at IS NOT NULL, coalesce(u.banned_until > now(), false) "
      "FROM (SELECT 1) AS one LEFT JOIN auth.users u ON lower(u.email) = $1 AND u.deleted_at IS NULL LIMIT 1",
      {email, password, dummyHash(*c)});
  // The LEFT JOIN from a one-row select returns a row even for an unknown address, with a null id
  // and the check false, after hashing against the dummy. An unknown address and a wrong password
  // therefore end in this same answer.
  if (r.rows() == 0 || r.isNull(0, 0) || r.value(0, 1) != "t")
    fail(req, 400, "invalid_credentials", "Invalid login credentials");
  m_throttle.succeeded(email, req.remoteAddress);
  std::string id = r.text(0, 0);
  // Confirmation and ban are reported only after the password has matched, so these answers go to
  // someone who knows it.
  if (r.value(0, 2) != "t") fail(req, 400, "email_not_confirmed", "Email not confirmed");
  if (r.value(0, 3) == "t") fail(req, 400, "user_banned", "User is banned");
  c->run("BEGIN");
  json session = issueSession(*c, id, "password", req);
  c->run("COMMIT");
  // Sign-in still succeeds with a short password; the client just gets a note it can show.
  if (password.size() < 6)
    session["weak_password"] = {{"reasons", json::array({"length"})},
                                {"message", "Password should be at least 6 characters."}};
  return ok(req, session);
}

// Made once from random text at the configured cost, so checking against it takes as long as
// checking a real hash of that cost. The mutex stays locked while hashing, so simultaneous first
// callers wait for one result and do not each compute their own.
std::string AuthService::dummyHash(PgConnection& c) {
  std::lock_guard lock(m_dummyMutex);
  if (m_dummyHash.empty())
    m_dummyHash = c.run("SELECT extensions.crypt($1, extensions.gen_salt('bf', $2::int))",
                        {randomHex(16), std::to_string(m_s.config.bcryptCost)})
                      .text(0, 0);
  return m_dummyHash;
}

// Trades a refresh token for a new pair. Normally token A is revoked and its child B stored with A
// as parent. A presented again while B is active gets B once more. After B has become C, A ends
// the session if it was revoked longer ago than the reuse interval; within it, C is revoked and a
// random token follows.
Response AuthService::refreshGrant(Request& req, const json& body) {
  std::string token = str(body, "refresh_token");
  if (token.empty())
    return ok(req, {{"error", "invalid_request"}, {"error_description", "refresh_token required"}}, 400);
  const std::string hash = sha256Hex(token);
  auto c = m_s.adminPool.acquire();
  c->run("BEGIN");
  auto t = c->run(
      "SELECT id, session_id::text, user_id::text, revoked, "
      "extract(epoch FROM now() - updated_at)::float8 FROM auth.refresh_tokens WHERE token = $1",
      {hash});
  // A token whose session reference is NULL cannot be continued, so it is answered like an unknown
  // one.
  if (t.rows() == 0 || t.isNull(0, 1)) {
    c->run("ROLLBACK");
    fail(req, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  }
  std::string sessionId = t.text(0, 1);
  std::string userId = t.text(0, 2);
  // Refreshes of one session are serialised on its row.
  auto s = c->run("SELECT tag, coalesce(not_after < now(), false) FROM auth.sessions WHERE id = $1::uuid FOR UPDATE",
                  {sessionId});
  if (s.rows() == 0) {
    c->run("ROLLBACK");
    fail(req, 400, "session_not_found", "Invalid Refresh Token: No Valid Session Found");
  }
  if (s.value(0, 1) == "t") {
    c->run("ROLLBACK");
    fail(req, 400, "session_expired", "Invalid Refresh Token: Session Expired");
  }
  std::string method = s.isNull(0, 0) ? "password" : s.text(0, 0);
  // Checked at each refresh, so a ban stops a session from being prolonged even though it was
  // opened before.
  auto banned = c->run("SELECT coalesce(banned_until > now(), false) FROM auth.users WHERE id = $1::uuid", {userId});
  if (banned.rows() == 0 || banned.value(0, 0) == "t") {
    c->run("ROLLBACK");
    fail(req, 400, "user_banned", "User is banned");
  }
  // Re-read under the session lock: a concurrent refresh may just have revoked it.
  t = c->run(
      "SELECT id, revoked, extract(epoch FROM now() - updated_at)::float8 FROM auth.refresh_tokens "
      "WHERE token = $1",
      {hash});
  // Decides from the second read. Of two requests with the same token, the one that waited for the
  // lock sees it revoked here and takes the branch below instead of creating a second child.
  bool revoked = t.value(0, 1) == "t";
  std::string parentForNew = hash;
  std::string next;  // the new token; random when it cannot be derived from the presented one
  if (revoked) {
    auto active = c->run(
        "SELECT token, parent FROM auth.refresh_tokens WHERE session_id = $1::uuid AND "
        "NOT revoked ORDER BY id DESC LIMIT 1",
        {sessionId});
    // The newest token that is not revoked names the presented one as its parent. After A became B
    // this holds for A; once B has become C the parent is B, and A fails the test.
    if (active.rows() > 0 && !active.isNull(0, 1) && active.text(0, 1) == hash) {
      // The direct parent of the active token: the client lost the answer to its last
      // refresh. It gets the active token again, and no new one, so a copy of an old token
      // cannot keep a session of its own going.
      const std::string again = childToken(token);
      // The active token may be a random one, issued inside the reuse interval, or derived under
      // another secret. The rebuilt value is then not the active token, so it must not be handed
      // out, and the rules below decide.
      if (sha256Hex(again) == active.text(0, 0)) {
        c->run("UPDATE auth.sessions SET updated_at = now(), refreshed_at = now() WHERE id = $1::uuid", {sessionId});
        json session = sessionFor(*c, userId, sessionId, again, method);
        c->run("COMMIT");
        return ok(req, session);
      }
    }
    // updated_at was set when the token was revoked, so this is the number of seconds since then.
    if (std::stod(t.text(0, 2)) > m_s.config.refreshReuseInterval) {
      // A stolen or replayed token: end the whole session.
      c->run("DELETE FROM auth.sessions WHERE id = $1::uuid", {sessionId});
      // Committed before fail(), because the exception would otherwise leave with the deletion
      // still pending. Once the session row is gone, its refresh tokens are refused, and
      // requireUser() turns away access tokens that name it.
      c->run("COMMIT");
      fail(req, 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
    // Inside the reuse interval: continue from the active token, rotating it once more.
    if (active.rows() > 0) {
      // The active token is replaced and becomes the parent of the new one, so the session keeps a
      // single line of succession. next stays empty, because a child derived from the presented
      // token would be one already issued.
      c->run("UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE token = $1", {active.text(0, 0)});
      parentForNew = active.text(0, 0);
    }
  } else {
    c->run("UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE token = $1", {hash});
    // Derived and not random, so the same request can be answered again if this reply gets lost.
    next = childToken(token);
  }
  std::string fresh = newRefreshToken(*c, userId, sessionId, parentForNew, next);
  c->run("UPDATE auth.sessions SET updated_at = now(), refreshed_at = now() WHERE id = $1::uuid", {sessionId});
  json session = sessionFor(*c, userId, sessionId, fresh, method);
  c->run("COMMIT");
  return ok(req, session);
}

namespace {
// Maps the type a client names to the stored token types it may consume. Several types accept both
// kinds because the mail depends on the account: otp() sends an unconfirmed address a
// confirmation_token and a confirmed one a recovery_token. voidCodes() gets the same lists, so it
// clears what the named type could have used.
const std::map<std::string, std::vector<std::string>> kTokenTypes = {
    {"signup", {"confirmation_token"}},
    {"invite", {"confirmation_token"}},
    {"magiclink", {"recovery_token", "confirmation_token"}},
    {"recovery", {"recovery_token"}},
    {"email", {"confirmation_token", "recovery_token"}},
    {"email_change", {"email_change_token_new", "email_change_token_current"}},
};
}

// Consumes a token and applies what it proves, in one transaction. tokenHash is the value carried
// by the link; for typed codes the caller computes it. byOtp changes the wording of the error and
// nothing else.
AuthService::Verified AuthService::verify(Request& req, const std::string& type, const std::string& tokenHash,
                                          bool byOtp) {
  auto types = kTokenTypes.find(type);
  if (types == kTokenTypes.end()) fail(req, 400, "validation_failed", "Unsupported verification type");
  const std::string expiredMessage = byOtp ? "Token has expired or is invalid" : "Email link is invalid or has expired";
  auto c = m_s.adminPool.acquire();
  c->run("BEGIN");
  // The names are fixed words from kTokenTypes, so the array literal needs no quoting: for
  // magiclink it is {recovery_token,confirmation_token}.
  std::string arr = "{";
  for (std::size_t i = 0; i < types->second.size(); ++i) arr += (i ? "," : "") + types->second[i];
  arr += "}";
  // Finding and deleting are one statement, so a token works once: of two simultaneous requests,
  // one gets the row and the other finds nothing. An error later in the transaction must not be
  // followed by a COMMIT, or the token would be spent for nothing.
  auto t = c->run(
      "DELETE FROM auth.one_time_tokens WHERE id = (SELECT id FROM auth.one_time_tokens "
      "WHERE token_hash = $1 AND token_type = ANY($2::text[]) AND created_at > now() - make_interval(secs => $3::int) "
      "LIMIT 1 FOR UPDATE) RETURNING user_id::text, token_type, relates_to",
      {sha256Hex(tokenHash), arr, std::to_string(kOtpLifetimeSeconds)});
  if (t.rows() == 0) {
    c->run("ROLLBACK");
    // verifyPost() counts status 403 as a wrong code. Changing the status here would stop that
    // count.
    fail(req, 403, "otp_expired", expiredMessage);
  }
  std::string userId = t.text(0, 0);
  std::string tokenType = t.text(0, 1);
  Verified v;
  v.type = type;
  std::string method = "otp";
  // Using the code shows that the mail arrived, so the address is confirmed. coalesce keeps the
  // time of the first confirmation when there already is one.
  if (tokenType == "confirmation_token") {
    c->run(
        "UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
        "WHERE id = $1::uuid",
        {userId});
    c->run(
        "UPDATE auth.identities SET identity_data = identity_data || '{\"email_verified\":true}' "
        "WHERE user_id = $1::uuid AND provider = 'email'",
        {userId});
  } else if (tokenType == "recovery_token") {
    // The same stored token serves recovery and magic links, so the type named by the client
    // decides what the session records as its method.
    method = type == "recovery" ? "recovery" : "otp";
    c->run(
        "UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
        "WHERE id = $1::uuid",
        {userId});
  } else {
    // E-mail change: both addresses confirm; the switch happens with the second.
    auto left = c->run(
        "SELECT count(*) FROM auth.one_time_tokens WHERE user_id = $1::uuid AND token_type IN "
        "('email_change_token_new', 'email_change_token_current')",
        {userId});
    // The token just used is already deleted in this transaction, so the count covers the other
    // address only. The COMMIT keeps this half as used; no session is opened until the second link
    // arrives.
    if (left.text(0, 0) != "0") {
      c->run("COMMIT");
      v.message = {{"msg", "Confirmation link accepted. Please proceed to confirm link sent to the other email"},
                   {"code", "200"}};
      return v;
    }
    // Moves the pending address into place and clears it. If none is pending, no row changes, the
    // identity is left alone, and the sign-in still goes ahead.
    auto changed = c->run(
        "UPDATE auth.users SET email = email_change, email_change = '', email_change_sent_at = NULL, "
        "email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
        "WHERE id = $1::uuid AND coalesce(email_change, '') <> '' RETURNING email",
        {userId});
    if (changed.rows() > 0)
      c->run(
          "UPDATE auth.identities SET identity_data = identity_data || jsonb_build_object('email', $2::text) "
          "WHERE user_id = $1::uuid AND provider = 'email'",
          {userId, changed.text(0, 0)});
    method = "email_change";
  }
  v.session = issueSession(*c, userId, method, req);
  c->run("COMMIT");
  return v;
}

Response AuthService::verifyPost(Request& req) {
  json body = bodyOf(req);
  std::string type = str(body, "type");
  std::string tokenHash = str(body, "token_hash");
  std::string token = str(body, "token");
  // True when both are empty or both are given, so exactly one of the two must be present.
  if (tokenHash.empty() == token.empty())
    fail(req, 400, "validation_failed", "Verify requires either a token or a token hash");
  Verified v;
  if (!tokenHash.empty()) {
    if (!str(body, "email").empty() || !str(body, "phone").empty() || !str(body, "redirect_to").empty())
      fail(req, 400, "validation_failed", "Only the token_hash and type should be provided");
    v = verify(req, type, tokenHash, false);
  } else {
    std::string email = str(body, "email");
    if (email.empty())
      fail(req, 400, "validation_failed", "Only an email address or phone number should be provided on verify");
    email = normalisedEmail(req, email);
    // Looked up here as well as in verify(), because the list is needed for voiding codes. An
    // unknown type is refused before it can count as a failed try.
    auto types = kTokenTypes.find(type);
    if (types == kTokenTypes.end()) fail(req, 400, "validation_failed", "Unsupported verification type");
    const char* tooMany = "Too many wrong codes: request a new one";
    // The count belongs to the address, but voiding covers only the types of this request.
    // Repeating it here also clears codes of another type when the client switches from, say,
    // signup to recovery after its tries are used up.
    if (m_otpAttempts.exhausted(email)) {
      voidCodes(email, types->second);
      fail(req, 429, "over_request_rate_limit", tooMany);
    }
    try {
      // Must be built exactly as in sendMail(), address first and then the digits.
      v = verify(req, type, sha224Hex(email + token), true);
    } catch (const HttpError& e) {
      // The status is tested first, so other errors do not count as guesses. Four wrong codes pass
      // the 403 on; the fifth voids the codes and answers 429. The connection used by verify() is
      // already released when voidCodes() asks for its own.
      if (e.response.status == 403 && m_otpAttempts.failed(email)) {
        voidCodes(email, types->second);
        fail(req, 429, "over_request_rate_limit", tooMany);
      }
      throw;
    }
    m_otpAttempts.reset(email);
  }
  if (!v.message.is_null()) return ok(req, v.message);
  return ok(req, v.session);
}

Response AuthService::verifyGet(Request& req) {
  std::string type = req.param("type").value_or("");
  std::string token = req.param("token").value_or("");
  std::string target = redirectTarget(req);
  std::string fragment;
  try {
    // Thrown inside the try, so even a bare link ends in a redirect with a readable error instead
    // of a JSON page in the browser.
    if (token.empty()) fail(req, 400, "validation_failed", "Verify requires a token or a token hash");
    Verified v = verify(req, type, token, false);
    if (!v.message.is_null()) {
      fragment = "message=" + percentEncode(v.message["msg"].get<std::string>());
    } else {
      const json& s = v.session;
      // The tokens travel in the fragment, which browsers do not send to the server. type is added
      // without encoding because verify() has already matched it to a key of kTokenTypes.
      fragment = "access_token=" + s["access_token"].get<std::string>() +
                 "&expires_at=" + std::to_string(s["expires_at"].get<std::int64_t>()) +
                 "&expires_in=" + std::to_string(s["expires_in"].get<int>()) +
                 "&refresh_token=" + s["refresh_token"].get<std::string>() + "&token_type=bearer&type=" + type;
    }
  } catch (const HttpError& e) {
    // Reads the error back out of its JSON body to put it into the fragment. A database error is
    // not an HttpError: it passes through to route() and gets a JSON answer.
    json b = parseJsonOr(e.response.body, kMaxJsonDepth);
    // error_code is found in the older shape. In the newer one the name is in code, which is a
    // number in the older one; it is tested for text first because value() would throw on a
    // number.
    std::string code =
        b.value("error_code", b.value("code", json("error")).is_string() ? b.value("code", "error") : "error");
    std::string msg = b.value("msg", b.value("message", std::string("error")));
    fragment =
        "error=access_denied&error_code=" + percentEncode(code) + "&error_description=" + percentEncode(msg) + "&sb=";
  }
  // 303 makes the browser fetch the target with GET.
  Response r = Response::empty(303);
  r.header("Location", target + "#" + fragment);
  return r;
}

Response AuthService::recover(Request& req) {
  json body = bodyOf(req);
  std::string raw = str(body, "email");
  if (raw.empty()) fail(req, 400, "validation_failed", "Password recovery requires an email");
  std::string email = normalisedEmail(req, raw);
  // One client asking for many addresses is held like one signing up many.
  if (!m_recoveryAddresses.allow(req.remoteAddress))
    fail(req, 429, "over_request_rate_limit", "Request rate limit reached");
  // Recorded before the account is looked up, so known and unknown addresses meet the same wait.
  // Any result other than 0 is the number of seconds left.
  if (int wait = m_recoveries.take(email))
    fail(req, 429, "over_email_send_rate_limit",
         "For security purposes, you can only request this after " + std::to_string(wait) + " seconds.");
  // A known address costs a token and a mail, an unknown one nothing: both answer no sooner
  // than this, so the time does not tell them apart either. The connection waits for it on a
  // timer; the thread goes on to other requests.
  const auto notBefore = std::chrono::steady_clock::now() + kRecoverAnswerTime;
  try {
    auto c = m_s.adminPool.acquire();
    c->run("BEGIN");
    // The row lock makes simultaneous requests for one account take turns, so the second sees the
    // sending time the first one stored.
    auto u =
        c->run("SELECT id::text FROM auth.users WHERE lower(email) = $1 AND deleted_at IS NULL FOR UPDATE", {email});
    if (u.rows() > 0) {
      std::string id = u.text(0, 0);
      // Covers what the in-memory wait cannot see: mails from before a restart, and magic links
      // from otp(), which set the same column.
      checkResendWindow(req, *c, id, "recovery_sent_at");
      sendMail(*c, id, email, "recovery", "recovery_token", redirectTarget(req));
      c->run("UPDATE auth.users SET recovery_sent_at = now() WHERE id = $1::uuid", {id});
    }
    c->run("COMMIT");
  } catch (HttpError& e) {
    // This 429 can arise only for a known address, so it is held back as long as the normal
    // answer. The exception is caught by reference and rethrown as the same object, so the change
    // reaches the code that handles it.
    e.response.notBefore = notBefore;
    throw;
  }
  Response r = ok(req, json::object());
  r.notBefore = notBefore;
  return r;
}

Response AuthService::otp(Request& req) {
  json body = bodyOf(req);
  std::string raw = str(body, "email");
  if (raw.empty()) fail(req, 400, "validation_failed", "An email address is required");
  std::string email = normalisedEmail(req, raw);
  // Creating an account is the default: only a real JSON false turns it off, while a missing
  // value, null or the text "false" leaves it on.
  bool createUser =
      !body.contains("create_user") || !body["create_user"].is_boolean() || body["create_user"].get<bool>();
  json data = body.contains("data") && body["data"].is_object() ? body["data"] : json::object();
  auto c = m_s.adminPool.acquire();
  c->run("BEGIN");
  // Same key as in signup(), so the lookup and the insert below cannot interleave with a sign-up
  // for this address.
  c->run("SELECT pg_advisory_xact_lock(hashtext('localbase-signup:' || $1))", {email});
  auto u = c->run(
      "SELECT id::text, email_confirmed_at IS NOT NULL FROM auth.users WHERE lower(email) = $1 AND "
      "deleted_at IS NULL FOR UPDATE",
      {email});
  if (u.rows() == 0) {
    if (!createUser || m_s.config.disableSignup) {
      c->run("ROLLBACK");
      fail(req, 422, "otp_disabled", "Signups not allowed for otp");
    }
    std::string id = uuidV4();
    // No password is stored, so passwordGrant() refuses this account until putUser() sets one.
    // confirmation_sent_at is filled at once, which starts the resend wait with the first mail.
    c->run(
        "INSERT INTO auth.users (instance_id, id, aud, role, email, raw_app_meta_data, raw_user_meta_data, "
        "created_at, updated_at, confirmation_sent_at, is_anonymous) VALUES ('00000000-0000-0000-0000-000000000000', "
        "$1::uuid, 'authenticated', 'authenticated', $2, '{\"provider\":\"email\",\"providers\":[\"email\"]}', "
        "$3::jsonb, now(), now(), now(), false)",
        {id, email, data.dump()});
    json identity = {{"sub", id}, {"email", email}, {"email_verified", false}, {"phone_verified", false}};
    c->run(
        "INSERT INTO auth.identities (provider_id, user_id, identity_data, provider, created_at, updated_at) "
        "VALUES ($1::uuid::text, $1::uuid, $2::jsonb, 'email', now(), now())",
        {id, identity.dump()});
    sendMail(*c, id, email, "signup", "confirmation_token", redirectTarget(req));
  } else if (u.value(0, 1) != "t") {
    std::string id = u.text(0, 0);
    checkResendWindow(req, *c, id, "confirmation_sent_at");
    sendMail(*c, id, email, "signup", "confirmation_token", redirectTarget(req));
    c->run("UPDATE auth.users SET confirmation_sent_at = now() WHERE id = $1::uuid", {id});
  } else {
    // A confirmed user gets a sign-in link backed by recovery_token, so its resend wait is shared
    // with password recovery.
    std::string id = u.text(0, 0);
    checkResendWindow(req, *c, id, "recovery_sent_at");
    sendMail(*c, id, email, "magiclink", "recovery_token", redirectTarget(req));
    c->run("UPDATE auth.users SET recovery_sent_at = now() WHERE id = $1::uuid", {id});
  }
  c->run("COMMIT");
  return ok(req, json::object());
}

Response AuthService::resend(Request& req) {
  json body = bodyOf(req);
  std::string type = str(body, "type");
  if (type != "signup" && type != "email_change")
    fail(req, 400, "validation_failed", "Missing one of these types: signup, email_change, sms, phone_change");
  std::string email = normalisedEmail(req, str(body, "email"));
  auto c = m_s.adminPool.acquire();
  c->run("BEGIN");
  if (type == "signup") {
    auto u = c->run(
        "SELECT id::text FROM auth.users WHERE lower(email) = $1 AND email_confirmed_at IS NULL AND "
        "deleted_at IS NULL FOR UPDATE",
        {email});
    // No error when nothing matches: the answer is the same empty object, so it does not say
    // whether an unconfirmed account exists.
    if (u.rows() > 0) {
      checkResendWindow(req, *c, u.text(0, 0), "confirmation_sent_at");
      sendMail(*c, u.text(0, 0), email, "signup", "confirmation_token", redirectTarget(req));
      c->run("UPDATE auth.users SET confirmation_sent_at = now() WHERE id = $1::uuid", {u.text(0, 0)});
    }
  } else {
    // Either the present or the wanted address finds the pending change. The mail goes to the
    // wanted one and renews just that token; the one mailed to the present address is left as it
    // is.
    auto u = c->run(
        "SELECT id::text, email_change FROM auth.users WHERE (lower(email) = $1 OR email_change = $1) AND "
        "coalesce(email_change, '') <> '' FOR UPDATE",
        {email});
    if (u.rows() > 0) {
      checkResendWindow(req, *c, u.text(0, 0), "email_change_sent_at");
      sendMail(*c, u.text(0, 0), u.text(0, 1), "email_change", "email_change_token_new", redirectTarget(req));
      c->run("UPDATE auth.users SET email_change_sent_at = now() WHERE id = $1::uuid", {u.text(0, 0)});
    }
  }
  c->run("COMMIT");
  return ok(req, json::object());
}

// The signature and expiry were checked before the request got here; this reads the result and
// then asks the database whether the user and session still exist. That second step is what makes
// a sign-out take effect before the access token expires.
AuthService::Caller AuthService::requireUser(Request& req, PgConnection& c) {
  if (!req.caller.bearer || req.caller.bearer->empty())
    fail(req, 401, "no_authorization", "This endpoint requires a valid Bearer token");
  const Jwt::Result& v = req.caller.bearerCheck;
  if (!v.ok()) {
    std::string why = v.status == Jwt::Status::Expired ? "token is expired"
                                                       : "unable to parse or verify signature, token is malformed";
    fail(req, 403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + why);
  }
  Caller caller;
  caller.claims = v.claims;
  if (!v.claims.contains("sub") || !v.claims["sub"].is_string() || v.claims["sub"].get<std::string>().empty())
    fail(req, 403, "bad_jwt", "invalid claim: missing sub claim");
  caller.userId = v.claims["sub"];
  // Compared as text, so a subject that is not a UUID finds no row instead of raising a cast
  // error. After a match, later queries can cast it.
  auto u = c.run("SELECT 1 FROM auth.users WHERE id::text = $1 AND deleted_at IS NULL", {caller.userId});
  if (u.rows() == 0) fail(req, 403, "user_not_found", "User from sub claim in JWT does not exist");
  if (v.claims.contains("session_id") && v.claims["session_id"].is_string()) {
    caller.sessionId = v.claims["session_id"];
    auto s = c.run("SELECT 1 FROM auth.sessions WHERE id::text = $1", {caller.sessionId});
    if (s.rows() == 0) fail(req, 403, "session_not_found", "Session from session_id claim in JWT does not exist");
  }
  return caller;
}

Response AuthService::getUser(Request& req) {
  auto c = m_s.adminPool.acquire();
  Caller caller = requireUser(req, *c);
  return ok(req, userJson(*c, caller.userId));
}

Response AuthService::putUser(Request& req) {
  json body = bodyOf(req);
  auto c = m_s.adminPool.acquire();
  Caller caller = requireUser(req, *c);
  // app_metadata goes into the token claims as the server's own data, so users may not set it;
  // null is let through and ignored.
  if (body.contains("app_metadata") && !body["app_metadata"].is_null()) fail(req, 403, "not_admin", "User not allowed");
  c->run("BEGIN");
  // Locks the row so that two updates of the same user follow each other, and the checks below
  // hold until the COMMIT.
  c->run("SELECT 1 FROM auth.users WHERE id = $1::uuid FOR UPDATE", {caller.userId});
  if (body.contains("data") && body["data"].is_object()) {
    // Merge; a key set to null is removed.
    json set = json::object();
    std::vector<std::string> removed;
    for (auto& [k, v] : body["data"].items()) {
      if (v.is_null()) removed.push_back(k);
      else set[k] = v;
    }
    // Builds a PostgreSQL array literal by hand. These names come from the client, so each is
    // quoted, with quotes and backslashes escaped: the keys a and b"c give {"a","b\"c"}.
    std::string arr = "{";
    for (std::size_t i = 0; i < removed.size(); ++i) {
      arr += (i ? "," : "") + std::string("\"");
      for (char ch : removed[i]) {
        if (ch == '"' || ch == '\\') arr += '\\';
        arr += ch;
      }
      arr += "\"";
    }
    arr += "}";
    // The merge covers the top level only: a nested object is replaced whole. Stored {"a":1,"b":2}
    // with data {"b":null,"c":3} becomes {"a":1,"c":3}.
    c->run(
        "UPDATE auth.users SET raw_user_meta_data = (coalesce(raw_user_meta_data, '{}'::jsonb) || $2::jsonb) - "
        "$3::text[], "
        "updated_at = now() WHERE id = $1::uuid",
        {caller.userId, set.dump(), arr});
  }
  std::string password = str(body, "password");
  // Tests for the key and not for text, so a password sent as null or a number fails the length
  // check instead of being skipped without a word.
  if (body.contains("password")) {
    if (password.size() < 6) {
      c->run("ROLLBACK");
      fail(req, 422, "weak_password", "Password should be at least 6 characters.",
           {{"weak_password", {{"reasons", json::array({"length"})}}}});
    }
    // crypt() with the stored hash as its salt gives that hash again if the password is the same.
    // An account without a password yields false and may set its first one.
    auto same = c->run(
        "SELECT encrypted_password IS NOT NULL AND encrypted_password = extensions.crypt($2, encrypted_password) "
        "FROM auth.users WHERE id = $1::uuid",
        {caller.userId, password});
    if (same.value(0, 0) == "t") {
      c->run("ROLLBACK");
      fail(req, 422, "same_password", "New password should be different from the old password.");
    }
    c->run(
        "UPDATE auth.users SET encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', $3::int)), "
        "updated_at = now() WHERE id = $1::uuid",
        {caller.userId, password, std::to_string(m_s.config.bcryptCost)});
    // Every other session ends with a password change.
    c->run("DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id::text <> $2", {caller.userId, caller.sessionId});
  }
  std::string newEmail = str(body, "email");
  if (!newEmail.empty()) {
    newEmail = normalisedEmail(req, newEmail);
    auto cur = c->run("SELECT lower(email) FROM auth.users WHERE id = $1::uuid", {caller.userId});
    if (cur.text(0, 0) != newEmail) {
      auto taken =
          c->run("SELECT 1 FROM auth.users WHERE lower(email) = $1 AND id <> $2::uuid", {newEmail, caller.userId});
      if (taken.rows() > 0) {
        // Also undoes the data and password changes made earlier in this request: it succeeds or
        // fails as a whole.
        c->run("ROLLBACK");
        fail(req, 422, "email_exists", "A user with this email address has already been registered");
      }
      // Without confirmation the address changes at once, in the user and in its identity.
      // Otherwise the new one waits in email_change until verify() has seen both codes.
      if (!m_s.config.emailConfirm) {
        c->run("UPDATE auth.users SET email = $2, email_change = '', updated_at = now() WHERE id = $1::uuid",
               {caller.userId, newEmail});
        c->run(
            "UPDATE auth.identities SET identity_data = identity_data || jsonb_build_object('email', $2::text) "
            "WHERE user_id = $1::uuid AND provider = 'email'",
            {caller.userId, newEmail});
      } else {
        checkResendWindow(req, *c, caller.userId, "email_change_sent_at");
        c->run(
            "UPDATE auth.users SET email_change = $2, email_change_sent_at = now(), updated_at = now() "
            "WHERE id = $1::uuid",
            {caller.userId, newEmail});
        // The two mails use different token types, so one does not overwrite the other. Both rows
        // must exist before the first link is used, since verify() switches the address when none
        // is left.
        sendMail(*c, caller.userId, newEmail, "email_change", "email_change_token_new", redirectTarget(req));
        sendMail(*c, caller.userId, cur.text(0, 0), "email_change", "email_change_token_current", redirectTarget(req));
      }
    }
  }
  json user = userJson(*c, caller.userId);
  c->run("COMMIT");
  return ok(req, user);
}

Response AuthService::logout(Request& req) {
  // Without a scope every session of the user ends. "local" ends the caller's own session and
  // "others" keeps just that one.
  std::string scope = req.param("scope").value_or("global");
  if (scope != "global" && scope != "local" && scope != "others")
    fail(req, 400, "validation_failed", "Unsupported logout scope \"" + scope + "\"");
  auto c = m_s.adminPool.acquire();
  Caller caller = requireUser(req, *c);
  if (scope == "global") c->run("DELETE FROM auth.sessions WHERE user_id = $1::uuid", {caller.userId});
  else if (scope == "local") c->run("DELETE FROM auth.sessions WHERE id::text = $1", {caller.sessionId});
  else
    c->run("DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id::text <> $2", {caller.userId, caller.sessionId});
  Response r = Response::empty(204);
  if (newErrorShape(req)) r.header("X-Supabase-Api-Version", kApiVersion);
  return r;
}

Response AuthService::settings(Request& req) {
  json external = {{"email", true}, {"phone", false}, {"anonymous_users", false}};
  for (const char* p : {"apple",  "azure",      "bitbucket", "discord", "facebook", "figma",         "github",
                        "gitlab", "google",     "keycloak",  "kakao",   "linkedin", "linkedin_oidc", "notion",
                        "slack",  "slack_oidc", "spotify",   "twitch",  "twitter",  "workos",        "zoom"})
    external[p] = false;
  // Tells clients what this server offers. mailer_autoconfirm is the opposite of emailConfirm:
  // when no confirmation is asked for, sign-up opens a session at once.
  return ok(req, {{"external", external},
                  {"disable_signup", m_s.config.disableSignup},
                  {"mailer_autoconfirm", !m_s.config.emailConfirm},
                  {"phone_autoconfirm", false},
                  {"sms_provider", ""},
                  {"saml_enabled", false}});
}

Response AuthService::outbox(Request& req) {
  // Mails carry sign-in links: only the service key may list them.
  bool service = req.caller.apiKeyRole == "service_role";
  // The API key must be the service key in either case. If a bearer token is sent as well, it must
  // be valid and have the same role, so a signed-in user's token next to that key is refused.
  if (req.caller.bearer) {
    const Jwt::Result& v = req.caller.bearerCheck;
    service = service && v.ok() && v.claims.value("role", "") == "service_role";
  }
  if (!service) fail(req, 403, "not_admin", "User not allowed");
  // Lower case, because sendMail() is given addresses in lower case and the comparison below is
  // exact.
  std::string only = toLower(req.param("email").value_or(""));
  std::vector<std::pair<std::string, json>> mails;
  namespace fs = std::filesystem;
  std::lock_guard lock(m_outboxMutex);
  if (!m_s.config.outboxDir.empty() && fs::exists(m_s.config.outboxDir)) {
    for (const auto& e : fs::directory_iterator(m_s.config.outboxDir)) {
      if (e.path().extension() != ".json") continue;
      std::ifstream in(e.path());
      json m = parseJsonOr(std::string(std::istreambuf_iterator<char>(in), {}));
      // Files that do not parse are passed over, so one damaged mail does not spoil the list.
      if (m.is_discarded() || (!only.empty() && m.value("to", "") != only)) continue;
      mails.emplace_back(e.path().filename().string(), std::move(m));
    }
  }
  // Names begin with the time of writing, so this puts the oldest mail first.
  std::sort(mails.begin(), mails.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json out = json::array();
  for (auto& [name, m] : mails) out.push_back(std::move(m));
  return ok(req, out);
}

Response AuthService::route(Request& req) {
  const std::string& p = req.subpath;
  const std::string& m = req.method;
  // PostgreSQL text cannot hold a NUL character, so parameters are checked here, before any
  // endpoint uses them; bodyOf() does the same for bodies.
  for (const auto& [k, v] : req.params)
    if (k.find('\0') != std::string::npos || v.find('\0') != std::string::npos)
      return authError(req, 400, "validation_failed", "A parameter holds a NUL character, which is not allowed");
  try {
    if (p == "/health" && m == "GET") {
      // Healthy means able to serve: the database answers on the address this server uses.
      m_s.adminPool.acquire()->run("SELECT 1");
      return ok(req, {{"version", "localbase"},
                      {"name", "GoTrue"},
                      {"description", "GoTrue is a user registration and authentication API"}});
    }
    if (p == "/settings" && m == "GET") return settings(req);
    if (p == "/signup" && m == "POST") return signup(req);
    if (p == "/token" && m == "POST") return token(req);
    if (p == "/verify" && m == "POST") return verifyPost(req);
    if (p == "/verify" && m == "GET") return verifyGet(req);
    if (p == "/recover" && m == "POST") return recover(req);
    if (p == "/otp" && m == "POST") return otp(req);
    if (p == "/magiclink" && m == "POST") return otp(req);
    if (p == "/resend" && m == "POST") return resend(req);
    if (p == "/user" && m == "GET") return getUser(req);
    if (p == "/user" && m == "PUT") return putUser(req);
    if (p == "/logout" && m == "POST") return logout(req);
    if (p == "/_outbox" && m == "GET") return outbox(req);
  } catch (const PgError& e) {
    // The details go to the server's log, and the client learns only that the database failed.
    std::cerr << "localbase: auth database error: " << e.sqlState << " " << e.message << "\n";
    return authError(req, 500, "unexpected_failure", "Database error");
  }
  // Reached for an unknown path and also for a known path with another method.
  return authError(req, 404, "not_found", "Not Found");
}

}  // namespace

void registerAuthRoutes(Router& router, Services& services) {
  // Both handlers hold the same object, so throttles and attempt counts are shared between them,
  // and it lives as long as either handler does. The Services passed in must live as long too.
  auto service = std::make_shared<AuthService>(services);
  router.add("/auth/v1", [service](Request& req) { return service->route(req); });
  // Mail links are opened by a browser, which sends no key.
  router.add(
      "/auth/v1/verify",
      [service](Request& req) {
        // This route has a longer prefix than the first, so the subpath is set by hand to what
        // route() compares with.
        req.subpath = "/verify";
        if (req.method == "GET") return service->route(req);
        // The route is open for the sake of mail links, so requests other than GET are asked for
        // an API key here.
        if (req.caller.apiKeyRole.empty())
          return Response::json(401, {{"message", "No API key found in request"},
                                      {"hint", "No `apikey` request header or url param was found."}});
        return service->route(req);
      },
      RouteOptions{false});
}

}  // namespace lb::auth
