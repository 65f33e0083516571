/*
 * Turns a list of parsed wiki blocks into one column of widgets inside a vertical scroll area.
 * Setting blocks stores them and rebuilds the whole column: renderBlock picks a builder by the
 * block's type, and blockPadding gives the space around it. Paragraphs and list items go through
 * paragraphHtml and can hold links, which come back to onLink and leave as signals; the other text
 * is shown literally. Colours are copied into the widgets while building, so a palette change
 * triggers a fresh rebuild from the stored blocks, with a flag to stop rebuilds from nesting.
 */
#include "wiki/wiki_content_renderer.h"

#include <functional>

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/help_colors.h"
#include "theme/icon_map.h"

namespace brivanta::wiki {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using theme::ThemeData;

namespace {

// Writes the alpha as a fraction with two decimals, so an alpha of 128 out of 255 becomes 0.50.
// QString::number uses a dot whatever the locale, as the style syntax needs.
QString css(const QColor& c) {
  return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(QString::number(c.alphaF(), 'f', 2));
}

// Theme colours may be unset, which shows as an invalid QColor; the surface colour then stands in.
QColor orSurface(const QColor& c, const ThemeData& t) { return c.isValid() ? c : t.scheme.surface; }

QLabel* plainLabel(const QString& text, const theme::TextStyle& style, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Without this QLabel guesses the format, and article text that looks like HTML would be
  // rendered as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(style.font());
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// A rounded box with a fill and a border; the quote's variant has square left corners and a
// bar on its left edge.
class BoxFrame : public QWidget {
 public:
  // A valid leftBar selects the quote's shape, and an invalid border means no outline.
  BoxFrame(QColor fill, QColor border, qreal radius, QWidget* parent, QColor leftBar = QColor())
      : QWidget(parent), m_fill(fill), m_border(border), m_radius(radius), m_bar(leftBar) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the one pixel pen on whole pixels, so the outline stays sharp
    // and inside the widget: a width of 100 is drawn from 0.5 to 99.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    if (m_bar.isValid()) {
      // Runs clockwise from the top left; the curves round the two right corners, while the left
      // ones stay square to meet the bar.
      path.moveTo(r.topLeft());
      path.lineTo(r.right() - m_radius, r.top());
      path.quadTo(r.topRight(), QPointF(r.right(), r.top() + m_radius));
      path.lineTo(r.right(), r.bottom() - m_radius);
      path.quadTo(r.bottomRight(), QPointF(r.right() - m_radius, r.bottom()));
      path.lineTo(r.bottomLeft());
      path.closeSubpath();
    } else {
      path.addRoundedRect(r, m_radius, m_radius);
    }
    p.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
    p.setBrush(m_fill);
    p.drawPath(path);
    // Drawn last so that the bar covers the fill along the whole left edge.
    if (m_bar.isValid()) p.fillRect(QRectF(0, 0, 3, height()), m_bar);
  }

 private:
  QColor m_fill, m_border;
  qreal m_radius;
  QColor m_bar;
};

class Dot : public QWidget {
 public:
  Dot(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour) { setFixedSize(5, 5); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawEllipse(rect());
  }

