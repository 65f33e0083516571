/*
 * Serves the /storage/v1 HTTP routes, keeping an object's row in storage.objects and its bytes in
 * a FileStore. handle() picks the route. Routes that act for a caller check the token with
 * claims(), look up the bucket and run their SQL in a CallerTx, while public and signed downloads
 * read through adminPool. An upload is written to an UploadSink, staged, committed as a row and
 * then renamed into place, in that order; deletions commit first and remove the bytes afterwards.
 * Refusals are thrown as HttpError by fail() and its wrappers, so a helper that returns has passed
 * its checks.
 */
#include "storage_api.h"

#include "caller_tx.h"
#include "file_store.h"
#include "multipart.h"
#include "object_key.h"
#include "json_guard.h"
#include "util.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <ctime>
#include <iostream>
#include <memory>
#include <set>

namespace lb::storage {

using json = nlohmann::json;

namespace {

// ---------------------------------------------------------------- errors

// The storage server answers client errors with HTTP 400 and the real code in statusCode.
// Newer servers add the error's name as `code`; it is given where clients key on it.
[[noreturn]] void fail(int code, const std::string& error, const std::string& message, const char* name = nullptr) {
  // A 404 goes out as HTTP 400 with statusCode "404", while a 500 keeps HTTP 500.
  unsigned status = code >= 500 ? static_cast<unsigned>(code) : 400u;
  nlohmann::json body = {{"statusCode", std::to_string(code)}, {"error", error}, {"message", message}};
  if (name) body["code"] = name;
  throw HttpError(Response::json(status, body));
}

// Objects live as files, so "a" and "a/b" cannot both be objects of one bucket.
[[noreturn]] void failFolderClash(const std::string& key) {
  fail(409, "Conflict", "The object " + key + " clashes with a folder of the same name");
}

[[noreturn]] void objectNotFound() { fail(404, "not_found", "Object not found"); }
[[noreturn]] void bucketNotFound() { fail(404, "Bucket not found", "Bucket not found"); }

// Turns the SQLSTATE of a failed statement into the client's answer. 23505 is a unique violation,
// 42501 a refused privilege or row policy, and 23503 a foreign key violation, answered as a
// missing bucket. 23514 (check constraint), 22P02 (unreadable value) and P0001 (raised by SQL
// code) pass the database's message on. Any other state is logged and answered with a general 500,
// so its text stays on the server.
[[noreturn]] void failFromDatabase(const PgError& e) {
  if (e.sqlState == "23505") fail(409, "Duplicate", "The resource already exists");
  if (e.sqlState == "42501") fail(403, "Unauthorized", "new row violates row-level security policy");
  if (e.sqlState == "23503") bucketNotFound();
  if (e.sqlState == "23514" || e.sqlState == "22P02" || e.sqlState == "P0001") fail(400, "InvalidRequest", e.message);
  std::cerr << "localbase: storage database error " << e.sqlState << ": " << e.message << "\n";
  fail(500, "internal", "Internal Server Error");
}

// ---------------------------------------------------------------- helpers

// An upload's body as it arrives, written to a staged file and hashed on the way. A
// multipart form is read as it comes: its file part goes to the file, the cacheControl and
// metadata fields are kept, other parts are skipped.
class UploadSink : public BodySink {
 public:
  // The callbacks capture `this`, so the sink must stay at the address where it was built; both
  // places that create one use make_shared. Without a boundary `form` stays null and write()
  // passes the bytes straight to the writer.
  UploadSink(FileStore::Writer w, const std::optional<std::string>& boundary) : writer(std::move(w)) {
    if (!boundary) return;
    form = std::make_unique<MultipartReader>(
        *boundary,
        [this](const PartHeader& part) {
          // Cleared for each part, so the bytes of a skipped part go nowhere instead of onto the
          // field before it.
          m_field = nullptr;
          m_toFile = false;
          if (part.name == "cacheControl") {
            // emplace() starts an empty string, so a repeated field replaces the earlier one
            // instead of adding to it.
            m_field = &cacheControl.emplace();
          } else if (part.name == "metadata") {
            m_field = &metadata.emplace();
          } else if (!file && (part.filename || part.name.empty() || part.name == "file")) {
            // Only the first file part is taken: once `file` is set, a second one matches no
            // branch and is skipped. A part counts as the file when it has a file name, has no
            // name, or is named "file".
            file = part;
            m_toFile = true;
          }
        },
        [this](std::string_view bytes) {
          if (m_toFile) writer.write(bytes);
          else if (m_field) m_field->append(bytes);
        });
  }
  void write(const char* data, std::size_t size) override {
    if (form) form->feed({data, size});
    else writer.write({data, size});
  }
  void finish() override {}  // the handler flushes the file, and reports a failure

  FileStore::Writer writer;
  std::unique_ptr<MultipartReader> form;  // null: the body is the object's bytes
  std::optional<PartHeader> file;         // the form's file part, once its headers came
  std::optional<std::string> cacheControl, metadata;

