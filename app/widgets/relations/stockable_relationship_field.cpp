/*
 * Edits a list of stock items with quantities and prices, and keeps the row subtotals and the
 * total in step. StockableItemsState owns the items and the records read for them: rowsChanged
 * makes the widget build its rows anew, and itemsChanged carries the edited list to the host's
 * callback. A quantity edit raises itemsChanged alone, so the input being typed in survives and
 * refreshTotals updates the figures in place. Texts, inputs and subtotals are matched to the items
 * by position, so a change to one list must keep the others aligned.
 */
#include "widgets/figure_label.h"
#include "widgets/relations/stockable_relationship_field.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "models/model_error.h"
#include "models/relation_labels.h"
#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/notification_service.h"
#include "support/unit_converter.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/number_field.h"
#include "widgets/pricing/measure_converter.h"
#include "widgets/pricing/pricing_icons.h"
#include "widgets/relations/relations_ui.h"
#include "widgets/spinner.h"

using namespace Qt::StringLiterals;

namespace brivanta::relations {

using theme::AppTheme;

namespace {
constexpr int kQuantityWidth = 120;
constexpr int kMoneyWidth = 80;
constexpr int kButtonsWidth = 80;
constexpr int kCellSpacing = 8;
constexpr int kCardPadding = 16;
// Rows put the name beside the numbers from this width of the card's inside; narrower, the name
// takes a line of its own above them, so the table fits beside the value summary.
constexpr int kNameWidth = 120;
constexpr int kNarrowMoneyWidth = 60;  // "R$ 999,99" in the small body font
// The five cells and the four gaps between them: 120 + 120 + 160 + 80 + 32 = 512 pixels.
constexpr int kWideRowWidth = kNameWidth + kQuantityWidth + 2 * kMoneyWidth + kButtonsWidth + 4 * kCellSpacing;
}  // namespace

// --- state ---------------------------------------------------------------------------------

StockableItemsState::StockableItemsState(RelationsService* service, QList<RelatedItemWithValue> items, QObject* parent)
    : QObject(parent), m_service(service), m_items(std::move(items)) {}

// Returns null while a record is unread or when it was not found; isMissing tells the two apart.
// The pointer leads into m_records, which a later read may change, so take what is needed from it
// before a co_await.
const StockItemRecord* StockableItemsState::record(qint64 id) const {
  const auto it = m_records.constFind(id);
  return it == m_records.constEnd() ? nullptr : &*it;
}

// Distinct ids in row order. Items without an instance are skipped, so the result can be shorter
// than the list of rows.
QList<qint64> StockableItemsState::itemIds() const {
  QList<qint64> ids;
  for (const RelatedItemWithValue& item : m_items)
    if (item.instanceId && !ids.contains(*item.instanceId)) ids << *item.instanceId;
  return ids;
}

// Reads records in one call and sorts the ids into found and missing. It changes m_records and
// m_missing but not m_items, so it raises rowsChanged and never itemsChanged: the host is not told
// of a change when names merely arrive.
QCoro::Task<void> StockableItemsState::readRecords(QList<qint64> ids) {
  if (ids.isEmpty()) co_return;
  if (!m_service) {
    // Without a service nothing can arrive, so the rows are marked missing instead of showing a
    // spinner without end.
    for (qint64 id : ids) m_missing.insert(id);
    emit rowsChanged();
    co_return;
  }
  QPointer<StockableItemsState> self(this);
  // A count rather than a flag, because reads can overlap: one for the initial items may still run
  // when added items start theirs. The early returns on a dead self skip the decrement, as the
  // member is gone by then.
  ++m_reading;
  emit rowsChanged();
  try {
    const QList<StockItemRecord> records = co_await m_service->readStockItems(ids);
    if (!self) co_return;
    QSet<qint64> found;
    for (const StockItemRecord& r : records) {
      m_records.insert(r.id, r);
      found.insert(r.id);
    }
    // The service may answer with fewer records than asked for. With ids 4, 5 and 6 asked and 4
    // and 6 returned, 5 is marked missing.
    for (qint64 id : ids)
      if (!found.contains(id)) m_missing.insert(id);
  } catch (const AppError& error) {
    qWarning().noquote() << u"[StockableRelationshipFieldWidget] Erro ao ler itens: "_s + errorText(error);
    if (!self) co_return;
    // Unread rows show as not found; they still count in the total.
    for (qint64 id : ids)
      if (!m_records.contains(id)) m_missing.insert(id);
  }
  --m_reading;
  emit rowsChanged();
}

void StockableItemsState::addRecords(const QList<StockPickRecord>& records) {
  if (records.isEmpty()) return;
  QList<qint64> toRead;
  for (const StockPickRecord& r : records) {
    // Each pick starts at quantity 1 with the price it had in the picker, so the total is right
    // before the full record has been read.
    m_items << RelatedItemWithValue{r.id, 1.0, money::Money::fromCents(r.priceCents())};
    if (!m_records.contains(r.id)) toRead << r.id;
  }
  emit rowsChanged();
  // Not awaited: it runs up to its first wait and finishes later, raising rowsChanged again. Its
  // list leaves out records already held, and an empty list returns at once.
  readRecords(toRead);
  // Last: the host may rebuild its form, and drop this field, on the change.
  emit itemsChanged(m_items);
}

// Text that does not parse as a quantity returns false and leaves the item at its last good
// quantity, so a half-typed number does not disturb the total.
bool StockableItemsState::updateQuantity(int index, const QString& text) {
  if (index < 0 || index >= m_items.size()) return false;
  const std::optional<double> quantity = typedQuantity(text);
  return quantity && setQuantity(index, *quantity);
}

// Zero is accepted and negative values are refused. No rowsChanged is raised, since a rebuild
// would replace the input in use; callers refresh the totals themselves when this returns true.
bool StockableItemsState::setQuantity(int index, double quantity) {
  if (index < 0 || index >= m_items.size() || quantity < 0) return false;
  const RelatedItemWithValue old = m_items.at(index);
  m_items[index] = RelatedItemWithValue{old.instanceId, quantity, old.capturedPrice};
  emit itemsChanged(m_items);
  return true;
}

// The rows are rebuilt before the host hears of it, because the host's callback may drop the
// field. The caller must already have removed the same index from its own parallel lists.
void StockableItemsState::removeItem(int index) {
  if (index < 0 || index >= m_items.size()) return;
  m_items.removeAt(index);
  emit rowsChanged();
  emit itemsChanged(m_items);
}

// Reads the record again and takes its computed sale value as the item's captured price. The
// outcome is reported by toast, and itemsChanged is raised only if the price differs. A failed
// read is logged and changes nothing.
QCoro::Task<void> StockableItemsState::refreshPrice(qint64 instanceId) {
  if (!m_service) co_return;
  QPointer<StockableItemsState> self(this);
  QList<StockItemRecord> records;
  const QList<qint64> ids{instanceId};  // outside the co_await: GCC 12 trips over a braced list in one
  try {
    records = co_await m_service->readStockItems(ids);
  } catch (const AppError& error) {
    // A background refresh of a price: the item keeps the price it shows.
    qWarning().noquote() << u"[StockableRelationshipFieldWidget] Erro ao atualizar preço: "_s + errorText(error);
    co_return;
  }
  if (!self || records.isEmpty()) co_return;
  const StockItemRecord& r = records.first();
  // The fresh record replaces the held one, and the missing mark is lifted, even if the price
  // turns out equal or the row has gone.
  m_records.insert(r.id, r);
  m_missing.remove(r.id);
  // Stays 0 when the record has no stock data or the data cannot be parsed.
  qint64 price = 0;
  if (r.stockInfo) {
    try {
      price = StockInfo::fromJson(*r.stockInfo).computedSaleValueCents();
    } catch (const ModelError&) {
      price = 0;
    }
  }
  // The row may have moved or gone while the read ran.
  const auto it = std::find_if(m_items.begin(), m_items.end(),
                               [instanceId](const RelatedItemWithValue& i) { return i.instanceId == instanceId; });
  if (it == m_items.end()) co_return;
  const QString name = displayName(instanceId);
  // An item without a captured price compares as 0. With 1250 captured and 1250 computed only the
  // rows are redrawn, for the newly read record; with 1300 computed the item is replaced and the
  // host is told.
  if (price == it->capturedPrice.value_or(money::Money()).cents()) {
    emit rowsChanged();
    emit toast(u"O preço de \""_s + name + u"\" já está atualizado."_s);
    co_return;
  }
  *it = RelatedItemWithValue{it->instanceId, it->quantity, money::Money::fromCents(price)};
  emit rowsChanged();
  emit toast(u"Preço de \""_s + name + u"\" atualizado!"_s);
  emit itemsChanged(m_items);
}

// The first non-empty field value serves as the name. If the record is unread or all its values
// are empty, the id does, as in "Registro #42".
QString StockableItemsState::displayName(qint64 id) const {
  if (const StockItemRecord* r = record(id))
    for (const QString& v : r->fieldValues)
      if (!v.isEmpty()) return v;
  return u"Registro #"_s + QString::number(id);
}

QString StockableItemsState::shortUnitOf(qint64 id) const {
  const StockItemRecord* r = record(id);
  return shortUnit(r && r->unit ? *r->unit : QString());
}

bool StockableItemsState::isService(qint64 id) const {
  const StockItemRecord* r = record(id);
  return r && r->isService;
}

bool StockableItemsState::canConvert(qint64 id) const {
  const StockItemRecord* r = record(id);
  return r && UnitConverter::offersConversion(r->unit);
}

// Works from the price captured in the item, not from the record, so it needs no read. At 12,30 a
// unit, 2.5 units give 1230 x 2.5 = 3075 cents. A missing price or quantity counts as zero.
qint64 StockableItemsState::subtotalCents(const RelatedItemWithValue& item) {
  return item.capturedPrice.value_or(money::Money()).times(item.quantity.value_or(0.0)).cents();
}

// Sums the subtotals in cents, so the total is built from the same figures the rows show. Rows
// that are loading or missing are included.
qint64 StockableItemsState::totalCents() const {
  qint64 total = 0;
  for (const RelatedItemWithValue& item : m_items) total = money::addCents(total, subtotalCents(item));
  return total;
}

// --- view ----------------------------------------------------------------------------------

namespace {

QLabel* monoCaption(const QString& text, Qt::Alignment alignment, int width, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f(QString::fromLatin1(theme::kMonoFamily));
  f.setPixelSize(11);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  label->setFont(f);
  label->setAlignment(alignment | Qt::AlignVCenter);
  label->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current(parent).scheme.onSurfaceVariant.name(QColor::HexArgb)));
  // A width of 0 leaves the caption free to stretch, as the item column needs.
  if (width > 0) label->setFixedWidth(width);
  return label;
}