 private:
  QColor m_colour;
};

// A table painted whole: each column as wide as its widest cell, short rows padded with empty
// cells, the header tinted, every second body row striped.
class TableView : public QWidget {
 public:
  // Does all measuring once and fixes the widget's size, so painting can rely on m_widths and
  // m_rowHeight. Cells are measured on a single line and do not wrap.
  TableView(const TableBlock& table, const ThemeData& theme, QWidget* parent)
      : QWidget(parent), m_theme(theme), m_headers(table.headers), m_rows(table.rows) {
    setObjectName(u"wikiTable"_s);
    m_columns = int(m_headers.size());
    // The count must cover the longest row, not just the header, because measure indexes m_widths
    // by cell position.
    for (const QStringList& row : m_rows) m_columns = std::max(m_columns, int(row.size()));
    QFont header = cellFont(600), body = cellFont(400);
    m_widths.fill(0, m_columns);
    const auto measure = [this](const QStringList& cells, const QFont& font) {
      const QFontMetrics fm(font);
      // The 24 is 12 pixels of padding on either side, which paintRow takes off again when it
      // places the text.
      for (int c = 0; c < cells.size(); ++c)
        m_widths[c] = std::max(m_widths[c], fm.horizontalAdvance(cells[c]) + 24);
    };
    // The header is measured in its own heavier font, as the body font would make its columns too
    // narrow.
    measure(m_headers, header);
    for (const QStringList& row : m_rows) measure(row, body);
    for (int& w : m_widths) w = std::max(w, 24);
    m_rowHeight = QFontMetrics(body).height() + 20;
    int width = 0;
    for (int w : m_widths) width += w;
    // The extra pixel leaves room for the closing border. Columns of 80 and 120 with three body
    // rows of height 37 give 201 by 149.
    setFixedSize(width + 1, m_rowHeight * int(1 + m_rows.size()) + 1);
  }

  int columnCount() const { return m_columns; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& s = m_theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(outer, 14, 14);
    // Clips the fills and text to the rounded outline, so the header tint does not spill over the
    // corners.
    p.setClipPath(clip);
    const QColor headerFill = orSurface(m_theme.isDark() ? s.surfaceContainerHigh : s.surfaceContainerHighest, m_theme);
    p.fillRect(QRectF(0, 0, width(), m_rowHeight), headerFill);
    // The stripe falls on odd indexes, so the second and fourth body rows are tinted and the first
    // stays plain.
    for (int r = 0; r < m_rows.size(); ++r)
      if (r % 2 == 1)
        p.fillRect(QRectF(0, m_rowHeight * (r + 1), width(), m_rowHeight), AppTheme::withOpacity(s.surfaceContainer, 0.4));
    paintRow(p, m_headers, 0, cellFont(600));
    for (int r = 0; r < m_rows.size(); ++r) paintRow(p, m_rows[r], m_rowHeight * (r + 1), cellFont(400));
    // Grid lines and outline come after the fills and text, without the clip, so that nothing
    // covers them or trims the outline.
    p.setClipping(false);
    p.setPen(QPen(s.outline, 1));
    p.setBrush(Qt::NoBrush);
    // Draws the line under the header and those between body rows. With three rows that is at one,
    // two and three row heights; the bottom edge belongs to the outline.
    for (int r = 1; r <= m_rows.size(); ++r) p.drawLine(QPointF(0, m_rowHeight * r + 0.5), QPointF(width(), m_rowHeight * r + 0.5));
    int x = 0;
    // Stops before the last column, whose right edge is the outline.
    for (int c = 0; c + 1 < m_columns; ++c) {
      x += m_widths[c];
      p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, height()));
    }
    p.drawRoundedRect(outer, 14, 14);
  }

 private:
  QFont cellFont(int weight) const {
    QFont f = AppTheme::textTheme().bodyMedium.font();
    f.setPixelSize(13);
    f.setWeight(QFont::Weight(weight));
    return f;
  }
  void paintRow(QPainter& p, const QStringList& cells, int y, const QFont& font) {
    p.setFont(font);
    int x = 0;
    for (int c = 0; c < m_columns; ++c) {
      const QString text = cells.value(c);  // short rows: empty cells
      // Marks are coloured when they are the cell's entire text; a cell with a mark and further
      // words keeps the normal colour.
      QColor colour = m_theme.scheme.onSurface;
      if (text == u"✓"_s) colour = theme::legibleOn(QColor::fromRgba(theme::help::kCheckMark), m_theme);
      else if (text == u"✗"_s) colour = theme::legibleOn(QColor::fromRgba(theme::help::kCrossMark), m_theme);
      p.setPen(colour);
      p.drawText(QRectF(x + 12, y + 10, m_widths[c] - 24, m_rowHeight - 20), Qt::AlignLeft | Qt::AlignVCenter, text);
      x += m_widths[c];
    }
  }

  // Held by reference and read again at each paint, so the theme object must outlive the table.
  const ThemeData& m_theme;
  QStringList m_headers;
  QList<QStringList> m_rows;
  int m_columns = 0;
  QList<int> m_widths;
  int m_rowHeight = 0;
};

