/*
 * Lets the user choose one stock item as a kit component and returns it, or nothing when the
 * dialog is closed. KitItemPickerState reads the candidates, drops the excluded ids and keeps them
 * both grouped and as one sorted list, which a query filters. Its changed signal makes the dialog
 * choose between a message page and the list, and refill the model. The model's rows point at
 * items inside the lists they were filled from, so those lists must outlive the rows. The delegate
 * paints the rows, and a click copies the item before the dialog ends.
 */
#include "widgets/pricing/kit_item_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "services/backend/app_error.h"
#include "support/search_normalization.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/pricing/pricing_icons.h"
#include "widgets/pricing/pricing_text.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/spinner.h"

namespace brivanta::pricing {

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace {

// The fallback also covers an empty name. A group's name is therefore not empty, which matters
// because the model recognises a header row by its header text.
QString groupName(const StockItemFacts& item) {
  return item.templateName && !item.templateName->isEmpty() ? *item.templateName : u"Sem template"_s;
}

// Compares character codes, so capitals sort before small letters: "Zinco" comes before "arame".
bool byName(const StockItemFacts& a, const StockItemFacts& b) { return a.name < b.name; }

// Paints the picker's rows; thousands of them cost no widgets.
class KitItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    // Headers are lower than items, which is why the view must not assume uniform sizes.
    return QSize(200, index.data(KitItemListModel::IsHeaderRole).toBool() ? 34 : 48);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& s = AppTheme::current(qobject_cast<const QWidget*>(option.widget)).scheme;
    const QRectF r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (index.data(KitItemListModel::IsHeaderRole).toBool()) {
      theme::paintIcon(*p, QRectF(r.left() + 4, r.top() + 10, 18, 18), icons::kFolder, s.onSurfaceVariant, 14);
      QFont bold = font(11, 700);
      p->setFont(bold);
      p->setPen(s.onSurface);
      const QString name = index.data(Qt::DisplayRole).toString();
      const QRectF nameRect(r.left() + 26, r.top() + 10, r.width() - 30, 18);
      p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
      // The count starts 8 pixels after the name, so the name is measured with the bold font kept
      // above, although the painter has already switched to the regular one.
      p->setFont(font(11, 400));
      p->setPen(s.onSurfaceVariant);
      p->drawText(nameRect.adjusted(QFontMetricsF(bold).horizontalAdvance(name) + 8, 0, 0, 0),
                  Qt::AlignLeft | Qt::AlignVCenter, index.data(KitItemListModel::SubtitleRole).toString());
      // The early return needs its own restore to match the save above.
      p->restore();
      return;
    }
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, AppTheme::withOpacity(s.onSurface, 0.05));
    // The cast is unchecked: the delegate must be used on a view that holds KitItemListModel
    // directly, not through a proxy model.
    const bool flat = static_cast<const KitItemListModel*>(index.model())->isFlat();
    const bool service = index.data(KitItemListModel::IsServiceRole).toBool();
    const QColor serviceColour(kServiceColour);
    // Items are indented under their group header and start near the edge in search results, where
    // there are no headers. A grouped service begins at 24 and its text at 46, after the icon.
    qreal x = r.left() + (flat ? 4 : 24);
    if (service) {
      theme::paintIcon(*p, QRectF(x, r.top() + 6, 18, 18), icons::kService, serviceColour, 16);
      x += 22;
    }
    p->setFont(font(13, 500));
    p->setPen(s.onSurface);
    const QRectF nameRect(x, r.top() + 5, r.right() - x - 4, 20);
    p->drawText(
        nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(p->font()).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
    p->setFont(font(11, 400));
    qreal lineX = x;
    const qreal lineY = r.top() + 26;
    // Search results have no headers, so the type is drawn as a chip in front of the price. A type
    // 40 pixels wide gives a chip of 52, and the price starts 58 further right.
    if (flat) {
      const QString type = index.data(KitItemListModel::TypeNameRole).toString();
      p->setFont(font(10, 500));
      const qreal w = QFontMetricsF(p->font()).horizontalAdvance(type) + 12;
      p->setPen(Qt::NoPen);
      p->setBrush(s.secondaryContainer);
      p->drawRoundedRect(QRectF(lineX, lineY + 1, w, 16), 6, 6);
      p->setPen(s.onSecondaryContainer);
      p->drawText(QRectF(lineX, lineY + 1, w, 16), Qt::AlignCenter, type);
      lineX += w + 6;
      p->setFont(font(11, 400));
    }
    p->setPen(service && !flat ? serviceColour : s.onSurfaceVariant);
    const QString sale = index.data(KitItemListModel::SubtitleRole).toString();
    p->drawText(QRectF(lineX, lineY, r.right() - lineX, 18), Qt::AlignLeft | Qt::AlignVCenter, sale);
    // In search results the service mark is drawn apart, in its own colour; in groups it is
    // already part of the subtitle from the model. Changing one side alone would show the mark
    // twice or not at all.
    if (flat && service) {
      p->setPen(serviceColour);
      p->drawText(QRectF(lineX + QFontMetricsF(p->font()).horizontalAdvance(sale) + 4, lineY, 80, 18),
                  Qt::AlignLeft | Qt::AlignVCenter, u"· Serviço"_s);
    }
    p->restore();
  }

