// Backend client without a backend: request building and quoting, error parsing, session
// persistence, and the refresh / paging / time-out logic against a scripted local server.

#include "fake_server.h"
#include "task_wait.h"

#include <supabase/supabase.h>

#include <QCoroTask>
#include <QDateTime>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <functional>

using namespace supabase;
using QueryFactory = std::function<Query(Client&)>;
// QTest keeps table cells as QVariant, so the function type must be registered before addColumn
// and QFETCH can carry it. The rows hold a function instead of a finished Query because a Query is
// built from a Client, and the client does not exist until the test body creates it.
Q_DECLARE_METATYPE(QueryFactory)

namespace {

// Base64url without padding is the form JWT segments take. Ordinary base64 could put '+', '/' or
// '=' into the token, which would also upset the session links that carry a token in a URL
// fragment.
QByteArray b64(const QByteArray& s) {
  return s.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An unsigned token with the given expiry: the client only reads `exp`.
QString fakeJwt(qint64 exp, const QString& sub = QStringLiteral("u1"), const QString& issuer = QString()) {
  QJsonObject claims{{"exp", exp}, {"sub", sub}, {"role", "authenticated"}};
  // With no issuer the claim is left out entirely instead of being written as an empty string. The
  // "no issuer" row of the old-key test depends on that difference.
  if (!issuer.isEmpty()) claims.insert("iss", issuer);
  const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact);
  return QString::fromLatin1(b64(R"({"alg":"HS256","typ":"JWT"})") + '.' + b64(payload) + ".sig");
}

// expires_in is fixed at 3600 while expires_at comes from the caller, so the two can disagree.
// sessionRestoredFromStorage uses this: it passes a time 3000 seconds ahead and expects exactly
// that time back, which shows that the absolute expiry wins over the relative one.
QJsonObject sessionJson(const QString& access, const QString& refresh, qint64 expiresAt) {
  return QJsonObject{{"access_token", access},   {"token_type", "bearer"},
                     {"expires_in", 3600},       {"expires_at", expiresAt},
                     {"refresh_token", refresh}, {"user", QJsonObject{{"id", "u1"}, {"email", "ana@example.com"}}}};
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// FullyEncoded keeps escapes such as %20 as they go over the wire, while QUrl's default form
// decodes some of them and would hide encoding errors. The encoded form is plain ASCII, so passing
// through Latin-1 loses nothing.
QString queryOf(const HttpRequest& r) { return QString::fromLatin1(r.url.query(QUrl::FullyEncoded).toLatin1()); }

// Turning off automatic refresh keeps background requests out of the tests that count requests or
// signals. Refresh on demand still happens: a call made with an expired token renews it first, as
// the refresh tests below show.
ClientOptions quietOptions(std::shared_ptr<SessionStorage> storage = {}) {
  ClientOptions o;
  o.sessionStorage = std::move(storage);
  o.autoRefreshToken = false;
  return o;
}

}  // namespace

// QTest runs the private slots as tests and calls a slot ending in _data first to fill the rows of
// its namesake. The class has no fields: each test body creates its own client and, where needed,
// its own storage and server, so tests do not depend on one another's order. A new test must be
// declared here among the slots to run.
class ClientUnitTest : public QObject {
  Q_OBJECT

