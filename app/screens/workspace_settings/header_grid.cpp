#include "screens/workspace_settings/header_grid.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

#include "screens/workspace_settings/general_tab.h"
#include "theme/app_icons.h"
#include "theme/icon_map.h"
#include "widgets/app_button.h"
#include "widgets/filled_shapes.h"
#include "widgets/network_image.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/text_item.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::IconMap::iconNameToData;
using widgets::DrawnLayout;
using widgets::TextItem;

namespace {
constexpr int kAvatar = 40;
const QMargins kBadgePadding(6, 1, 6, 1);
}  // namespace

struct HeaderGrid::Card {
  DrawnLayout layout;
  TextItem* avatar = nullptr;
  TextItem* badge = nullptr;  // the badge's place, when the card is the default
  std::unique_ptr<TextItem> badgeText;
  QMargins badgeMargins;
  QColor badgeFill;
  QList<TextItem*> actionPlaces;
  QPointer<widgets::NetworkImage> logo;  // a picture to load; without one the card paints the glyph
  QColor outline;
  int outlineWidth = 1;
  Card(QLayout* root, const QFont& base) : layout(root, base) {}
  // The picture takes no events, so no handler of its own can be running.
  ~Card() { delete logo; }
};

HeaderGrid::HeaderGrid(QWidget* parent) : ActionSurface(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

HeaderGrid::~HeaderGrid() = default;

bool HeaderGrid::showsBadge(int index) const { return m_cards[index]->badge != nullptr; }

int HeaderGrid::columnsFor(int width) const { return TileGrid::columnsFor(width, kMaxCardWidth, kSpacing); }

int HeaderGrid::heightForWidth(int width) const {
  return TileGrid::heightFor(int(m_cards.size()), columnsFor(width), kCardHeight, kSpacing);
}

QSize HeaderGrid::sizeHint() const { return QSize(kMaxCardWidth, heightForWidth(std::max(width(), kMaxCardWidth))); }

void HeaderGrid::setHeaders(const QList<CompanyProfile>& headers, bool editing, const theme::ColorScheme& s) {
  if (!m_source.take(headers, editing, {s.primary, s.outline, s.outlineVariant, s.onSurfaceVariant, s.onPrimary}))
    return;
  m_cards.clear();
  QList<widgets::SurfaceItem> items;
  items.reserve(headers.size());
  const QColor danger = QColor::fromRgb(theme::kAuthErrorColor);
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
    QStringList details{p.companyName};

    auto* top = new QHBoxLayout;
    card->avatar = DrawnLayout::place(kAvatar, kAvatar, Qt::AlignTop);
    top->addItem(card->avatar);
    if (!p.logoUrl.isEmpty()) {
      card->logo =
          new widgets::NetworkImage(kAvatar, widgets::NetworkImage::Shape::Circle, theme::icons::kPerson, this);
      card->logo->setAttribute(Qt::WA_TransparentForMouseEvents);
      card->logo->setUrl(p.logoUrl);
    }
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addItem(l.drawn(new TextItem(headerName, pricing::labelFont(14, 700), QColor()))->ignoringWidth());
    names->addItem(l.drawn(new TextItem(p.companyName, pricing::labelFont(11, 400), s.onSurfaceVariant))
                       ->ignoringWidth()
                       ->eliding());
    if (p.isDefault) {
      // Sized and drawn as a chip label with that padding would be.
      card->badgeText = std::make_unique<TextItem>(u"PADRÃO"_s, pricing::labelFont(10, 700), s.onPrimary);
      card->badgeText->resolveFont(font());
      card->badgeFill = s.primary;
      QFont badgeFont = pricing::labelFont(10, 700).resolve(font());
      card->badgeMargins =
          widgets::ChipLabel::chipMargins(kBadgePadding, QFontMetrics(badgeFont).horizontalAdvance(u'x'));
      const QSize text = card->badgeText->sizeHint();
      const QMargins& m = card->badgeMargins;
      card->badge =
          DrawnLayout::place(text.width() + m.left() + m.right(), text.height() + m.top() + m.bottom(), Qt::AlignLeft);
      names->addItem(card->badge);
    }
    top->addLayout(names, 1);
    widgets::SurfaceItem item{p.id, headerName, QString(), {}, {}};
    if (editing) {
      TextItem* star = DrawnLayout::place(large, large, Qt::AlignTop);
      top->addItem(star);
      card->actionPlaces.append(star);
      item.actions.append({u"defaultButton"_s,
                           iconNameToData(u"star"_s),
                           20,
                           p.isDefault ? s.primary : QColor(),
                           p.isDefault ? u"Cabeçalho Padrão"_s : u"Definir como Padrão"_s,
                           !p.isDefault,
                           [this, id = p.id] { emit setDefaultRequested(id); },
                           {}});
    }
    col->addLayout(top);
    auto info = [&](const QString& icon, const QString& text) {
      auto* line = new QHBoxLayout;
      line->addItem(l.drawn(new TextItem(theme::iconText(iconNameToData(icon)), theme::iconFont(14), s.onSurfaceVariant,
                                         Qt::AlignCenter)));
      line->addItem(l.drawn(new TextItem(text, pricing::labelFont(12, 400), QColor()))->ignoringWidth()->eliding());
      line->setStretch(1, 1);
      col->addLayout(line);
      details << text;
    };
    if (!p.cnpj.isEmpty()) info(u"description"_s, p.cnpj);
    if (!p.city.isEmpty()) info(u"location_on"_s, p.city + u" - "_s + p.state);
    if (!p.email.isEmpty()) info(u"email"_s, p.email);
    item.description = details.join(u", "_s);
    col->addStretch(1);
    if (editing) {
      col->addItem(l.drawn(widgets::ruleItem(s.outlineVariant)));
      auto* actions = new QHBoxLayout;
      actions->addStretch(1);
      for (TextItem* place : {DrawnLayout::place(small, small), DrawnLayout::place(small, small)}) {
        actions->addItem(place);
        card->actionPlaces.append(place);
      }
      col->addLayout(actions);
      item.actions.append(widgets::editAction(u"editHeader"_s, [this, p] { emit editRequested(p); }));
      item.actions.append(widgets::deleteAction(
          u"deleteHeader"_s, danger, [this, id = p.id, headerName] { emit deleteRequested(id, headerName); }));
    }
    m_cards.push_back(std::move(card));
    items.append(std::move(item));
  }
  setItems(std::move(items));
  updateGeometry();
}

