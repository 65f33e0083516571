/*
 * Draws the record list: a flat model, a delegate that paints each record as a card, the list view
 * itself, and a strip with two tabs for open and finalized records. Model, delegate and tabs keep
 * no records of their own but read the shared screen state, the model and delegate by row in its
 * filtered list. The model and the tabs do keep counts, so refresh() and recount() have to run
 * after the state's lists change. The delegate measures a card in sizeHint() and draws it in
 * paint(), and the two must add up the same rows. A document's title starts as its bare label, and
 * a coroutine can build the label with the client's name.
 */
#include "screens/record_editor/record_list_view.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "screens/record_editor/record_image_field.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "screens/record_editor/record_list_logic.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/record_image_cache.h"
#include "services/records/signed_url_cache.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "widgets/accessibility.h"
#include "widgets/spinner.h"

namespace brivanta::record_editor {

using theme::AppTheme;

namespace {

constexpr int kGap = 8;
constexpr int kPad = 12;
constexpr int kChipHeight = 22;
constexpr int kLineHeight = 18;
constexpr int kThumb = 80;

// Both sizeHint() and paint() ask this, so the height reserved and the chip drawn agree. A true
// result also means stockInfo holds a value, which paint() relies on when it dereferences it.
bool showsStockBadge(const RecordInstanceScreenState& state, const EntityInstance& r) {
  return state.args().recordType->hasStock && !state.args().recordType->isService && r.stockInfo.has_value();
}

// Draws a rounded chip with an optional leading glyph and text, and gives its width.
int paintChip(QPainter& p, QPointF at, const QString& text, const QColor& fill, const QColor& fg, char32_t glyph = 0) {
  QFont font = AppTheme::textTheme().labelSmall.withWeight(700).font();
  const int glyphWidth = glyph ? 18 : 0;
  // 8 px of padding on each side, plus 18 for a glyph: a text 40 px wide gives a chip of 56, or 74
  // with a glyph. The caller uses this width to place the next chip.
  const int width = QFontMetrics(font).horizontalAdvance(text) + 16 + glyphWidth;
  const QRectF box(at, QSizeF(width, kChipHeight - 4));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, 9, 9);
  if (glyph) theme::paintIcon(p, QRectF(box.left() + 6, box.top(), 14, box.height()), glyph, fg, 14);
  p.setPen(fg);
  p.setFont(font);
  // The text is centred in what remains right of the glyph, not in the whole chip.
  p.drawText(box.adjusted(glyphWidth, 0, 0, 0), Qt::AlignCenter, text);
  return width;
}

// The cover of a card, cut to the square; a spinner while it comes, the broken-image glyph
// when it cannot.
void paintThumbnail(QPainter& p, const QRectF& box, const QString& path, const theme::ColorScheme& scheme) {
  RecordImageCache& pictures = RecordImageCache::instance();
  QPainterPath clip;
  clip.addRoundedRect(box, 10, 10);
  // The clip set below would also cut off the title and chips drawn later, so it has to end with
  // the matching restore().
  p.save();
  p.setClipPath(clip);
  p.fillRect(box, scheme.surfaceContainerHigh);
  if (const auto image = pictures.cached(path)) {
    // Scales the picture to fill the square and lets the clip cut the excess: 200x100 in an 80 px
    // box becomes 160x80, centred, losing 40 px on the left and on the right.
    const QSizeF cover = QSizeF(image->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(box.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), *image);
  } else if (pictures.failed(path)) {
    theme::paintIcon(p, box, image_glyphs::kBroken, scheme.onSurfaceVariant, 28);
  } else {
    // Reached on each repaint while the picture is neither cached nor failed, so one path can be
    // requested several times.
    pictures.request(path, SignedUrlCache::instance());
    widgets::Spinner::paintArc(p, QRectF(box.center() - QPointF(9, 9), QSizeF(18, 18)), scheme.primary, 2, 0.25);
  }
  p.restore();
}

}  // namespace

