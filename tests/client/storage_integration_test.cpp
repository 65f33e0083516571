// Object storage through the client against localbase: upload (with and without overwrite),
// download, listing with folders, signed and public addresses, removal, and errors by code.

#include "backend_env.h"
#include "task_wait.h"

#include <supabase/supabase.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace supabase;
using testing::wait;

namespace {

// Fetches an address the way a browser or image view would: no key, no token.
std::pair<int, QByteArray> fetchBare(const QString& url) {
  QNetworkAccessManager nam;
  QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url)));
  QSignalSpy(reply, &QNetworkReply::finished).wait(10000);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray body = reply->readAll();
  delete reply;
  return {status, body};
}

QString errorCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const BackendError& e) {
    return e.code();
  }
  return QStringLiteral("no error");
}

}  // namespace

class ClientStorageIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void objectLifecycle();
  void othersAndPublicAddresses();

 private:
  std::unique_ptr<Client> signedIn(const QString& tag) const {
    ClientOptions o;
    o.autoRefreshToken = false;
    auto c = std::make_unique<Client>(QUrl(m_env.url), m_env.anonKey, o);
    wait(c->auth().signUp(BackendEnv::uniqueEmail(tag), "senha-Forte-123"));
    return c;
  }
  BackendEnv m_env;
};

void ClientStorageIntegrationTest::initTestCase() {
  m_env = BackendEnv::load();
  if (!m_env.ok())
    QFAIL(qPrintable("missing " + m_env.missing + "- run through scripts/test (or source $LOCALBASE_HOME/env)"));
  // Two buckets of the test's own: a private one where each user owns the folder named by
  // their id, and a public one anyone may read.
  m_env.sql(R"SQL(
    insert into storage.buckets (id, name, public) values
      ('client-test-private', 'client-test-private', false),
      ('client-test-public', 'client-test-public', true)
    on conflict (id) do nothing;
    drop policy if exists client_test_own on storage.objects;
    create policy client_test_own on storage.objects for all to authenticated
      using (bucket_id in ('client-test-private', 'client-test-public')
             and (storage.foldername(name))[1] = auth.uid()::text)
      with check (bucket_id in ('client-test-private', 'client-test-public')
                  and (storage.foldername(name))[1] = auth.uid()::text);
  )SQL");
}

void ClientStorageIntegrationTest::objectLifecycle() {
  const auto c = signedIn("storage");
  const QString uid = c->auth().user()->id;
  const StorageBucket bucket = c->storage().from("client-test-private");
  const QString path = uid + "/notas/ficha (1) & cópia.png";
  const QString key = uid + "/notas/ficha 1.png";
  const QByteArray png("\x89PNG\r\n\x1a\n-primeira", 18);

  UploadOptions png1;
  png1.contentType = "image/png";
  QCOMPARE(wait(bucket.upload("/" + key + "/", png, png1)), "client-test-private/" + key);
  QCOMPARE(wait(bucket.download(key)), png);

  // Without overwrite a second upload is a conflict; with it the object is replaced.
  QCOMPARE(errorCode([&] { wait(bucket.upload(key, "outra", png1)); }), QString("409"));
  UploadOptions replace = png1;
  replace.upsert = true;
  wait(bucket.upload(key, "segunda", replace));
  QCOMPARE(wait(bucket.download(key)), QByteArray("segunda"));

  // Keys the server refuses (accents) come back as its error, not as success.
  QVERIFY(errorCode([&] { wait(bucket.upload(path, png, png1)); }) != QString("no error"));

  wait(bucket.upload(uid + "/notas/b.txt", "b", UploadOptions{"text/plain", "3600", false}));
  wait(bucket.upload(uid + "/raiz.txt", "r", UploadOptions{"text/plain", "3600", false}));
  const QJsonArray inFolder = wait(bucket.list(uid + "/notas"));
  QStringList names;
  for (const QJsonValue e : inFolder) names << e.toObject().value("name").toString();
  QCOMPARE(names, (QStringList{"b.txt", "ficha 1.png"}));
  const QJsonArray top = wait(bucket.list(uid));
  QJsonObject folder;
  for (const QJsonValue e : top)
    if (e.toObject().value("name").toString() == "notas") folder = e.toObject();
  QVERIFY(!folder.isEmpty());
  QVERIFY(folder.value("id").isNull());
  ListOptions one;
  one.limit = 1;
  one.offset = 1;
  QCOMPARE(wait(bucket.list(uid + "/notas", one)).size(), 1);

  // A signed address works without any credentials, for that object only.
  const QString signedUrl = wait(bucket.createSignedUrl(key, 60));
  QVERIFY(signedUrl.startsWith(m_env.url + "/storage/v1/object/sign/client-test-private/"));
  const auto [status, body] = fetchBare(signedUrl);
  QCOMPARE(status, 200);
  QCOMPARE(body, QByteArray("segunda"));
  QCOMPARE(errorCode([&] { wait(bucket.createSignedUrl(uid + "/nao-existe.png", 60)); }), QString("404"));

  const QJsonArray removed = wait(bucket.remove({key, uid + "/nao-existe.png"}));
  QCOMPARE(removed.size(), 1);
  QCOMPARE(errorCode([&] { wait(bucket.download(key)); }), QString("404"));
}

void ClientStorageIntegrationTest::othersAndPublicAddresses() {
  const auto ana = signedIn("ana");
  const auto bia = signedIn("bia");
  const QString anaId = ana->auth().user()->id;
  const QString path = anaId + "/logo.png";
  wait(ana->storage().from("client-test-private").upload(path, "logo", UploadOptions{"image/png", "3600", true}));
  wait(ana->storage().from("client-test-public").upload(path, "publico", UploadOptions{"image/png", "3600", true}));

  // Another user neither reads nor overwrites Ana's objects.
  QVERIFY(errorCode([&] { wait(bia->storage().from("client-test-private").download(path)); }) != QString("no error"));
  QCOMPARE(
      errorCode([&] {
        wait(bia->storage().from("client-test-private").upload(path, "x", UploadOptions{"image/png", "3600", true}));
      }),
      QString("403"));
  QCOMPARE(wait(ana->storage().from("client-test-private").download(path)), QByteArray("logo"));

  // A public bucket's address needs no request to build and no credentials to fetch.
  const QString publicUrl = bia->storage().from("client-test-public").getPublicUrl(path);
  QCOMPARE(publicUrl, m_env.url + "/storage/v1/object/public/client-test-public/" + path);
  const auto [status, body] = fetchBare(publicUrl);
  QCOMPARE(status, 200);
  QCOMPARE(body, QByteArray("publico"));
  QVERIFY(fetchBare(ana->storage().from("client-test-private").getPublicUrl(path)).first >= 400);
}

QTEST_MAIN(ClientStorageIntegrationTest)
#include "storage_integration_test.moc"
