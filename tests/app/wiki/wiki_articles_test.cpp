// The shipped articles against the rules the help centre relies on.
#include <QtTest>

#include <QRegularExpression>
#include <QSet>

#include "services/build_settings.h"
#include "support/search_normalization.h"
#include "test_main.h"
#include "wiki/wiki_service.h"

using namespace brivanta::wiki;

namespace {

// Every "article:" target in a text, also those the inline parser would not take as links.
QStringList articleTargets(const QString& content) {
  static const QRegularExpression re(QStringLiteral("article:([^\\)\\s]*)"));
  QStringList out;
  for (auto it = re.globalMatch(content); it.hasNext();) out << it.next().captured(1);
  return out;
}

// Texts articles must hold: article id, text.
using Says = QList<QPair<QString, QString>>;

}  // namespace

class WikiArticlesTest : public QObject {
  Q_OBJECT

 private slots:
  void everyArticleFollowsTheRules_data() {
    QTest::addColumn<WikiService::Backend>("backend");
    QTest::newRow("this computer") << WikiService::Backend::ThisComputer;
    QTest::newRow("a server") << WikiService::Backend::Server;
  }

  // As each backend reads them.
  void everyArticleFollowsTheRules() {
    QFETCH(WikiService::Backend, backend);
    WikiService service;
    const QList<WikiArticle> articles = WikiService::articlesFor(backend);
    QSet<QString> ids;
    for (const WikiArticle& a : articles) ids.insert(a.id);
    QCOMPARE(ids.size(), 41);
    qsizetype total = 0;
    for (const WikiArticle& a : articles) {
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

  // What the help says of where the data lives, of copies and of mail is true of the backend
  // in use: the local one keeps everything on this computer, sends no mail and copies nothing;
  // a company's server sends mail, and its copies are its keeper's. The button the help names
  // is the one the sign-in page shows.
  void articlesTellTheTruthOfTheBackend_data() {
    QTest::addColumn<WikiService::Backend>("backend");
    QTest::addColumn<QStringList>("never");  // in no article
    QTest::addColumn<Says>("says");          // article, text
    const QString outbox = QStringLiteral("~/.local/share/brivanta-localbase/outbox");
    QTest::newRow("this computer")
        << WikiService::Backend::ThisComputer
        << QStringList{"com cópias de segurança",
                       "caixa de spam",
                       "caixa de entrada",
                       "Internet fora do ar",
                       "link recebido",
                       "enviado para o seu e-mail",
                       "Um e-mail de redefinição é enviado"}
        << Says{{"faq", "### Preciso de internet?\n\nNão. Os dados ficam neste computador"},
                {"sync-issues", "só neste computador, na pasta `~/.local/share/brivanta-localbase`, e nada os copia"},
                {"sync-issues", "`systemctl --user stop brivanta-localbase`, copie a pasta inteira"},
                {"login-issues", "Abra a mensagem na pasta `" + outbox + "`"},
                {"login-issues", "`systemctl --user start brivanta-localbase`"},
                {"create-account", outbox},
                {"account-settings", outbox}};
    QTest::newRow("a server") << WikiService::Backend::Server
                              << QStringList{"brivanta-localbase/outbox", "servidor deste computador", "nada os copia"}
                              << Says{{"faq",
                                       "### Preciso de internet?\n\nSim. Os dados ficam no servidor da sua empresa"},
                                      {"sync-issues", "quem administra o servidor cuida das cópias de segurança"},
                                      {"login-issues", "Abra o link recebido, ou digite na mesma página o código"},
                                      {"login-issues", "Confira a caixa de spam"}};
  }

  void articlesTellTheTruthOfTheBackend() {
    QFETCH(WikiService::Backend, backend);
    QFETCH(QStringList, never);
    QFETCH(Says, says);
    const QList<WikiArticle> articles = WikiService::articlesFor(backend);
    QHash<QString, QString> content;
    for (const WikiArticle& a : articles) {
      content.insert(a.id, a.content);
      QVERIFY2(!a.content.contains(QStringLiteral("{{")), qPrintable(a.id));
      QVERIFY2(!a.content.contains(QStringLiteral("Esqueci minha senha**")), qPrintable(a.id));
      for (const QString& text : never) QVERIFY2(!a.content.contains(text), qPrintable(a.id + ": " + text));
    }
    for (const auto& [id, text] : says) QVERIFY2(content.value(id).contains(text), qPrintable(id + ": " + text));
    // The help centre reads the catalogue of the backend in use.
    const WikiService::Backend inUse = brivanta::settings::backendIsOnThisComputer()
                                           ? WikiService::Backend::ThisComputer
                                           : WikiService::Backend::Server;
    if (backend == inUse)
      for (const WikiArticle& a : WikiService::articles()) QCOMPARE(a.content, content.value(a.id));
  }

  // Only the backend's own part stays, markers and all of the other's gone, lines kept together.
  void forBackendKeepsTheBackendsPart() {
    const QString markup = QStringLiteral("# T\n\n1. a\n{{local}}\n2. aqui\n{{servidor}}\n2. lá\n3. lá\n{{fim}}\nfim");
    QCOMPARE(WikiService::forBackend(markup, WikiService::Backend::ThisComputer),
             QStringLiteral("# T\n\n1. a\n2. aqui\nfim"));
    QCOMPARE(WikiService::forBackend(markup, WikiService::Backend::Server),
             QStringLiteral("# T\n\n1. a\n2. lá\n3. lá\nfim"));
    QCOMPARE(WikiService::forBackend(QStringLiteral("sem partes"), WikiService::Backend::Server),
             QStringLiteral("sem partes"));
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