 private:
  static QFont font(int pixelSize, int weight) {
    QFont f(QString::fromLatin1(theme::kBodyFamily));
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
  }
};

}  // namespace

KitItemPickerState::KitItemPickerState(QSet<qint64> excludedIds, QString workspaceId, StockItemService* service,
                                       QObject* parent)
    : QObject(parent), m_excluded(std::move(excludedIds)), m_workspaceId(std::move(workspaceId)), m_service(service) {}

// Serves the first read and the retry button alike, so it clears the earlier failure before it
// starts.
QCoro::Task<void> KitItemPickerState::load() {
  QPointer<KitItemPickerState> self(this);
  m_loading = true;
  m_failed = false;
  emit changed();
  try {
    // Thrown inside the try so that a missing service ends in the same failed state as a failed
    // request.
    if (!m_service) throw AppError(AppError::Kind::NotSignedIn, u"Sem conexão com o servidor."_s);
    QList<StockItemFacts> rows = co_await m_service->readCandidates(m_workspaceId);
    if (!self) co_return;
    // setItems emits changed while m_loading is still true, so the dialog keeps its spinner until
    // the last signal below.
    setItems(std::move(rows));
  } catch (const AppError& e) {
    if (!self) co_return;
    qWarning().noquote() << u"[KitItemPicker] itens com estoque: "_s + e.message();
    m_failed = true;
  }
  m_loading = false;
  emit changed();
}

void KitItemPickerState::setItems(QList<StockItemFacts> rows) {
  QList<KitItemGroup> groups;
  QList<StockItemFacts> all;
  for (StockItemFacts& item : rows) {
    if (m_excluded.contains(item.id)) continue;
    // Items without a template share the key 0 and so fall into one group.
    const qint64 key = item.templateId.value_or(0);
    auto group =
        std::find_if(groups.begin(), groups.end(), [key](const KitItemGroup& g) { return g.templateId == key; });
    if (group == groups.end()) {
      // The group takes its name from the first item that arrives with this key.
      groups.append(KitItemGroup{key, groupName(item), {}});
      group = groups.end() - 1;
    }
    group->items.append(item);
    // The group must get its copy first, because the move leaves the item without dependable
    // contents.
    all.append(std::move(item));
  }
  // A stable sort keeps groups, and items, with equal names in the order in which they arrived.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const KitItemGroup& a, const KitItemGroup& b) { return a.name < b.name; });
  for (KitItemGroup& g : groups) std::stable_sort(g.items.begin(), g.items.end(), byName);
  std::stable_sort(all.begin(), all.end(), byName);
  m_groups = std::move(groups);
  m_allItems = std::move(all);
  // Applies the current query to the new items and emits changed, so a search typed while loading
  // takes effect.
  setQuery(m_query);
}

