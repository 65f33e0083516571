#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QHBoxLayout;

namespace brivanta::widgets {
class AppButton;
class IconButton;
}  // namespace brivanta::widgets

namespace brivanta::wiki {
class WikiContentRenderer;
class YoutubePlaylistEmbed;
}  // namespace brivanta::wiki

namespace brivanta::screens {

class WikiScreenState;

// The help centre: sidebar of categories, bookmarks and recent articles; the open article with
// breadcrumb, contents and related articles; search as you type; the video tutorials page.
// Wider than 700 pixels the sidebar is a fixed panel beside the content and a header card
// holds the "Suporte" button; narrower, the sidebar is a drawer over a scrim.
class WikiScreen : public QWidget {
  Q_OBJECT
 public:
  struct Args {
    bool showTutorials = false;
    std::function<void()> onOpenSupport;
    QString settingsFile;  // empty: the application's preference store
  };
  explicit WikiScreen(Args args, QWidget* parent = nullptr);
  ~WikiScreen() override;

  WikiScreenState* state() const { return m_state; }
  void setOnOpenSupport(std::function<void()> callback) { m_onOpenSupport = std::move(callback); }
  bool isWide() const { return width() > 700; }

  // For tests and the host.
  QLineEdit* searchBox() const { return m_searchBox; }
  widgets::IconButton* starButton() const { return m_starButton; }
  widgets::IconButton* menuButton() const { return m_menuButton; }
  widgets::AppButton* supportButton() const { return m_supportButton; }
  wiki::WikiContentRenderer* renderer() const { return m_renderer; }
  wiki::YoutubePlaylistEmbed* tutorials() const { return m_tutorials; }
  QWidget* sidebar() const;
  QWidget* tableOfContents() const { return m_toc; }
  QWidget* currentPage() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildChrome();
  void buildHeader();
  void buildTopBar(QWidget* parent);
  void buildTutorialsPage();
  void buildArticlePage();
  void buildEmptyPage();
  void applyLayout();
  void rebuildSidebar();
  void refreshView();
  void refreshTopBar();
  void rebuildArticleChrome();
  void rebuildResults();
  void rebuildToc();
  void rebuildStyles();

  WikiScreenState* m_state;
  std::function<void()> m_onOpenSupport;
  bool m_lastWide = false;
  bool m_rebuilding = false;

  QWidget* m_header = nullptr;
  widgets::AppButton* m_supportButton = nullptr;
  QWidget* m_body = nullptr;
  QHBoxLayout* m_bodyRow = nullptr;
  QScrollArea* m_sidebarArea = nullptr;
  QWidget* m_overlay = nullptr;
  QWidget* m_topBar = nullptr;
  widgets::IconButton* m_menuButton = nullptr;
  QLineEdit* m_searchBox = nullptr;
  widgets::IconButton* m_clearButton = nullptr;
  widgets::IconButton* m_starButton = nullptr;
  QStackedWidget* m_stack = nullptr;
  QScrollArea* m_resultsPage = nullptr;
  QScrollArea* m_tutorialsPage = nullptr;
  QWidget* m_tutorialsColumn = nullptr;
  wiki::YoutubePlaylistEmbed* m_tutorials = nullptr;
  QWidget* m_articlePage = nullptr;
  QWidget* m_breadcrumb = nullptr;
  wiki::WikiContentRenderer* m_renderer = nullptr;
  QWidget* m_related = nullptr;
  QWidget* m_toc = nullptr;
  QWidget* m_emptyPage = nullptr;
};

}  // namespace brivanta::screens
