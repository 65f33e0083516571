// The data API through the client against localbase: writes and reads as a user under
// row-level security, value quoting end to end, errors by code, functions, and paging.

#include "backend_env.h"
#include "task_wait.h"

#include <supabase/supabase.h>

#include <QNetworkAccessManager>
#include <QSet>
#include <QTest>

#include <functional>
#include <optional>

using namespace supabase;
using testing::wait;

// Runs queries, remote functions and paged reads against a live server and checks the rows, counts
// and error codes that come back. initTestCase rebuilds the tables, policies and functions that
// the slots share, so it has to come first. The clients never sign in: a call acts as a user
// through a token from freshUser in its Authorization header, and as anon without one. Since the
// items policy compares owner with auth.uid(), a fresh user starts with no visible items, which
// keeps exact counts valid across slots. The keyset slots reseed their tables, as one of them
// changes rows while reading.
class ClientRestIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  // Qt Test pairs this slot with the one of the same name without _data and runs that one once for
  // each row added here, so the two must be renamed together.
  void filterValuesRoundTrip_data();
  void filterValuesRoundTrip();
  void writesOrderAndCounts();
  void rowLevelSecuritySeparatesUsers();
  void errorsByCode();
  void functionsKeep64BitIntegers();
  void pagingReturnsEveryRow();
  void keysetPagingSurvivesWritesMidRead_data();
  void keysetPagingSurvivesWritesMidRead();
  void embedsOnPagesPastTheFirst();

 private:
  QByteArray bearer(const QString& token) const { return "Bearer " + token.toLatin1(); }
  // Each call builds a separate client with its own network manager. The keyset test depends on
  // that, because it counts the finished replies of its client and takes them all for pages.
  std::unique_ptr<Client> client() const {
    ClientOptions o;
    o.autoRefreshToken = false;
    return std::make_unique<Client>(QUrl(m_env.url), m_env.anonKey, o);
  }
  // Queries as a fresh user: the token goes in the Authorization header of each call.
  QString freshUser() const { return m_env.userToken(QUuid::createUuid().toString(QUuid::WithoutBraces)); }
  // 2,600 rows whose grp repeats and is null every 7th row; every 3rd row has two notes.
  void seedKeyset() const {
    // The cascade also empties the notes, which reference these rows. Row 6 gets grp 6, row 7 null
    // and row 15 grp 2; row 3 gets "nota 3.1" and "nota 3.2". The truncate does not restart the
    // serial id of the notes, so tests must find them by row_id or body, not by a fixed id.
    m_env.sql(R"SQL(
      truncate public.client_test_keyset cascade;
      insert into public.client_test_keyset
        select g, case when g % 7 = 0 then null else g % 13 end, 'linha ' || g from generate_series(1, 2600) g;
      insert into public.client_test_keyset_notes (row_id, body)
        select g, 'nota ' || g || '.' || n from generate_series(3, 2600, 3) g, generate_series(1, 2) n;
    )SQL");
  }

  BackendEnv m_env;
};