// A figure of the row: cut with its whole value in its tool tip when the cell is narrower.
widgets::FigureLabel* moneyCell(const QString& text, Qt::Alignment alignment, bool strong, bool compact,
                                QWidget* parent) {
  auto* label = new widgets::FigureLabel(text, parent);
  QFont f = AppTheme::textTheme().bodySmall.font();
  if (strong) f.setWeight(QFont::DemiBold);
  label->setFont(f);
  label->setAlignment(alignment | Qt::AlignVCenter);
  // Wide rows need the fixed width to stay under their captions. Compact rows have no captions and
  // let the figure shrink.
  if (!compact) label->setFixedWidth(kMoneyWidth);
  return label;
}

// The line between two rows.
QWidget* rowDivider(const QColor& colour, QWidget* row) {
  auto* divider = new QWidget(row);
  divider->setFixedHeight(1);
  divider->setAttribute(Qt::WA_StyledBackground);
  divider->setStyleSheet(u"background: %1;"_s.arg(colour.name(QColor::HexArgb)));
  return divider;
}

// The item's name, after a spinner while its record loads or a mark when it is a service; an
// item whose record is gone says so.
void addItemName(QHBoxLayout* name, QWidget* row, const StockItemRecord* record, bool missing, qint64 id,
                 const QString& shownName, const theme::ThemeData& theme) {
  // Neither a record nor a missing mark means the read is still to come. A missing item gets no
  // icon, just the error text further down.
  if (!record && !missing) {
    name->addWidget(new widgets::Spinner(row, 14));
  } else if (record && record->isService) {
    auto* service = theme::decorativeIcon(glyphs::kService, 14, row);
    service->setObjectName(u"serviceIcon"_s);
    service->setStyleSheet(u"color: #84D9ED;"_s);
    name->addWidget(service);
  }
  auto* nameLabel = new QLabel(row);
  nameLabel->setObjectName(u"itemName"_s);
  nameLabel->setWordWrap(true);
  // Room for two wrapped lines: a line spacing of 20 allows 20 * 2 + 2 = 42 pixels. Longer names
  // are cut there so one item cannot stretch its row.
  nameLabel->setMaximumHeight(QFontMetrics(theme.text->bodyMedium.font()).lineSpacing() * 2 + 2);
  nameLabel->setFont(theme.text->bodyMedium.font());
  if (missing) {
    nameLabel->setText(u"Item #"_s + QString::number(id) + u" · não encontrado"_s);
    nameLabel->setStyleSheet(u"color: %1; font-style: italic;"_s.arg(theme.scheme.error.name(QColor::HexArgb)));
  } else {
    nameLabel->setText(shownName);
  }
  name->addWidget(nameLabel, 1);
}

