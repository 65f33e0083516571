/*
 * Exercises the wiki's article catalogue, text search, excerpts, favorites and view history
 * through WikiService. Tests that need a service build it on a fresh ini path, so saved favorites
 * and history do not leak from one test into another. The catalogue itself comes from static
 * calls, and many expectations are tied to its present content: editing articles can change the
 * counts, ids and scores expected here. Calls that touch the store return tasks, which the tests
 * finish with wait before they look at the outcome.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "task_wait.h"
#include "wiki/wiki_service.h"
#include "test_main.h"

using namespace brivanta::wiki;
using namespace Qt::StringLiterals;
using testing::wait;

class WikiServiceTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Pre-incremented for each store, giving prefs1.ini, prefs2.ini and so on inside the one
  // temporary directory.
  int m_files = 0;
  QString freshStore() { return m_dir.filePath(QStringLiteral("prefs%1.ini").arg(++m_files)); }

  // Keeps the ids in rank order, so comparing two lists checks both which articles were found and
  // how they were sorted.
  static QStringList ids(const QList<WikiSearchResult>& results) {
    QStringList out;
    for (const auto& r : results) out << r.article.id;
    return out;
  }

 private slots:
  void lookups() {
    WikiService service(freshStore());
    // Pinned to the catalogue: adding a category or an article means changing 11 or 41.
    QCOMPARE(WikiService::categories().size(), 11);
    QCOMPARE(WikiService::articles().size(), 41);
    QCOMPARE(service.getArticle(QStringLiteral("tags"))->title, QStringLiteral("Sistema de tags e categorização"));
    QVERIFY(!service.getArticle(QStringLiteral("nope")));
    QVERIFY(service.articlesForCategory(QStringLiteral("nope")).isEmpty());
    QCOMPARE(service.articlesForCategory(QStringLiteral("faq")).size(), 1);
    QStringList records;
    for (const auto& a : service.articlesForCategory(QStringLiteral("records"))) records << a.id;
    // Depends on "records" being the second category, and checks that articles come back in the
    // order its articleIds gives.
    QCOMPARE(records, WikiService::categories()[1].articleIds);
  }

  void blankQueryFindsNothing() {
    WikiService service(freshStore());
    QVERIFY(service.search(QStringLiteral("   ")).isEmpty());
    QVERIFY(service.search(QString()).isEmpty());
  }

  void caseAndAccentsIgnored() {
    WikiService service(freshStore());
    const auto plain = service.search(QStringLiteral("CALENDARIO"));
    // Without this check, two searches that both found nothing would pass as equal.
    QVERIFY(!plain.isEmpty());
    QCOMPARE(ids(plain), ids(service.search(QStringLiteral("calendário"))));
  }

  void scoresAndSnippets() {
    WikiService service(freshStore());
    // "Kanban" is in the title, in two keywords ("kanban", and none other) and in the text.
    for (const auto& r : service.search(QStringLiteral("kanban de atendimentos"))) {
      if (r.article.id != QStringLiteral("workflow-kanban")) continue;
      // No 5 here: the whole phrase is the query, and no keyword adds to the score.
      QCOMPARE(r.score, 10 + 3);
      QCOMPARE(r.snippet, r.article.title);
    }
    // Title + keyword "tags" + text: 10 + 5 + 3.
    const auto tags = service.search(QStringLiteral("tags"));
    QCOMPARE(tags.first().article.id, QStringLiteral("tags"));
    QCOMPARE(tags.first().score, 18);
    QCOMPARE(tags.first().snippet, tags.first().article.title);
    // A keyword only: empty snippet. "BOM" is a keyword of "kits" and appears in its text too,
    // so take a keyword that no text holds.
    const auto loading = service.search(QStringLiteral("loading"));
    // Comparing the whole list first also protects the first() calls below, since a mismatch
    // leaves the slot before they run on an empty list.
    QCOMPARE(ids(loading), QStringList{QStringLiteral("sync-issues")});
    QCOMPARE(loading.first().score, 5);
    QVERIFY(loading.first().snippet.isEmpty());
    // Every score is a sum of 10, 5s and 3, at least 3, best first.
    const auto many = service.search(QStringLiteral("a"));
    // One letter matches more articles than the limit lets through, so the list is cut to exactly
    // kSearchLimit.
    QCOMPARE(many.size(), WikiService::kSearchLimit);
    for (qsizetype i = 1; i < many.size(); ++i) QVERIFY(many[i - 1].score >= many[i].score);
  }

  void excerptCuts_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");
    // "Título" and the newline take indexes 0 to 6, so "alvo" starts at 7. Fewer than 60
    // characters stand before it and fewer than 80 after it, so nothing is cut.
    QTest::newRow("near the start: no leading ellipsis")
        << QStringLiteral("Título\nalvo aqui") << 7 << 4 << QStringLiteral("Título\nalvo aqui");
    const QString longText = QString(100, u'x') + QStringLiteral("alvo") + QString(100, u'y');
    // The match covers 100 to 103 of 204 characters. Keeping 60 before and 80 after leaves 40 to
    // 183, so both ends lose text and get an ellipsis.
    QTest::newRow("middle: both ends") << longText << 100 << 4
                                       << QStringLiteral("…") + QString(60, u'x') + QStringLiteral("alvo") +
                                              QString(80, u'y') + QStringLiteral("…");
  }
  void excerptCuts() {
    QFETCH(QString, content);
    QFETCH(int, pos);
    QFETCH(int, length);
    QFETCH(QString, expected);
    QCOMPARE(WikiService::excerpt(content, pos, length), expected);
  }

  // A search's excerpts are what a reader reads: a link as its words, a callout without its
  // fence, no emphasis marks, whichever article and link text is looked for.
  void snippetsAreWhatTheReaderReads() {
    WikiService service(freshStore());
    // MultilineOption lets ^ match at each line start, so a heading or bullet mark is caught
    // anywhere in the text and not just at its beginning.
    static const QRegularExpression markup(QStringLiteral(R"(\]\(|:::|\*\*|`|^#|^\s*[-*] |\|)"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]]+)\]\(article:)"));
    int links = 0;
    for (const WikiArticle& a : WikiService::articles()) {
      const QString plain = brivanta::wiki::plainText(a.content);
      QVERIFY2(!markup.match(plain).hasMatch(), qPrintable(a.id + u": "_s + markup.match(plain).captured()));
      for (auto it = link.globalMatch(a.content); it.hasNext();) {
        const QString words = it.next().captured(1);
        ++links;
        // Searching for a link's own words puts the match right at the link, where a cut through
        // the raw text would show its syntax.
        for (const WikiSearchResult& r : service.search(words))
          QVERIFY2(!markup.match(r.snippet).hasMatch(), qPrintable(words + u" → "_s + r.snippet));
      }
    }
    // Guards against a pattern that finds no links, which would leave the inner search checks
    // unrun.
    QVERIFY(links > 0);
  }

  void searchSnippetFromText() {
    WikiService service(freshStore());
    // Only in a text (not title or keyword): the excerpt, from the text as written.
    const auto r = service.search(QStringLiteral("maquininha"));
    QCOMPARE(ids(r), QStringList{QStringLiteral("workspace-fees")});
    QCOMPARE(r.first().score, 3);
    QVERIFY(r.first().snippet.contains(QStringLiteral("maquininha")));
    // The leading ellipsis shows that the match lies more than 60 characters into the text.
    QVERIFY(r.first().snippet.startsWith(u'…'));
  }

  void equalScoresKeepCatalogueOrder() {
    WikiService service(freshStore());
    const auto results = service.search(QStringLiteral("e"));
    QStringList order;
    for (const auto& a : WikiService::articles()) order << a.id;
    // Only neighbours need checking, because results are sorted by score and equal scores stand
    // together. The strict comparison would also fail on an article listed twice in a row.
    for (qsizetype i = 1; i < results.size(); ++i)
      if (results[i - 1].score == results[i].score)
        QVERIFY(order.indexOf(results[i - 1].article.id) < order.indexOf(results[i].article.id));
  }

  void bookmarks() {
    WikiService service(freshStore());
    wait(service.toggleFavorite(QStringLiteral("tags")));
    // Ids are stored without a look at the catalogue: "nope" stays among the favorite ids and is
    // dropped only when they are turned into articles.
    wait(service.toggleFavorite(QStringLiteral("nope")));
    wait(service.toggleFavorite(QStringLiteral("intro")));
    QCOMPARE(wait(service.getFavoriteIds()), (QStringList{"tags", "nope", "intro"}));
    QVERIFY(wait(service.isFavorite(QStringLiteral("tags"))));
    QStringList listed;
    for (const auto& a : wait(service.getFavoriteArticles())) listed << a.id;
    QCOMPARE(listed, (QStringList{"tags", "intro"}));
    wait(service.toggleFavorite(QStringLiteral("tags")));
    QCOMPARE(wait(service.getFavoriteIds()), (QStringList{"nope", "intro"}));
    QVERIFY(!wait(service.isFavorite(QStringLiteral("tags"))));
  }

  void historyKeepsFifteenNewestFirst() {
    // The path is kept because a second service opens the same store further down.
    const QString store = freshStore();
    WikiService service(store);
    QStringList all;
    for (const auto& a : WikiService::articles().mid(0, 15)) all << a.id;
    wait(service.recordView(QStringLiteral("nope")));
    for (const QString& id : all) wait(service.recordView(id));
    QStringList expected = all;
    std::reverse(expected.begin(), expected.end());
    // The unknown id was the oldest of 16: it fell off.
    QCOMPARE(wait(service.getHistoryIds()), expected);
    // Again: moves to the front without a duplicate. A second service sees the same list.
    wait(service.recordView(all.first()));
    WikiService other(store);
    const QStringList ids = wait(other.getHistoryIds());
    QCOMPARE(ids.first(), all.first());
    QCOMPARE(ids.size(), 15);
    QCOMPARE(ids.count(all.first()), 1);
    // An unknown id counts toward the 15 but is not listed.
    wait(other.recordView(QStringLiteral("nope")));
    // Moving the first id to the front left the second one oldest, so that is the one "nope"
    // pushes out. Of the 15 ids kept, 14 then have an article.
    QCOMPARE(wait(other.getHistoryIds()).size(), 15);
    QCOMPARE(wait(other.getRecentArticles()).size(), 14);
  }

  void unreadableStoreFails() {
    const QString path = m_dir.filePath(QStringLiteral("dir.ini"));
    QVERIFY(QDir().mkpath(path));  // a folder where the file should be
    WikiService service(path);
    bool threw = false;
    try {
      // The toggle has to report a store it cannot use; the failure comes out of wait as an
      // exception.
      wait(service.toggleFavorite(QStringLiteral("tags")));
    } catch (const std::exception&) {
      threw = true;
    }
    QVERIFY(threw);
  }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output must be included after the class
// definition.
BRIVANTA_TEST_GUILESS_MAIN(WikiServiceTest)
#include "wiki_service_test.moc"
