/*
 * Builds the help page's fixed widgets once, then keeps them in step with a WikiScreenState by
 * rebuilding the parts that depend on it. Taps and typing call the state; its signals come back to
 * refreshView(), rebuildSidebar() and the articleOpened handler, which choose the page and make
 * fresh labels and tiles. applyLayout() moves the one sidebar between the body row of the wide
 * layout and the overlay drawer of the narrow one. Colours are copied into widgets as they are
 * made, so a palette change reruns the rebuilds. buildChrome() has to run first, since the other
 * methods use its widgets without null checks.
 */
#include "screens/help/wiki_screen.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "novelty/whats_new_dialog.h"
#include "screens/help/help_labels.h"
#include "screens/help/wiki_screen_state.h"
#include "services/link_opener.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/help_colors.h"
#include "theme/icons.h"
#include "widgets/app_button.h"
#include "widgets/flow_layout.h"
#include "widgets/snack_bar.h"
#include "widgets/tap_row.h"
#include "wiki/help_settings.h"
#include "wiki/tutorials.h"
#include "wiki/wiki_content_renderer.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using theme::ThemeData;
using wiki::WikiArticle;

namespace {

constexpr char32_t kCaretDown = theme::icons::kCaretDown;
constexpr char32_t kCaretRight = theme::icons::kCaretRight;
constexpr char32_t kCaretUp = theme::icons::kCaretUp;

using help::glyph;
using help::textLabel;

// Fixed a little wider than the glyph, so that rows of them line up.
QLabel* iconLabel(char32_t code, qreal size, const QColor& colour, QWidget* parent) {
  QLabel* label = help::iconLabel(code, size, colour, parent);
  // An 18-pixel glyph gets a 22-pixel column.
  label->setFixedWidth(int(size) + 4);
  return label;
}

// `text` cut to `lines` lines of `width` with an ellipsis at the end.
QString elided(const QString& text, const QFont& font, int width, int lines) {
  // Wraps by hand, since elidedText() handles a single line. With two lines and "alpha beta
  // gamma", where "alpha beta" just fits, the cut goes from 16 back to the space at 10; "alpha
  // beta" becomes the first line and "gamma" is left for the second. An empty text gives an empty
  // result.
  const QFontMetrics fm(font);
  if (lines <= 1) return fm.elidedText(text, Qt::ElideRight, width);
  QString rest = text, out;
  for (int i = 0; i < lines && !rest.isEmpty(); ++i) {
    // The last line is handed the whole remainder, so elidedText() adds the ellipsis when it
    // doesn't fit.
    if (i == lines - 1) {
      out += fm.elidedText(rest, Qt::ElideRight, width);
      break;
    }
    int cut = int(rest.size());
    // Backs up a word at a time. With no usable space left it drops single characters, so a word
    // wider than the line is split instead of looping for ever.
    while (cut > 0 && fm.horizontalAdvance(rest.left(cut)) > width) {
      const qsizetype space = rest.lastIndexOf(u' ', cut - 1);
      cut = space > 0 ? int(space) : cut - 1;
    }
    out += rest.left(cut).trimmed() + u'\n';
    // The space at the cut is trimmed off, or the next line would begin with it.
    rest = rest.mid(cut).trimmed();
  }
  return out.trimmed();
}

// A tappable sidebar row, optionally highlighted with a tint and a border.
class Tile : public widgets::TapRow {
 public:
  Tile(const QString& name, std::function<void()> onTap, QWidget* parent, QColor fill = {}, QColor border = {})
      : TapRow(name, std::move(onTap), parent), m_fill(fill), m_border(border) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    // Painted before TapRow's own drawing, which then lands on top of the tint. A tile without a
    // fill gets no border either, even if a border colour was passed.
    if (m_fill.isValid()) {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
      p.setBrush(m_fill);
      // Half a pixel in on the four sides puts the one-pixel pen on pixel centres; on the bare
      // rectangle half of the stroke would fall outside the widget and be clipped.
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    TapRow::paintEvent(e);
  }

 private:
  QColor m_fill, m_border;
};

// A widget with a one-pixel line on some of its edges and an optional fill.
class Edged : public QWidget {
 public:
  Edged(Qt::Edges edges, QWidget* parent, QColor fill = {}) : QWidget(parent), m_edges(edges), m_fill(fill) {}
  // An invalid line colour falls back to the theme's outlineVariant when painting; an invalid fill
  // leaves the background unpainted.
  void setColours(QColor line, QColor fill) {
    m_line = line;
    m_fill = fill;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (m_fill.isValid()) p.fillRect(rect(), m_fill);
    const QColor line = m_line.isValid() ? m_line : AppTheme::current(this).scheme.outlineVariant;
    if (m_edges & Qt::BottomEdge) p.fillRect(QRect(0, height() - 1, width(), 1), line);
    if (m_edges & Qt::TopEdge) p.fillRect(QRect(0, 0, width(), 1), line);
    if (m_edges & Qt::RightEdge) p.fillRect(QRect(width() - 1, 0, 1, height()), line);
    if (m_edges & Qt::LeftEdge) p.fillRect(QRect(0, 0, 1, height()), line);
  }

