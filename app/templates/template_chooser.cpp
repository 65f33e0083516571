/*
 * Shows a searchable list of templates and the detail of one of them, side by side or stacked when
 * there is little width. TemplateChooserState decides which templates match and which one counts
 * as chosen; refresh() copies that into the list model, and rebuildDetail() builds the detail pane
 * anew from it. A tap changes nothing here: it goes out through the callback, and the mark and the
 * detail move only when the host answers with setSelected(). Colours are fixed when a label is
 * built, so a palette change runs restyle(), which goes through both paths again.
 */
#include "templates/template_chooser.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyledItemDelegate>

#include "services/templates/official_templates.h"
#include "templates/template_look.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"

using namespace Qt::StringLiterals;

namespace brivanta::templates {

using theme::AppTheme;
using theme::ThemeData;

// --- state -------------------------------------------------------------------------------------

QList<WorkspaceTemplate> TemplateChooserState::filtered() const {
  // Trimmed and lower-cased once, so " Loja " finds "loja" in either text. A query of spaces alone
  // counts as empty and gives the whole catalogue, the same rule that showsClear() follows.
  const QString needle = m_query.trimmed().toLower();
  if (needle.isEmpty()) return m_catalogue;
  QList<WorkspaceTemplate> out;
  for (const WorkspaceTemplate& t : m_catalogue)
    if (t.name.toLower().contains(needle) || t.description.toLower().contains(needle)) out.append(t);
  return out;
}

// "Nothing selected" and "the blank template is selected" are one state: with no selection the
// blank row is the marked one. Other templates are compared by id, so a copy of the same template
// still matches.
bool TemplateChooserState::isSelected(const WorkspaceTemplate& t) const {
  if (t.isBlank()) return !m_selected;
  return m_selected && m_selected->id == t.id;
}

std::optional<WorkspaceTemplate> TemplateChooserState::detailTemplate() const {
  if (m_selected) return m_selected;
  // The search runs over the whole catalogue, not the filtered list, so typing a query never
  // changes which detail is shown. Without a blank template in the catalogue the result is empty
  // and rebuildDetail() hides the pane.
  for (const WorkspaceTemplate& t : m_catalogue)
    if (t.isBlank()) return t;
  return std::nullopt;
}

// The reverse of isSelected(): a tap on the blank row becomes an empty optional, which marks that
// same row once the host passes it back.
std::optional<WorkspaceTemplate> TemplateChooserState::reported(const WorkspaceTemplate& t) {
  if (t.isBlank()) return std::nullopt;
  return t;
}

// --- list ---------------------------------------------------------------------------------------

void TemplateListModel::reset(QList<WorkspaceTemplate> items, std::function<bool(const WorkspaceTemplate&)> isSelected) {
  beginResetModel();
  m_items = std::move(items);
  m_selected.clear();
  // The flags are worked out once per reset and kept by row, parallel to m_items, so data() can
  // use the same row for both lists. A changed selection therefore shows only after another reset.
  for (const WorkspaceTemplate& t : m_items) m_selected.append(isSelected(t));
  endResetModel();
}

QVariant TemplateListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_items.size()) return {};
  const WorkspaceTemplate& t = m_items.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return t.name;
    case SelectedRole:
      return m_selected.at(index.row());
    case Qt::AccessibleDescriptionRole:
      // The choice is painted only: a screen reader hears it on the row.
      return m_selected.at(index.row()) ? u"Selecionado"_s : QVariant();
    case IconRole:
      // Carried as a plain unsigned number so that it fits a QVariant; the delegate turns it back
      // into a char32_t.
      return uint(t.icon);
    default:
      return {};
  }
}