 private:
  std::string* m_field = nullptr;  // the kept field the current part fills
  bool m_toFile = false;
};

// UTC time to the second; the milliseconds are the literal .000, which keeps the ISO form.
std::string isoNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

// Formats a time for the Last-Modified header: in the C locale 0 gives "Thu, 01 Jan 1970 00:00:00
// GMT". gmtime_r fills the local tm, so threads do not share a buffer.
std::string httpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// Decides whether a token's sub may go into a uuid column. The cast to uuid in the INSERT would
// fail the whole statement for other text, so such a sub is stored in owner_id alone. The
// 8-4-4-4-12 layout is checked by position, with dashes at 8, 13, 18 and 23, and hex digits of
// either case are taken.
bool looksLikeUuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Cuts the parameters off and lowers the case, so "Text/Plain; charset=UTF-8" compares as
// "text/plain". Without a ';' substr takes the whole text.
std::string mimeEssence(std::string_view contentType) {
  std::size_t semi = contentType.find(';');
  return toLower(trim(contentType.substr(0, semi)));
}

// No array, or an empty one, means no restriction. Rules that are not strings are passed over, so
// an array holding nothing else refuses every type.
bool mimeAllowed(const std::string& mimetype, const json& allowed) {
  if (!allowed.is_array() || allowed.empty()) return true;
  std::string m = mimeEssence(mimetype);
  for (const auto& a : allowed) {
    if (!a.is_string()) continue;
    std::string rule = mimeEssence(a.get<std::string>());
    if (rule == m || rule == "*/*") return true;
    if (rule.size() > 2 && rule.ends_with("/*") && m.rfind(rule.substr(0, rule.size() - 1), 0) == 0) return true;
  }
  return false;
}

// Client JSON (bodies, metadata): bounded nesting, no NUL, else 400.
json clientJson(std::string_view text, const char* what) {
  json out;
  // fail() does not return, so the error cases cannot run into one another; `what` names the input
  // in the message.
  switch (parseClientJson(text, out)) {
    case JsonCheck::TooDeep:
      fail(400, "InvalidRequest",
           std::string(what) + " is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    case JsonCheck::HasNul:
      fail(400, "InvalidRequest", std::string(what) + " holds a NUL character, which is not allowed");
    case JsonCheck::Invalid:
      fail(400, "InvalidRequest", std::string(what) + " is not valid JSON");
    case JsonCheck::Ok:
      break;
  }
  return out;
}

// An empty body counts as {}, so the caller's own check can name the property that is required. An
// array or a scalar is refused because the callers look fields up by name.
json parseBody(const Request& req) {
  if (req.body().empty()) return json::object();
  json body = clientJson(req.body(), "The request body");
  if (!body.is_object()) fail(400, "InvalidRequest", "The request body is not a JSON object");
  return body;
}

// A value that will be sent back as a header: control characters would end the header
// and start another of the client's choosing.
bool headerSafe(std::string_view v) {
  // Tab is allowed, and bytes from 0x80 up pass; the unsigned type keeps those from comparing as
  // negative numbers.
  for (unsigned char ch : v)
    if ((ch < 0x20 && ch != '\t') || ch == 0x7f) return false;
  return true;
}

// Uploads of one object are serialised from the row change to the rename, so the bytes
// that end up in place are those of the row that committed last.
class KeyLocks {
 public:
  // The 64 mutexes are shared by hash, so two different keys may meet on one and merely wait for
  // each other. For the same reason a thread must not hold two at once: both may be the same
  // std::mutex, which one thread cannot lock twice. upload() and copyObject() each take one, for
  // the object they write.
  std::mutex& of(const std::string& bucket, const std::string& key) {
    return m_locks[std::hash<std::string>{}(bucket + '/' + key) % m_locks.size()];
  }

 private:
  std::array<std::mutex, 64> m_locks;
};

// "bytes=first-last", "bytes=first-" or "bytes=-suffix" against `size`: the range to send,
// or nullopt for one that cannot be satisfied. Anything else (several ranges, other
// units, garbage) is ignored and the whole object sent, as HTTP allows.
struct ByteRange {
  // The defaults stand for a request without a usable range, for which the whole object is sent.
  // `first` and `last` have a meaning only when both flags are set; `last` is inclusive, as in the
  // header.
  bool asked = false;
  bool satisfiable = true;
  std::size_t first = 0, last = 0;
};

// For an object of 1000 bytes, "bytes=-200" gives 800 to 999, "bytes=500-" gives 500 to 999, and
// "bytes=0-4999" is cut to 0 to 999. "bytes=1000-" is asked but not satisfiable. Returning `r`
// before `asked` is set is how a malformed range gets ignored.
ByteRange byteRange(const std::string& header, std::size_t size) {
  ByteRange r;
  const std::string h = trim(header);
  if (h.rfind("bytes=", 0) != 0) return r;
  const std::string spec = trim(std::string_view(h).substr(6));
  const std::size_t dash = spec.find('-');
  if (dash == std::string::npos || spec.find(',') != std::string::npos) return r;
  auto number = [](std::string_view t) -> std::optional<std::size_t> {
    // Eighteen digits stay below 10^18, so the sum fits a 64-bit size_t without overflow.
    if (t.empty() || t.size() > 18) return std::nullopt;
    std::size_t n = 0;
    for (char ch : t) {
      if (ch < '0' || ch > '9') return std::nullopt;
      n = n * 10 + static_cast<std::size_t>(ch - '0');
    }
    return n;
  };
  const std::string_view a = std::string_view(spec).substr(0, dash), b = std::string_view(spec).substr(dash + 1);
  if (a.empty()) {
    auto suffix = number(b);
    if (!suffix) return r;
    r.asked = true;
    // A suffix of 0 bytes, or any suffix of an empty object, selects nothing; the test also keeps
    // size - 1 below from wrapping around.
    if (*suffix == 0 || size == 0) {
      r.satisfiable = false;
      return r;
    }
    // A suffix longer than the object means all of it: the last 2000 of 1000 bytes gives first =
    // 0.
    r.first = size - std::min(*suffix, size);
    r.last = size - 1;
    return r;
  }
  auto first = number(a);
  // An open end becomes SIZE_MAX, which the std::min below brings down to the last byte.
  auto last = b.empty() ? std::optional<std::size_t>(SIZE_MAX) : number(b);
  if (!first || !last || *last < *first) return r;
  r.asked = true;
  if (*first >= size) {
    r.satisfiable = false;
    return r;
  }
  r.first = *first;
  r.last = std::min(*last, size - 1);
  return r;
}

std::string stringField(const json& body, const char* name, bool required = true) {
  // A value of another type counts as absent. contains() has to come first, because operator[] on
  // a const json must not be asked for a missing key.
  if (body.contains(name) && body[name].is_string()) return body[name].get<std::string>();
  if (required) fail(400, "InvalidRequest", std::string("body must have required property '") + name + "'");
  return {};
}

// The row a list, remove or info call returns, built in SQL.
const char* kObjectRowJson =
    "json_build_object('name', o.name, 'id', o.id, 'updated_at', o.updated_at, 'created_at', o.created_at, "
    "'last_accessed_at', o.last_accessed_at, 'metadata', o.metadata, 'bucket_id', o.bucket_id, "
    "'owner', o.owner, 'owner_id', o.owner_id, 'version', o.version, 'user_metadata', o.user_metadata)::text";

// The query that uses this must alias the table as b. The owner shown is owner_id, else the uuid
// column, else an empty string.
const char* kBucketRowJson =
    "json_build_object('id', b.id, 'name', b.name, 'owner', coalesce(b.owner_id, b.owner::text, ''), "
    "'public', coalesce(b.public, false), 'file_size_limit', b.file_size_limit, "
    "'allowed_mime_types', b.allowed_mime_types, 'created_at', b.created_at, 'updated_at', b.updated_at)::text";

// The settings an upload is checked against. An unset sizeLimit means no cap, and an
// allowedMimeTypes that is not an array allows every type.
struct Bucket {
  std::string id;
  bool isPublic = false;
  std::optional<long long> sizeLimit;
  json allowedMimeTypes;
};

// ---------------------------------------------------------------- the service

class StorageService {
 public:
  // An empty storageDir falls back to "storage", relative to the working directory. Staged files
  // can be cleared here because the service is built before its routes are added, so no upload
  // through them is under way yet.
  explicit StorageService(Services& s)
      : m_s(s),
        m_files(std::filesystem::path(s.config.storageDir.empty() ? std::string("storage") : s.config.storageDir)),
        m_urlJwt(s.config.jwtSecret, 0) {
    if (std::size_t n = m_files.clearStaging())
      std::cerr << "localbase: removed " << n << " staged upload(s) left by an earlier run\n";
  }

  Response handle(Request& req);
  const FileStore& files() const { return m_files; }

 private:
  json claims(const Request& req) const;
  void requireKey(const Request& req) const;
  Bucket bucket(const std::string& id) const;
  static std::pair<std::string, std::string> splitBucketKey(std::string_view rest);

  Response upload(Request& req, const std::string& bucketId, const std::string& key, bool upsert);
  Response download(Request& req, const std::string& bucketId, const std::string& key, const json& metadata);
  // Renames committed bytes into place; a new row whose bytes cannot be placed is taken back.
  void refuseFolderClash(const std::string& bucketId, const std::string& key) const {
    if (m_files.clashesWithFolder(bucketId, key)) failFolderClash(key);
  }
  void placeCommitted(FileStore::Staged& staged, const std::string& bucketId, const std::string& key,
                      const std::string& id, bool replaced);
  Response downloadAsCaller(Request& req, const std::string& bucketId, const std::string& key);
  Response downloadPublic(Request& req, const std::string& bucketId, const std::string& key);
  Response info(Request& req, const std::string& bucketId, const std::string& key, bool publicRoute);
  Response removeMany(Request& req, const std::string& bucketId);
  Response removeOne(Request& req, const std::string& bucketId, const std::string& key);
  Response list(Request& req, const std::string& bucketId);
  Response signOne(Request& req, const std::string& bucketId, const std::string& key);
  Response signMany(Request& req, const std::string& bucketId);
  Response fetchSigned(Request& req, const std::string& bucketId, const std::string& key);
  // The source and destination of a move or copy, checked: valid keys, existing buckets.
  struct Transfer {
    std::string fromBucket, from, toBucket, to;
  };
  Transfer transferOf(const Request& req);
  Response moveObject(Request& req);
  Response copyObject(Request& req);
  Response buckets(Request& req, const std::string& rest);

  // The `url` claim ties a token to one object: fetchSigned() compares it with the requested
  // bucket and key. For bucket "pics", key "a/b.png" and 60 seconds it holds "pics/a/b.png", with
  // exp 60 after iat. Changing this form would break links already given out.
  std::string signToken(const std::string& bucketId, const std::string& key, long long expiresIn) const {
    long long now = unixNow();
    return m_urlJwt.sign({{"url", bucketId + "/" + key}, {"iat", now}, {"exp", now + expiresIn}});
  }

  Services& m_s;
  FileStore m_files;
  KeyLocks m_keyLocks;
  Jwt m_urlJwt;  // signed-URL tokens expire exactly, without the access-token leeway
};

// Yields the claims that CallerTx runs the request with. No bearer token means the anon role, but
// a bad one is refused with 403 rather than lowered to anon. The token was verified earlier and
// the outcome is read from bearerCheck; a valid token without a role string becomes anon too.
json StorageService::claims(const Request& req) const {
  if (!req.caller.bearer || req.caller.bearer->empty()) return json{{"role", "anon"}};
  const Jwt::Result& r = req.caller.bearerCheck;
  if (!r.ok()) {
    const char* msg = r.status == Jwt::Status::Expired        ? "jwt expired"
                      : r.status == Jwt::Status::BadSignature ? "invalid signature"
                      : r.status == Jwt::Status::NotYetValid  ? "jwt not active"
                                                              : "jwt malformed";
    fail(403, "Unauthorized", msg);
  }
  json c = r.claims;
  if (!c.contains("role") || !c["role"].is_string()) c["role"] = "anon";
  return c;
}

// Routes reachable by link skip the gateway; the ones among them that act for a caller
// check the key here.
void StorageService::requireKey(const Request& req) const {
  // The header wins over the query parameter; a header that is present but empty is refused
  // without a look at the query.
  std::optional<std::string> key;
  if (req.hasHeader("apikey")) key = req.header("apikey");
  if (!key)
    for (const auto& [k, v] : parseQuery(req.query))
      if (k == "apikey") {
        key = v;
        break;
      }
  if (!key || key->empty())
    throw HttpError(Response::json(401, {{"message", "No API key found in request"},
                                         {"hint", "No `apikey` request header or url param was found."}}));
  // The router has checked the key already, gateway or not.
  if (req.caller.apiKeyRole.empty())
    throw HttpError(Response::json(401, {{"message", "Invalid API key"},
                                         {"hint", "Double check your Supabase `anon` or `service_role` API key."}}));
}

// Loads a bucket's settings or throws not found, so several callers use it as a bare existence
// check and drop the result. It queries through adminPool without a CallerTx, so the lookup does
// not run with the caller's claims. The name is validated before a connection is taken.
Bucket StorageService::bucket(const std::string& id) const {
  if (!isValidBucketName(id)) bucketNotFound();
  auto conn = m_s.adminPool.acquire();
  PgResult r = conn->run(
      "SELECT id, coalesce(public, false), file_size_limit, "
      "coalesce(array_to_json(allowed_mime_types)::text, 'null') "
      "FROM storage.buckets WHERE id = $1",
      {id});
  if (r.rows() == 0) bucketNotFound();
  Bucket b;
  b.id = r.text(0, 0);
  b.isPublic = r.value(0, 1) == "t";
  if (!r.isNull(0, 2)) b.sizeLimit = std::stoll(r.text(0, 2));
  b.allowedMimeTypes = parseJsonOr(r.value(0, 3));
  return b;
}

// "<bucket>/<key...>" -> bucket and normalised key; a bad key is refused here.
std::pair<std::string, std::string> StorageService::splitBucketKey(std::string_view rest) {
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // For "/pics//a/b.png" the bucket is "pics", the raw rest "/a/b.png" and the key "a/b.png". A
  // path without a key ends as an empty key and is refused below. The bucket name is not checked
  // here; that is left to the method that receives it.
  std::size_t slash = rest.find('/');
  std::string bucketId(rest.substr(0, slash));
  std::string raw = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash + 1));
  std::string key = normalizeKey(raw);
  if (key.empty()) fail(400, "InvalidKey", "Invalid key: " + raw, "InvalidKey");
  if (!isValidObjectKey(key)) fail(400, "InvalidKey", "Invalid key: " + key, "InvalidKey");
  return {bucketId, key};
}

// Matches the path left after the base against the routes from the specific to the general:
// "/object" would also match "/object/sign/...", so it must stay last. Move and copy take POST
// alone and let other methods fall through to the "/object" branch; the other branches end in a
// return or a throw.
Response StorageService::handle(Request& req) {
  static constexpr std::string_view base = "/storage/v1";
  std::string_view path(req.path);
  path.remove_prefix(std::min(path.size(), base.size()));
  const std::string& m = req.method;
  const bool read = m == "GET" || m == "HEAD";

  // Matches whole segments: "/bucket" takes "/bucket" and "/bucket/pics" but not "/buckets". The
  // rest that it returns keeps its leading '/'.
  auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (path.rfind(prefix, 0) != 0) return std::nullopt;
    std::string_view rest = path.substr(prefix.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    return rest;
  };

  if (auto rest = after("/bucket")) return buckets(req, std::string(*rest));
  if (auto rest = after("/object/public")) {
    if (!read) fail(405, "MethodNotAllowed", "Method not allowed");
    auto [b, k] = splitBucketKey(*rest);
    return downloadPublic(req, b, k);
  }
  if (auto rest = after("/object/sign")) {
    std::string_view r = *rest;
    while (!r.empty() && r.front() == '/') r.remove_prefix(1);
    // Fetching needs no API key, as fetchSigned() checks the token in the link; making links acts
    // for a caller, so it has to pass requireKey() first.
    if (m == "GET" || m == "HEAD") {
      auto [b, k] = splitBucketKey(r);
      return fetchSigned(req, b, k);
    }
    requireKey(req);
    if (m != "POST") fail(405, "MethodNotAllowed", "Method not allowed");
    // One segment is a bucket alone, with the paths in the body; more than one is a bucket and a
    // key.
    if (r.find('/') == std::string_view::npos) return signMany(req, std::string(r));
    auto [b, k] = splitBucketKey(r);
    return signOne(req, b, k);
  }
  if (auto rest = after("/object/list")) {
    std::string_view r = *rest;
    while (!r.empty() && r.front() == '/') r.remove_prefix(1);
    return list(req, std::string(r));
  }
  if (after("/object/move") && m == "POST") return moveObject(req);
  if (after("/object/copy") && m == "POST") return copyObject(req);
  if (auto rest = after("/object/info")) {
    std::string_view r = *rest;
    bool pub = false;
    if (r.rfind("/public/", 0) == 0) {
      pub = true;
      // Removes 7 of the 8 characters of "/public/", so that the rest still begins with '/', which
      // splitBucketKey() strips. The 14 below leaves the slash in the same way.
      r.remove_prefix(7);
    } else if (r.rfind("/authenticated/", 0) == 0) {
      r.remove_prefix(14);
    }
    auto [b, k] = splitBucketKey(r);
    return info(req, b, k, pub);
  }
  if (auto rest = after("/object/authenticated")) {
    if (!read) fail(405, "MethodNotAllowed", "Method not allowed");
    auto [b, k] = splitBucketKey(*rest);
    return downloadAsCaller(req, b, k);
  }
  if (auto rest = after("/object")) {
    std::string_view r = *rest;
    while (!r.empty() && r.front() == '/') r.remove_prefix(1);
    // A bucket without a key has one use here: DELETE, with the keys listed in the body.
    if (r.find('/') == std::string_view::npos) {
      if (m == "DELETE") return removeMany(req, std::string(r));
      fail(400, "InvalidKey", "Invalid key: ");
    }
    auto [b, k] = splitBucketKey(r);
    // POST refuses an existing object unless x-upsert is "true"; PUT creates or replaces without
    // asking.
    if (m == "POST") return upload(req, b, k, toLower(req.header("x-upsert")) == "true");
    if (m == "PUT") return upload(req, b, k, true);
    if (read) return downloadAsCaller(req, b, k);
    if (m == "DELETE") return removeOne(req, b, k);
    fail(405, "MethodNotAllowed", "Method not allowed");
  }
  fail(404, "not_found", "Route not found");
}

// ---------------------------------------------------------------- objects

Response StorageService::upload(Request& req, const std::string& bucketId, const std::string& key, bool upsert) {
  // The checks from here to the staging throw before a row is written, so a refused upload leaves
  // storage.objects as it was.
  json c = claims(req);
  Bucket b = bucket(bucketId);

  std::string mimetype;
  std::string cacheControl;
  json userMetadata = nullptr;
  std::string contentType = req.header("content-type");
  const std::optional<std::string> boundary = multipartBoundary(contentType);
  // The body is on disk already when the server streamed it; one held in memory (the disk
  // refused the staged file while the body came) goes the same way now.
  std::shared_ptr<UploadSink> sink = std::dynamic_pointer_cast<UploadSink>(req.streamed);
  // A body held in memory is fed through the same kind of sink, so the code below has one case to
  // handle.
  if (!sink) {
    sink = std::make_shared<UploadSink>(m_files.open(), boundary);
    sink->write(req.body().data(), req.body().size());
    sink->finish();
  }
  // From here sink->form tells the two kinds of body apart. Its finish() is true only once the
  // closing delimiter was read, so a form cut short is refused before its file part can become an
  // object.
  if (sink->form) {
    if (!sink->form->finish()) fail(400, "InvalidRequest", "Malformed multipart body");
    if (!sink->file) fail(400, "InvalidRequest", "No file in the multipart body");
    if (sink->cacheControl) cacheControl = "max-age=" + trim(*sink->cacheControl);
    if (sink->metadata) userMetadata = clientJson(*sink->metadata, "metadata");
    mimetype = sink->file->contentType.empty() ? "text/plain" : sink->file->contentType;
  } else {
    mimetype = contentType.empty() ? "text/plain;charset=UTF-8" : contentType;
    cacheControl = req.header("cache-control");
  }
  // A form with an empty cacheControl field gives exactly "max-age=", which gets the default of
  // one hour as well.
  if (cacheControl.empty() || cacheControl == "max-age=") cacheControl = "max-age=3600";
  if (req.hasHeader("x-metadata")) {
    // Ordinary base64 is turned into the URL-safe alphabet without padding, so one decoder reads
    // both: "eyJhIjoxfQ==" becomes "eyJhIjoxfQ", which is {"a":1}.
    std::string text = req.header("x-metadata");
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    while (!text.empty() && text.back() == '=') text.pop_back();
    auto decoded = base64UrlDecode(text);
    if (!decoded) fail(400, "InvalidRequest", "x-metadata must be base64-encoded JSON");
    json meta = clientJson(*decoded, "x-metadata");
    if (!meta.is_object()) fail(400, "InvalidRequest", "x-metadata must be base64-encoded JSON");
    // The header wins over a metadata field of the form.
    userMetadata = meta;
  }

  // Both come back as headers of every download.
  if (!headerSafe(cacheControl)) fail(400, "InvalidRequest", "cacheControl holds control characters");
  if (!headerSafe(mimetype)) fail(400, "InvalidRequest", "The content type holds control characters");
  // Counts what went to the writer, so a form's delimiters and other fields do not use up the
  // bucket's limit.
  const std::size_t size = sink->writer.size();
  if (b.sizeLimit && static_cast<long long>(size) > *b.sizeLimit)
    fail(413, "Payload too large", "The object exceeded the maximum allowed size", "EntityTooLarge");
  if (!mimeAllowed(mimetype, b.allowedMimeTypes))
    fail(415, "invalid_mime_type", "mime type " + mimetype + " is not supported", "InvalidMimeType");

  // Staged first, committed, then renamed into place: until the row has committed the old
  // object stays whole, and a failed commit leaves nothing of the new one behind.
  FileStore::Writer& writer = sink->writer;
  FileStore::Staged staged;
  try {
    // Must succeed before the row is inserted, so that a row is not committed for bytes that could
    // not be written.
    staged = writer.finish();
  } catch (const std::exception& e) {
    std::cerr << "localbase: storage write failed: " << e.what() << "\n";
    fail(500, "internal", "The object could not be stored");
  }

  std::string sub = c.contains("sub") && c["sub"].is_string() ? c["sub"].get<std::string>() : std::string();
  // A sub of "user-1" gives a null owner and the ownerId "user-1"; a uuid fills both, and no sub
  // leaves both null.
  std::optional<std::string> owner = looksLikeUuid(sub) ? std::optional<std::string>(sub) : std::nullopt;
  std::optional<std::string> ownerId = sub.empty() ? std::nullopt : std::optional<std::string>(sub);
  // Later reads rely on this object: download() takes its type, cache and ETag headers from it,
  // and info() its size. The quotes belong to the eTag, since download() compares the
  // If-None-Match header with the stored text as it is.
  json metadata = {{"eTag", "\"" + writer.md5Hex() + "\""},
                   {"size", size},
                   {"mimetype", mimetype},
                   {"cacheControl", cacheControl},
                   {"lastModified", isoNow()},
                   {"contentLength", size},
                   {"httpStatusCode", 200}};
  std::optional<std::string> userMeta =
      userMetadata.is_null() ? std::nullopt : std::optional<std::string>(userMetadata.dump());

  std::string id = uuidV4();
  // Held until the method returns, so it covers both the commit and the rename. It is taken before
  // the restPool connection, so a request waiting for its turn does not hold one meanwhile.
  std::lock_guard keyLock(m_keyLocks.of(bucketId, key));
  // Checked before the insert, so that a clash seen now is answered without a row to take back.
  refuseFolderClash(bucketId, key);
  auto conn = m_s.restPool.acquire();
  try {
    // The methods that change rows pass false as the last argument, and those that only read pass
    // true.
    CallerTx tx(*conn, c, req.method, req.path, false);
    const std::string insert =
        "INSERT INTO storage.objects (id, bucket_id, name, owner, owner_id, metadata, user_metadata, version) "
        "VALUES ($1::uuid, $2, $3, $4::uuid, $5, $6::jsonb, $7::jsonb, $8)";
    PgParams params{id, bucketId, key, owner, ownerId, metadata.dump(), userMeta, uuidV4()};
    bool replaced = false;
    if (upsert) {
      // On a conflict the existing row keeps its id, so the id returned here replaces the new one
      // in the answer. In PostgreSQL xmax is 0 for a row just inserted and non-zero for one that
      // ON CONFLICT updated, which tells placeCommitted() whether the row was there before.
      PgResult r = tx.run(insert +
                              " ON CONFLICT (bucket_id, name) DO UPDATE SET owner = EXCLUDED.owner, "
                              "owner_id = EXCLUDED.owner_id, metadata = EXCLUDED.metadata, "
                              "user_metadata = EXCLUDED.user_metadata, version = EXCLUDED.version, "
                              "updated_at = now(), last_accessed_at = now() RETURNING id, (xmax <> 0)",
                          params);
      if (r.rows() == 1) {
        id = r.text(0, 0);
        replaced = r.value(0, 1) == "t";
      }
    } else {
      // An existing row raises 23505 here, which becomes the 409 Duplicate answer.
      tx.run(insert, params);
    }
    tx.commit();
    placeCommitted(staged, bucketId, key, id, replaced);
  } catch (const PgError& e) {
    failFromDatabase(e);
  }
  return Response::json(200, {{"Id", id}, {"Key", bucketId + "/" + key}});
}

void StorageService::placeCommitted(FileStore::Staged& staged, const std::string& bucketId, const std::string& key,
                                    const std::string& id, bool replaced) {
  try {
    m_files.place(staged, bucketId, key);
  } catch (const std::exception& e) {
    // The row is already committed, so removing it takes a statement of its own, sent through
    // adminPool instead of the caller's transaction. A replaced row is left, because the object
    // existed before this upload.
    if (!replaced) {
      auto admin = m_s.adminPool.acquire();
      admin->run("DELETE FROM storage.objects WHERE id = $1::uuid", {id});
    }
    // A folder that appeared meanwhile (another key's upload) is the client's conflict.
    if (m_files.clashesWithFolder(bucketId, key)) failFolderClash(key);
    std::cerr << "localbase: storage write failed: " << e.what() << "\n";
    fail(500, "internal", "The object could not be stored");
  }
}

Response StorageService::download(Request& req, const std::string& bucketId, const std::string& key,
                                  const json& metadata) {
  // Opened here, sent in pieces as the connection takes them: the bytes are never whole in
  // memory, and an upload that replaces the object meanwhile does not mix into them.
  auto object = m_files.openObject(bucketId, key);
  // A row without its file is answered like a missing row.
  if (!object) objectNotFound();
  // Objects stored before header values were checked may hold anything: unsafe values
  // are left out rather than replayed.
  std::string mimetype = metadata.is_object() && metadata.contains("mimetype") && metadata["mimetype"].is_string()
                             ? metadata["mimetype"].get<std::string>()
                             : "application/octet-stream";
  if (!headerSafe(mimetype)) mimetype = "application/octet-stream";
  // The size comes from the opened file, not from the metadata, so a range is worked out against
  // the bytes that will be sent.
  const std::size_t size = static_cast<std::size_t>(object->size());
  const ByteRange range = req.hasHeader("range") ? byteRange(req.header("range"), size) : ByteRange{};
  if (range.asked && !range.satisfiable) {
    Response out = Response::json(416, {{"statusCode", "416"},
                                        {"error", "InvalidRange"},
                                        {"message", "The requested range is not satisfiable"}});
    // With "*" in place of a range, the header tells the client the real size, so it can ask
    // again.
    out.header("Content-Range", "bytes */" + std::to_string(size));
    return out;
  }
  // `last` is inclusive, hence the + 1: 800 to 999 is 200 bytes.
  const std::size_t first = range.asked ? range.first : 0, length = range.asked ? range.last - range.first + 1 : size;
  // Taken before the next statement calls release() on the object.
  const std::int64_t modified = object->modified();
  Response r = Response::fromFile(range.asked ? 206 : 200, std::make_shared<FileBody>(object->release(), first, length),
                                  mimetype);
  r.header("Accept-Ranges", "bytes");
  if (range.asked)
    r.header("Content-Range",
             "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size));
  if (metadata.is_object()) {
    if (metadata.contains("cacheControl") && metadata["cacheControl"].is_string() &&
        headerSafe(metadata["cacheControl"].get_ref<const std::string&>()))
      r.header("Cache-Control", metadata["cacheControl"].get<std::string>());
    if (metadata.contains("eTag") && metadata["eTag"].is_string()) {
      std::string etag = metadata["eTag"].get<std::string>();
      if (!headerSafe(etag)) etag = "\"\"";
      r.header("ETag", etag);
      // Only an exact match with this one tag counts. The 304 is a new response, so it carries the
      // ETag but neither the file body nor the other headers set on `r`.
      if (req.header("if-none-match") == etag) {
        Response nm = Response::empty(304);
        nm.header("ETag", etag);
        return nm;
      }
    }
  }
  r.header("Last-Modified", httpDate(static_cast<std::time_t>(modified)));
  if (auto name = req.param("download")) {
    // An empty `download` parameter means the key's last segment. Without a '/' rfind gives npos,
    // and npos + 1 wraps to 0, so the whole key is used.
    std::string file = name->empty() ? key.substr(key.rfind('/') + 1) : *name;
    // Quotes, backslashes and bytes below 0x20 are dropped, so that the name cannot end the quoted
    // string or the header line.
    std::string safe;
    for (char ch : file)
      if (ch != '"' && ch != '\\' && static_cast<unsigned char>(ch) >= 0x20) safe.push_back(ch);
    r.header("Content-Disposition", "attachment; filename=\"" + safe + "\"");
  }
  return r;
}

Response StorageService::downloadAsCaller(Request& req, const std::string& bucketId, const std::string& key) {
  // The SELECT below runs with the caller's claims, so a row hidden by policy looks like a missing
  // one and both get the 404. The file is opened only after that row was found.
  json c = claims(req);
  bucket(bucketId);
  json metadata;
  auto conn = m_s.restPool.acquire();
  try {
    CallerTx tx(*conn, c, req.method, req.path, true);
    PgResult r = tx.run(
        "SELECT coalesce(metadata, 'null')::text FROM storage.objects "
        "WHERE bucket_id = $1 AND name = $2",
        {bucketId, key});
    if (r.rows() == 0) objectNotFound();
    metadata = parseJsonOr(r.value(0, 0));
  } catch (const PgError& e) {
    failFromDatabase(e);
  }
  return download(req, bucketId, key, metadata);
}

Response StorageService::downloadPublic(Request& req, const std::string& bucketId, const std::string& key) {
  Bucket b = bucket(bucketId);
  // A private bucket answers like a missing object, so the route does not tell the two apart. No
  // claims are read on this path: the bucket's public flag alone opens it.
  if (!b.isPublic) objectNotFound();
  auto conn = m_s.adminPool.acquire();
  PgResult r = conn->run(
      "SELECT coalesce(metadata, 'null')::text FROM storage.objects "
      "WHERE bucket_id = $1 AND name = $2",
      {bucketId, key});
  if (r.rows() == 0) objectNotFound();
  return download(req, bucketId, key, parseJsonOr(r.value(0, 0)));
}

Response StorageService::info(Request& req, const std::string& bucketId, const std::string& key, bool publicRoute) {
  Bucket b = bucket(bucketId);
  // One statement serves both routes. Its `metadata` field returns user_metadata, which the client
  // supplied, while size, type, cache and etag come out of the metadata column that upload()
  // fills.
  const std::string sql =
      "SELECT json_build_object('id', o.id, 'version', o.version, 'name', o.name, 'bucket_id', o.bucket_id, "
      "'created_at', o.created_at, 'last_modified', o.updated_at, 'size', (o.metadata->>'size')::bigint, "
      "'cache_control', o.metadata->>'cacheControl', 'content_type', o.metadata->>'mimetype', "
      "'etag', o.metadata->>'eTag', 'metadata', o.user_metadata)::text "
      "FROM storage.objects o WHERE o.bucket_id = $1 AND o.name = $2";
  PgResult r;
  if (publicRoute) {
    if (!b.isPublic) objectNotFound();
    auto conn = m_s.adminPool.acquire();
    r = conn->run(sql, {bucketId, key});
  } else {
    // The token is looked at on this branch alone; the public route above depends on the bucket's
    // flag instead.
    json c = claims(req);
    auto conn = m_s.restPool.acquire();
    try {
      CallerTx tx(*conn, c, req.method, req.path, true);
      r = tx.run(sql, {bucketId, key});
    } catch (const PgError& e) {
      failFromDatabase(e);
    }
  }
  if (r.rows() == 0) objectNotFound();
  return Response::json(200, rowJson(r.value(0, 0)));
}

Response StorageService::removeMany(Request& req, const std::string& bucketId) {
  json c = claims(req);
  bucket(bucketId);
  json body = parseBody(req);
  if (!body.contains("prefixes") || !body["prefixes"].is_array())
    fail(400, "InvalidRequest", "body must have required property 'prefixes'");
  if (body["prefixes"].size() > 1000) fail(400, "InvalidRequest", "At most 1000 objects can be removed at once");
  json names = json::array();
  for (const auto& p : body["prefixes"]) {
    if (!p.is_string()) fail(400, "InvalidRequest", "prefixes must be strings");
    std::string k = normalizeKey(p.get<std::string>());
    // A key that could not name an object is left out without an error; the answer lists just the
    // rows that were deleted.
    if (isValidObjectKey(k)) names.push_back(k);
  }
  json out = json::array();
  auto conn = m_s.restPool.acquire();
  try {
    CallerTx tx(*conn, c, req.method, req.path, false);
    // The names travel as one JSON array, so the statement has two parameters whatever their
    // number, and a repeated name deletes its row once.
    PgResult r = tx.run(std::string("DELETE FROM storage.objects o WHERE o.bucket_id = $1 AND o.name IN "
                                    "(SELECT jsonb_array_elements_text($2::jsonb)) RETURNING ") +
                            kObjectRowJson,
                        {bucketId, names.dump()});
    tx.commit();
    for (int i = 0; i < r.rows(); ++i) out.push_back(rowJson(r.value(i, 0)));
  } catch (const PgError& e) {
    failFromDatabase(e);
  }
  // Done after the commit and only for rows the DELETE returned: a failed transaction leaves the
  // bytes in place, and a key whose row the caller could not delete keeps its file.
  for (const auto& row : out) m_files.remove(bucketId, row["name"].get<std::string>());
  return Response::json(200, out);
}

Response StorageService::removeOne(Request& req, const std::string& bucketId, const std::string& key) {
  json c = claims(req);
  bucket(bucketId);
  auto conn = m_s.restPool.acquire();
  try {
    CallerTx tx(*conn, c, req.method, req.path, false);
    PgResult r = tx.run("DELETE FROM storage.objects WHERE bucket_id = $1 AND name = $2 RETURNING id", {bucketId, key});
    // Thrown before the commit. A row that is missing and one that policy keeps from the caller
    // give the same answer.
    if (r.rows() == 0) objectNotFound();
    tx.commit();
  } catch (const PgError& e) {
    failFromDatabase(e);
  }
  // Removed after the commit, so a failed transaction keeps the file.
  m_files.remove(bucketId, key);
  return Response::json(200, {{"message", "Successfully deleted"}});
}

// Makes text literal inside a LIKE pattern: "a_b" becomes "a\_b", so the '_' does not match an
// arbitrary character. It relies on the query naming the backslash as its ESCAPE character, as
// list() does.
std::string likeEscape(std::string_view s) {
  std::string out;
  for (char ch : s) {
    if (ch == '%' || ch == '_' || ch == '\\') out.push_back('\\');
    out.push_back(ch);
  }
  return out;
}

Response StorageService::list(Request& req, const std::string& bucketId) {
  json c = claims(req);
  bucket(bucketId);
  json body = parseBody(req);
  std::string prefix = body.contains("prefix") && body["prefix"].is_string() ? body["prefix"].get<std::string>() : "";
  prefix = normalizeKey(prefix);
  // The slash limits the match to the folder's contents: prefix "pics" must not find
  // "pics2/a.png". An empty prefix stays empty and lists the bucket's top level.
  if (!prefix.empty()) prefix += '/';
  std::string search = body.contains("search") && body["search"].is_string() ? body["search"].get<std::string>() : "";
  long long limit = 100, offset = 0;
  if (body.contains("limit") && body["limit"].is_number_integer()) limit = body["limit"].get<long long>();
  if (body.contains("offset") && body["offset"].is_number_integer()) offset = body["offset"].get<long long>();
  if (limit < 0 || offset < 0) fail(400, "InvalidRequest", "limit and offset must not be negative");
  std::string column = "name", order = "ASC";
  if (body.contains("sortBy") && body["sortBy"].is_object()) {
    const json& s = body["sortBy"];
    if (s.contains("column") && s["column"].is_string()) {
      std::string col = s["column"].get<std::string>();
      // The column and the order are joined into the SQL text, since a parameter cannot stand for
      // either. This list, and the choice between two fixed words below, keep the client's own
      // text out of the statement.
      if (col != "name" && col != "updated_at" && col != "created_at" && col != "last_accessed_at")
        fail(400, "InvalidRequest", "sortBy.column must be name, updated_at, created_at or last_accessed_at");
      column = col;
    }
    if (s.contains("order") && s["order"].is_string())
      order = toLower(s["order"].get<std::string>()) == "desc" ? "DESC" : "ASC";
  }
  // Position in path_tokens of the segment to show, counted from 1. Prefix "a/b/" gives 3:
  // "a/b/c.png" has 3 tokens and is the object "c.png", while "a/b/d/e.png" has 4 and yields the
  // folder "d".
  int levels = static_cast<int>(std::count(prefix.begin(), prefix.end(), '/')) + 1;

  // Folders (deeper names, one entry per next segment) come first, then the objects at
  // this level, as the hosted search does.
  const std::string sql =
      "WITH m AS (SELECT * FROM storage.objects WHERE bucket_id = $1 AND name ILIKE $2 ESCAPE '\\'), "
      "u AS ("
      " SELECT DISTINCT m.path_tokens[$3] AS name, NULL::uuid AS id, NULL::timestamptz AS updated_at, "
      "  NULL::timestamptz AS created_at, NULL::timestamptz AS last_accessed_at, NULL::jsonb AS metadata, 0 AS kind "
      " FROM m WHERE array_length(m.path_tokens, 1) > $3 "
      " UNION ALL "
      " SELECT m.path_tokens[$3], m.id, m.updated_at, m.created_at, m.last_accessed_at, m.metadata, 1 "
      " FROM m WHERE array_length(m.path_tokens, 1) = $3) "
      "SELECT json_build_object('name', u.name, 'id', u.id, 'updated_at', u.updated_at, 'created_at', u.created_at, "
      " 'last_accessed_at', u.last_accessed_at, 'metadata', u.metadata)::text FROM u "
      "ORDER BY u.kind, CASE WHEN u.kind = 0 THEN u.name END " +
      order + ", u." + column + " " + order + ", u.name " + order + " LIMIT $4 OFFSET $5";
  json out = json::array();
  auto conn = m_s.restPool.acquire();
  try {
    CallerTx tx(*conn, c, req.method, req.path, true);
    // `search` follows the prefix without a slash of its own, so it matches the start of the names
    // at this level. In the result folders have null dates, so the CASE sorts them by name; for
    // objects the CASE is null throughout and the chosen column decides.
    PgResult r = tx.run(sql, {bucketId, likeEscape(prefix + search) + "%", std::to_string(levels),
                              std::to_string(limit), std::to_string(offset)});
    for (int i = 0; i < r.rows(); ++i) out.push_back(rowJson(r.value(i, 0)));
  } catch (const PgError& e) {
    failFromDatabase(e);
  }
  return Response::json(200, out);
}

// A signed URL is a bearer credential that cannot be withdrawn: it lives one year at most.
constexpr long long kMaxSignedUrlSeconds = 365LL * 24 * 3600;

long long expiresInOf(const json& body) {
  if (!body.is_object() || !body.contains("expiresIn") || body["expiresIn"].is_null())
    fail(400, "InvalidRequest", "body must have required property 'expiresIn'");
  const json& v = body["expiresIn"];
  double e = 0;
  if (v.is_number()) {
    e = v.get<double>();
  } else {
    // The hosted server converts a string of digits, and some clients always send one.
    const std::string text = v.is_string() ? v.get<std::string>() : std::string();
    const bool digits = !text.empty() && text.size() <= 12 &&
                        std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    // With twelve digits at most, std::stod reads the value exactly and cannot go out of range.
    if (!digits) fail(400, "InvalidRequest", "body/expiresIn must be integer");
    e = std::stod(text);
  }
  // Both bounds are tested on the double, before the cast: a value between 1 and 31536000 fits a
  // long long, while a huge number in the body might not.
  if (e < 1) fail(400, "InvalidRequest", "expiresIn must be at least 1");
  if (e > kMaxSignedUrlSeconds)
    fail(400, "InvalidRequest", "expiresIn must be at most " + std::to_string(kMaxSignedUrlSeconds));
  return static_cast<long long>(e);
}

Response StorageService::signOne(Request& req, const std::string& bucketId, const std::string& key) {
  json c = claims(req);
  bucket(bucketId);
  long long expiresIn = expiresInOf(parseBody(req));
  auto conn = m_s.restPool.acquire();
  try {
    CallerTx tx(*conn, c, req.method, req.path, true);
    // Access is decided here: fetchSigned() later serves the object without asking who the caller
    // is, so a link is given only for a row that this caller can read.
    PgResult r = tx.run("SELECT 1 FROM storage.objects WHERE bucket_id = $1 AND name = $2", {bucketId, key});
    if (r.rows() == 0) objectNotFound();
  } catch (const PgError& e) {
    failFromDatabase(e);
  }
  return Response::json(
      200, {{"signedURL", "/object/sign/" + bucketId + "/" + key + "?token=" + signToken(bucketId, key, expiresIn)}});
}

Response StorageService::signMany(Request& req, const std::string& bucketId) {
  json c = claims(req);
  bucket(bucketId);
  json body = parseBody(req);
  long long expiresIn = expiresInOf(body);
  if (!body.contains("paths") || !body["paths"].is_array())
    fail(400, "InvalidRequest", "body must have required property 'paths'");
  json names = json::array();
  for (const auto& p : body["paths"])
    if (p.is_string()) names.push_back(normalizeKey(p.get<std::string>()));
  // One query finds which of the names exist and are readable for the caller. The loop after it
  // then gives one entry per requested path, in the request's order and with repeats kept.
  std::set<std::string> visible;
  auto conn = m_s.restPool.acquire();
  try {
    CallerTx tx(*conn, c, req.method, req.path, true);
    PgResult r = tx.run(
        "SELECT name FROM storage.objects WHERE bucket_id = $1 AND name IN "
        "(SELECT jsonb_array_elements_text($2::jsonb))",
        {bucketId, names.dump()});
    for (int i = 0; i < r.rows(); ++i) visible.insert(r.text(i, 0));
  } catch (const PgError& e) {
    failFromDatabase(e);
  }
  json out = json::array();
  for (const auto& p : body["paths"]) {
    // A path that is not a string becomes empty, fails the key check and gets the error entry, so
    // the answer still lines up with the request. `path` returns the client's own spelling, while
    // the link carries the normalised key.
    std::string raw = p.is_string() ? p.get<std::string>() : std::string();
    std::string key = normalizeKey(raw);
    if (isValidObjectKey(key) && visible.count(key))
      out.push_back(
          {{"error", nullptr},
           {"path", raw},
           {"signedURL", "/object/sign/" + bucketId + "/" + key + "?token=" + signToken(bucketId, key, expiresIn)}});
    else
      out.push_back({{"error", "Either the object does not exist or you do not have access to it"},
                     {"path", raw},
                     {"signedURL", nullptr}});
  }
  return Response::json(200, out);
}

Response StorageService::fetchSigned(Request& req, const std::string& bucketId, const std::string& key) {
  auto token = req.param("token");
  if (!token || token->empty()) fail(400, "InvalidJWT", "jwt must be provided");
  auto v = m_urlJwt.verify(*token);
  if (!v.ok())
    fail(400, "InvalidJWT",
         v.status == Jwt::Status::Expired        ? "jwt expired"
         : v.status == Jwt::Status::BadSignature ? "invalid signature"
                                                 : "jwt malformed");
  // The signature shows that the token was made with this secret, and this comparison that it was
  // made for this object; without it, one link would open every other object.
  if (!v.claims.contains("url") || !v.claims["url"].is_string() ||
      v.claims["url"].get<std::string>() != bucketId + "/" + key)
    fail(400, "InvalidSignature", "Invalid signature");
  // bucket() is not called on this route, so the name is checked here before download() passes it
  // to the file store.
  if (!isValidBucketName(bucketId)) bucketNotFound();
  auto conn = m_s.adminPool.acquire();
  // The row is read anew on each fetch, so a link to a deleted object ends in a 404 even before it
  // expires.
  PgResult r = conn->run(
      "SELECT coalesce(metadata, 'null')::text FROM storage.objects "
      "WHERE bucket_id = $1 AND name = $2",
      {bucketId, key});
  if (r.rows() == 0) objectNotFound();
  return download(req, bucketId, key, parseJsonOr(r.value(0, 0)));
}

StorageService::Transfer StorageService::transferOf(const Request& req) {
  json body = parseBody(req);
  std::string fromBucket = stringField(body, "bucketId");
  std::string toBucket = stringField(body, "destinationBucket", false);
  if (toBucket.empty()) toBucket = fromBucket;
  std::string from = normalizeKey(stringField(body, "sourceKey"));
  std::string to = normalizeKey(stringField(body, "destinationKey"));
  for (const auto& k : {from, to})
    if (!isValidObjectKey(k)) fail(400, "InvalidKey", "Invalid key: " + k);
  // Called for the not-found exception; the second lookup is left out when it would repeat the
  // first.
  bucket(fromBucket);
  if (toBucket != fromBucket) bucket(toBucket);
  return {fromBucket, from, toBucket, to};
}

Response StorageService::moveObject(Request& req) {
  json c = claims(req);
  auto [fromBucket, from, toBucket, to] = transferOf(req);
  // A move onto itself is answered at once, before a row or a file is touched.
  if (from == to && fromBucket == toBucket) return Response::json(200, {{"message", "Successfully moved"}});
  refuseFolderClash(toBucket, to);
  auto conn = m_s.restPool.acquire();
  try {
    CallerTx tx(*conn, c, req.method, req.path, false);
    PgResult r = tx.run(
        "UPDATE storage.objects SET bucket_id = $3, name = $4, updated_at = now() "
        "WHERE bucket_id = $1 AND name = $2 RETURNING id",
        {fromBucket, from, toBucket, to});
    if (r.rows() == 0) objectNotFound();
    // The file moves while the row change is still uncommitted: if the move fails, fail() throws
    // and commit() is not reached. If the commit fails, the inner catch moves the file back and
    // rethrows for failFromDatabase().
    if (!m_files.move(fromBucket, from, toBucket, to)) fail(500, "internal", "The object could not be moved");
    try {
      tx.commit();
    } catch (const PgError&) {
      m_files.move(toBucket, to, fromBucket, from);
      throw;
    }
  } catch (const PgError& e) {
    failFromDatabase(e);
  }
  return Response::json(200, {{"message", "Successfully moved"}});
}

Response StorageService::copyObject(Request& req) {
  json c = claims(req);
  auto [fromBucket, from, toBucket, to] = transferOf(req);
  bool upsert = toLower(req.header("x-upsert")) == "true";
  std::string sub = c.contains("sub") && c["sub"].is_string() ? c["sub"].get<std::string>() : std::string();
  // The copy belongs to the caller, not to the owner of the source.
  std::optional<std::string> owner = looksLikeUuid(sub) ? std::optional<std::string>(sub) : std::nullopt;
  std::optional<std::string> ownerId = sub.empty() ? std::nullopt : std::optional<std::string>(sub);
  std::string id = uuidV4();
  std::lock_guard keyLock(m_keyLocks.of(toBucket, to));
  refuseFolderClash(toBucket, to);
  auto conn = m_s.restPool.acquire();
  try {
    CallerTx tx(*conn, c, req.method, req.path, false);
    // Read with the caller's claims, so a source that the caller cannot see is not found. Both
    // metadata columns are passed on unchanged, so the copy keeps the source's eTag, type and
    // cache settings.
    PgResult src = tx.run(
        "SELECT metadata::text, user_metadata::text FROM storage.objects "
        "WHERE bucket_id = $1 AND name = $2",
        {fromBucket, from});
    if (src.rows() == 0) objectNotFound();
    auto source = m_files.openObject(fromBucket, from);
    if (!source) objectNotFound();
    // The bytes are staged before the insert, as in upload(), so a copy that fails here ends
    // before a row is written.
    FileStore::Writer copy = m_files.open();
    if (!source->copyTo(copy)) fail(500, "internal", "The object could not be copied");
    FileStore::Staged staged = copy.finish();
    std::string sql =
        "INSERT INTO storage.objects (id, bucket_id, name, owner, owner_id, metadata, user_metadata, version) "
        "VALUES ($1::uuid, $2, $3, $4::uuid, $5, $6::jsonb, $7::jsonb, $8)";
    if (upsert)
      sql +=
          " ON CONFLICT (bucket_id, name) DO UPDATE SET owner = EXCLUDED.owner, owner_id = EXCLUDED.owner_id, "
          "metadata = EXCLUDED.metadata, user_metadata = EXCLUDED.user_metadata, "
          "version = EXCLUDED.version, updated_at = now() RETURNING id";
    PgResult r = tx.run(sql, {id, toBucket, to, owner, ownerId, src.optText(0, 0), src.optText(0, 1), uuidV4()});
    // RETURNING is part of the statement only with upsert. Without it the new id stands, and an
    // existing destination raises 23505.
    if (upsert && r.rows() == 1) id = r.text(0, 0);
    tx.commit();
    placeCommitted(staged, toBucket, to, id, upsert);
  } catch (const PgError& e) {
    failFromDatabase(e);
  }
  return Response::json(200, {{"Id", id}, {"Key", toBucket + "/" + to}});
}

// ---------------------------------------------------------------- buckets

Response StorageService::buckets(Request& req, const std::string& rest) {
  json c = claims(req);
  std::vector<std::string> parts;
  // Empty pieces are dropped, so "/pics/" gives one part and "/pics/empty" two. The branches below
  // choose by that count and the method, and a pair that none of them takes reaches the 404 at the
  // end.
  for (auto& p : split(rest, '/'))
    if (!p.empty()) parts.push_back(p);
  const std::string& m = req.method;
  const std::string select = std::string("SELECT ") + kBucketRowJson + " FROM storage.buckets b";
  auto conn = m_s.restPool.acquire();
  try {
    if (parts.empty() && m == "GET") {
      CallerTx tx(*conn, c, m, req.path, true);
      PgResult r = tx.run(select + " ORDER BY b.name");
      json out = json::array();
      for (int i = 0; i < r.rows(); ++i) out.push_back(rowJson(r.value(i, 0)));
      return Response::json(200, out);
    }
    if (parts.empty() && m == "POST") {
      json body = parseBody(req);
      std::string name = stringField(body, "name");
      // The id defaults to the name. Both are checked below, and it is the id that objects refer
      // to and that the file store is given.
      std::string id = body.contains("id") && body["id"].is_string() ? body["id"].get<std::string>() : name;
      if (!isValidBucketName(id) || !isValidBucketName(name)) fail(400, "Invalid Input", "Bucket name invalid");
      std::optional<std::string> limit;
      if (body.contains("file_size_limit") && !body["file_size_limit"].is_null()) {
        const json& l = body["file_size_limit"];
        // An explicit null is the same as no limit; a negative number, a fraction or a string is
        // refused.
        if (l.is_number_integer() && l.get<long long>() >= 0) limit = std::to_string(l.get<long long>());
        else fail(400, "Invalid Input", "file_size_limit must be a number of bytes");
      }
      // The list is sent as JSON text and turned into an SQL array by array_agg. A null parameter
      // or an empty list gives no rows, for which array_agg returns null, and mimeAllowed() takes
      // that as no restriction.
      std::optional<std::string> mimes;
      if (body.contains("allowed_mime_types") && body["allowed_mime_types"].is_array())
        mimes = body["allowed_mime_types"].dump();
      std::string sub = c.contains("sub") && c["sub"].is_string() ? c["sub"].get<std::string>() : "";
      CallerTx tx(*conn, c, m, req.path, false);
      tx.run(
          "INSERT INTO storage.buckets (id, name, owner, owner_id, public, file_size_limit, allowed_mime_types) "
          "VALUES ($1, $2, $3::uuid, $4, $5::boolean, $6::bigint, "
          "(SELECT array_agg(x) FROM jsonb_array_elements_text($7::jsonb) x))",
          {id, name, looksLikeUuid(sub) ? std::optional<std::string>(sub) : std::nullopt,
           sub.empty() ? std::nullopt : std::optional<std::string>(sub), body.value("public", false) ? "true" : "false",
           limit, mimes});
      tx.commit();
      return Response::json(200, {{"name", id}});
    }
    if (parts.size() == 1 && m == "GET") {
      CallerTx tx(*conn, c, m, req.path, true);
      PgResult r = tx.run(select + " WHERE b.id = $1", {parts[0]});
      if (r.rows() == 0) bucketNotFound();
      return Response::json(200, rowJson(r.value(0, 0)));
    }
    if (parts.size() == 1 && m == "PUT") {
      json body = parseBody(req);
      std::optional<std::string> limit;
      if (body.contains("file_size_limit") && body["file_size_limit"].is_number_integer())
        limit = std::to_string(body["file_size_limit"].get<long long>());
      std::optional<std::string> mimes;
      if (body.contains("allowed_mime_types") && body["allowed_mime_types"].is_array())
        mimes = body["allowed_mime_types"].dump();
      CallerTx tx(*conn, c, m, req.path, false);
      // All three settings are written each time: one that the body leaves out becomes false or
      // null and does not keep its old value.
      PgResult r = tx.run(
          "UPDATE storage.buckets SET public = $2::boolean, file_size_limit = $3::bigint, "
          "allowed_mime_types = (SELECT array_agg(x) FROM jsonb_array_elements_text($4::jsonb) x), "
          "updated_at = now() WHERE id = $1 RETURNING id",
          {parts[0], body.value("public", false) ? "true" : "false", limit, mimes});
      if (r.rows() == 0) bucketNotFound();
      tx.commit();
      return Response::json(200, {{"message", "Successfully updated"}});
    }
    if (parts.size() == 1 && m == "DELETE") {
      CallerTx tx(*conn, c, m, req.path, false);
      PgResult used = tx.run("SELECT 1 FROM storage.objects WHERE bucket_id = $1 LIMIT 1", {parts[0]});
      // Nothing has been deleted at this point, so the refusal leaves the bucket as it was.
      if (used.rows() > 0) fail(409, "InvalidRequest", "The bucket you tried to delete is not empty");
      PgResult r = tx.run("DELETE FROM storage.buckets WHERE id = $1 RETURNING id", {parts[0]});
      if (r.rows() == 0) bucketNotFound();
      tx.commit();
      // parts[0] comes straight from the path on this branch, so it is validated before it names a
      // folder to delete. The folder goes only once the row's deletion has committed.
      if (isValidBucketName(parts[0])) m_files.removeBucket(parts[0]);
      return Response::json(200, {{"message", "Successfully deleted"}});
    }
    if (parts.size() == 2 && parts[1] == "empty" && m == "POST") {
      // Checks that the bucket exists and that its name is valid, since the file store is given
      // that name below.
      bucket(parts[0]);
      CallerTx tx(*conn, c, m, req.path, false);
      PgResult r = tx.run("DELETE FROM storage.objects WHERE bucket_id = $1 RETURNING name", {parts[0]});
      tx.commit();
      // Files go after the commit, and only for rows that were deleted. A stored name is checked
      // again because it becomes a path on disk.
      for (int i = 0; i < r.rows(); ++i)
        if (isValidObjectKey(r.text(i, 0))) m_files.remove(parts[0], r.text(i, 0));
      return Response::json(200, {{"message", "Successfully emptied"}});
    }
  } catch (const PgError& e) {
    failFromDatabase(e);
  }
  fail(404, "not_found", "Route not found");
}

}  // namespace

namespace {
// Whether handle() takes this request for upload(): POST or PUT of /object/<bucket>/<key>
// outside the named object routes.
bool isStreamedUpload(const HttpRequest& header, std::string_view subpath) {
  // Has to agree with handle(): a route added there ahead of "/object" belongs in the list below
  // as well, or its body would go to an UploadSink.
  if (header.method() != http::verb::post && header.method() != http::verb::put) return false;
  constexpr std::string_view object = "/object/";
  if (subpath.rfind(object, 0) != 0) return false;
  // For "publicity/a.png" the name "public" matches as a prefix, but the next character is 'i' and
  // not '/', so this is a bucket and its upload is streamed. "public/a.png" is not streamed.
  std::string_view rest = subpath.substr(object.size());
  for (std::string_view named : {"public", "sign", "list", "move", "copy", "info", "authenticated"})
    if (rest.rfind(named, 0) == 0 && (rest.size() == named.size() || rest[named.size()] == '/')) return false;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // A slash must remain after the bucket, as a bucket alone is not the target of an upload.
  return rest.find('/') != std::string_view::npos;
}
}  // namespace

void registerStorageRoutes(Router& router, Services& services) {
  // Both lambdas share ownership of the service, so it lives as long as the router keeps either of
  // them. It holds `services` by reference, so that object must outlive them.
  auto service = std::make_shared<StorageService>(services);
  auto handler = [service](Request& req) { return service->handle(req); };
  RouteOptions streamUploads;
  streamUploads.streamBody = [service](const HttpRequest& header,
                                       std::string_view subpath) -> std::shared_ptr<BodySink> {
    // Without a sink the body is read into memory, which is where parseBody() looks for it.
    if (!isStreamedUpload(header, subpath)) return nullptr;
    const auto contentType = header[http::field::content_type];
    try {
      return std::make_shared<UploadSink>(service->files().open(),
                                          multipartBoundary(std::string_view(contentType.data(), contentType.size())));
    } catch (const std::exception&) {
      return nullptr;  // read into memory; the upload reports the disk's failure itself
    }
  };
  // Only this registration streams bodies; the two below serve downloads and link signing and take
  // no uploads.
  router.add("/storage/v1", handler, streamUploads);
  // Reached by plain links: public objects and signed URLs carry no key.
  router.add("/storage/v1/object/public", handler, RouteOptions{false});
  router.add("/storage/v1/object/sign", handler, RouteOptions{false});
}

}  // namespace lb::storage
