/*
 * Draws the cost strategies as cards in a list view, without a widget per card. setStrategies
 * builds a Card for each strategy, a layout of drawn text items, and gives the base view matching
 * rows; the delegate asks cardHeight for row sizes and cardAt for placed contents to paint. Clicks
 * and keys end in the base view's action signal, which goes out as chooseRequested. The list
 * doesn't mark the choice itself: that moves when setStrategies is called with the new value. Row
 * numbers index m_strategies, m_cards and the model alike, so the three must change together.
 */
#include "screens/workspace_settings/strategy_list.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMap>
#include <QPainter>
#include <QStyledItemDelegate>

#include "screens/workspace_settings/drawn_places.h"
#include "screens/workspace_settings/general_tab.h"
#include "theme/app_icons.h"
#include "theme/icon_map.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/text_item.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::IconMap::iconNameToData;
using widgets::DrawnLayout;
using widgets::TextItem;

namespace {

const QMargins kChipPadding(6, 1, 6, 1);
// Side of the square kept for the radio mark. The ring drawn in it has radius 8.25, and with the
// thick 2.5 pen it spans 16.5 + 2.5 = 19, so it just fits.
constexpr int kRadio = 20;

struct StrategyTexts {
  QString title, description;
  const char* icon;
};

// Built once, on the first call. Lookups go through value(), so an unknown strategy yields empty
// texts instead of an error.
const QMap<QString, StrategyTexts>& strategyTexts() {
  static const QMap<QString, StrategyTexts> texts{
      {u"weighted_average"_s,
       {u"Custo Médio Ponderado"_s,
        u"O custo unitário é recalculado como a média ponderada entre o estoque atual e a nova entrada.\n"
        u"Fórmula: (qtd_atual × custo_atual + qtd_nova × custo_novo) ÷ (qtd_atual + qtd_nova)\n"
        u"Ideal para itens comprados com frequência e variação moderada de preço."_s,
        "attach_money"}},
      {u"last_price"_s,
       {u"Último Preço de Compra"_s,
        u"O custo unitário é substituído pelo preço da compra mais recente.\n"
        u"Simples e direto: sempre reflete o valor pago na última entrada.\n"
        u"Adequado para itens com preço de mercado volátil ou insumos comprados esporadicamente."_s,
        "sell"}},
      {u"manual"_s,
       {u"Custo Manual"_s,
        u"O custo unitário não é alterado automaticamente ao registrar uma entrada.\n"
        u"Você controla manualmente o valor do campo de custo no cadastro do item.\n"
        u"Útil quando o preço de custo é determinado por tabela ou contrato fixo."_s,
        "edit"}}};
  return texts;
}

}  // namespace

// A card's drawn layout: the places of its radio mark and chip, its texts.
struct StrategyList::Card {
  DrawnLayout layout;
  // The raw pointers name items that sit in the layout tree, so they are valid only as long as
  // this card's layout.
  TextItem* radio = nullptr;
  LinePlace* chipPlace = nullptr;
  std::unique_ptr<DrawnChip> chip;
  WrappedText* description = nullptr;
  Card(QLayout* root, const QFont& base) : layout(root, base) {}
};

class StrategyList::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(StrategyList* list) : QStyledItemDelegate(list), m_list(list) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const int width = m_list->viewport()->width();
    const bool last = index.row() == m_list->rowCount() - 1;
    // The gap belongs to the row above it, and the last row has none. Three cards of 100 give rows
    // of 116, 116 and 100, the same 332 that heightForWidth reports, so rows and widget height
    // agree.
    return QSize(width, m_list->cardHeight(index.row(), width) + (last ? 0 : kSpacing));
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int i = index.row();
    const int width = m_list->viewport()->width();
    const QRect rect(0, option.rect.top(), width, m_list->cardHeight(i, width));
    const Card& card = m_list->cardAt(i, rect);
    const auto& t = theme::AppTheme::current(m_list);
    const theme::ColorScheme& s = t.scheme;
    const bool chosen = i == m_list->chosenRow();
    OutlineBox::paintOutline(*painter, *m_list, rect, chosen ? s.primary : s.outlineVariant, chosen ? 2 : 1, 12);
    card.layout.paint(*painter, m_list->palette().color(QPalette::WindowText));
    if (card.chip) card.chip->paint(*painter);
    card.description->paint(*painter);
    // The radio mark, as the radio button draws itself; thicker on the keyboard's card.
    const bool focused = m_list->keyboardFocusShown() && m_list->currentIndex().row() == i;
    const QRectF radio = card.radio->geometry();
    // Outside editing even the chosen card's mark takes the disabled colour; its outline still
    // shows the choice.
    const QColor mark = !m_list->editing() ? t.components.disabledForeground
                        : chosen           ? t.components.checkFill
                                           : s.onSurfaceVariant;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(mark, focused ? 2.5 : 1.5));
    const QPointF centre = radio.topLeft() + QPointF(radio.width() / 2.0, radio.height() / 2.0);
    painter->drawEllipse(centre, 8.25, 8.25);
    if (chosen) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(mark);
      painter->drawEllipse(centre, 4.5, 4.5);
    }
    painter->restore();
  }

 private:
  StrategyList* m_list;
};