void ClientRestIntegrationTest::initTestCase() {
  m_env = BackendEnv::load();
  if (!m_env.ok())
    QFAIL(qPrintable("missing " + m_env.missing + "- run through scripts/test (or source $LOCALBASE_HOME/env)"));
  // Dropping first keeps the rows of an earlier run out of the counts. Items take their owner from
  // the token by default, and unique (owner, name) is what the upsert and duplicate-key tests rely
  // on. The pages and keyset tables have only select policies, so their rows are written through
  // m_env.sql. client_test_fail raises P0002 for that argument and P0001 with a hint for any
  // other.
  m_env.sql(R"SQL(
    drop table if exists public.client_test_items cascade;
    drop table if exists public.client_test_pages cascade;
    create table public.client_test_items (
      id bigserial primary key,
      owner uuid not null default auth.uid(),
      name text not null,
      amount numeric,
      tags text[] not null default '{}',
      note text,
      created_at timestamptz not null default now(),
      unique (owner, name));
    alter table public.client_test_items enable row level security;
    create policy client_test_items_own on public.client_test_items for all to authenticated
      using (owner = auth.uid()) with check (owner = auth.uid());
    grant select, insert, update, delete on public.client_test_items to authenticated;
    grant usage on sequence public.client_test_items_id_seq to authenticated;

    create table public.client_test_pages (id int primary key, label text not null);
    alter table public.client_test_pages enable row level security;
    create policy client_test_pages_read on public.client_test_pages for select to anon, authenticated
      using (true);
    grant select on public.client_test_pages to anon, authenticated;
    insert into public.client_test_pages select g, 'linha ' || g from generate_series(1, 2500) g;

    drop table if exists public.client_test_keyset_notes, public.client_test_keyset cascade;
    create table public.client_test_keyset (id int primary key, grp int, label text not null);
    create table public.client_test_keyset_notes (
      id serial primary key,
      row_id int not null references public.client_test_keyset (id) on delete cascade,
      body text not null);
    alter table public.client_test_keyset enable row level security;
    alter table public.client_test_keyset_notes enable row level security;
    create policy client_test_keyset_read on public.client_test_keyset for select to anon, authenticated
      using (true);
    create policy client_test_keyset_notes_read on public.client_test_keyset_notes for select
      to anon, authenticated using (true);
    grant select on public.client_test_keyset, public.client_test_keyset_notes to anon, authenticated;

    create or replace function public.client_test_fail(p_code text) returns integer
    language plpgsql as $$
    begin
      if p_code = 'P0002' then raise exception 'Limite atingido' using errcode = 'P0002'; end if;
      raise exception 'Código inválido' using errcode = 'P0001', hint = 'Confira o código';
    end $$;
    create or replace function public.client_test_next(p_start bigint) returns bigint
    language sql as $$ select p_start + 1 $$;
    grant execute on function public.client_test_fail(text), public.client_test_next(bigint)
      to anon, authenticated;
  )SQL");
}

void ClientRestIntegrationTest::filterValuesRoundTrip_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("commas and parentheses") << "Silva, Ana (filial)";
  QTest::newRow("double quotes") << "Oficina \"Zé\"";
  QTest::newRow("backslash") << "C:\\pasta\\nota";
  QTest::newRow("accents") << "São João — Açúcar";
  // These characters have a meaning of their own in a URL: an unescaped & would end the parameter,
  // and # would cut off the rest of the query.
  QTest::newRow("query-string characters") << "50% + 1 & x=2 #3 ?";
  // A dot separates the parts of a filter and a star is the wildcard of like, yet here both are
  // plain text.
  QTest::newRow("dots and stars") << "a.b*c";
  QTest::newRow("outer spaces") << "  recuo  ";
  // This has to match as a four-letter string; taken for SQL null, the filter would find nothing,
  // because name is NOT NULL.
  QTest::newRow("null as text") << "null";
}

// Each awkward value is stored and then found again by eq, in and inside an or-condition.
void ClientRestIntegrationTest::filterValuesRoundTrip() {
  QFETCH(QString, name);
  const auto c = client();
  const QString token = freshUser();
  const QJsonObject row = wait(c->from("client_test_items")
                                   .insert(QJsonObject{{"name", name}, {"note", "x"}})
                                   .select("id, name")
                                   .header("Authorization", bearer(token))
                                   .single())
                              .toObject();
  QCOMPARE(row.value("name").toString(), name);
  const qint64 id = row.value("id").toInteger();
  QVERIFY(id > 0);

  const QJsonValue byEq = wait(c->from("client_test_items")
                                   .select("id, name")
                                   .eq("name", name)
                                   .header("Authorization", bearer(token))
                                   .maybeSingle());
  QCOMPARE(byEq.toObject().value("id").toInteger(), id);

  // The second value matches no row but has a comma and parentheses of its own, so the list holds
  // awkward text even when the tested name is plain. The fresh user owns one row, hence exactly
  // one hit.
  const QJsonArray byIn = wait(c->from("client_test_items")
                                   .select("id")
                                   .in("name", QStringList{name, "other, (x)"})
                                   .header("Authorization", bearer(token))
                                   .execute())
                              .toArray();
  QCOMPARE(byIn.size(), 1);

  // The comma joining the two conditions is syntax, while one inside name must stay part of the
  // value. No row has id -1, since bigserial counts up from 1, so a hit can only come from the
  // name condition.
  const QJsonArray byOr = wait(c->from("client_test_items")
                                   .select("id")
                                   .or_(Query::condition("name", "eq", name) + "," + Query::condition("id", "eq", -1))
                                   .header("Authorization", bearer(token))
                                   .execute())
                              .toArray();
  QCOMPARE(byOr.size(), 1);
  QCOMPARE(byOr.at(0).toObject().value("id").toInteger(), id);
}