 private slots:
  void readQuery_data();
  void readQuery();
  void writeRequests_data();
  void writeRequests();
  void addressesEncodeOnce();
  void errorParsing_data();
  void errorParsing();
  void sessionRestoredFromStorage();
  void unusableStoredSessionIsDropped();
  void sessionKeyIsTheWholeServer();
  void oldKeyTakenOnlyByItsServer_data();
  void oldKeyTakenOnlyByItsServer();
  void sessionLinkFragment();
  void singleRowVariants();
  void countAndScalarResults();
  void selectAllPagesUntilShortPage();
  void selectAllAsksForRowsAfterTheLastKey_data();
  void selectAllAsksForRowsAfterTheLastKey();
  void expiredTokenRefreshedOnceBeforeConcurrentCalls();
  void refusedRefreshSignsOutCleanly();
  void unreachableAuthKeepsValidToken();
  void timeoutAndCancellation();
  void writeWhoseAnswerIsLostIsSentOnce_data();
  void writeWhoseAnswerIsLostIsSentOnce();
  void destroyedClientEndsItsOpenRequests();
};

// ---- request building ----

void ClientUnitTest::readQuery_data() {
  QTest::addColumn<QueryFactory>("build");
  // The expected text is the fully encoded query, parameter order included, so a change in the
  // order in which prepare() writes parameters fails these rows even if the server would treat
  // both forms alike.
  QTest::addColumn<QString>("query");

  QTest::newRow("embed, whitespace stripped, explicit ascending")
      << QueryFactory([](Client& c) {
           return c.from("custom_entities")
               .select("*, custom_fields!custom_fields_entity_id_fkey(*), tags(*)")
               .eq("workspace_id", "7b0c")
               .order("created_at", Ascending);
         })
      << "select=*,custom_fields!custom_fields_entity_id_fkey(*),tags(*)&workspace_id=eq.7b0c"
         "&order=created_at.asc.nullslast";
  // PostgreSQL puts nulls first on a descending sort unless told otherwise, so nullslast has to be
  // written out. The second order() call joins the same parameter after a comma, since a repeated
  // order parameter would not express a second sort column.
  QTest::newRow("order without direction is descending, nulls last; orders append") << QueryFactory([](Client& c) {
    return c.from("company_profiles").select().order("header_name").order("id", Ascending, NullsFirst);
  }) << "select=*&order=header_name.desc.nullslast,id.asc.nullsfirst";
  // A top-level filter value runs to the end of its parameter, so commas and parentheses need no
  // quoting there. The quotes in the input are part of the value and are merely percent-encoded,
  // as %22.
  QTest::newRow("top-level value verbatim: commas, parentheses, quotes")
      << QueryFactory([](Client& c) { return c.from("t").select("id").eq("name", "a,b (c) \"d\""); })
      << "select=id&name=eq.a,b%20(c)%20%22d%22";
  // A bare '+' can be read back as a space, '&' would start a new parameter and '#' would start
  // the fragment, cutting off the rest of the filter. Encoding '%' itself keeps "50%" from being
  // taken as the start of an escape.
  QTest::newRow("plus, ampersand, equals and hash are encoded")
      << QueryFactory([](Client& c) { return c.from("t").eq("note", "1+1 & x=2 #3 50%"); })
      << "note=eq.1%2B1%20%26%20x%3D2%20%233%2050%25";
  QTest::newRow("accents as UTF-8") << QueryFactory([](Client& c) { return c.from("t").ilike("city", "*São João*"); })
                                    << "city=ilike.*S%C3%A3o%20Jo%C3%A3o*";
  // Inside in.(...) a comma or parenthesis is syntax, so such items get double quotes, with
  // backslashes before inner quotes and backslashes. For example d"e becomes "d\"e" and is then
  // encoded as %22d%5C%22e%22. The empty item and the one with a leading space are quoted too,
  // while the plain a stays bare.
  QTest::newRow("in: items with separators, quotes and backslashes are quoted and escaped")
      << QueryFactory([](Client& c) {
           return c.from("t").in("name", QVariantList{"a", "b,c", "d\"e", "f)g", "h\\i", "", " j"});
         })
      << "name=in.(a,%22b,c%22,%22d%5C%22e%22,%22f)g%22,%22h%5C%5Ci%22,%22%22,%22%20j%22)";
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. If the ids passed
  // through a double on the way, this one would come out as 9007199254740992 and select a
  // different row.
  QTest::newRow("in: 64-bit ids keep every digit") << QueryFactory([](Client& c) {
    return c.from("t").in("id", QList<qint64>{1, 9007199254740993LL});
  }) << "id=in.(1,9007199254740993)";
  // An empty list still produces a filter, which matches no rows. Dropping it would turn "none of
  // these" into a read of the whole table.
  QTest::newRow("in: empty list") << QueryFactory([](Client& c) { return c.from("t").in("id", QVariantList{}); })
                                  << "id=in.()";
  // An invalid QVariant stands for SQL null and is written as the word null. not_() puts "not." in
  // front of the operator, giving not.is.null.
  QTest::newRow("is null, not is null, booleans, numbers") << QueryFactory([](Client& c) {
    return c.from("t")
        .is("tag_id", QVariant())
        .not_("client_id", "is", QVariant())
        .eq("active", true)
        .gt("amount", 10.5)
        .lte("qty", -3);
  }) << "tag_id=is.null&client_id=not.is.null&active=eq.true&amount=gt.10.5&qty=lte.-3";
  // A space inside an item needs no quotes in a list, so "b c" is just encoded, unlike the leading
  // space in the earlier row.
  QTest::newRow("not in") << QueryFactory([](Client& c) {
    return c.from("t").not_("status", "in", QStringList{"a", "b c"});
  }) << "status=not.in.(a,b%20c)";
  // The type of the value picks the notation: string and variant lists become array literals in
  // braces, while a JSON object becomes compact JSON. Array literals quote more than in-lists do:
  // "a b" gets quotes here because of its space, though the same kind of item stays bare in the
  // "not in" row.
  QTest::newRow("contains array literal, JSON, contained by") << QueryFactory([](Client& c) {
    return c.from("t")
        .contains("tags", QStringList{"a b", "c", "x,y"})
        .contains("data", QJsonObject{{"k", 1}})
        .containedBy("ids", QVariantList{1, 2});
  }) << "tags=cs.%7B%22a%20b%22,c,%22x,y%22%7D&data=cs.%7B%22k%22:1%7D&ids=cd.%7B1,2%7D";
  // Conditions in an or group are separated by commas, so condition() has to quote a,b, which eq()
  // at top level would leave bare. Without the quotes the group would be split in the middle of
  // the value. The second argument of or_() applies the group to the embedded table, as items.or.
  QTest::newRow("or with quoted conditions and embedded or") << QueryFactory([](Client& c) {
    return c.from("t")
        .or_(Query::condition("status", "eq", "open") + ',' + Query::condition("note", "eq", "a,b"))
        .or_(Query::condition("id", "in", QVariantList{1, 2}), "items");
  }) << "or=(status.eq.open,note.eq.%22a,b%22)&items.or=(id.in.(1,2))";
  // Milliseconds are padded to three digits, so 6 ms is written .006, and a UTC time ends in Z.
  // Dropping the fraction would move the bound of a gte filter.
  QTest::newRow("dates and times") << QueryFactory([](Client& c) {
    return c.from("t")
        .eq("day", QDate(2024, 2, 29))
        .gte("at", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
  }) << "day=eq.2024-02-29&at=gte.2024-01-02T03:04:05.006Z";
  // Both ends of range() are included: 50 to 74 is 74 - 50 + 1 = 25 rows, sent as offset 50 and
  // limit 25. The limit on the embedded table has its own prefixed name, so the two do not
  // overwrite each other.
  QTest::newRow("range and embedded limit")
      << QueryFactory([](Client& c) { return c.from("t").select("*, items(*)").range(50, 74).limit(5, "items"); })
      << "select=*,items(*)&offset=50&limit=25&items.limit=5";
  // QJsonObject iterates its keys in sorted order, so the filters come out in a fixed order
  // whatever order they were written in.
  QTest::newRow("match") << QueryFactory([](Client& c) {
    return c.from("t").match(QJsonObject{{"a", 1}, {"b", "x"}});
  }) << "a=eq.1&b=eq.x";
}

void ClientUnitTest::readQuery() {
  QFETCH(QueryFactory, build);
  QFETCH(QString, query);
  Client client(QUrl("https://abc.supabase.co"), "anon");
  // prepare() builds the request without sending it, which is why these rows need no server and
  // can use a made-up project address.
  const HttpRequest r = build(client).prepare();
  QCOMPARE(r.method, QByteArray("GET"));
  QVERIFY(r.url.toString().startsWith("https://abc.supabase.co/rest/v1/"));
  QCOMPARE(queryOf(r), query);
  // Reads name their schema in Accept-Profile, and writes name it in Content-Profile, as
  // writeRequests checks. The data API picks the header by method, so mixing them up would miss
  // the intended schema.
  QCOMPARE(r.header("Accept-Profile"), QByteArray("public"));
  // What the server reads back from the encoded string must be what was written.
  const QUrl reparsed = QUrl::fromEncoded(r.url.toEncoded());
  QCOMPARE(reparsed.query(QUrl::FullyEncoded), query);
}

void ClientUnitTest::writeRequests_data() {
  QTest::addColumn<QueryFactory>("build");
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("query");
  // An empty value means the request carries no preference, as for an update without select():
  // header() is then expected to give back an empty array.
  QTest::addColumn<QByteArray>("prefer");
  QTest::addColumn<QByteArray>("body");

  // It is select() after a write that asks for the rows back. Without it there is no
  // return=representation, as the update row below shows.
  QTest::newRow("insert one row, read id back") << QueryFactory([](Client& c) {
    return c.from("entity_instances").insert(QJsonObject{{"template_id", 5}}).select("id");
  }) << QByteArray("POST") << "entity_instances"
                                                << "select=id" << QByteArray("return=representation")
                                                << QByteArray(R"({"template_id":5})");
  // The columns parameter is the union of the keys of the rows, here a and b. With missing=default
  // the data API fills a key absent from a row, such as b in the first one, with the column's
  // default instead of null.
  QTest::newRow("insert rows with different keys lists every column")
      << QueryFactory([](Client& c) {
           return c.from("t").insert(QJsonArray{QJsonObject{{"a", 1}}, QJsonObject{{"b", 2}}}, false);
         })
      << QByteArray("POST") << "t"
      << "columns=%22a%22,%22b%22" << QByteArray("missing=default") << QByteArray(R"([{"a":1},{"b":2}])");
  // The space in the conflict target is dropped, as in a select list. Both preferences share one
  // Prefer header, separated by a comma, with the return preference first.
  QTest::newRow("upsert on conflict") << QueryFactory([](Client& c) {
    return c.from("workspace_invites").upsert(QJsonObject{{"code", "AB"}}, "workspace_id, code").select();
  }) << QByteArray("POST") << "workspace_invites"
                                      << "select=*&on_conflict=workspace_id,code"
                                      << QByteArray("return=representation, resolution=merge-duplicates")
                                      << QByteArray(R"({"code":"AB"})");
  // An empty conflict target leaves out on_conflict, so the server falls back to the primary key.
  // The third argument swaps merge-duplicates for ignore-duplicates: an existing row is then left
  // as it is.
  QTest::newRow("upsert ignoring duplicates") << QueryFactory([](Client& c) {
    return c.from("t").upsert(QJsonObject{{"id", 1}}, {}, true);
  }) << QByteArray("POST") << "t"
                                              << "" << QByteArray("resolution=ignore-duplicates")
                                              << QByteArray(R"({"id":1})");
  QTest::newRow("update with filter") << QueryFactory([](Client& c) {
    return c.from("t").update(QJsonObject{{"name", "Zé"}}).eq("id", 3);
  }) << QByteArray("PATCH") << "t"
                                      << "id=eq.3" << QByteArray() << QByteArray("{\"name\":\"Z\xc3\xa9\"}");
  // select is written ahead of the filter although it was called after eq(), so the query text
  // does not follow the order of the builder calls.
  QTest::newRow("delete with representation")
      << QueryFactory([](Client& c) { return c.from("t").remove().eq("id", 3).select("id"); }) << QByteArray("DELETE")
      << "t"
      << "select=id&id=eq.3" << QByteArray("return=representation") << QByteArray();
  QTest::newRow("rpc with named arguments") << QueryFactory([](Client& c) {
    return c.rpc("allocate_document_number", QJsonObject{{"p_template_id", 9}});
  }) << QByteArray("POST") << "rpc/allocate_document_number"
                                            << "" << QByteArray() << QByteArray(R"({"p_template_id":9})");
  // The call is still a POST with a JSON object as its body, because the body is declared as
  // application/json and an empty one would not be valid JSON.
  QTest::newRow("rpc without arguments sends an empty object")
      << QueryFactory([](Client& c) { return c.rpc("f"); }) << QByteArray("POST") << "rpc/f"
      << "" << QByteArray() << QByteArray("{}");
  QTest::newRow("count on a read") << QueryFactory([](Client& c) { return c.from("t").select("id").withCount(); })
                                   << QByteArray("GET") << "t"
                                   << "select=id" << QByteArray("count=exact") << QByteArray();
}

void ClientUnitTest::writeRequests() {
  QFETCH(QueryFactory, build);
  QFETCH(QByteArray, method);
  QFETCH(QString, path);
  QFETCH(QString, query);
  QFETCH(QByteArray, prefer);
  QFETCH(QByteArray, body);
  // The base address ends in a slash on purpose. The path compared below must come out as
  // /rest/v1/..., not //rest/v1/....
  Client client(QUrl("http://127.0.0.1:54321/"), "anon");
  const HttpRequest r = build(client).prepare();
  QCOMPARE(r.method, method);
  QCOMPARE(r.url.path(), "/rest/v1/" + path);
  QCOMPARE(queryOf(r), query);
  QCOMPARE(r.header("Prefer"), prefer);
  QCOMPARE(r.body, body);
  // This covers a delete as well, which declares its content type and schema even though its body
  // is empty.
  if (method != "GET") {
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(r.header("Content-Profile"), QByteArray("public"));
  }
}

void ClientUnitTest::addressesEncodeOnce() {
  Client client(QUrl("https://abc.supabase.co/"), "anon");
  // One space must become %20. Encoding an already encoded path would give %2520, which names a
  // different table.
  QCOMPARE(client.from("notas fiscais").prepare().url.toString(QUrl::FullyEncoded),
           QString("https://abc.supabase.co/rest/v1/notas%20fiscais"));
  // The object path is cleaned before it is encoded: "//ws 1//ação.png/" loses its outer and
  // doubled slashes to become "ws 1/ação.png", and then each segment is encoded while the slash
  // between them stays a separator.
  QCOMPARE(client.storage().from("record-images").getPublicUrl("//ws 1//ação.png/"),
           QString("https://abc.supabase.co/storage/v1/object/public/record-images/ws%201/a%C3%A7%C3%A3o.png"));
  QCOMPARE(StorageBucket::cleanPath("/a//b/"), QString("a/b"));
}

// ---- errors ----

void ClientUnitTest::errorParsing_data() {
  // The services answer errors in different shapes, and each row pins down which field becomes the
  // code, the message and the details. Callers branch on the code, so a change in which field wins
  // changes their behaviour.
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QByteArray>("headerCode");
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("details");

  // The code comes from the body even though the HTTP status is a plain 500, and JSON null in
  // details is read as an empty string.
  QTest::newRow("data API, P0002 as 500")
      << 500 << QByteArray(R"({"code":"P0002","message":"Limite de membros","details":null,"hint":null})")
      << QByteArray() << "P0002"
      << "Limite de membros"
      << "";
  QTest::newRow("data API, PGRST116")
      << 406
      << QByteArray(
             R"({"code":"PGRST116","message":"JSON object requested, multiple (or no) rows returned","details":"The result contains 0 rows","hint":null})")
      << QByteArray() << "PGRST116"
      << "JSON object requested, multiple (or no) rows returned"
      << "The result contains 0 rows";
  QTest::newRow("auth, current body") << 400
                                      << QByteArray(
                                             R"({"code":"invalid_credentials","message":"Invalid login credentials"})")
                                      << QByteArray() << "invalid_credentials"
                                      << "Invalid login credentials"
                                      << "";
  // The numeric code merely repeats the HTTP status, so the textual error_code is taken instead.
  // This shape carries its text in msg, not message.
  QTest::newRow("auth, legacy body with numeric code")
      << 400
      << QByteArray(
             R"({"code":400,"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token: Already Used"})")
      << QByteArray() << "refresh_token_already_used"
      << "Invalid Refresh Token: Already Used"
      << "";
  // With no textual code in the body, the header supplies it ahead of the number 422. The reasons
  // listed under weak_password end up in the details.
  QTest::newRow("auth, code only in header")
      << 422
      << QByteArray(
             R"({"code":422,"msg":"Password should be at least 6 characters.","weak_password":{"reasons":["length"]}})")
      << QByteArray("weak_password") << "weak_password"
      << "Password should be at least 6 characters."
      << "length";
  // Here error is the code because nothing more specific is present. In the storage row below the
  // same field goes to the details, since statusCode takes its place.
  QTest::newRow("auth, OAuth style")
      << 400 << QByteArray(R"({"error":"invalid_request","error_description":"refresh_token required"})")
      << QByteArray() << "invalid_request"
      << "refresh_token required"
      << "";
  // The code becomes "409" from the body while status() stays at the HTTP value 400. Code that
  // wants to recognise a duplicate object must therefore look at code(), not status().
  QTest::newRow("storage, real status in statusCode")
      << 400 << QByteArray(R"({"statusCode":"409","error":"Duplicate","message":"The resource already exists"})")
      << QByteArray() << "409"
      << "The resource already exists"
      << "Duplicate";
  // A body that cannot be parsed, as a proxy may send, becomes the message itself, and the HTTP
  // status stands in for the code. The next row differs: its body is valid JSON with nothing in
  // it, so the code stays empty and the message is made from the status.
  QTest::newRow("not JSON") << 502 << QByteArray("Bad Gateway") << QByteArray() << "502"
                            << "Bad Gateway"
                            << "";
  QTest::newRow("empty object") << 404 << QByteArray("{}") << QByteArray() << ""
                                << "HTTP 404"
                                << "";
}

void ClientUnitTest::errorParsing() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(QByteArray, headerCode);
  QFETCH(QString, code);
  QFETCH(QString, message);
  QFETCH(QString, details);
  HeaderList headers;
  // The header is added for the one row that has it, so the others also check parsing when no such
  // header arrives.
  if (!headerCode.isEmpty()) headers.append({"X-Sb-Error-Code", headerCode});
  const BackendError e = BackendError::fromReply(status, body, headers);
  QCOMPARE(e.status(), status);
  QCOMPARE(e.code(), code);
  QCOMPARE(e.message(), message);
  QCOMPARE(e.details(), details);
  QVERIFY(QString::fromUtf8(e.what()).contains(message));
}

// ---- session persistence ----

void ClientUnitTest::sessionRestoredFromStorage() {
  auto storage = std::make_shared<MemorySessionStorage>();
  // An expiry 3000 seconds ahead keeps the token well clear of the refresh margin, so restoring it
  // needs no network, and this test has no server to offer.
  const qint64 exp = QDateTime::currentSecsSinceEpoch() + 3000;
  const QString access = fakeJwt(exp);
  const QUrl project("https://myproj.supabase.co");
  storage->setValue(Auth::defaultStorageKey(project, "anon"), compact(sessionJson(access, "r1", exp)));
  // Another project's session under its own key must not be picked up.
  storage->setValue(Auth::defaultStorageKey(QUrl("https://other.supabase.co"), "anon"),
                    compact(sessionJson(fakeJwt(exp, "u2"), "r2", exp)));

  // This address has a trailing slash while the stored entry's key was computed without one. The
  // session is found only if both forms give the same key.
  Client client(QUrl("https://myproj.supabase.co/"), "anon", quietOptions(storage));
  QCOMPARE(client.auth().storageKey(), Auth::defaultStorageKey(project, "anon"));
  // The spy must exist before initialize(), because the initial event is emitted while that runs
  // and a later listener would miss it.
  QSignalSpy spy(&client.auth(), &Auth::authStateChanged);
  testing::wait(client.initialize());
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).value<AuthEvent>(), AuthEvent::InitialSession);
  const auto session = client.auth().session();
  QVERIFY(session);
  QCOMPARE(session->accessToken, access);
  QCOMPARE(session->refreshToken, QString("r1"));
  QCOMPARE(session->expiresAt, exp);
  QCOMPARE(session->user.email, QString("ana@example.com"));
  QCOMPARE(client.auth().currentToken(), access);

  // Stored in the shape every client of the backend reads.
  QCOMPARE(Session::fromJson(session->toJson()).toJson(), session->toJson());

  // Storage now holds sessions for two other projects, yet this client must start signed out and
  // fall back to its key as the token.
  Client fresh(QUrl("https://nobody.supabase.co"), "anon", quietOptions(storage));
  testing::wait(fresh.initialize());
  QVERIFY(!fresh.auth().session());
  QCOMPARE(fresh.auth().currentToken(), QString("anon"));
}

