// Many subscribers of one table, each with other rights, get exactly the rows their own
// token may SELECT: row-level security decides per subscriber although the server checks a
// change for all of them at once. Rights come from a membership table (itself under
// row-level security), from claims, from a restrictive policy and from the role; a policy
// that fails for one token hides the row from that token only.
#include "server_harness.h"

#include <QTest>
#include <QThread>

#include <chrono>
#include <set>

using namespace lbtest;
using json = nlohmann::json;

namespace {

// Pairs each token with the row tags it should receive, joins one socket per token, writes the
// rows once and then reads each socket up to a closing row. Tokens and sockets are matched by
// index, so the token list must be complete before the first socket opens. The server is started
// once in the setup and shared by the slots through m_server.
struct Subscriber {
  std::string name;
  json claims;  // null: the public key alone
  std::set<std::string> expected;
};

// Pads n to twelve digits so the text is a well-formed UUID: userId(7) ends in 000000000007. The
// 36 characters and the terminator fit the buffer. Generated members use 0 to 23 and the special
// tokens 900 to 903, so the latter have no membership row.
std::string userId(int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", n);
  return buf;
}

// Formats a set for failure messages: a1 and b1 give {a1,b1}, an empty set gives {}. A length
// above 1 means that something already follows the brace, so a comma is due.
std::string listed(const std::set<std::string>& tags) {
  std::string out = "{";
  for (const std::string& t : tags) out += (out.size() > 1 ? "," : "") + t;
  return out + "}";
}

}  // namespace

class TstLocalbaseRealtimeRights : public QObject {
  Q_OBJECT

  std::unique_ptr<Server> m_server;

 private slots:
  // QtTest runs this before the test slots; a skip or a failure here keeps them from running.
  void initTestCase() {
    const std::string admin = qEnvironmentVariable("LOCALBASE_PG_ADMIN").toStdString();
    if (admin.empty()) QSKIP("LOCALBASE_PG_ADMIN is not set: run through scripts/test");
    m_server = std::make_unique<Server>(admin);
    QVERIFY(m_server->start());
    // Permissive policies are joined with OR, and the restrictive one must hold as well: a secret
    // row needs both a reason to be seen and the clearance. The CASE confines the division to the
    // row 'boom', where divisor 0 raises an error, divisor 1 matches, and a missing divisor gives
    // null, which is no match.
    sql(m_server->db(), R"SQL(
CREATE TABLE public.rights_members (ws text NOT NULL, user_id uuid NOT NULL, PRIMARY KEY (ws, user_id));
ALTER TABLE public.rights_members ENABLE ROW LEVEL SECURITY;
CREATE POLICY own ON public.rights_members FOR SELECT TO authenticated USING (user_id = auth.uid());
GRANT SELECT ON public.rights_members TO authenticated;

CREATE TABLE public.rights_rows (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, ws text NOT NULL,
                                 secret boolean NOT NULL DEFAULT false, tag text NOT NULL);
ALTER TABLE public.rights_rows ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public.rights_rows TO anon, authenticated;
CREATE POLICY members ON public.rights_rows FOR SELECT TO authenticated
  USING (ws IN (SELECT m.ws FROM public.rights_members m WHERE m.user_id = auth.uid()));
CREATE POLICY auditors ON public.rights_rows FOR SELECT TO authenticated
  USING ((auth.jwt() ->> 'user_role') = 'auditor');
CREATE POLICY clearance ON public.rights_rows AS RESTRICTIVE FOR SELECT TO authenticated
  USING (NOT secret OR (auth.jwt() ->> 'clearance') = 'high');
CREATE POLICY fragile ON public.rights_rows FOR SELECT TO authenticated
  USING (CASE WHEN ws = 'boom' THEN 1 / ((auth.jwt() ->> 'divisor')::int) = 1 ELSE false END);
CREATE POLICY public_rows ON public.rights_rows FOR SELECT TO anon USING (ws = 'public');
CREATE POLICY the_end ON public.rights_rows FOR SELECT TO anon, authenticated USING (ws = 'end');
ALTER PUBLICATION supabase_realtime ADD TABLE public.rights_rows;)SQL");
  }

  // Also runs after a skipped setup, when m_server is still null and the reset has no effect.
  void cleanupTestCase() { m_server.reset(); }