void KitItemPickerState::setQuery(const QString& text) {
  m_query = text;
  // The query and the names go through the same normalisation; comparing a normalised query with
  // raw names would miss matches.
  const QString q = SearchNormalization::normalizeForSearch(text);
  if (q.isEmpty()) {
    m_filtered = m_allItems;  // shared, not copied
  } else {
    m_filtered.clear();
    for (const StockItemFacts& item : std::as_const(m_allItems))
      if (SearchNormalization::normalizeForSearch(item.name).contains(q) ||
          SearchNormalization::normalizeForSearch(groupName(item)).contains(q))
        m_filtered.append(item);
  }
  emit changed();
}

// Puts a header row before each group's items, so a group of 3 takes 4 rows. Rows keep the address
// of each item, so the groups passed in must stay alive and unchanged while the rows are in use.
void KitItemListModel::showGrouped(const QList<KitItemGroup>& groups) {
  beginResetModel();
  m_flat = false;
  m_rows.clear();
  for (const KitItemGroup& g : groups) {
    m_rows.append(Row{g.name.toUpper(), int(g.items.size()), nullptr});
    for (const StockItemFacts& item : g.items) m_rows.append(Row{QString(), 0, &item});
  }
  endResetModel();
}

// Rows point into the given list here too, without headers; the flat flag also changes what the
// delegate draws.
void KitItemListModel::showFlat(const QList<StockItemFacts>& items) {
  beginResetModel();
  m_flat = true;
  m_rows.clear();
  for (const StockItemFacts& item : items) m_rows.append(Row{QString(), 0, &item});
  endResetModel();
}

// Gives null for a header or a row out of range, so a click on a header picks nothing.
const StockItemFacts* KitItemListModel::itemAt(int row) const {
  if (row < 0 || row >= m_rows.size() || !m_rows.at(row).header.isEmpty()) return nullptr;
  return m_rows.at(row).item;
}

// The list has no nested rows, so a valid parent has no children.
int KitItemListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant KitItemListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const Row& row = m_rows.at(index.row());
  const bool header = !row.header.isEmpty();
  if (!header && !row.item) return {};
  switch (role) {
    case Qt::DisplayRole:
      return header ? row.header : row.item->name;
    case IsHeaderRole:
      return header;
    case SubtitleRole:
      if (header) return u"%1 item(s)"_s.arg(row.count);
      // The service mark is added in grouped mode alone, since the delegate draws it itself in
      // search results.
      return u"Venda: "_s + currencyText(row.item->saleValueCents) +
             (row.item->isService && !m_flat ? u" · Serviço"_s : QString());
    case IsServiceRole:
      return !header && row.item->isService;
    case TypeNameRole:
      return header ? QString() : groupName(*row.item);
    default:
      return {};
  }
}