// Two servers on one host, or one address with two keys, keep two sessions.
void ClientUnitTest::sessionKeyIsTheWholeServer() {
  const QString local = Auth::defaultStorageKey(QUrl("http://127.0.0.1:54321"), "anon");
  // The readable part is the host's first label, here 127, and what follows the last dash tells
  // servers with the same label apart.
  QVERIFY(local.startsWith("sb-127-auth-token-"));
  QCOMPARE(Auth::defaultStorageKey(QUrl("http://127.0.0.1:54321/"), "anon"), local);
  // Port, key and scheme are changed one at a time from the same starting point, so each must
  // influence the storage key by itself.
  QVERIFY(Auth::defaultStorageKey(QUrl("http://127.0.0.1:54322"), "anon") != local);
  QVERIFY(Auth::defaultStorageKey(QUrl("http://127.0.0.1:54321"), "another") != local);
  QVERIFY(Auth::defaultStorageKey(QUrl("https://127.0.0.1:54321"), "anon") != local);
}

// The key of earlier versions named the host's first label alone: its session moves to the
// server whose token it holds, and no other server ever reads it.
void ClientUnitTest::oldKeyTakenOnlyByItsServer_data() {
  QTest::addColumn<QString>("issuer");
  QTest::addColumn<bool>("taken");
  // The issuer in the token must be the client's own address followed by /auth/v1. Sharing the
  // host is not enough, as the second row shows with another port, and a token that names no
  // issuer cannot be matched to a server.
  QTest::newRow("this server") << "http://127.0.0.1:54321/auth/v1" << true;
  QTest::newRow("another port") << "http://127.0.0.1:54999/auth/v1" << false;
  QTest::newRow("no issuer") << QString() << false;
}