StrategyList::StrategyList(QWidget* parent) : ActionRowView(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setItemDelegate(new Delegate(this));
  setUniformItemSizes(false);
  connect(this, &ActionRowView::actionTriggered, this, [this](int row, const QString& name) {
    // Only a request goes out; m_chosen keeps its value. value(row) turns a row out of range into
    // an empty string.
    if (name == u"chooseStrategy") emit chooseRequested(m_strategies.value(row));
  });
}

// Defined here because Card is incomplete in the header, and destroying its unique_ptr needs the
// full type.
StrategyList::~StrategyList() = default;

QString StrategyList::title(const QString& strategy) { return strategyTexts().value(strategy).title; }

QString StrategyList::description(const QString& strategy) { return strategyTexts().value(strategy).description; }

QList<widgets::RowAction> StrategyList::rowActions(int row) const {
  if (!m_editing || row < 0 || row >= m_strategies.size()) return {};
  return {{u"chooseStrategy"_s, u"Selecionar"_s, 0, 0, QColor(), true}};
}

QList<QRect> StrategyList::actionRects(int row, const QRect& itemRect) const {
  if (row < 0 || row >= int(m_cards.size())) return {};
  // The whole card takes the click.
  return {QRect(0, itemRect.top(), viewport()->width(), cardHeight(row, viewport()->width()))};
}

// No bounds check: row must be a valid index of m_cards.
int StrategyList::cardHeight(int row, int width) const { return m_cards[row]->layout.root()->heightForWidth(width); }

StrategyList::Card& StrategyList::cardAt(int row, const QRect& rect) const {
  Card& card = *m_cards[row];
  // The chip isn't a layout item. Its LinePlace reserves the space, and the chip is moved there
  // when layOut reports true. This has to come before painting, or the chip would be drawn at an
  // old spot.
  if (card.layout.layOut(rect) && card.chip) card.chip->place(card.chipPlace->geometry());
  return card;
}

int StrategyList::heightForWidth(int width) const {
  int height = 0;
  for (int i = 0; i < int(m_cards.size()); ++i) height += cardHeight(i, width) + (i > 0 ? kSpacing : 0);
  return height;
}

QSize StrategyList::sizeHint() const {
  int width = 0;
  for (const auto& card : m_cards) width = std::max(width, card->layout.root()->sizeHint().width());
  // The height is taken for the wider of the current and the natural width, since narrower text
  // wraps into more lines and would ask for more height.
  return QSize(width, heightForWidth(std::max(this->width(), width)));
}

void StrategyList::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool choose = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
  if (choose && event->modifiers() == Qt::NoModifier) {
    ActionRowView::keyPressEvent(event);  // marks the keyboard's card
    trigger(currentIndex().row(), u"chooseStrategy"_s);
    return;
  }
  // As in a group of radio buttons, an arrow that moves to another card also chooses it.
  const int before = currentIndex().row();
  // The base view moves the current row, so comparing before and after tells a real move from an
  // arrow at the end of the list: Down on the last card leaves the row as it was and chooses
  // nothing.
  ActionRowView::keyPressEvent(event);
  const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down;
  if (arrow && event->modifiers() == Qt::NoModifier && currentIndex().row() != before)
    trigger(currentIndex().row(), u"chooseStrategy"_s);
}