// A horizontal scroller for content wider than the column (code lines, wide tables).
QScrollArea* sideways(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  // The scroll area takes ownership of the content, so callers may create it without a parent.
  area->setWidget(content);
  // The content keeps its own width instead of being squeezed to the column, which is what brings
  // up the horizontal bar.
  area->setWidgetResizable(false);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  area->setFixedHeight(content->sizeHint().height() + area->horizontalScrollBar()->sizeHint().height());
  return area;
}

// The colours are borrowed from constants in theme::help, so the struct owns nothing but its label
// and can be returned by value.
struct CalloutLook {
  const theme::help::CalloutColors* colors;
  const char* icon;
  QString label;
};

CalloutLook calloutLook(const QString& type) {
  if (type == u"warning"_s) return {&theme::help::kWarningCallout, "warning", u"Atenção"_s};
  if (type == u"danger"_s) return {&theme::help::kDangerCallout, "error", u"Cuidado"_s};
  if (type == u"tip"_s) return {&theme::help::kTipCallout, "lightbulb", u"Dica"_s};
  // Also the result for an unknown type, so a callout gets a valid colour set and icon in any
  // case.
  return {&theme::help::kInfoCallout, "info", u"Informação"_s};
}

// Makes a paragraph of inline markup whose links the renderer handles.
using RichLabel = std::function<QLabel*(const QString& markup, QWidget* owner)>;

QWidget* headingLabel(const HeadingBlock& h, const ThemeData& theme, QWidget* parent) {
  const auto& text = AppTheme::textTheme();
  // Levels other than 1 and 2 share the third style, while the object name keeps the real level:
  // level 4 looks like level 3 but is named wikiHeading4.
  theme::TextStyle style = h.level == 1   ? text.displaySmall.withWeight(700)
                           : h.level == 2 ? text.headlineLarge.withWeight(600)
                                          : text.headlineMedium.withWeight(600);
  auto* label = plainLabel(h.text, style, theme.scheme.onSurface, parent);
  label->setObjectName(u"wikiHeading%1"_s.arg(h.level));
  return label;
}

QWidget* listBlock(bool ordered, const QStringList& items, const ThemeData& theme, QWidget* parent,
                   const RichLabel& richLabel) {
  const auto& s = theme.scheme;
  auto* list = new QWidget(parent);
  list->setObjectName(ordered ? u"wikiOrderedList"_s : u"wikiBulletList"_s);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  for (int i = 0; i < items.size(); ++i) {
    // Created without a parent; addLayout below hands it to the column. The widgets in it already
    // belong to the list.
    auto* row = new QHBoxLayout;
    row->setSpacing(ordered ? 8 : 12);
    if (ordered) {
      // Numbers come from the position and start at 1, since the items carry just their text.
      auto* number = plainLabel(u"%1."_s.arg(i + 1), AppTheme::textTheme().bodyLarge.withWeight(600), s.primary, list);
      number->setObjectName(u"wikiListNumber"_s);
      // A fixed width lines up the item texts: each starts 24 + 8 = 32 pixels in, whether its
      // number has one digit or two.
      number->setFixedWidth(24);
      number->setWordWrap(false);
      row->addWidget(number, 0, Qt::AlignTop);
    } else {
      // A layout would override a position set on the dot itself, so a holder is laid out and the
      // dot moved inside it. 9 pixels of offset plus 5 of dot fill the holder's 14 and bring the
      // dot down towards the middle of the first text line.
      auto* holder = new QWidget(list);
      holder->setFixedSize(5, 14);
      auto* dot = new Dot(s.primary, holder);
      dot->move(0, 9);
      row->addWidget(holder, 0, Qt::AlignTop);
    }
    // The stretch gives the text the remaining width, in which it wraps.
    row->addWidget(richLabel(items[i], list), 1);
    column->addLayout(row);
  }
  return list;
}

