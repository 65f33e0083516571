/*
 * Lays out a document as pages and paints them. DocumentLayout builds each section once into
 * blocks that measure their text on construction; paginate packs those blocks into pages and
 * describes each page as items naming a section, its entries and a range of units. placePage turns
 * such items back into blocks with rectangles, and paintPage draws them. A unit is the smallest
 * part a page break can separate, such as a text line or a band of a row. In each block height and
 * paint must add up the same distances, or what is drawn drifts from the place reserved for it.
 */
#include "services/pdf/page_layout.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "models/record_label.h"
#include "services/pdf/document_totals.h"
#include "services/pdf/pdf_format.h"
#include "services/pdf/text_box.h"
#include "utils/image_upload.h"
#include "utils/money.h"
#include "utils/number_input.h"

namespace brivanta::pdf {

namespace {

// Sizes below are written in points, as the document's design gives them, and drawn in
// pixels (÷ 0.75); font sizes are base sizes scaled by the layout's fontScale.
constexpr qreal pt(qreal points) { return points / 0.75; }

const QColor kLabelGrey(0x42, 0x42, 0x42);
const QColor kSecondaryGrey(0x61, 0x61, 0x61);
const QColor kRuleGrey(0xBD, 0xBD, 0xBD);
const QColor kCardBorder(0xEE, 0xEE, 0xEE);
const QColor kCardFill(0xF5, 0xF5, 0xF5);
const QColor kRowLine(0xEE, 0xEE, 0xEE);
const QColor kTableBorder(0xE0, 0xE0, 0xE0);

const QString kNoValue = QStringLiteral("--");

// Only font sizes follow the scale; paddings, gaps and rules written with pt() keep their size.
struct Style {
  qreal scale = 1.0;
  qreal fs(qreal base) const { return base * scale; }
};

// Fills a rectangle instead of stroking a line, so y is the rule's top edge and the thickness
// extends downwards from it.
void rule(QPainter& p, qreal x, qreal y, qreal width, qreal thickness, const QColor& color) {
  p.fillRect(QRectF(x, y, width, thickness), color);
}

// Declared ahead because the profile placeholder uses it before its definition.
void drawBox(QPainter& p, const QRectF& rect, qreal border, const QColor& borderColor, qreal radius,
             std::optional<QColor> fill);

// A negative last means "to the end": with 5 units, -1 becomes 4, 2 stays 2 and 9 becomes 4.
int clampLast(int last, int count) { return (last < 0 || last >= count) ? count - 1 : last; }

// A row of text cells side by side. Taller than `limit` (the room a page leaves it), it is cut
// between the lines of its tallest cell into bands that paginate as units of their own, so no
// text runs past a page's edge; the other cells print the lines that start in each band.
class SplitRow {
 public:
  struct Cell {
    TextBox box;
    qreal x = 0;
  };

  SplitRow() = default;
  // m_cuts already starts with 0, then come the tops of the tallest cell's later lines and the
  // full content height. Three lines of 12 with paddings of 4 need 44; at a limit of 40 the cuts
  // are 0, 12, 24, 36, which makes three bands of 16, 12 and 16. A row that fits gets the cuts 0
  // and 36 and stays one band.
  SplitRow(QList<Cell> cells, qreal padTop, qreal padBottom, qreal limit)
      : m_cells(std::move(cells)), m_padTop(padTop), m_padBottom(padBottom) {
    const TextBox* tallest = nullptr;
    qreal content = 0;
    for (const Cell& c : m_cells) {
      if (c.box.height() > content) tallest = &c.box;
      content = qMax(content, c.box.height());
    }
    if (tallest && padTop + content + padBottom > limit)
      for (int i = 1; i < tallest->lineCount(); ++i) m_cuts << tallest->lineTop(i);
    m_cuts << content;
  }

  const QList<Cell>& cells() const { return m_cells; }
  int bandCount() const { return int(m_cuts.size()) - 1; }
  qreal height() const { return m_padTop + m_cuts.last() + m_padBottom; }
  // The top padding belongs to the first band and the bottom padding to the last, so the bands add
  // up to height().
  qreal bandHeight(int band) const {
    return m_cuts[band + 1] - m_cuts[band] + (band == 0 ? m_padTop : 0) +
           (band == bandCount() - 1 ? m_padBottom : 0);
  }
  // Paints one band with its top (padding included) at `at`.
  void paintBand(QPainter& p, QPointF at, int band) const {
    const qreal y = at.y() + (band == 0 ? m_padTop : 0);
    // The last band is open-ended, so no line is lost by starting at or just past the final cut.
    const qreal to = band == bandCount() - 1 ? std::numeric_limits<qreal>::max() : m_cuts[band + 1];
    for (const Cell& c : m_cells) c.box.drawBand(p, QPointF(at.x() + c.x, y), m_cuts[band], to);
  }

 private:
  QList<Cell> m_cells;
  qreal m_padTop = 0;
  qreal m_padBottom = 0;
  QList<qreal> m_cuts{0.0};
};

// The units of a run of rows: each band of each row, in order.
struct BandRef {
  int row = 0;
  int band = 0;
};
// Flattens rows into one running number per band, which the blocks use as their unit numbers.
QList<BandRef> bandsOf(const QList<SplitRow>& rows) {
  QList<BandRef> out;
  for (int r = 0; r < rows.size(); ++r)
    for (int b = 0; b < rows[r].bandCount(); ++b) out << BandRef{r, b};
  return out;
}

// ---- header ---------------------------------------------------------------------------------

class HeaderBlock : public LayoutBlock {
 public:
  // Widths are settled in order: logo, then company data, then the name from what is left. Each of
  // the first two may take at most 35% of the row.
  HeaderBlock(const CompanyProfile& profile, const QImage& logo, const PdfSettingsRow& s, qreal width)
      : m_width(width), m_logo(logo) {
    const Style st{s.fontScale};
    if (!logo.isNull()) {
      const qreal h = s.logoSize;
      // The logo takes its height from the settings and its width from the image's proportions,
      // then both shrink if it is too wide. On a row of 700, a 400 x 100 image at size 100 is cut
      // from 400 to 245 wide and becomes 61.25 high. The qMax calls avoid a division by zero.
      qreal w = h * logo.width() / qMax(1, logo.height());
      w = qMin(w, width * 0.35);
      m_logoRect = QRectF(0, 0, w, qMin(h, w * logo.height() / qMax(1, logo.width())));
      // The box keeps the full configured height even when the image was shrunk, so the row height
      // does not depend on the image's proportions; paint centres the image in it.
      m_logoBox = QSizeF(w, h);
      m_gap = pt(9);
    }
    const auto notEmpty = [](const std::optional<QString>& t) { return t && !t->isEmpty(); };
    QStringList lines;
    if (notEmpty(profile.city) || notEmpty(profile.state))
      lines << profile.city.value_or(QString()) + QStringLiteral(" - ") + profile.state.value_or(QString());
    for (const auto& t : {profile.email, profile.phone, profile.cnpj})
      if (notEmpty(t)) lines << *t;
    const qreal infoMax = width * 0.35;
    // A first pass finds the widest line, and the second lays the lines out at that common width
    // so that their right edges meet. The extra pixel keeps a line from wrapping at its own
    // measured width.
    for (const QString& line : lines)
      m_infoWidth = qMax(m_infoWidth, TextBox::plain(line, st.fs(8), infoMax).naturalWidth() + 1);
    // Capped again because the extra pixel can push the width past the maximum.
    m_infoWidth = qMin(m_infoWidth, infoMax);
    for (const QString& line : lines) {
      m_info << TextBox::plain(line, st.fs(8), m_infoWidth, false, kSecondaryGrey, Qt::AlignRight);
      m_infoHeight += m_info.last().height() + pt(0.75);
    }
    // The name keeps at least a quarter of the row however wide the logo and the data are.
    const qreal nameWidth =
        qMax(width / 4, width - m_logoBox.width() - m_gap - m_infoWidth - (m_infoWidth > 0 ? pt(9) : 0));
    m_name =
        TextBox::plain(profile.companyName.value_or(QStringLiteral("Nome da Empresa")), st.fs(18), nameWidth, true);
    m_row = std::max({m_logoBox.height(), m_name.height(), m_infoHeight});
  }

