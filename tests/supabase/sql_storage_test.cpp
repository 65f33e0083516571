// Storage policies: who may upload, list and remove which object of each bucket, and the
// purge grants that let an owner clear a deleted workspace's files.
#include "sql_fixture.h"

#include <QtTest>

namespace {
// Undoes a row's writes on every way out, including the early return of a failing QVERIFY2. The
// seeded objects depend on it: the row in which a member removes W1's image really deletes it, and
// purgeAfterDeletion needs that image again.
struct Rollback {
  PgConn& c;
  ~Rollback() { c.exec(QStringLiteral("ROLLBACK")); }
};
}  // namespace

// Runs storage statements as different users against seeded objects and tells permission from
// refusal by the rows affected or the SQLSTATE. initTestCase stores the objects and logo
// references outside a transaction, so they last for all slots; policies and purgeAfterDeletion
// roll their own changes back. The test rows write users as letters and ids as placeholders, since
// the ids are known only at run time; user and path translate them.
class TstSqlStorage : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void buckets();
  void policies_data();
  void policies();
  void purgeAfterDeletion();

 private:
  QString user(const QString& name) const;
  QString path(QString p) const;
  std::unique_ptr<ScratchDb> m_db;
  std::unique_ptr<PgConn> m_conn;
  Fixture m_fx;
};

void TstSqlStorage::initTestCase() {
  QString error;
  QVERIFY2(openFixtureDb(m_db, m_conn, m_fx, &error), qPrintable(error));
  // Existing objects, and logos named by W1's rows.
  PgConn& c = *m_conn;
  for (const QString& o :
       {QStringLiteral("record-images:{w1}/records/1/2/image_1.png"),
        QStringLiteral("record-images:{w2}/records/1/2/image_1.png"), QStringLiteral("avatars:{a}/avatar.png"),
        QStringLiteral("avatars:{b}/avatar.png"), QStringLiteral("company-logos:{a}/logos/{w1}_1.png"),
        QStringLiteral("company-logos:{d}/header-logos/2.png"), QStringLiteral("company-logos:{b}/logos/3.png")}) {
    // Splits at the first colon: avatars:{a}/avatar.png gives the bucket avatars and the name
    // {a}/avatar.png, which path completes with a's id. The second section call has no end, so
    // further colons would stay in the name.
    const QString bucket = o.section(QLatin1Char(':'), 0, 0), name = path(o.section(QLatin1Char(':'), 1));
    QVERIFY(c.exec(QStringLiteral("INSERT INTO storage.objects (bucket_id, name) VALUES ($1, $2)"), {bucket, name}).ok);
  }
  const QString base = QStringLiteral("http://127.0.0.1:1/storage/v1/object/public/company-logos/");
  // The stored address ends in ?v=2 but the object's name does not, so the row that lets d remove
  // this logo passes only if the query part does not hinder the match.
  c.exec(QStringLiteral("UPDATE public.workspaces SET logo_url = $1 WHERE id = $2"),
         {base + path(QStringLiteral("{a}/logos/{w1}_1.png?v=2")), m_fx.w1.id});
  // Gives W1 a reference to a file in d's folder, which is why policies expects a to be able to
  // remove it. {b}/logos/3.png gets no such reference, and its removal by a is refused.
  c.exec(QStringLiteral("UPDATE public.company_profiles SET logo_url = $1 WHERE workspace_id = $2"),
         {base + path(QStringLiteral("{d}/header-logos/2.png")), m_fx.w1.id});
}

void TstSqlStorage::cleanupTestCase() {
  // Closed first, because a database with an open session cannot be dropped.
  m_conn.reset();
  m_db.reset();
}

// A letter without an entry yields a null QString, as QHash::value does for a missing key, so a
// new user in the test rows has to be added here.
QString TstSqlStorage::user(const QString& name) const {
  return QHash<QString, QString>{{QStringLiteral("a"), m_fx.a},
                                 {QStringLiteral("d"), m_fx.d},
                                 {QStringLiteral("e"), m_fx.e},
                                 {QStringLiteral("b"), m_fx.b},
                                 {QStringLiteral("x"), m_fx.x}}
      .value(name);
}

