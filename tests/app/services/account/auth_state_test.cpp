// The sign-in state as the layers above the services see it: each client report reaches the
// tracker's subscribers with the same event and the session's tokens and user, and each e-mail
// link kind is redeemed under the wire name the backend expects.
#include <QtTest>

#include <QSignalSpy>

#include "services/account/auth_session_internal.h"
#include "services/account/auth_state.h"
#include "supabase/client.h"
#include "test_main.h"

using namespace brivanta;

// Feeds an AuthStateTracker by raising the client's own authStateChanged signal by hand, then
// checks what comes out of the tracker's signal and what it remembers afterwards. A second,
// independent check turns link kinds into backend names. Each check is a pair: the _data function
// fills a table, and Qt Test runs the function of the same name once per row. QFETCH finds a
// column by its name and type, so both halves must agree on them. No state passes from one row to
// the next.
Q_DECLARE_METATYPE(brivanta::EmailLinkKind)

class AuthStateTest : public QObject {
  Q_OBJECT

 private slots:
  void clientReportsReachSubscribers_data() {
    QTest::addColumn<supabase::AuthEvent>("event");
    QTest::addColumn<AuthChange>("expected");
    QTest::newRow("initial") << supabase::AuthEvent::InitialSession << AuthChange::InitialSession;
    QTest::newRow("signed in") << supabase::AuthEvent::SignedIn << AuthChange::SignedIn;
    QTest::newRow("signed out") << supabase::AuthEvent::SignedOut << AuthChange::SignedOut;
    QTest::newRow("token refreshed") << supabase::AuthEvent::TokenRefreshed << AuthChange::TokenRefreshed;
    QTest::newRow("user updated") << supabase::AuthEvent::UserUpdated << AuthChange::UserUpdated;
    QTest::newRow("password recovery") << supabase::AuthEvent::PasswordRecovery << AuthChange::PasswordRecovery;
  }
  void clientReportsReachSubscribers() {
    QFETCH(supabase::AuthEvent, event);
    QFETCH(AuthChange, expected);
    // Set before the client is built: the session here is made up, so it must be neither stored
    // nor renewed.
    supabase::ClientOptions options;
    options.autoRefreshToken = false;
    options.persistSession = false;
    supabase::Client client(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("anon-key"), options);
    // Declared after the client, so it is destroyed first and its pointer to the client's auth
    // object does not outlive that object.
    AuthStateTracker tracker(&client.auth());
    // A spy records only what is emitted after it is created, so it has to exist before the report
    // below.
    QSignalSpy spy(&tracker, &AuthStateTracker::stateChanged);

    supabase::Session session;
    session.accessToken = QStringLiteral("at-1");
    session.refreshToken = QStringLiteral("rt-1");
    session.expiresAt = 1900000000;
    session.user.id = QStringLiteral("u-1");
    session.user.email = QStringLiteral("ana@x.com");
    session.user.userMetadata = QJsonObject{{QStringLiteral("name"), QStringLiteral("Ana")}};
    // The spy is read right after this without running an event loop, so the tracker must pass the
    // report on synchronously; a queued delivery would leave the count at 0.
    emit client.auth().authStateChanged(event, session);

    QCOMPARE(spy.size(), 1);
    // The first index picks the emission, the second its argument: 0 is the change, 1 the session.
    QCOMPARE(spy.at(0).at(0).value<AuthChange>(), expected);
    const AuthSession got = spy.at(0).at(1).value<AuthSession>();
    QCOMPARE(got.accessToken, session.accessToken);
    QCOMPARE(got.refreshToken, session.refreshToken);
    QCOMPARE(got.expiresAt, session.expiresAt);
    QCOMPARE(got.user.id, session.user.id);
    QCOMPARE(got.user.email, session.user.email);
    QCOMPARE(got.user.userMetadata, session.user.userMetadata);
    // The signed-out row carries a full session too, so the tracker has to keep what was reported,
    // not clear it.
    QVERIFY(tracker.lastEvent() == expected);
    QCOMPARE(tracker.lastSession().user.id, session.user.id);
    // The client itself holds no session (the report was made by hand): "now" is the client's.
    QVERIFY(tracker.currentSession().isNull());
  }

  void emailLinkKindsKeepTheirWireNames_data() {
    QTest::addColumn<EmailLinkKind>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("signup") << EmailLinkKind::Signup << "signup";
    QTest::newRow("invite") << EmailLinkKind::Invite << "invite";
    QTest::newRow("magic link") << EmailLinkKind::MagicLink << "magiclink";
    QTest::newRow("recovery") << EmailLinkKind::Recovery << "recovery";
    QTest::newRow("e-mail change") << EmailLinkKind::EmailChange << "email_change";
    QTest::newRow("e-mail") << EmailLinkKind::Email << "email";
  }
  void emailLinkKindsKeepTheirWireNames() {
    QFETCH(EmailLinkKind, kind);
    QFETCH(QString, name);
    // Two steps: the app's kind becomes the library's type, then that type's text. MagicLink must
    // end as "magiclink", without a separator, while EmailChange ends as "email_change".
    QCOMPARE(supabase::Auth::otpTypeName(toOtpType(kind)), name);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(AuthStateTest)
#include "auth_state_test.moc"
