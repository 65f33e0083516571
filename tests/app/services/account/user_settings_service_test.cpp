// The user's own settings against localbase: object paths taken from stored addresses, the
// avatar upload, and the deletion of an account with its files (procedure first; a refused
// deletion keeps every file; a sign-out that hangs does not hold the deletion up).
#include <QtTest>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QTimer>

#include <QCoroSignal>

#include <memory>

#include <supabase/backend_error.h>
#include <supabase/storage.h>

#include "backend_fixture.h"
#include "services/backend/app_error.h"
#include "services/user_settings_service.h"
#include "support/signal_wait.h"

using namespace brivanta;
using namespace sync_test;

namespace {

// Gives the encoded bytes of a one-colour picture; format is a Qt image format name such as "PNG"
// or "JPG".
QByteArray image(const char* format, QSize size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(QColor(30, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, format);
  return bytes;
}

// Reads with the service key, past every policy.
struct Admin {
  std::unique_ptr<supabase::Client> client;
  // The client gets a session storage object of its own, so it shares no session with the users
  // under test and still works after their accounts are deleted.
  explicit Admin(const Backend& backend) {
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    client =
        std::make_unique<supabase::Client>(backend.url, qEnvironmentVariable("LOCALBASE_SERVICE_ROLE_KEY"), options);
  }
  // Existence is tested by downloading the object: a BackendError counts as absent, while an
  // exception of another type passes through and fails the test.
  bool exists(const QString& bucket, const QString& path) {
    try {
      await(client->storage().from(bucket).download(path));
      return true;
    } catch (const supabase::BackendError&) {
      return false;
    }
  }
  // A user counts as existing while the profiles table still has its row.
  bool userExists(const QString& id) {
    return !await(client->from("profiles").select("id").eq("id", id).execute()).toArray().isEmpty();
  }
};

// Uploads with the user's own client and returns the public address, which is the form the
// avatar_url and logo_url columns hold. With upsert a second upload to the same path replaces the
// first.
QString upload(User& user, const QString& bucket, const QString& path) {
  supabase::UploadOptions options;
  options.contentType = "image/png";
  options.upsert = true;
  await(user.client->storage().from(bucket).upload(path, image("PNG", {8, 8}), options));
  return user.client->storage().from(bucket).getPublicUrl(path);
}

// A user with a picture and a workspace with a logo, three headers (two with logos) and a
// record image; gives the object paths by bucket.
QMultiMap<QString, QString> furnish(User& user, const QString& workspaceName) {
  // A multimap, because company-logos gets three paths. The "workspace" entry is a workspace id
  // and not an object path, so loops that look for files must skip that key.
  QMultiMap<QString, QString> objects;
  const QString ws = await(createWorkspace(user, workspaceName));
  const QString avatar = user.id + "/111.png";
  const QString logo = user.id + "/logos/" + ws + "_222.png";
  const QString header1 = user.id + "/header-logos/333.png";
  const QString header2 = user.id + "/header-logos/444.png";
  // This path begins with the workspace id, while the others begin with the user id. A search
  // under the user's own prefix would not find it.
  const QString record = ws + "/records/1/new/image_555.png";
  await(user.client->from("profiles")
            .update(QJsonObject{{"avatar_url", upload(user, "avatars", avatar)}})
            .eq("id", user.id)
            .execute());
  await(user.client->from("workspaces")
            .update(QJsonObject{{"logo_url", upload(user, "company-logos", logo)}})
            .eq("id", ws)
            .execute());
  // The third header has a null logo_url, so collecting the files has to cope with a header that
  // names none.
  const QJsonArray headers{QJsonObject{{"workspace_id", ws}, {"logo_url", upload(user, "company-logos", header1)}},
                           QJsonObject{{"workspace_id", ws}, {"logo_url", upload(user, "company-logos", header2)}},
                           QJsonObject{{"workspace_id", ws}, {"logo_url", QJsonValue()}}};
  await(user.client->from("company_profiles").insert(headers).execute());
  upload(user, "record-images", record);
  objects.insert("avatars", avatar);
  objects.insert("company-logos", logo);
  objects.insert("company-logos", header1);
  objects.insert("company-logos", header2);
  objects.insert("record-images", record);
  objects.insert("workspace", ws);
  return objects;
}

}  // namespace

// Every test signs up new users, so deleting an account in one test cannot disturb another; only
// m_backend is shared.
class UserSettingsServiceTest : public QObject {
  Q_OBJECT
  std::optional<Backend> m_backend;

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
  }