// The quantity as typed: digits and a decimal comma.
QLineEdit* quantityEdit(const QString& text, const QColor& border, QWidget* parent) {
  auto* input = new QLineEdit(text, parent);
  input->setObjectName(u"quantityInput"_s);
  input->setAlignment(Qt::AlignCenter);
  QFont mono(QString::fromLatin1(theme::kMonoFamily));
  mono.setPixelSize(13);
  input->setFont(mono);
  input->setFixedHeight(32);
  widgets::NumberField::attach(input, numbers::Kind::Quantity);
  input->setStyleSheet(
      u"QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 2px 4px; }"_s.arg(border.name(QColor::HexArgb)));
  return input;
}

}  // namespace

// Builds the fixed frame of the card once; afterwards only the rows are replaced. The order
// matters at the end: the signals are connected and the rows built before the first read starts,
// as that read raises rowsChanged straight away.
StockableRelationshipFieldWidget::StockableRelationshipFieldWidget(
    CustomField field, QList<RelatedItemWithValue> initialItems,
    std::function<void(QList<RelatedItemWithValue>)> onItemsChanged, QWidget* parent, RelationsService* service,
    NotificationService* notifications)
    : RelationsControl(parent, service), m_field(std::move(field)), m_onItemsChanged(std::move(onItemsChanged)) {
  setObjectName(u"StockableRelationshipFieldWidget"_s);
  // Its width is the form's: the rows choose their arrangement for it (see resizeEvent), down
  // to the narrowest the stacked rows allow.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
  // The sum of a compact row: 4 for the outer margins, 32 of card padding, 120 for the quantity,
  // 120 for two figures, two buttons with 2 between them, and 24 for three gaps. That is 302
  // pixels plus the two buttons.
  setMinimumWidth(2 + 2 + 2 * kCardPadding + kQuantityWidth + 2 * kNarrowMoneyWidth + 2 * widgets::iconButtonSide(16) +
                  2 + 3 * kCellSpacing);
  m_notifications = notifications;
  // Created without a service, which arrives in the callback at the end of the constructor.
  m_state = new StockableItemsState(nullptr, initialItems, this);
  // The texts are kept apart from the quantities so that a rebuild, for example when names arrive,
  // gives the user back exactly what was typed.
  for (const RelatedItemWithValue& item : initialItems) m_quantityTexts << quantityText(item.quantity.value_or(1.0));
  const auto& theme = AppTheme::current(this);
  const auto& s = theme.scheme;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 4);  // room for the card's shadow
  // Painted by this widget: a card's remembered minimum height would keep removed rows' space.
  auto* card = new QWidget(this);
  m_card = card;
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(kCardPadding, 14, kCardPadding, 14);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  auto* icon = theme::decorativeIcon(glyphs::kStock, 18, card);
  icon->setStyleSheet(u"color: %1;"_s.arg(s.primary.name(QColor::HexArgb)));
  header->addWidget(icon);
  auto* title = new QLabel(m_field.name, card);
  title->setFont(theme.text->titleSmall.font());
  header->addWidget(title, 1);
  m_totalChip = new QLabel(card);
  m_totalChip->setObjectName(u"totalChip"_s);
  m_totalChip->setFont(theme.text->labelMedium.font());
  m_totalChip->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 8px; padding: 3px 10px; }"_s.arg(
      s.onPrimaryContainer.name(QColor::HexArgb), s.primaryContainer.name(QColor::HexArgb)));
  header->addWidget(m_totalChip);
  column->addLayout(header);

  m_columns = new QWidget(card);
  auto* columns = new QHBoxLayout(m_columns);
  columns->setContentsMargins(0, 4, 0, 4);
  columns->setSpacing(8);
  columns->addWidget(monoCaption(u"ITEM"_s, Qt::AlignLeft, 0, m_columns), 1);
  columns->addWidget(monoCaption(u"QTD."_s, Qt::AlignHCenter, kQuantityWidth, m_columns));
  columns->addWidget(monoCaption(u"VL. UNIT."_s, Qt::AlignHCenter, kMoneyWidth, m_columns));
  columns->addWidget(monoCaption(u"SUBTOTAL"_s, Qt::AlignRight, kMoneyWidth, m_columns));
  columns->addWidget(monoCaption(QString(), Qt::AlignRight, kButtonsWidth, m_columns));
  column->addWidget(m_columns);

  m_rowsContainer = new QWidget(card);
  auto* rows = m_rowsContainer;
  m_rowsLayout = new QVBoxLayout(rows);
  m_rowsLayout->setContentsMargins(0, 0, 0, 0);
  m_rowsLayout->setSpacing(0);
  column->addWidget(rows);

  m_emptyState = new QWidget(card);
  auto* emptyRow = new QVBoxLayout(m_emptyState);
  auto* emptyIcon = theme::decorativeIcon(glyphs::kStock, 28, m_emptyState);
  emptyIcon->setStyleSheet(u"color: %1;"_s.arg(AppTheme::withOpacity(s.onSurfaceVariant, 0.5).name(QColor::HexArgb)));
  emptyRow->addWidget(emptyIcon, 0, Qt::AlignHCenter);
  m_empty = new QLabel(u"Nenhum item adicionado."_s, m_emptyState);
  m_empty->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name(QColor::HexArgb)));
  emptyRow->addWidget(m_empty, 0, Qt::AlignHCenter);
  column->addWidget(m_emptyState);

  m_totalsRow = new QWidget(card);
  auto* totals = new QHBoxLayout(m_totalsRow);
  // The right inset is the button cell plus one gap, 80 + 8 = 88, so in the wide layout the total
  // ends under the subtotal column.
  totals->setContentsMargins(0, 6, kButtonsWidth + 8, 0);
  auto* totalTitle = new QLabel(u"Total"_s, m_totalsRow);
  totalTitle->setFont(theme.text->titleSmall.font());
  totals->addWidget(totalTitle, 1);
  m_totalValue = new widgets::FigureLabel(m_totalsRow);
  QFont totalFont = theme.text->titleSmall.font();
  totalFont.setWeight(QFont::Bold);
  m_totalValue->setFont(totalFont);
  totals->addWidget(m_totalValue);
  column->addWidget(m_totalsRow);

  m_add = new widgets::AppButton(u"Adicionar "_s + m_field.referencedEntity.value_or(u"item"_s),
                                 widgets::AppButton::Variant::Outlined, card);
  m_add->setIcon(theme::icons::kAdd);
  m_add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(m_add);

  connect(m_add, &QAbstractButton::clicked, this, [this] { showItemSelectionDialog(); });
  connect(m_state, &StockableItemsState::rowsChanged, this, &StockableRelationshipFieldWidget::rebuildRows);
  connect(m_state, &StockableItemsState::itemsChanged, this, [this](const QList<RelatedItemWithValue>& items) {
    if (m_onItemsChanged) m_onItemsChanged(items);
  });
  connect(m_state, &StockableItemsState::toast, this, [this](const QString& message) {
    // Looked up at the first toast unless the caller passed one in, and kept from then on. If none
    // is found the message is dropped.
    if (!m_notifications)
      if (AppServices* services = AppServices::of(this)) m_notifications = services->notifications();
    if (m_notifications) m_notifications->showToast(message);
  });
  rebuildRows();
  startWhenReachable([this] {
    // Must come before readRecords, which marks every id missing when it has no service.
    m_state->setService(this->service());
    m_state->readRecords(m_state->itemIds());
  });
}