  // The range is ignored because the header is drawn whole; the sum is the row, the gap below it
  // and the closing rule.
  qreal height(int, int) const override { return m_row + pt(7.5) + pt(1); }

  void paint(QPainter& p, QPointF at, int, int) const override {
    qreal x = at.x();
    if (!m_logo.isNull()) {
      const QRectF box(x, at.y() + (m_row - m_logoBox.height()) / 2, m_logoBox.width(), m_logoBox.height());
      QRectF target = m_logoRect;
      target.moveCenter(box.center());
      QPainterPath clip;
      clip.addRoundedRect(target, pt(9), pt(9));
      // The rounded clip must end with the logo, or the name and data drawn next would be cut by
      // it. Intersecting keeps a clip the painter already had.
      p.save();
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.setClipPath(clip, Qt::IntersectClip);
      p.drawImage(target, m_logo);
      p.restore();
      x += m_logoBox.width() + m_gap;
    }
    m_name.draw(p, QPointF(x, at.y() + (m_row - m_name.height()) / 2));
    qreal y = at.y() + (m_row - m_infoHeight) / 2;
    for (const TextBox& line : m_info) {
      line.draw(p, QPointF(at.x() + m_width - m_infoWidth, y));
      y += line.height() + pt(0.75);
    }
    rule(p, at.x(), at.y() + m_row + pt(7.5), m_width, pt(1), kRuleGrey);
  }

 private:
  qreal m_width;
  QImage m_logo;
  QRectF m_logoRect;
  QSizeF m_logoBox;
  qreal m_gap = 0;
  TextBox m_name;
  QList<TextBox> m_info;
  qreal m_infoWidth = 0;
  qreal m_infoHeight = 0;
  qreal m_row = 0;
};

// The preview's stand-in for a header without a company profile.
class ProfilePlaceholderBlock : public LayoutBlock {
 public:
  // The text width leaves out the padding on both sides, which height and paint add back.
  ProfilePlaceholderBlock(const Style& st, qreal width)
      : m_width(width),
        m_text(TextBox::plain(QStringLiteral("Selecione um perfil de empresa"), st.fs(9), width - 2 * pt(9), false,
                              kPlaceholderText)) {}
  qreal height(int, int) const override { return m_text.height() + 2 * pt(9); }
  void paint(QPainter& p, QPointF at, int, int) const override {
    QColor fill = kPlaceholderText;
    fill.setAlphaF(0.08);
    QColor border = kPlaceholderText;
    border.setAlphaF(0.3);
    drawBox(p, QRectF(at, QSizeF(m_width, height(0, 0))), pt(0.75), border, pt(6), fill);
    m_text.draw(p, at + QPointF(pt(9), pt(9)));
  }

 private:
  static inline const QColor kPlaceholderText{0x5C, 0x37, 0x00};
  qreal m_width;
  TextBox m_text;
};

// ---- document information -----------------------------------------------------------------

class DocInfoBlock : public LayoutBlock {
 public:
  struct Date {
    TextBox label;
    TextBox value;
    qreal width = 0;
  };

  // Dates are measured first and the title gets the rest, but no less than a quarter of the width.
  // At width 700, two dates of 90 with gaps of 20 leave 480 for the title. Four dates capped at
  // 175 would leave -80, so the title gets 175.
  DocInfoBlock(const QString& title, const QString& number, const QList<std::pair<QString, QString>>& dates,
               const Style& st, qreal width)
      : m_width(width) {
    qreal datesWidth = 0;
    for (const auto& [label, value] : dates) {
      Date d;
      const qreal w = qMax(TextBox::plain(label, st.fs(8), width).naturalWidth(),
                           TextBox::plain(value, st.fs(10), width, true).naturalWidth()) +
                      1;
      d.width = qMin(w, width / 4);
      d.label = TextBox::plain(label, st.fs(8), d.width, false, kSecondaryGrey);
      d.value = TextBox::plain(value, st.fs(10), d.width, true);
      m_datesHeight = qMax(m_datesHeight, d.label.height() + pt(1.5) + d.value.height());
      datesWidth += pt(15) + d.width;
      m_dates << d;
    }
    const qreal leftWidth = qMax<qreal>(width * 0.25, width - datesWidth);
    m_title = TextBox::plain(title, st.fs(13), leftWidth, true);
    m_number = TextBox::plain(number, st.fs(11), leftWidth);
    m_row = qMax(m_title.height() + pt(1.5) + m_number.height(), m_datesHeight);
  }

  qreal height(int, int) const override { return m_row; }

  void paint(QPainter& p, QPointF at, int, int) const override {
    // Title with number and each date are aligned to the bottom of the row, so shorter stacks
    // leave their space at the top.
    const qreal bottom = at.y() + m_row;
    const qreal leftTop = bottom - (m_title.height() + pt(1.5) + m_number.height());
    m_title.draw(p, QPointF(at.x(), leftTop));
    m_number.draw(p, QPointF(at.x(), leftTop + m_title.height() + pt(1.5)));
    qreal right = at.x() + m_width;
    // Walks the dates backwards from the right edge, which leaves them in their given order from
    // left to right.
    for (auto it = m_dates.crbegin(); it != m_dates.crend(); ++it) {
      const qreal x = right - it->width;
      const qreal top = bottom - (it->label.height() + pt(1.5) + it->value.height());
      it->label.draw(p, QPointF(x, top));
      it->value.draw(p, QPointF(x, top + it->label.height() + pt(1.5)));
      right = x - pt(15);
    }
  }

