// Auth through the client against localbase: stored sessions across restarts, refresh before
// a call, refresh-token reuse, sign-up metadata, recovery links, user updates and sign-out.

#include "backend_env.h"
#include "task_wait.h"

#include <supabase/supabase.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace supabase;
using testing::wait;

namespace {
// Password of each user that newUser creates. It must pass the server's strength check, unlike the
// "123" that signInErrorsAndUserUpdates uses to be refused.
const QString kPassword = QStringLiteral("senha-Forte-123");

// Gives the events in the order they were emitted, so comparing with a list also proves that no
// extra event came.
QList<AuthEvent> events(const QSignalSpy& spy) {
  QList<AuthEvent> out;
  for (const QList<QVariant>& args : spy) out << args.at(0).value<AuthEvent>();
  return out;
}
}  // namespace

// Each test signs up its own users and builds its own clients, so the slots share only m_env and
// the notes table. Both are set up by initTestCase, which Qt Test runs first; if it fails, the
// other slots are not run.
class ClientAuthIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void sessionSurvivesClientRestart();
  void expiredAccessTokenIsRefreshedBeforeTheCall();
  void reusedRefreshTokenFailsAsTheServerSays();
  void signInErrorsAndUserUpdates();
  void recoveryLinkAndOtpGiveSessions();
  void setSessionAdoptsTokens();
  void signOutRevokesTheSession();

 private:
  // Automatic refresh is off by default, so tokens rotate only when a test or one of its calls
  // causes it. Pass a storage to inspect what is saved or to hand it to a second client.
  std::unique_ptr<Client> client(std::shared_ptr<SessionStorage> storage = {}, bool autoRefresh = false) const {
    ClientOptions o;
    o.sessionStorage = std::move(storage);
    o.autoRefreshToken = autoRefresh;
    return std::make_unique<Client>(QUrl(m_env.url), m_env.anonKey, o);
  }
  // A new confirmed user (the local server confirms sign-ups at once) with a note row of its own.
  Session newUser(Client& c, const QString& tag) const {
    const AuthResponse r = wait(
        c.auth().signUp(BackendEnv::uniqueEmail(tag), kPassword, QJsonObject{{"terms_accepted_version", "2024-01"}}));
    // Throws because QVERIFY and QFAIL return without a value and so cannot be used in a function
    // that returns a Session.
    if (r.session.isNull()) throw std::runtime_error("sign-up gave no session: is e-mail confirmation on?");
    // The owner is left out on purpose: the column default takes it from the token, so this row
    // belongs to the new user.
    wait(c.from("client_auth_notes").insert(QJsonObject{{"body", "nota de " + tag}}).execute());
    return r.session;
  }
  // Reads the mails the local server has kept for one address, using the service key. An answer
  // that is not a JSON array comes back as an empty array, so check for that before calling
  // last().
  QJsonArray outbox(const QString& email) const {
    Client admin{QUrl(m_env.url), m_env.serviceKey};
    HttpRequest r;
    r.url = admin.serviceUrl("auth/v1/_outbox");
    // Encoded because characters such as & or + would change the meaning of the query string.
    r.url.setQuery("email=" + QUrl::toPercentEncoding(email));
    return QJsonDocument::fromJson(wait(admin.sendChecked(r)).body).array();
  }

  // Empty until initTestCase loads it; the helpers above need it filled.
  BackendEnv m_env;
};

void ClientAuthIntegrationTest::initTestCase() {
  m_env = BackendEnv::load();
  if (!m_env.ok())
    QFAIL(qPrintable("missing " + m_env.missing + "- run through scripts/test (or source $LOCALBASE_HOME/env)"));
  // Dropping the table first clears rows of earlier runs. The single policy lets signed-in users
  // see and write only rows they own. anon has the select grant but no policy, so a signed-out
  // read gives an empty list instead of a permission error, which
  // reusedRefreshTokenFailsAsTheServerSays relies on.
  m_env.sql(R"SQL(
    drop table if exists public.client_auth_notes cascade;
    create table public.client_auth_notes (
      id bigserial primary key,
      owner uuid not null default auth.uid(),
      body text not null);
    alter table public.client_auth_notes enable row level security;
    create policy client_auth_notes_own on public.client_auth_notes for all to authenticated
      using (owner = auth.uid()) with check (owner = auth.uid());
    grant select, insert, update, delete on public.client_auth_notes to authenticated;
    grant usage on sequence public.client_auth_notes_id_seq to authenticated;
    -- The project's migrations drop the default grants to anon, so the signed-out read below
    -- must be granted explicitly to reach row-level security at all.
    grant select on public.client_auth_notes to anon;
  )SQL");
}