// Throws away the rows and builds them again from the state, keeping the typed texts. Extra texts
// are cut from the end and absent ones are made from the item's quantity: with 2 texts and 3
// items, the third item gets a new text.
void StockableRelationshipFieldWidget::rebuildRows() {
  // Rows go later: a row's own button may be what led here.
  for (QWidget* row : m_rows) {
    m_rowsLayout->removeWidget(row);
    // Hidden at once because deleteLater leaves the widget alive until control returns to the
    // event loop, and it would still show until then.
    row->hide();
    row->deleteLater();
  }
  m_rows.clear();
  m_quantityInputs.clear();
  m_subtotals.clear();
  const int count = int(m_state->items().size());
  while (m_quantityTexts.size() > count) m_quantityTexts.removeLast();
  for (int i = int(m_quantityTexts.size()); i < count; ++i)
    m_quantityTexts << quantityText(m_state->items().at(i).quantity.value_or(1.0));
  // Built in ascending order, since buildRow appends its input and subtotal and their positions
  // must equal the item index.
  for (int i = 0; i < count; ++i) {
    QWidget* row = buildRow(i);
    m_rowsLayout->addWidget(row);
    m_rows << row;
  }
  const bool any = count > 0;
  // The captions line up with the numbers only when the names stand beside them.
  m_columns->setVisible(any && !m_compact);
  m_rowsContainer->setVisible(any);
  m_totalsRow->setVisible(any);
  m_totalChip->setVisible(any);
  m_emptyState->setVisible(!any);
  refreshTotals();
}

