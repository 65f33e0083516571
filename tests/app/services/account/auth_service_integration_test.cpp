// The auth service against localbase: what each request leaves in the client's session, and
// the exact Portuguese text of each failure the sign-in and password pages show.
#include <QtTest>

#include "backend_fixture.h"
#include "services/backend/app_error.h"
#include "services/account/auth_service.h"

using namespace brivanta;
using namespace sync_test;

namespace {

const QString kPassword = QStringLiteral("Senha-Forte-123");

QString newEmail() {
  return QStringLiteral("auth-%1@example.com").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(18));
}

// The AppError a task ends with; a task that succeeds fails the test.
template <typename T>
std::optional<AppError> failureOf(QCoro::Task<T>&& task) {
  try {
    await(std::move(task));
  } catch (const AppError& e) {
    return e;
  }
  return std::nullopt;
}

// A client of an address where nothing listens.
std::unique_ptr<supabase::Client> unreachableClient() {
  return newClient(Backend{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key")});
}

}  // namespace

class AuthServiceIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  // Sign-up, sign-out, sign-in, a new password and the next sign-in with it.
  void accountLifecycle() {
    SYNC_REQUIRE_BACKEND(backend);
    auto client = newClient(*backend);
    await(client->initialize());
    AuthService auth(client.get());
    const QString email = newEmail();

    const AuthSession created = await(auth.signUp(email, kPassword, QJsonObject{{"terms_accepted_version", "v1"}}));
    QVERIFY(!created.isNull());  // this localbase confirms addresses at once
    QCOMPARE(auth.currentUser()->email, email);
    QCOMPARE(auth.currentUser()->userMetadata.value("terms_accepted_version").toString(), QStringLiteral("v1"));

    await(auth.signOut());
    QVERIFY(!auth.currentUser());
    QVERIFY(!client->auth().session());

    const AuthSession session = await(auth.signIn(email, kPassword));
    QCOMPARE(session.user.email, email);
    QCOMPARE(client->auth().session()->accessToken, session.accessToken);

    const QString newPassword = QStringLiteral("Outra-Senha-456");
    await(auth.updatePassword(newPassword));
    await(auth.signOut());
    const std::optional<AppError> old = failureOf(auth.signIn(email, kPassword));
    QVERIFY(old);
    QCOMPARE(old->message(), QStringLiteral("E-mail ou senha incorretos."));
    QVERIFY(!await(auth.signIn(email, newPassword)).isNull());
  }

  void failureTexts_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kind");
    const int backendKind = int(AppError::Kind::Backend);
    const int network = int(AppError::Kind::Network);
    QTest::newRow("wrong password") << "signIn wrong" << true << "E-mail ou senha incorretos." << backendKind;
    QTest::newRow("unknown address") << "signIn unknown" << true << "E-mail ou senha incorretos." << backendKind;
    QTest::newRow("address taken") << "signUp taken" << true << "Este e-mail já está cadastrado." << backendKind;
    // The backend's minimum is weaker than the policy; the policy's rule is what is said.
    QTest::newRow("short password") << "signUp short" << true << "A senha deve ter no mínimo 8 caracteres."
                                    << backendKind;
    QTest::newRow("sign-in offline") << "signIn wrong" << false << "Sem conexão com o servidor (127.0.0.1:9). Verifique sua conexão e tente novamente." << network;
    QTest::newRow("sign-up offline") << "signUp new" << false << "Sem conexão com o servidor (127.0.0.1:9). Verifique sua conexão e tente novamente." << network;
    // The password pages never quote a failure that did not come from the auth server.
    QTest::newRow("reset offline") << "reset" << false << "Erro inesperado. Tente novamente." << network;
    QTest::newRow("verify offline") << "verify" << false << "Erro inesperado. Tente novamente." << network;
  }

  void failureTexts() {
    QFETCH(QString, request);
    QFETCH(bool, reachable);
    QFETCH(QString, message);
    QFETCH(int, kind);
    SYNC_REQUIRE_BACKEND(backend);
    User owner = await(signUp(*backend));  // an address that is taken
    std::unique_ptr<supabase::Client> client = reachable ? newClient(*backend) : unreachableClient();
    AuthService auth(client.get());

    std::optional<AppError> error;
    if (request == "signIn wrong") error = failureOf(auth.signIn(owner.email, QStringLiteral("Errada-123")));
    else if (request == "signIn unknown") error = failureOf(auth.signIn(newEmail(), kPassword));
    else if (request == "signUp taken") error = failureOf(auth.signUp(owner.email, kPassword, {}));
    else if (request == "signUp short") error = failureOf(auth.signUp(newEmail(), QStringLiteral("abc"), {}));
    else if (request == "signUp new") error = failureOf(auth.signUp(newEmail(), kPassword, {}));
    else if (request == "reset") error = failureOf(auth.requestPasswordReset(owner.email, QString()));
    else if (request == "update") error = failureOf(auth.updatePassword(kPassword));
    else if (request == "verify") error = failureOf(auth.verifyEmail(QStringLiteral("abc"), EmailLinkKind::Signup));
    QVERIFY2(error, qPrintable(request + " succeeded"));
    QCOMPARE(error->message(), message);
    QCOMPARE(int(error->kind()), kind);
    QVERIFY(!auth.currentUser());
  }

  // The password pages quote the auth server's own refusal, and keep its code for the log.
  void refusalsQuoteTheServer_data() {
    QTest::addColumn<QString>("request");
    QTest::newRow("new password without a session") << "update";
    QTest::newRow("link with a used-up token") << "verify";
  }

  void refusalsQuoteTheServer() {
    QFETCH(QString, request);
    SYNC_REQUIRE_BACKEND(backend);
    auto client = newClient(*backend);
    await(client->initialize());
    AuthService auth(client.get());
    const std::optional<AppError> error =
        request == "update" ? failureOf(auth.updatePassword(kPassword))
                            : failureOf(auth.verifyEmail(QStringLiteral("0000deadbeef"), EmailLinkKind::Signup));
    QVERIFY(error);
    QVERIFY(error->backendError());
    QCOMPARE(error->message(), error->backendError()->message());
    QVERIFY(!error->message().isEmpty());
  }

  // Without a client nothing is sent and the page says so rather than hanging busy.
  void withoutClient() {
    AuthService auth(nullptr);
    const std::optional<AppError> signIn = failureOf(auth.signIn(newEmail(), kPassword));
    QVERIFY(signIn);
    QCOMPARE(signIn->message(), QStringLiteral("Erro inesperado. Tente novamente."));
    const std::optional<AppError> signOut = failureOf(auth.signOut());
    QVERIFY(signOut);
    QCOMPARE(signOut->kind(), AppError::Kind::NotSignedIn);
    QVERIFY(!auth.currentUser());
  }
};

QTEST_GUILESS_MAIN(AuthServiceIntegrationTest)
#include "auth_service_integration_test.moc"
