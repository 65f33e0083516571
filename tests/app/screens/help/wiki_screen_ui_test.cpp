// The help centre offscreen: both layouts at their edges, search as you type, the bookmark
// star, the tutorials page with the host's browser faked, and an article of every block kind.
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "engine/native_channels.h"
#include "engine/platform_channels.h"
#include "screens/help/wiki_screen.h"
#include "screens/help/wiki_screen_state.h"
#include "shell_test_support.h"
#include "task_wait.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "wiki/tutorials.h"
#include "wiki/wiki_content_renderer.h"

using namespace brivanta;
using screens::WikiScreen;

namespace {

// Holds a top-level widget with one WikiScreen filling it. `screen` is a plain pointer into the
// widget tree of `root`, so it is valid only as long as the Window. The support callback captures
// `this`, so a Window has to stay where it was built; moving one would leave the callback counting
// in the old object.
struct Window {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  WikiScreen* screen = nullptr;
  int supportCalls = 0;
  Window(QSize size, bool dark, bool tutorials, const QString& prefs) {
    widgets::markOverlayHost(root.get());
    theme::AppTheme::applyTo(root.get(), theme::AppTheme::of(dark), true);
    root->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(root.get());
    // Without margins the screen gets the full width of the root, so a width such as 701 reaches
    // it unchanged. layoutEdges relies on this and checks it before anything else.
    layout->setContentsMargins(0, 0, 0, 0);
    WikiScreen::Args args;
    args.showTutorials = tutorials;
    args.settingsFile = prefs;
    args.onOpenSupport = [this] { ++supportCalls; };
    screen = new WikiScreen(std::move(args), root.get());
    layout->addWidget(screen);
    root->resize(size);
    root->show();
    // Waits until the window is exposed, because the tests read sizes and visibility that depend
    // on the layout having run.
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return root->findChild<T*>(name);
  }
  // A widget that does not exist counts as not visible, so an expected false covers both a hidden
  // widget and one never built. isVisibleTo looks at the hidden flags up to the root, not at
  // whether the root itself is on a display.
  bool visible(const QString& name) const {
    auto* w = find(name);
    return w && w->isVisibleTo(root.get());
  }
};

// Callers pass the result of find() straight in, so the null check turns a missing widget into a
// test failure instead of a crash. The press lands on the centre of the widget, in its own
// coordinates.
void click(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

}  // namespace

class WikiScreenUiTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Raised on each call of prefs(), giving p1.ini, p2.ini and so on. Each window thus starts from
  // a settings file of its own; a test that needs the same path twice must keep the returned
  // string.
  int m_n = 0;
  QString prefs() { return m_dir.filePath(QStringLiteral("p%1.ini").arg(++m_n)); }

 private slots:
  void initTestCase() {
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  }

