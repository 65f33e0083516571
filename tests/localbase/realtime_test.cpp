// Binding filters, change matching and the two Phoenix serialisations.
#include "realtime/filter.h"
#include "realtime/hub.h"
#include "realtime/phoenix.h"

#include <QTest>

#include <set>

#include "test_main.h"

using namespace lb::realtime;
using json = nlohmann::json;

// Feeds literal rows, hand-built changes and wire texts to the realtime functions and compares the
// results, with no database or socket. QtTest calls a slot ending in _data first and then runs the
// slot of the same name once per row. Parsed filters are tested alone and again inside bindings,
// whose ids matchingIds returns. The hub test keeps one Hub through all its steps, so each
// expectation depends on the calls before it.
class TstLbextRealtime : public QObject {
  Q_OBJECT
 private slots:
  void filters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("match");
    // The same digits appear as a number in n and as a string in code, so the cases can show that
    // the JSON type of the column picks the comparison.
    const QString row =
        "{\"workspace_id\":\"ws-1\",\"n\":10,\"price\":\"9.50\",\"flag\":true,\"gone\":null,\"code\":\"10\"}";
    QTest::newRow("eq text") << "workspace_id=eq.ws-1" << row << true;
    QTest::newRow("eq other text") << "workspace_id=eq.ws-2" << row << false;
    // Only the dot after the operator separates; the value is the whole "ws.1", which must parse
    // and then differ from "ws-1".
    QTest::newRow("eq value with dots") << "workspace_id=eq.ws.1" << row << false;
    QTest::newRow("eq number") << "n=eq.10" << row << true;
    QTest::newRow("eq number written differently") << "n=eq.10.0" << row << true;
    // Text compares as text even when it looks like a number.
    QTest::newRow("eq text that looks numeric") << "code=eq.10.0" << row << false;
    QTest::newRow("neq") << "n=neq.3" << row << true;
    // As text "10" sorts before "9" and would match; as numbers 10 is not below 9.
    QTest::newRow("lt numeric, not lexical") << "n=lt.9" << row << false;
    QTest::newRow("gt numeric") << "n=gt.9" << row << true;
    QTest::newRow("gte boundary") << "n=gte.10" << row << true;
    QTest::newRow("lte below") << "n=lte.9" << row << false;
    QTest::newRow("boolean") << "flag=eq.true" << row << true;
    // Null compares as in SQL: neither equal nor unequal to anything, not even to the word null.
    QTest::newRow("null never matches eq") << "gone=eq.null" << row << false;
    QTest::newRow("null never matches neq") << "gone=neq.x" << row << false;
    // A column the row lacks is a plain mismatch, not an error.
    QTest::newRow("missing column") << "other=eq.1" << row << false;
    QTest::newRow("in") << "workspace_id=in.(ws-0,ws-1)" << row << true;
    QTest::newRow("in without it") << "workspace_id=in.(ws-0,ws-2)" << row << false;
    // The quotes keep the comma inside the first value, so the list is "a,b" and "ws-1", and the
    // second one matches.
    QTest::newRow("in quoted with comma") << "workspace_id=in.(\"a,b\",ws-1)" << row << true;
    QTest::newRow("in numbers") << "n=in.(1,10)" << row << true;
  }
  void filters() {
    QFETCH(QString, filter);
    QFETCH(QString, row);
    QFETCH(bool, match);
    QVERIFY(Filter::parse(filter.toStdString()).matches(json::parse(row.toStdString())) == match);
  }

  void malformedFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::newRow("no operator") << "workspace_id";
    QTest::newRow("no value separator") << "workspace_id=eq";
    QTest::newRow("unknown operator") << "workspace_id=like.x";
    QTest::newRow("no column") << "=eq.1";
    QTest::newRow("in without parentheses") << "n=in.1,2";
    QTest::newRow("in with open quote") << "n=in.(\"a,b)";
  }
  void malformedFilters() {
    QFETCH(QString, filter);
    // The exception must come from parse itself, so a bad filter is refused before there is a row
    // to test.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Filter::parse(filter.toStdString()));
  }

  void matchingBindings() {
    std::vector<Binding> bindings = {
        {1, "*", "public", "items", Filter::parse("workspace_id=eq.a")},
        {2, "INSERT", "public", "items", std::nullopt},
        {3, "*", "public", "*", std::nullopt},
        {4, "DELETE", "public", "items", Filter::parse("workspace_id=eq.a")},
        {5, "*", "private", "items", std::nullopt},
    };
    // Binding 4 waits for deletes and 5 for another schema, which leaves 1, 2 and 3, in the order
    // of the list.
    Change insert{"public", "items", "INSERT", "", {"id"}, json{{"id", 1}, {"workspace_id", "a"}}, nullptr, false, ""};
    QCOMPARE(matchingIds(bindings, insert), (std::vector<long long>{1, 2, 3}));
    Change update{"public",
                  "items",
                  "UPDATE",
                  "",
                  {"id"},
                  json{{"id", 1}, {"workspace_id", "b"}},
                  json{{"id", 1}, {"workspace_id", "a"}},
                  false,
                  ""};
    // Updates filter on the new row: moving a row out of a workspace is not its event.
    QCOMPARE(matchingIds(bindings, update), (std::vector<long long>{3}));
    // A delete has no new row, so the filters of 1 and 4 are tested against the old one, whose
    // workspace is a.
    Change del{"public", "items", "DELETE", "", {"id"}, nullptr, json{{"id", 1}, {"workspace_id", "a"}}, false, ""};
    QCOMPARE(matchingIds(bindings, del), (std::vector<long long>{1, 3, 4}));
    Change other{"public", "notes", "INSERT", "", {"id"}, json{{"id", 1}}, nullptr, false, ""};
    QCOMPARE(matchingIds(bindings, other), (std::vector<long long>{3}));
  }

  // The table index hands a change to exactly the channels bound to its table or to every
  // table, through joins replaced with other tables, leaves and sockets going away.
  void hubIndexFollowsBindings() {
    Hub hub;
    // Only the addresses of these two variables matter: they stand for two distinct owners.
    int socketA = 0, socketB = 0;
    auto channel = [](const void* owner, const char* topic, std::vector<const char*> tables) {
      auto c = std::make_shared<Channel>();
      c->owner = owner;
      c->topic = topic;
      for (const char* t : tables) {
        Binding b;
        b.table = t;
        c->bindings.push_back(b);
      }
      return c;
    };
    // Collects topics into a set, which would hide a channel returned twice; the check for that
    // counts the candidates directly.
    auto topics = [&hub](const char* table) {
      std::set<std::string> out;
      for (const auto& c : hub.candidates(table)) out.insert(c->topic);
      return out;
    };
    using Topics = std::set<std::string>;
    hub.put(channel(&socketA, "realtime:a", {"deals", "notices"}));
    hub.put(channel(&socketB, "realtime:b", {"*"}));
    // A channel without bindings is never a candidate, but it still belongs to its owner.
    hub.put(channel(&socketB, "realtime:quiet", {}));
    QCOMPARE(topics("deals"), (Topics{"realtime:a", "realtime:b"}));
    QCOMPARE(topics("other"), (Topics{"realtime:b"}));
    // A channel bound to a table twice is handed over once.
    hub.put(channel(&socketA, "realtime:twice", {"deals", "deals", "*"}));
    QCOMPARE(hub.candidates("deals").size(), std::size_t(3));
    // Joining a topic again with other bindings replaces its entries.
    hub.put(channel(&socketA, "realtime:a", {"notices"}));
    QCOMPARE(topics("deals"), (Topics{"realtime:b", "realtime:twice"}));
    QCOMPARE(topics("notices"), (Topics{"realtime:a", "realtime:b", "realtime:twice"}));
    // Removal goes by owner and topic together, so realtime:a of the same socket stays.
    hub.remove(&socketA, "realtime:twice");
    QCOMPARE(topics("deals"), (Topics{"realtime:b"}));
    // Takes both channels of socket B at once, the quiet one included, which is why one channel is
    // left at the end.
    hub.removeOwner(&socketB);
    QCOMPARE(topics("deals"), Topics{});
    QCOMPARE(topics("notices"), (Topics{"realtime:a"}));
    QCOMPARE(hub.size(), std::size_t(1));
  }

  void bindingIdsAreStableAndDistinct() {
    long long a = bindingId("*", "public", "items", "workspace_id=eq.a");
    QCOMPARE(bindingId("*", "public", "items", "workspace_id=eq.a"), a);
    QVERIFY(bindingId("*", "public", "items", "workspace_id=eq.b") != a);
    // Here the filter text has moved into the table name. Joining the fields without marking their
    // borders would give both calls the same id.
    QVERIFY(bindingId("*", "public", "itemsworkspace_id=eq.a", "") != a);
    // Below 2^53 a double holds every integer exactly, so an id survives clients that read JSON
    // numbers as doubles.
    QVERIFY(a >= 0 && a < (1LL << 53));
  }

  void decodeBothVersions() {
    auto v1 = decodeMessage(
        "{\"topic\":\"realtime:x\",\"event\":\"phx_join\",\"payload\":{\"a\":1},\"ref\":\"3\",\"join_ref\":\"3\"}",
        Vsn::V1);
    QVERIFY(v1);
    QCOMPARE(v1->topic, std::string("realtime:x"));
    QCOMPARE(v1->event, std::string("phx_join"));
    QVERIFY(v1->ref == json("3"));
    QVERIFY(v1->joinRef == json("3"));
    QVERIFY(v1->payload == json({{"a", 1}}));
    // The array form has fixed positions: join_ref, ref, topic, event, payload. Leaving one out
    // makes the message invalid, as the four-element case below shows.
    auto v2 = decodeMessage("[\"1\",\"2\",\"phoenix\",\"heartbeat\",{}]", Vsn::V2);
    QVERIFY(v2);
    QVERIFY(v2->joinRef == json("1"));
    QVERIFY(v2->ref == json("2"));
    QCOMPARE(v2->event, std::string("heartbeat"));
    // Each version refuses the other's form and malformed text.
    QVERIFY(!decodeMessage("[\"1\",\"2\",\"phoenix\",\"heartbeat\",{}]", Vsn::V1));
    QVERIFY(!decodeMessage("{\"topic\":\"t\",\"event\":\"e\",\"payload\":{},\"ref\":\"1\"}", Vsn::V2));
    QVERIFY(!decodeMessage("[\"1\",\"2\",\"phoenix\",{}]", Vsn::V2));
    QVERIFY(!decodeMessage("not json", Vsn::V1));
    QVERIFY(!decodeMessage("{\"event\":\"e\"}", Vsn::V1));
  }

  void encodeBothVersions() {
    Message m{json("5"), json("6"), "realtime:x", "phx_reply", json{{"status", "ok"}}};
    // Both sides are parsed before comparing, so spacing and key order do not matter.
    QVERIFY(json::parse(encodeMessage(m, Vsn::V2)) ==
            json::parse("[\"5\",\"6\",\"realtime:x\",\"phx_reply\",{\"status\":\"ok\"}]"));
    // Version 1 server messages carry no join_ref.
    QVERIFY(json::parse(encodeMessage(m, Vsn::V1)) ==
            json::parse(
                "{\"topic\":\"realtime:x\",\"event\":\"phx_reply\",\"payload\":{\"status\":\"ok\"},\"ref\":\"6\"}"));
    // The payload is passed as finished JSON text and must come out as an object, not a quoted
    // string, while the quotes in the topic must be escaped. A null ref stays null in its
    // position.
    QVERIFY(
        json::parse(encodeRaw(json("5"), nullptr, "realtime:\"q\"", "postgres_changes", "{\"ids\":[1]}", Vsn::V2)) ==
        json::parse("[\"5\",null,\"realtime:\\\"q\\\"\",\"postgres_changes\",{\"ids\":[1]}]"));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(TstLbextRealtime)
#include "realtime_test.moc"