 private:
  qreal m_width;
  TextBox m_title;
  TextBox m_number;
  QList<Date> m_dates;
  qreal m_datesHeight = 0;
  qreal m_row = 0;
};

// ---- client ---------------------------------------------------------------------------------

class ClientBlock : public LayoutBlock {
 public:
  // Items go two to a row, each a label column of 90 px with its value beside it. At width 700 a
  // half is 335, the second item starts at 365, and a value has 241 px. An odd item count leaves
  // the last row with one item.
  ClientBlock(const QString& title, const QList<std::pair<QString, QString>>& items, const Style& st, qreal width,
              qreal usable)
      : m_width(width) {
    m_title = TextBox::plain(title, st.fs(12), width, true);
    const qreal half = (width - pt(22.5)) / 2;
    const qreal valueWidth = half - pt(67.5) - pt(3);
    // Takes off both title and footer, so a band fits on a page even when it is the first and the
    // last one there. titleHeight() reads m_title, which therefore has to be set before this.
    const qreal limit = usable - titleHeight() - footerHeight();
    for (int i = 0; i < items.size(); i += 2) {
      QList<SplitRow::Cell> cells;
      for (int j = i; j < qMin<int>(i + 2, items.size()); ++j) {
        const qreal x = (j - i) * (half + pt(22.5));
        cells << SplitRow::Cell{TextBox::plain(items[j].first, st.fs(9), pt(67.5), true, kLabelGrey), x};
        cells << SplitRow::Cell{TextBox::plain(items[j].second, st.fs(9), valueWidth), x + pt(67.5) + pt(3)};
      }
      m_rows << SplitRow(cells, 0, pt(3), limit);
    }
    m_units = bandsOf(m_rows);
  }

  // At least one unit, so a block without rows still has its title and closing rule.
  int unitCount() const override { return qMax(1, int(m_units.size())); }

  // The title counts only with the first unit and the closing rule only with the last, so a piece
  // in the middle is bare rows.
  qreal height(int first, int last) const override {
    qreal h = first == 0 ? titleHeight() : 0;
    for (int i = first; i <= last && i < m_units.size(); ++i) h += m_rows[m_units[i].row].bandHeight(m_units[i].band);
    if (last >= unitCount() - 1) h += footerHeight();
    return h;
  }

  void paint(QPainter& p, QPointF at, int first, int last) const override {
    qreal y = at.y();
    if (first == 0) {
      m_title.draw(p, at);
      y += m_title.height() + pt(4.5);
      rule(p, at.x(), y, m_width, pt(0.5), kRuleGrey);
      y += pt(0.5) + pt(4.5);
    }
    for (int i = first; i <= last && i < m_units.size(); ++i) {
      const SplitRow& row = m_rows[m_units[i].row];
      row.paintBand(p, QPointF(at.x(), y), m_units[i].band);
      y += row.bandHeight(m_units[i].band);
    }
    if (last >= unitCount() - 1) rule(p, at.x(), y + pt(6), m_width, pt(0.5), kRuleGrey);
  }

 private:
  qreal titleHeight() const { return m_title.height() + pt(4.5) + pt(0.5) + pt(4.5); }
  static qreal footerHeight() { return pt(6) + pt(0.5); }

  qreal m_width;
  TextBox m_title;
  QList<SplitRow> m_rows;
  QList<BandRef> m_units;
};

// ---- a field: label over its value, split between the value's lines ------------------------

class FieldBlock : public LayoutBlock {
 public:
  // `label` empty: the value alone (a yes/no field, its label inline).
  FieldBlock(TextBox label, TextBox value) : m_label(std::move(label)), m_value(std::move(value)) {}

  int unitCount() const override { return qMax(1, m_value.lineCount()); }
  qreal height(int first, int last) const override {
    qreal h = m_value.linesHeight(first, last);
    if (first == 0 && !m_label.isEmpty()) h += m_label.height() + pt(1.5);
    // The gap to the next field follows the final line only, so a piece cut off by a page end does
    // not carry it.
    if (last >= unitCount() - 1) h += pt(6);
    return h;
  }
  void paint(QPainter& p, QPointF at, int first, int last) const override {
    qreal y = at.y();
    if (first == 0 && !m_label.isEmpty()) {
      m_label.draw(p, at);
      y += m_label.height() + pt(1.5);
    }
    m_value.draw(p, QPointF(at.x(), y), first, last);
  }

 private:
  TextBox m_label;
  TextBox m_value;
};

// ---- framed boxes: cards of related records and the notes ----------------------------------

void drawBox(QPainter& p, const QRectF& rect, qreal border, const QColor& borderColor, qreal radius,
             std::optional<QColor> fill) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(borderColor, border));
  p.setBrush(fill ? QBrush(*fill) : Qt::NoBrush);
  // A pen is centred on its path, so moving the path in by half the border keeps the whole stroke
  // inside rect.
  const qreal inset = border / 2;
  p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
  p.restore();
}

// A card for one related record, with its own closed frame on each page it reaches. Title and line
// bands are separate units, so a long card can break between them.
class CardBlock : public LayoutBlock {
 public:
  CardBlock(const QString& title, const QList<std::pair<QString, QString>>& lines, const Style& st, qreal width,
            qreal usable)
      : m_width(width) {
    const qreal inner = width - 2 * (pt(7.5) + pt(1));
    m_title = TextBox::plain(title, st.fs(10), inner, true);
    // Leaves room for the frame's padding and the gap under the card. The title is not taken off,
    // because it is a unit of its own and can stay on the page before.
    const qreal limit = usable - 2 * (pt(7.5) + pt(1)) - pt(9);
    for (const auto& [name, value] : lines)
      m_lines << SplitRow({{TextBox({{name + QStringLiteral(": "), true, kLabelGrey}, {value, false, Qt::black}},
                                    st.fs(9), inner),
                            0}},
                          0, pt(4.5), limit);
    m_units = bandsOf(m_lines);
  }

  // Unit 0 is the title, then every band of every line.
  int unitCount() const override { return 1 + int(m_units.size()); }
  qreal height(int first, int last) const override {
    // Padding and border count for each piece, not once per card, since each piece is framed.
    qreal h = 2 * (pt(7.5) + pt(1));
    for (int i = first; i <= last; ++i) h += unitHeight(i);
    return h + (last >= unitCount() - 1 ? pt(9) : 0);
  }
  void paint(QPainter& p, QPointF at, int first, int last) const override {
    // The gap under the card is part of the height but lies outside the frame, so it is taken off
    // again before drawing the box.
    const qreal boxHeight = height(first, last) - (last >= unitCount() - 1 ? pt(9) : 0);
    drawBox(p, QRectF(at, QSizeF(m_width, boxHeight)), pt(1), kCardBorder, pt(4), kCardFill);
    const qreal x = at.x() + pt(7.5) + pt(1);
    qreal y = at.y() + pt(7.5) + pt(1);
    for (int i = first; i <= last; ++i) {
      if (i == 0) {
        m_title.draw(p, QPointF(x, y));
        rule(p, x, y + m_title.height() + pt(4.5), m_width - 2 * (pt(7.5) + pt(1)), pt(1), kCardBorder);
      } else {
        const BandRef& u = m_units[i - 1];
        m_lines[u.row].paintBand(p, QPointF(x, y), u.band);
      }
      y += unitHeight(i);
    }
  }

