/*
 * Two modal pickers over the state of one transaction dialog, one for categories and one for
 * subcategories, built on a shared frame that searches, lists, picks and creates. Control runs
 * through rebuild(): typing in the search, a change in the state and both ends of a creation all
 * call it, and it refills the list model together with m_shown, so that a row number means the
 * same entry in both. A pick writes the entry to the state and closes the dialog; a creation
 * awaits the state and leaves it open. A subclass constructor calls buildFrame(), adds its own
 * widgets, then calls finishFrame().
 */
#include "screens/transactions/quick_category_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "screens/transactions/transaction_dialog_state.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "support/search_normalization.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icon_map.h"
#include "widgets/app_button.h"
#include "widgets/captions.h"
#include "widgets/flow_layout.h"
#include "widgets/snack_bar.h"

namespace brivanta {

using theme::AppTheme;
using widgets::AppButton;

namespace {

constexpr int kDialogWidth = 380;
constexpr int kListMaxHeight = 220;

// One palette circle: the chosen one has a ring in the on-surface colour and a white check.
class SwatchButton : public QAbstractButton {
 public:
  SwatchButton(const QString& colour, QWidget* parent) : QAbstractButton(parent), m_colour(colour) {
    // The check mark in paintEvent() uses fixed points laid out for this size, so the two have to
    // change together.
    setFixedSize(30, 30);
    // There is no exclusive group: a click on the chosen swatch unchecks it first, and
    // chooseColor(), run by the same click, checks it again.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(colour);
  }
  QString colour() const { return m_colour; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::storedColour(m_colour));
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    if (isChecked()) {
      p.setPen(QPen(AppTheme::current(this).scheme.onSurface, 2));
      p.setBrush(Qt::NoBrush);
      // The 2 px pen is centred on a path inset by 1, so the ring covers insets 0 to 2. It meets
      // the edge of the fill, which is inset by 2, and is not clipped by the widget.
      p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
      p.setPen(QPen(QColor::fromRgba(theme::kOnMeaningColor), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF{{9.5, 15.5}, {13.5, 19.5}, {20.5, 11}});
    }
  }