namespace {

QString withClient(const QString& label, const QString& client) {
  return client.isEmpty() ? label : label + QStringLiteral(" — ") + client;
}

void logClientNameFailure(const AppError& e) {
  qWarning().noquote() << QStringLiteral("Erro ao obter nome do cliente no documento: ") + errorText(e);
}

// The parameters are taken by value because the coroutine may resume after its caller has
// returned, when references could dangle. Without a service or a client id above 0 it ends at once
// with the bare label. An AppError is logged and leaves the name empty, which gives the same
// label; other exceptions reach whoever awaits the task.
QCoro::Task<QString> labelWithClient(std::shared_ptr<RecordEditorService> service, QString label, qint64 client) {
  if (client <= 0 || !service) co_return label;
  QList<qint64> ids;
  ids << client;
  QString name;
  try {
    const QHash<qint64, QString> names = co_await service->readClientNames(ids);
    name = names.value(client);
  } catch (const AppError& e) {
    // A label in a list: it shows without the client's name.
    logClientNameFailure(e);
  }
  co_return withClient(label, name);
}

}  // namespace

// Not a coroutine itself: it reads info and record before it returns the task, so both references
// need to live only for the call. A record without a client gets id 0, which labelWithClient()
// answers with the bare label.
QCoro::Task<QString> documentDisplayName(std::shared_ptr<RecordEditorService> service, const RecordTypeInfo& info,
                                         const EntityInstance& record) {
  const QHash<qint64, qint64> clients = clientIdsOf(info, {record});
  return labelWithClient(std::move(service), editorDocumentLabel(info.type.sigla, record.documentNumber),
                         clients.value(record.id, 0));
}

RecordListModel::RecordListModel(RecordInstanceScreenState* state, QObject* parent)
    : QAbstractListModel(parent), m_state(state) {
  refresh();
}

// Reports the count taken by the last refresh(), not the live size, because a view must not see
// the number of rows change outside a reset.
int RecordListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  // Checked against the live list, which may have become shorter since the last refresh().
  if (!m_state || !index.isValid() || index.row() >= m_state->list()->filteredInstances().size()) return {};
  const EntityInstance& r = m_state->list()->filteredInstances().at(index.row());
  if (role == Qt::DisplayRole) return m_state->list()->documentDisplayNames().value(r.id);
  // What a screen reader reads of a card: the title it shows, then its tag and state.
  if (role == Qt::AccessibleTextRole) {
    // The same choice of title as in paint(), but a missing name does not call onTitleMiss here.
    const auto known = m_state->list()->documentDisplayNames().constFind(r.id);
    QString title = known != m_state->list()->documentDisplayNames().cend() ? *known
                    : m_state->info().isDocument() ? editorDocumentLabel(m_state->info().type.sigla, r.documentNumber)
                                                   : ownDisplayName(m_state->info(), r);
    if (title.trimmed().isEmpty()) title = QStringLiteral("Registro sem título");
    if (r.tag) title += QStringLiteral(", ") + r.tag->name;
    if (r.isFinalized) title += QStringLiteral(", finalizado");
    return title;
  }
  if (role == Qt::UserRole) return QVariant::fromValue(r.id);
  return {};
}

// The count has to change between the begin and end calls. A reset also makes attached views drop
// their current index.
void RecordListModel::refresh() {
  beginResetModel();
  m_rows = m_state ? static_cast<int>(m_state->list()->filteredInstances().size()) : 0;
  endResetModel();
}

RecordCardDelegate::RecordCardDelegate(RecordInstanceScreenState* state, QObject* parent)
    : QStyledItemDelegate(parent), m_state(state) {}