 private:
  // The title unit includes the gap to its rule, the rule itself and the space below, which is why
  // paint steps by this and not by the text height.
  qreal unitHeight(int i) const {
    if (i == 0) return m_title.height() + pt(4.5) + pt(1) + pt(6);
    const BandRef& u = m_units[i - 1];
    return m_lines[u.row].bandHeight(u.band);
  }
  qreal m_width;
  TextBox m_title;
  QList<SplitRow> m_lines;
  QList<BandRef> m_units;
};

// Splits between text lines, and each piece is drawn in a complete border, so height adds the
// padding for whatever range is asked.
class NotesBlock : public LayoutBlock {
 public:
  NotesBlock(const QString& text, const Style& st, qreal width)
      : m_width(width), m_text(TextBox::plain(text, st.fs(9), width - 2 * (pt(6) + pt(0.5)))) {}

  int unitCount() const override { return qMax(1, m_text.lineCount()); }
  qreal height(int first, int last) const override { return m_text.linesHeight(first, last) + 2 * (pt(6) + pt(0.5)); }
  void paint(QPainter& p, QPointF at, int first, int last) const override {
    drawBox(p, QRectF(at, QSizeF(m_width, height(first, last))), pt(0.5), kRuleGrey, pt(2), std::nullopt);
    m_text.draw(p, at + QPointF(pt(6) + pt(0.5), pt(6) + pt(0.5)), first, last);
  }

 private:
  qreal m_width;
  TextBox m_text;
};

// ---- stock items table ---------------------------------------------------------------------

class TableBlock : public LayoutBlock {
 public:
  // Title bar and column heads are repeated on each piece of the table, while the total comes only
  // on the last. Cell text is measured against the columns, so m_columns must be filled before the
  // first cell is made.
  TableBlock(const QString& title, bool withQuantity, const QList<QStringList>& rows, qint64 totalCents,
             const Style& st, qreal width, qreal usable)
      : m_width(width) {
    const QList<int> weights = withQuantity ? QList<int>{4, 2, 1, 2} : QList<int>{4, 2, 2};
    const int sum = std::accumulate(weights.cbegin(), weights.cend(), 0);
    const qreal inner = width - 2 * pt(0.5);
    // The weights share out the inner width: 900 gives 400, 200, 100 and 200 with a quantity
    // column, or 450, 225 and 225 without it.
    for (int w : weights) m_columns << inner * w / sum;
    m_title = TextBox::plain(title, st.fs(10), width - 2 * pt(8), true, Qt::white);

    const auto cell = [&](int column, const QString& text, qreal size, bool bold, QColor color, bool right,
                          qreal rightPad = pt(6)) {
      return TextBox::plain(text, size, qMax<qreal>(1, m_columns[column] - pt(6) - rightPad), bold, color,
                            right ? Qt::AlignRight : Qt::AlignLeft);
    };
    const auto cells = [&](const QList<TextBox>& boxes) {
      QList<SplitRow::Cell> out;
      // Cell positions count from the table's left edge: the border, the columns before it and the
      // left padding.
      for (int c = 0; c < boxes.size(); ++c) out << SplitRow::Cell{boxes[c], pt(0.5) + columnX(c) + pt(6)};
      return out;
    };
    QStringList head{QStringLiteral("Item"), QStringLiteral("Preço Unit.")};
    if (withQuantity) head << QStringLiteral("Qtd");
    head << QStringLiteral("Total");
    QList<TextBox> headBoxes;
    for (int c = 0; c < head.size(); ++c) headBoxes << cell(c, head[c], st.fs(8), true, kLabelGrey, c > 0);
    // The unlimited height keeps the heads in a single band, which paint relies on when it draws
    // band 0 alone.
    m_header = SplitRow(cells(headBoxes), pt(6), pt(6) + pt(0.5), std::numeric_limits<qreal>::max());
    const int n = int(m_columns.size());
    m_totalLabel = cell(n - 2, QStringLiteral("Total"), st.fs(9), true, Qt::black, true);
    m_totalAmount = cell(n - 1, money::formatCurrency(totalCents), st.fs(13), true, Qt::black, true);
    // Label and amount start at different depths, so the row takes whichever ends lower, plus the
    // bottom padding.
    m_totalHeight = qMax(pt(9.75) + m_totalLabel.height(), pt(7.5) + m_totalAmount.height()) + pt(6);
    // What a page has left for one row once title, heads, border, total and closing gap are taken
    // off. A row cut to this fits even on a page that also carries the total.
    const qreal limit = usable - (titleHeight() + m_header.height() + pt(0.5)) - (m_totalHeight + pt(7.5));
    for (const QStringList& texts : rows) {
      QList<TextBox> boxes;
      for (int c = 0; c < texts.size(); ++c)
        boxes << cell(c, texts[c], st.fs(9), c == texts.size() - 1, Qt::black, c > 0);
      // The bottom padding includes the thickness of the rule that paintBand draws inside the row.
      m_rows << SplitRow(cells(boxes), pt(6), pt(6) + pt(0.5), limit);
    }
    m_units = bandsOf(m_rows);
  }

  // A table without rows keeps one unit, so its heads and total are still laid out; the loops
  // check m_units.size() for that case.
  int unitCount() const override { return qMax(1, int(m_units.size())); }
  qreal height(int first, int last) const override {
    qreal h = titleHeight() + m_header.height() + pt(0.5);
    for (int i = first; i <= last && i < m_units.size(); ++i) h += m_rows[m_units[i].row].bandHeight(m_units[i].band);
    // The 7.5 points after the total row are space below the table: paint does not extend the
    // borders over them.
    if (last >= unitCount() - 1) h += m_totalHeight + pt(7.5);
    return h;
  }

