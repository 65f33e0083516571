/*
 * Shows document headers as cards in a wrapping list view, drawn by a delegate instead of built
 * from widgets. setHeaders builds one Card per header, holding its layout and the places of its
 * parts, and hands the matching row texts and shortcuts to the base view. Cards are laid out when
 * a paint, a button lookup or a geometry update asks for them through cardAt. Logos are the
 * exception: they are child widgets of the viewport, moved over their cards in updateGeometries. A
 * triggered action comes back by name and leaves as a signal, so m_headers, m_cards and the
 * model's rows must keep the same order.
 */
#include "screens/workspace_settings/header_grid.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

#include "screens/workspace_settings/drawn_places.h"
#include "screens/workspace_settings/general_tab.h"
#include "theme/app_icons.h"
#include "theme/icon_map.h"
#include "widgets/app_button.h"
#include "widgets/network_image.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/text_item.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::IconMap::iconNameToData;
using widgets::DrawnLayout;
using widgets::TextItem;

namespace {
// Used both for the place kept in the layout and for the image put over it, so the two stay the
// same size.
constexpr int kAvatar = 40;
const QMargins kBadgePadding(6, 1, 6, 1);
}  // namespace

// A card's drawn layout and the places of its picture, badge and buttons.
struct HeaderGrid::Card {
  DrawnLayout layout;
  TextItem* avatar = nullptr;
  TextItem* badge = nullptr;  // the badge's place, when the card is the default
  std::unique_ptr<DrawnChip> badgeChip;
  QList<TextItem*> actionPlaces;
  // The viewport is its parent and may delete it first; the pointer then reads null and the
  // destructor's delete does nothing.
  QPointer<widgets::NetworkImage> logo;  // a picture to load; without one the card paints the glyph
  QColor outline;
  int outlineWidth = 1;
  Card(QLayout* root, const QFont& base) : layout(root, base) {}
  // The picture takes no events, so no handler of its own can be running.
  ~Card() { delete logo; }
};

// Cards flow left to right; each cell but the row's last carries the spacing at its right, and
// each but the last row's the spacing below, so the view wraps them into the grid's columns.
// The view wraps a row whose cells reach its last pixel, which the cards of a width that divides
// evenly do: the row's last cell ends a pixel short of its card (the card still paints whole; a
// cell only places it, and the view repaints whole when a card's look changes).
class HeaderGrid::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(HeaderGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const int columns = m_grid->columnsFor(m_grid->viewport()->width());
    // With 3 columns, rows 2, 5 and 8 end a line, as their remainder by 3 is 2.
    const bool lastColumn = index.row() % columns == columns - 1;
    // Compares line numbers, not indexes: with 7 cards in 3 columns the last line is 6 / 3 = 2, so
    // only card 6 is on it and the lines are 226, 226 and 210 px tall.
    const bool lastRow = index.row() / columns == (m_grid->rowCount() - 1) / columns;
    // At 992 px with 3 columns a card is 320 px wide and the cells are 336 + 336 + 319 = 991, one
    // less than the viewport, so the third stays on its line.
    return QSize(m_grid->cardWidth() + (lastColumn ? -1 : kSpacing), kCardHeight + (lastRow ? 0 : kSpacing));
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int i = index.row();
    // This must come before any painting: it moves the layout and the badge to where the cell is
    // now, and the avatar's geometry below is read from it.
    const Card& card = m_grid->cardAt(i, option.rect.topLeft());
    // The cell's own rectangle includes the spacing or lacks a pixel, so the card's is built from
    // its top left and full size.
    const QRect rect(option.rect.topLeft(), QSize(m_grid->cardWidth(), kCardHeight));
    const theme::ColorScheme& s = theme::AppTheme::current(m_grid).scheme;
    OutlineBox::paintOutline(*painter, *m_grid, rect, card.outline, card.outlineWidth, 12);
    card.layout.paint(*painter, m_grid->palette().color(QPalette::WindowText));
    if (!card.logo)
      widgets::NetworkImage::paintFallback(*painter, *m_grid, card.avatar->geometry(),
                                           widgets::NetworkImage::Shape::Circle, theme::icons::kPerson,
                                           s.primaryContainer, s.onPrimaryContainer);
    if (card.badge) card.badgeChip->paint(*painter);
    m_grid->paintActions(*painter, i, rect);
  }

 private:
  HeaderGrid* m_grid;
};

HeaderGrid::HeaderGrid(QWidget* parent) : ActionRowView(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Without this flag a parent layout would not ask heightForWidth, and the height could not
  // follow the number of columns.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setFlow(LeftToRight);
  setWrapping(true);
  setResizeMode(Fixed);
  // Cells differ in size at the end of a line and on the last line, so the view has to ask for
  // each one's size.
  setUniformItemSizes(false);
  setItemDelegate(new Delegate(this));
  // The names compared here are those given in rowActions and in the shortcuts of setHeaders; a
  // name changed in one place must change in all three.
  connect(this, &ActionRowView::actionTriggered, this, [this](int row, const QString& name) {
    // A copy: the handler may replace the cards.
    const CompanyProfile p = m_headers[row];
    if (name == u"defaultButton") emit setDefaultRequested(p.id);
    else if (name == u"editHeader") emit editRequested(p);
    else if (name == u"deleteHeader") emit deleteRequested(p.id, p.headerName.value_or(u"Sem Nome"_s));
  });
}