void ClientUnitTest::oldKeyTakenOnlyByItsServer() {
  QFETCH(QString, issuer);
  QFETCH(bool, taken);
  const qint64 exp = QDateTime::currentSecsSinceEpoch() + 3000;
  const QString access = fakeJwt(exp, "u1", issuer);
  auto storage = std::make_shared<MemorySessionStorage>();
  // This is the short key, with no suffix after the host label, so any server on a host starting
  // with 127 would look under it.
  storage->setValue("sb-127-auth-token", compact(sessionJson(access, "r1", exp)));
  Client client(QUrl("http://127.0.0.1:54321"), "anon", quietOptions(storage));
  testing::wait(client.initialize());
  QCOMPARE(client.auth().session().has_value(), taken);
  if (taken) QCOMPARE(client.auth().session()->accessToken, access);
  // A session that is taken is stored again under the full key. The short entry disappears in both
  // cases, so a session that was turned down is not offered again at the next start.
  QCOMPARE(storage->contains(client.auth().storageKey()), taken);
  QVERIFY(!storage->contains("sb-127-auth-token"));
}

void ClientUnitTest::unusableStoredSessionIsDropped() {
  // The first value is not JSON at all. The second parses, but has an access token without a
  // refresh token, so it could not be renewed and does not count as a session.
  for (const QString& stored : {QString("not json"), QString(R"({"access_token":"a"})")}) {
    auto storage = std::make_shared<MemorySessionStorage>();
    storage->setValue("sb-p-auth-token", stored);
    Client client(QUrl("https://p.supabase.co"), "anon", quietOptions(storage));
    QSignalSpy spy(&client.auth(), &Auth::authStateChanged);
    testing::wait(client.initialize());
    QVERIFY(!client.auth().session());
    QVERIFY(!storage->contains("sb-p-auth-token"));
    // Listeners still get one event, carrying a null session, so an application that waits for the
    // initial state to choose its first screen is not left waiting.
    QCOMPARE(spy.count(), 1);
    QVERIFY(spy.at(0).at(1).value<Session>().isNull());
  }
}