 private:
  Qt::Edges m_edges;
  QColor m_fill, m_line;
};

// The narrow layout's drawer: a dark scrim over the screen; a tap on it closes the drawer.
class Overlay : public QWidget {
 public:
  // Has no layout of its own: applyLayout() sets its geometry and that of the sidebar placed
  // inside it.
  Overlay(std::function<void()> onScrimTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onScrimTap)) {
    setObjectName(u"wikiDrawer"_s);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Black at 54 %, as the drawer asks, in both themes.
    p.fillRect(rect(), QColor::fromRgba(theme::help::kDrawerScrim));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // While the drawer is in use the sidebar is a child of this widget, so childAt() finds
    // something there and the drawer stays open. Over the bare scrim it gives null.
    if (childAt(e->position().toPoint()) == nullptr && m_onTap) m_onTap();
  }

 private:
  std::function<void()> m_onTap;
};

// Children made after their parent is on screen wait for an explicit show.
void showChildren(QWidget* parent) {
  // findChildren() also goes down into nested widgets; separate windows are passed over so that
  // they don't pop up. Activating the layout places the new children now, not at the next layout
  // event.
  for (QWidget* w : parent->findChildren<QWidget*>())
    if (!w->isWindow()) w->show();
  if (parent->layout()) parent->layout()->activate();
}

QScrollArea* scroller(QWidget* parent, const QString& name) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(name);
  area->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, so it has to wrap or be cut to fit: the horizontal
  // bar is switched off below.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return area;
}

}  // namespace

WikiScreen::WikiScreen(Args args, QWidget* parent)
    : QWidget(parent),
      m_state(new WikiScreenState(args.showTutorials, args.settingsFile, this)),
      m_onOpenSupport(std::move(args.onOpenSupport)) {
  setObjectName(u"WikiScreen"_s);
  // Comes before the connections and the first rebuilds, which use the widgets made in it.
  buildChrome();
  connect(m_state, &WikiScreenState::changed, this, &WikiScreen::refreshView);
  connect(m_state, &WikiScreenState::sidebarChanged, this, &WikiScreen::rebuildSidebar);
  connect(m_state, &WikiScreenState::failed, this, [this](const QString& text) { widgets::showSnackBar(this, text); });
  connect(m_state, &WikiScreenState::searchBoxCleared, this, [this] {
    // Without the block, clearing the box would come back into the state as a new search through
    // textChanged.
    const QSignalBlocker block(m_searchBox);
    m_searchBox->clear();
  });
  connect(m_state, &WikiScreenState::articleOpened, this, [this] {
    // The renderer is reused from one article to the next, so the scroll position of the last one
    // has to be reset after the new blocks are in.
    m_renderer->setBlocks(m_state->blocks());
    m_renderer->scrollToTop();
    rebuildArticleChrome();
    rebuildToc();
  });
  // An article that the state already holds was set before the connections above existed, so
  // articleOpened can't report it and its parts are filled in here.
  if (m_state->currentArticle()) {
    m_renderer->setBlocks(m_state->blocks());
    rebuildArticleChrome();
    rebuildToc();
  }
  rebuildSidebar();
  refreshView();
}

WikiScreen::~WikiScreen() = default;

// The same scroll area in both layouts, whichever parent holds it at the moment.
QWidget* WikiScreen::sidebar() const { return m_sidebarArea; }
QWidget* WikiScreen::currentPage() const { return m_stack->currentWidget(); }

// The wide layout's header card: title, path and the support button.
void WikiScreen::buildHeader() {
  const auto& text = AppTheme::textTheme();
  m_header = new QWidget(this);
  m_header->setObjectName(u"wikiHeader"_s);
  auto* header = new QHBoxLayout(m_header);
  header->setContentsMargins(24, 20, 24, 20);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  // The invalid colour leaves the choice to rebuildStyles(), which finds this label and the path
  // below by their object names. Renaming either one would leave it out of theme changes.
  auto* title = textLabel(u"Ajuda e Tutoriais"_s, text.headlineSmall.withWeight(700), QColor(), m_header);
  title->setObjectName(u"wikiTitle"_s);
  titles->addWidget(title);
  auto* path = textLabel(u"Início › Ajuda e Tutoriais"_s, text.bodySmall, QColor(), m_header);
  path->setObjectName(u"wikiPath"_s);
  titles->addWidget(path);
  header->addLayout(titles, 1);
  m_supportButton = new widgets::AppButton(u"Suporte"_s, widgets::AppButton::Variant::Outlined, m_header);
  m_supportButton->setObjectName(u"wikiSupportButton"_s);
  m_supportButton->setIcon(glyph("support_agent"));
  connect(m_supportButton, &QAbstractButton::clicked, this, [this] {
    // The callback is optional; without one the button does nothing.
    if (m_onOpenSupport) m_onOpenSupport();
  });
  header->addWidget(m_supportButton, 0, Qt::AlignVCenter);
}