void ClientAuthIntegrationTest::sessionSurvivesClientRestart() {
  auto storage = std::make_shared<MemorySessionStorage>();
  QString userId;
  {
    // The inner scope destroys this client before the second one starts, so only the storage can
    // carry the session over.
    auto first = client(storage);
    QSignalSpy spy(&first->auth(), &Auth::authStateChanged);
    const Session s = newUser(*first, "restart");
    userId = s.user.id;
    QCOMPARE(events(spy), QList<AuthEvent>{AuthEvent::SignedIn});
    QCOMPARE(s.user.userMetadata.value("terms_accepted_version").toString(), QString("2024-01"));
    QVERIFY(storage->contains(first->auth().storageKey()));
  }
  // A new client over the same storage starts signed in and reads as that user.
  auto second = client(storage);
  // Connected before initialize, because the InitialSession event is emitted during that call.
  QSignalSpy spy(&second->auth(), &Auth::authStateChanged);
  wait(second->initialize());
  QCOMPARE(events(spy), QList<AuthEvent>{AuthEvent::InitialSession});
  QVERIFY(second->auth().session());
  QCOMPARE(second->auth().user()->id, userId);
  QCOMPARE(wait(second->auth().getUser()).id, userId);
  const QJsonArray notes = wait(second->from("client_auth_notes").select("body").execute()).toArray();
  QCOMPARE(notes.size(), 1);
  QCOMPARE(notes.at(0).toObject().value("body").toString(), QString("nota de restart"));
}

void ClientAuthIntegrationTest::expiredAccessTokenIsRefreshedBeforeTheCall() {
  auto setup = client();
  const Session s = newUser(*setup, "expired");
  const qint64 past = QDateTime::currentSecsSinceEpoch() - 120;
  // The token is signed again with the server's secret, so its age is the only thing wrong with
  // it: exp is 120 seconds ago and iat an hour before that.
  const QString expired = m_env.withExpiry(s.accessToken, past);

  // The server really refuses the expired token...
  HttpRequest probe;
  probe.url = setup->serviceUrl("rest/v1/client_auth_notes");
  // Explicit mode sends this bearer instead of the valid token that setup still holds.
  probe.auth = AuthMode::Explicit;
  probe.bearer = expired;
  const HttpResponse refused = wait(setup->send(probe));
  QCOMPARE(refused.status, 401);

  // ...so a client restarted with it must refresh before its first call.
  Session stale = s;
  stale.accessToken = expired;
  // The expiry is held twice, in the token and beside it; both must say the past for the stored
  // session to be consistent.
  stale.expiresAt = past;
  auto storage = std::make_shared<MemorySessionStorage>();
  auto c = client(storage);
  // Written after the client is built, since the key comes from its auth object, and before
  // initialize, which loads the stored session.
  storage->setValue(c->auth().storageKey(), QJsonDocument(stale.toJson()).toJson(QJsonDocument::Compact));
  wait(c->initialize());
  // Connected after initialize, so the lone TokenRefreshed expected below proves that the select
  // caused the refresh and not the start-up.
  QSignalSpy spy(&c->auth(), &Auth::authStateChanged);
  const QJsonArray notes = wait(c->from("client_auth_notes").select("body").execute()).toArray();
  // The table may also hold notes of other tests' users. One row means the call ran as this user;
  // an anonymous call would have given none.
  QCOMPARE(notes.size(), 1);
  QCOMPARE(events(spy), QList<AuthEvent>{AuthEvent::TokenRefreshed});
  const Session now = *c->auth().session();
  QVERIFY(now.accessToken != expired);
  QVERIFY(now.refreshToken != s.refreshToken);
  QVERIFY(!now.expiresWithin(600));
  const Session stored =
      Session::fromJson(QJsonDocument::fromJson(storage->value(c->auth().storageKey())->toUtf8()).object());
  // The new refresh token must reach the storage too, because the old one is spent and a restart
  // from it would not last.
  QCOMPARE(stored.refreshToken, now.refreshToken);
}