namespace {

// Shared by the delegate and the narrow layout, which sizes the list from it: 5 rows give 5 * 44 +
// 4 = 224. Rows of another height would break that sum.
constexpr int kRowHeight = 44;

// Paints a row from the model's roles rather than from the view's selection, which is switched
// off. The tint for the chosen row wins over the hover fill, while the focus ring is drawn on top
// of either.
class TemplateItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), kRowHeight);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const ThemeData& theme = AppTheme::current(option.widget);
    const auto& s = theme.scheme;
    const bool selected = index.data(TemplateListModel::SelectedRole).toBool();
    // Two pixels off the top and the bottom make a 40 pixel tile in the 44 pixel row, with a gap
    // of 4 between neighbours.
    const QRect r = option.rect.adjusted(0, 2, 0, -2);
    // The view uses the same painter for the other rows, so pen, brush, font and render hint must
    // be put back by the restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (selected) {
      p->setPen(Qt::NoPen);
      p->setBrush(AppTheme::withOpacity(s.primaryContainer, 0.35));
      p->drawRoundedRect(r, 8, 8);
      p->setBrush(s.primary);
      p->drawRect(QRect(r.left(), r.top(), 3, r.height()));
    } else if (option.state & QStyle::State_MouseOver) {
      p->setPen(Qt::NoPen);
      p->setBrush(theme.components.hover);
      p->drawRoundedRect(r, 8, 8);
    }
    // Where the keyboard is: a ring on the row under the cursor while the list has the focus.
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
      p->setPen(QPen(s.primary, 2));
      p->setBrush(Qt::NoBrush);
      // The 2 pixel pen is centred on its path, so moving the path in by 1 keeps the whole stroke
      // inside the tile.
      p->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 8, 8);
    }
    const QColor fg = selected ? s.primary : s.onSurface;
    const QColor iconColour = selected ? s.primary : s.onSurfaceVariant;
    p->setFont(theme::iconFont(20));
    p->setPen(iconColour);
    const QRect iconRect(r.left() + 12, r.top(), 24, r.height());
    p->drawText(iconRect, Qt::AlignCenter, theme::iconText(char32_t(index.data(TemplateListModel::IconRole).toUInt())));
    QFont font = theme.text->bodyMedium.font();
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    p->setFont(font);
    p->setPen(fg);
    // The icon takes 12 to 36 from the left, so text from 46 leaves a gap of 10. A tile 212 wide
    // has 212 - 46 - 8 = 158 for the name, and a longer name is elided to that.
    const QRect textRect = r.adjusted(46, 0, -8, 0);
    p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
    p->restore();
  }
};

// Makes a wrapping label whose colour sits in its own palette, so it doesn't follow a later theme
// change and has to be built again. The default weight of -1 keeps the weight of the text style.
QLabel* label(const QString& text, const theme::TextStyle& style, const QColor& colour, QWidget* parent,
              int weight = -1) {
  auto* l = new QLabel(text, parent);
  QFont f = style.font();
  if (weight > 0) f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  l->setWordWrap(true);
  l->setTextInteractionFlags(Qt::NoTextInteraction);
  return l;
}

QLabel* glyph(char32_t code, int size, const QColor& colour, QWidget* parent) {
  QLabel* l = theme::decorativeIcon(code, size, parent);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  // A fixed width keeps the texts of successive rows aligned whatever the shape of the glyph: size
  // 18 takes 24 pixels, size 36 takes 42.
  l->setFixedWidth(size + 6);
  return l;
}

QLabel* pill(const QString& text, const QColor& background, const QColor& foreground, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = AppTheme::textTheme().labelSmall.font();
  f.setPixelSize(10);
  l->setFont(f);
  l->setContentsMargins(7, 1, 7, 1);
  // The colours are written with their alpha part, so a translucent background stays translucent
  // in the style sheet.
  l->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 8px; }"_s.arg(
      background.name(QColor::HexArgb), foreground.name(QColor::HexArgb)));
  return l;
}

QWidget* sectionLabel(const QString& title, int count, const ThemeData& theme, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 12, 0, 4);
  h->setSpacing(8);
  // Upper-cased by Brazilian Portuguese rules whatever the system's locale is, since the headings
  // are Portuguese: "Páginas incluídas" becomes "PÁGINAS INCLUÍDAS".
  QLabel* t = label(QLocale(QLocale::Portuguese, QLocale::Brazil).toUpper(title), AppTheme::textTheme().labelSmall,
                    theme.scheme.onSurfaceVariant, row, QFont::Bold);
  QFont f = t->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  t->setFont(f);
  // Undoes the wrapping that label() turns on, so the heading stays on one line with its count
  // beside it.
  t->setWordWrap(false);
  h->addWidget(t);
  h->addWidget(pill(QString::number(count), theme.scheme.secondaryContainer, theme.scheme.onSecondaryContainer, row));
  h->addStretch(1);
  return row;
}