// p is taken by value; replace edits that copy and returns it, which lets the calls chain.
// Example: {a}/logos/{w1}_1.png gets both ids. Placeholders other than these five stay in the text
// as they are.
QString TstSqlStorage::path(QString p) const {
  return p.replace(QLatin1String("{w1}"), m_fx.w1.id)
      .replace(QLatin1String("{w2}"), m_fx.w2.id)
      .replace(QLatin1String("{a}"), m_fx.a)
      .replace(QLatin1String("{b}"), m_fx.b)
      .replace(QLatin1String("{d}"), m_fx.d);
}

void TstSqlStorage::buckets() {
  const PgResult r = m_conn->exec(QStringLiteral(
      "SELECT id, public, file_size_limit, array_to_string(allowed_mime_types, ',') FROM storage.buckets ORDER BY id"));
  // The whole list is compared, so an additional bucket or another order of MIME types fails too.
  // Sizes are in bytes: 5242880 is 5 × 1024 × 1024 and 1048576 is 1024 × 1024. Only record-images
  // is not public.
  QCOMPARE(r.rows, (QList<QStringList>{{QStringLiteral("avatars"), QStringLiteral("t"), QStringLiteral("5242880"),
                                        QStringLiteral("image/png,image/jpeg,image/webp")},
                                       {QStringLiteral("company-logos"), QStringLiteral("t"), QStringLiteral("5242880"),
                                        QStringLiteral("image/png,image/jpeg,image/webp")},
                                       {QStringLiteral("record-images"), QStringLiteral("f"), QStringLiteral("1048576"),
                                        QStringLiteral("image/jpeg,image/jpg,image/png,image/webp")}}));
}

// The select and delete rows name seeded objects, so zero rows affected means that the policy hid
// the object and not that it was missing. Keep that in mind when adding a refusal.
void TstSqlStorage::policies_data() {
  QTest::addColumn<QString>("who");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("bucket");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("allowed");
  const QString ri = QStringLiteral("record-images"), av = QStringLiteral("avatars"),
                cl = QStringLiteral("company-logos");
  QTest::newRow("employee uploads a record image")
      << "e"
      << "insert" << ri << "{w1}/records/12/34/image_1700000000000.jpg" << true;
  QTest::newRow("image of a record not saved yet") << "e"
                                                   << "insert" << ri << "{w1}/records/12/new/image_1.webp" << true;
  QTest::newRow("image into another workspace") << "b"
                                                << "insert" << ri << "{w1}/records/12/34/image_1.png" << false;
  QTest::newRow("image outside the path pattern") << "e"
                                                  << "insert" << ri << "{w1}/other/image_1.png" << false;
  QTest::newRow("image with another extension") << "e"
                                                << "insert" << ri << "{w1}/records/1/2/image_1.gif" << false;
  // Object names are plain text, so the two dots are not resolved; they count as one more segment
  // and break the pattern.
  QTest::newRow("image with extra segments") << "e"
                                             << "insert" << ri << "{w1}/records/1/2/../image_1.png" << false;
  QTest::newRow("member lists record images") << "e"
                                              << "select" << ri << "{w1}/records/1/2/image_1.png" << true;
  QTest::newRow("outsider lists record images") << "b"
                                                << "select" << ri << "{w1}/records/1/2/image_1.png" << false;
  QTest::newRow("member removes a record image") << "e"
                                                 << "delete" << ri << "{w1}/records/1/2/image_1.png" << true;
  QTest::newRow("outsider removes a record image") << "b"
                                                   << "delete" << ri << "{w1}/records/1/2/image_1.png" << false;
  QTest::newRow("own avatar") << "a"
                              << "insert" << av << "{a}/1700000000000.png" << true;
  QTest::newRow("someone else's avatar folder") << "a"
                                                << "insert" << av << "{b}/avatar.png" << false;
  QTest::newRow("remove someone else's avatar") << "a"
                                                << "delete" << av << "{b}/avatar.png" << false;
  QTest::newRow("own logo upload") << "e"
                                   << "insert" << cl << "{a}/logos/9.png" << false;
  QTest::newRow("admin removes the workspace logo") << "d"
                                                    << "delete" << cl << "{a}/logos/{w1}_1.png" << true;
  QTest::newRow("owner removes a header logo") << "a"
                                               << "delete" << cl << "{d}/header-logos/2.png" << true;
  // The same object that d may remove: being a member is not enough here, the role decides.
  QTest::newRow("employee removes the workspace logo") << "e"
                                                       << "delete" << cl << "{a}/logos/{w1}_1.png" << false;
  QTest::newRow("other owner removes the workspace logo") << "b"
                                                          << "delete" << cl << "{a}/logos/{w1}_1.png" << false;
  QTest::newRow("unreferenced logo of another user") << "a"
                                                     << "delete" << cl << "{b}/logos/3.png" << false;
}