// Headers stay enabled, so they do not look greyed out, but they cannot be selected.
Qt::ItemFlags KitItemListModel::flags(const QModelIndex& index) const {
  if (data(index, IsHeaderRole).toBool()) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

KitItemPickerDialog::KitItemPickerDialog(KitItemPickerState* state, QWidget* parent)
    : AppDialog(u"Selecionar componente"_s, parent), m_state(state) {
  state->setParent(this);
  setPreferredWidth(500);
  setMaximumHeight(580);
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  m_search = new QLineEdit(body);
  m_search->setPlaceholderText(u"Pesquisar por nome ou tipo…"_s);
  m_search->setClearButtonEnabled(true);
  column->addWidget(m_search);

  m_pages = new QStackedWidget(body);
  m_pages->setMinimumHeight(380);
  auto* messagePage = new QWidget(m_pages);
  auto* messageColumn = new QVBoxLayout(messagePage);
  messageColumn->addStretch(1);
  m_spinner = new widgets::Spinner(messagePage);
  messageColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
  m_message = makeLabel(QString(), messagePage, 13);
  m_message->setAlignment(Qt::AlignCenter);
  m_message->setWordWrap(true);
  setTextColour(m_message, AppTheme::current(parent).scheme.onSurfaceVariant);
  messageColumn->addWidget(m_message);
  m_retry = new widgets::AppButton(u"Tentar novamente"_s, widgets::AppButton::Variant::Outlined, messagePage);
  connect(m_retry, &QAbstractButton::clicked, state, [state] { state->load(); });
  messageColumn->addWidget(m_retry, 0, Qt::AlignCenter);
  messageColumn->addStretch(1);
  m_pages->addWidget(messagePage);

  m_list = new QListView(m_pages);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setMouseTracking(true);
  m_list->setUniformItemSizes(false);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
  m_model = new KitItemListModel(m_list);
  m_list->setModel(m_model);
  m_list->setItemDelegate(new KitItemDelegate(m_list));
  // Both signals lead to pick: clicked handles the mouse and activated the keyboard.
  connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (const StockItemFacts* item = m_model->itemAt(index.row())) pick(*item);
  });
  connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
    if (const StockItemFacts* item = m_model->itemAt(index.row())) pick(*item);
  });
  m_pages->addWidget(m_list);
  column->addWidget(m_pages, 1);
  setBody(body);
  addAction(u"Fechar"_s, 0);
  // Filters at each change of the text, in memory and without a new request.
  connect(m_search, &QLineEdit::textChanged, state, &KitItemPickerState::setQuery);
  connect(state, &KitItemPickerState::changed, this, &KitItemPickerDialog::rebuild);
  // Sets the first page before loading starts, as showKitItemPicker calls load after building the
  // dialog.
  rebuild();
  m_search->setFocus();
}

void KitItemPickerDialog::pick(const StockItemFacts& item) {
  // Stored before done, because the finished handler reads it. Closing with the button skips this
  // and leaves the pick empty.
  m_picked = item;
  done(1);
}

QString KitItemPickerDialog::message() const { return m_pages->currentIndex() == 0 ? m_message->text() : QString(); }

// The first matching case decides: loading, failure, no items, then no match. An empty list after
// a failed read is thus reported as a failure and not as having no items.
void KitItemPickerDialog::rebuild() {
  QString message;
  if (m_state->isLoading()) message = QString();
  else if (m_state->loadFailed()) message = u"Não foi possível carregar os itens com estoque."_s;
  else if (m_state->allItems().isEmpty()) message = u"Nenhum item com estoque encontrado."_s;
  else if (m_state->searching() && m_state->filtered().isEmpty()) message = u"Nenhum resultado."_s;
  // Loading leaves the message empty as well, so it has to be tested separately or the list would
  // show too early.
  const bool showList = !m_state->isLoading() && message.isEmpty();
  m_spinner->setVisible(m_state->isLoading());
  m_message->setText(message);
  m_message->setVisible(!message.isEmpty());
  m_retry->setVisible(m_state->loadFailed() && !m_state->isLoading());
  if (showList) {
    if (m_state->searching()) m_model->showFlat(m_state->filtered());
    else m_model->showGrouped(m_state->groups());
  }
  m_pages->setCurrentIndex(showList ? 1 : 0);
}

// The arguments are taken by value, so the coroutine keeps its own copies while it is suspended.
QCoro::Task<std::optional<StockItemFacts>> showKitItemPicker(QWidget* anchor, QSet<qint64> excludedIds,
                                                             QString workspaceId, StockItemService* service) {
  auto* state = new KitItemPickerState(std::move(excludedIds), std::move(workspaceId), service);
  auto* dialog = new KitItemPickerDialog(state);
  std::optional<StockItemFacts> picked;
  // Copies the pick out while the dialog still exists, so the dialog is not used after the wait.
  // The captured local lives in the coroutine's frame, which stays alive across the co_await.
  QObject::connect(dialog, &widgets::AppDialog::finished, [dialog, &picked](int) { picked = dialog->picked(); });
  // Not awaited, so the dialog can open with its spinner while the items are being read.
  state->load();
  co_await widgets::showAppDialog(anchor, dialog);
  co_return picked;
}

}  // namespace brivanta::pricing
