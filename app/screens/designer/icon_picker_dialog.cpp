/*
 * Lets the user pick an icon by name from a searchable grid split into category chips. Typing or
 * clicking a chip changes IconPickerState, which refilters at once through filterIcons();
 * refresh() then copies the result into the model, the chips, the empty notice and the count. The
 * grid's delegate reads the name and glyph back through two custom item roles, and a click hands
 * the name to choose(), which closes the dialog. Changes made directly through state() do not
 * redraw anything, because only the dialog's own handlers call refresh().
 */
#include "screens/designer/icon_picker_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "screens/designer/dialog_parts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "theme/icons.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/themed_text.h"
#include "widgets/toggles.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;

// Serves both as the first chip's caption and as the value filterIcons() compares against, so "no
// category filter" depends on this one string.
const QString IconPickerState::kAll = u"Todos"_s;

// An unknown category leaves `allowed` empty and so yields no icons, while an empty search text is
// contained in every name and filters nothing out.
QList<std::pair<QString, char32_t>> filterIcons(const QString& category, const QString& search) {
  const QString needle = search.toLower();
  QStringList allowed;
  const bool all = category == IconPickerState::kAll;
  if (!all)
    for (const auto& [group, members] : theme::IconMap::pickerGroups())
      if (group == category) allowed = members;
  QList<std::pair<QString, char32_t>> out;
  for (const auto& entry : theme::IconMap::fullIconMap())
    if ((all || allowed.contains(entry.first)) && entry.first.toLower().contains(needle)) out.append(entry);
  return out;
}

// The dialog makes one chip per entry and later finds the checked one by comparing texts, so these
// strings must reach the chips unchanged.
QStringList IconPickerState::categories() {
  QStringList out{kAll};
  for (const auto& group : theme::IconMap::pickerGroups()) out << group.first;
  return out;
}

// Refilters right away, so filteredIcons() agrees with the category and the search text as soon as
// this returns.
void IconPickerState::setCategory(const QString& category) {
  m_category = category;
  filter();
}

void IconPickerState::setSearch(const QString& search) {
  m_search = search;
  filter();
}

namespace {

// Custom roles start above Qt::UserRole to stay clear of Qt's own. The name role keeps the raw
// table name, which is what choose() must return, not the spaced form shown in the tooltip.
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kGlyphRole = Qt::UserRole + 2;
constexpr char32_t kSearchOffGlyph = theme::icons::kSearch;

// A square cell per icon; the current name is filled in the primary colour.
class IconCellDelegate : public QStyledItemDelegate {
 public:
  // The parent should be a widget: paint() casts it to QWidget to look up the theme.
  IconCellDelegate(QString current, QObject* parent) : QStyledItemDelegate(parent), m_current(std::move(current)) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(48, 48); }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& t = AppTheme::current(qobject_cast<QWidget*>(parent()));
    const bool current = index.data(kNameRole).toString() == m_current;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Three pixels off each side leave a six-pixel gap between neighbouring squares; a 48-pixel
    // rect gives a 42-pixel square.
    const QRectF cell = QRectF(option.rect).adjusted(3, 3, -3, -3);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (current) {
      p->setPen(Qt::NoPen);
      p->setBrush(t.scheme.primary);
    } else {
      p->setPen(QPen(t.scheme.outlineVariant, 1));
      p->setBrush(hovered ? t.components.hover : AppTheme::withOpacity(t.scheme.onSurface, 0.03));
    }
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it draws sharp and
    // stays within the cell.
    p->drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    theme::paintIcon(*p, cell, static_cast<char32_t>(index.data(kGlyphRole).toUInt()),
                     current ? t.scheme.onPrimary : t.scheme.onSurface, 22);
    p->restore();
  }

 private:
  QString m_current;
};

}  // namespace

