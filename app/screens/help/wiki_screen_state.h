#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <QCoroTask>

#include "wiki/wiki_service.h"

namespace brivanta::screens {

// The help centre apart from its widgets: the open article and its blocks, search mode and
// results, the tutorials page, the bookmark star, the narrow layout's drawer and which sidebar
// groups are open. The sidebar's bookmarks and recent articles are cached here and read again
// after every change this screen makes; the preference store stays the truth.
class WikiScreenState : public QObject {
  Q_OBJECT
 public:
  static constexpr auto kFavoritesGroup = "__favorites__";
  static constexpr auto kRecentGroup = "__recent__";
  static constexpr int kRecentShown = 5;

  // `settingsFile` empty: the application's preference store.
  explicit WikiScreenState(bool showTutorials, QString settingsFile = QString(), QObject* parent = nullptr);

  wiki::WikiService& service() { return m_service; }
  const std::optional<wiki::WikiArticle>& currentArticle() const { return m_currentArticle; }
  const QList<wiki::WikiBlock>& blocks() const { return m_blocks; }
  const QList<wiki::WikiSearchResult>& searchResults() const { return m_searchResults; }
  const QString& searchText() const { return m_searchText; }
  bool isSearching() const { return m_isSearching; }
  bool isBookmarked() const { return m_isBookmarked; }
  bool sidebarOpen() const { return m_sidebarOpen; }
  bool tutorialsVisible() const { return m_tutorialsVisible; }
  bool isExpanded(const QString& key) const { return m_expanded.value(key, false); }
  const QList<wiki::WikiArticle>& favorites() const { return m_favorites; }
  // The first five of the reading history.
  const QList<wiki::WikiArticle>& recent() const { return m_recent; }

  // The one way to open an article; an unknown id does nothing.
  QCoro::Task<void> openArticle(QString articleId);
  void onSearch(const QString& text);
  QCoro::Task<void> toggleFavorite();
  void openTutorials();
  void toggleExpanded(const QString& key);
  void setSidebarOpen(bool open);
  // Reads the bookmarks and the history again; a failed read leaves the group absent.
  QCoro::Task<void> refreshSidebar();

 signals:
  void changed();
  void sidebarChanged();
  // The view clears its search box and scrolls the article back to the top.
  void searchBoxCleared();
  void articleOpened();
  // A user action that failed, in the user's words.
  void failed(const QString& text);

 private:
  wiki::WikiService m_service;
  std::optional<wiki::WikiArticle> m_currentArticle;
  QList<wiki::WikiBlock> m_blocks;
  QList<wiki::WikiSearchResult> m_searchResults;
  QString m_searchText;
  bool m_isSearching = false;
  bool m_isBookmarked = false;
  bool m_sidebarOpen = false;
  bool m_tutorialsVisible = false;
  QHash<QString, bool> m_expanded;
  QList<wiki::WikiArticle> m_favorites, m_recent;
  int m_sidebarGeneration = 0;
};

}  // namespace brivanta::screens
