#include "feed.h"

#include "../json_guard.h"
#include "realtime_sql.h"
#include "util.h"

#include <algorithm>
#include <iostream>

namespace lb::realtime {

using json = nlohmann::json;

void installChangeTriggers(PgPool& adminPool, const std::string& restUser) {
  auto conn = adminPool.acquire();
  conn->ensureConnected();
  const std::string login = quoteIdent(restUser);
  const std::string script =
      std::string(
          "BEGIN; SET LOCAL client_min_messages = warning; "
          "SELECT pg_advisory_xact_lock(hashtext('localbase_realtime'));\n") +
      kRealtimeSql + "\n;GRANT USAGE ON SCHEMA localbase TO " + login +
      ";\nGRANT EXECUTE ON FUNCTION localbase.realtime_visible_to(jsonb, text[], int[], text[], text[], text[]) TO " +
      login + ";\nCOMMIT;";
  PgResult r(PQexec(conn->raw(), script.c_str()));
  if (!r.ok()) {
    std::string msg = r.errorMessage();
    conn->resetTransaction();
    throw std::runtime_error("realtime: installing the change triggers failed: " + msg);
  }
}

Feed::Feed(const Services& services, Hub& hub)
    : m_listenInfo(services.adminPool.conninfo()),
      m_hub(hub),
      m_admin(services.adminPool.conninfo()),
      m_rest(services.restPool.conninfo()) {}

Feed::~Feed() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void Feed::start(std::chrono::milliseconds wait) {
  std::future<void> listening = m_listening.get_future();
  m_thread = std::thread([this] { run(); });
  if (listening.wait_for(wait) != std::future_status::ready)
    std::cerr << "localbase: realtime is not listening yet; changes before it does are not delivered\n";
}

void Feed::run() {
  auto lastCleanup = std::chrono::steady_clock::now();
  listenLoop(
      m_listenInfo, "localbase_realtime", std::chrono::seconds(1), m_stop,
      [this](PGconn*) {
        if (m_listeningSignalled) return;
        m_listeningSignalled = true;
        m_listening.set_value();
      },
      [this, &lastCleanup](PGconn* c, const std::vector<std::string>& payloads) {
        for (const auto& payload : payloads) {
          try {
            deliver(payload);
          } catch (const std::exception& e) {
            std::cerr << "localbase: realtime delivery failed: " << e.what() << "\n";
          }
        }
        if (std::chrono::steady_clock::now() - lastCleanup > std::chrono::seconds(60)) {
          lastCleanup = std::chrono::steady_clock::now();
          // Parked changes stay a while for every server listening on the database.
          PQclear(PQexec(c, "DELETE FROM localbase.realtime_outbox WHERE created_at < now() - interval '5 minutes'"));
        }
      });
}

void Feed::deliver(const std::string& payload) {
  // After a database restart the first use of these would fail and lose the change.
  m_admin.dropIfClosedByServer();
  m_rest.dropIfClosedByServer();
  // A jsonb column may nest as deep as PostgreSQL lets it (thousands of levels): such a
  // column is left out of the event rather than walked.
  std::set<std::string> cut;
  std::string text;
  json j = parseRowsPruned(payload, kMaxRowDepth, cut);
  if (j.is_object() && j.contains("ref") && j["ref"].is_number_integer()) {
    PgResult r = m_admin.run("SELECT payload FROM localbase.realtime_outbox WHERE id = $1",
                             {std::to_string(j["ref"].get<long long>())});
    if (r.rows() == 0) return;
    cut.clear();
    text = r.text(0, 0);
    j = parseRowsPruned(text, kMaxRowDepth, cut);
  } else if (!cut.empty()) {
    text = payload;
  }
  if (!j.is_object()) return;
  Change c;
  if (!cut.empty()) {
    c.cut = true;
    c.rawPayload = std::move(text);
    for (const std::string& path : cut) {
      const std::size_t dot = path.find('.');
      const std::string part = path.substr(0, dot), column = path.substr(dot + 1);
      if (j.contains(part) && j[part].is_object()) j[part].erase(column);
    }
  }
  c.schema = j.value("schema", "");
  c.table = j.value("table", "");
  c.type = j.value("type", "");
  c.commitTimestamp = j.value("commit_timestamp", "");
  if (j.contains("key") && j["key"].is_array())
    for (const auto& k : j["key"])
      if (k.is_string()) c.key.push_back(k.get<std::string>());
  c.record = j.contains("record") ? j["record"] : json(nullptr);
  c.old = j.contains("old_record") ? j["old_record"] : json(nullptr);
  dispatch(c);
}

const json& Feed::columnsOf(const Change& change) {
  const std::string name = change.schema + "." + change.table;
  const json& row = change.type == "DELETE" ? change.old : change.record;
  auto it = m_columns.find(name);
  if (it == m_columns.end() || (row.is_object() && it->second.size() != row.size())) {
    PgResult r = m_admin.run(
        "SELECT a.attname, t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
        "WHERE a.attrelid = (quote_ident($1) || '.' || quote_ident($2))::regclass AND a.attnum > 0 "
        "AND NOT a.attisdropped ORDER BY a.attnum",
        {change.schema, change.table});
    json cols = json::array();
    for (int i = 0; i < r.rows(); ++i) cols.push_back({{"name", r.text(i, 0)}, {"type", r.text(i, 1)}});
    it = m_columns.insert_or_assign(name, std::move(cols)).first;
  }
  return it->second;
}

namespace {
// What the row condition of a table for any role is made of: the table's owner, row-level
// security flags and grants, its policies, the roles and who is member of whom. Equal
// fingerprints mean the conditions read before still hold; $1 is the table.
constexpr const char* kPolicyFingerprintSql =
    "SELECT md5(concat_ws('|', "
    "(SELECT concat_ws(',', c.relowner, c.relrowsecurity, c.relforcerowsecurity, c.relacl::text) "
    "FROM pg_catalog.pg_class c WHERE c.oid = $1::regclass), "
    "(SELECT string_agg(concat_ws(',', p.oid, p.polcmd, p.polpermissive, p.polroles::text, p.polqual::text), ';' "
    "ORDER BY p.oid) FROM pg_catalog.pg_policy p WHERE p.polrelid = $1::regclass), "
    "(SELECT string_agg(concat_ws(',', r.oid, r.rolname, r.rolinherit, r.rolbypassrls), ';' ORDER BY r.oid) "
    "FROM pg_catalog.pg_roles r), "
    "(SELECT string_agg(concat_ws(',', m.roleid, m.member), ';' ORDER BY m.roleid, m.member) "
    "FROM pg_catalog.pg_auth_members m)))";

std::string roleOf(const json& c) {
  return c.contains("role") && c["role"].is_string() ? c["role"].get<std::string>() : std::string("anon");
}
}  // namespace

// Reads the row condition of every role of `roles` on the change's table, with the
// fingerprint it holds for; a role the database does not know gets none (nobody of it sees
// anything), and so does every role when the table is gone.
Feed::Conditions Feed::readConditions(const Change& change, const std::vector<std::string>& roles) {
  const std::string rel = quoteIdent(change.schema) + "." + quoteIdent(change.table);
  Conditions out;
  try {
    auto r = m_admin.pipeline({{kPolicyFingerprintSql, {rel}},
                               {"SELECT r.rolname, localbase.realtime_predicate($1::regclass, r.rolname) "
                                "FROM pg_catalog.pg_roles r WHERE r.rolname = ANY($2::text[])",
                                {rel, textArrayLiteral(roles)}}});
    if (!r[0].ok() || !r[1].ok()) return out;
    out.fingerprint = r[0].text(0, 0);
    for (const std::string& role : roles) out.selectOfRole.emplace(role, std::nullopt);
    for (int i = 0; i < r[1].rows(); ++i)
      if (!r[1].isNull(i, 1))
        out.selectOfRole[r[1].text(i, 0)] = "SELECT EXISTS (SELECT 1 FROM jsonb_populate_record(NULL::" + rel +
                                            ", $1::jsonb) AS " + quoteIdent(change.table) + " WHERE " +
                                            r[1].text(i, 1) + ")";
  } catch (const std::exception&) {
    m_admin.resetTransaction();
  }
  return out;
}

// One round trip and one statement for a change, whatever the number of subscribers: a
// pipeline that checks the table's policies are those the kept row conditions were read
// from, then has localbase.realtime_visible_to run each distinct token's check as that
// token's role and claims, each check a statement of its own. The conditions are read
// again (a second round trip) only when the table's policies, grants or roles changed, so
// new ones apply from the next change on. Each check judges the row image the change
// carries, so the table's SELECT policies decide as of the change, whatever happened to
// the row since.
std::vector<bool> Feed::visibleTo(const Change& change, const std::vector<const json*>& claims) {
  std::vector<bool> out(claims.size(), false);
  // A deletion is judged on the row as it was: whoever could not read it learns nothing of it.
  const json& row = change.type == "DELETE" ? change.old : change.record;
  if (!row.is_object()) return out;
  const std::string rel = quoteIdent(change.schema) + "." + quoteIdent(change.table);
  PgParams rowImage{row.dump(-1, ' ', false, json::error_handler_t::replace)};
  if (change.cut) {
    // The policies judge the whole row, deep columns included: the database takes it out
    // of the change as sent, without this side walking it.
    try {
      PgResult r = m_admin.run("SELECT ($1::jsonb -> $2)::text",
                               {change.rawPayload, change.type == "DELETE" ? "old_record" : "record"});
      rowImage = {r.optText(0, 0)};
    } catch (const PgError&) {
      return out;
    }
  }
  std::vector<std::string> roles;
  for (const json* c : claims) {
    const std::string role = roleOf(*c);
    if (std::find(roles.begin(), roles.end(), role) == roles.end()) roles.push_back(role);
  }
  Conditions& kept = m_conditions[rel];
  const bool knowsAll =
      std::all_of(roles.begin(), roles.end(), [&](const std::string& r) { return kept.selectOfRole.count(r) > 0; });
  // Read again, the roles known before included: changes for different roles then do not
  // take turns evicting each other's conditions.
  for (const auto& [role, select] : kept.selectOfRole)
    if (std::find(roles.begin(), roles.end(), role) == roles.end()) roles.push_back(role);
  // New conditions replace the kept ones; checks no one uses any more are let go.
  auto reread = [&] {
    Conditions fresh = readConditions(change, roles);
    for (const auto& [role, select] : kept.selectOfRole) {
      if (!select) continue;
      const bool used = std::any_of(fresh.selectOfRole.begin(), fresh.selectOfRole.end(),
                                    [&](const auto& f) { return f.second == select; });
      if (!used) m_staleChecks.push_back(*select);
    }
    kept = std::move(fresh);
  };
  if (kept.fingerprint.empty() || !knowsAll) reread();

  for (int attempt = 0; attempt < 2; ++attempt) {
    if (kept.fingerprint.empty()) return out;  // the table is gone meanwhile: nobody sees the change
    // The distinct checks (one per role that may read the table), and for each token with
    // one: its check, role and claims.
    std::vector<std::string> checks, checkRoles, checkClaims;
    std::string checkOf = "{";
    std::vector<std::size_t> checked;
    for (std::size_t i = 0; i < claims.size(); ++i) {
      const std::string role = roleOf(*claims[i]);
      const std::optional<std::string>& select = kept.selectOfRole.at(role);
      if (!select) continue;
      auto at = std::find(checks.begin(), checks.end(), *select);
      if (at == checks.end()) at = checks.insert(checks.end(), *select);
      if (!checked.empty()) checkOf += ',';
      checkOf += std::to_string(at - checks.begin() + 1);
      checkRoles.push_back(role);
      checkClaims.push_back(claims[i]->dump());
      checked.push_back(i);
    }
    checkOf += '}';
    // Without a token to check, the policies are still checked: a role that could not
    // read the table may have been given the right since.
    std::vector<PgStatement> batch{{"BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY", {}},
                                   {kPolicyFingerprintSql, {rel}}};
    if (!checked.empty())
      batch.push_back({"SELECT localbase.realtime_visible_to($1::jsonb, $2::text[], $3::int[], $4::text[], "
                       "$5::text[], $6::text[])::text",
                       {rowImage[0], textArrayLiteral(checks), checkOf, textArrayLiteral(checkRoles),
                        textArrayLiteral(checkClaims), textArrayLiteral(m_staleChecks)}});
    batch.push_back({"ROLLBACK", {}});
    bool failed = false;
    try {
      auto results = m_rest.pipeline(batch);
      if (!results[1].ok() || results[1].text(0, 0) != kept.fingerprint) {
        // The policies changed since they were read: read them again and check anew.
        m_rest.resetTransaction();
        reread();
        continue;
      }
      if (checked.empty()) return out;
      // "{t,f,...}": one answer per token checked, in order.
      const PgResult& r = results[2];
      const std::string_view seen = r.ok() && r.rows() == 1 ? r.value(0, 0) : std::string_view();
      if (seen.size() != checked.size() * 2 + 1) {
        failed = true;
      } else {
        m_staleChecks.clear();
        for (std::size_t n = 0; n < checked.size(); ++n) out[checked[n]] = seen[1 + n * 2] == 't';
      }
    } catch (const std::exception&) {
      failed = true;
    }
    if (!failed) return out;
    // The batch itself failed (a time-out, the connection): check the tokens one by one,
    // a failure meaning "not visible".
    m_rest.resetTransaction();
    auto setClaims = [](const json& c) {
      return PgStatement{
          "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
          "set_config('search_path', 'public, extensions', true)",
          {roleOf(c), c.dump()}};
    };
    for (std::size_t i : checked) {
      try {
        auto results = m_rest.pipeline({{"BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY", {}},
                                        setClaims(*claims[i]),
                                        {*kept.selectOfRole.at(roleOf(*claims[i])), rowImage},
                                        {"ROLLBACK", {}}});
        out[i] = results[2].ok() && results[2].rows() > 0 && results[2].text(0, 0) == "t";
      } catch (const PgUnavailable&) {
        out[i] = false;
      }
      m_rest.resetTransaction();
    }
    return out;
  }
  return out;
}

void Feed::dispatch(const Change& change) {
  struct Target {
    std::shared_ptr<const Channel> channel;
    std::shared_ptr<ChannelSink> sink;
    std::vector<long long> ids;
  };
  std::vector<Target> targets;
  const long long now = unixNow();
  for (auto& ch : m_hub.candidates(change.table)) {
    auto sink = ch->sink.lock();
    if (!sink) continue;
    if (ch->exp != 0 && ch->exp < now) {
      sink->expire(ch->topic, ch->joinRef);
      continue;
    }
    auto ids = matchingIds(ch->bindings, change);
    if (!ids.empty()) targets.push_back({ch, std::move(sink), std::move(ids)});
  }
  if (targets.empty()) return;

  // Every change reaches only tokens whose SELECT policies admit the row (the old one for a
  // deletion): bindings' filters read the row, so an unchecked event would leak its values.
  std::vector<bool> allowed(targets.size(), true);
  {
    std::map<std::string, std::size_t> groupOf;
    std::vector<const json*> groups;
    std::vector<std::size_t> targetGroup(targets.size(), SIZE_MAX);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (targets[i].channel->role == "service_role") continue;
      std::string k = targets[i].channel->claims.dump();
      auto [it, inserted] = groupOf.emplace(k, groups.size());
      if (inserted) groups.push_back(&targets[i].channel->claims);
      targetGroup[i] = it->second;
    }
    if (!groups.empty()) {
      std::vector<bool> visible = visibleTo(change, groups);
      for (std::size_t i = 0; i < targets.size(); ++i)
        if (targetGroup[i] != SIZE_MAX) allowed[i] = visible[targetGroup[i]];
    }
  }

  json data = {{"schema", change.schema}, {"table", change.table},        {"commit_timestamp", change.commitTimestamp},
               {"type", change.type},     {"columns", columnsOf(change)}, {"errors", nullptr}};
  if (change.cut) data["errors"] = json::array({"Error 413: Payload Too Large"});
  if (change.type != "DELETE") data["record"] = change.record;
  if (change.type != "INSERT") {
    json key = json::object();
    for (const auto& k : change.key)
      if (change.old.is_object() && change.old.contains(k)) key[k] = change.old[k];
    data["old_record"] = key;
  }
  const std::string dataText = data.dump(-1, ' ', false, json::error_handler_t::replace);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (!allowed[i]) continue;
    const Target& t = targets[i];
    std::string payload = "{\"ids\":" + json(t.ids).dump() + ",\"data\":" + dataText + "}";
    t.sink->send(encodeRaw(t.channel->joinRef, nullptr, t.channel->topic, "postgres_changes", payload, t.sink->vsn()));
  }
}

}  // namespace lb::realtime