// The bar over the pages: menu, search, clear and favourite.
void WikiScreen::buildTopBar(QWidget* parent) {
  m_topBar = new Edged(Qt::BottomEdge, parent);
  m_topBar->setObjectName(u"wikiTopBar"_s);
  m_topBar->setFixedHeight(56);
  auto* bar = new QHBoxLayout(m_topBar);
  bar->setContentsMargins(12, 8, 12, 8);
  bar->setSpacing(8);
  m_menuButton = new widgets::IconButton(glyph("menu"), m_topBar);
  m_menuButton->setObjectName(u"wikiMenuButton"_s);
  m_menuButton->setToolTip(u"Menu"_s);
  // Toggles the state, not the overlay itself: applyLayout() reads sidebarOpen() and shows or
  // hides the drawer.
  connect(m_menuButton, &QAbstractButton::clicked, this, [this] { m_state->setSidebarOpen(!m_state->sidebarOpen()); });
  bar->addWidget(m_menuButton);
  m_searchBox = new QLineEdit(m_topBar);
  m_searchBox->setObjectName(u"wikiSearch"_s);
  m_searchBox->setPlaceholderText(u"Pesquisar na Ajuda e Tutoriais..."_s);
  m_searchBox->addAction(theme::glyphIcon(glyph("search"), AppTheme::current(this).scheme.onSurfaceVariant, 18),
                         QLineEdit::LeadingPosition);
  // textChanged also fires for changes made from code, which is why the places that clear the box
  // block its signals first.
  connect(m_searchBox, &QLineEdit::textChanged, this, [this](const QString& t) { m_state->onSearch(t); });
  bar->addWidget(m_searchBox, 1);
  m_clearButton = new widgets::IconButton(theme::icons::kClose, m_topBar, 18);
  m_clearButton->setObjectName(u"wikiClearSearch"_s);
  m_clearButton->setToolTip(u"Limpar"_s);
  connect(m_clearButton, &QAbstractButton::clicked, this, [this] {
    {
      // The block ends with this inner scope. While blocked the box can't report its new text, so
      // onSearch() is called by hand afterwards, once.
      const QSignalBlocker block(m_searchBox);
      m_searchBox->clear();
    }
    m_state->onSearch(QString());
  });
  bar->addWidget(m_clearButton);
  m_starButton = new widgets::IconButton(glyph("star"), m_topBar);
  m_starButton->setObjectName(u"wikiStar"_s);
  connect(m_starButton, &QAbstractButton::clicked, this, [this] { m_state->toggleFavorite(); });
  bar->addWidget(m_starButton);
}

// The video tutorials page.
void WikiScreen::buildTutorialsPage() {
  const auto& text = AppTheme::textTheme();
  m_tutorialsPage = scroller(m_stack, u"wikiTutorials"_s);
  // Made without a parent, as setWidget() below hands it to the scroll area. applyLayout() later
  // changes the margins of its layout, so that layout has to stay the outermost one.
  auto* tutorialsOuter = new QWidget;
  auto* outerRow = new QHBoxLayout(tutorialsOuter);
  outerRow->setContentsMargins(40, 32, 40, 32);
  m_tutorialsColumn = new QWidget(tutorialsOuter);
  // On a wide window the column stops growing at 960 pixels.
  m_tutorialsColumn->setMaximumWidth(960);
  auto* tcol = new QVBoxLayout(m_tutorialsColumn);
  tcol->setContentsMargins(0, 0, 0, 0);
  tcol->setSpacing(8);
  // rebuildStyles() reaches this label through its parent, m_tutorialsColumn. The line under it is
  // named wikiMuted to get the softer colour.
  tcol->addWidget(textLabel(u"Tutoriais em Vídeo"_s, text.headlineSmall.withWeight(700), QColor(), m_tutorialsColumn));
  auto* tline = textLabel(u"Assista à playlist completa com tutoriais passo a passo do Brivanta."_s, text.bodyMedium,
                          QColor(), m_tutorialsColumn);
  tline->setObjectName(u"wikiMuted"_s);
  tline->setWordWrap(true);
  tcol->addWidget(tline);
  tcol->addSpacing(16);
  m_tutorials = new wiki::YoutubePlaylistEmbed(wiki::settings::tutorialPlaylistId(), m_tutorialsColumn);
  tcol->addWidget(m_tutorials);
  tcol->addStretch(1);
  outerRow->addWidget(m_tutorialsColumn, 1);
  m_tutorialsPage->setWidget(tutorialsOuter);
}

// An article: breadcrumb, content and related links, with its table of contents beside.
void WikiScreen::buildArticlePage() {
  m_articlePage = new QWidget(m_stack);
  m_articlePage->setObjectName(u"wikiArticle"_s);
  auto* articleRow = new QHBoxLayout(m_articlePage);
  articleRow->setContentsMargins(0, 0, 0, 0);
  articleRow->setSpacing(0);
  auto* articleColumn = new QVBoxLayout;
  articleColumn->setSpacing(0);
  m_breadcrumb = new QWidget(m_articlePage);
  m_breadcrumb->setObjectName(u"wikiBreadcrumb"_s);
  articleColumn->addWidget(m_breadcrumb);
  m_renderer = new wiki::WikiContentRenderer(m_articlePage);
  // Links to articles go through the state, so they open the same way as a tap in the sidebar. Web
  // links leave the page through LinkOpener, and the result of opening them is dropped.
  connect(m_renderer, &wiki::WikiContentRenderer::articleLinkActivated, this,
          [this](const QString& id) { m_state->openArticle(id); });
  connect(m_renderer, &wiki::WikiContentRenderer::webLinkActivated, this, [](const QUrl& url) {
    (void)LinkOpener::open(url);
  });
  articleColumn->addWidget(m_renderer, 1);
  // Has to be an Edged, like m_topBar and m_toc: rebuildStyles() casts the three back to that type
  // without a check.
  m_related = new Edged(Qt::TopEdge, m_articlePage);
  m_related->setObjectName(u"wikiRelated"_s);
  articleColumn->addWidget(m_related);
  articleRow->addLayout(articleColumn, 1);
  m_toc = new Edged(Qt::LeftEdge, m_articlePage);
  m_toc->setObjectName(u"wikiToc"_s);
  m_toc->setFixedWidth(220);
  articleRow->addWidget(m_toc);
}