  void paint(QPainter& p, QPointF at, int first, int last) const override {
    const qreal x = at.x();
    qreal y = at.y();
    // Title bar: rounded top corners, square bottom ones.
    QPainterPath bar;
    // The square lower half overlaps the rounded bar. Winding fill keeps the overlap solid, where
    // the default odd-even rule would leave it empty.
    bar.setFillRule(Qt::WindingFill);
    const QRectF barRect(x, y, m_width, titleHeight());
    bar.addRoundedRect(barRect, pt(3), pt(3));
    bar.addRect(QRectF(x, y + titleHeight() / 2, m_width, titleHeight() / 2));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(bar.simplified(), Qt::black);
    p.restore();
    m_title.draw(p, QPointF(x + pt(8), y + pt(5)));
    y += titleHeight();
    const qreal tableTop = y;
    y = paintBand(p, m_header, 0, x, y, kRuleGrey);
    for (int i = first; i <= last && i < m_units.size(); ++i)
      y = paintBand(p, m_rows[m_units[i].row], m_units[i].band, x, y, kRowLine);
    if (last >= unitCount() - 1) {
      const int n = int(m_columns.size());
      const qreal labelX = x + pt(0.5) + columnX(n - 2);
      m_totalLabel.draw(p, QPointF(labelX + pt(6), y + pt(9.75)));
      m_totalAmount.draw(p, QPointF(x + pt(0.5) + columnX(n - 1) + pt(6), y + pt(7.5)));
      y += m_totalHeight;
    }
    // Borders left, right and bottom; none on top.
    rule(p, x, tableTop, pt(0.5), y - tableTop + pt(0.5), kTableBorder);
    rule(p, x + m_width - pt(0.5), tableTop, pt(0.5), y - tableTop + pt(0.5), kTableBorder);
    rule(p, x, y, m_width, pt(0.5), kTableBorder);
  }

 private:
  qreal titleHeight() const { return m_title.height() + 2 * pt(5); }
  // Sum of the widths before the column: with 400, 200, 100 and 200, column 2 starts at 600.
  qreal columnX(int column) const {
    qreal x = 0;
    for (int c = 0; c < column; ++c) x += m_columns[c];
    return x;
  }
  // A row's band; the row's rule closes its last band only.
  qreal paintBand(QPainter& p, const SplitRow& row, int band, qreal x, qreal y, const QColor& line) const {
    row.paintBand(p, QPointF(x, y), band);
    const qreal h = row.bandHeight(band);
    // The rule lies within the band's own height. A row that continues on the next page gets none,
    // so it does not look finished.
    if (band == row.bandCount() - 1) rule(p, x + pt(0.5), y + h - pt(0.5), m_width - 2 * pt(0.5), pt(0.5), line);
    return y + h;
  }

  qreal m_width;
  QList<qreal> m_columns;
  TextBox m_title;
  SplitRow m_header;
  QList<SplitRow> m_rows;
  QList<BandRef> m_units;
  TextBox m_totalLabel;
  TextBox m_totalAmount;
  qreal m_totalHeight = 0;
};

// ---- totals ----------------------------------------------------------------------------------

class TotalsBlock : public LayoutBlock {
 public:
  // Label and amount form one unit, so a page break cannot part them. Both are laid out at full
  // width and aligned right.
  TotalsBlock(const QList<TotalsRow>& rows, const Style& st, qreal width) : m_width(width) {
    for (const TotalsRow& row : rows)
      m_rows << std::pair{TextBox::plain(row.label, st.fs(8), width, false, kLabelGrey, Qt::AlignRight),
                          TextBox::plain(money::formatCurrency(row.cents), st.fs(row.emphasised ? 14 : 11), width, true,
                                         Qt::black, Qt::AlignRight)};
  }
  int unitCount() const override { return qMax(1, int(m_rows.size())); }
  qreal height(int first, int last) const override {
    // The space above the totals belongs to the first row, so a piece continued on another page
    // starts at its top.
    qreal h = first == 0 ? pt(9) : 0;
    for (int i = first; i <= last && i < m_rows.size(); ++i) h += rowHeight(i);
    return h;
  }
  void paint(QPainter& p, QPointF at, int first, int last) const override {
    qreal y = at.y() + (first == 0 ? pt(9) : 0);
    for (int i = first; i <= last && i < m_rows.size(); ++i) {
      m_rows[i].first.draw(p, QPointF(at.x(), y + pt(1.5)));
      m_rows[i].second.draw(p, QPointF(at.x(), y + pt(1.5) + m_rows[i].first.height()));
      y += rowHeight(i);
    }
  }

 private:
  qreal rowHeight(int i) const { return pt(1.5) + m_rows[i].first.height() + m_rows[i].second.height() + pt(1.5); }
  qreal m_width;
  QList<std::pair<TextBox, TextBox>> m_rows;
};

// ---- signatures ------------------------------------------------------------------------------

class SignatureBlock : public LayoutBlock {
 public:
  // Splits the width into equal shares, one per field; the tallest label sets the height for the
  // whole row.
  SignatureBlock(const QList<SignatureField>& fields, const Style& st, qreal width) : m_width(width) {
    const qreal share = width / qMax<qsizetype>(1, fields.size());
    for (const SignatureField& f : fields) {
      m_labels << TextBox::plain(f.label, st.fs(8), share, false, Qt::black, Qt::AlignHCenter);
      m_labelHeight = qMax(m_labelHeight, m_labels.last().height());
    }
  }
  // A height of 0 makes packBlocks skip the block and usableHeight reserve nothing for it.
  qreal height(int, int) const override { return m_labels.isEmpty() ? 0 : pt(0.5) + pt(3) + m_labelHeight; }
  void paint(QPainter& p, QPointF at, int, int) const override {
    const qreal share = m_width / qMax<qsizetype>(1, m_labels.size());
    for (int i = 0; i < m_labels.size(); ++i) {
      // At width 700, two fields have shares of 350 and lines of 160 px, each starting 95 px into
      // its share. Five fields have shares of 140, so the line shrinks to 132 and neighbours stay
      // apart.
      const qreal lineWidth = qMin(pt(120), share - pt(6));
      const qreal left = at.x() + i * share + (share - lineWidth) / 2;
      rule(p, left, at.y(), lineWidth, pt(0.5), Qt::black);
      m_labels[i].draw(p, QPointF(at.x() + i * share, at.y() + pt(0.5) + pt(3)));
    }
  }

 private:
  qreal m_width;
  QList<TextBox> m_labels;
  qreal m_labelHeight = 0;
};

// Cards are listed on a page by their CardRef and other entries by field id, so an entry must
// count as one or the other.
bool isPlainId(const SectionEntry& e) { return e.fieldId && !e.card; }

}  // namespace

// Margins are stored in millimetres and the page is in pixels, hence the factor on each side.
PageGeometry PageGeometry::forSettings(const PdfSettingsRow& s) {
  return PageGeometry{
      pageSizePx(s.paperSize, s.orientation),
      QMarginsF(s.marginLeft * kPxPerMm, s.marginTop * kPxPerMm, s.marginRight * kPxPerMm, s.marginBottom * kPxPerMm)};
}