void ClientUnitTest::sessionLinkFragment() {
  // What counts is tokens in the fragment. A link with token_hash in its query carries no session
  // yet and has to be told apart from one that does.
  QVERIFY(Auth::urlCarriesSession(QUrl("brivanta://auth#access_token=a&refresh_token=b&expires_in=3600")));
  QVERIFY(!Auth::urlCarriesSession(QUrl("brivanta://auth?token_hash=abc&type=signup")));

  Client client(QUrl("https://p.supabase.co"), "anon", quietOptions());
  try {
    testing::wait(client.auth().takeSessionFromUrl(QUrl(
        "brivanta://"
        "auth#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired")));
    QFAIL("an error link must throw");
  } catch (const BackendError& e) {
    // The specific error_code wins over the general error=access_denied, and each '+' in the
    // description is decoded to a space.
    QCOMPARE(e.code(), QString("otp_expired"));
    QCOMPARE(e.message(), QString("Email link is invalid or has expired"));
  }
  QVERIFY(!client.auth().session());

  // A session link: the user is read with the link's token, then the session is adopted.
  const qint64 exp = QDateTime::currentSecsSinceEpoch() + 3600;
  const QString access = fakeJwt(exp);
  FakeServer server([&](const FakeRequest& r) {
    // The user is returned only for the token from the link. Had the client asked with the anon
    // key, it would get the 401 below and initialize() would fail.
    if (r.url().path() == "/auth/v1/user" && r.headers.value("authorization") == "Bearer " + access.toLatin1())
      return FakeReply{200, R"({"id":"u1","email":"ana@example.com"})", {}, false};
    return FakeReply{401, R"({"code":"no_authorization","message":"x"})", {}, false};
  });
  auto storage = std::make_shared<MemorySessionStorage>();
  Client linked(server.url(), "anon", quietOptions(storage));
  QSignalSpy spy(&linked.auth(), &Auth::authStateChanged);
  testing::wait(linked.initialize(QUrl("brivanta://auth#access_token=" + access +
                                       "&expires_in=3600&refresh_token=r9&token_type=bearer&type=recovery")));
  // type=recovery selects the event, and it is the only one sent: a further InitialSession could
  // lead the application past its new-password screen.
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).value<AuthEvent>(), AuthEvent::PasswordRecovery);
  QCOMPARE(linked.auth().session()->refreshToken, QString("r9"));
  QCOMPARE(linked.auth().user()->id, QString("u1"));
  QVERIFY(storage->contains(linked.auth().storageKey()));
}

// ---- responses (scripted server) ----

void ClientUnitTest::singleRowVariants() {
  // The handler refers to this variable, so assigning it between calls changes the next answer. It
  // is declared before the server so that it outlives the handler that reads it.
  QByteArray rows;
  FakeServer server([&](const FakeRequest& r) {
    // single() asks for one object through the Accept header and leaves the row count to the
    // server. The test server refuses such a request whatever rows holds, so a maybeSingle() call
    // that succeeds below must have asked for an ordinary array.
    if (r.headers.value("accept") == "application/vnd.pgrst.object+json")
      return FakeReply{
          406,
          R"({"code":"PGRST116","message":"JSON object requested, multiple (or no) rows returned","details":"The result contains 0 rows","hint":null})",
          {},
          false};
    if (r.url().path() == "/rest/v1/gone") return FakeReply{404, "[]", {}, false};
    return FakeReply{200, rows, {}, false};
  });
  Client client(server.url(), "anon", quietOptions());

  rows = "[]";
  QCOMPARE(testing::wait(client.from("t").select().eq("id", 1).maybeSingle()), QJsonValue(QJsonValue::Null));
  rows = R"([{"id":1}])";
  QCOMPARE(testing::wait(client.from("t").select().maybeSingle()).toObject().value("id").toInteger(), 1);
  rows = R"([{"id":1},{"id":2}])";
  // The server answers 200 with two rows here, so it is the client that raises the error. It uses
  // the data API's own code and status, 406, which lets callers handle single() and maybeSingle()
  // alike.
  try {
    testing::wait(client.from("t").select().maybeSingle());
    QFAIL("two rows must fail");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("PGRST116"));
    QCOMPARE(e.status(), 406);
  }
  try {
    testing::wait(client.from("t").select().single());
    QFAIL("single() with no row must fail");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("PGRST116"));
  }
  // The data API answers an empty result of some reads with 404 and an array.
  QCOMPARE(testing::wait(client.from("gone").select().execute()), QJsonValue(QJsonArray()));
  // The auth header falls back to the key when signed out.
  QCOMPARE(server.requests().last().headers.value("authorization"), QByteArray("Bearer anon"));
  QCOMPARE(server.requests().last().headers.value("apikey"), QByteArray("anon"));
}

void ClientUnitTest::countAndScalarResults() {
  FakeServer server([](const FakeRequest& r) {
    if (r.method == "HEAD") return FakeReply{200, {}, {{"Content-Range", "*/2500"}}, false};
    if (r.url().path() == "/rest/v1/rpc/allocate_document_number") return FakeReply{200, "9007199254740993", {}, false};
    if (r.url().path() == "/rest/v1/rpc/join_workspace_by_code") return FakeReply{200, R"("ws-1")", {}, false};
    if (r.url().path() == "/rest/v1/rpc/noop") return FakeReply{204, {}, {}, false};
    // 0-0/3 means the first row out of three. Status 206 marks a partial result and must be
    // treated as success, not as an error.
    return FakeReply{206, R"([{"id":1}])", {{"Content-Range", "0-0/3"}}, false};
  });
  Client client(server.url(), "anon", quietOptions());
  QCOMPARE(testing::wait(client.from("t").select("id").eq("template_id", 4).count()), 2500);
  QCOMPARE(server.requests().last().method, QByteArray("HEAD"));
  QCOMPARE(server.requests().last().headers.value("prefer"), QByteArray("count=exact"));

  const QueryResponse page = testing::wait(client.from("t").select().limit(1).withCount().fetch());
  // The count is optional, and -1 stands for a missing one, so a lost header fails the comparison
  // instead of reading an empty optional.
  QCOMPARE(page.count.value_or(-1), 3);
  QCOMPARE(page.status, 206);

  // The procedure returns a bare number just above 2^53. Reading it through a double would give
  // 9007199254740992.
  QCOMPARE(testing::wait(client.rpc("allocate_document_number", {{"p_template_id", 1}}).execute()).toInteger(),
           9007199254740993LL);
  QCOMPARE(testing::wait(client.rpc("join_workspace_by_code", {{"p_code", "X"}}).execute()).toString(),
           QString("ws-1"));
  // Status 204 comes without a body, which must give a null value and not a parse error.
  QVERIFY(testing::wait(client.rpc("noop").execute()).isNull());
}