void ClientRestIntegrationTest::writesOrderAndCounts() {
  const auto c = client();
  const QString token = freshUser();
  // Starts a new query on each call, so filters do not pile up from one step to the next. All of
  // them carry the same token, which makes the steps below build on each other's rows.
  auto items = [&] { return c->from("client_test_items").header("Authorization", bearer(token)); };

  // Rows with different keys: a key a row lacks takes the column default (tags is NOT NULL).
  wait(items()
           .insert(QJsonArray{QJsonObject{{"name", "a"}, {"amount", 10}, {"tags", QJsonArray{"x y", "z"}}},
                              QJsonObject{{"name", "b"}, {"amount", 30}},
                              QJsonObject{{"name", "c"}, {"note", "sem valor"}}},
                   false)
           .execute());
  // Row b was sent without tags, so it reads back the column default '{}' as an empty array, not
  // as null.
  QCOMPARE(wait(items().select("tags").eq("name", "b").single()).toObject().value("tags"), QJsonValue(QJsonArray()));

  // Without a direction the order is descending with absent values last.
  const QJsonArray ordered = wait(items().select("name, amount").order("amount").execute()).toArray();
  QStringList names;
  for (const QJsonValue r : ordered) names << r.toObject().value("name").toString();
  // The amounts are 30 for b, 10 for a and null for c.
  QCOMPARE(names, (QStringList{"b", "a", "c"}));
  // Turning the direction round leaves the null where it was: c is still last unless NullsFirst is
  // asked for.
  const QJsonArray ascending = wait(items().select("name").order("amount", Ascending).execute()).toArray();
  QCOMPARE(ascending.last().toObject().value("name").toString(), QString("c"));

  // An empty QVariant stands for SQL null. Only c has no amount, so this count is 1 and the
  // negated one below is 2.
  QCOMPARE(wait(items().select("id").is("amount", QVariant()).count()), 1);
  QCOMPARE(wait(items().select("id").not_("amount", "is", QVariant()).count()), 2);
  // "x y" has to stay one array element despite its space.
  QCOMPARE(wait(items().select("id").contains("tags", QStringList{"x y"}).count()), 1);
  // The lower bound is inclusive and the upper one is not: a with 10 counts, b with 30 does not.
  QCOMPARE(wait(items().select("id").gte("amount", 10).lt("amount", 30).count()), 1);
  // The star matches any leading text and ilike ignores case, so "*VALOR" finds the note "sem
  // valor" of row c.
  QCOMPARE(wait(items().select("id").ilike("note", "*VALOR").count()), 1);

  // Both ends of range are inclusive, so (0, 0) asks for one row, while the count still covers all
  // 3 matches. The fallback of -1 makes a reply without a count fail the comparison.
  const QueryResponse page = wait(items().select("name").order("name", Ascending).range(0, 0).withCount().fetch());
  QCOMPARE(page.count.value_or(-1), 3);
  QCOMPARE(page.data.toArray().size(), 1);

  // Update and delete give the rows they touched.
  const QJsonArray updated =
      wait(items().update(QJsonObject{{"amount", 11}}).eq("name", "a").select("amount").execute()).toArray();
  QCOMPARE(updated.size(), 1);
  QCOMPARE(updated.at(0).toObject().value("amount").toInt(), 11);

  // Upsert on the (owner, name) key merges into the existing row.
  const QJsonObject merged =
      wait(items().upsert(QJsonObject{{"name", "b"}, {"amount", 31}}, "owner,name").select("name, amount").single())
          .toObject();
  QCOMPARE(merged.value("amount").toInt(), 31);
  // Still 3 rows: the upsert changed b from 30 to 31 instead of adding a fourth.
  QCOMPARE(wait(items().select("id").count()), 3);

  const QJsonArray removed = wait(items().remove().eq("name", "c").select("name").execute()).toArray();
  QCOMPARE(removed.size(), 1);
  // maybeSingle gives null when no row matches, whereas single() raises PGRST116, as errorsByCode
  // shows.
  QVERIFY(wait(items().select("id").eq("name", "c").maybeSingle()).isNull());
  QCOMPARE(wait(items().select("id").count()), 2);
}