void ClientAuthIntegrationTest::reusedRefreshTokenFailsAsTheServerSays() {
  auto storage = std::make_shared<MemorySessionStorage>();
  auto c = client(storage);
  const Session s0 = newUser(*c, "reuse");
  // Two rotations, s0 to s1 to s2, make s0 older than the direct parent of the current token.
  const Session s1 = wait(c->auth().refreshSession());
  const Session s2 = wait(c->auth().refreshSession());
  QVERIFY(s1.refreshToken != s0.refreshToken && s2.refreshToken != s1.refreshToken);

  // A token two rotations old, past the server's reuse window, is a replay: refused, and the
  // whole session ends with it. The window is moved into the past rather than waited for.
  m_env.sql(QString("update auth.refresh_tokens set updated_at = now() - interval '1 hour' "
                    "where revoked and user_id = '%1'")
                .arg(s0.user.id));
  try {
    // Sends s0 directly, while the client goes on holding s2 as its session.
    wait(c->auth().exchangeRefreshToken(s0.refreshToken));
    QFAIL("a reused refresh token must be refused");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("refresh_token_already_used"));
    QCOMPARE(e.status(), 400);
  }
  // Connected after the replay, so the single SignedOut must come from the refresh below: the
  // client learns that its session has ended only when it tries s2.
  QSignalSpy spy(&c->auth(), &Auth::authStateChanged);
  try {
    wait(c->auth().refreshSession());
    QFAIL("the session's current token must be revoked too");
  } catch (const BackendError& e) {
    // The exact code is left open. What matters is a final refusal, as a transient error would say
    // nothing about the token.
    QVERIFY2(!e.isTransient(), qPrintable(e.toString()));
  }
  // Signed out cleanly: no session, nothing stored, calls go out anonymously again.
  QCOMPARE(events(spy), QList<AuthEvent>{AuthEvent::SignedOut});
  QVERIFY(!c->auth().session());
  QVERIFY(!storage->contains(c->auth().storageKey()));
  // With the old session this would return the user's one note. Empty and without an error means
  // the call went out as anon.
  QVERIFY(wait(c->from("client_auth_notes").select("id").execute()).toArray().isEmpty());
}

void ClientAuthIntegrationTest::signInErrorsAndUserUpdates() {
  auto c = client();
  const Session s = newUser(*c, "update");
  const QString email = s.user.email;
  try {
    wait(c->auth().signInWithPassword(email, "errada-123"));
    QFAIL("wrong password");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("invalid_credentials"));
  }
  try {
    // A fresh address, so the password is the only reason to refuse this sign-up.
    wait(c->auth().signUp(BackendEnv::uniqueEmail("weak"), "123"));
    QFAIL("weak password");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("weak_password"));
  }
  QVERIFY(c->auth().session());  // a failed attempt leaves the signed-in user alone

  QSignalSpy spy(&c->auth(), &Auth::authStateChanged);
  UserAttributes attrs;
  // A null value deletes its key from the metadata, while a new key is added. The checks below
  // want terms_accepted_version gone altogether and not merely null.
  attrs.data = QJsonObject{{"full_name", "Ana Souza"}, {"terms_accepted_version", QJsonValue::Null}};
  const User u = wait(c->auth().updateUser(attrs));
  QCOMPARE(u.userMetadata.value("full_name").toString(), QString("Ana Souza"));
  QVERIFY(!u.userMetadata.contains("terms_accepted_version"));
  QCOMPARE(events(spy), QList<AuthEvent>{AuthEvent::UserUpdated});
  // The client's own copy of the user must follow the update, not just the returned one.
  QCOMPARE(c->auth().user()->userMetadata.value("full_name").toString(), QString("Ana Souza"));

  UserAttributes pw;
  pw.password = "outra-Senha-456";
  wait(c->auth().updateUser(pw));
  auto other = client();
  // A separate client, so nothing from the first session helps. The upper-case address must still
  // lead to the same user.
  const Session again = wait(other->auth().signInWithPassword(email.toUpper(), "outra-Senha-456"));
  QCOMPARE(again.user.id, s.user.id);
}