  // The rows stand on both sides of two limits: the wide layout begins above 700, not at it, and
  // the table of contents begins above 1100, not at it. A change from > to >= in either comparison
  // fails the 700 or the 1100 row.
  void layoutEdges_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("toc");
    QTest::newRow("700 narrow") << 700 << false << false;
    QTest::newRow("701 wide") << 701 << true << false;
    QTest::newRow("1100 no contents") << 1100 << true << false;
    QTest::newRow("1101 contents") << 1101 << true << true;
  }
  void layoutEdges() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    QFETCH(bool, toc);
    Window w(QSize(width, 760), false, false, prefs());
    QCOMPARE(w.screen->width(), width);
    // Opens on "intro", its category open, "intro" recorded.
    QTRY_VERIFY(w.screen->state()->currentArticle());
    QCOMPARE(w.screen->state()->currentArticle()->id, QStringLiteral("intro"));
    QVERIFY(w.screen->state()->isExpanded(QStringLiteral("getting-started")));
    // The history list has the latest article first. wait() runs the service's task to its end, so
    // the comparison sees the finished list.
    QCOMPARE(testing::wait(w.screen->state()->service().getHistoryIds()).first(), QStringLiteral("intro"));
    QCOMPARE(w.visible(QStringLiteral("wikiHeader")), wide);
    QCOMPARE(w.screen->supportButton()->isVisibleTo(w.root.get()), wide);
    // The menu button and the sidebar are opposites at rest: narrow shows the button and hides the
    // sidebar, wide the reverse. This is checked before the drawer is opened below.
    QCOMPARE(w.screen->menuButton()->isVisibleTo(w.root.get()), !wide);
    QCOMPARE(w.screen->tableOfContents()->isVisibleTo(w.root.get()), toc);
    QCOMPARE(w.screen->sidebar()->isVisibleTo(w.root.get()), wide);
    if (wide) {
      click(w.screen->supportButton());
      QCOMPARE(w.supportCalls, 1);
    } else {
      // The drawer: the menu button opens it; toggling a category keeps it; an article closes it.
      click(w.screen->menuButton());
      // The open flag is set within the click itself, so it is checked at once, whereas the
      // sidebar's visibility is polled.
      QVERIFY(w.screen->state()->sidebarOpen());
      QTRY_VERIFY(w.screen->sidebar()->isVisibleTo(w.root.get()));
      QVERIFY(shelltest::saveShot(w.root.get(), QStringLiteral("wiki_narrow_drawer_light")));
      // The category has to be opened first so that its article tile is there to click. Both
      // widgets carry the id "faq" and differ only by the prefix of their object names.
      click(w.find(QStringLiteral("wikiCategory:faq")));
      QVERIFY(w.screen->state()->sidebarOpen());
      click(w.find(QStringLiteral("wikiArticleTile:faq")));
      QTRY_COMPARE(w.screen->state()->currentArticle()->id, QStringLiteral("faq"));
      QVERIFY(!w.screen->state()->sidebarOpen());
    }
    QVERIFY(shelltest::saveShot(w.root.get(), QStringLiteral("wiki_%1_light").arg(width)));
  }

  // Drives the search box by key presses and reads the state right after them without polling, so
  // the switch between article and results has to happen within the text change.
  void searchAsYouType() {
    Window w(QSize(1200, 800), false, false, prefs());
    QTRY_VERIFY(w.screen->state()->currentArticle());
    // Blanks only: no search mode.
    QTest::keyClicks(w.screen->searchBox(), QStringLiteral("   "));
    QVERIFY(!w.screen->state()->isSearching());
    w.screen->searchBox()->clear();
    QTest::keyClicks(w.screen->searchBox(), QStringLiteral(" ESTOQUE"));
    QVERIFY(w.screen->state()->isSearching());
    QCOMPARE(w.screen->currentPage()->objectName(), QStringLiteral("wikiResults"));
    auto* count = w.find<QLabel>(QStringLiteral("wikiResultCount"));
    QVERIFY(count);
    // The label repeats the query exactly as typed, with its leading blank and capitals, although
    // matching finds the article all the same. Only the end is compared, so the number of results
    // may change with the content.
    QVERIFY(count->text().endsWith(QStringLiteral(" resultado(s) para \" ESTOQUE\"")));
    QVERIFY(!w.screen->starButton()->isVisibleTo(w.root.get()));
    QVERIFY(shelltest::saveShot(w.root.get(), QStringLiteral("wiki_search_light")));
    // A result opens its article and leaves search mode with the box cleared.
    click(w.find(QStringLiteral("wikiResult:stock-alerts")));
    QTRY_COMPARE(w.screen->state()->currentArticle()->id, QStringLiteral("stock-alerts"));
    QVERIFY(!w.screen->state()->isSearching());
    QVERIFY(w.screen->searchBox()->text().isEmpty());
    // Opening a result also expands the sidebar category the article belongs to, here "inventory",
    // which no one clicked.
    QVERIFY(w.screen->state()->isExpanded(QStringLiteral("inventory")));
    // Nothing found.
    QTest::keyClicks(w.screen->searchBox(), QStringLiteral("zzqqxx"));
    QVERIFY(w.find(QStringLiteral("wikiNoResults")));
    click(w.find(QStringLiteral("wikiClearSearch")));
    QVERIFY(!w.screen->state()->isSearching());
    QCOMPARE(w.screen->currentPage()->objectName(), QStringLiteral("wikiArticle"));
  }

  // Follows one bookmark from added to removed. The click is followed by polling because the
  // star's state and the sidebar group change after the click has returned. The group exists only
  // while there is a bookmark to list.
  void starBookmarksTheOpenArticle() {
    const QString store = prefs();
    Window w(QSize(1200, 800), true, false, store);
    QTRY_VERIFY(w.screen->state()->currentArticle());
    QCOMPARE(w.screen->starButton()->toolTip(), QStringLiteral("Adicionar aos favoritos"));
    QVERIFY(!w.find(QStringLiteral("wikiGroup:__favorites__")));
    click(w.screen->starButton());
    QTRY_VERIFY(w.screen->state()->isBookmarked());
    QCOMPARE(w.screen->starButton()->toolTip(), QStringLiteral("Remover dos favoritos"));
    // The group appears, closed; opening it lists the article.
    QTRY_VERIFY(w.find(QStringLiteral("wikiGroup:__favorites__")));
    // The search starts at the group, not at the window: "intro" also belongs to the category
    // opened at start, so a tile of the same name elsewhere in the sidebar would make a
    // window-wide search meaningless.
    QVERIFY(!w.find(QStringLiteral("wikiGroup:__favorites__"))->findChild<QWidget*>(QStringLiteral("wikiArticleTile:intro")));
    click(w.find(QStringLiteral("wikiGroup:__favorites__")));
    QTRY_VERIFY(w.screen->state()->isExpanded(QStringLiteral("__favorites__")));
    QVERIFY(shelltest::saveShot(w.root.get(), QStringLiteral("wiki_bookmarked_dark")));
    click(w.screen->starButton());
    QTRY_VERIFY(!w.screen->state()->isBookmarked());
    QTRY_VERIFY(!w.find(QStringLiteral("wikiGroup:__favorites__")));
  }

  // The variables and the launcher handler are set before the window is built, so the page starts
  // with the test's videos and a click on a card ends in the `opened` list. Returning true from
  // the handler reports the launch as successful.
  void tutorialsOpenInTheBrowser() {
    qputenv("BRIVANTA_TUTORIAL_VIDEO_HOST", "127.0.0.1:9");
    qputenv("BRIVANTA_TUTORIAL_PLAYLIST_ID", "PL-teste");
    qputenv("BRIVANTA_TUTORIAL_VIDEO_IDS", "v1,v2,v3,v4");
    QStringList opened;
    engine::PlatformChannels::instance().setSyncHandler(
        engine::channels::kUrlLauncher, [&opened](const QString&, const QJsonValue& args) {
          opened << args[QStringLiteral("url")].toString();
          return QJsonValue(true);
        });
    const QString store = prefs();
    Window w(QSize(1200, 800), false, true, store);
    QCOMPARE(w.screen->currentPage()->objectName(), QStringLiteral("wikiTutorials"));
    // Starting on the tutorials means that no article is open: the star is hidden and the history
    // stays empty, unlike the normal start, which opens and records "intro". The first category is
    // still expanded.
    QVERIFY(!w.screen->state()->currentArticle());
    QVERIFY(!w.screen->starButton()->isVisibleTo(w.root.get()));
    QVERIFY(w.screen->state()->isExpanded(QStringLiteral("getting-started")));
    QVERIFY(testing::wait(w.screen->state()->service().getHistoryIds()).isEmpty());
    auto* grid = w.screen->tutorials();
    // The column count depends on the grid's width, so the test first waits for the layout to give
    // it more than 700.
    QTRY_VERIFY(grid->width() > 700);
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->cards().first()->badgeText(), QStringLiteral("1"));
    QVERIFY(!grid->cards().first()->hasThumbnail());  // no picture host: nothing fetched
    QVERIFY(shelltest::saveShot(w.root.get(), QStringLiteral("wiki_tutorials_light")));
    click(grid->cards().first());
    // The address is put together from the configured host, the first video id and the playlist
    // id: the first card stands for v1, and the list parameter carries PL-teste.
    QTRY_COMPARE(opened, QStringList{QStringLiteral("https://127.0.0.1:9/watch?v=v1&list=PL-teste")});
    // The grid's columns follow its own width: one at 700, two at 701.
    grid->resize(700, grid->heightForWidth(700));
    QCOMPARE(grid->columnCount(), 1);
    grid->resize(701, grid->heightForWidth(701));
    QCOMPARE(grid->columnCount(), 2);
    // Searching over the tutorials and clearing returns to them.
    QTest::keyClicks(w.screen->searchBox(), QStringLiteral("pdf"));
    QCOMPARE(w.screen->currentPage()->objectName(), QStringLiteral("wikiResults"));
    click(w.find(QStringLiteral("wikiClearSearch")));
    // Clearing the search goes back to the page it was started from. With no article open that is
    // the tutorials page, where searchAsYouType returns to the article.
    QCOMPARE(w.screen->currentPage()->objectName(), QStringLiteral("wikiTutorials"));
    // The environment belongs to the whole process, so the values are taken out again before the
    // tests that follow.
    qunsetenv("BRIVANTA_TUTORIAL_VIDEO_HOST");
    qunsetenv("BRIVANTA_TUTORIAL_PLAYLIST_ID");
    qunsetenv("BRIVANTA_TUTORIAL_VIDEO_IDS");
  }

  void everyBlockKindRenders() {
    for (bool dark : {false, true}) {
      Window w(QSize(1200, 900), dark, false, prefs());
      QTRY_VERIFY(w.screen->state()->currentArticle());
      // message-templates: code, table, callout, lists, links; faq: level 3, divider, quote.
      for (const QString& id : {QStringLiteral("message-templates"), QStringLiteral("faq")}) {
        w.screen->state()->openArticle(id);
        QTRY_COMPARE(w.screen->state()->currentArticle()->id, id);
        QVERIFY(shelltest::saveShot(w.root.get(), QStringLiteral("wiki_article_%1_%2").arg(id, dark ? "dark" : "light")));
      }
      // The renderer holds the blocks of the article opened last, which is "faq" here. That is why
      // its three kinds are looked up first and "message-templates" is opened again for the
      // others.
      auto* r = w.screen->renderer();
      QVERIFY(r->findChild<QWidget*>(QStringLiteral("wikiHeading3")));
      QVERIFY(r->findChild<QWidget*>(QStringLiteral("wikiDivider")));
      QVERIFY(r->findChild<QWidget*>(QStringLiteral("wikiQuote")));
      w.screen->state()->openArticle(QStringLiteral("message-templates"));
      QTRY_COMPARE(w.screen->state()->currentArticle()->id, QStringLiteral("message-templates"));
      for (const char* name : {"wikiCode", "wikiCodeLanguage", "wikiTable", "wikiCallout", "wikiOrderedList", "wikiHeading2"})
        QVERIFY2(r->findChild<QWidget*>(QString::fromLatin1(name)), name);
      // A link inside the text opens the linked article.
      emit r->articleLinkActivated(QStringLiteral("client-panel"));
      QTRY_COMPARE(w.screen->state()->currentArticle()->id, QStringLiteral("client-panel"));
      // A broken id does nothing.
      w.screen->state()->openArticle(QStringLiteral("nope"));
      QCOMPARE(w.screen->state()->currentArticle()->id, QStringLiteral("client-panel"));
      // Related chips open their article.
      click(w.find(QStringLiteral("wikiRelatedChip:managing-records")));
      // The chip clicked belongs to "client-panel", so this step also depends on the broken id
      // having left that article open.
      QTRY_COMPARE(w.screen->state()->currentArticle()->id, QStringLiteral("managing-records"));
    }
  }

  void articleTextIsEscaped() {
    // Markup that looks like HTML stays text; only parsed http(s) links leave.
    const auto& theme = theme::AppTheme::light();
    const QString html = wiki::WikiContentRenderer::paragraphHtml(
        QStringLiteral("<img src=x> **<b>** [a](https://x.example/\"onclick=) `<i>`"), theme);
    QVERIFY(!html.contains(QStringLiteral("<img")));
    QVERIFY(html.contains(QStringLiteral("&lt;img src=x&gt;")));
    // The outer tags come from the two asterisks, the inner ones are the typed text in escaped
    // form. Escaping the finished markup instead would turn the bold tags into text as well.
    QVERIFY(html.contains(QStringLiteral("<b>&lt;b&gt;</b>")));
    // The double quote in the link target is written as an entity and so stays inside the href
    // attribute instead of ending it.
    QVERIFY(html.contains(QStringLiteral("href=\"https://x.example/&quot;onclick=\"")));
    wiki::WikiContentRenderer renderer;
    QStringList web, articles;
    connect(&renderer, &wiki::WikiContentRenderer::webLinkActivated, [&web](const QUrl& u) { web << u.toString(); });
    connect(&renderer, &wiki::WikiContentRenderer::articleLinkActivated, [&articles](const QString& id) { articles << id; });
    renderer.setBlocks(wiki::parseBlocks(
        QStringLiteral("[a](article:tags) [b](https://ok.example/p) [c](http:sem-host) [d](https://bad host/)")));
    auto* label = renderer.findChild<QLabel*>(QStringLiteral("wikiInline"));
    QVERIFY(label);
    // Each target is sent through the label's own signal, as a click would do. The article link
    // arrives without its "article:" prefix; the http link lacks a host and the last has a blank
    // in its host, so neither reaches a signal.
    for (const QString& link : {QStringLiteral("article:tags"), QStringLiteral("https://ok.example/p"),
                                QStringLiteral("http:sem-host"), QStringLiteral("https://bad host/")})
      emit label->linkActivated(link);
    QCOMPARE(articles, QStringList{QStringLiteral("tags")});
    QCOMPARE(web, QStringList{QStringLiteral("https://ok.example/p")});
  }
};

QTEST_MAIN(WikiScreenUiTest)
#include "wiki_screen_ui_test.moc"