QSizeF pageSizePx(StudioPaperSize size, StudioOrientation orientation) {
  QSizeF page;
  switch (size) {
    case StudioPaperSize::a4:
      page = QSizeF(794, 1123);
      break;
    case StudioPaperSize::a3:
      page = QSizeF(1123, 1587);
      break;
    case StudioPaperSize::letter:
      page = QSizeF(816, 1056);
      break;
  }
  // Landscape swaps the sides: A4 goes from 794 x 1123 to 1123 x 794.
  return orientation == StudioOrientation::landscape ? page.transposed() : page;
}

// Walks the type's fieldOrder, so a field missing from that list is not printed here. Negative
// ids, hidden fields and the field that holds the client are passed over. The returned entries
// point into in.relatedItems, so the input has to outlive them.
QList<FieldsSectionEntry> fieldsSectionEntries(const DocumentInput& in, const DocumentValues& values) {
  QList<FieldsSectionEntry> out;
  if (!in.document.customEntity) return out;
  const CustomEntityRow& type = *in.document.customEntity;
  const PdfSettingsRow& s = in.settings;
  const QSet<qint64> stockable = DocumentValues::stockableIds(in.document);
  for (qint64 id : type.fieldOrder) {
    if (id < 0 || !s.isFieldVisible(id) || (in.clientFieldId && *in.clientFieldId == id)) continue;
    const auto field = std::find_if(type.customFields.cbegin(), type.customFields.cend(),
                                    [id](const CustomFieldRow& f) { return f.id == id; });
    if (field == type.customFields.cend()) continue;
    const PaperCell cell = fieldKind(field->type).paper;
    // Figures go to the totals, dates the header shows stay there, stock lines go to the item table.
    if (cell == PaperCell::hidden || (cell == PaperCell::headerDate && s.headerDateFieldIds.contains(id)) ||
        (cell == PaperCell::records && field->isMultiple() && stockable.contains(id)))
      continue;
    if (cell == PaperCell::records) {
      // One card per record the field names, in its stored order, for the records that have one.
      QList<FieldsSectionEntry> cards;
      // The outer loop follows the stored ids, so "[8, 3]" prints record 8 before 3 whatever the
      // order of relatedItems.
      for (qint64 recordId : DocumentValues::parseIds(values.valueForField(in.document, *field, true))) {
        for (const RelatedItemForPdf& item : in.relatedItems) {
          if (item.fieldId == id && item.instance.id == recordId) {
            cards << FieldsSectionEntry{*field, CardRef{id, recordId}, &item};
            break;
          }
        }
      }
      // When none of the records has a card, the field falls through to a plain entry that shows
      // their names as text.
      if (!cards.isEmpty()) {
        out << cards;
        continue;
      }
    }
    out << FieldsSectionEntry{*field, std::nullopt, nullptr};
  }
  return out;
}

// Geometry is taken from m_input, because the parameter has been moved from by then. Without logo
// bytes m_logo stays null, and the header then leaves no room for one.
DocumentLayout::DocumentLayout(DocumentInput input, const DocumentValues& values, std::optional<QByteArray> logo)
    : m_input(std::move(input)), m_values(values), m_geometry(PageGeometry::forSettings(m_input.settings)) {
  if (logo && !logo->isEmpty()) m_logo = readImageUpright(*logo);
}

DocumentLayout::~DocumentLayout() = default;

// Built on first request and kept, so later calls return the same blocks. Pages placed afterwards
// point at these entries.
const QList<SectionEntry>& DocumentLayout::entries(const QString& sectionId) const {
  auto it = m_sections.find(sectionId);
  if (it == m_sections.end()) it = m_sections.emplace(sectionId, build(sectionId)).first;
  return it->second;
}