  void eachSubscriberGetsWhatItsTokenMaySelect() {
    // Generated members: k % 4 picks the workspaces (a, b, both, none), k % 3 == 0 the
    // clearance for secret rows.
    std::vector<Subscriber> subs;
    std::string members;
    // 24 members cover the twelve combinations of k % 4 and k % 3 twice. Member 2 is in both
    // workspaces without clearance and expects a1, b1 and a1-moved; member 6 is in both with
    // clearance and expects a-secret too.
    for (int k = 0; k < 24; ++k) {
      const std::string id = userId(k);
      const bool a = k % 4 == 0 || k % 4 == 2, b = k % 4 == 1 || k % 4 == 2, high = k % 3 == 0;
      if (a) members += "('ws-a','" + id + "'),";
      if (b) members += "('ws-b','" + id + "'),";
      json claims = {{"sub", id}, {"role", "authenticated"}, {"aud", "authenticated"}};
      if (high) claims["clearance"] = "high";
      std::set<std::string> expected;
      if (a) expected.insert("a1");
      if (a && high) expected.insert("a-secret");
      // The update moves a1 into ws-b, so its new version belongs to members of b, and members of
      // a alone must not get it.
      if (b) expected.insert({"b1", "a1-moved"});
      subs.push_back({"member " + std::to_string(k), claims, expected});
    }
    // Drops the comma after the last tuple, which SQL would reject. The text cannot be empty,
    // since k = 0 already adds a row.
    members.pop_back();
    sql(m_server->db(), "INSERT INTO public.rights_members VALUES " + members);

    // Interleaved with the members: tokens whose rights come from claims or the role.
    auto insertAt = [&](std::size_t at, Subscriber s) { subs.insert(subs.begin() + static_cast<long>(at), s); };
    // Expects none of the compared rows, yet still has to receive "end": the failing check may
    // cost it the row 'boom' but not the rest of the stream.
    insertAt(1, {"divisor 0 (its check fails)",
                 {{"sub", userId(900)}, {"role", "authenticated"}, {"divisor", "0"}},
                 {}});
    insertAt(3, {"divisor 1", {{"sub", userId(901)}, {"role", "authenticated"}, {"divisor", "1"}}, {"boom"}});
    insertAt(5, {"auditor",
                 {{"sub", userId(902)}, {"role", "authenticated"}, {"user_role", "auditor"}},
                 {"a1", "b1", "c1", "public", "boom", "a1-moved"}});
    insertAt(7, {"auditor with clearance",
                 {{"sub", userId(903)}, {"role", "authenticated"}, {"user_role", "auditor"}, {"clearance", "high"}},
                 {"a1", "b1", "a-secret", "c1", "public", "boom", "a1-moved"}});
    insertAt(9, {"public key only", nullptr, {"public"}});
    insertAt(11, {"anon token", {{"role", "anon"}}, {"public"}});
    // No policy names this role, so the full list holds only if row-level security does not apply
    // to it.
    insertAt(13, {"service role", {{"role", "service_role"}}, {"a1", "b1", "a-secret", "c1", "public", "boom", "a1-moved"}});
    // The same claims on a second socket get what the first does.
    for (const Subscriber& s : std::vector<Subscriber>(subs))
      if (s.name == "member 2") subs.push_back({"member 2 again", s.claims, s.expected});

    std::vector<std::unique_ptr<RealtimeSocket>> sockets;
    for (const Subscriber& s : subs) {
      sockets.push_back(std::make_unique<RealtimeSocket>(m_server->port(), m_server->anonKey()));
      QVERIFY(sockets.back()->connected());
      const json config = {
          {"postgres_changes", json::array({{{"event", "*"}, {"schema", "public"}, {"table", "rights_rows"}}})}};
      auto reply = sockets.back()->join("realtime:rights", config,
                                        s.claims.is_null() ? std::string() : m_server->token(s.claims));
      QVERIFY2(reply && (*reply)["payload"].value("status", "") == "ok", s.name.c_str());
    }

    // Runs only after every join was answered with ok, so no subscriber can miss an early row.
    sql(m_server->db(), R"SQL(
INSERT INTO public.rights_rows (ws, tag) VALUES ('ws-a', 'a1');
INSERT INTO public.rights_rows (ws, tag) VALUES ('ws-b', 'b1');
INSERT INTO public.rights_rows (ws, secret, tag) VALUES ('ws-a', true, 'a-secret');
INSERT INTO public.rights_rows (ws, tag) VALUES ('ws-c', 'c1');
INSERT INTO public.rights_rows (ws, tag) VALUES ('public', 'public');
INSERT INTO public.rights_rows (ws, tag) VALUES ('boom', 'boom');
UPDATE public.rights_rows SET ws = 'ws-b', tag = 'a1-moved' WHERE tag = 'a1';
INSERT INTO public.rights_rows (ws, tag) VALUES ('end', 'end');)SQL");

    // Changes reach a socket in commit order: everything before "end" has come by then.
    for (std::size_t i = 0; i < subs.size(); ++i) {
      std::set<std::string> got;
      bool ended = false;
      // Each subscriber gets its own 20 seconds, so a missing "end" fails the test instead of
      // hanging it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!ended && std::chrono::steady_clock::now() < deadline) {
        auto m = sockets[i]->next(1);
        if (!m || (*m).value("event", "") != "postgres_changes") continue;
        const std::string tag = (*m)["payload"]["data"]["record"].value("tag", "");
        if (tag == "end") ended = true;
        else got.insert(tag);
      }
      QVERIFY2(ended, (subs[i].name + ": the last change did not arrive").c_str());
      // Compares whole sets, so a row too many fails just as a missing one does.
      QVERIFY2(got == subs[i].expected,
               (subs[i].name + ": got " + listed(got) + ", may see " + listed(subs[i].expected)).c_str());
    }
    QVERIFY2(m_server->running(), "the server died");
  }
};

QTEST_GUILESS_MAIN(TstLocalbaseRealtimeRights)
#include "realtime_rights_test.moc"