// A page of the detail pane: the glyph beside the bold title, over the column the caller fills.
struct DetailPage {
  // Made without a parent: it belongs to nobody until rebuildDetail() gives it to the scroll area
  // or to the outlined box.
  QWidget* box;
  QVBoxLayout* column;
  // Handed back so that the caller can give the title an object name of its own.
  QLabel* title;
};

DetailPage detailPage(const QString& name, int spacing, char32_t icon, const QString& title, const ThemeData& theme) {
  const auto& s = theme.scheme;
  auto* box = new QWidget;
  box->setObjectName(name);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(20, 12, 20, 16);
  col->setSpacing(spacing);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(glyph(icon, 36, s.primary, box));
  QLabel* titleLabel = label(title, AppTheme::textTheme().titleLarge, s.onSurface, box, QFont::Bold);
  head->addWidget(titleLabel, 1);
  col->addLayout(head);
  return {box, col, titleLabel};
}

}  // namespace

// --- widget -------------------------------------------------------------------------------------

TemplateMasterDetailWidget::TemplateMasterDetailWidget(std::optional<WorkspaceTemplate> selected, OnSelected onSelected,
                                                       bool busy, QWidget* parent)
    : QWidget(parent), m_state(kOfficialTemplates()), m_onSelected(std::move(onSelected)), m_busy(busy) {
  setObjectName(u"templateChooser"_s);
  // Goes straight to the state, not through setSelected(), because the widgets that refresh()
  // touches don't exist yet.
  m_state.setSelected(std::move(selected));
  m_row = new QBoxLayout(QBoxLayout::LeftToRight, this);
  m_row->setContentsMargins(0, 0, 0, 0);
  m_row->setSpacing(0);

  m_master = new QWidget(this);
  auto* masterCol = new QVBoxLayout(m_master);
  masterCol->setContentsMargins(0, 0, 8, 0);
  masterCol->setSpacing(8);
  auto* searchBox = new QWidget(m_master);
  auto* searchRow = new QHBoxLayout(searchBox);
  searchRow->setContentsMargins(0, 0, 0, 0);
  searchRow->setSpacing(0);
  m_search = new QLineEdit(searchBox);
  m_search->setObjectName(u"templateSearch"_s);
  m_search->setPlaceholderText(u"Buscar..."_s);
  m_search->setClearButtonEnabled(false);
  m_search->setInputMethodHints(Qt::ImhNoPredictiveText);
  // Added without an icon; restyle() draws it in the theme's colour at the end of the constructor
  // and after each palette change.
  m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
  searchRow->addWidget(m_search, 1);
  m_clear = new widgets::IconButton(theme::icons::kClose, searchBox, 18);
  m_clear->setObjectName(u"templateSearchClear"_s);
  m_clear->setToolTip(u"Limpar"_s);
  m_clear->hide();
  searchRow->addWidget(m_clear);
  masterCol->addWidget(searchBox);

  m_model = new TemplateListModel(this);
  m_list = new QListView(m_master);
  m_list->setObjectName(u"templateList"_s);
  m_list->setAccessibleName(u"Modelos"_s);
  m_list->setModel(m_model);
  // The view doesn't take ownership of its delegate, so the delegate gets the list as its parent.
  m_list->setItemDelegate(new TemplateItemDelegate(m_list));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setMouseTracking(true);
  // The chosen row is painted from SelectedRole, which follows the host. The view's own current
  // index serves only as the keyboard cursor.
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->viewport()->setAutoFillBackground(false);
  m_list->setUniformItemSizes(true);
  masterCol->addWidget(m_list, 1);
  m_empty = new QLabel(u"Nenhum template encontrado"_s, m_master);
  m_empty->setObjectName(u"templateEmpty"_s);
  static_cast<QLabel*>(m_empty)->setAlignment(Qt::AlignCenter);
  // The list and this label have the same stretch and refresh() shows just one of them, so
  // whichever is visible fills the space under the search field.
  masterCol->addWidget(m_empty, 1);
  m_row->addWidget(m_master);

  m_divider = outlinedBox(this, QColor(), AppTheme::current(this).scheme.outlineVariant, 0);
  m_divider->setObjectName(u"templateDivider"_s);
  m_divider->setFixedWidth(1);
  m_row->addWidget(m_divider);

  m_detailScroll = new QScrollArea(this);
  m_detailScroll->setObjectName(u"templateDetail"_s);
  m_detailScroll->setWidgetResizable(true);
  m_detailScroll->setFrameShape(QFrame::NoFrame);
  m_detailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_detailScroll->viewport()->setAutoFillBackground(false);
  m_row->addWidget(m_detailScroll, 1);

  // Filters on each change of the text. The detail isn't rebuilt, as it doesn't depend on the
  // query.
  connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_state.setQuery(text);
    refresh();
  });
  // Clears through the field, so the textChanged handler above updates the state and the list.
  connect(m_clear, &QAbstractButton::clicked, this, [this] { m_search->clear(); });
  widgets::makeRowsActivatable(m_list, [this](const QModelIndex& index) {
    const std::optional<WorkspaceTemplate> picked = TemplateChooserState::reported(m_model->at(index.row()));
    if (m_onSelected) m_onSelected(picked);
  });
  // One template is chosen at a time: a reader hears the rows as radio buttons, the chosen one on.
  widgets::setRowsChosenBy(m_list, TemplateListModel::SelectedRole, true);
  // Must come after setModel(), which gives the view a new selection model; a connection to an
  // earlier one would hear nothing.
  connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { describeCurrent(); });
  // The starting layout is only provisional: resizeEvent() switches it if the real width falls on
  // the other side of 500. It comes after the widgets are built because it sets sizes on nearly
  // all of them.
  applyWidth(width() > 0 ? width() : 760);
  // Fills the model for the first time, through refresh(), and gives the search icon and the
  // divider their colours.
  restyle();
}