QWidget* quoteBox(const BlockquoteBlock& quote, const ThemeData& theme, QWidget* parent) {
  const auto& s = theme.scheme;
  // Passing the primary colour as the last argument selects the shape with the left bar; the
  // invalid border colour leaves out the outline.
  auto* box = new BoxFrame(AppTheme::withOpacity(s.primary, 0.05), QColor(), 12, parent, s.primary);
  box->setObjectName(u"wikiQuote"_s);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(16, 12, 16, 12);
  theme::TextStyle style = AppTheme::textTheme().bodyLarge;
  QFont f = style.font();
  f.setItalic(true);
  auto* label = plainLabel(quote.text, style, orSurface(s.onSurfaceVariant, theme), box);
  // Must come after plainLabel, which sets the upright font of the style.
  label->setFont(f);
  layout->addWidget(label);
  return box;
}

QWidget* rule(const QColor& colour, QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // A plain QWidget paints no background of its own; with this it fills itself with the palette's
  // Window colour set below.
  line->setAutoFillBackground(true);
  QPalette p = line->palette();
  p.setColor(QPalette::Window, colour);
  line->setPalette(p);
  return line;
}

// Code keeps its lines: a wide block scrolls sideways rather than wrapping.
QWidget* codeBox(const CodeBlock& code, const ThemeData& theme, QWidget* parent) {
  const auto& s = theme.scheme;
  const auto& text = AppTheme::textTheme();
  const bool dark = theme.isDark();
  auto* box =
      new BoxFrame(QColor::fromRgba(dark ? theme::help::kCodeBackgroundDark : theme::help::kCodeBackgroundLight),
                   s.outline, 14, parent);
  box->setObjectName(u"wikiCode"_s);
  auto* layout = new QVBoxLayout(box);
  // One pixel on each side keeps the header and the scroll area from painting over the box's
  // outline.
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  // A block without a language gets neither the header nor the line beneath it.
  if (code.language) {
    auto* header = plainLabel(*code.language, text.labelSmall.withSize(11).withWeight(500), s.onSurfaceVariant, box);
    header->setObjectName(u"wikiCodeLanguage"_s);
    header->setContentsMargins(16, 6, 16, 6);
    layout->addWidget(header);
    layout->addWidget(rule(s.outline, box));
  }
  QFont mono = text.bodyMedium.font();
  mono.setFamily(QString::fromLatin1(theme::kBodyFamily));
  mono.setPixelSize(13);
  // Has no parent yet, because sideways passes it to the scroll area, which adopts it.
  auto* body = plainLabel(code.code, text.bodyMedium,
                          QColor::fromRgba(dark ? theme::help::kCodeTextDark : theme::help::kCodeTextLight), nullptr);
  body->setObjectName(u"wikiCodeText"_s);
  body->setWordWrap(false);
  body->setFont(mono);
  body->setContentsMargins(16, 16, 16, 16);
  // Has to follow the font, wrap and margin settings: the size is taken from them here, and the
  // scroll area does not resize its content afterwards.
  body->adjustSize();
  layout->addWidget(sideways(body, box));
  return box;
}

QWidget* calloutBox(const CalloutBlock& callout, const ThemeData& theme, QWidget* parent) {
  const auto& text = AppTheme::textTheme();
  const CalloutLook look = calloutLook(callout.type);
  const bool dark = theme.isDark();
  // Text and background have a light and a dark variant; border and icon use one colour for both.
  const QColor textColour = QColor::fromRgba(dark ? look.colors->textDark : look.colors->textLight);
  auto* box = new BoxFrame(QColor::fromRgba(dark ? look.colors->backgroundDark : look.colors->backgroundLight),
                           QColor::fromRgba(look.colors->border), 14, parent);
  box->setObjectName(u"wikiCallout"_s);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(12);
  auto* icon = theme::decorativeIcon(theme::IconMap::iconNameToData(QString::fromLatin1(look.icon)), 18, box);
  QPalette ip = icon->palette();
  ip.setColor(QPalette::WindowText, QColor::fromRgba(look.colors->icon));
  icon->setPalette(ip);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* heading =
      plainLabel(callout.title.value_or(look.label), text.labelMedium.withSize(13).withWeight(700), textColour, box);
  heading->setObjectName(u"wikiCalloutHeading"_s);
  column->addWidget(heading);
  auto* content = plainLabel(callout.content, text.bodyMedium.withSize(14), textColour, box);
  content->setObjectName(u"wikiCalloutContent"_s);
  column->addWidget(content);
  row->addLayout(column, 1);
  return box;
}

}  // namespace