void TstSqlStorage::policies() {
  QFETCH(QString, who);
  QFETCH(QString, command);
  QFETCH(QString, bucket);
  QFETCH(QString, name);
  QFETCH(bool, allowed);
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAs(user(who));
  const QString n = path(name);
  PgResult r;
  if (command == QLatin1String("insert"))
    r = c.attempt(QStringLiteral("INSERT INTO storage.objects (bucket_id, name, owner) VALUES ($1, $2, auth.uid())"),
                  {bucket, n});
  else if (command == QLatin1String("select"))
    r = c.attempt(QStringLiteral("SELECT id FROM storage.objects WHERE bucket_id = $1 AND name = $2"), {bucket, n});
  else r = c.attempt(QStringLiteral("DELETE FROM storage.objects WHERE bucket_id = $1 AND name = $2"), {bucket, n});
  if (allowed) {
    QVERIFY2(r.ok && r.affected == 1, qPrintable(r.message));
  } else {
    // Row-level security refuses in two ways: an INSERT against the policy raises 42501, while
    // SELECT and DELETE do not see the row and succeed with zero rows. Any other error fails the
    // check, so a broken statement does not pass as a refusal.
    QVERIFY2(r.ok ? r.affected == 0 : r.sqlstate == QLatin1String("42501"), qPrintable(r.message));
  }
}

// The steps share one transaction and build on each other: a deletes W1, which ends e's access to
// the image, and a then works through the grant. The image is counted and tested with can_purge
// before it is removed. The second can_purge name is W1's id followed by x: it begins with the id
// but is another folder, so a prefix compared without its slash would wrongly match.
void TstSqlStorage::purgeAfterDeletion() {
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAs(m_fx.a);
  QVERIFY(c.exec(QStringLiteral("SELECT public.delete_workspace($1)"), {m_fx.w1.id}).ok);
  // The membership went with the workspace; the grant still lets Ana clear its files.
  const QString image = path(QStringLiteral("{w1}/records/1/2/image_1.png"));
  c.actAs(m_fx.e);
  QCOMPARE(
      c.exec(QStringLiteral("DELETE FROM storage.objects WHERE bucket_id = 'record-images' AND name = $1"), {image})
          .affected,
      0);
  c.actAs(m_fx.a);
  // Seeding put two objects into this bucket, one for each workspace. Seeing just 1 means the
  // grant opens W1's folder and not W2's.
  QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM storage.objects WHERE bucket_id = 'record-images'")).value(),
           QStringLiteral("1"));
  // This file lies in d's folder, so the right to remove it cannot come from the prefix of W1's
  // own folder.
  QCOMPARE(c.exec(QStringLiteral("DELETE FROM storage.objects WHERE bucket_id = 'company-logos' AND name = $1"),
                  {path(QStringLiteral("{d}/header-logos/2.png"))})
               .affected,
           1);
  // The prefix grant covers the workspace's folder only, compared literally.
  QCOMPARE(
      c.exec(QStringLiteral("SELECT private.can_purge('record-images', $1), private.can_purge('record-images', $2), "
                            "private.can_purge('avatars', $1)"),
             {image, m_fx.w1.id + QStringLiteral("x/records/1/2/image_1.png")})
          .rows.value(0),
      (QStringList{QStringLiteral("t"), QStringLiteral("f"), QStringLiteral("f")}));
  QCOMPARE(
      c.exec(QStringLiteral("DELETE FROM storage.objects WHERE bucket_id = 'record-images' AND name = $1"), {image})
          .affected,
      1);
  // Expired grants no longer count.
  c.actAsAdmin();
  c.exec(QStringLiteral("UPDATE private.storage_purge_grants SET expires_at = now() - interval '1 second' WHERE true"));
  c.actAs(m_fx.a);
  QCOMPARE(c.exec(QStringLiteral("DELETE FROM storage.objects WHERE bucket_id = 'company-logos' AND name = $1"),
                  {path(QStringLiteral("{d}/header-logos/2.png"))})
               .affected,
           0);
}

QTEST_GUILESS_MAIN(TstSqlStorage)
#include "sql_storage_test.moc"