void TemplateMasterDetailWidget::setSelected(std::optional<WorkspaceTemplate> selected) {
  // Compared before the state is overwritten. Two empty selections or two equal ids keep the
  // present page, so a host that calls this on every change of its own doesn't reset the detail's
  // scroll position. Equal has_value() results make both ids readable by the time they are
  // compared.
  const bool sameDetail = m_state.selected().has_value() == selected.has_value() &&
                          (!selected || m_state.selected()->id == selected->id);
  m_state.setSelected(std::move(selected));
  refresh();
  if (!sameDetail) rebuildDetail();
}

// The list's description is the template under the cursor and whether it is the chosen one, as
// the cursor moves: never the chosen one's name while another row is read.
void TemplateMasterDetailWidget::describeCurrent() {
  const QModelIndex current = m_list->currentIndex();
  // With no current row, as when the search has filtered out the chosen template, the description
  // is emptied instead of keeping the last one read.
  if (!current.isValid() || current.row() >= m_model->rowCount()) {
    m_list->setAccessibleDescription(QString());
    return;
  }
  const WorkspaceTemplate& t = m_model->at(current.row());
  m_list->setAccessibleDescription((m_state.isSelected(t) ? u"Selecionado. "_s : QString()) + t.description);
}

void TemplateMasterDetailWidget::refresh() {
  m_clear->setVisible(m_state.showsClear());
  const QList<WorkspaceTemplate> items = m_state.filtered();
  // Resetting the model also drops the view's current index, which is why the loop below has to
  // set it again.
  m_model->reset(items, [this](const WorkspaceTemplate& t) { return m_state.isSelected(t); });
  // The chosen template is the list's current row; the description follows the cursor (below).
  for (int row = 0; row < items.size(); ++row) {
    if (!m_state.isSelected(items.at(row))) continue;
    // NoUpdate moves the cursor and leaves the selection alone.
    m_list->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
  }
  // Needed besides the currentChanged connection: a reset clears the current index without a
  // signal, so a chosen row that is now filtered out would leave its old description behind.
  describeCurrent();
  m_list->setVisible(!items.isEmpty());
  m_empty->setVisible(items.isEmpty());
  // In the narrow layout the list is as high as its rows and the page around it scrolls, so the
  // height follows each search: 3 matches give 3 * 44 + 4 = 136.
  if (!m_wide) m_list->setFixedHeight(int(items.size()) * kRowHeight + 4);
  m_empty->setPalette(palette());
  QPalette pal = m_empty->palette();
  pal.setColor(QPalette::WindowText, AppTheme::current(this).scheme.onSurfaceVariant);
  m_empty->setPalette(pal);
}