WikiContentRenderer::WikiContentRenderer(QWidget* parent) : QScrollArea(parent) {
  setObjectName(u"wikiContent"_s);
  setFrameShape(QFrame::NoFrame);
  // The column follows the viewport's width, so text wraps to fit and the horizontal bar can stay
  // off. Wide code and tables bring their own scroller.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With no blocks yet this installs an empty column, so the area has a widget from the start.
  rebuild();
}

void WikiContentRenderer::setBlocks(QList<WikiBlock> blocks) {
  // Kept after building because a palette change rebuilds from this list. The rebuild also tries
  // to hold the scroll position, so showing a different article from its top takes a call to
  // scrollToTop.
  m_blocks = std::move(blocks);
  rebuild();
}

void WikiContentRenderer::scrollToTop() { verticalScrollBar()->setValue(0); }

// Margins are in the order left, top, right, bottom. Neighbouring values add up instead of
// collapsing: a paragraph followed by a level 2 heading is separated by 12 + 32 = 44 pixels. A
// level 1 heading falls through to the last case and gets no space above.
QMargins WikiContentRenderer::blockPadding(const WikiBlock& block) {
  if (std::holds_alternative<DividerBlock>(block)) return {0, 24, 0, 24};
  if (std::holds_alternative<TableBlock>(block)) return {0, 16, 0, 16};
  if (std::holds_alternative<CalloutBlock>(block) || std::holds_alternative<CodeBlock>(block)) return {0, 12, 0, 12};
  if (const auto* h = std::get_if<HeadingBlock>(&block); h && h->level != 1) return {0, 32, 0, 12};
  return {0, 0, 0, 12};
}

QString WikiContentRenderer::paragraphHtml(const QString& text, const ThemeData& theme) {
  const auto& s = theme.scheme;
  QString html = u"<p style=\"line-height:170%; margin:0\">"_s;
  // Text from the article is escaped before it is joined to the tags, so "a<b" arrives as "a&lt;b"
  // and cannot open a tag. A new span type needs its own branch here, or its text is dropped
  // without notice.
  for (const InlineSpan& span : parseInline(text)) {
    if (const auto* plain = std::get_if<PlainSpan>(&span)) {
      html += plain->text.toHtmlEscaped();
    } else if (const auto* bold = std::get_if<BoldSpan>(&span)) {
      html += u"<b>"_s + bold->text.toHtmlEscaped() + u"</b>"_s;
    } else if (const auto* italic = std::get_if<ItalicSpan>(&span)) {
      html += u"<i>"_s + italic->text.toHtmlEscaped() + u"</i>"_s;
    } else if (const auto* code = std::get_if<InlineCodeSpan>(&span)) {
      // One arg call with several values replaces the markers in a single pass. Chained calls
      // would also search the text already inserted, so code containing "%1" could be altered.
      html += u"<span style=\"font-family:'%1'; font-size:13px; background-color:%2; color:%3\">&nbsp;%4&nbsp;</span>"_s
                  .arg(QString::fromLatin1(theme::kBodyFamily), css(orSurface(s.surfaceContainerHigh, theme)),
                       css(s.onSurface), code->text.toHtmlEscaped());
    } else if (const auto* link = std::get_if<LinkSpan>(&span)) {
      // Escaping covers double quotes as well, which keeps the target inside its href attribute.
      html += u"<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>"_s.arg(
          link->target.toHtmlEscaped(), css(s.primary), link->text.toHtmlEscaped());
    }
  }
  return html + u"</p>"_s;
}