// What shows before an article is chosen.
void WikiScreen::buildEmptyPage() {
  const auto& text = AppTheme::textTheme();
  m_emptyPage = new QWidget(m_stack);
  m_emptyPage->setObjectName(u"wikiEmpty"_s);
  auto* empty = new QVBoxLayout(m_emptyPage);
  // Equal stretches here and at the end keep the group in the vertical middle.
  empty->addStretch(1);
  empty->addWidget(iconLabel(glyph("local_library"), 64, QColor(), m_emptyPage), 0, Qt::AlignHCenter);
  auto* emptyTitle = textLabel(u"Ajuda e Tutoriais"_s, text.titleLarge.withWeight(600), QColor(), m_emptyPage);
  empty->addWidget(emptyTitle, 0, Qt::AlignHCenter);
  auto* emptyLine = textLabel(u"Selecione um artigo no menu lateral ou pesquise acima."_s, text.bodyMedium, QColor(),
                              m_emptyPage);
  emptyLine->setObjectName(u"wikiMuted"_s);
  empty->addWidget(emptyLine, 0, Qt::AlignHCenter);
  empty->addStretch(1);
}

void WikiScreen::buildChrome() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  buildHeader();
  // applyLayout() looks up the gap as item 1 of this layout, so the header has to stay item 0 with
  // the spacing right after it.
  root->addWidget(m_header);
  root->addSpacing(16);

  m_body = new QWidget(this);
  m_bodyRow = new QHBoxLayout(m_body);
  m_bodyRow->setContentsMargins(0, 0, 0, 0);
  m_bodyRow->setSpacing(0);
  root->addWidget(m_body, 1);

  m_sidebarArea = scroller(m_body, u"wikiSidebar"_s);
  // The sidebar is the first item of the row; applyLayout() puts it back at index 0 after the
  // drawer has held it.
  m_bodyRow->addWidget(m_sidebarArea);

  auto* right = new QWidget(m_body);
  auto* column = new QVBoxLayout(right);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_bodyRow->addWidget(right, 1);

  buildTopBar(right);
  column->addWidget(m_topBar);

  // Created before the pages, which take it as their parent. refreshView() chooses a page by
  // pointer, so the order of adding them carries no meaning.
  m_stack = new QStackedWidget(right);
  column->addWidget(m_stack, 1);

  m_resultsPage = scroller(m_stack, u"wikiResults"_s);
  m_stack->addWidget(m_resultsPage);

  buildTutorialsPage();
  m_stack->addWidget(m_tutorialsPage);

  buildArticlePage();
  m_stack->addWidget(m_articlePage);

  buildEmptyPage();
  m_stack->addWidget(m_emptyPage);

  // Kept out of the layout so that it can lie over the whole screen. A tap on the scrim tells the
  // state, and the drawer is hidden when applyLayout() next runs.
  m_overlay = new Overlay([this] { m_state->setSidebarOpen(false); }, this);
  m_overlay->hide();
  // Comes last because it colours the header, the bars and the labels of the pages made above.
  rebuildStyles();
}

void WikiScreen::rebuildStyles() {
  const ThemeData& t = AppTheme::current(this);
  const auto& s = t.scheme;
  // Recolours the labels that last as long as the screen. The sidebar, results, breadcrumb,
  // related links and contents are skipped: their labels get colours when those parts are rebuilt.
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->objectName() != u"wikiMuted"_s && label->objectName() != u"wikiPath"_s &&
        label->objectName() != u"wikiTitle"_s && label->parent() != m_emptyPage && label->parentWidget() != m_tutorialsColumn)
      continue;
    QPalette p = label->palette();
    // The title and unnamed labels take the full text colour; named ones such as wikiMuted and
    // wikiPath take the softer one.
    p.setColor(QPalette::WindowText, label->objectName() == u"wikiTitle"_s || label->objectName().isEmpty()
                                         ? s.onSurface
                                         : s.onSurfaceVariant);
    label->setPalette(p);
  }
  m_header->setAutoFillBackground(true);
  QPalette hp = m_header->palette();
  // A theme may leave cardFill unset, which shows as an invalid colour; surfaceContainerLow stands
  // in for it.
  hp.setColor(QPalette::Window, t.components.cardFill.isValid() ? t.components.cardFill : s.surfaceContainerLow);
  m_header->setPalette(hp);
  static_cast<Edged*>(m_topBar)->setColours(s.outlineVariant, QColor());
  static_cast<Edged*>(m_related)->setColours(s.outlineVariant, QColor());
  static_cast<Edged*>(m_toc)->setColours(s.outlineVariant, QColor());
}

void WikiScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyLayout();
}

void WikiScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The rebuilds below read the theme again and set palettes themselves. The flag makes a
  // PaletteChange that arrives meanwhile do nothing, so restyling can't start itself over.
  if (event->type() == QEvent::PaletteChange && !m_rebuilding) {
    m_rebuilding = true;
    rebuildStyles();
    rebuildSidebar();
    refreshView();
    rebuildArticleChrome();
    rebuildToc();
    m_rebuilding = false;
  }
}

void WikiScreen::applyLayout() {
  const bool wide = isWide();
  m_header->setVisible(wide);
  // The header's gap is closed with it: 16 pixels when wide, 0 when narrow. changeSize() doesn't
  // tell the layout about the new size, so the invalidate() after it is needed for the gap to
  // move.
  if (QLayout* root = layout()) {
    if (QLayoutItem* gap = root->itemAt(1); gap && gap->spacerItem())
      gap->spacerItem()->changeSize(0, wide ? 16 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    root->invalidate();
  }
  m_menuButton->setVisible(!wide);
  if (wide) {
    // Comparing parents makes the move happen once per change of layout; a plain resize leaves the
    // sidebar where it is.
    if (m_sidebarArea->parentWidget() != m_body) {
      m_sidebarArea->setParent(m_body);
      m_bodyRow->insertWidget(0, m_sidebarArea);
    }
    m_sidebarArea->setFixedWidth(260);
    m_sidebarArea->show();
    m_overlay->hide();
  } else {
    if (m_sidebarArea->parentWidget() != m_overlay) {
      // Taken out of the row first, so that the row stops managing a widget that now belongs to
      // the overlay. setParent() hides a widget, hence the show() further down.
      m_bodyRow->removeWidget(m_sidebarArea);
      m_sidebarArea->setParent(m_overlay);
    }
    m_sidebarArea->setFixedWidth(280);
    m_overlay->setGeometry(rect());
    // With no layout in the overlay, the drawer's width and full height are set by hand whenever
    // this runs, resizes included.
    m_sidebarArea->setGeometry(0, 0, 280, height());
    m_sidebarArea->show();
    m_overlay->setVisible(m_state->sidebarOpen());
    // Brought above its siblings so that the scrim covers the body and takes its taps.
    m_overlay->raise();
    m_overlay->update();
  }
  // Page margins are fixed when the breadcrumb and related links are built, so crossing between
  // wide and narrow builds them again, and the results too. The flag is stored first; a further
  // resize within the same layout skips this.
  if (wide != m_lastWide) {
    m_lastWide = wide;
    rebuildArticleChrome();
    rebuildResults();
  }
  const int side = wide ? 40 : 16;
  if (auto* outer = m_tutorialsPage->widget()) outer->layout()->setContentsMargins(side, 32, side, 32);
  // Three conditions show the contents column: more than 1100 pixels of screen width, an open
  // article, and at least one entry. At exactly 1100 it stays hidden.
  m_toc->setVisible(width() > 1100 && m_state->currentArticle() &&
                    !wiki::extractToc(m_state->blocks()).isEmpty());
}

void WikiScreen::refreshTopBar() {
  m_clearButton->setVisible(!m_searchBox->text().isEmpty());
  // An article can stay open behind the search results; the star is hidden then, as the article it
  // would act on isn't in view.
  const bool star = m_state->currentArticle() && !m_state->isSearching();
  m_starButton->setVisible(star);
  const bool marked = m_state->isBookmarked();
  m_starButton->setColor(marked ? theme::legibleOn(QColor::fromRgba(theme::help::kBookmarked), AppTheme::current(this))
                                : QColor());
  m_starButton->setToolTip(marked ? u"Remover dos favoritos"_s : u"Adicionar aos favoritos"_s);
  // The button carries just an icon, so its accessible name follows the tooltip as that changes.
  m_starButton->setAccessibleName(m_starButton->toolTip());
}

void WikiScreen::refreshView() {
  refreshTopBar();
  // The order is the rule: a search covers the tutorials, the tutorials cover an open article, and
  // the empty page shows when none of the three applies. Results are built before their page is
  // shown, so the former ones don't flash up.
  if (m_state->isSearching()) {
    rebuildResults();
    m_stack->setCurrentWidget(m_resultsPage);
  } else if (m_state->tutorialsVisible()) {
    m_stack->setCurrentWidget(m_tutorialsPage);
  } else if (m_state->currentArticle()) {
    m_stack->setCurrentWidget(m_articlePage);
  } else {
    m_stack->setCurrentWidget(m_emptyPage);
  }
  // Needed after state changes as well as resizes: the drawer depends on sidebarOpen() and the
  // contents column on the current article.
  applyLayout();
  rebuildSidebar();
}

void WikiScreen::rebuildSidebar() {
  const ThemeData& t = AppTheme::current(this);
  const auto& s = t.scheme;
  const auto& text = AppTheme::textTheme();
  // The rebuild replaces the whole content widget, so the position is read here and put back at
  // the end; otherwise toggling a group would throw the list back to the top.
  const int scroll = m_sidebarArea->verticalScrollBar()->value();
  auto* body = new Edged(Qt::RightEdge, nullptr, s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface);
  static_cast<Edged*>(body)->setColours(s.outlineVariant, s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface);
  body->setObjectName(u"wikiSidebarBody"_s);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(12, 16, 12, 16);
  column->setSpacing(2);
  const QColor muted = s.onSurfaceVariant;
  const QColor tint = AppTheme::withOpacity(s.primary, 0.10);

  // Fills a tile with icon, wrapping label and an optional caret, for the fixed entries and the
  // group and category headers. Article tiles have their own layout below.
  const auto row = [&](QWidget* tile, char32_t icon, const QColor& iconColour, const QString& label,
                       const theme::TextStyle& style, const QColor& colour, std::optional<char32_t> caret) {
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);
    layout->addWidget(iconLabel(icon, 18, iconColour, tile));
    auto* l = textLabel(label, style, colour, tile);
    l->setWordWrap(true);
    layout->addWidget(l, 1);
    if (caret) layout->addWidget(iconLabel(*caret, 14, muted, tile));
    return l;
  };

  // Tutorials and what's new.
  const bool tutorials = m_state->tutorialsVisible();
  auto* tutorialsTile = new Tile(u"Tutoriais em Vídeo"_s, [this] { m_state->openTutorials(); }, body,
                                 tutorials ? tint : QColor());
  tutorialsTile->setObjectName(u"wikiTutorialsTile"_s);
  row(tutorialsTile, glyph("movie"), tutorials ? s.primary : muted, u"Tutoriais em Vídeo"_s,
      text.bodyMedium.withWeight(600), tutorials ? s.primary : s.onSurface, std::nullopt);
  column->addWidget(tutorialsTile);
  auto* newsTile = new Tile(u"O que há de novo"_s, [this] { (void)showWhatsNewDialog(this); }, body);
  newsTile->setObjectName(u"wikiWhatsNewTile"_s);
  row(newsTile, glyph("notifications"), muted, u"O que há de novo"_s, text.bodyMedium.withWeight(600), s.onSurface,
      std::nullopt);
  column->addWidget(newsTile);

  // A plain widget one pixel high, coloured through its palette, which needs autoFillBackground to
  // be painted.
  const auto divider = [&] {
    auto* line = new QWidget(body);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, s.outlineVariant);
    line->setPalette(p);
    column->addSpacing(8);
    column->addWidget(line);
    column->addSpacing(8);
  };
  divider();

  const QString openId = m_state->currentArticle() ? m_state->currentArticle()->id : QString();
  const auto articleTile = [&](const WikiArticle& article, QWidget* parent, QVBoxLayout* into) {
    const bool open = article.id == openId;
    // Copied into the callback, because the article is a reference into a list that needn't
    // outlive this rebuild.
    const QString id = article.id;
    auto* tile = new Tile(article.title, [this, id] { m_state->openArticle(id); }, parent, open ? tint : QColor(),
                          open ? AppTheme::withOpacity(s.primary, 0.30) : QColor());
    tile->setObjectName(u"wikiArticleTile:"_s + article.id);
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(12, 6, 8, 6);
    layout->setSpacing(8);
    auto* dot = textLabel(u"•"_s, text.bodySmall, open ? s.primary : muted, tile);
    layout->addWidget(dot, 0, Qt::AlignTop);
    QFont f = text.bodySmall.withWeight(open ? 600 : 400).font();
    // The title is cut to two lines of 170 pixels, measured in the font it is drawn with: the open
    // article's heavier weight takes more room. The tooltip keeps the full title.
    auto* title = textLabel(elided(article.title, f, 170, 2), text.bodySmall.withWeight(open ? 600 : 400),
                            open ? s.primary : s.onSurface, tile);
    title->setToolTip(article.title);
    layout->addWidget(title, 1);
    if (article.isNew) {
      auto* badge = textLabel(u"NEW"_s, text.labelSmall.withSize(9).withWeight(700), s.onPrimary, tile);
      badge->setObjectName(u"wikiNewBadge"_s);
      badge->setAutoFillBackground(true);
      QPalette bp = badge->palette();
      bp.setColor(QPalette::Window, s.primary);
      badge->setPalette(bp);
      badge->setContentsMargins(4, 1, 4, 1);
      layout->addWidget(badge, 0, Qt::AlignTop);
    }
    into->addWidget(tile);
  };

  const auto group = [&](const QList<WikiArticle>& articles, const QString& key, char32_t icon, const QString& label) {
    // An empty group gets no header at all, so a new user sees neither Favoritos nor Recentes.
    if (articles.isEmpty()) return;
    const bool open = m_state->isExpanded(key);
    auto* header = new Tile(label, [this, key] { m_state->toggleExpanded(key); }, body);
    header->setObjectName(u"wikiGroup:"_s + key);
    theme::TextStyle style = text.labelSmall.withWeight(700);
    style.letterSpacing = 0.8;
    // These groups show an up caret when open and a down caret when closed; the categories below
    // use down for open and right for closed.
    row(header, icon, muted, label.toUpper(), style, muted, open ? kCaretUp : kCaretDown);
    column->addWidget(header);
    if (open)
      for (const WikiArticle& a : articles) articleTile(a, body, column);
  };
  group(m_state->favorites(), QString::fromLatin1(WikiScreenState::kFavoritesGroup), glyph("star"), u"Favoritos"_s);
  group(m_state->recent(), QString::fromLatin1(WikiScreenState::kRecentGroup), glyph("schedule"), u"Recentes"_s);
  // Drawn when at least one of the two groups is there; without this check two dividers would
  // stand next to each other.
  if (!m_state->favorites().isEmpty() || !m_state->recent().isEmpty()) divider();

  // Each category gets its header, open or not; its articles are fetched when it is expanded.
  for (const wiki::WikiCategory& category : wiki::WikiService::categories()) {
    const bool open = m_state->isExpanded(category.id);
    const QString key = category.id;
    auto* header = new Tile(category.title, [this, key] { m_state->toggleExpanded(key); }, body);
    header->setObjectName(u"wikiCategory:"_s + category.id);
    row(header, category.icon, theme::legibleOn(QColor::fromRgba(category.color), t), category.title,
        text.bodyMedium.withWeight(600), s.onSurface, open ? kCaretDown : kCaretRight);
    column->addWidget(header);
    if (open)
      for (const WikiArticle& a : m_state->service().articlesForCategory(category.id)) articleTile(a, body, column);
  }
  column->addStretch(1);
  // setWidget() deletes the previous body and takes ownership of this one. The scroll value is set
  // afterwards, as the range belongs to the new content; a value past its end is clamped.
  m_sidebarArea->setWidget(body);
  m_sidebarArea->verticalScrollBar()->setValue(scroll);
}