// Builds the row for one item and appends its input and subtotal to the parallel lists. In the
// compact layout the name sits on its own line above the cells; in the wide one it is the first
// cell. The handlers do not capture the index: they look up the input's position when they run.
QWidget* StockableRelationshipFieldWidget::buildRow(int index) {
  const auto& theme = AppTheme::current(this);
  const auto& s = theme.scheme;
  const RelatedItemWithValue item = m_state->items().at(index);
  const qint64 id = item.instanceId.value_or(0);
  const StockItemRecord* record = m_state->record(id);
  // A held record outweighs the missing mark, because a later read that finds the record does not
  // lift an earlier mark.
  const bool missing = m_state->isMissing(id) && !record;
  auto* row = new QWidget;
  row->setObjectName(missing ? u"missingItemRow"_s : u"itemRow"_s);
  row->setMinimumHeight(52);
  auto* stack = new QVBoxLayout(row);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  auto* name = new QHBoxLayout;
  name->setSpacing(6);
  if (m_compact) {
    name->setContentsMargins(0, 6, 0, 0);
    stack->addLayout(name);
  }
  auto* cells = new QHBoxLayout;
  stack->addLayout(cells, 1);
  // The last row gets no divider.
  if (index < int(m_state->items().size()) - 1) stack->addWidget(rowDivider(s.outlineVariant, row));
  cells->setContentsMargins(0, 4, 0, 4);
  cells->setSpacing(kCellSpacing);

  addItemName(name, row, record, missing, id, record ? m_state->displayName(id) : u"Carregando..."_s, theme);
  if (!m_compact) cells->addLayout(name, 1);

  auto* quantity = new QWidget(row);
  quantity->setFixedSize(kQuantityWidth, 40);
  auto* qty = new QHBoxLayout(quantity);
  qty->setContentsMargins(0, 0, 0, 0);
  qty->setSpacing(4);
  auto* input = quantityEdit(m_quantityTexts.at(index), s.outline, quantity);
  qty->addWidget(input, 1);
  auto* unit = new QLabel(m_state->shortUnitOf(id), quantity);
  unit->setObjectName(u"unitLabel"_s);
  unit->setFont(theme.text->bodySmall.font());
  unit->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name(QColor::HexArgb)));
  qty->addWidget(unit);
  if (m_state->canConvert(id)) {
    auto* convert = new widgets::IconButton(pricing::icons::kRuler, quantity, 16);
    convert->setObjectName(u"convertQuantity"_s);
    convert->setToolTip(u"Calculadora de medida"_s);
    // The position is looked up at click time. An input of a discarded row is no longer in the
    // list, so indexOf gives -1 and showQtyConverter returns.
    connect(convert, &QAbstractButton::clicked, this,
            [this, input] { showQtyConverter(int(m_quantityInputs.indexOf(input))); });
    qty->addWidget(convert);
  } else {
    // Keeps room where the converter button would be, so the input does not widen into it.
    qty->addSpacing(28);
  }
  cells->addWidget(quantity);
  if (m_compact) cells->addStretch(1);

  cells->addWidget(
      moneyCell(centsText(item.capturedPrice.value_or(money::Money()).cents()), Qt::AlignHCenter, false, m_compact, row));
  auto* subtotal =
      moneyCell(centsText(StockableItemsState::subtotalCents(item)), Qt::AlignRight, true, m_compact, row);
  subtotal->setObjectName(u"subtotal"_s);
  cells->addWidget(subtotal);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  auto* refresh = new widgets::IconButton(glyphs::kSwap, row, 16);
  refresh->setObjectName(u"refreshPrice"_s);
  refresh->setToolTip(u"Atualizar preço"_s);
  refresh->setEnabled(item.instanceId.has_value());
  auto* remove = new widgets::IconButton(theme::icons::kDelete, row, 16);
  remove->setObjectName(u"removeItem"_s);
  remove->setToolTip(u"Remover item"_s);
  remove->setColor(s.error);
  buttons->addWidget(refresh);
  buttons->addWidget(remove);
  auto* buttonCell = new QWidget(row);
  if (m_compact) buttons->setContentsMargins(0, 0, 0, 0);
  else buttonCell->setFixedWidth(kButtonsWidth);
  buttonCell->setLayout(buttons);
  cells->addWidget(buttonCell);

  // Any set text counts, typed or set by assistive technology; the converter's own text is
  // already held and applied.
  connect(input, &QLineEdit::textChanged, this, [this, input](const QString& text) {
    const int at = int(m_quantityInputs.indexOf(input));
    // A text the quantity rule refused is already undone in the input.
    if (at < 0 || m_quantityTexts.at(at) == text || input->text() != text) return;
    // Stored even when the text does not parse, so that a rebuild brings back what was typed.
    m_quantityTexts[at] = text;
    QPointer<StockableRelationshipFieldWidget> self(this);
    // The update can reach the host's callback, which may delete this widget, hence the check
    // before refreshTotals.
    if (m_state->updateQuantity(at, text) && self) refreshTotals();
  });
  connect(refresh, &QAbstractButton::clicked, this, [this, id] {
    if (id) m_state->refreshPrice(id);
  });
  connect(remove, &QAbstractButton::clicked, this, [this, input] {
    const int at = int(m_quantityInputs.indexOf(input));
    if (at < 0) return;
    // Must go before removeItem, which rebuilds the rows at once. Rebuilding trims surplus texts
    // from the end, so with texts 2, 5, 9 and the first row removed, the remaining items would
    // otherwise show 2 and 5 instead of 5 and 9.
    m_quantityTexts.removeAt(at);
    m_state->removeItem(at);
  });
  input->setAccessibleName(u"Quantidade"_s);
  widgets::nameByRow(row, record ? m_state->displayName(id) : QString());
  m_quantityInputs << input;
  m_subtotals << subtotal;
  return row;
}