// Defined here because Card is complete only in this file, and destroying the vector of unique_ptr
// needs the complete type.
HeaderGrid::~HeaderGrid() = default;

// The index is not checked; it must be that of a card built by the last setHeaders.
bool HeaderGrid::showsBadge(int index) const { return m_cards[index]->badge != nullptr; }

int HeaderGrid::columnsFor(int width) const { return TileGrid::columnsFor(width, kMaxCardWidth, kSpacing); }

int HeaderGrid::cardWidth() const {
  const int width = viewport()->width();
  const int columns = columnsFor(width);
  // The gaps between columns are taken off before dividing: 1000 px in 3 columns gives (1000 - 32)
  // / 3 = 322, and the 2 px left over stay unused at the right. The division needs columnsFor to
  // give at least 1.
  return std::max(0, (width - (columns - 1) * kSpacing) / columns);
}

int HeaderGrid::heightForWidth(int width) const {
  return TileGrid::heightFor(int(m_cards.size()), columnsFor(width), kCardHeight, kSpacing);
}

// A grid narrower than 380 px answers with the height for 380, while minimumSizeHint goes by the
// real width.
QSize HeaderGrid::sizeHint() const { return QSize(kMaxCardWidth, heightForWidth(std::max(width(), kMaxCardWidth))); }

// The order (default, edit, delete) is that in which setHeaders appends the places to
// actionPlaces, since actionRects returns those by position. Reader mode and rows out of range
// give no actions.
QList<widgets::RowAction> HeaderGrid::rowActions(int row) const {
  if (!m_editing || row < 0 || row >= m_headers.size()) return {};
  const bool isDefault = m_headers[row].isDefault;
  // Index 0 is the primary colour, by the order of the list in setHeaders. value() gives an
  // invalid colour instead of failing while that list is still empty.
  const QColor primary = m_colours.value(0);
  return {{u"defaultButton"_s, isDefault ? u"Cabeçalho Padrão"_s : u"Definir como Padrão"_s, iconNameToData(u"star"_s),
           20, isDefault ? primary : QColor(), !isDefault},
          widgets::editRowAction(u"editHeader"_s),
          widgets::deleteRowAction(u"deleteHeader"_s, QColor::fromRgb(theme::kAuthErrorColor))};
}

// Outside editing no places were added to the card, so this list is empty just as that of
// rowActions is.
QList<QRect> HeaderGrid::actionRects(int row, const QRect& itemRect) const {
  if (row < 0 || row >= int(m_cards.size())) return {};
  return widgets::geometriesOf(cardAt(row, itemRect.topLeft()).actionPlaces);
}

HeaderGrid::Card& HeaderGrid::cardAt(int index, const QPoint& topLeft) const {
  Card& card = *m_cards[index];
  const QRect rect(topLeft, QSize(cardWidth(), kCardHeight));
  // The layout runs first in the condition, so a card without a badge is laid out too. The chip is
  // painted apart from the layout and has to be moved after it by hand.
  if (card.layout.layOut(rect) && card.badge) card.badgeChip->place(card.badge->geometry());
  return card;
}

void HeaderGrid::updateGeometries() {
  QListView::updateGeometries();
  // The pictures sit over their cards' avatars.
  for (int i = 0; i < int(m_cards.size()); ++i) {
    Card& card = *m_cards[i];
    if (!card.logo) continue;
    // Row i of the model must be card i, which holds once setRows has run.
    const QRect item = visualRect(rowModel()->index(i));
    card.logo->setGeometry(cardAt(i, item.topLeft()).avatar->geometry());
    // A child widget created after its parent was shown stays hidden until it is shown explicitly.
    card.logo->show();
  }
}