void ClientRestIntegrationTest::rowLevelSecuritySeparatesUsers() {
  // Both users go through this one client, so only the token in the header tells them apart.
  const auto c = client();
  const QString ana = freshUser();
  const QString bia = freshUser();
  wait(c->from("client_test_items")
           .insert(QJsonObject{{"name", "privado"}})
           .header("Authorization", bearer(ana))
           .execute());

  QCOMPARE(wait(c->from("client_test_items").select("id").header("Authorization", bearer(bia)).count()), 0);
  const QJsonArray touched = wait(c->from("client_test_items")
                                      .update(QJsonObject{{"note", "invadido"}})
                                      .eq("name", "privado")
                                      .select("id")
                                      .header("Authorization", bearer(bia))
                                      .execute())
                                 .toArray();
  // The policy hides Ana's row from Bia, so her update matches nothing. That is an empty result
  // and not an error, which is why the note is read again as Ana below.
  QVERIFY(touched.isEmpty());
  const QJsonObject mine = wait(c->from("client_test_items")
                                    .select("note")
                                    .eq("name", "privado")
                                    .header("Authorization", bearer(ana))
                                    .single())
                               .toObject();
  QVERIFY(mine.value("note").isNull());

  // Inserting another user's row is refused by the policy's check.
  try {
    // Naming an owner overrides the auth.uid() default. The random id is not Bia's, so the with
    // check clause rejects the row with 42501, the PostgreSQL code for insufficient privilege.
    wait(c->from("client_test_items")
             .insert(QJsonObject{{"name", "x"}, {"owner", QUuid::createUuid().toString(QUuid::WithoutBraces)}})
             .header("Authorization", bearer(bia))
             .execute());
    QFAIL("a row for someone else must be refused");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("42501"));
  }
}

void ClientRestIntegrationTest::errorsByCode() {
  const auto c = client();
  const QString token = freshUser();
  // One failing request and the code it must raise. The call is kept as a function so that the
  // request starts inside the try block of the loop, one case at a time; what names the case in a
  // failure message.
  struct Case {
    const char* what;
    std::function<QCoro::Task<QJsonValue>()> call;
    QString code;
  };
  const QList<Case> cases{
      {"single() without a row",
       [&] {
         return c->from("client_test_items").select().eq("id", -1).header("Authorization", bearer(token)).single();
       },
       "PGRST116"},
      {"raise exception",
       [&] {
         // Neither this call nor the next sends a user token; execute on the function is granted
         // to anon as well.
         return c->rpc("client_test_fail", {{"p_code", "x"}}).execute();
       },
       "P0001"},
      {"P0002 (answered as 500)",
       [&] {
         return c->rpc("client_test_fail", {{"p_code", "P0002"}}).execute();
       },
       "P0002"},
      {"unknown column",
       [&] {
         return c->from("client_test_items")
             .insert(QJsonObject{{"nope", 1}})
             .header("Authorization", bearer(token))
             .execute();
       },
       "PGRST204"},
      {"anonymous write",
       [&] {
         // Without the Authorization header the insert runs as anon, and the policy on this table
         // is for authenticated only.
         return c->from("client_test_items").insert(QJsonObject{{"name", "x"}}).execute();
       },
       "42501"},
      {"malformed filter", [&] { return c->from("client_test_pages").select().filter("id", "zz", 1).execute(); },
       "PGRST100"},
  };
  for (const Case& k : cases) {
    try {
      wait(k.call());
      // Reached only if the call did not throw. QFAIL returns from the slot, so the remaining
      // cases are not run.
      QFAIL(k.what);
    } catch (const BackendError& e) {
      QVERIFY2(e.code() == k.code, qPrintable(QString("%1: %2").arg(k.what, e.toString())));
    }
  }
  // The first insert stays outside a try block because it has to succeed. The second has the same
  // owner and name, which breaks the unique constraint and gives 23505.
  wait(c->from("client_test_items")
           .insert(QJsonObject{{"name", "dup"}})
           .header("Authorization", bearer(token))
           .execute());
  try {
    wait(c->from("client_test_items")
             .insert(QJsonObject{{"name", "dup"}})
             .header("Authorization", bearer(token))
             .execute());
    QFAIL("duplicate key");
  } catch (const BackendError& e) {
    QCOMPARE(e.code(), QString("23505"));
  }
  try {
    wait(c->rpc("client_test_fail", {{"p_code", "x"}}).execute());
    QFAIL("must fail");
  } catch (const BackendError& e) {
    // The text and hint given to raise exception must arrive unchanged, accents included. P0001 is
    // answered with status 400, unlike the P0002 case above.
    QCOMPARE(e.message(), QString("Código inválido"));
    QCOMPARE(e.hint(), QString("Confira o código"));
    QCOMPARE(e.status(), 400);
  }
}

