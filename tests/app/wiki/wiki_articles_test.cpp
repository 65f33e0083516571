// The shipped articles against the rules the help centre relies on.
#include <QtTest>

#include <QRegularExpression>
#include <QSet>

#include "support/search_normalization.h"
#include "wiki/wiki_service.h"
#include "test_main.h"

using namespace brivanta::wiki;

namespace {

// Every "article:" target in a text, also those the inline parser would not take as links.
QStringList articleTargets(const QString& content) {
  static const QRegularExpression re(QStringLiteral("article:([^\\)\\s]*)"));
  QStringList out;
  for (auto it = re.globalMatch(content); it.hasNext();) out << it.next().captured(1);
  return out;
}

}  // namespace

class WikiArticlesTest : public QObject {
  Q_OBJECT

 private slots:
  void everyArticleFollowsTheRules() {
    WikiService service;
    QSet<QString> ids;
    for (const WikiArticle& a : WikiService::articles()) ids.insert(a.id);
    QCOMPARE(ids.size(), 41);
    qsizetype total = 0;
    for (const WikiArticle& a : WikiService::articles()) {
      const QByteArray name = a.id.toUtf8();
      QVERIFY2(!a.content.isEmpty(), name);
      total += a.content.size();
      QVERIFY2(a.content.size() >= 886 && a.content.size() <= 3012, name);
      // NFC, no leading blanks, and normalising keeps every position (the excerpts rely on it).
      QCOMPARE(a.content, a.content.normalized(QString::NormalizationForm_C));
      QVERIFY2(!a.content.front().isSpace(), name);
      QVERIFY2(brivanta::SearchNormalization::normalizeForSearch(a.content).size() == a.content.size(), name);
      // Opens with a level-1 heading close to the title.
      const QList<WikiBlock> blocks = WikiService::parseBlocks(a.content);
      QVERIFY2(!blocks.isEmpty(), name);
      const auto* heading = std::get_if<HeadingBlock>(&blocks.first());
      QVERIFY2(heading && heading->level == 1, name);
      const QString h = brivanta::SearchNormalization::normalizeForSearch(heading->text);
      const QString t = brivanta::SearchNormalization::normalizeForSearch(a.title);
      QVERIFY2(h.contains(t.left(12)) || t.contains(h.left(12)), name);
      // Only one level-1 heading: the title.
      for (qsizetype i = 1; i < blocks.size(); ++i)
        if (const auto* other = std::get_if<HeadingBlock>(&blocks[i])) QVERIFY2(other->level != 1, name);
      // Links name real articles, never the article itself.
      for (const QString& target : articleTargets(a.content)) {
        QVERIFY2(ids.contains(target), qPrintable(a.id + QStringLiteral(" -> ") + target));
        QVERIFY2(target != a.id, name);
      }
      // No web links: the help leads nowhere outside.
      QVERIFY2(!a.content.contains(QStringLiteral("](http")), name);
      for (const QString& related : a.relatedIds) QVERIFY2(ids.contains(related), qPrintable(a.id + QStringLiteral(" ~ ") + related));
      QVERIFY2(!a.keywords.isEmpty(), name);
      // The category lists the article.
      QVERIFY2(service.getCategory(a.categoryId)->articleIds.contains(a.id), name);
    }
    QVERIFY(total > 50000 && total < 70000);
    // Every category's ids name articles of that category.
    qsizetype listed = 0;
    for (const WikiCategory& c : WikiService::categories()) {
      listed += c.articleIds.size();
      for (const QString& id : c.articleIds) QCOMPARE(service.getArticle(id)->categoryId, c.id);
    }
    QCOMPARE(listed, 41);
  }

  void catalogueFlags() {
    WikiService service;
    QStringList fresh;
    for (const WikiArticle& a : WikiService::articles())
      if (a.isNew) fresh << a.id;
    QCOMPARE(fresh, (QStringList{"template-explorer", "client-panel", "message-templates", "workflow-kanban"}));
    QCOMPARE(service.getArticle(QStringLiteral("kits"))->keywords,
             (QStringList{"kit", "composição", "custo", "BOM"}));
    QCOMPARE(service.getArticle(QStringLiteral("workflow-kanban"))->relatedIds,
             (QStringList{"running-workflows", "workflows-intro", "client-panel", "tags"}));
  }

  void everyBlockKindIsUsed() {
    QSet<std::size_t> kinds;
    QSet<int> headingLevels;
    QSet<QString> callouts;
    QSet<int> spans;
    for (const WikiArticle& a : WikiService::articles()) {
      for (const WikiBlock& b : WikiService::parseBlocks(a.content)) {
        kinds.insert(b.index());
        if (const auto* h = std::get_if<HeadingBlock>(&b)) headingLevels.insert(h->level);
        if (const auto* c = std::get_if<CalloutBlock>(&b)) callouts.insert(c->type);
        const auto addSpans = [&spans](const QString& text) {
          for (const InlineSpan& s : WikiService::parseInline(text)) spans.insert(int(s.index()));
        };
        if (const auto* p = std::get_if<ParagraphBlock>(&b)) addSpans(p->text);
        if (const auto* l = std::get_if<BulletListBlock>(&b))
          for (const QString& item : l->items) addSpans(item);
      }
    }
    QCOMPARE(kinds.size(), std::variant_size_v<WikiBlock>);
    QCOMPARE(headingLevels, (QSet<int>{1, 2, 3}));
    QCOMPARE(callouts, (QSet<QString>{"info", "warning", "danger", "tip"}));
    QCOMPARE(spans.size(), std::variant_size_v<InlineSpan>);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(WikiArticlesTest)
#include "wiki_articles_test.moc"