// Makes the entries of one section; an id without a branch here, or a section with nothing to
// show, gives an empty list. Sections of one block go through `single` and carry no field id,
// while fields and stock tables name theirs so that a page can pick them out.
QList<SectionEntry> DocumentLayout::build(const QString& id) const {
  const DocumentInput& in = m_input;
  const PdfSettingsRow& s = in.settings;
  const Style st{s.fontScale};
  const qreal width = qMax<qreal>(1, m_geometry.contentWidth());
  // The room a page gives a block: a row taller than that is cut between its lines.
  const qreal usable = usableHeight();
  const CustomEntityRow type = in.document.customEntity.value_or(CustomEntityRow());
  QList<SectionEntry> out;
  const auto single = [&](std::shared_ptr<const LayoutBlock> block) {
    out << SectionEntry{std::nullopt, std::nullopt, std::move(block)};
  };

  if (id == StudioSections::header) {
    // Without a company profile only the preview shows a header, as a prompt; elsewhere the
    // section stays empty.
    if (in.profile) single(std::make_shared<HeaderBlock>(*in.profile, m_logo, s, width));
    else if (in.preview) single(std::make_shared<ProfilePlaceholderBlock>(st, width));
  } else if (id == StudioSections::docInfo) {
    QList<std::pair<QString, QString>> dates;
    for (const CustomFieldRow& f : type.customFields)
      if (fieldKind(f.type).paper == PaperCell::headerDate && s.headerDateFieldIds.contains(f.id) && s.isFieldVisible(f.id))
        dates.append({s.fieldLabel(f.id, f.name), m_values.valueForField(in.document, f)});
    const QString prefix = documentPrefix(type.sigla.value_or(QString()), type.name);
    single(std::make_shared<DocInfoBlock>(type.name, documentNumberText(prefix, in.document.documentNumber), dates, st,
                                          width));
  } else if (id == StudioSections::client) {
    if (!in.client || in.clientFields.isEmpty()) return out;
    QList<CustomFieldRow> fields = in.clientFields;
    const auto identifier = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.isIdentifier; });
    if (identifier != fields.end() && identifier != fields.begin()) {
      // Copied before erase, which invalidates the iterator. The identifier moves to the front and
      // the other fields keep their order.
      const CustomFieldRow moved = *identifier;
      fields.erase(identifier);
      fields.prepend(moved);
    }
    QList<std::pair<QString, QString>> items;
    for (const CustomFieldRow& f : fields)
      items.append({s.fieldLabel(f.id, f.name), m_values.fieldDisplay(*in.client, f)});
    const QString typeName = in.client->customEntity ? in.client->customEntity->name : QStringLiteral("Cliente");
    single(std::make_shared<ClientBlock>(QStringLiteral("Dados ") + typeName, items, st, width, usable));
  } else if (id == StudioSections::fields) {
    for (const FieldsSectionEntry& e : fieldsSectionEntries(in, m_values)) {
      std::shared_ptr<const LayoutBlock> block;
      if (e.item) {
        QList<std::pair<QString, QString>> lines;
        for (const CustomFieldRow& f : e.item->fields) {
          const QString v = m_values.fieldDisplay(e.item->instance, f);
          lines.append({f.name, v.isEmpty() ? kNoValue : v});
        }
        block = std::make_shared<CardBlock>(e.item->title, lines, st, width, usable);
      } else if (fieldKind(e.field.type).paper == PaperCell::yesNo) {
        // Only "true", in upper or lower case, prints as "Sim"; anything else, empty included,
        // prints as "Não".
        const bool yes = m_values.valueForField(in.document, e.field, true).toLower() == QLatin1String("true");
        block = std::make_shared<FieldBlock>(
            TextBox(), TextBox({{s.fieldLabel(e.field.id, e.field.name) + QStringLiteral("? "), true, kLabelGrey},
                                {yes ? QStringLiteral("Sim") : QStringLiteral("Não"), false, Qt::black}},
                               st.fs(9), width));
      } else {
        const QString v = m_values.fieldDisplay(in.document, e.field);
        block = std::make_shared<FieldBlock>(
            TextBox::plain(s.fieldLabel(e.field.id, e.field.name), st.fs(8), width, true, kLabelGrey),
            TextBox::plain(v.isEmpty() ? kNoValue : v, st.fs(9), width));
      }
      // A card entry leaves the field id empty and carries its CardRef, because several cards can
      // come from one field.
      out << SectionEntry{e.card ? std::nullopt : std::optional<qint64>(e.field.id), e.card, block};
    }
  } else if (id == StudioSections::stockTable) {
    QSet<qint64> done;
    for (const StockableRelationshipValue& v : in.document.stockableRelationshipValues) {
      // One table per field: a second value for the same field is skipped, even when the first one
      // printed nothing.
      if (!v.fieldId || done.contains(*v.fieldId)) continue;
      done.insert(*v.fieldId);
      const CustomFieldRow* field = nullptr;
      for (const CustomFieldRow& f : type.customFields)
        if (f.id == *v.fieldId) field = &f;
      if (!field || !s.isFieldVisible(field->id) || v.items.isEmpty()) continue;
      const bool withQuantity = s.fieldShowQuantity(field->id);
      QList<QStringList> rows;
      const StockTableFigures figures = stockTableFigures(v);
      for (qsizetype i = 0; i < v.items.size(); ++i) {
        const RelatedItemWithValue& item = v.items.at(i);
        const EntityInstanceRow* record = item.instanceId ? m_values.cachedRecord(*item.instanceId) : nullptr;
        const QString name =
            record ? m_values.displayName(*record)
                   : QStringLiteral("Item #") + (item.instanceId ? QString::number(*item.instanceId) : QString());
        // Cells must follow the order of the table's heads: name, unit price, quantity if shown,
        // then total.
        QStringList cells{name, money::formatCurrency(figures.unitPrices.at(i).cents())};
        if (withQuantity) {
          QString quantity = numbers::formatQuantity(item.quantity.value_or(0));
          // The unit needs a cached record that is not a service and has a unit text; otherwise
          // the bare number is printed.
          if (record && !(record->customEntity && record->customEntity->isService) && record->unit &&
              !record->unit->isEmpty())
            quantity += QLatin1Char(' ') + extractUnitAbbr(*record->unit);
          cells << quantity;
        }
        cells << money::formatCurrency(figures.lines.at(i).cents());
        rows << cells;
      }
      out << SectionEntry{
          field->id, std::nullopt,
          std::make_shared<TableBlock>(s.fieldLabel(field->id, field->name), withQuantity, rows, figures.total.cents(), st, width,
                                       usable)};
    }
  } else if (id == StudioSections::notes) {
    if (!s.notesText.isEmpty()) single(std::make_shared<NotesBlock>(s.notesText, st, width));
  } else if (id == StudioSections::totals) {
    const DocumentTotals totals = computeTotals(in.document, s, m_values, in.workspaceFees);
    if (!totals.rows.isEmpty()) single(std::make_shared<TotalsBlock>(totals.rows, st, width));
  }
  return out;
}

std::shared_ptr<const LayoutBlock> DocumentLayout::signatureBlock() const {
  // The flag is separate from the pointer because null is a valid result: no signature fields are
  // set.
  if (!m_signaturesBuilt) {
    m_signaturesBuilt = true;
    if (!m_input.settings.signatureFields.isEmpty())
      m_signatures = std::make_shared<SignatureBlock>(m_input.settings.signatureFields,
                                                      Style{m_input.settings.fontScale}, m_geometry.contentWidth());
  }
  return m_signatures;
}

bool DocumentLayout::signaturesShown() const {
  return m_input.settings.isSectionVisible(StudioSections::signatures) && signatureBlock();
}

// Signatures repeated on all pages take their height and one spacing from each page. With a
// content height of 1000, a row of 40 and a spacing of 10, 950 is left before kUsableFactor is
// applied.
qreal DocumentLayout::usableHeight() const {
  qreal reserve = 0;
  if (m_input.settings.signaturesOnAllPages && signaturesShown()) {
    const qreal h = signatureBlock()->fullHeight();
    if (h > 0) reserve = h + m_input.settings.contentSpacing;
  }
  return (m_geometry.contentHeight() - reserve) * kUsableFactor;
}

// Fills pages in order and never moves a block ahead of an earlier one. With usable 100 and
// spacing 10, blocks of 60 and 50 from different sections need 120, so the second opens a new
// page. Pieces refer to blocks by index in the list given.
QList<QList<PackedPiece>> packBlocks(const QList<PackEntry>& blocks, qreal usable, qreal spacing) {
  QList<QList<PackedPiece>> pages;
  QList<PackedPiece> current;
  qreal filled = 0;
  const auto closePage = [&] {
    if (!current.isEmpty()) pages << current;
    current.clear();
    filled = 0;
  };
  for (int i = 0; i < blocks.size(); ++i) {
    const LayoutBlock& block = *blocks[i].block;
    const int count = block.unitCount();
    const qreal whole = block.fullHeight();
    // Empty blocks are skipped without renumbering, so the indexes still match the caller's list.
    if (whole <= 0) continue;
    // Spacing separates different sections only, with none at the top of a page. It is worked out
    // at each call because closing a page empties `current` and changes the answer.
    const auto gap = [&] {
      return current.isEmpty() || blocks[current.last().entry].sectionId == blocks[i].sectionId ? 0.0 : spacing;
    };
    // A block that cannot be split is placed whole even if it is too tall, and so is any block
    // when there is no usable height to measure against.
    if (whole <= usable || count == 1 || usable <= 0) {
      if (!current.isEmpty() && filled + gap() + whole > usable) closePage();
      filled += gap() + whole;
      current << PackedPiece{i, 0, count - 1};
      continue;
    }
    // Taller than a page: split between units, starting in the room left on this page.
    int first = 0;
    while (first < count) {
      // With usable 100, 30 filled and spacing 10, the room is 60. A block of six units of 20 puts
      // units 0 to 2 here and 3 to 5 on the next page.
      const qreal room = usable - (current.isEmpty() ? 0 : filled + gap());
      int last = first - 1;
      while (last + 1 < count && block.height(first, last + 1) <= room) ++last;
      if (last < first) {
        // Nothing fits beside what is already there, so the same unit is tried again on an empty
        // page. The page is then empty, so this cannot repeat for the same unit.
        if (!current.isEmpty()) {
          closePage();
          continue;
        }
        last = first;  // a single unit taller than the page: it runs past the bottom edge
      }
      filled += (current.isEmpty() ? 0 : gap()) + block.height(first, last);
      current << PackedPiece{i, first, last};
      first = last + 1;
      // The page is closed only if units remain; after the last piece it stays open for the next
      // block.
      if (first < count) closePage();
    }
  }
  closePage();
  return pages;
}