void TemplateMasterDetailWidget::applyWidth(int width) {
  // A width of 500 is already wide and 499 is narrow. resizeEvent() tests against the same number,
  // and the two must agree.
  const bool wide = width >= 500;
  // Set before any size below: a fixed height can bring on another resizeEvent(), which then finds
  // the mode already matching and doesn't come back here.
  m_wide = wide;
  m_row->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  m_divider->setVisible(wide);
  if (wide) {
    m_master->setFixedWidth(220);
    m_list->setMinimumHeight(0);
    // The narrow layout fixes this height, which sets both minimum and maximum, so both have to be
    // released here. The narrow branch releases the wide layout's limits in the same way.
    m_list->setMaximumHeight(QWIDGETSIZE_MAX);
    m_detailScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_detailScroll->setMinimumHeight(0);
    m_detailScroll->setMaximumHeight(QWIDGETSIZE_MAX);
    // Wide, the chooser has a set height and its list and detail scroll inside it. Narrow, it
    // grows with its content.
    setFixedHeight(500);
  } else {
    m_master->setMinimumWidth(0);
    m_master->setMaximumWidth(QWIDGETSIZE_MAX);
    m_list->setFixedHeight(m_model->rowCount() * kRowHeight + 4);
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    m_detailScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // The page is wrapped in an outlined box only when narrow, so a change of mode needs a new one.
  rebuildDetail();
}

void TemplateMasterDetailWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Acts only when the width crosses the limit: 760 to 700 does nothing, 520 to 480 switches the
  // layout once.
  if ((event->size().width() >= 500) != m_wide) applyWidth(event->size().width());
}

void TemplateMasterDetailWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // restyle() sets palettes on child widgets and not on this one, so it doesn't raise this event
  // here again.
  if (event->type() == QEvent::PaletteChange) restyle();
}

void TemplateMasterDetailWidget::restyle() {
  const auto& s = AppTheme::current(this).scheme;
  m_searchIcon->setIcon(theme::glyphIcon(theme::icons::kSearch, s.onSurfaceVariant, 18));
  theme::BoxDecoration line;
  line.color = s.outlineVariant;
  // The cast holds because the divider was made by outlinedBox(), which returns a Card.
  static_cast<widgets::Card*>(m_divider)->setDecoration(line);
  refresh();
  rebuildDetail();
}

void TemplateMasterDetailWidget::rebuildDetail() {
  if (!m_detailScroll) return;
  const std::optional<WorkspaceTemplate> shown = m_state.detailTemplate();
  m_detailScroll->setVisible(shown.has_value());
  if (!shown) return;
  QWidget* content = shown->isBlank() ? buildBlankDetail() : buildTemplateDetail(*shown);
  if (!m_wide) {
    // Narrow: the detail sits below the list in an outlined box.
    widgets::Card* box = outlinedBox(nullptr, AppTheme::current(this).scheme.outlineVariant);
    box->setObjectName(u"templateDetailBox"_s);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->addWidget(content);
    content = box;
  }
  m_detailBox = content;
  // The scroll area takes ownership of the new page and deletes the one it held, so no pointer
  // into an earlier page may be used after this.
  m_detailScroll->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turns it on; the page shows through
  // Narrow, the pane is as high as its page, since its own scroll bar is off: a page that asks for
  // 300 gets 304.
  if (!m_wide) m_detailScroll->setFixedHeight(content->sizeHint().height() + 4);
}