void HeaderGrid::setHeaders(const QList<CompanyProfile>& headers, bool editing, const theme::ColorScheme& s) {
  // The colours are kept to notice a change of theme, as the cards hold them in their items. New
  // colours go at the end or rowActions must be adapted, since it reads the first by index.
  const QList<QColor> colours{s.primary, s.outline, s.outlineVariant, s.onSurfaceVariant, s.onPrimary};
  // The tab hands its list over on every change of its state: the same cards stay as they are.
  if (headers == m_headers && editing == m_editing && colours == m_colours) return;
  m_headers = headers;
  m_editing = editing;
  m_colours = colours;
  // This also deletes the old logos. Until setRows the model still has the old rows, so nothing in
  // between may paint or ask for a card.
  m_cards.clear();
  QList<widgets::RowTextModel::Row> texts;
  texts.reserve(headers.size());
  const int small = widgets::iconButtonSide(18), large = widgets::iconButtonSide(20);
  for (const CompanyProfile& p : headers) {
    auto* col = new QVBoxLayout;
    col->setContentsMargins(14, 12, 14, 8);
    col->setSpacing(6);
    auto card = std::make_unique<Card>(col, font());
    DrawnLayout& l = card->layout;
    card->outline = p.isDefault ? s.primary : s.outline;
    card->outlineWidth = p.isDefault ? 2 : 1;
    const QString headerName = p.headerName.value_or(u"Sem Nome"_s);
    // A missing value becomes an empty string, so missing and empty fields are both left out by
    // the checks below.
    const auto text = [](const std::optional<QString>& t) { return t.value_or(QString()); };
    QStringList details{text(p.companyName)};

    auto* top = new QHBoxLayout;
    card->avatar = DrawnLayout::place(kAvatar, kAvatar, Qt::AlignTop);
    top->addItem(card->avatar);
    // Without an address logo stays null, which is what makes the delegate paint the glyph.
    if (!p.logoAddress().isEmpty()) {
      card->logo = new widgets::NetworkImage(kAvatar, widgets::NetworkImage::Shape::Circle, theme::icons::kPerson,
                                             viewport());
      card->logo->setAttribute(Qt::WA_TransparentForMouseEvents);
      card->logo->setUrl(p.logoAddress());
    }
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addItem(l.drawn(new TextItem(headerName, pricing::labelFont(14, 700), QColor()))->ignoringWidth());
    names->addItem(l.drawn(new TextItem(text(p.companyName), pricing::labelFont(11, 400), s.onSurfaceVariant))
                       ->ignoringWidth()
                       ->eliding());
    if (p.isDefault) {
      card->badgeChip = std::make_unique<DrawnChip>(u"PADRÃO"_s, pricing::labelFont(10, 700), font(), s.onPrimary,
                                                    s.primary, kBadgePadding);
      // The chip is measured first, and the layout then keeps a place of just that size for it.
      const QSize badge = card->badgeChip->size();
      card->badge = DrawnLayout::place(badge.width(), badge.height(), Qt::AlignLeft);
      names->addItem(card->badge);
    }
    top->addLayout(names, 1);
    // The star goes in first to match its position in rowActions.
    if (editing) {
      TextItem* star = DrawnLayout::place(large, large, Qt::AlignTop);
      top->addItem(star);
      card->actionPlaces.append(star);
    }
    col->addLayout(top);
    auto info = [&](const QString& icon, const QString& text) {
      auto* line = new QHBoxLayout;
      line->addItem(l.drawn(new TextItem(theme::iconText(iconNameToData(icon)), theme::iconFont(14), s.onSurfaceVariant,
                                         Qt::AlignCenter)));
      line->addItem(l.drawn(new TextItem(text, pricing::labelFont(12, 400), QColor()))->ignoringWidth()->eliding());
      line->setStretch(1, 1);
      col->addLayout(line);
      // The same strings that are drawn are gathered for the row's text in the model.
      details << text;
    };
    if (!text(p.cnpj).isEmpty()) info(u"description"_s, text(p.cnpj));
    if (!text(p.city).isEmpty()) info(u"location_on"_s, text(p.city) + u" - "_s + text(p.state));
    if (!text(p.email).isEmpty()) info(u"email"_s, text(p.email));
    // Takes up the height left over, so the rule and buttons sit at the card's bottom whether it
    // has three detail lines or none.
    col->addStretch(1);
    if (editing) {
      col->addItem(l.drawn(widgets::ruleItem(s.outlineVariant)));
      auto* actions = new QHBoxLayout;
      actions->addStretch(1);
      // The first place is for edit and the second for delete, after the star.
      for (TextItem* place : {DrawnLayout::place(small, small), DrawnLayout::place(small, small)}) {
        actions->addItem(place);
        card->actionPlaces.append(place);
      }
      col->addLayout(actions);
    }
    m_cards.push_back(std::move(card));
    texts.append({p.id, headerName, details.join(u", "_s)});
  }
  // These describe the actions for the whole list with their shortcuts; the label and state for a
  // single card come from rowActions. Outside editing the list stays empty.
  QList<std::pair<widgets::RowAction, QKeySequence>> kinds;
  if (editing)
    kinds = {{{u"defaultButton"_s, u"Definir como Padrão"_s, iconNameToData(u"star"_s), 20, QColor(), true},
              QKeySequence(Qt::CTRL | Qt::Key_D)},
             {widgets::editRowAction(u"editHeader"_s), QKeySequence(Qt::Key_Return)},
             {widgets::deleteRowAction(u"deleteHeader"_s, QColor()), QKeySequence(QKeySequence::Delete)}};
  // Comes after m_cards is complete, because new rows can make the view ask the delegate for sizes
  // at once.
  setRows(std::move(texts), kinds);
  scheduleDelayedItemsLayout();
  // The number of cards may have changed the height, so the parent layout is told to ask again.
  updateGeometry();
}

}  // namespace brivanta::screens