void ClientUnitTest::selectAllPagesUntilShortPage() {
  // With pages of 1000 rows this takes requests at offsets 0, 1000 and 2000. The last brings 345
  // rows, fewer than a full page, and that ends the loop after three requests.
  const int total = 2345;
  FakeServer server([total](const FakeRequest& r) {
    const QUrlQuery q(r.url());
    // The test server understands offsets alone. The query sorts by created_at without selecting
    // it, so there is no last value to continue from and the client has to page by offset.
    const int offset = q.queryItemValue("offset").toInt();
    const int limit = std::min(q.queryItemValue("limit").toInt(), 1000);  // the server's cap
    QJsonArray rows;
    for (int i = offset; i < std::min(total, offset + limit); ++i) rows.append(QJsonObject{{"id", i}});
    return FakeReply{200, QJsonDocument(rows).toJson(QJsonDocument::Compact), {}, false};
  });
  Client client(server.url(), "anon", quietOptions());
  // A page larger than the cap must not be mistaken for the last one.
  const QJsonArray all =
      testing::wait(client.from("t").select("id").order("created_at").limit(10).selectAll("id", 5000));
  QCOMPARE(all.size(), total);
  for (int i = 0; i < total; ++i) QCOMPARE(all.at(i).toObject().value("id").toInt(), i);
  QCOMPARE(server.requests().size(), 3);
  const QUrlQuery first(server.requests().first().url());
  // The key is appended as the last sort column. Rows with equal created_at would otherwise have
  // no fixed order, and some could be repeated or skipped between pages.
  QCOMPARE(first.queryItemValue("order", QUrl::FullyDecoded), QString("created_at.desc.nullslast,id.asc.nullslast"));
  // The requested 5000 is cut to 1000, and the earlier limit(10) is replaced, not sent next to it.
  // A page size above what the server returns would make the first full page look short and end
  // the read early.
  QCOMPARE(first.allQueryItemValues("limit"), QStringList{"1000"});
}

void ClientUnitTest::selectAllAsksForRowsAfterTheLastKey_data() {
  QTest::addColumn<QueryFactory>("shape");
  QTest::addColumn<QJsonObject>("lastRow");
  QTest::addColumn<QString>("after");  // the second page's or= value; empty: paged by offset
  QTest::addColumn<QString>("offset");
  // The second page's condition on the leading order column (its index range), its order, and
  // the third page's condition when the leading column's other region is read after it.
  QTest::addColumn<QString>("region");
  QTest::addColumn<QString>("order");
  QTest::addColumn<QString>("thenRegion");

  // With the key as the only sort column, one comparison is enough: the page after id 41 starts at
  // id.gt.41, with no separate region.
  QTest::newRow("key only") << QueryFactory([](Client& c) { return c.from("t").select("id"); })
                            << QJsonObject{{"id", 41}} << "(id.gt.41)" << QString() << QString()
                            << "id.asc.nullslast" << QString();
  // After the row with grp 3 and id 7 come smaller values, then nulls, and first of all the
  // remaining rows with grp 3 and a larger id. The second page is narrowed to lte.3, which leaves
  // out the nulls, so a third request reads them with is.null. Within lte.3 there are no nulls to
  // place, hence grp.desc without a nulls suffix.
  QTest::newRow("descending, nulls last: values up to the last one, then the nulls")
      << QueryFactory([](Client& c) { return c.from("t").select("id, grp").order("grp"); })
      << QJsonObject{{"id", 7}, {"grp", 3}} << "(or(grp.lt.3,grp.is.null),and(grp.eq.3,id.gt.7))" << QString()
      << "lte.3" << "grp.desc,id.asc.nullslast" << "is.null";
  // The last row is itself a null, so first come the nulls with a larger id, and the values follow
  // in a request of their own. A comparison such as gt cannot be used here, as comparing with null
  // matches nothing in SQL.
  QTest::newRow("ascending, nulls first, at a null: the nulls, then every value")
      << QueryFactory([](Client& c) { return c.from("t").select("*").order("grp", Ascending, NullsFirst); })
      << QJsonObject{{"id", 7}, {"grp", QJsonValue()}} << "(grp.not.is.null,and(grp.is.null,id.gt.7))" << QString()
      << "is.null" << "grp.asc.nullsfirst,id.asc.nullslast" << "not.is.null";
  // Nulls end this order, so after a null there is nothing left but other nulls with a larger id,
  // and no third request is made.
  QTest::newRow("nulls last, at a null: only ties on the key")
      << QueryFactory([](Client& c) { return c.from("t").select("*").order("grp", Ascending); })
      << QJsonObject{{"id", 7}, {"grp", QJsonValue()}} << "(and(grp.is.null,id.gt.7))" << QString() << "is.null"
      << "grp.asc.nullslast,id.asc.nullslast" << QString();
  // Inside or= the comma and parentheses of the name would be read as syntax, so the value is
  // quoted. The region filter is a top-level parameter and takes it bare. The nulls came first and
  // are already behind, so no other region remains.
  QTest::newRow("text values are quoted")
      << QueryFactory([](Client& c) { return c.from("t").select("*").order("name", Ascending, NullsFirst); })
      << QJsonObject{{"id", 7}, {"name", "Silva, Ana (filial)"}}
      << R"x((name.gt."Silva, Ana (filial)",and(name.eq."Silva, Ana (filial)",id.gt.7)))x" << QString()
      << "gte.Silva, Ana (filial)" << "name.asc,id.asc.nullslast" << QString();
  // The rows carry no id, so there is no key to continue after. The offset is 3, the number of
  // rows already received.
  QTest::newRow("key not selected: offsets")
      << QueryFactory([](Client& c) { return c.from("t").select("name").order("name"); })
      << QJsonObject{{"name", "x"}} << QString() << "3" << QString() << "name.desc.nullslast,id.asc.nullslast"
      << QString();
  // The sort value lies inside a JSON column, and the row has no field called data->>n to read it
  // from, so the client pages by offset here too.
  QTest::newRow("order on a JSON path: offsets")
      << QueryFactory([](Client& c) { return c.from("t").select("*").order("data->>n"); })
      << QJsonObject{{"id", 1}, {"data", QJsonObject{{"n", "1"}}}} << QString() << "3" << QString()
      << "data->>n.desc.nullslast,id.asc.nullslast" << QString();
}

