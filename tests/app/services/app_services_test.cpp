// The app-wide services at the root: what is registered, in which order, over which client.
#include <QtTest>

#include "services/app_services.h"
#include "services/account/auth_service.h"
#include "services/account/auth_state.h"
#include "services/notification_service.h"
#include "services/account/profile_service.h"
#include "services/account/saved_accounts_service.h"
#include "services/records/records_gateway.h"
#include "supabase/client.h"
#include "test_main.h"

using namespace brivanta;

class AppServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void servicesOverTheOneClient() {
    supabase::ClientOptions options;
    options.persistSession = false;
    supabase::Client client(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"), options);
    AuthStateTracker tracker(&client.auth());
    AppServices services;
    services.setBackend(&client, &tracker);
    services.reserve(NotificationService::staticMetaObject.className());
    services.reserve("brivanta::CalendarService");

    // The saved accounts are there before anyone looks them up: they follow the client.
    QVERIFY(services.findChild<SavedAccountsService*>());
    QCOMPARE(
        services.registered(),
        (QList<QByteArray>{"brivanta::RecordsGateway", "brivanta::ProfileService", "brivanta::SavedAccountsService",
                           "brivanta::AuthService", "brivanta::NotificationService", "brivanta::CalendarService"}));
    QVERIFY(services.records());
    QCOMPARE(services.records()->client(), &client);
    QCOMPARE(services.records(), services.records());  // created once, then kept
    QVERIFY(services.profiles());
    QVERIFY(services.notifications());
    QVERIFY(services.auth());
    QCOMPARE(services.auth(), services.auth());

    // A reserved name stays empty until its subsystem sets the factory.
    QVERIFY(services.isRegistered("brivanta::CalendarService"));
    QVERIFY(!services.isRegistered("brivanta::NoveltyProvider"));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(AppServicesTest)
#include "app_services_test.moc"