void HeaderGrid::layoutItems(int width) {
  const int columns = columnsFor(width);
  const int cardWidth = std::max(0, (width - (columns - 1) * kSpacing) / columns);
  for (int i = 0; i < int(m_cards.size()); ++i) {
    Card& card = *m_cards[i];
    const int r = i / columns, c = i % columns;
    const QRect rect(c * (cardWidth + kSpacing), r * (kCardHeight + kSpacing), cardWidth, kCardHeight);
    card.layout.root()->setGeometry(rect);
    placeItem(i, rect, card.actionPlaces);
    if (card.badge) card.badgeText->setGeometry(card.badge->geometry().marginsRemoved(card.badgeMargins));
    if (card.logo) {
      card.logo->setGeometry(card.avatar->geometry());
      card.logo->show();
    }
  }
  updateGeometry();
}

void HeaderGrid::paintItem(QPainter& painter, int index) {
  const Card& card = *m_cards[index];
  const theme::ColorScheme& s = theme::AppTheme::current(this).scheme;
  OutlineBox::paintOutline(painter, *this, items()[index].rect, card.outline, card.outlineWidth, 12);
  card.layout.paint(painter, palette().color(QPalette::WindowText));
  if (!card.logo)
    widgets::NetworkImage::paintFallback(painter, *this, card.avatar->geometry(), widgets::NetworkImage::Shape::Circle,
                                         theme::icons::kPerson, s.primaryContainer, s.onPrimaryContainer);
  if (card.badge) {
    widgets::paintRoundedFill(painter, card.badge->geometry(), card.badgeFill, 6);
    card.badgeText->paint(painter);
  }
}

}  // namespace brivanta::screens