void WikiScreen::rebuildArticleChrome() {
  const ThemeData& t = AppTheme::current(this);
  const auto& s = t.scheme;
  const auto& text = AppTheme::textTheme();
  const int side = isWide() ? 40 : 16;
  const auto& article = m_state->currentArticle();

  // Direct children only: deleting them takes their own children along, and a recursive list would
  // delete those twice. The old layout has to go as well, because a widget that still has one
  // doesn't accept another. On the first run there is nothing to delete.
  qDeleteAll(m_breadcrumb->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  delete m_breadcrumb->layout();
  auto* crumbs = new QHBoxLayout(m_breadcrumb);
  crumbs->setContentsMargins(side, 16, side, 0);
  crumbs->setSpacing(6);
  if (article) {
    // An article whose category isn't found shows its title alone, without icon, name or caret.
    if (const auto category = m_state->service().getCategory(article->categoryId)) {
      crumbs->addWidget(iconLabel(category->icon, 16, theme::legibleOn(QColor::fromRgba(category->color), t), m_breadcrumb));
      crumbs->addWidget(textLabel(category->title, text.bodySmall, s.onSurfaceVariant, m_breadcrumb));
      crumbs->addWidget(iconLabel(kCaretRight, 12, s.onSurfaceVariant, m_breadcrumb));
    }
    auto* title = textLabel(article->title, text.bodySmall.withWeight(600), s.onSurface, m_breadcrumb);
    title->setObjectName(u"wikiBreadcrumbTitle"_s);
    title->setMinimumWidth(40);
    // Ignored keeps a long title from forcing the page wider than the screen: it takes the space
    // that is left, down to the 40 pixels set above.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    crumbs->addWidget(title, 1);
  }
  showChildren(m_breadcrumb);

  qDeleteAll(m_related->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  delete m_related->layout();
  QList<WikiArticle> related;
  // Related ids without a matching article are skipped; the others keep the order the article
  // gives them.
  if (article)
    for (const QString& id : article->relatedIds)
      if (auto a = m_state->service().getArticle(id)) related << *a;
  m_related->setVisible(article && !article->relatedIds.isEmpty());
  auto* col = new QVBoxLayout(m_related);
  col->setContentsMargins(side, 12, side, 16);
  col->setSpacing(8);
  col->addWidget(textLabel(u"Artigos relacionados"_s, text.labelLarge.withWeight(600), s.onSurface, m_related));
  auto* chips = new QWidget(m_related);
  auto* flow = new widgets::FlowLayout(chips, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const WikiArticle& a : related) {
    const QString id = a.id;
    auto* chip = new widgets::AppButton(a.title, widgets::AppButton::Variant::Outlined, chips);
    chip->setObjectName(u"wikiRelatedChip:"_s + a.id);
    chip->setCompact(true);
    chip->setIcon(glyph("article"));
    connect(chip, &QAbstractButton::clicked, this, [this, id] { m_state->openArticle(id); });
    flow->addWidget(chip);
  }
  col->addWidget(chips);
  // Shows the children, not m_related itself, so the visibility chosen above stays as it is.
  showChildren(m_related);
}

void WikiScreen::rebuildToc() {
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  qDeleteAll(m_toc->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  delete m_toc->layout();
  auto* col = new QVBoxLayout(m_toc);
  col->setContentsMargins(20, 32, 16, 16);
  col->setSpacing(10);
  theme::TextStyle heading = text.labelSmall.withWeight(700);
  heading.letterSpacing = 0.8;
  col->addWidget(textLabel(u"NESTA PÁGINA"_s, heading, s.onSurfaceVariant, m_toc));
  auto* list = scroller(m_toc, u"wikiTocList"_s);
  auto* entries = new QWidget;
  auto* ecol = new QVBoxLayout(entries);
  ecol->setContentsMargins(0, 0, 0, 0);
  ecol->setSpacing(8);
  for (const wiki::TocEntry& e : wiki::extractToc(m_state->blocks())) {
    // Level 2 entries start at the edge and get 180 pixels; deeper ones are indented by 12 and get
    // 168, so both end at the same 180. That fits the column: 220 wide less margins of 20 and 16
    // leaves 184.
    theme::TextStyle style = text.bodySmall.withSize(e.level == 2 ? 12 : 11);
    QFont f = style.font();
    auto* label = textLabel(elided(e.text, f, e.level == 2 ? 180 : 168, 2), style, s.onSurfaceVariant, entries);
    label->setObjectName(u"wikiTocEntry"_s);
    label->setContentsMargins(e.level == 2 ? 0 : 12, 0, 0, 0);
    ecol->addWidget(label);
  }
  ecol->addStretch(1);
  // The list scrolls on its own under the fixed heading, so a long article doesn't stretch the
  // column.
  list->setWidget(entries);
  col->addWidget(list, 1);
  showChildren(m_toc);
  // The new article may have no headings, or be the first with some, so the column's visibility is
  // worked out again.
  applyLayout();
}

void WikiScreen::rebuildResults() {
  // applyLayout() calls this on a change of layout whichever page is showing; outside a search
  // there is nothing to build.
  if (!m_state->isSearching()) return;
  const ThemeData& t = AppTheme::current(this);
  const auto& s = t.scheme;
  const auto& text = AppTheme::textTheme();
  auto* page = new QWidget;
  page->setObjectName(u"wikiResultsBody"_s);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(32, 32, 32, 32);
  col->setSpacing(12);
  const auto& results = m_state->searchResults();
  if (results.isEmpty()) {
    // One part of free space above and two below put the message about a third of the way down.
    col->addStretch(1);
    col->addWidget(iconLabel(glyph("search"), 56, s.onSurfaceVariant, page), 0, Qt::AlignHCenter);
    auto* none = textLabel(u"Nenhum resultado encontrado"_s, text.titleMedium.withWeight(600), s.onSurface, page);
    none->setObjectName(u"wikiNoResults"_s);
    col->addWidget(none, 0, Qt::AlignHCenter);
    auto* hint = textLabel(u"Tente termos diferentes ou procure por categoria no menu lateral."_s, text.bodyMedium,
                           s.onSurfaceVariant, page);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    col->addWidget(hint);
    col->addStretch(2);
  } else {
    // The typed text goes in last, so a "%1" or "%2" in it is shown as typed and not filled in as
    // a placeholder.
    auto* count = textLabel(u"%1 resultado(s) para \"%2\""_s.arg(results.size()).arg(m_state->searchText()),
                            text.bodyMedium, s.onSurfaceVariant, page);
    count->setObjectName(u"wikiResultCount"_s);
    col->addWidget(count);
    // Takes off the page margins, twice 32, and the card margins, twice 16: a stack 1000 wide
    // leaves 904 for a snippet. At 280 the sum gives 184 and the floor of 200 applies, which also
    // covers a stack not yet laid out.
    const int textWidth = std::max(200, m_stack->width() - 64 - 32);
    for (const wiki::WikiSearchResult& r : results) {
      const QString id = r.article.id;
      auto* card = new Tile(r.article.title, [this, id] { m_state->openArticle(id); }, page,
                            t.components.cardFill.isValid() ? t.components.cardFill : s.surfaceContainerLow,
                            s.outlineVariant);
      card->setObjectName(u"wikiResult:"_s + r.article.id);
      auto* ccol = new QVBoxLayout(card);
      ccol->setContentsMargins(16, 12, 16, 12);
      ccol->setSpacing(4);
      if (const auto category = m_state->service().getCategory(r.article.categoryId)) {
        auto* crow = new QHBoxLayout;
        crow->setSpacing(6);
        crow->addWidget(iconLabel(category->icon, 14, theme::legibleOn(QColor::fromRgba(category->color), t), card));
        crow->addWidget(textLabel(category->title, text.labelSmall, s.onSurfaceVariant, card));
        crow->addStretch(1);
        ccol->addLayout(crow);
      }
      ccol->addWidget(textLabel(r.article.title, text.titleSmall.withWeight(600), s.primary, card));
      if (!r.snippet.isEmpty()) {
        // Line breaks in the snippet become spaces first; left in, they would add lines beyond the
        // two that elided() counts.
        auto* snippet = textLabel(elided(QString(r.snippet).replace(u'\n', u' '), text.bodySmall.font(), textWidth, 2),
                                  text.bodySmall, s.onSurfaceVariant, card);
        snippet->setObjectName(u"wikiSnippet"_s);
        ccol->addWidget(snippet);
      }
      col->addWidget(card);
    }
    col->addStretch(1);
  }
  // Replaces and deletes the former results page, so pointers to its cards don't outlast a new
  // search.
  m_resultsPage->setWidget(page);
}

}  // namespace brivanta::screens