void ClientRestIntegrationTest::functionsKeep64BitIntegers() {
  const auto c = client();
  // The argument is 2^53, which a double still holds exactly. The result, 2^53 + 1, is the first
  // whole number it cannot hold, so a reply parsed through a double would come back as
  // 9007199254740992 and fail.
  const QJsonValue next = wait(c->rpc("client_test_next", {{"p_start", 9007199254740992LL}}).execute());
  QCOMPARE(next.toInteger(), 9007199254740993LL);
}

void ClientRestIntegrationTest::pagingReturnsEveryRow() {
  const auto c = client();
  // One reply never carries more than the server's cap...
  QCOMPARE(wait(c->from("client_test_pages").select("id").execute()).toArray().size(), 1000);
  // The count is taken on the server and is not held to the 1000 rows of one reply.
  QCOMPARE(wait(c->from("client_test_pages").select("id").count()), 2500);
  // ...so every read that must see all rows pages through them, over a unique order.
  const QJsonArray all = wait(c->from("client_test_pages").select("id, label").order("label").selectAll());
  QCOMPARE(all.size(), 2500);
  // The size alone would also be 2500 if one row came twice and another were missing; the distinct
  // ids rule that out.
  QSet<int> ids;
  for (const QJsonValue r : all) ids.insert(r.toObject().value("id").toInt());
  QCOMPARE(ids.size(), 2500);
  // Labels compare as text, so "linha 999" ranks above "linha 2500" because 9 is greater than 2 at
  // the first differing character.
  QCOMPARE(all.first().toObject().value("label").toString(), QString("linha 999"));  // descending text order

  // With pages of 100 the rows come as 100, 100 and 50. The id filter has to hold on each page, or
  // more than 250 rows would arrive.
  const QJsonArray small = wait(c->from("client_test_pages").select("id").lte("id", 250).selectAll("id", 100));
  QCOMPARE(small.size(), 250);
}

using KeysetQuery = std::function<Query(Client&)>;
// Qt Test stores column values by metatype, so the type must be declared before addColumn and
// QFETCH use it.
Q_DECLARE_METATYPE(KeysetQuery)

// Reads the rows' (grp, id) sort key; a null grp sorts as the largest value.
namespace {
// The optional keeps a null grp apart from grp 0, which is a real value in the seed, for example
// in row 13.
struct SortKey {
  std::optional<int> grp;
  int id;
};
SortKey sortKey(const QJsonObject& row) {
  // A row without the grp key would give an undefined value, not null, and be read as 0, so each
  // query in the table below selects grp.
  const QJsonValue g = row.value("grp");
  return {g.isNull() ? std::nullopt : std::optional<int>(g.toInt()), row.value("id").toInt()};
}
}  // namespace
using KeyOrder = std::function<int(const SortKey&, const SortKey&)>;
Q_DECLARE_METATYPE(KeyOrder)

