/*
 * Shows income and expense categories on two tabs, with expandable subcategories and dialogs to
 * create, edit and delete them. The data and the view state (current tab, expanded ids, loading,
 * error) live in CategoryManagementState; its changed signal makes the screen rebuild both lists
 * from scratch. Buttons therefore carry copies of the row they act on and start a coroutine that
 * opens a dialog. The dialogs write through the same state object, and a failed write stays
 * visible in the dialog while a failed delete goes to the screen's error line. Since widgets can
 * vanish while a coroutine waits, pointers needed after a wait are held in QPointer.
 */
#include "screens/category_management/category_management_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoroSignal>

#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icons.h"
#include "theme/screen_colors.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/clear_layout.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/spinner.h"
#include "widgets/themed_text.h"

namespace brivanta::categories {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;

namespace {

// Used as it is for the fill of the delete button in the question; on the page it first goes
// through legibleOn(), because there it colours the icon itself.
constexpr QRgb kDeleteColour = theme::kAuthErrorColor;
constexpr char32_t kCaretDownGlyph = theme::icons::kCaretDown;
constexpr char32_t kCaretRightGlyph = theme::icons::kCaretRight;
constexpr char32_t kCheckGlyph = theme::icons::kCheckCircle;

QLabel* text(const QString& s, QWidget* parent, int size = 13, int weight = 400) {
  return widgets::sizedLabel(s, parent, size, weight);
}

// One value for both painting the tint and choosing the glyph's tone on it. If the two differed,
// the tone would be picked for a background that is not the one drawn.
constexpr qreal kGlyphTint = theme::kCategoryTint;

// The category's icon on a rounded square of its colour at 15 %: the square keeps the colour as
// picked, the glyph takes the nearest tone of it that reads there (a pale yellow would not).
class CategoryBadge : public QWidget {
 public:
  CategoryBadge(QColor c, char32_t glyph, QWidget* parent) : QWidget(parent), m_colour(c), m_glyph(glyph) {
    setFixedSize(40, 40);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::withOpacity(m_colour, kGlyphTint));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    theme::paintIcon(p, QRectF(rect()), m_glyph, theme::legibleOnTint(m_colour, kGlyphTint, AppTheme::current(this), 3.0), 22);
  }

 private:
  QColor m_colour;
  char32_t m_glyph;
};

// The expand arrow: half a turn while expanded, over 200 ms.
class ExpandArrow : public QWidget {
 public:
  // Starts at its final angle without a turn, so rebuilding a list does not set every arrow
  // moving.
  ExpandArrow(bool expanded, QWidget* parent) : QWidget(parent), m_angle(expanded ? 180 : 0) {
    setFixedSize(28, 28);
    m_turn.setDuration(200);
    QObject::connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      m_angle = v.toReal();
      update();
    });
  }
  void turn(bool expanded) {
    m_turn.stop();
    // Begins at the angle reached so far: a reversal at 90 degrees goes from 90 back to 0 instead
    // of jumping to 180 first.
    m_turn.setStartValue(m_angle);
    m_turn.setEndValue(expanded ? 180.0 : 0.0);
    m_turn.start();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre before the rotation, which is why the icon's rectangle runs
    // from -14 to 14.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_angle);
    theme::paintIcon(p, QRectF(-14, -14, 28, 28), kCaretDownGlyph, AppTheme::current(this).scheme.onSurfaceVariant, 18);
  }

 private:
  qreal m_angle;
  QVariantAnimation m_turn;
};

