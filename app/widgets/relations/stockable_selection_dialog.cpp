/*
 * Lets the user tick stock-keeping records of one type and keeps the ticked ones as the dialog's
 * result. StockPickerState reads the type and then its records from the relations service, filters
 * them by the normalized search text and holds the ticks. Its changed signal is the single route
 * back to the screen: the model is built on it and the dialog's refresh() follows it. The delegate
 * draws from the model's roles alone, and clicks or keys on a row go through activateRow() to
 * toggle(). Ticked records are held as copies, apart from the full and the filtered list, so
 * neither a search nor a reload drops them.
 */
#include "widgets/relations/stockable_selection_dialog.h"

#include <QBoxLayout>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>

#include <qcorosignal.h>

#include "models/json_read.h"
#include "models/relation_labels.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "support/search_normalization.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/spinner.h"

using namespace Qt::StringLiterals;

namespace brivanta::relations {

using theme::AppTheme;

// --- records and state ---------------------------------------------------------------------

QString StockPickRecord::displayName() const {
  if (!fieldValues.isEmpty() && !fieldValues.first().isEmpty()) return fieldValues.first();
  return u"Registro #"_s + QString::number(id);
}

// Builds the search key once per record, so that a search has only its own text to normalize. A
// record 42 with no values gets the key of "registro #42" and can be found by its number.
StockPickRecord StockPickRecord::fromRecord(const PickableRecord& record) {
  StockPickRecord r;
  r.id = record.id;
  r.fieldValues = record.values;
  r.stockInfo = record.stockInfo;
  // The record is still offered, without stock figures.
  if (!record.stockError.isEmpty())
    qWarning().noquote() << u"[StockableSelectionDialog] estoque ilegível do registro %1: %2"_s.arg(r.id).arg(
        record.stockError);
  r.searchKey = SearchNormalization::normalizeForSearch(
      r.fieldValues.isEmpty() ? u"registro #"_s + QString::number(r.id) : r.fieldValues.first());
  return r;
}

// The ids already in the field become a set: duplicates collapse, and the lock test made for every
// painted row is a hash lookup.
StockPickerState::StockPickerState(RelationsService* service, qint64 typeId, QList<qint64> alreadyAdded,
                                   QObject* parent)
    : QObject(parent), m_service(service), m_typeId(typeId), m_alreadyAdded(alreadyAdded.begin(), alreadyAdded.end()) {}

// Reads the type, then its records. The owner can be destroyed during either wait, so self is
// tested after each one before a member is touched. With showProgress false the loading flag is
// not raised, so a list already on screen stays there during the read. An AppError ends up in
// m_loadError, and m_all keeps what it held before.
QCoro::Task<void> StockPickerState::load(bool showProgress) {
  QPointer<StockPickerState> self(this);
  if (showProgress) {
    m_loading = true;
    emit changed();
  }
  m_loadError.reset();
  try {
    if (!m_service) throw AppError(AppError::Kind::NotSignedIn, u"Serviço de dados indisponível."_s);
    CustomEntity entity = co_await m_service->readPickerType(m_typeId);
    if (!self) co_return;
    entity.sigla.reset();
    // Stored before the records are read: if that second read fails, title() can still name the
    // type and createNewInstance() still has one to open the editor with.
    m_entity = entity;
    const QList<PickableRecord> rows = co_await m_service->readRecordsOfType(entity.id);
    if (!self) co_return;
    QList<StockPickRecord> records;
    records.reserve(rows.size());
    for (const PickableRecord& row : rows) records << StockPickRecord::fromRecord(row);
    setRecords(records);
  } catch (const AppError& error) {
    qWarning().noquote() << u"Erro ao carregar dados no modal de estoque: "_s + errorText(error);
    if (!self) co_return;
    m_loadError = u"Erro ao carregar dados: "_s + errorText(error);
  }
  // Reached after success and failure alike. setRecords() has already emitted changed, but with
  // the loading flag still up on a first load; it takes this second signal to replace the spinner.
  m_loading = false;
  emit changed();
}

// Replaces the full list and applies the current search to it. m_selected is left alone, so ticks
// survive a reload, with the values they had when ticked.
void StockPickerState::setRecords(const QList<StockPickRecord>& records) {
  m_all = records;
  refilter();
}

void StockPickerState::setSearch(const QString& text) {
  m_search = text;
  refilter();
}

// Keeps the order of m_all and matches the normalized text anywhere in the key; an empty search
// matches every record. A ticked record that is filtered out stays selected and still counts in
// the footer.
void StockPickerState::refilter() {
  const QString q = SearchNormalization::normalizeForSearch(m_search);
  m_filtered.clear();
  for (const StockPickRecord& r : m_all)
    if (q.isEmpty() || r.searchKey.contains(q)) m_filtered << r;
  emit changed();
}

bool StockPickerState::isSelected(qint64 id) const {
  return std::any_of(m_selected.begin(), m_selected.end(), [id](const StockPickRecord& r) { return r.id == id; });
}

bool StockPickerState::hasRecord(qint64 id) const {
  return std::any_of(m_all.begin(), m_all.end(), [id](const StockPickRecord& r) { return r.id == id; });
}

// Locked records ignore the toggle, since they are already in the field. Each path that changes
// the selection emits changed exactly once, here for an untick and in select() for a tick.
void StockPickerState::toggle(qint64 id) {
  if (isLocked(id)) return;
  if (isSelected(id)) {
    m_selected.removeIf([id](const StockPickRecord& r) { return r.id == id; });
    emit changed();
    return;
  }
  select(id);
}

// Looks in m_all rather than in the filtered list, so a record just created can be ticked even
// when the current search hides it. Appending keeps the ticking order; a locked, already ticked or
// unknown id changes nothing and emits nothing.
void StockPickerState::select(qint64 id) {
  if (isLocked(id) || isSelected(id)) return;
  for (const StockPickRecord& r : m_all)
    if (r.id == id) {
      m_selected << r;
      emit changed();
      return;
    }
}

QString StockPickerState::title() const { return u"Adicionar "_s + (m_entity ? m_entity->name : u"Produtos"_s); }

QString StockPickerState::footerText() const {
  return QString::number(m_selected.size()) + u" item(ns) selecionado(s)"_s;
}

// --- model and rows ------------------------------------------------------------------------

StockPickerModel::StockPickerModel(StockPickerState* state, QObject* parent)
    : PickerRowsModel(
          state, &StockPickerState::changed, [state] { return state->filtered().size(); }, parent),
      m_state(state) {}

// Rows are positions in the state's filtered list, read afresh on every call, so nothing is cached
// here. A record without stock figures shows a price and a stock of zero.
QVariant StockPickerModel::data(const QModelIndex& index, int role) const {
  if (!holds(index)) return {};
  const StockPickRecord& r = m_state->filtered().at(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return r.displayName();
    case IdRole:
      return QVariant::fromValue(r.id);
    case PriceRole:
      return money::formatCurrency(r.priceCents());
    case StockRole:
      return u"Estoque: "_s + stockText(r.stock());
    case TickedRole:
      // Also true for locked records, which is why the delegate draws them with a tick; LockedRole
      // only tells the two apart.
      return m_state->isTicked(r.id);
    case LockedRole:
      return m_state->isLocked(r.id);
    default:
      return {};
  }
}

namespace {

// A card per record: a check box, the name in bold, a price chip and the stock.
class StockRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The fixed height and the offsets in paint() belong together: 72 less the 4 px margins leaves a
  // 64 px card, with the name at 8 to 32 and the chip at 36 to 58. Change them together.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), 72);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& theme = AppTheme::current(option.widget);
    const auto& s = theme.scheme;
    const bool ticked = index.data(StockPickerModel::TickedRole).toBool();
    const bool locked = index.data(StockPickerModel::LockedRole).toBool();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(16, 4, -16, -4);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    p->fillPath(path, ticked ? AppTheme::withOpacity(s.primary, 0.3) : s.surfaceContainerHighest);
    if (ticked) {
      p->setPen(QPen(s.primary, 1.2));
      p->drawPath(path);
    }
    // The check box; a locked one is drawn faded.
    const QRectF box(card.left() + 14, card.center().y() - 9, 18, 18);
    // The faded colour shows only on a ticked box, which is enough because locked rows are ticked
    // too.
    const QColor boxColour = locked ? AppTheme::withOpacity(s.onSurface, 0.38) : s.primary;
    p->setPen(QPen(ticked ? boxColour : s.onSurfaceVariant, 2));
    p->setBrush(ticked ? QBrush(boxColour) : Qt::NoBrush);
    p->drawRoundedRect(box, 3, 3);
    if (ticked) {
      p->setPen(QPen(s.onPrimary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath tick;
      tick.moveTo(box.left() + 4, box.center().y());
      tick.lineTo(box.left() + 7.5, box.bottom() - 4.5);
      tick.lineTo(box.right() - 3.5, box.top() + 4.5);
      p->drawPath(tick);
    }
    // In a row 700 px wide starting at 0 the card spans 16 to 684 and the box 30 to 48, so the
    // text starts at 64 and has 684 - 14 - 64 = 606 px.
    const qreal left = box.right() + 16;
    const qreal width = card.right() - 14 - left;
    QFont nameFont = theme.text->bodyLarge.font();
    nameFont.setWeight(QFont::Bold);
    p->setFont(nameFont);
    p->setPen(s.onSurface);
    p->drawText(QRectF(left, card.top() + 8, width, 24), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(width)));
    const QFont small = theme.text->labelMedium.font();
    p->setFont(small);
    const QString price = index.data(StockPickerModel::PriceRole).toString();
    // The chip follows its text, with 8 px on either side. The stock text takes what is left of
    // the width: with an 80 px chip, 606 - 80 - 12 = 514 px.
    const qreal chipWidth = QFontMetricsF(small).horizontalAdvance(price) + 16;
    const QRectF chip(left, card.top() + 36, chipWidth, 22);
    QPainterPath chipPath;
    chipPath.addRoundedRect(chip, 8, 8);
    p->fillPath(chipPath, s.secondaryContainer);
    p->setPen(s.onSecondaryContainer);
    p->drawText(chip, Qt::AlignCenter, price);
    p->setPen(AppTheme::withOpacity(QColor(0xFF1C1C1C), 0.7));
    p->drawText(QRectF(chip.right() + 12, chip.top(), width - chipWidth - 12, chip.height()),
                Qt::AlignLeft | Qt::AlignVCenter, index.data(StockPickerModel::StockRole).toString());
    p->restore();
  }
};

}  // namespace