void ClientRestIntegrationTest::keysetPagingSurvivesWritesMidRead_data() {
  QTest::addColumn<KeysetQuery>("query");
  // How two neighbours of the result must compare: < 0 when a comes first.
  QTest::addColumn<KeyOrder>("compare");
  // Ids here stay within about 10,300 either side of zero, so the subtraction cannot overflow. It
  // also settles ties on grp in the two orders below.
  auto byId = [](const SortKey& a, const SortKey& b) { return a.id - b.id; };
  QTest::newRow("by key") << KeysetQuery([](Client& c) { return c.from("client_test_keyset").select("id, grp"); })
                          << KeyOrder(byId);
  QTest::newRow("repeating column descending, nulls last")
      << KeysetQuery([](Client& c) { return c.from("client_test_keyset").select("id, grp").order("grp"); })
      << KeyOrder([byId](const SortKey& a, const SortKey& b) {
           // Two empty optionals are equal, so a pair of nulls falls through to the id. Otherwise
           // the null goes last, and of grp 5 and 3 the 5 comes first, as 3 - 5 is negative.
           if (a.grp != b.grp) {
             if (!a.grp) return 1;
             if (!b.grp) return -1;
             return *b.grp - *a.grp;
           }
           return byId(a, b);
         });
  QTest::newRow("repeating column ascending, nulls first")
      << KeysetQuery([](Client& c) {
           return c.from("client_test_keyset").select("id, grp, label").order("grp", Ascending, NullsFirst);
         })
      << KeyOrder([byId](const SortKey& a, const SortKey& b) {
           // The mirror image: a null comes first, and grp 3 goes before 5. Ids still rise within
           // one grp, whichever way grp runs.
           if (a.grp != b.grp) {
             if (!a.grp) return -1;
             if (!b.grp) return 1;
             return *a.grp - *b.grp;
           }
           return byId(a, b);
         });
}

// Rows are added and removed between pages, before and after the point reached: every row
// present throughout is read exactly once, none twice, in the order asked for.
void ClientRestIntegrationTest::keysetPagingSurvivesWritesMidRead() {
  QFETCH(KeysetQuery, query);
  QFETCH(KeyOrder, compare);
  seedKeyset();
  const auto c = client();
  int replies = 0;
  QSet<int> removed;
  // A page's reply has arrived and the next page is not asked for yet.
  connect(c->network(), &QNetworkAccessManager::finished, this, [&] {
    ++replies;
    // Only the first two replies trigger writes. The 2,600 seeded rows need three pages of 1000,
    // so at least one page is read after each write.
    if (replies > 2) return;
    // For k = 1 this deletes ids 1, 51, up to 2551 and adds 10100 to 10159 and their negatives;
    // for k = 2 it deletes 2, 52, up to 2552 and adds 10200 to 10259 likewise. The ranges must not
    // overlap, or the primary key would refuse the second insert.
    const int k = replies;
    // Every 50th row from one end of the table to the other, and new rows of every grp
    // (nulls too) that sort before and after what was read.
    m_env.sql(QStringLiteral("delete from public.client_test_keyset where id % 50 = %1;"
                             "insert into public.client_test_keyset select g, case when g % 5 = 0 then null "
                             "else g % 13 end, 'nova ' || g from generate_series(%2, %3) g;"
                             "insert into public.client_test_keyset select -g, g % 13, 'antes ' || g "
                             "from generate_series(%2, %3) g;")
                  .arg(k)
                  .arg(10000 + 100 * k)
                  .arg(10000 + 100 * k + 59));
    // Mirrors the delete above for the seeded ids. A removed row may have been read before it
    // went, so it is allowed to appear or not.
    for (int id = k; id <= 2600; id += 50) removed.insert(id);
  });
  // id is the unique key that orders rows with equal grp; without it a page boundary inside a run
  // of equal values would have no exact place to resume.
  const QJsonArray all = wait(query(*c).selectAll("id", 1000));
  QVERIFY2(replies >= 3, "the read took fewer pages than the writes need");

  QHash<int, int> seen;
  for (const QJsonValue v : all) ++seen[v.toObject().value("id").toInt()];
  for (auto it = seen.cbegin(); it != seen.cend(); ++it) QVERIFY2(it.value() == 1, qPrintable(QString::number(it.key())));
  // Only seeded rows that were never deleted are required. Added rows are not, since some of them
  // sort before the point already read.
  for (int id = 1; id <= 2600; ++id)
    if (!removed.contains(id)) QVERIFY2(seen.contains(id), qPrintable(QStringLiteral("row %1 was skipped").arg(id)));
  // The comparison is strict and covers the added rows too, so both a step backwards and an equal
  // neighbour fail.
  for (qsizetype i = 1; i < all.size(); ++i)
    QVERIFY2(compare(sortKey(all.at(i - 1).toObject()), sortKey(all.at(i).toObject())) < 0,
             qPrintable(QStringLiteral("out of order at %1").arg(i)));
}