// Offers the converter for one row and writes its result back as if it had been typed. It needs a
// held record with a unit, and a cancelled dialog changes nothing.
QCoro::Task<void> StockableRelationshipFieldWidget::showQtyConverter(int index) {
  if (index < 0 || index >= m_state->items().size()) co_return;
  const RelatedItemWithValue item = m_state->items().at(index);
  const StockItemRecord* record = item.instanceId ? m_state->record(*item.instanceId) : nullptr;
  if (!record || !record->unit) co_return;
  QPointer<StockableRelationshipFieldWidget> self(this);
  const auto quantity = item.quantity.value_or(1.0);
  const std::optional<double> result = co_await pricing::showMeasureConverterDialog(this, record->unit, quantity);
  if (!self || !result) co_return;
  // The row may have gone or moved while the dialog was open.
  if (index >= m_state->items().size() || m_state->items().at(index).instanceId != item.instanceId ||
      index >= m_quantityInputs.size())
    co_return;
  // Held to the quantity's three decimals, as typed ones are.
  const QString text = quantityText(*result);
  // Stored before setText, so the input's textChanged handler finds an equal text and returns. The
  // quantity is then applied once, below, instead of twice.
  m_quantityTexts[index] = text;
  m_quantityInputs.at(index)->setText(text);
  m_quantityInputs.at(index)->deselect();
  if (m_state->setQuantity(index, typedQuantity(text).value_or(0)) && self) refreshTotals();
}