// --- dialog --------------------------------------------------------------------------------

StockableSelectionDialog::StockableSelectionDialog(qint64 entityId, QList<qint64> alreadyAddedIds, QWidget* parent,
                                                   RelationsService* service)
    : RoundedDialog(QSize(700, 600), parent) {
  setObjectName(u"StockableSelectionDialog"_s);
  m_state = new StockPickerState(service ? service : RelationsService::of(parent), entityId, std::move(alreadyAddedIds),
                                 this);
  m_model = new StockPickerModel(m_state, this);
  const auto& theme = AppTheme::current(this);
  const auto& s = theme.scheme;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(0);
  layout->addWidget(dialogHeader(this, &m_title));
  const SearchRow search = searchRow(this, u"Pesquisar..."_s, widgets::AppButton::Variant::Filled, 8);
  m_search = search.search;
  m_new = search.create;
  layout->addLayout(search.row);

  // refresh() picks pages by number, so the order of adding matters: 0 is the spinner, 1 the
  // message, 2 the list.
  m_body = new QStackedWidget(this);
  auto* loading = new QWidget(m_body);
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addWidget(new widgets::Spinner(loading, 28), 0, Qt::AlignCenter);
  m_body->addWidget(loading);
  m_empty = new QLabel(u"Nenhum item encontrado."_s, m_body);
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setFont(theme.text->bodyMedium.font());
  m_empty->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name(QColor::HexArgb)));
  m_body->addWidget(m_empty);
  m_list = pickerList(m_body, m_model, new StockRowDelegate);
  m_body->addWidget(m_list);
  layout->addWidget(m_body, 1);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(20, 10, 16, 12);
  m_footer = new QLabel(this);
  QFont bold = theme.text->labelLarge.font();
  bold.setWeight(QFont::Bold);
  m_footer->setFont(bold);
  m_footer->setStyleSheet(u"color: %1;"_s.arg(s.primary.name(QColor::HexArgb)));
  footer->addWidget(m_footer);
  footer->addStretch();
  // The only place that sets m_result, and it must do so before accept() closes the dialog.
  // Accepting with nothing ticked gives an empty list, while closing otherwise leaves no result at
  // all.
  m_add = addFooterActions(this, footer, u"Adicionar"_s, [this] {
    m_result = m_state->selected();
    accept();
  });
  layout->addLayout(footer);

  connect(m_search, &QLineEdit::textChanged, m_state, &StockPickerState::setSearch);
  connect(m_state, &StockPickerState::changed, this, &StockableSelectionDialog::refresh);
  // A row is ticked by a click, Return, Space or a reader's press or toggle alike.
  widgets::makeRowsActivatable(m_list, [this](const QModelIndex& index) { activateRow(index.row()); });
  widgets::setRowsChosenBy(m_list, StockPickerModel::TickedRole, false);
  connect(m_new, &QAbstractButton::clicked, this, [this] { createNewInstance(); });
  refresh();
  m_search->setFocus();
  // Comes last because load() runs at once up to its first wait and emits changed on the way,
  // which needs the pages and the connection in place. The task is not awaited; its outcome
  // arrives through changed.
  m_state->load();
}