void ClientUnitTest::selectAllAsksForRowsAfterTheLastKey() {
  QFETCH(QueryFactory, shape);
  QFETCH(QJsonObject, lastRow);
  QFETCH(QString, after);
  QFETCH(QString, offset);
  QFETCH(QString, region);
  QFETCH(QString, order);
  QFETCH(QString, thenRegion);
  // Three rows per page: a full first page ending on lastRow, then short ones.
  int served = 0;
  FakeServer server([&](const FakeRequest&) {
    QJsonArray rows;
    // The first answer fills the page of three, which tells the client to go on. Its last row is
    // the one the next request must continue from, and the later answers are empty.
    if (served++ == 0) rows = {lastRow, lastRow, lastRow};
    return FakeReply{200, QJsonDocument(rows).toJson(QJsonDocument::Compact), {}, false};
  });
  Client client(server.url(), "anon", quietOptions());
  QCOMPARE(testing::wait(shape(client).selectAll("id", 3)).size(), 3);
  // An empty second page ends the read when the order has no other region. Otherwise it ends just
  // the current region, and one more request reads the other.
  QCOMPARE(server.requests().size(), thenRegion.isEmpty() ? 2 : 3);
  const QUrlQuery first(server.requests().at(0).url());
  QVERIFY(!first.hasQueryItem("or"));
  QVERIFY(!first.hasQueryItem("offset"));
  const QUrlQuery second(server.requests().at(1).url());
  QCOMPARE(second.queryItemValue("or", QUrl::FullyDecoded), after);
  // For the rows that continue by key the expected offset is empty, which is also what QUrlQuery
  // returns for a missing parameter. Key conditions and offsets must not be combined, or rows
  // would be skipped twice.
  QCOMPARE(second.queryItemValue("offset"), offset);
  QCOMPARE(second.queryItemValue("limit"), QString("3"));
  // The leading column is the text before the first dot: "grp.desc,id.asc.nullslast" gives grp.
  // For the key-only row it is id, where no region filter is expected.
  const QString lead = order.section('.', 0, 0);
  QCOMPARE(second.queryItemValue(lead, QUrl::FullyDecoded), region);
  QCOMPARE(second.queryItemValue("order", QUrl::FullyDecoded), order);
  if (!thenRegion.isEmpty()) {
    // The other region from its start: no tie-break, only the region.
    const QUrlQuery third(server.requests().at(2).url());
    QCOMPARE(third.queryItemValue(lead, QUrl::FullyDecoded), thenRegion);
    QVERIFY(!third.hasQueryItem("or"));
  }
}

void ClientUnitTest::expiredTokenRefreshedOnceBeforeConcurrentCalls() {
  const qint64 past = QDateTime::currentSecsSinceEpoch() - 10;
  const qint64 future = QDateTime::currentSecsSinceEpoch() + 3600;
  const QString oldAccess = fakeJwt(past);
  const QString newAccess = fakeJwt(future);
  int refreshes = 0;
  FakeServer server([&](const FakeRequest& r) {
    if (r.url().path() == "/auth/v1/token") {
      ++refreshes;
      // Refresh tokens are replaced on use, so a client that refreshes again after adopting r2
      // would be refused here. The counter catches the other case, two refreshes that both send
      // r1.
      if (QJsonDocument::fromJson(r.body).object().value("refresh_token").toString() != "r1")
        return FakeReply{400, R"({"code":"refresh_token_not_found","message":"x"})", {}, false};
      return FakeReply{200, compact(sessionJson(newAccess, "r2", future)), {}, false};
    }
    // A table call that still carries the old token gets a 401 and throws in the coroutine below,
    // so merely reaching its result shows that the new token was sent.
    if (r.headers.value("authorization") != "Bearer " + newAccess.toLatin1())
      return FakeReply{401, R"({"code":"PGRST301","message":"JWT expired"})", {}, false};
    return FakeReply{200, "[]", {}, false};
  });
  auto storage = std::make_shared<MemorySessionStorage>();
  const QString stored127 = Auth::defaultStorageKey(server.url(), "anon");
  storage->setValue(stored127, compact(sessionJson(oldAccess, "r1", past)));
  Client client(server.url(), "anon", quietOptions(storage));
  testing::wait(client.initialize());
  // The spy starts after initialize(), which leaves the initial event out of the count. The single
  // event seen later also shows that the refresh happened with the calls and not during the
  // restore.
  QSignalSpy spy(&client.auth(), &Auth::authStateChanged);

  // Two calls racing on an expired token share one refresh (a second would reuse r1).
  // Three calls: every waiter of the shared refresh must get the new token, not a moved-from one.
  auto three = [&]() -> QCoro::Task<int> {
    // QCoro tasks start running when called, not when awaited, so all three calls are under way
    // before the first co_await. Awaiting each one as it is made would run them in turn and never
    // create the race.
    auto a = client.from("t").select().execute();
    auto b = client.from("u").select().execute();
    auto c = client.from("v").select().execute();
    const QJsonValue ra = co_await a;
    const QJsonValue rb = co_await b;
    const QJsonValue rc = co_await c;
    co_return static_cast<int>(ra.toArray().size() + rb.toArray().size() + rc.toArray().size());
  };
  // The answers are empty arrays, so the sum is 0. What matters is that none of the three calls
  // threw.
  QCOMPARE(testing::wait(three()), 0);
  QCOMPARE(refreshes, 1);
  // Later calls keep using the session's token (it must not be consumed by the first one).
  testing::wait(client.from("t").select().execute());
  testing::wait(client.from("t").select().execute());
  QCOMPARE(client.auth().session()->accessToken, newAccess);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).value<AuthEvent>(), AuthEvent::TokenRefreshed);
  // The new pair must reach storage as well as memory. If r1 stayed there, the next start would
  // try to refresh with a token already used.
  const Session stored = Session::fromJson(QJsonDocument::fromJson(storage->value(stored127)->toUtf8()).object());
  QCOMPARE(stored.refreshToken, QString("r2"));
  QCOMPARE(stored.accessToken, newAccess);
}

void ClientUnitTest::refusedRefreshSignsOutCleanly() {
  const qint64 past = QDateTime::currentSecsSinceEpoch() - 10;
  FakeServer server([](const FakeRequest& r) {
    if (r.url().path() == "/auth/v1/token")
      return FakeReply{
          400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})", {}, false};
    return FakeReply{200, "[]", {}, false};
  });
  auto storage = std::make_shared<MemorySessionStorage>();
  const QString stored127 = Auth::defaultStorageKey(server.url(), "anon");
  storage->setValue(stored127, compact(sessionJson(fakeJwt(past), "r1", past)));
  Client client(server.url(), "anon", quietOptions(storage));
  testing::wait(client.initialize());
  QSignalSpy spy(&client.auth(), &Auth::authStateChanged);
  try {
    // The call ends with the error of the refresh and is not sent with the key instead. Doing that
    // silently would return what a signed-out user may see and look like a valid, possibly empty,
    // result.
    testing::wait(client.from("t").select().execute());
    QFAIL("the call must carry the refresh error");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("refresh_token_already_used"));
  }
  QVERIFY(!client.auth().session());
  QVERIFY(!storage->contains(stored127));
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).value<AuthEvent>(), AuthEvent::SignedOut);
  // Signed out, the next call goes with the key, and the table request was never sent.
  QCOMPARE(testing::wait(client.from("t").select().execute()), QJsonValue(QJsonArray()));
  QCOMPARE(server.requests().last().headers.value("authorization"), QByteArray("Bearer anon"));
  // The two requests are the refused refresh and the table call made after signing out.
  QCOMPARE(server.requests().size(), 2);
}