  // Each row gives an address, the bucket asked for and the expected object path. Rows with an
  // empty path are addresses that must be refused, not shortened or repaired.
  void storagePathFromAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("path");  // empty: none
    const QString base = "http://127.0.0.1:54321/storage/v1/object/public/";
    QTest::newRow("plain") << base + "avatars/u1/1.png"
                           << "avatars"
                           << "u1/1.png";
    QTest::newRow("query dropped") << base + "avatars/u1/1.png?t=2"
                                   << "avatars"
                                   << "u1/1.png";
    // The path comes back decoded, %20 as a space, because storage calls take the object's plain
    // name.
    QTest::newRow("escaped name") << base + "avatars/u1/a%20b.png"
                                  << "avatars"
                                  << "u1/a b.png";
    QTest::newRow("other bucket") << base + "company-logos/u1/1.png"
                                  << "avatars"
                                  << "";
    // "avatars-old" starts with "avatars", so the bucket has to match as a whole path segment and
    // not as a prefix.
    QTest::newRow("bucket prefix only") << base + "avatars-old/u1/1.png"
                                        << "avatars"
                                        << "";
    QTest::newRow("empty") << ""
                           << "avatars"
                           << "";
    QTest::newRow("not an address") << "avatars/u1/1.png"
                                    << "avatars"
                                    << "";
    // The path contains the public marker and the right bucket, but a file address is still
    // refused.
    QTest::newRow("other scheme") << "file:///object/public/avatars/u1/1.png"
                                  << "avatars"
                                  << "";
    // Resolved, this would name an object in u2's folder, although the address starts in u1's.
    QTest::newRow("dot-dot") << base + "avatars/u1/../u2/1.png"
                             << "avatars"
                             << "";
    // %2E is an escaped dot, so a check for ".." made only before decoding would miss this one.
    QTest::newRow("escaped dot-dot") << base + "avatars/u1/%2E%2E/u2/1.png"
                                     << "avatars"
                                     << "";
    // Before decoding, "u1%2F..%2Fu2" is a single segment; decoded it becomes u1/../u2, which
    // again leaves u1's folder.
    QTest::newRow("escaped slash") << base + "avatars/u1%2F..%2Fu2/1.png"
                                   << "avatars"
                                   << "";
    QTest::newRow("double slash") << base + "avatars/u1//1.png"
                                  << "avatars"
                                  << "";
    QTest::newRow("backslash") << base + "avatars/u1%5C..%5Cu2.png"
                               << "avatars"
                               << "";
    // %0A decodes to a line feed inside the name.
    QTest::newRow("control character") << base + "avatars/u1/%0A1.png"
                                       << "avatars"
                                       << "";
    QTest::newRow("marker only") << base + "avatars/"
                                 << "avatars"
                                 << "";
  }
  void storagePathFromAddress() {
    QFETCH(QString, address);
    QFETCH(QString, bucket);
    QFETCH(QString, path);
    const auto got = UserSettingsService::extractStoragePath(address, bucket);
    // A refused address gives no value, which becomes a null QString here; QString compares null
    // and empty as equal, so it matches the empty path column.
    QCOMPARE(got.value_or(QString()), path);
    QVERIFY(!UserSettingsService::extractStoragePath(std::nullopt, bucket));
  }

  void avatarIsStoredAsARealPngAndTheProfileNamesTheLast() {
    User user = await(signUp(*m_backend));
    UserSettingsService service(user.client.get());
    // The last argument becomes the file name, 1000 giving 1000.png. The source is a JPG larger
    // than the stored size, so both the conversion and the scaling are exercised.
    const QString first = await(service.updateAvatar(user.id, image("JPG", {2000, 1000}), 1000));
    const QString second = await(service.updateAvatar(user.id, image("PNG", {40, 30}), 2000));
    QVERIFY(first.endsWith("/avatars/" + user.id + "/1000.png"));
    QVERIFY(second.endsWith("/avatars/" + user.id + "/2000.png"));
    const std::optional<UserProfile> row = await(service.loadProfile(user.id));
    QVERIFY(row);
    QCOMPARE(row->avatarUrl, std::optional<QString>(second));
    // This is the first picture, read after the second was stored: a new avatar does not remove
    // the old object.
    const QByteArray stored = await(user.client->storage().from("avatars").download(user.id + "/1000.png"));
    // These are the first four bytes of the PNG signature. The hex escape ends before P, which is
    // not a hex digit.
    QVERIFY(stored.startsWith("\x89PNG"));
    const QImage decoded = QImage::fromData(stored, "PNG");
    // The longer side is brought down to 1024 and the ratio kept: 2000 x 1000 times 0.512 gives
    // 1024 x 512.
    QCOMPARE(decoded.size(), QSize(1024, 512));
    QVERIFY(await(user.client->storage().from("avatars").download(user.id + "/2000.png")).startsWith("\x89PNG"));

    // Not a picture: refused, nothing stored, the profile unchanged.
    try {
      await(service.updateAvatar(user.id, "nome;email\nAna;ana@example.com\n", 3000));
      QFAIL("a text file was accepted");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::InvalidInput);
    }
    QCOMPARE(await(service.loadProfile(user.id))->avatarUrl, std::optional<QString>(second));
    Admin admin(*m_backend);
    // Asked with the service key, so a missing file cannot be mistaken for one that a policy hides
    // from the user.
    QVERIFY(!admin.exists("avatars", user.id + "/3000.png"));
  }

  void deletionRemovesTheAccountThenItsFiles() {
    User user = await(signUp(*m_backend));
    User other = await(signUp(*m_backend));
    const auto objects = furnish(user, "Oficina que vai embora");
    const auto kept = furnish(other, "Oficina que fica");
    Admin admin(*m_backend);
    UserSettingsService service(user.client.get());
    // Collected while the account still exists: the rows that name the files go with the account,
    // so the list cannot be built afterwards.
    const AccountFiles files = await(service.collectAccountFiles(user.id));
    QCOMPARE(files.avatars, QStringList{objects.value("avatars")});
    const QStringList logos = objects.values("company-logos");
    // Compared as sets, because QMultiMap returns the values of one key latest first and the
    // service need not list them in that order.
    QCOMPARE(QSet<QString>(files.logos.cbegin(), files.logos.cend()), QSet<QString>(logos.cbegin(), logos.cend()));
    QCOMPARE(files.ownedWorkspaceIds, QStringList{objects.value("workspace")});

    await(service.deleteAccount(user.id));
    QVERIFY(!admin.userExists(user.id));
    QVERIFY(await(admin.client->from("workspaces").select("id").eq("id", objects.value("workspace")).execute())
                .toArray()
                .isEmpty());
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
      if (it.key() != "workspace") QVERIFY2(!admin.exists(it.key(), it.value()), qPrintable(it.value()));
    // Another account's files stay.
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
      if (it.key() != "workspace") QVERIFY2(admin.exists(it.key(), it.value()), qPrintable(it.value()));
  }

  void aRefusedDeletionLeavesEveryFile() {
    User user = await(signUp(*m_backend));
    const auto objects = furnish(user, "Oficina recusada");
    UserSettingsService service(user.client.get());
    // The co_return is never reached, but it makes the lambda a coroutine. The exception is then
    // kept in the task and comes out where the service awaits it, as a backend refusal would,
    // instead of out of the call itself.
    service.callDeleteProcedure = []() -> QCoro::Task<void> {
      throw AppError::fromBackend(supabase::BackendError(400, "P0001", "Exclusão recusada."));
      co_return;
    };
    try {
      await(service.deleteAccount(user.id));
      QFAIL("the refused deletion passed");
    } catch (const AppError& e) {
      QCOMPARE(e.backendCode(), "P0001");
    }
    Admin admin(*m_backend);
    QVERIFY(admin.userExists(user.id));
    // Every object must still be there: had files been removed before the procedure answered, the
    // user would keep an account without its pictures.
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
      if (it.key() != "workspace") QVERIFY2(admin.exists(it.key(), it.value()), qPrintable(it.value()));
  }

  void aHangingSignOutIsLeftAfterFiveSeconds() {
    User user = await(signUp(*m_backend));
    UserSettingsService service(user.client.get());
    bool signOutStarted = false;
    bool signOutEnded = false;
    QTimer release;  // fired once the deletion is checked, so the sign-out does not hang for good
    release.setSingleShot(true);
    // The lambda captures nothing and takes pointers instead. Parameters are copied into the
    // coroutine's frame, whereas captures would live in the lambda object, which may be gone while
    // the coroutine is still suspended.
    auto hang = [](bool* started, QTimer* release, bool* ended) -> QCoro::Task<void> {
      *started = true;
      co_await nextSignal(release, &QTimer::timeout);
      *ended = true;
    };
    service.signOut = [&signOutStarted, &release, &signOutEnded, hang] {
      return hang(&signOutStarted, &release, &signOutEnded);
    };
    QElapsedTimer clock;
    clock.start();
    await(service.deleteAccount(user.id));
    QVERIFY(signOutStarted);
    // The bound is well above five seconds to leave time for the backend calls. Without a limit in
    // the service the await above would not return at all, since release is started only further
    // down.
    QVERIFY2(clock.elapsed() < 15000, "the deletion waited for the sign-out");
    QVERIFY(!Admin(*m_backend).userExists(user.id));
    QVERIFY(!signOutEnded);
    // The suspended sign-out holds pointers to locals of this test, so it is let go and waited for
    // before they go out of scope.
    release.start(0);
    QTRY_VERIFY(signOutEnded);
  }

  // The sign-out takes the settings screen and its service away while the deletion waits for
  // it: the deletion still ends once the sign-out does, instead of waiting for good.
  void deletionEndsAfterItsServiceIsGone() {
    User user = await(signUp(*m_backend));
    // Held by pointer so that the test can destroy the service in the middle of the deletion.
    auto service = std::make_unique<UserSettingsService>(user.client.get());
    bool signOutStarted = false;
    QTimer release;
    release.setSingleShot(true);
    auto hang = [](bool* started, QTimer* release) -> QCoro::Task<void> {
      *started = true;
      co_await nextSignal(release, &QTimer::timeout);
    };
    service->signOut = [&signOutStarted, &release, hang] { return hang(&signOutStarted, &release); };
    // Not awaited: a QCoro task starts running when it is created, and the test must stay in
    // control to remove the service while the deletion is suspended.
    QCoro::Task<void> deletion = service->deleteAccount(user.id);
    QTRY_VERIFY_WITH_TIMEOUT(signOutStarted, 15000);
    // Waiting for signOutStarted first makes sure the deletion has reached the sign-out. The reset
    // also destroys the signOut function; the suspended coroutine goes on because its frame has
    // its own copies of the pointers.
    service.reset();
    // No event loop turn lies between the reset and this check, so the deletion has to be still
    // waiting for the sign-out.
    QVERIFY(!deletion.isReady());
    release.start(0);
    QTRY_VERIFY(deletion.isReady());
    QVERIFY(!Admin(*m_backend).userExists(user.id));
  }
};

QTEST_MAIN(UserSettingsServiceTest)
#include "user_settings_service_test.moc"
