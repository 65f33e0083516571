#pragma once

#include <QList>
#include <QScrollArea>
#include <QUrl>

#include "wiki/wiki_markup.h"

namespace brivanta::theme {
struct ThemeData;
}

namespace brivanta::wiki {

// A parsed article as one scrolling column of per-block views: escaped rich text for
// paragraphs and list items, plain text for headings, quotes, callouts and table cells, a
// no-wrap box for code. "article:" links come back through articleLinkActivated; web links
// open in the system browser only when they parse as http or https addresses.
class WikiContentRenderer : public QScrollArea {
  Q_OBJECT
 public:
  explicit WikiContentRenderer(QWidget* parent = nullptr);

  void setBlocks(QList<WikiBlock> blocks);
  const QList<WikiBlock>& blocks() const { return m_blocks; }
  void scrollToTop();
  // Redraws the blocks in the theme now in force.
  void rebuild();

  // The rich text of one paragraph or list item: every span escaped, links as anchors.
  static QString paragraphHtml(const QString& text, const theme::ThemeData& theme);
  // Space above and below a block.
  static QMargins blockPadding(const WikiBlock& block);

 signals:
  void articleLinkActivated(const QString& articleId);
  void webLinkActivated(const QUrl& url);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QWidget* renderBlock(const WikiBlock& block, const theme::ThemeData& theme, QWidget* parent);
  void onLink(const QString& link);

  QList<WikiBlock> m_blocks;
  bool m_rebuilding = false;
};

}  // namespace brivanta::wiki