void StrategyList::resizeEvent(QResizeEvent* event) {
  ActionRowView::resizeEvent(event);
  // The cards' heights follow the width.
  for (const auto& card : m_cards) card->layout.forgetPlace();
}

void StrategyList::setStrategies(const QStringList& strategies, const QString& chosen, bool editing,
                                 const theme::ColorScheme& s) {
  // These colours are copied into the drawn items when the cards are built, so they take part in
  // the comparison and a change in one of them rebuilds the cards.
  const QList<QColor> colours{s.primary, s.outlineVariant, s.onSurfaceVariant, s.onSurface, s.secondaryContainer};
  if (strategies == m_strategies && chosen == m_chosen && editing == m_editing && colours == m_colours) return;
  // A change of `editing` alone needs no new cards, because the radio mark's colour is picked
  // while painting and the actions are set further down.
  const bool rebuild = strategies != m_strategies || chosen != m_chosen || colours != m_colours;
  m_strategies = strategies;
  m_chosen = chosen;
  m_editing = editing;
  m_colours = colours;
  if (rebuild) {
    m_cards.clear();
    for (int i = 0; i < strategies.size(); ++i) {
      const StrategyTexts texts = strategyTexts().value(strategies[i]);
      const bool selected = strategies[i] == chosen;
      auto* h = new QHBoxLayout;
      h->setContentsMargins(12, 12, 16, 12);
      h->setSpacing(12);
      auto card = std::make_unique<Card>(h, font());
      DrawnLayout& l = card->layout;
      card->radio = DrawnLayout::place(kRadio, kRadio, Qt::AlignTop);
      h->addItem(card->radio);
      TextItem* icon = l.drawn(new TextItem(theme::iconText(iconNameToData(QString::fromLatin1(texts.icon))),
                                            theme::iconFont(28), selected ? s.primary : s.onSurfaceVariant,
                                            Qt::AlignCenter));
      icon->setAlignment(Qt::AlignTop);
      h->addItem(icon);
      auto* column = new QVBoxLayout;
      auto* titleRow = new QHBoxLayout;
      titleRow->addItem(
          l.drawn(new TextItem(texts.title, pricing::labelFont(15, 700), selected ? s.primary : s.onSurface)));
      // The chip goes by position: whichever strategy comes first in the list is labelled as the
      // default.
      if (i == 0) {
        card->chip = std::make_unique<DrawnChip>(u"PADRÃO"_s, pricing::labelFont(10, 700), font(),
                                                 s.onSecondaryContainer, s.secondaryContainer, kChipPadding);
        card->chipPlace = new LinePlace(card->chip->size());
        titleRow->addItem(card->chipPlace);
      }
      titleRow->addStretch(1);
      column->addLayout(titleRow);
      // resolve keeps what labelFont sets and takes only what it leaves open from the widget's
      // font.
      QFont descriptionFont = pricing::labelFont(12);
      card->description = new WrappedText(texts.description, descriptionFont.resolve(font()), s.onSurfaceVariant);
      column->addItem(card->description);
      h->addLayout(column, 1);
      m_cards.push_back(std::move(card));
    }
  }
  QList<widgets::RowTextModel::Row> rows;
  for (int i = 0; i < strategies.size(); ++i)
    rows.append({strategies[i], title(strategies[i]), description(strategies[i]), strategies[i] == chosen ? 1 : 0});
  QList<std::pair<widgets::RowAction, QKeySequence>> kinds;
  // rowActions reads m_editing and m_strategies, so both must be assigned before this line.
  // Without editing no action is registered.
  if (editing) kinds = {{rowActions(0).value(0), QKeySequence(Qt::Key_Space)}};
  setRows(std::move(rows), kinds);
  // Tab lands on the chosen card, as on the checked radio of a group.
  if (!hasFocus() && chosenRow() >= 0) setCurrentIndex(rowModel()->index(chosenRow()));
  // Row heights may differ now even with the same number of rows, so the view has to ask the
  // delegate again and the parent layout has to ask for the new height.
  scheduleDelayedItemsLayout();
  updateGeometry();
}

}  // namespace brivanta::screens