// Loading wins over everything, then an error or an empty list, then the rows. The error is tested
// as well as the list because a failed reload leaves the earlier records in place.
void StockableSelectionDialog::refresh() {
  m_title->setText(m_state->title());
  m_footer->setText(m_state->footerText());
  if (m_state->isLoading()) m_body->setCurrentIndex(0);
  else m_body->setCurrentIndex(m_state->filtered().isEmpty() || m_state->loadError() ? 1 : 2);
  // A failed read says so where the list would be, never "nothing found".
  m_empty->setText(m_state->loadError().value_or(u"Nenhum item encontrado."_s));
}

void StockableSelectionDialog::activateRow(int row) {
  if (row < 0 || row >= m_state->filtered().size()) return;
  m_state->toggle(m_state->filtered().at(row).id);
  // The list is read again on the change: the keyboard stays on the row it ticked.
  if (row < m_model->rowCount()) m_list->setCurrentIndex(m_model->index(row, 0));
}

// Does nothing until the type has been read. After the editor returns an id, the list is reloaded
// without the spinner and the new record ticked, provided the reload brought it in; a cancelled
// editor changes nothing.
QCoro::Task<void> StockableSelectionDialog::createNewInstance() {
  if (!m_state->entity()) co_return;
  QPointer<StockableSelectionDialog> self(this);
  RecordEditorDialogOptions options;
  options.size = QSize(800, 600);
  // A copy, since the state can replace its entity while the editor is open.
  const auto type = *m_state->entity();
  const std::optional<qint64> id = co_await openRecordEditorDialog(this, type, options);
  if (!self || !id) co_return;
  co_await m_state->load(false);
  if (!self) co_return;
  if (m_state->hasRecord(*id)) m_state->select(*id);
}

// No service is passed on, so the dialog looks one up from its parent.
QCoro::Task<std::optional<QList<StockPickRecord>>> StockableSelectionDialog::pick(QWidget* parent, qint64 entityId,
                                                                                  QList<qint64> alreadyAddedIds) {
  const auto opened = new StockableSelectionDialog(entityId, std::move(alreadyAddedIds), parent);
  co_return co_await runDialog<StockableSelectionDialog, QList<StockPickRecord>>(opened,
                                                                                 &StockableSelectionDialog::result);
}

}  // namespace brivanta::relations