void ClientUnitTest::unreachableAuthKeepsValidToken() {
  // Within the refresh margin but not yet expired: a failed refresh still lets the call through.
  const qint64 soon = QDateTime::currentSecsSinceEpoch() + 30;
  const QString access = fakeJwt(soon);
  FakeServer server([](const FakeRequest& r) {
    // A 503 says nothing about the refresh token itself, unlike the 400 in the test above. The
    // session is therefore kept and the token used for its remaining seconds.
    if (r.url().path() == "/auth/v1/token") return FakeReply{503, "upstream down", {}, false};
    return FakeReply{200, R"([{"id":1}])", {}, false};
  });
  auto storage = std::make_shared<MemorySessionStorage>();
  const QString stored127 = Auth::defaultStorageKey(server.url(), "anon");
  storage->setValue(stored127, compact(sessionJson(access, "r1", soon)));
  Client client(server.url(), "anon", quietOptions(storage));
  testing::wait(client.initialize());
  QCOMPARE(testing::wait(client.from("t").select().execute()).toArray().size(), 1);
  QCOMPARE(server.requests().last().headers.value("authorization"), "Bearer " + access.toLatin1());
  QVERIFY(client.auth().session());
  QVERIFY(storage->contains(stored127));
}

void ClientUnitTest::timeoutAndCancellation() {
  // The last field tells the test server to take the request and stay silent, so the call can end
  // only through the client's own time limit or cancellation.
  FakeServer server([](const FakeRequest&) { return FakeReply{200, {}, {}, true}; });
  Client client(server.url(), "anon", quietOptions());
  try {
    testing::wait(client.from("t").select().timeout(std::chrono::milliseconds(200)).execute());
    QFAIL("a silent server must time out");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("timeout"));
    QVERIFY(e.isTransient());
  }

  auto* screen = new QObject;
  // The timer fires inside the event loop that wait() runs, so the object is still alive when
  // context() receives it and goes away while the request is open.
  QTimer::singleShot(100, [screen] { delete screen; });
  try {
    testing::wait(client.from("t").select().context(screen).execute());
    QFAIL("a call whose screen is gone must be cancelled");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("cancelled"));
  }
}

void ClientUnitTest::writeWhoseAnswerIsLostIsSentOnce_data() {
  // An insert and a procedure call are both POST requests that may change data, so sending either
  // one twice could apply the change twice.
  QTest::addColumn<QueryFactory>("build");
  QTest::newRow("insert") << QueryFactory([](Client& c) { return c.from("t").insert(QJsonObject{{"a", 1}}); });
  QTest::newRow("procedure") << QueryFactory([](Client& c) { return c.rpc("do_it", QJsonObject{{"a", 1}}); });
}

// The server reads the whole request and hangs up without answering, as after a commit whose
// answer was cut: the client reports the failure and never sends the request a second time
// behind its caller's back (the caller, who knows whether it carries a key, decides).
void ClientUnitTest::writeWhoseAnswerIsLostIsSentOnce() {
  QFETCH(QueryFactory, build);
  FakeServer server([](const FakeRequest&) { return FakeReply{200, "[]", {}}; });
  Client client(server.url(), "anon", quietOptions());
  // A first answered request leaves a kept-alive connection, the case where Qt re-sends.
  testing::wait(client.from("t").select().execute());
  // The handler is changed after the first read has been answered, so the hang-up hits the write
  // and not the request that opened the connection.
  server.setHandler([](const FakeRequest&) {
    FakeReply reply;
    reply.hangUp = true;
    return reply;
  });
  try {
    testing::wait(build(client).execute());
    QFAIL("an answer that never came must fail the call");
  } catch (const BackendError& e) {
    QVERIFY2(e.isNetworkError(), qPrintable(e.toString()));
    // The request did leave, so the write may have taken effect. wasNotSent() must be false, or a
    // caller relying on it could repeat the write.
    QVERIFY(!e.wasNotSent());
  }
  // One read and one write. A repeated write would make it three.
  QCOMPARE(server.requests().size(), 2);
  QCOMPARE(server.requests().last().method, QByteArray("POST"));
}

// A reply deleted unfinished would never resume its caller: the client ends its open requests
// as cancelled when it goes, and a caller that tries again meanwhile is refused at once.
void ClientUnitTest::destroyedClientEndsItsOpenRequests() {
  FakeServer server([](const FakeRequest&) { return FakeReply{200, {}, {}, true}; });
  auto client = std::make_unique<Client>(server.url(), "anon", quietOptions());
  QStringList outcomes;
  // The client and the list are passed as parameters because a coroutine copies its parameters
  // into its own frame, whereas captures stay in the lambda object and are lost if that goes
  // first.
  const auto call = [](Client* c, QStringList* outcomes) -> QCoro::Task<void> {
    // The second attempt starts as soon as the first one fails, which happens while the client is
    // being destroyed. It checks that a new request at that moment fails too, instead of waiting
    // on a client that is going away.
    for (const QString& attempt : {QString(), QStringLiteral("retry ")}) {
      try {
        const QString table = QStringLiteral("t");
        co_await c->from(table).select().execute();
        *outcomes << attempt + QStringLiteral("answered");
      } catch (const BackendError& e) {
        *outcomes << attempt + e.code();
      }
    }
  };
  // The returned tasks are dropped, but a started QCoro coroutine carries on without its Task
  // object and reports through outcomes.
  call(client.get(), &outcomes);
  call(client.get(), &outcomes);
  // Both requests must have reached the server before the client goes. Otherwise there might be no
  // open request to end, and the test would prove nothing.
  QTRY_COMPARE(server.requests().size(), 2);
  client.reset();
  // No event loop runs between reset() and this check, so the callers must have been resumed
  // within the destructor. The order shows it dealing with them one by one: the first is cancelled
  // and refused on retry before the second is resumed.
  QCOMPARE(outcomes, (QStringList{"cancelled", "retry cancelled", "cancelled", "retry cancelled"}));
  QCOMPARE(server.requests().size(), 2);
}

// The macro's main() creates the application object that sockets and timers need before it runs
// the slots. The moc include after it is required because a Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(ClientUnitTest)
#include "unit_test.moc"