QWidget* TemplateMasterDetailWidget::buildTemplateDetail(const WorkspaceTemplate& t) {
  const ThemeData& theme = AppTheme::current(this);
  const auto& s = theme.scheme;
  const auto& text = AppTheme::textTheme();
  const DetailPage page = detailPage(u"templateDetailContent"_s, 6, t.icon, t.name, theme);
  page.title->setObjectName(u"templateDetailTitle"_s);
  QWidget* box = page.box;
  QVBoxLayout* col = page.column;
  col->addWidget(label(t.description, text.bodyMedium, s.onSurfaceVariant, box));

  if (!t.entities.isEmpty()) {
    col->addWidget(sectionLabel(u"Páginas incluídas"_s, int(t.entities.size()), theme, box));
    for (const TemplateEntityDef& e : t.entities) {
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      row->addWidget(glyph(entityGlyph(e.iconName), 18, s.onSurfaceVariant, box));
      row->addWidget(label(e.name, text.bodyMedium, s.onSurface, box));
      // The three marks are independent, so a page can carry none of them or several side by side.
      if (e.templateType == u"documento"_s)
        row->addWidget(pill(u"Documento"_s, s.tertiaryContainer, s.onTertiaryContainer, box));
      if (e.hasStock) row->addWidget(pill(u"Estoque"_s, s.surfaceContainerHighest, s.onSurfaceVariant, box));
      if (e.isService) row->addWidget(pill(u"Serviço"_s, s.surfaceContainerHighest, s.onSurfaceVariant, box));
      row->addStretch(1);
      col->addLayout(row);
    }
  }
  // Adds a heading with its count and one row per name, or nothing at all for an empty list. It
  // captures locals by reference, so it must not outlive this function.
  const auto lines = [&](const QString& title, char32_t icon, const QStringList& names) {
    if (names.isEmpty()) return;
    col->addWidget(sectionLabel(title, int(names.size()), theme, box));
    for (const QString& name : names) {
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      row->addWidget(glyph(icon, 18, s.onSurfaceVariant, box));
      row->addWidget(label(name, text.bodyMedium, s.onSurface, box), 1);
      col->addLayout(row);
    }
  };
  QStringList workflows, sources;
  for (const TemplateWorkflowDef& w : t.workflows) workflows << w.name;
  for (const TemplateCalendarSourceDef& c : t.calendarSources) sources << c.displayName;
  lines(u"Fluxos de trabalho"_s, theme::icons::kArrowForward, workflows);
  lines(u"Agenda"_s, theme::icons::kCalendar, sources);
  // Takes up the spare height, so the sections stay together at the top of a tall pane.
  col->addStretch(1);
  return box;
}

QWidget* TemplateMasterDetailWidget::buildBlankDetail() {
  const ThemeData& theme = AppTheme::current(this);
  const auto& s = theme.scheme;
  const auto& text = AppTheme::textTheme();
  const DetailPage page =
      detailPage(u"templateBlankDetail"_s, 8, iconForKey(u"dashboard_customize"_s), u"Em branco"_s, theme);
  QWidget* box = page.box;
  QVBoxLayout* col = page.column;
  col->addWidget(label(u"Comece do zero e crie suas próprias páginas, campos e fluxos de trabalho conforme a sua "
                       u"necessidade."_s,
                       text.bodyMedium, s.onSurfaceVariant, box));
  // The tip has the same tint as the chosen row in the list, primaryContainer at 0.35.
  widgets::Card* tip = outlinedBox(box, QColor(), AppTheme::withOpacity(s.primaryContainer, 0.35));
  tip->setObjectName(u"blankTip"_s);
  auto* tipRow = new QHBoxLayout(tip);
  tipRow->setContentsMargins(12, 10, 12, 10);
  // Aligned to the top so that the bulb stays by the first line when the text wraps.
  tipRow->addWidget(glyph(theme::icons::kLightbulb, 20, s.primary, tip), 0, Qt::AlignTop);
  tipRow->addWidget(label(u"Ideal para quem já sabe exatamente o que precisa ou quer explorar o sistema sem "
                          u"compromisso."_s,
                          text.bodyMedium, s.onSurface, tip),
                    1);
  col->addWidget(tip);
  col->addStretch(1);
  return box;
}

}  // namespace brivanta::templates