// A colour circle or an icon square of the category dialog.
class ChoiceSwatch : public QAbstractButton {
 public:
  // A glyph of 0 makes a colour circle; any other value makes an icon square, for which the colour
  // is only the tint shown while it is checked.
  ChoiceSwatch(QString colour, char32_t glyph, QWidget* parent)
      : QAbstractButton(parent), m_colour(std::move(colour)), m_glyph(glyph) {
    // The swatches are in no exclusive group. A click on the chosen one unchecks it first, and the
    // dialog's refresh() then checks it again from the stored choice.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(36, 36);
  }
  // Lets the icon squares follow the colour picked in the dialog without being made again.
  void setTint(const QString& c) {
    m_colour = c;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    const auto& t = AppTheme::current(this);
    const QColor c = theme::storedColour(m_colour);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 3 px margin turns the 36 px widget into a 30 px shape and leaves room for the outline,
    // which is up to 2.5 px wide and centred on the edge.
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (m_glyph == 0) {
      p.setPen(isChecked() ? QPen(t.scheme.onSurface, 2.5) : Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(r);
      // The check in white or ink, whichever reads on the picked colour.
      if (isChecked()) theme::paintIcon(p, r, kCheckGlyph, theme::inkOnFill(c), 16);
    } else {
      const QColor mark = theme::legibleOnTint(c, kGlyphTint, t, 3.0);
      p.setPen(isChecked() ? QPen(mark, 1.5) : QPen(t.scheme.outlineVariant, 1));
      p.setBrush(isChecked() ? AppTheme::withOpacity(c, kGlyphTint) : QColor(Qt::transparent));
      p.drawRoundedRect(r, 8, 8);
      theme::paintIcon(p, r, m_glyph, isChecked() ? mark : t.scheme.onSurfaceVariant, 18);
    }
  }

 private:
  QString m_colour;
  char32_t m_glyph;
};

// Called at the start of a dialog's constructor, before it reads AppTheme::current() for itself,
// so that the colours taken there follow the parent's theme. Returns the same dialog.
QDialog* styledDialog(QDialog* d, QWidget* parent, int width) {
  d->setModal(true);
  AppTheme::applyTo(d, AppTheme::current(parent));
  d->setFixedWidth(width);
  return d;
}

// Asks before a delete; on "Excluir" runs `remove` on the screen's state, which shows a failure.
template <typename Remove>
QCoro::Task<void> confirmDelete(CategoryManagementScreen* screen, QString title, QString objectName, QString message,
                                Remove remove) {
  // The screen can be destroyed while the question is open; the pointer then turns null and
  // nothing is deleted.
  QPointer self(screen);
  auto* dialog = new widgets::AppDialog(title);
  dialog->setObjectName(objectName);
  dialog->setMessage(message);
  dialog->addAction(u"Cancelar"_s, 0);
  dialog->addAction(u"Excluir"_s, 1, true)->setColors(QColor::fromRgba(theme::kOnMeaningColor), QColor::fromRgba(kDeleteColour));
  const int answer = co_await widgets::showAppDialog(screen, dialog);
  // Only the value 1, given to "Excluir" above, goes on. Any other answer counts as a refusal.
  if (!self || answer != 1) co_return;
  // A second guard for the second wait: the state belongs to the screen and may go away while the
  // delete runs, so it is checked again before the error is stored.
  QPointer<CategoryManagementState> state = screen->state();
  try {
    co_await remove(*state);
  } catch (const AppError& e) {
    if (state) state->setError(u"Erro ao excluir: "_s + errorText(e));
  }
}

// The line that says why something failed; hidden until it has something to say.
QLabel* errorLine(QWidget* parent, const QColor& colour) {
  QLabel* line = text(QString(), parent, 12, 500);
  line->setWordWrap(true);
  widgets::setTextColour(line, colour);
  line->hide();
  return line;
}

// The row has no parent yet. The caller adds it to its own layout, which then takes ownership, and
// keeps the two buttons to hold them during a write.
struct DialogActions {
  QHBoxLayout* row;
  AppButton* cancel;
  AppButton* save;
};

// "Cancelar" and the dialog's main button ("Salvar" when editing, else "Criar") at the right.
DialogActions dialogActions(QDialog* dialog, bool editing, const QString& saveName, std::function<void()> onSave) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = new AppButton(u"Cancelar"_s, AppButton::Variant::Text, dialog);
  QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
  row->addWidget(cancel);
  auto* save = new AppButton(editing ? u"Salvar"_s : u"Criar"_s, AppButton::Variant::Filled, dialog);
  save->setObjectName(saveName);
  // The dialog is the context object, so the callback, which captures the dialog, is disconnected
  // when the dialog is destroyed.
  QObject::connect(save, &QAbstractButton::clicked, dialog, std::move(onSave));
  row->addWidget(save);
  return {row, cancel, save};
}

