/*
 * Carries out the help centre's actions: opening an article, searching, bookmarking. Those that
 * use the store are coroutines holding a QPointer to this object, tested after a wait because the
 * object can be destroyed meanwhile. State is written before the signals go out, so a slot reads
 * finished values. Opening an article and toggling a bookmark both end by rereading the sidebar
 * lists.
 */
#include "screens/help/wiki_screen_state.h"

#include <QPointer>

#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/backend/service_errors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

WikiScreenState::WikiScreenState(bool showTutorials, QString settingsFile, QObject* parent)
    : QObject(parent), m_service(std::move(settingsFile)) {
  if (showTutorials) m_tutorialsVisible = true;
  else openArticle(u"intro"_s);
  m_expanded.insert(u"getting-started"_s, true);
  refreshSidebar();
}

QCoro::Task<void> WikiScreenState::openArticle(QString articleId) {
  const std::optional<wiki::WikiArticle> article = m_service.getArticle(articleId);
  if (!article) co_return;
  QPointer<WikiScreenState> self(this);
  try {
    // The view is recorded before the sidebar is reread at the end, so the history read there can
    // already hold this article. The members change only after both waits have succeeded.
    co_await m_service.recordView(articleId);
    if (!self) co_return;
    const bool bookmarked = co_await m_service.isFavorite(articleId);
    if (!self) co_return;
    m_currentArticle = article;
    m_blocks = wiki::parseBlocks(article->content);
    m_isBookmarked = bookmarked;
    m_searchText.clear();
    m_isSearching = false;
    m_searchResults.clear();
    m_sidebarOpen = false;
    m_tutorialsVisible = false;
    if (!article->categoryId.isEmpty() && m_service.getCategory(article->categoryId))
      m_expanded.insert(article->categoryId, true);
  } catch (const AppError&) {
    // A store failure stops the opening; the view stays as it was.
    co_return;
  }
  emit searchBoxCleared();
  emit changed();
  emit articleOpened();
  co_await refreshSidebar();
}

void WikiScreenState::onSearch(const QString& text) {
  m_searchText = text;
  // Text made of spaces alone ends search mode, though it is still kept as the search text.
  if (!text.trimmed().isEmpty()) {
    m_isSearching = true;
    m_searchResults = m_service.search(text);
  } else {
    m_isSearching = false;
    m_searchResults.clear();
  }
  emit changed();
}

QCoro::Task<void> WikiScreenState::toggleFavorite() {
  if (!m_currentArticle) co_return;
  QPointer<WikiScreenState> self(this);
  try {
    co_await m_service.toggleFavorite(m_currentArticle->id);
    if (!self) co_return;
    // The id is read again after the wait, because another article may have opened while the
    // toggle ran and the star belongs to the open one.
    const QString openId = m_currentArticle->id;
    const bool bookmarked = co_await m_service.isFavorite(openId);
    if (!self) co_return;
    m_isBookmarked = bookmarked;
  } catch (const AppError&) {
    if (self) emit failed(QStringLiteral("Erro ao atualizar os favoritos: ") + errorText(std::current_exception()));
    co_return;
  }
  emit changed();
  co_await refreshSidebar();
}

void WikiScreenState::openTutorials() {
  m_tutorialsVisible = true;
  m_searchText.clear();
  m_isSearching = false;
  m_searchResults.clear();
  m_sidebarOpen = false;
  emit searchBoxCleared();
  emit changed();
}

void WikiScreenState::toggleExpanded(const QString& key) {
  m_expanded.insert(key, !isExpanded(key));
  emit sidebarChanged();
}

void WikiScreenState::setSidebarOpen(bool open) {
  if (m_sidebarOpen == open) return;
  m_sidebarOpen = open;
  emit changed();
}

QCoro::Task<void> WikiScreenState::refreshSidebar() {
  QPointer<WikiScreenState> self(this);
  // Overlapping reads are told apart by number: with reads 1 and 2 under way, read 1 finds the
  // counter at 2 and drops its lists, even if it finishes last.
  const int generation = ++m_sidebarGeneration;
  QList<wiki::WikiArticle> favorites, recent;
  try {
    favorites = co_await m_service.getFavoriteArticles();
    if (!self) co_return;
    recent = co_await m_service.getRecentArticles();
    if (!self) co_return;
  } catch (const AppError&) {
    if (!self) co_return;
    favorites.clear();
    recent.clear();
  }
  if (generation != m_sidebarGeneration) co_return;  // a newer read applies instead
  m_favorites = favorites;
  m_recent = recent.mid(0, kRecentShown);
  emit sidebarChanged();
}

}  // namespace brivanta::screens
