#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <optional>

#include <QCoroTask>

#include "wiki/wiki_markup.h"

namespace brivanta::wiki {

struct WikiSubcategory {
  QString title;
  QStringList articleIds;
};

struct WikiCategory {
  QString id;
  QString title;
  char32_t icon = 0;
  QRgb color = 0;
  QStringList articleIds;
  QList<WikiSubcategory> subcategories;

  QStringList allArticleIds() const;
};

struct WikiArticle {
  QString id;
  QString categoryId;
  QString title;
  QString content;  // the markup, opening with a level-1 heading
  QStringList keywords;
  QStringList relatedIds;
  bool isNew = false;
};

struct WikiSearchResult {
  WikiArticle article;
  QString snippet;
  int score = 0;
};

// The built-in help: the fixed catalogue of categories and articles, its search, and the
// bookmarks and reading history kept in the device's local preferences (shared by every
// service object; nothing of them is held in memory).
class WikiService {
 public:
  static constexpr auto kFavoritesKey = "wiki_favorites";
  static constexpr auto kHistoryKey = "wiki_history";
  static constexpr int kHistoryLimit = 15;
  static constexpr int kSearchLimit = 20;

  // `settingsFile` empty: the application's preference store; else an INI file (tests).
  explicit WikiService(QString settingsFile = QString());

  // Where the data of the backend in use lives, which some articles tell apart: the local
  // backend's server on this computer (nothing leaves it: no mail, no copies elsewhere), or a
  // server of the company's.
  enum class Backend { ThisComputer, Server };

  static const QList<WikiCategory>& categories();
  // The articles as they read for the backend in use.
  static const QList<WikiArticle>& articles();
  // The articles as they read for `backend` (built anew on every call).
  static QList<WikiArticle> articlesFor(Backend backend);
  // An article's markup for `backend`: lines between a "{{local}}" line and the next
  // "{{servidor}}" or "{{fim}}" line belong to the local backend, those after "{{servidor}}"
  // to a server; the other backend's lines and the marker lines go.
  static QString forBackend(const QString& markup, Backend backend);

  std::optional<WikiArticle> getArticle(const QString& id) const;
  std::optional<WikiCategory> getCategory(const QString& id) const;
  QList<WikiArticle> articlesForCategory(const QString& categoryId) const;

  // At most 20 results, best first; equal scores keep the catalogue order.
  QList<WikiSearchResult> search(const QString& query) const;

  // Each reads or writes the store anew; a store failure throws std::runtime_error.
  QCoro::Task<bool> isFavorite(QString articleId);
  QCoro::Task<QStringList> getFavoriteIds();
  QCoro::Task<void> toggleFavorite(QString articleId);
  QCoro::Task<QList<WikiArticle>> getFavoriteArticles();
  QCoro::Task<void> recordView(QString articleId);
  QCoro::Task<QStringList> getHistoryIds();
  QCoro::Task<QList<WikiArticle>> getRecentArticles();

  static QList<WikiBlock> parseBlocks(const QString& content) { return wiki::parseBlocks(content); }
  static QList<InlineSpan> parseInline(const QString& text) { return wiki::parseInline(text); }
  static QList<TocEntry> extractToc(const QList<WikiBlock>& blocks) { return wiki::extractToc(blocks); }

  // The excerpt shown for a match at `pos` of length `length` in an article's plain text
  // (wiki::plainText), with "…" where it is cut.
  static QString excerpt(const QString& content, qsizetype pos, qsizetype length);

 private:
  QStringList readList(const char* key) const;
  void writeList(const char* key, const QStringList& ids) const;
  QList<WikiArticle> lookUp(const QStringList& ids) const;

  QString m_settingsFile;
};

}  // namespace brivanta::wiki