// The page of base rows is cut before embeds are computed: the embeds of a deep page are
// those of its own rows, in the page's order.
void ClientRestIntegrationTest::embedsOnPagesPastTheFirst() {
  // Brings back the full 2,600 rows and their notes after the deletes and inserts of the paging
  // test.
  seedKeyset();
  const auto c = client();
  // The select asks for no order within an embed, so the bodies are sorted before they are
  // compared.
  auto notesOf = [](const QJsonObject& row) {
    QStringList bodies;
    for (const QJsonValue n : row.value("notes").toArray()) bodies << n.toObject().value("body").toString();
    bodies.sort();
    return bodies;
  };
  // Follows the rule of seedKeyset: 1803 is a multiple of 3 and has "nota 1803.1" and "nota
  // 1803.2", while 1801 has none.
  auto expected = [](int id) {
    return id % 3 == 0 ? QStringList{QStringLiteral("nota %1.1").arg(id), QStringLiteral("nota %1.2").arg(id)}
                       : QStringList{};
  };
  const QString select = QStringLiteral("id, grp, notes:client_test_keyset_notes(body)");

  const QJsonArray deep =
      wait(c->from("client_test_keyset").select(select).order("id", Ascending).range(1800, 1809).execute()).toArray();
  QCOMPARE(deep.size(), 10);
  for (int i = 0; i < 10; ++i) {
    const QJsonObject row = deep.at(i).toObject();
    // Offsets count from 0 and ids from 1, so offset 1800 is row 1801.
    QCOMPARE(row.value("id").toInt(), 1801 + i);
    QCOMPARE(notesOf(row), expected(1801 + i));
  }
  // A to-one embed inside the page and a filter on the base rows.
  const QJsonArray filtered = wait(c->from("client_test_keyset_notes")
                                       .select("body, row:client_test_keyset(id, label)")
                                       .gt("row_id", 2400)
                                       .order("id", Ascending)
                                       .range(100, 104)
                                       .execute())
                                  .toArray();
  // The rows above 2400 that have notes run from 2403 to 2598, which is 66 rows and 132 notes, so
  // offsets 100 to 104 are all filled.
  QCOMPARE(filtered.size(), 5);
  for (const QJsonValue v : filtered) {
    const QJsonObject row = v.toObject();
    const int id = row.value("row").toObject().value("id").toInt();
    QVERIFY(id > 2400);
    QCOMPARE(row.value("row").toObject().value("label").toString(), QStringLiteral("linha %1").arg(id));
    // The dot closes the number, so a longer id with the same leading digits would not pass.
    QVERIFY(row.value("body").toString().startsWith(QStringLiteral("nota %1.").arg(id)));
  }

  // Ordering by the repeating grp mixes the ids across three pages, so each row's notes are
  // checked against its own id and not its position.
  const QJsonArray all = wait(c->from("client_test_keyset").select(select).order("grp").selectAll("id", 1000));
  QCOMPARE(all.size(), 2600);
  for (const QJsonValue v : all) {
    const QJsonObject row = v.toObject();
    QCOMPARE(notesOf(row), expected(row.value("id").toInt()));
  }
}

// Supplies main and runs the private slots in the order they are declared. The moc include after
// it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ClientRestIntegrationTest)
#include "rest_integration_test.moc"