// Builds the widgets from top to bottom and calls refresh() only at the end, since refresh() uses
// the chips, model, grid, empty notice and footer together.
IconPickerDialog::IconPickerDialog(const QString& currentIconName, QWidget* parent)
    : AppDialog(QString(), parent), m_current(currentIconName) {
  setObjectName(u"iconPickerDialog"_s);
  setPreferredWidth(560);
  // The body has its own title row with a close button, so the dialog's built-in title is hidden.
  hideDialogTitle(this);
  const auto& s = AppTheme::current(parent).scheme;
  const auto& text = AppTheme::textTheme();

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->addWidget(widgets::themedLabel(u"Selecionar Ícone"_s, text.titleLarge.withWeight(700), body), 1);
  auto* close = new widgets::IconButton(theme::icons::kClose, body);
  close->setObjectName(u"closeDialog"_s);
  close->setToolTip(u"Fechar"_s);
  // Ends with the same result as the cancel button, leaving the chosen name empty.
  connect(close, &QAbstractButton::clicked, this, [this] { done(0); });
  header->addWidget(close);
  column->addLayout(header);

  m_search = new widgets::InputField(u"Buscar ícone..."_s, body);
  m_search->setObjectName(u"iconSearch"_s);
  m_search->setLeadingIcon(theme::icons::kSearch);
  connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
    m_state.setSearch(t);
    refresh();
  });
  column->addWidget(m_search);

  auto* strip = m_strip = new QScrollArea(body);
  strip->setFrameShape(QFrame::NoFrame);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setWidgetResizable(true);
  strip->setFixedHeight(48);
  // Created without a parent because setWidget() below makes the scroll area its owner.
  auto* chips = new QWidget;
  auto* chipRow = new QHBoxLayout(chips);
  chipRow->setContentsMargins(0, 4, 0, 4);
  chipRow->setSpacing(6);
  for (const QString& category : IconPickerState::categories()) {
    auto* chip = new widgets::Chip(category, chips);
    chip->setObjectName(u"categoryChip"_s);
    chip->setCheckable(true);
    // Captures the category by value, as the loop variable is gone by the time of a click.
    // Clicking the checked chip would toggle it off, but the refresh() inside setCategory() checks
    // it again.
    connect(chip, &QAbstractButton::clicked, this, [this, category] { setCategory(category); });
    chipRow->addWidget(chip);
    m_chips.append(chip);
  }
  chipRow->addStretch(1);
  strip->setWidget(chips);
  strip->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
  column->addWidget(strip);

  m_model = new QStandardItemModel(this);
  m_grid = new QListView(body);
  m_grid->setObjectName(u"iconGrid"_s);
  m_grid->setViewMode(QListView::IconMode);
  m_grid->setMovement(QListView::Static);
  m_grid->setResizeMode(QListView::Adjust);
  m_grid->setUniformItemSizes(true);
  m_grid->setSelectionMode(QAbstractItemView::NoSelection);
  m_grid->setFrameShape(QFrame::NoFrame);
  m_grid->setMouseTracking(true);
  m_grid->setModel(m_model);
  // The delegate gets its own copy of the current name, so the highlighted cell is fixed for the
  // dialog's lifetime.
  m_grid->setItemDelegate(new IconCellDelegate(m_current, m_grid));
  m_grid->setMinimumHeight(300);
  m_grid->setStyleSheet(u"QListView { background: transparent; }"_s);
  m_grid->viewport()->installEventFilter(this);
  connect(m_grid, &QListView::clicked, this, [this](const QModelIndex& i) { choose(i.data(kNameRole).toString()); });
  column->addWidget(m_grid, 1);

  m_empty = new QWidget(body);
  m_empty->setObjectName(u"iconsEmpty"_s);
  auto* emptyColumn = new QVBoxLayout(m_empty);
  auto* emptyIcon = theme::decorativeIcon(kSearchOffGlyph, 40, m_empty);
  emptyIcon->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name()));
  emptyColumn->addWidget(emptyIcon);
  auto* emptyText = widgets::themedLabel(u"Nenhum ícone encontrado"_s, text.bodyMedium, m_empty, s.onSurfaceVariant);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyText);
  // Same minimum height and stretch as the grid, so swapping one for the other keeps the layout
  // steady.
  m_empty->setMinimumHeight(300);
  column->addWidget(m_empty, 1);

  auto* footer = new QHBoxLayout;
  auto* info = theme::decorativeIcon(theme::icons::kInfo, 16, body);
  info->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name()));
  footer->addWidget(info);
  m_footer = widgets::themedLabel(QString(), text.bodySmall, body, s.onSurfaceVariant);
  m_footer->setObjectName(u"iconCount"_s);
  footer->addWidget(m_footer, 1);
  column->addLayout(footer);
  setBody(body);
  addAction(u"Cancelar"_s, 0);
  refresh();
  // Queued so that the field takes focus from the event loop, after construction has finished.
  QMetaObject::invokeMethod(m_search->lineEdit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

QString IconPickerDialog::footerText() const { return m_footer->text(); }

void IconPickerDialog::setCategory(const QString& category) {
  m_state.setCategory(category);
  refresh();
}

// The name is stored before done(), so whoever reacts to the dialog finishing can already read it.
// The name is not checked against the table.
void IconPickerDialog::choose(const QString& name) {
  m_chosen = name;
  done(1);
}

// Brings every widget in line with the state. setChecked() does not emit clicked, so updating the
// chips cannot lead back into setCategory().
void IconPickerDialog::refresh() {
  for (widgets::Chip* chip : m_chips) {
    chip->setChecked(chip->text() == m_state.category());
    if (chip->isChecked() && m_strip) m_strip->ensureWidgetVisible(chip);
  }
  // The rows are rebuilt from scratch, so model indexes held from before this call are no longer
  // valid.
  m_model->clear();
  for (const auto& [name, glyph] : m_state.filteredIcons()) {
    auto* item = new QStandardItem;
    item->setData(name, kNameRole);
    item->setData(static_cast<uint>(glyph), kGlyphRole);
    // Works on a copy because replace() edits in place; a name like "arrow_back" reads as "arrow
    // back".
    item->setToolTip(QString(name).replace(u'_', u' '));
    item->setAccessibleText(QString(name).replace(u'_', u' '));
    m_model->appendRow(item);
  }
  const bool empty = m_state.filteredIcons().isEmpty();
  m_grid->setVisible(!empty);
  m_empty->setVisible(empty);
  m_footer->setText(QString::number(m_state.filteredIcons().size()) + u" ícones"_s);
}

void IconPickerDialog::resizeEvent(QResizeEvent* event) {
  AppDialog::resizeEvent(event);
  fitCells();
}

bool IconPickerDialog::eventFilter(QObject* watched, QEvent* event) {
  // The grid's own width changes too when its scroll bar comes or goes.
  if (watched == m_grid->viewport() && event->type() == QEvent::Resize) fitCells();
  return AppDialog::eventFilter(watched, event);
}

// Runs from the event loop, when pending layout has settled, and is dropped if the dialog is
// destroyed first.
void IconPickerDialog::fitCells() {
  // Eight cells to a row, once the grid has its width.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Four pixels are held back so that rounding does not push the eighth cell to the next
        // row: a 524-pixel viewport gives 65. At 300 pixels the division gives 37, the floor of 40
        // applies, and fewer than eight fit.
        const int cell = std::max(40, (m_grid->viewport()->width() - 4) / 8);
        // Setting the grid size can show or hide the scroll bar, which resizes the viewport and
        // calls fitCells() again; skipping an unchanged size lets that cycle end.
        if (m_grid->gridSize().width() != cell) m_grid->setGridSize(QSize(cell, cell));
      },
      Qt::QueuedConnection);
}

}  // namespace brivanta::screens
