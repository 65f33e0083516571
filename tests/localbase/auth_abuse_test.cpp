// The auth server against a stolen refresh token, password guessing, sign-up floods and
// forged tokens. Clients act from several loopback addresses (127.0.0.2 ...) to be told
// apart; a localbase of the test's own runs with small limits.
#include "server_harness.h"

#include <QTest>
#include <QThread>

#include <map>
#include <mutex>
#include <thread>

using namespace lbtest;
using json = nlohmann::json;

class TstLocalbaseAuthAbuse : public QObject {
  Q_OBJECT

  std::unique_ptr<Server> m_server;

  HttpReply post(const std::string& target, const json& body, const std::string& from = {},
                 const std::string& bearer = {}) {
    Headers h = m_server->keyHeaders(bearer);
    h.emplace_back("Content-Type", "application/json");
    return http(m_server->port(), "POST", target, h, body.dump(), from);
  }

  HttpReply signIn(const std::string& email, const std::string& password, const std::string& from) {
    return post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}}, from);
  }

  HttpReply refresh(const std::string& token) {
    return post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}});
  }

  std::string signUp(const std::string& email, const std::string& from = "127.0.0.9") {
    HttpReply r = post("/auth/v1/signup", {{"email", email}, {"password", "senha-forte-1"}}, from);
    return r.status == 200 ? r.json().value("refresh_token", "") : std::string();
  }

 private slots:
  void initTestCase() {
    const std::string admin = qEnvironmentVariable("LOCALBASE_PG_ADMIN").toStdString();
    if (admin.empty()) QSKIP("LOCALBASE_PG_ADMIN is not set: run through scripts/test");
    m_server = std::make_unique<Server>(admin, std::map<std::string, std::string>{
                                                   {"LOCALBASE_SIGNIN_MAX_FAILURES", "3"},
                                                   {"LOCALBASE_SIGNUPS_PER_ADDRESS", "3"},
                                                   {"LOCALBASE_REFRESH_REUSE_INTERVAL", "0"},
                                               });
    QVERIFY(m_server->start());
    sql(m_server->db(), "CREATE TABLE public.items (id int); GRANT SELECT ON public.items TO authenticated");
    // The schema cache learns of the table through the catalogue watcher.
    const std::string user =
        m_server->token({{"sub", "00000000-0000-0000-0000-000000000001"}, {"role", "authenticated"}});
    for (int i = 0;
         i < 100 && http(m_server->port(), "GET", "/rest/v1/items", m_server->keyHeaders(user)).status != 200; ++i)
      QThread::msleep(100);
  }
  void cleanupTestCase() { m_server.reset(); }

  // Old and new token used by turns: the parent gets the active token back (no new pair),
  // and once the chain has moved on, the old token ends the whole session.
  void refreshTokensCannotAlternate() {
    const std::string t0 = signUp("alterna@exemplo.com.br");
    QVERIFY(!t0.empty());
    HttpReply r1 = refresh(t0);
    QCOMPARE(r1.status, 200);
    const std::string t1 = r1.json()["refresh_token"];
    QVERIFY(t1 != t0);
    for (int i = 0; i < 3; ++i) {
      HttpReply again = refresh(t0);
      QCOMPARE(again.status, 200);
      QCOMPARE(again.json()["refresh_token"].get<std::string>(), t1);
    }
    HttpReply r2 = refresh(t1);
    QCOMPARE(r2.status, 200);
    const std::string t2 = r2.json()["refresh_token"];
    HttpReply stolen = refresh(t0);
    QCOMPARE(stolen.status, 400);
    QVERIFY(stolen.json()["error_code"] == json("refresh_token_already_used"));
    // The whole family is gone, the active token with it.
    QCOMPARE(refresh(t2).status, 400);
    QCOMPARE(refresh(t1).status, 400);
  }

  // Guessing one account's password slows down only the guesser: the owner signing in from
  // elsewhere, and other accounts from the guesser's address, still get in.
  void failedSignInsThrottleOnlyTheFailingClient() {
    QVERIFY(!signUp("alvo@exemplo.com.br").empty());
    QVERIFY(!signUp("vizinho@exemplo.com.br", "127.0.0.8").empty());
    const std::string attacker = "127.0.0.2";
    for (int i = 0; i < 3; ++i) QCOMPARE(signIn("alvo@exemplo.com.br", "errada", attacker).status, 400);
    HttpReply limited = signIn("alvo@exemplo.com.br", "senha-forte-1", attacker);
    QCOMPARE(limited.status, 429);
    QVERIFY(limited.json()["error_code"] == json("over_request_rate_limit"));
    QCOMPARE(signIn("alvo@exemplo.com.br", "senha-forte-1", "127.0.0.3").status, 200);
    QCOMPARE(signIn("vizinho@exemplo.com.br", "senha-forte-1", attacker).status, 200);
    // Many failures from one address on many accounts lock nobody else out.
    for (int i = 0; i < 20; ++i)
      QCOMPARE(signIn("ninguem" + std::to_string(i) + "@exemplo.com.br", "x", attacker).status, 400);
    QCOMPARE(signIn("vizinho@exemplo.com.br", "senha-forte-1", attacker).status, 200);
  }

  // Tries sent at once are held to the same count as tries sent in turn: the try is
  // counted before the password is checked, not after.
  void simultaneousGuessesShareTheCount() {
    QVERIFY(!signUp("paralelo@exemplo.com.br", "127.0.0.15").empty());
    const std::string attacker = "127.0.0.12";
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::map<int, int> statuses;
    for (int i = 0; i < 40; ++i)
      threads.emplace_back([&, i] {
        HttpReply r = signIn("paralelo@exemplo.com.br", "errada-" + std::to_string(i), attacker);
        std::lock_guard lock(mutex);
        ++statuses[r.status];
      });
    for (auto& t : threads) t.join();
    // Three free tries; a fourth may pass only if the one-second wait ran out meanwhile.
    QVERIFY2(statuses[400] >= 3 && statuses[400] <= 4, std::to_string(statuses[400]).c_str());
    QCOMPARE(statuses[400] + statuses[429], 40);
  }

  // The count is kept per address as the database reads it: every capitalisation of an
  // accented address is one account, and shares one count.
  void everySpellingOfAnAddressSharesTheCount() {
    QVERIFY(!signUp("émile@exemplo.com.br", "127.0.0.16").empty());
    const std::string attacker = "127.0.0.13";
    QCOMPARE(signIn("Émile@exemplo.com.br", "errada", attacker).status, 400);
    QCOMPARE(signIn("ÉMILE@exemplo.com.br", "errada", attacker).status, 400);
    QCOMPARE(signIn("émile@EXEMPLO.com.br", "errada", attacker).status, 400);
    QCOMPARE(signIn("Émile@Exemplo.com.br", "senha-forte-1", attacker).status, 429);
    // The spelling signs in from elsewhere: the same account.
    QCOMPARE(signIn("ÉMILE@exemplo.com.br", "senha-forte-1", "127.0.0.14").status, 200);
  }

  void signUpsAreLimitedPerAddress() {
    const std::string from = "127.0.0.4";
    for (int i = 0; i < 3; ++i)
      QCOMPARE(post("/auth/v1/signup",
                    {{"email", "novo" + std::to_string(i) + "@exemplo.com.br"}, {"password", "senha-forte-1"}}, from)
                   .status,
               200);
    HttpReply over = post("/auth/v1/signup", {{"email", "novo9@exemplo.com.br"}, {"password", "senha-forte-1"}}, from);
    QCOMPARE(over.status, 429);
    QVERIFY(over.json()["error_code"] == json("over_request_rate_limit"));
    QCOMPARE(
        post("/auth/v1/signup", {{"email", "outro@exemplo.com.br"}, {"password", "senha-forte-1"}}, "127.0.0.5").status,
        200);
  }

  // A second recovery mail within the wait is refused alike for an address with an account
  // and one without: the answer never says which addresses are known.
  void recoveryLimitSameForUnknownAddresses_data() {
    QTest::addColumn<bool>("known");
    QTest::newRow("address with an account") << true;
    QTest::newRow("address without one") << false;
  }
  void recoveryLimitSameForUnknownAddresses() {
    QFETCH(bool, known);
    const std::string email = known ? "recupera@exemplo.com.br" : "ninguem@exemplo.com.br";
    if (known) QVERIFY(!signUp(email, "127.0.0.20").empty());
    HttpReply first = post("/auth/v1/recover", {{"email", email}}, "127.0.0.21");
    QCOMPARE(first.status, 200);
    HttpReply second = post("/auth/v1/recover", {{"email", email}}, "127.0.0.22");
    QCOMPARE(second.status, 429);
    QCOMPARE(QString::fromStdString(second.json().value("error_code", "")), QStringLiteral("over_email_send_rate_limit"));
    // Another spelling of the same address shares the wait.
    std::string spelled = email;
    spelled[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(spelled[0])));
    QCOMPARE(post("/auth/v1/recover", {{"email", spelled}}).status, 429);
  }

  // One client asking for mails to many addresses is held like one signing up many: past the
  // per-address allowance it is refused, while another client still asks.
  void oneClientCannotAskForManyRecoveries() {
    for (int i = 0; i < 3; ++i)
      QCOMPARE(
          post("/auth/v1/recover", {{"email", "lote" + std::to_string(i) + "@exemplo.com.br"}}, "127.0.0.40").status,
          200);
    HttpReply held = post("/auth/v1/recover", {{"email", "lote9@exemplo.com.br"}}, "127.0.0.40");
    QCOMPARE(held.status, 429);
    QCOMPARE(QString::fromStdString(held.json().value("error_code", "")), QStringLiteral("over_request_rate_limit"));
    QCOMPARE(post("/auth/v1/recover", {{"email", "lote9@exemplo.com.br"}}, "127.0.0.41").status, 200);
  }

  void tokensWithoutExpiryAreRefused() {
    sql(m_server->db(),
        "CREATE TABLE IF NOT EXISTS public.items (id int); GRANT SELECT ON public.items TO authenticated");
    const json claims = {{"sub", "00000000-0000-0000-0000-000000000001"}, {"role", "authenticated"}};
    QCOMPARE(http(m_server->port(), "GET", "/rest/v1/items", m_server->keyHeaders(m_server->token(claims))).status,
             200);
    json noExpiry = claims;
    noExpiry["exp"] = nullptr;  // signed with no exp claim at all
    QCOMPARE(http(m_server->port(), "GET", "/rest/v1/items", m_server->keyHeaders(m_server->token(noExpiry))).status,
             401);
  }

  void signedUrlLifetimeIsCapped_data() {
    QTest::addColumn<double>("expiresIn");
    QTest::addColumn<int>("status");
    QTest::newRow("an hour") << 3600.0 << 200;
    QTest::newRow("a year") << 365.0 * 24 * 3600 << 200;
    QTest::newRow("over a year") << 365.0 * 24 * 3600 + 1 << 400;
    QTest::newRow("10^12 seconds") << 1e12 << 400;
  }
  void signedUrlLifetimeIsCapped() {
    QFETCH(double, expiresIn);
    QFETCH(int, status);
    Headers h{{"apikey", m_server->serviceKey()},
              {"Authorization", "Bearer " + m_server->serviceKey()},
              {"Content-Type", "application/json"}};
    http(m_server->port(), "POST", "/storage/v1/bucket", h, json{{"id", "docs"}, {"name", "docs"}}.dump());
    Headers up = h;
    up.back() = {"Content-Type", "text/plain"};
    http(m_server->port(), "POST", "/storage/v1/object/docs/a.txt", up, "conteudo");
    HttpReply r =
        http(m_server->port(), "POST", "/storage/v1/object/sign/docs/a.txt", h, json{{"expiresIn", expiresIn}}.dump());
    QVERIFY2(r.status == status, r.body.c_str());
  }
};

QTEST_GUILESS_MAIN(TstLocalbaseAuthAbuse)
#include "auth_abuse_test.moc"