void WikiContentRenderer::onLink(const QString& link) {
  // Links with this prefix end here even when no id can be read from them; they are not tried as
  // web addresses.
  if (link.startsWith(u"article:"_s)) {
    if (const auto id = articleIdOf(link)) emit articleLinkActivated(*id);
    return;
  }
  // Only a well-formed web address leaves the application.
  const QUrl url(link, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty())
    emit webLinkActivated(url);
}

QWidget* WikiContentRenderer::renderBlock(const WikiBlock& block, const ThemeData& theme, QWidget* parent) {
  // Captures the theme by reference, which holds because the builders call it before renderBlock
  // returns and do not store it.
  const RichLabel richLabel = [this, &theme](const QString& markup, QWidget* owner) {
    auto* label = new QLabel(paragraphHtml(markup, theme), owner);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(AppTheme::textTheme().bodyLarge.font());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, theme.scheme.onSurface);
    label->setPalette(p);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label must not open addresses itself; it emits linkActivated instead, so that onLink
    // decides what happens.
    label->setOpenExternalLinks(false);
    connect(label, &QLabel::linkActivated, this, &WikiContentRenderer::onLink);
    label->setObjectName(u"wikiInline"_s);
    return label;
  };

  if (const auto* h = std::get_if<HeadingBlock>(&block)) return headingLabel(*h, theme, parent);
  if (const auto* para = std::get_if<ParagraphBlock>(&block)) return richLabel(para->text, parent);
  if (const auto* bullets = std::get_if<BulletListBlock>(&block))
    return listBlock(false, bullets->items, theme, parent, richLabel);
  if (const auto* numbered = std::get_if<OrderedListBlock>(&block))
    return listBlock(true, numbered->items, theme, parent, richLabel);
  if (const auto* quote = std::get_if<BlockquoteBlock>(&block)) return quoteBox(*quote, theme, parent);
  if (const auto* code = std::get_if<CodeBlock>(&block)) return codeBox(*code, theme, parent);
  // The table is made without a parent because the scroll area takes it over.
  if (const auto* table = std::get_if<TableBlock>(&block)) return sideways(new TableView(*table, theme, nullptr), parent);
  if (const auto* callout = std::get_if<CalloutBlock>(&block)) return calloutBox(*callout, theme, parent);
  if (std::holds_alternative<DividerBlock>(block)) {
    QWidget* line = rule(theme.scheme.outline, parent);
    line->setObjectName(u"wikiDivider"_s);
    return line;
  }
  // A block type without a branch yields an empty widget rather than null, so rebuild can add the
  // result unchecked.
  return new QWidget(parent);
}

void WikiContentRenderer::rebuild() {
  // Blocks changeEvent from starting a second rebuild if a palette change arrives while this one
  // is replacing the column.
  m_rebuilding = true;
  const ThemeData& theme = AppTheme::current(this);
  // Must be read before setWidget, which resets the scroll bars to zero.
  const int scroll = verticalScrollBar()->value();
  auto* column = new QWidget;
  column->setObjectName(u"wikiColumn"_s);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(40, 32, 40, 80);
  // The gaps come from blockPadding alone; layout spacing would be added on top of them.
  layout->setSpacing(0);
  for (const WikiBlock& block : m_blocks) {
    const QMargins pad = blockPadding(block);
    layout->addSpacing(pad.top());
    layout->addWidget(renderBlock(block, theme, column));
    layout->addSpacing(pad.bottom());
  }
  // Takes up the spare height of a short article, so its blocks stay together at the top instead
  // of spreading out.
  layout->addStretch(1);
  // Deletes the previous column with all its block widgets, so pointers to them must not be kept
  // across a rebuild.
  setWidget(column);
  // The bar limits the value to its new range, so a shorter article ends up at its bottom at most.
  verticalScrollBar()->setValue(scroll);
  m_rebuilding = false;
}

void WikiContentRenderer::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  // The flag is checked because this can be reached from within rebuild. Repainting alone would
  // not do, as the labels hold palettes and HTML with the old colours.
  if (event->type() == QEvent::PaletteChange && !m_rebuilding) rebuild();
}

}  // namespace brivanta::wiki