// Holds the dialog's buttons while `write` runs; the dialog closes once it is done, or says why
// not and stays open.
template <typename Write>
QCoro::Task<void> saveAndClose(QDialog* dialog, AppButton* save, AppButton* cancel, QLabel* error, Write write) {
  // Both buttons and the error line lie inside the dialog, so this one pointer tells after the
  // wait whether any of them may still be touched.
  QPointer self(dialog);
  save->setBusy(true);
  cancel->setEnabled(false);
  // Clears the reason of an earlier failed try, so it does not stand there while the new one runs.
  error->hide();
  try {
    co_await write();
  } catch (const AppError& e) {
    if (!self) co_return;
    // Only a failure gives the buttons back; after a success the dialog closes and they stay held
    // until then.
    save->setBusy(false);
    cancel->setEnabled(true);
    error->setText(u"Erro ao salvar: "_s + errorText(e));
    error->show();
    co_return;
  }
  if (self) dialog->accept();
}

}  // namespace

// --- screen --------------------------------------------------------------------------------

CategoryManagementScreen::CategoryManagementScreen(QString workspaceId, AppServices* services, QWidget* parent)
    : QWidget(parent), m_state(new CategoryManagementState(std::move(workspaceId), services, this)) {
  setObjectName(u"categoryManagementScreen"_s);
  // The screen has not been shown yet, so the theme is asked of the parent where there is one.
  const auto& t = AppTheme::current(parent ? parent : this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto* head = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(text(u"Categorias Financeiras"_s, this, 20, 600));
  auto* sub = text(u"Organize suas receitas e despesas com categorias personalizadas."_s, this, 13);
  widgets::setTextColour(sub, t.scheme.onSurfaceVariant);
  texts->addWidget(sub);
  head->addLayout(texts, 1);
  auto* add = new AppButton(u"Nova Categoria"_s, AppButton::Variant::Filled, this);
  add->setObjectName(u"newCategoryButton"_s);
  add->setIcon(theme::icons::kAdd);
  // The returned task is dropped on purpose of the signal handler's form: a QCoro task starts at
  // once and runs on without its handle.
  connect(add, &QAbstractButton::clicked, this, [this] { showCategoryDialog(std::nullopt); });
  head->addWidget(add, 0, Qt::AlignTop);
  col->addLayout(head);

  // Needed before the first rebuild(), which sets its text and visibility.
  m_error = errorLine(this, t.scheme.error);
  m_error->setObjectName(u"categoryError"_s);
  col->addWidget(m_error);

  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(u"categoryTabs"_s);
  m_tabs->setAccessibleName(u"Tipo de categoria"_s);
  m_tabs->setDocumentMode(true);
  // Index 0 is income and index 1 expenses. rebuild() fills the lists by the same indexes, and the
  // state's current tab is compared with them.
  for (int i = 0; i < 2; ++i) {
    m_pages[i] = new QWidget(m_tabs);
    m_lists[i] = new QVBoxLayout(m_pages[i]);
    m_lists[i]->setContentsMargins(0, 12, 0, 0);
    m_lists[i]->setSpacing(10);
    m_tabs->addTab(m_pages[i], i == 0 ? u"Receitas"_s : u"Despesas"_s);
  }
  // Connected after the tabs are added: adding the first tab already emits currentChanged, and
  // that must not overwrite the tab held by the state.
  connect(m_tabs, &QTabWidget::currentChanged, m_state, &CategoryManagementState::setCurrentTab);
  // The pages take the height left (at least a few cards' worth inside a scrolling page).
  m_tabs->setMinimumHeight(420);
  col->addWidget(m_tabs, 1);
  m_spinner = new widgets::Spinner(this, 28);
  m_spinner->setObjectName(u"categoryLoading"_s);
  col->addWidget(m_spinner, 0, Qt::AlignHCenter);

  // The order matters: the signal is connected first, rebuild() shows the state as it stands, and
  // then loading starts, with its changes arriving through the signal.
  connect(m_state, &CategoryManagementState::changed, this, &CategoryManagementScreen::rebuild);
  rebuild();
  m_state->loadAll();
}

void CategoryManagementScreen::rebuild() {
  // A header opened or closed by the keyboard is built again: the keyboard stays on it.
  QWidget* focused = QApplication::focusWidget();
  // The focus counts only if it lies within this screen and on a category header. It is read
  // before the lists are filled, since the header holding it is replaced there.
  const bool onHeader = focused && isAncestorOf(focused) && focused->objectName() == u"categoryHeader"_s;
  // Stays invalid when no header had the focus, which skips the search at the end.
  const QVariant focusedId = onHeader ? focused->property("categoryId") : QVariant();
  // The reason passed to setFocus() carries over whether the focus ring was showing, so a header
  // focused by mouse does not gain a ring from the rebuild.
  const Qt::FocusReason focusReason =
      onHeader && widgets::focusRingShown(focused) ? Qt::OtherFocusReason : Qt::MouseFocusReason;
  const bool loading = m_state->isLoading();
  m_spinner->setVisible(loading);
  m_tabs->setVisible(!loading);
  m_error->setVisible(!m_state->error().isEmpty());
  m_error->setText(m_state->error());
  // Brings the tab bar in line with the state. In the usual case, where the user's click has
  // already set both, nothing is done.
  if (m_tabs->currentIndex() != m_state->currentTab()) m_tabs->setCurrentIndex(m_state->currentTab());
  fillList(m_lists[0], m_pages[0], m_state->incomeCategories());
  fillList(m_lists[1], m_pages[1], m_state->expenseCategories());
  if (focusedId.isValid())
    for (QWidget* header : findChildren<QWidget*>(u"categoryHeader"_s))
      if (header->property("categoryId") == focusedId && header->isVisible()) header->setFocus(focusReason);
}

// Builds the whole list anew instead of comparing it with the old one, so each tile shows the
// present rows and the expansion kept in the state.
void CategoryManagementScreen::fillList(QVBoxLayout* layout, QWidget* parent, const QList<CategoryRow>& list) {
  const auto& t = AppTheme::current(this);
  // Clears the previous tiles or empty notice together with the closing stretch, which is added
  // again below.
  widgets::detachLayoutItems(layout);
  if (list.isEmpty()) {
    auto* empty = new QWidget(parent);
    empty->setObjectName(u"categoriesEmpty"_s);
    auto* ec = new QVBoxLayout(empty);
    auto* icon = theme::decorativeIcon(theme::icons::kCategory, 48, empty);
    widgets::setTextColour(icon, AppTheme::withOpacity(t.scheme.onSurfaceVariant, 0.5));
    ec->addWidget(icon, 0, Qt::AlignCenter);
    auto* label = text(u"Nenhuma categoria cadastrada."_s, empty, 14);
    widgets::setTextColour(label, t.scheme.onSurfaceVariant);
    ec->addWidget(label, 0, Qt::AlignCenter);
    auto* create = new AppButton(u"Criar categoria"_s, AppButton::Variant::Outlined, empty);
    create->setIcon(theme::icons::kAdd);
    connect(create, &QAbstractButton::clicked, this, [this] { showCategoryDialog(std::nullopt); });
    ec->addWidget(create, 0, Qt::AlignCenter);
    layout->addWidget(empty);
    empty->show();
  } else {
    // Made while the page is shown: a child made then stays hidden until shown.
    for (const CategoryRow& c : list) {
      QWidget* tile = buildCategoryTile(c, parent);
      layout->addWidget(tile);
      tile->show();
    }
  }
  // Takes up the spare height, so a short list stays at the top with its cards at their natural
  // size.
  layout->addStretch(1);
}

QWidget* CategoryManagementScreen::buildCategoryTile(const CategoryRow& category, QWidget* parent) {
  const auto& t = AppTheme::current(this);
  // The tone is worked out once for the tile and shared by the category's delete button and those
  // of its subcategories.
  const QColor deleteColour = theme::legibleOn(QColor::fromRgba(kDeleteColour), t);
  auto* card = new QWidget(parent);
  card->setObjectName(u"categoryTile%1"_s.arg(category.id));
  // Makes the plain widget paint the border given by its style sheet.
  card->setAttribute(Qt::WA_StyledBackground);
  // The first arg() replaces both uses of %1 in the name and the second fills %2 with the colour.
  // Selecting by object name keeps the border off the widgets inside the card.
  card->setStyleSheet(u"QWidget#categoryTile%1 { border: 1px solid %2; border-radius: 12px; }"_s.arg(category.id).arg(
      t.scheme.outlineVariant.name(QColor::HexArgb)));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(12, 8, 12, 8);
  col->setSpacing(4);
  // Read once per build: the count, the accessible name and the rows below all come from this one
  // copy and so agree.
  const QList<SubcategoryRow> subs = m_state->subcategoriesOf(category.id);
  const bool expanded = m_state->isExpanded(category.id);

  // A plain widget rather than a button, so its labels keep the page's text colours; a click
  // anywhere on it outside its buttons, Enter, Space and the accessible press open or close it.
  auto* header = new QWidget(card);
  header->setObjectName(u"categoryHeader"_s);
  // rebuild() reads this id back to find the header that had the focus, as all headers share one
  // object name.
  header->setProperty("categoryId", category.id);
  header->setAccessibleName(u"Categoria "_s + category.name + u", "_s + subcategoryCountText(int(subs.size())));
  widgets::setAccessibleExpanded(header, expanded);
  widgets::setFocusRing(header, 8);
  auto* h = new QHBoxLayout(header);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  h->addWidget(new CategoryBadge(theme::storedColour(category.color), iconGlyph(category.icon), header));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(text(category.name, header, 14, 600));
  auto* count = text(subcategoryCountText(int(subs.size())), header, 12);
  count->setObjectName(u"subcategoryCount"_s);
  widgets::setTextColour(count, t.scheme.onSurfaceVariant);
  texts->addWidget(count);
  h->addLayout(texts, 1);
  auto* addSub = new widgets::IconButton(theme::icons::kAdd, header, 18);
  addSub->setObjectName(u"addSubcategory"_s);
  addSub->setToolTip(u"Adicionar subcategoria"_s);
  // The same three buttons sit on every category: a reader hears which one each acts on.
  addSub->setAccessibleName(u"Adicionar subcategoria em "_s + category.name);
  // The row is captured by value, because the list it comes from belongs to the build and does not
  // outlive it.
  connect(addSub, &QAbstractButton::clicked, this, [this, category] { showSubcategoryDialog(category, std::nullopt); });
  h->addWidget(addSub);
  auto* edit = new widgets::IconButton(theme::icons::kEdit, header, 18);
  edit->setObjectName(u"editCategory"_s);
  edit->setToolTip(u"Editar categoria"_s);
  edit->setAccessibleName(u"Editar categoria "_s + category.name);
  connect(edit, &QAbstractButton::clicked, this, [this, category] { showCategoryDialog(category); });
  h->addWidget(edit);
  auto* del = new widgets::IconButton(theme::icons::kDelete, header, 18);
  del->setObjectName(u"deleteCategory"_s);
  del->setToolTip(u"Excluir categoria"_s);
  del->setAccessibleName(u"Excluir categoria "_s + category.name);
  del->setColor(deleteColour);
  connect(del, &QAbstractButton::clicked, this, [this, category] { confirmDeleteCategory(category); });
  h->addWidget(del);
  auto* arrow = new ExpandArrow(expanded, header);
  h->addWidget(arrow);
  // The id alone is enough for the click handler, which asks the state for the expansion at the
  // moment of the click.
  const qint64 id = category.id;
  widgets::makeClickable(header, [this, arrow, id] {
    // Comes before the toggle because it aims at the opposite of the present state. After the
    // toggle isExpanded() would give the new value, and the arrow would turn the wrong way.
    arrow->turn(!m_state->isExpanded(id));
    m_state->toggleExpanded(id);
  });
  col->addWidget(header);

  // The body exists only while the category is open; a closed one costs no widgets for its
  // subcategories.
  if (expanded) {
    auto* body = new QWidget(card);
    body->setObjectName(u"categoryBody"_s);
    auto* bc = new QVBoxLayout(body);
    // The left margin of 52 px is the 40 px badge plus the header's 12 px spacing, so the
    // subcategories line up under the category's name.
    bc->setContentsMargins(52, 4, 0, 4);
    bc->setSpacing(2);
    if (subs.isEmpty()) {
      auto* row = new QHBoxLayout;
      auto* none = text(u"Nenhuma subcategoria."_s, body, 12);
      widgets::setTextColour(none, t.scheme.onSurfaceVariant);
      row->addWidget(none, 1);
      auto* add = new AppButton(u"Adicionar"_s, AppButton::Variant::Text, body);
      add->setCompact(true);
      add->setIcon(theme::icons::kAdd);
      connect(add, &QAbstractButton::clicked, this, [this, category] { showSubcategoryDialog(category, std::nullopt); });
      row->addWidget(add);
      bc->addLayout(row);
    } else {
      auto* rule = new QWidget(body);
      rule->setFixedHeight(1);
      // Without a filled background the palette colour set below would not be painted, and the 1
      // px line would stay invisible.
      rule->setAutoFillBackground(true);
      QPalette p = rule->palette();
      p.setColor(QPalette::Window, t.scheme.outlineVariant);
      rule->setPalette(p);
      bc->addWidget(rule);
      for (const SubcategoryRow& s : subs) {
        auto* row = new QWidget(body);
        row->setObjectName(u"subcategoryRow"_s);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        auto* icon = theme::decorativeIcon(kCaretRightGlyph, 14, row);
        widgets::setTextColour(icon, t.scheme.onSurfaceVariant);
        r->addWidget(icon);
        r->addWidget(text(s.name, row, 13), 1);
        auto* editSub = new widgets::IconButton(theme::icons::kEdit, row, 16);
        editSub->setToolTip(u"Editar subcategoria"_s);
        editSub->setAccessibleName(u"Editar subcategoria "_s + s.name);
        // Passes both rows: the subcategory to edit and the category, whose name the dialog shows.
        connect(editSub, &QAbstractButton::clicked, this, [this, category, s] { showSubcategoryDialog(category, s); });
        r->addWidget(editSub);
        auto* delSub = new widgets::IconButton(theme::icons::kDelete, row, 16);
        delSub->setToolTip(u"Excluir subcategoria"_s);
        delSub->setAccessibleName(u"Excluir subcategoria "_s + s.name);
        delSub->setColor(deleteColour);
        connect(delSub, &QAbstractButton::clicked, this, [this, s] { confirmDeleteSubcategory(s); });
        r->addWidget(delSub);
        bc->addWidget(row);
      }
    }
    col->addWidget(body);
  }
  return card;
}

// The row comes by value so that the coroutine owns it. A tile's button, and the copy captured in
// its handler, may be gone before the dialog closes.
QCoro::Task<void> CategoryManagementScreen::showCategoryDialog(std::optional<CategoryRow> editing) {
  const auto dialog = new CategoryDialog(m_state, std::move(editing), this);
  co_await widgets::showDialog(dialog);
}

QCoro::Task<void> CategoryManagementScreen::showSubcategoryDialog(CategoryRow parent,
                                                                  std::optional<SubcategoryRow> editing) {
  const auto dialog = new SubcategoryDialog(m_state, std::move(parent), std::move(editing), this);
  co_await widgets::showDialog(dialog);
}

QCoro::Task<void> CategoryManagementScreen::confirmDeleteCategory(CategoryRow category) {
  // Counted when the question is asked, so the text can tell how many subcategories the category
  // has at that time.
  const int count = int(m_state->subcategoriesOf(category.id).size());
  const auto message = deleteCategoryText(category.name, count);
  // Keeps just the id and receives the state as an argument, so it holds no pointer of its own
  // while the question is open.
  const auto remove = [id = category.id](CategoryManagementState& state) { return state.deleteCategory(id); };
  co_await confirmDelete(this, u"Excluir Categoria"_s, u"confirmDeleteCategory"_s, message, remove);
}

QCoro::Task<void> CategoryManagementScreen::confirmDeleteSubcategory(SubcategoryRow subcategory) {
  const QString message = u"Excluir \""_s + subcategory.name + u"\"?"_s;
  const auto remove = [id = subcategory.id](CategoryManagementState& state) { return state.deleteSubcategory(id); };
  co_await confirmDelete(this, u"Excluir Subcategoria"_s, u"confirmDeleteSubcategory"_s, message, remove);
}

// --- category dialog -----------------------------------------------------------------------

CategoryDialog::CategoryDialog(CategoryManagementState* state, std::optional<CategoryRow> editing, QWidget* parent)
    : QDialog(parent), m_state(state), m_editing(std::move(editing)) {
  setObjectName(u"categoryDialog"_s);
  // Sets the theme before the next line reads it, and the fixed width of 380 px.
  styledDialog(this, parent, 380);
  const auto& t = AppTheme::current(this);
  // A new category takes its type from the state, and the dialog offers no control for it. save()
  // uses this value only when creating.
  m_type = m_editing ? m_editing->type : state->newCategoryType();
  // When editing, a stored colour outside the palette is kept: no circle is checked, and saving
  // writes the same colour back unless another one is picked.
  m_colour = m_editing ? m_editing->color : theme::categoryPalette().first();
  m_icon = m_editing ? m_editing->icon : u"category"_s;
  setWindowTitle(m_editing ? u"Editar Categoria"_s : u"Nova Categoria"_s);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(20, 18, 20, 8);
  col->setSpacing(10);
  // Takes its text from the window title, which therefore has to be set earlier.
  col->addWidget(text(windowTitle(), content, 18, 600));
  m_name = new widgets::InputField(u"Nome"_s, content);
  m_name->setObjectName(u"categoryName"_s);
  if (m_editing) m_name->setText(m_editing->name);
  // Enter in the name field takes the same way as the save button, so the checks stand in save()
  // and not on the button.
  connect(m_name, &widgets::InputField::submitted, this, [this] { save(); });
  col->addWidget(m_name);
  col->addWidget(text(u"Cor"_s, content, 13, 600));
  auto* colours = new QGridLayout;
  colours->setSpacing(6);
  for (int i = 0; i < theme::categoryPalette().size(); ++i) {
    const QString c = theme::categoryPalette().at(i);
    auto* swatch = new ChoiceSwatch(c, 0, content);
    swatch->setObjectName(u"colour_"_s + c.mid(1));
    swatch->setToolTip(c);
    connect(swatch, &QAbstractButton::clicked, this, [this, c] { chooseColour(c); });
    // Eight to a row: index 10 gives 10 / 8 = row 1 and 10 % 8 = column 2.
    colours->addWidget(swatch, i / 8, i % 8);
    // Appended in palette order. refresh() matches circle and colour by index alone, so none may
    // be skipped or moved.
    m_swatches.append(swatch);
  }
  col->addLayout(colours);
  col->addWidget(text(u"Ícone"_s, content, 13, 600));
  auto* icons = new QGridLayout;
  icons->setSpacing(6);
  for (int i = 0; i < iconTable().size(); ++i) {
    const auto& [name, glyph] = iconTable().at(i);
    auto* swatch = new ChoiceSwatch(m_colour, glyph, content);
    swatch->setObjectName(u"icon_"_s + name);
    swatch->setToolTip(name);
    // A copy for the handler, which is called long after the loop's reference has ended.
    const QString n = name;
    connect(swatch, &QAbstractButton::clicked, this, [this, n] { chooseIcon(n); });
    icons->addWidget(swatch, i / 8, i % 8);
    // Follows the order of iconTable(), on which refresh() depends in the same way.
    m_icons.append(swatch);
  }
  col->addLayout(icons);
  m_error = errorLine(content, t.scheme.error);
  m_error->setObjectName(u"categoryDialogError"_s);
  col->addWidget(m_error);
  scroll->setWidget(content);
  // Only the form scrolls; the buttons are added below it and stay in view.
  outer->addWidget(scroll, 1);
  const DialogActions actions = dialogActions(this, m_editing.has_value(), u"categorySave"_s, [this] { save(); });
  actions.row->setContentsMargins(20, 4, 20, 16);
  m_cancel = actions.cancel;
  m_save = actions.save;
  outer->addLayout(actions.row);
  resize(380, 520);
  // Marks the first colour and icon, so it has to follow the loops that fill both lists.
  refresh();
  m_name->lineEdit()->setFocus();
}

// Stores the choice and leaves the marks to refresh(), so the members decide what is saved and the
// swatches merely show them.
void CategoryDialog::chooseColour(const QString& colour) {
  m_colour = colour;
  refresh();
}

void CategoryDialog::chooseIcon(const QString& icon) {
  m_icon = icon;
  refresh();
}

// Sets every mark from m_colour and m_icon. Checking one swatch does not uncheck the others by
// itself, so each is told its state, and the icons take the new tint along the way.
void CategoryDialog::refresh() {
  for (int i = 0; i < m_swatches.size(); ++i)
    static_cast<ChoiceSwatch*>(m_swatches.at(i))->setChecked(theme::categoryPalette().at(i) == m_colour);
  for (int i = 0; i < m_icons.size(); ++i) {
    auto* s = static_cast<ChoiceSwatch*>(m_icons.at(i));
    s->setTint(m_colour);
    s->setChecked(iconTable().at(i).first == m_icon);
  }
}

QCoro::Task<void> CategoryDialog::save() {
  const QString name = m_name->text().trimmed();
  // A name of nothing but spaces does nothing and shows no message. The busy check stops a second
  // Enter from starting another write while the first one runs.
  if (name.isEmpty() || !m_state || m_save->isBusy()) co_return;
  QPointer<CategoryManagementState> state = m_state;
  CategoryRow category;
  if (m_editing) {
    // Starts from the edited row and hands over the three values this dialog can change.
    category = m_editing->copyWith(name, m_colour, m_icon);
  } else {
    category.workspaceId = state->workspaceId();
    category.name = name;
    category.type = m_type;
    category.color = m_colour;
    category.icon = m_icon;
    // One reading of the clock for both fields, so a new row has equal times; a second call could
    // differ by some milliseconds.
    category.createdAt = category.updatedAt = QDateTime::currentDateTimeUtc();
  }
  // The references point into this coroutine's frame, which lives on while it waits for
  // saveAndClose(). Nothing here goes through the dialog, which may close in the meantime.
  const auto write = [&] { return state->saveCategory(category); };
  co_await saveAndClose(this, m_save, m_cancel, m_error, write);
}

// --- subcategory dialog --------------------------------------------------------------------

SubcategoryDialog::SubcategoryDialog(CategoryManagementState* state, CategoryRow parentCategory,
                                     std::optional<SubcategoryRow> editing, QWidget* parent)
    : QDialog(parent), m_state(state), m_parent(std::move(parentCategory)), m_editing(std::move(editing)) {
  setObjectName(u"subcategoryDialog"_s);
  styledDialog(this, parent, 320);
  const auto& t = AppTheme::current(this);
  setWindowTitle(m_editing ? u"Editar Subcategoria"_s : u"Nova Subcategoria"_s);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 18, 20, 16);
  col->setSpacing(10);
  col->addWidget(text(windowTitle(), this, 18, 600));
  // Names the category the subcategory belongs to; the dialog gives no way to move it to another
  // one.
  auto* in = text(u"Em: "_s + m_parent.name, this, 12);
  widgets::setTextColour(in, t.scheme.onSurfaceVariant);
  col->addWidget(in);
  m_name = new widgets::InputField(u"Nome"_s, this);
  m_name->setObjectName(u"subcategoryName"_s);
  // For a new subcategory the field stays empty, and save() does nothing until a name is typed.
  if (m_editing) m_name->setText(m_editing->name);
  connect(m_name, &widgets::InputField::submitted, this, [this] { save(); });
  col->addWidget(m_name);
  m_error = errorLine(this, t.scheme.error);
  col->addWidget(m_error);
  const DialogActions actions = dialogActions(this, m_editing.has_value(), u"subcategorySave"_s, [this] { save(); });
  m_cancel = actions.cancel;
  m_save = actions.save;
  col->addLayout(actions.row);
  m_name->lineEdit()->setFocus();
}

QCoro::Task<void> SubcategoryDialog::save() {
  const QString name = m_name->text().trimmed();
  // The same checks as in the category dialog, needed here too because Enter reaches this method
  // without passing the save button.
  if (name.isEmpty() || !m_state || m_save->isBusy()) co_return;
  QPointer<CategoryManagementState> state = m_state;
  SubcategoryRow sub;
  if (m_editing) {
    sub = m_editing->copyWith(name);
  } else {
    sub.workspaceId = state->workspaceId();
    // The link to the category is set only on creation; an edit passes on the name alone.
    sub.categoryId = m_parent.id;
    sub.name = name;
    sub.createdAt = sub.updatedAt = QDateTime::currentDateTimeUtc();
  }
  // As in the category dialog, `state` and `sub` must outlive the write, which holds because this
  // coroutine waits for it to end.
  const auto write = [&] { return state->saveSubcategory(sub); };
  co_await saveAndClose(this, m_save, m_cancel, m_error, write);
}

}  // namespace brivanta::categories