 private:
  QString m_colour;
};

// Gives back the view and, through the second argument, its model. The list is the model's parent,
// so both go together.
QListView* entryList(QWidget* parent, QStandardItemModel** model) {
  auto* list = new QListView(parent);
  list->setFrameShape(QFrame::NoFrame);
  // Standard items are editable by default, so a double click would otherwise open an editor on
  // the name.
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setTextElideMode(Qt::ElideRight);
  list->setMaximumHeight(kListMaxHeight);
  list->setUniformItemSizes(true);
  list->setStyleSheet(QStringLiteral("QListView { background: transparent; } QListView::item { padding: 6px 4px; }"));
  *model = new QStandardItemModel(list);
  list->setModel(*model);
  return list;
}

}  // namespace

QIcon colourDot(const QColor& colour, int diameter) {
  // Twice the pixels at a device ratio of 2 keeps the dot sharp on dense screens. For a diameter
  // of 14 the pixmap is 28 by 28, while the painter still draws in units of 0 to 14.
  QPixmap pm(diameter * 2, diameter * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QRectF(0, 0, diameter, diameter));
  return QIcon(pm);
}

// Gives positions in the caller's list, in its order, so that a caller can find the whole row
// behind a name. With "Casa", "Carro", "Luz" and "Mercado", a search for "ca" gives 0, 1 and 3.
QList<int> matchingNames(const QStringList& names, const QString& search) {
  const QString needle = SearchNormalization::normalizeForSearch(search);
  QList<int> out;
  for (int i = 0; i < names.size(); ++i)
    if (needle.isEmpty() || SearchNormalization::normalizeForSearch(names[i]).contains(needle)) out << i;
  return out;
}

// --- the shared frame ----------------------------------------------------------------------------

QuickEntryDialog::QuickEntryDialog(TransactionDialogState* state, QWidget* parent) : QDialog(parent), m_state(state) {
  setModal(true);
  setFixedWidth(kDialogWidth);
  // The parent's theme is applied before any part is built, because buildFrame() and the
  // subclasses read colours and fonts from this dialog.
  AppTheme::applyTo(this, AppTheme::current(parent));
}

// The list and the empty text are both added here; showListState() later leaves one of them
// visible. The buttons do not exist yet, so rebuild() must not run before finishFrame() has made
// them.
QVBoxLayout* QuickEntryDialog::buildFrame(QLabel* title, const Texts& texts) {
  const auto& t = AppTheme::current(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 14);
  column->setSpacing(10);
  column->addWidget(title);
  m_search = new QLineEdit(this);
  m_search->setPlaceholderText(texts.search);
  m_search->addAction(theme::glyphIcon(theme::icons::kSearch, t.scheme.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
  column->addWidget(m_search);
  m_list = entryList(this, &m_model);
  column->addWidget(m_list);
  m_empty = new QLabel(texts.empty, this);
  m_empty->setAlignment(Qt::AlignCenter);
  column->addWidget(m_empty);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  column->addWidget(line);
  column->addWidget(widgets::captionLabel(texts.createCaption, this));
  m_name = new QLineEdit(this);
  m_name->setPlaceholderText(texts.namePlaceholder);
  column->addWidget(m_name);
  m_createdText = texts.created;
  m_createErrorText = texts.createError;
  return column;
}

// Must be called from a subclass constructor, after its own widgets are in the column: it ends
// with the virtual rebuild(), which reaches the subclass's version only from there on.
void QuickEntryDialog::finishFrame(QVBoxLayout* column) {
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  m_close = new AppButton(QStringLiteral("Fechar"), AppButton::Variant::Text, this);
  m_create = new AppButton(QStringLiteral("Criar"), AppButton::Variant::Filled, this);
  m_create->setIcon(theme::icons::kAdd);
  actions->addWidget(m_close);
  actions->addWidget(m_create);
  column->addLayout(actions);

  connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
  connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
  connect(m_name, &QLineEdit::returnPressed, this, [this] { doCreate(); });
  connect(m_create, &QAbstractButton::clicked, this, [this] { doCreate(); });
  connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
  // Covers changes made outside this dialog as well as an entry it has just created.
  connect(m_state, &TransactionDialogState::changed, this, [this] { rebuild(); });
  rebuild();
}

// Hands the item over to the model, which then owns it.
void QuickEntryDialog::appendEntry(QStandardItem* item, bool chosen) {
  if (chosen) {
    QFont f = item->font();
    f.setBold(true);
    item->setFont(f);
    item->setForeground(AppTheme::current(this).scheme.primary);
  }
  m_model->appendRow(item);
}

// Both versions of rebuild() end here, which is how doCreate() gets the button's busy look updated
// by calling rebuild() alone.
void QuickEntryDialog::showListState(bool anyShown) {
  m_list->setVisible(anyShown);
  m_empty->setVisible(!anyShown);
  m_create->setEnabled(!m_creating);
  m_create->setBusy(m_creating);
}

// Started from a click or from Enter, with nobody awaiting the task; it runs on by itself. A name
// of blanks is ignored, and so is a call made while a creation is running.
QCoro::Task<> QuickEntryDialog::doCreate() {
  const QString name = m_name->text().trimmed();
  if (name.isEmpty() || m_creating) co_return;
  // The dialog may be destroyed while the store is awaited, so no member is touched after the wait
  // until this pointer has been checked.
  QPointer<QuickEntryDialog> self(this);
  m_creating = true;
  rebuild();
  try {
    const QString stored = co_await storeEntry(name);
    if (!self) co_return;
    // Reset before rebuild(), which would otherwise draw the button as still busy. The failure
    // path keeps the same order but leaves the typed name in place for another try.
    m_creating = false;
    m_name->clear();
    rebuild();
    widgets::showSnackBar(this, m_createdText.arg(stored));
  } catch (const AppError& e) {
    if (!self) co_return;
    m_creating = false;
    rebuild();
    widgets::showThemeErrorSnackBar(this, m_createErrorText + errorText(e));
  }
}

// --- categories --------------------------------------------------------------------------------

QuickCategoryDialog::QuickCategoryDialog(TransactionDialogState* state, QWidget* parent)
    : QuickEntryDialog(state, parent), m_colour(theme::categoryPalette().first()) {
  setWindowTitle(QStringLiteral("Categorias"));
  const auto& t = AppTheme::current(this);
  auto* title = new QLabel(QStringLiteral("Categorias"), this);
  title->setFont(t.text->titleLarge.font());
  QVBoxLayout* column =
      buildFrame(title, {QStringLiteral("Buscar categoria"), QStringLiteral("Nenhuma categoria encontrada."),
                         QStringLiteral("Criar nova categoria"), QStringLiteral("Nome da categoria"),
                         QStringLiteral("Categoria \"%1\" criada"), QStringLiteral("Erro ao criar categoria: ")});
  m_palette = new QWidget(this);
  auto* flow = new widgets::FlowLayout(m_palette, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const QString& colour : theme::categoryPalette()) {
    auto* swatch = new SwatchButton(colour, m_palette);
    // Marks the starting colour, the first of the palette, so a category can be created without
    // touching the swatches.
    swatch->setChecked(colour == m_colour);
    flow->addWidget(swatch);
    connect(swatch, &QAbstractButton::clicked, this, [this, colour] { chooseColor(colour); });
  }
  column->addWidget(m_palette);
  // Comes after the palette was added, which puts the swatches between the name field and the
  // buttons.
  finishFrame(column);
}

void QuickCategoryDialog::chooseColor(const QString& colour) {
  m_colour = colour;
  // The cast below relies on m_palette holding no buttons other than SwatchButton.
  for (auto* swatch : m_palette->findChildren<QAbstractButton*>())
    swatch->setChecked(static_cast<SwatchButton*>(swatch)->colour() == colour);
}

// Names are gathered in the order of the state's list, so a position from matchingNames() indexes
// that list directly. m_shown and the model are filled in the same pass to keep their rows
// aligned.
void QuickCategoryDialog::rebuild() {
  QStringList names;
  for (const CategoryRow& c : m_state->categories()->list()) names << c.name;
  m_shown.clear();
  m_model->clear();
  const std::optional<CategoryRow>& chosen = m_state->categories()->chosenCategory();
  for (int i : matchingNames(names, m_search->text())) {
    const CategoryRow& c = m_state->categories()->list()[i];
    m_shown << c;
    auto* item = new QStandardItem(colourDot(theme::storedColour(c.color), 14), c.name);
    item->setToolTip(c.name);
    appendEntry(item, chosen && chosen->id == c.id);
  }
  showListState(!m_shown.isEmpty());
}

void QuickCategoryDialog::activateRow(int row) {
  // An invalid model index has row -1, and a caller may pass a row that the current search no
  // longer lists; both are ignored and the dialog stays open.
  if (row < 0 || row >= m_shown.size()) return;
  m_state->categories()->applyCategorySelection(m_shown[row]);
  accept();
}

// The name is taken by value so that it lives in the coroutine across the wait. The text given
// back is the stored row's name, which the snack bar shows.
QCoro::Task<QString> QuickCategoryDialog::storeEntry(QString name) {
  const CategoryRow stored = co_await m_state->categories()->createQuickCategory(name, m_colour);
  co_return stored.name;
}

// --- subcategories -----------------------------------------------------------------------------

QuickSubcategoryDialog::QuickSubcategoryDialog(TransactionDialogState* state, QWidget* parent)
    : QuickEntryDialog(state, parent), m_category(state->categories()->chosenCategory().value_or(CategoryRow())) {
  const auto& t = AppTheme::current(this);
  const QString titleText = QStringLiteral("Subcategorias de \"%1\"").arg(m_category.name);
  setWindowTitle(titleText);
  m_title = new QLabel(titleText, this);
  m_title->setFont(t.text->titleLarge.font());
  m_title->setWordWrap(true);
  // A long category name wraps to two lines at most and cannot push the list down further.
  m_title->setMaximumHeight(t.text->titleLarge.lineHeight() * 2);
  finishFrame(buildFrame(
      m_title, {QStringLiteral("Buscar subcategoria"), QStringLiteral("Nenhuma subcategoria cadastrada."),
                QStringLiteral("Criar nova subcategoria"), QStringLiteral("Nome da subcategoria"),
                QStringLiteral("Subcategoria \"%1\" criada"), QStringLiteral("Erro ao criar subcategoria: ")}));
}

void QuickSubcategoryDialog::rebuild() {
  const auto& t = AppTheme::current(this);
  // Filled in step with names, so matches index this filtered list and not the state's full one.
  // If A and C belong to the category and B, between them, does not, a match on C gives 1, which
  // is C here but B in the full list.
  QList<SubcategoryRow> own;
  QStringList names;
  for (const SubcategoryRow& s : m_state->categories()->allSubcategories())
    if (s.categoryId == m_category.id) {
      own << s;
      names << s.name;
    }
  m_shown.clear();
  m_model->clear();
  const std::optional<SubcategoryRow>& chosen = m_state->categories()->chosenSubcategory();
  for (int i : matchingNames(names, m_search->text())) {
    const SubcategoryRow& s = own[i];
    m_shown << s;
    auto* item = new QStandardItem(theme::glyphIcon(theme::IconMap::iconNameToData(QStringLiteral("label")),
                                                    t.scheme.onSurfaceVariant, 16),
                                   s.name);
    appendEntry(item, chosen && chosen->id == s.id);
  }
  showListState(!m_shown.isEmpty());
}

void QuickSubcategoryDialog::activateRow(int row) {
  // Same bounds rule as for categories: a row outside m_shown neither chooses nor closes.
  if (row < 0 || row >= m_shown.size()) return;
  m_state->categories()->chooseSubcategory(m_shown[row]);
  accept();
}

QCoro::Task<QString> QuickSubcategoryDialog::storeEntry(QString name) {
  // Only the name is passed on; m_category serves the title and the filter of the list.
  const SubcategoryRow stored = co_await m_state->categories()->createQuickSubcategory(name);
  co_return stored.name;
}

}  // namespace brivanta