QList<LayoutPage> DocumentLayout::paginate() const {
  const PdfSettingsRow& s = m_input.settings;
  const QList<SectionConfig> sections = s.orderedSections();
  // Every section is built before any pointer to an entry is taken.
  for (const SectionConfig& section : sections)
    if (section.visible && section.sectionId != StudioSections::signatures) entries(section.sectionId);

  // The two lists run in parallel: a piece's index finds the block's section in one and its entry
  // in the other, so they must be appended together.
  QList<PackEntry> offered;
  QList<const SectionEntry*> stored;  // null: the signature row, kept in the flow only for its room
  for (const SectionConfig& section : sections) {
    if (!section.visible) continue;
    if (section.sectionId == StudioSections::signatures) {
      // Signatures on all pages already have their room reserved by usableHeight; adding them here
      // too would count them twice.
      if (s.signaturesOnAllPages || !signatureBlock()) continue;
      offered << PackEntry{section.sectionId, signatureBlock().get()};
      stored << nullptr;
      continue;
    }
    for (const SectionEntry& entry : entries(section.sectionId)) {
      offered << PackEntry{section.sectionId, entry.block.get()};
      stored << &entry;
    }
  }

  // Merge the runs of one section on a page into one item.
  QList<LayoutPage> out;
  for (const QList<PackedPiece>& placed : packBlocks(offered, usableHeight(), s.contentSpacing)) {
    LayoutPage page;
    for (int i = 0; i < placed.size();) {
      const QString& sectionId = offered[placed[i].entry].sectionId;
      int j = i;
      while (j + 1 < placed.size() && offered[placed[j + 1].entry].sectionId == sectionId) ++j;
      PageItem item;
      item.sectionId = sectionId;
      const SectionEntry* firstEntry = stored[placed[i].entry];
      // Sections of several entries name the ones on this page; the others are one block.
      if (firstEntry && entries(sectionId).size() > 1) {
        // The list is set even if only cards follow, so the item names its entries instead of
        // standing for the whole section. What counts is the section's total number of entries,
        // not how many landed on this page.
        item.fieldIds = QList<qint64>();
        for (int k = i; k <= j; ++k) {
          const SectionEntry& e = *stored[placed[k].entry];
          if (e.card) item.cards << *e.card;
          else if (isPlainId(e)) item.fieldIds->append(*e.fieldId);
        }
      }
      if (firstEntry) {
        // The range needs only two ends: the first unit applies to the first entry and the last
        // unit to the last. A block of six units split after the third gives 0 to 2, then 3 to -1,
        // where -1 means "to the end".
        item.firstUnit = placed[i].first;
        const int lastCount = stored[placed[j].entry]->block->unitCount();
        item.lastUnit = placed[j].last >= lastCount - 1 ? -1 : placed[j].last;
      }
      page << item;
      i = j + 1;
    }
    if (s.signaturesOnAllPages && signaturesShown()) page << wholeSection(StudioSections::signatures);
    out << page;
  }
  return out;
}

// The reverse of the merging in paginate: finds the entries an item names and applies its unit
// range to the first and the last of them. Signatures have no entries and are placed by placePage.
QList<DocumentLayout::Piece> DocumentLayout::piecesOf(const PageItem& item) const {
  QList<Piece> out;
  if (item.sectionId == StudioSections::signatures) return out;
  for (const SectionEntry& e : entries(item.sectionId)) {
    const bool chosen = item.isWholeSection() || (e.card && item.cards.contains(*e.card)) ||
                        (isPlainId(e) && item.fieldIds && item.fieldIds->contains(*e.fieldId));
    if (chosen) out << Piece{&e, 0, e.block->unitCount() - 1};
  }
  if (!out.isEmpty()) {
    // Both ends are kept within the block, so an item whose numbers no longer match still gives a
    // valid range. The start is set first because, with a single entry, it is also the lower bound
    // for the end.
    out.first().first = qBound(0, item.firstUnit, out.first().last);
    Piece& last = out.last();
    last.last = qBound(last.first, clampLast(item.lastUnit, last.entry->block->unitCount()), last.last);
  }
  return out;
}

// Stacks the items downwards from the top margin. An item that yields no pieces takes no spacing,
// and the pieces of one item follow each other directly.
QList<DocumentLayout::PlacedPiece> DocumentLayout::placePage(const LayoutPage& page) const {
  const PdfSettingsRow& s = m_input.settings;
  const qreal x = m_geometry.margins.left();
  const qreal width = m_geometry.contentWidth();
  qreal y = m_geometry.margins.top();
  bool any = false;
  bool signatures = s.signaturesOnAllPages;
  QList<PlacedPiece> out;
  for (const PageItem& item : page) {
    if (item.sectionId == StudioSections::signatures) {
      // Only noted here, so wherever the item stands on the page the row is placed once, after the
      // other content.
      signatures = true;
      continue;
    }
    const QList<Piece> pieces = piecesOf(item);
    if (pieces.isEmpty()) continue;
    if (any) y += s.contentSpacing;
    any = true;
    for (const Piece& piece : pieces) {
      const qreal h = piece.entry->block->height(piece.first, piece.last);
      out << PlacedPiece{item.sectionId, piece.entry, piece.first, piece.last, QRectF(x, y, width, h)};
      y += h;
    }
  }
  if (signatures && signaturesShown()) {
    const qreal h = signatureBlock()->fullHeight();
    // Pinned to the bottom margin, not to the end of the content: on a page of 1123 with a margin
    // of 40, a row 50 high starts at 1033.
    out << PlacedPiece{StudioSections::signatures, nullptr, 0, 0,
                       QRectF(x, m_geometry.page.height() - m_geometry.margins.bottom() - h, width, h)};
  }
  return out;
}

void DocumentLayout::paintPage(QPainter& painter, const LayoutPage& page) const {
  for (const PlacedPiece& placed : placePage(page)) {
    // A null entry marks the signature row, which is kept outside the sections.
    const LayoutBlock& block = placed.entry ? *placed.entry->block : *signatureBlock();
    block.paint(painter, placed.rect.topLeft(), placed.first, placed.last);
  }
}

}  // namespace brivanta::pdf
