// Server functions through the client against localbase: the caller's identity reaches the
// function, and refusals come back as errors by code.

#include "backend_env.h"
#include "task_wait.h"

#include <supabase/supabase.h>

#include <QTest>

using namespace supabase;
using testing::wait;

// Calls the health function through a real client, first with only the anon key and then after a
// sign-up, and compares the role and user id in the reply with the caller. It then checks the
// error codes for an unknown function and an expired token. initTestCase loads m_env, which the
// other slots read for the URL and keys; Qt Test runs it first and skips them if it fails.
class ClientFunctionsIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void invokeAsUserAndAnonymously();
  void refusals();

 private:
  BackendEnv m_env;
};

void ClientFunctionsIntegrationTest::initTestCase() {
  m_env = BackendEnv::load();
  if (!m_env.ok())
    QFAIL(qPrintable("missing " + m_env.missing + "- run through scripts/test (or source $LOCALBASE_HOME/env)"));
}

void ClientFunctionsIntegrationTest::invokeAsUserAndAnonymously() {
  Client anon(QUrl(m_env.url), m_env.anonKey);
  const QJsonObject asAnon = wait(anon.functions().invoke("health")).toObject();
  QCOMPARE(asAnon.value("role").toString(), QString("anon"));
  QVERIFY(asAnon.value("user_id").isNull());

  ClientOptions o;
  o.autoRefreshToken = false;
  Client c(QUrl(m_env.url), m_env.anonKey, o);
  const AuthResponse r = wait(c.auth().signUp(BackendEnv::uniqueEmail("fn"), "senha-Forte-123"));
  const QJsonObject asUser =
      wait(c.functions().invoke("health", QJsonObject{{"ping", 1}}, {{"x-region", "sa-east-1"}})).toObject();
  QCOMPARE(asUser.value("role").toString(), QString("authenticated"));
  QCOMPARE(asUser.value("user_id").toString(), r.user.id);

  // invokeRaw also hands back the HTTP status, so 200 is checked apart from the "ok" that the
  // function writes in its own body.
  const FunctionResponse raw = wait(c.functions().invokeRaw("health", QJsonValue(), {}, {}, "GET"));
  QCOMPARE(raw.status, 200);
  QCOMPARE(raw.data().toObject().value("status").toString(), QString("ok"));
}

void ClientFunctionsIntegrationTest::refusals() {
  Client anon(QUrl(m_env.url), m_env.anonKey);
  try {
    wait(anon.functions().invoke("nao-existe"));
    QFAIL("unknown function");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("NOT_FOUND"));
    QCOMPARE(e.status(), 404);
  }
  // An expired token is refused by the gateway (the client would have refreshed a session).
  HttpRequest req;
  req.method = "POST";
  req.url = anon.serviceUrl("functions/v1/health");
  // Explicit mode pairs with the bearer set below, so the request carries that token. Its expiry
  // is 60 seconds before now, in epoch seconds.
  req.auth = AuthMode::Explicit;
  req.bearer =
      m_env.userToken(QUuid::createUuid().toString(QUuid::WithoutBraces), QDateTime::currentSecsSinceEpoch() - 60);
  try {
    wait(anon.sendChecked(req));
    QFAIL("expired token");
  } catch (const BackendError& e) {
    QCOMPARE(e.status(), 401);
    QCOMPARE(e.code(), QString("UNAUTHORIZED_EXPIRED_JWT"));
  }
}

QTEST_MAIN(ClientFunctionsIntegrationTest)
#include "functions_integration_test.moc"