QSize RecordCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  int height = kPad * 2 + 22 + kLineHeight;
  if (m_state && index.row() < m_state->list()->filteredInstances().size()) {
    const EntityInstance& r = m_state->list()->filteredInstances().at(index.row());
    if (r.tag || showsStockBadge(*m_state, r)) height += kChipHeight + 4;
    if (m_state->list()->instanceWorkflowExecutionIds().value(r.id)) height += kLineHeight;
    if (r.isFinalized) height += kLineHeight;
    // A thumbnail sets a minimum of 80 + 24 = 104 px: a plain card grows from 64 to 104, while one
    // of 126 stays as it is.
    if (m_state->list()->instanceThumbnailPaths().contains(r.id)) height = qMax(height, kThumb + 2 * kPad);
  }
  // Cards span the viewport; the view never scrolls sideways.
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  return QSize(view ? view->viewport()->width() : option.rect.width(), height + kGap);
}

void RecordCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!m_state || index.row() >= m_state->list()->filteredInstances().size()) return;
  const EntityInstance& r = m_state->list()->filteredInstances().at(index.row());
  const auto& scheme = AppTheme::current(option.widget).scheme;
  const auto& text = AppTheme::textTheme();
  // Selection comes from the screen state, not from option.state, since the list widget never
  // updates its selection model.
  const bool selected = m_state->selectedInstance() && m_state->selectedInstance()->id == r.id;

  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The bottom kGap pixels of the item stay unpainted and form the space between cards.
  const QRectF card = QRectF(option.rect).adjusted(2, 1, -2, -kGap);
  if (selected) {
    p.setPen(QPen(scheme.primary, 2));
    p.setBrush(scheme.inverseSurface);
  } else {
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.setBrush(scheme.surface);
  }
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  if (option.state & QStyle::State_HasFocus) {
    // The card Enter or Space would open, while the list has the keyboard.
    p.setPen(QPen(scheme.primary, 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(3, 3, -3, -3), 11, 11);
  }
  // A selected card is filled with inverseSurface, so its text takes the surface colour to stay
  // readable.
  const QColor fg = selected ? scheme.surface : scheme.onSurface;
  const QColor muted = selected ? AppTheme::withOpacity(scheme.surface, 0.75) : scheme.onSurfaceVariant;

  qreal left = card.left() + kPad + 2;
  // Leaves 14 px free on both sides: a card 300 px wide has 272 for text, or 182 beside a
  // thumbnail, which takes 80 plus a gap of 10.
  qreal width = card.width() - 2 * kPad - 4;
  qreal y = card.top() + kPad;
  const QString thumbnail = m_state->list()->instanceThumbnailPaths().value(r.id);
  if (!thumbnail.isEmpty()) {
    paintThumbnail(p, QRectF(left - 2, card.top() + kPad, kThumb, kThumb), thumbnail, scheme);
    left += kThumb + 10;
    width -= kThumb + 10;
  }
  QFont titleFont = text.titleSmall.withWeight(600).font();
  p.setFont(titleFont);
  p.setPen(fg);
  const auto known = m_state->list()->documentDisplayNames().constFind(r.id);
  QString titleText;
  if (known != m_state->list()->documentDisplayNames().cend()) {
    titleText = *known;
  } else if (m_state->info().isDocument()) {
    // The bare label until the client is read.
    titleText = editorDocumentLabel(m_state->info().type.sigla, r.documentNumber);
    // Runs inside painting, and again on each repaint until the name is in documentDisplayNames(),
    // so the handler has to cope with repeated calls for one record.
    if (onTitleMiss) onTitleMiss(r);
  } else {
    titleText = ownDisplayName(m_state->info(), r);
  }
  const QString title = QFontMetrics(titleFont).elidedText(titleText, Qt::ElideRight, static_cast<int>(width));
  p.drawText(QRectF(left, y, width, 22), Qt::AlignLeft | Qt::AlignVCenter, title);
  y += 22;
  p.setFont(text.bodySmall.font());
  p.setPen(muted);
  p.drawText(QRectF(left, y, width, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
             r.createdAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
  y += kLineHeight;

  const bool badge = showsStockBadge(*m_state, r);
  if (r.tag || badge) {
    // These 4 px and the kChipHeight below make up the 26 that sizeHint() reserves for the chip
    // row.
    y += 4;
    qreal x = left;
    if (r.tag) {
      const QColor tagColor = r.tag->color();
      // Moves x past the tag chip and a gap of 6; without a tag the stock chip starts at the left
      // edge of the text.
      x += paintChip(p, QPointF(x, y), r.tag->name, tagColor, readableOn(tagColor),
                     theme::IconMap::iconNameToData(r.tag->iconName)) +
           6;
    }
    if (badge) {
      const StockBadge b = stockBadge(*r.stockInfo);
      paintChip(p, QPointF(x, y), b.text, b.color, b.foreground);
    }
    y += kChipHeight;
  }
  // A record without an entry yields an empty value, so the line is skipped, as in sizeHint().
  if (const auto run = m_state->list()->instanceWorkflowExecutionIds().value(r.id)) {
    p.setFont(text.labelSmall.withSize(10).withWeight(600).font());
    p.setPen(selected ? fg : scheme.primary);
    p.drawText(QRectF(left, y, width, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Atendimento #%1").arg(*run));
    y += kLineHeight;
  }
  if (r.isFinalized) {
    p.setFont(text.labelSmall.withSize(10).font());
    p.setPen(muted);
    p.drawText(QRectF(left, y, width, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               r.finalizedAt ? QStringLiteral("Finalizado em ") +
                                   r.finalizedAt->toLocalTime().toString(QStringLiteral("dd/MM/yy"))
                             : QStringLiteral("Finalizado"));
  }
  p.restore();
}

RecordListWidget::RecordListWidget(QWidget* parent) : QListView(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Cards differ in height, so every card is measured: a long list is laid out in batches
  // across event-loop turns, the first cards painted without waiting for the last.
  setLayoutMode(QListView::Batched);
  setBatchSize(200);
}

// Clicks and keys can move the current index but leave the selection model untouched. Code that
// needs the chosen record must ask the screen state.
QItemSelectionModel::SelectionFlags RecordListWidget::selectionCommand(const QModelIndex&, const QEvent*) const {
  return QItemSelectionModel::NoUpdate;
}

// The two child widgets carry the cursor, focus, press handling and accessible names, while the
// strip paints everything in paintEvent(). Index 0 is the active tab and 1 the archived one,
// throughout the class.
ArchiveTabs::ArchiveTabs(RecordInstanceScreenState* state, QWidget* parent) : QWidget(parent), m_state(state) {
  setObjectName(QStringLiteral("archiveTabs"));
  setFixedHeight(40);
  for (int i = 0; i < 2; ++i) {
    auto* tab = new QWidget(this);
    tab->setObjectName(i == 0 ? QStringLiteral("activeTab") : QStringLiteral("archivedTab"));
    tab->setCursor(Qt::PointingHandCursor);
    widgets::makePressable(
        tab, [this, i] { choose(i == 1); }, QAccessible::PageTab);
    // Lets the strip see focus changes of the tabs, which would not repaint it by themselves.
    tab->installEventFilter(this);
    m_tabs[i] = tab;
  }
  // Has to come after the loop, because it writes to both entries of m_tabs.
  recount();
}

// Counts the whole instances() list, not the filtered one, so a search does not change the
// numbers: five records with two finalized give 3 and 2. Without a state both are 0 and the active
// tab is the checked one.
void ArchiveTabs::recount() {
  m_active = 0;
  m_archived = 0;
  if (m_state)
    for (const EntityInstance& r : m_state->list()->instances()) (r.isFinalized ? m_archived : m_active)++;
  const bool archived = m_state && m_state->list()->showArchived();
  m_tabs[0]->setAccessibleName(QStringLiteral("Ativos, %1").arg(m_active));
  m_tabs[1]->setAccessibleName(QStringLiteral("Arquivados, %1").arg(m_archived));
  widgets::setAccessibleChecked(m_tabs[0], !archived);
  widgets::setAccessibleChecked(m_tabs[1], archived);
  update();
}

// Needs no recount: the counts depend on isFinalized, not on which tab is shown.
void ArchiveTabs::choose(bool archived) {
  if (!m_state) return;
  m_state->list()->setShowArchived(archived);
  widgets::setAccessibleChecked(m_tabs[0], !archived);
  widgets::setAccessibleChecked(m_tabs[1], archived);
  update();
}

void ArchiveTabs::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int half = width() / 2;
  m_tabs[0]->setGeometry(0, 0, half, height());
  // The second tab takes the remainder, so an odd width leaves no uncovered column: 301 splits
  // into 150 and 151.
  m_tabs[1]->setGeometry(half, 0, width() - half, height());
}

bool ArchiveTabs::eventFilter(QObject* watched, QEvent* event) {
  // The strip draws the focus of its tabs.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
  // The base class returns false, so the tab still receives the event.
  return QWidget::eventFilter(watched, event);
}

void ArchiveTabs::paintEvent(QPaintEvent*) {
  if (!m_state) return;
  const auto& scheme = AppTheme::current(this).scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF strip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(scheme.surfaceContainerHigh);
  p.drawRoundedRect(strip, 12, 12);
  const bool archived = m_state->list()->showArchived();
  for (int i = 0; i < 2; ++i) {
    // True for tab 1 when the archive is shown and for tab 0 when it is not, so exactly one tab is
    // drawn as selected.
    const bool isSelected = (i == 1) == archived;
    // Worked out from the strip, inset by 3 px, not from the child widgets. At a width of 301 the
    // strip is 300 wide and each tab 147, the second starting at 150.5, close to the children's
    // border at 150.
    const QRectF tab(strip.left() + 3 + i * (strip.width() - 6) / 2, strip.top() + 3, (strip.width() - 6) / 2,
                     strip.height() - 6);
    if (isSelected) {
      p.setPen(QPen(AppTheme::withOpacity(scheme.shadow, 0.12), 1));
      p.setBrush(scheme.surface);
      p.drawRoundedRect(tab, 10, 10);
    }
    if (m_tabs[i]->hasFocus()) {
      p.setPen(QPen(scheme.primary, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(tab.adjusted(1, 1, -1, -1), 9, 9);
    }
    const QString label = i == 0 ? QStringLiteral("Ativos") : QStringLiteral("Arquivados");
    const QString count = QString::number(i == 0 ? m_active : m_archived);
    QFont labelFont = AppTheme::textTheme().labelMedium.withSize(12).withWeight(isSelected ? 700 : 500).font();
    QFont countFont = AppTheme::textTheme().labelSmall.withSize(10).withWeight(700).font();
    const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(label);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count) + 12;
    const int iconWidth = i == 1 ? 18 : 0;
    // Centres icon, label, gap and count badge as one group: with a label of 40 and a badge of 20,
    // the first tab's group is 66 wide and starts 33 px left of the middle.
    qreal x = tab.center().x() - (iconWidth + labelWidth + 6 + countWidth) / 2.0;
    const QColor fg = isSelected ? scheme.onSurface : scheme.onSurfaceVariant;
    if (i == 1) {
      theme::paintIcon(p, QRectF(x, tab.top(), 16, tab.height()), theme::icons::kCheckCircle, fg, 14);
      x += iconWidth;
    }
    p.setFont(labelFont);
    p.setPen(fg);
    p.drawText(QRectF(x, tab.top(), labelWidth + 1, tab.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    x += labelWidth + 6;
    const QRectF badge(x, tab.center().y() - 9, countWidth, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(isSelected ? scheme.primary : scheme.outlineVariant);
    p.drawRoundedRect(badge, 9, 9);
    p.setFont(countFont);
    p.setPen(isSelected ? scheme.onPrimary : scheme.onSurface);
    p.drawText(badge, Qt::AlignCenter, count);
  }
}

void ArchiveTabs::mousePressEvent(QMouseEvent* event) {
  if (!m_state) return;
  // Handles presses that reach the strip itself. A press exactly in the middle counts as the
  // archived tab: at a width of 300, x = 150 chooses it and 149 does not.
  choose(event->position().x() >= width() / 2.0);
}

}  // namespace brivanta::record_editor