void ClientAuthIntegrationTest::recoveryLinkAndOtpGiveSessions() {
  auto setup = client();
  const Session s = newUser(*setup, "recover");
  const QString email = s.user.email;

  wait(setup->auth().resetPasswordForEmail(email, "brivanta://reset"));
  const QJsonArray mails = outbox(email);
  QVERIFY(!mails.isEmpty());
  QJsonObject mail = mails.last().toObject();
  QCOMPARE(mail.value("type").toString(), QString("recovery"));

  // The e-mail link answers with a redirect whose fragment carries the session.
  QNetworkAccessManager nam;
  QNetworkRequest linkRequest(QUrl(mail.value("link").toString()));
  // The redirect is the result to examine, and its brivanta: target cannot be fetched over HTTP,
  // so the reply must not be followed.
  linkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  linkRequest.setRawHeader("apikey", m_env.anonKey.toLatin1());
  QNetworkReply* reply = nam.get(linkRequest);
  // The spy is in time although the request has started: finished is emitted from the event loop,
  // which first runs inside wait.
  QVERIFY(QSignalSpy(reply, &QNetworkReply::finished).wait(10000));
  const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
  reply->deleteLater();
  // The fragment is removed from the failure message because it holds the session's tokens, which
  // would otherwise land in the test log.
  QVERIFY2(Auth::urlCarriesSession(location), qPrintable(location.toString(QUrl::RemoveFragment)));

  auto app = client();
  QSignalSpy spy(&app->auth(), &Auth::authStateChanged);
  wait(app->initialize(location));
  // A recovery link must be announced as such, and not as SignedIn or InitialSession, so that a
  // listener can tell it from an ordinary sign-in.
  QCOMPARE(events(spy), QList<AuthEvent>{AuthEvent::PasswordRecovery});
  QCOMPARE(app->auth().user()->id, s.user.id);

  // The same link again is spent: its error fragment reaches the caller.
  QNetworkReply* second = nam.get(linkRequest);
  QVERIFY(QSignalSpy(second, &QNetworkReply::finished).wait(10000));
  const QUrl spent = second->header(QNetworkRequest::LocationHeader).toUrl();
  second->deleteLater();
  auto other = client();
  try {
    // A client without a session, so the error can come only from the link.
    wait(other->auth().takeSessionFromUrl(spent));
    QFAIL("a spent link must fail");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("otp_expired"));
  }

  // A token hash (the in-app confirmation screen) verifies the same way (another user: the
  // server allows one recovery mail per minute and address).
  const Session other2 = newUser(*setup, "otp");
  // No redirect target is given, since this part uses only the mail's token_hash and never opens
  // the link.
  wait(setup->auth().resetPasswordForEmail(other2.user.email));
  mail = outbox(other2.user.email).last().toObject();
  auto byHash = client();
  QSignalSpy hashSpy(&byHash->auth(), &Auth::authStateChanged);
  const AuthResponse r = wait(byHash->auth().verifyOtp(mail.value("token_hash").toString(), OtpType::Recovery));
  QVERIFY(!r.session.isNull());
  QCOMPARE(events(hashSpy), QList<AuthEvent>{AuthEvent::PasswordRecovery});
  try {
    // The temporary client lives until the end of the full expression, so it outlasts the wait.
    // Being new, it shows that the hash is spent on the server and not just remembered by byHash.
    wait(client()->auth().verifyOtp(mail.value("token_hash").toString(), OtpType::Recovery));
    QFAIL("a used token hash must fail");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("otp_expired"));
  }
}

void ClientAuthIntegrationTest::setSessionAdoptsTokens() {
  auto setup = client();
  const Session s = newUser(*setup, "adopt");
  auto c = client();
  QSignalSpy spy(&c->auth(), &Auth::authStateChanged);
  // Only the two tokens are handed over, so the user in the returned session has to be found from
  // them.
  const Session adopted = wait(c->auth().setSession(s.accessToken, s.refreshToken));
  QCOMPARE(adopted.user.id, s.user.id);
  QCOMPARE(events(spy), QList<AuthEvent>{AuthEvent::SignedIn});
  // The user's single note comes back, which proves that later calls carry the adopted token.
  QCOMPARE(wait(c->from("client_auth_notes").select("id").execute()).toArray().size(), 1);
  try {
    // The text has no dot-separated parts, so no claims can be read from it as a token.
    wait(client()->auth().setSession("not-a-jwt", "x"));
    QFAIL("garbage tokens");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("invalid_session"));
  }
}

void ClientAuthIntegrationTest::signOutRevokesTheSession() {
  auto storage = std::make_shared<MemorySessionStorage>();
  auto c = client(storage);
  const Session s = newUser(*c, "signout");
  QSignalSpy spy(&c->auth(), &Auth::authStateChanged);
  wait(c->auth().signOut());
  QCOMPARE(events(spy), QList<AuthEvent>{AuthEvent::SignedOut});
  QVERIFY(!c->auth().session());
  QVERIFY(!storage->contains(c->auth().storageKey()));
  try {
    // Forgetting the session locally is not enough. The token is passed by hand, since the client
    // no longer holds one, to show that the server refuses it as well.
    wait(c->auth().exchangeRefreshToken(s.refreshToken));
    QFAIL("the refresh token must be revoked");
  } catch (const BackendError& e) {
    QVERIFY2(!e.isTransient(), qPrintable(e.toString()));
  }
}

QTEST_MAIN(ClientAuthIntegrationTest)
#include "auth_integration_test.moc"