// Rebuilds only when the layout flips between wide and compact, not at each step of a drag.
void StockableRelationshipFieldWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Takes off the outer margins and the card padding: at 548 pixels, 548 - 4 - 32 = 512 still fits
  // the wide row, and at 547 the rows turn compact.
  const bool compact = width() - 4 - 2 * kCardPadding < kWideRowWidth;
  if (compact == m_compact) return;
  m_compact = compact;
  rebuildRows();
}

void StockableRelationshipFieldWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  AppTheme::cardDecoration(AppTheme::current(this).scheme).paint(p, QRectF(m_card->geometry()));
}

// Rewrites the figures in the existing labels and leaves the inputs alone, so focus and cursor
// stay put while typing. The loop stops at the shorter of the two lists.
void StockableRelationshipFieldWidget::refreshTotals() {
  const QList<RelatedItemWithValue>& items = m_state->items();
  for (int i = 0; i < m_subtotals.size() && i < items.size(); ++i)
    m_subtotals.at(i)->setFigure(centsText(StockableItemsState::subtotalCents(items.at(i))));
  const QString total = centsText(m_state->totalCents());
  m_totalChip->setText(u"Total: "_s + total);
  m_totalValue->setFigure(total);
}

// Does nothing when the field names no referenced type. The picks go to addRecords, whose signals
// rebuild the rows and inform the host, so nothing is refreshed here.
QCoro::Task<void> StockableRelationshipFieldWidget::showItemSelectionDialog() {
  if (!m_field.referencedEntityId) co_return;
  QPointer<StockableRelationshipFieldWidget> self(this);
  const auto itemIds = m_state->itemIds();
  const auto picked = co_await StockableSelectionDialog::pick(this, *m_field.referencedEntityId, itemIds);
  if (!self || !picked || picked->isEmpty()) co_return;
  m_state->addRecords(*picked);
}

}  // namespace brivanta::relations
