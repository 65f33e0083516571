/*
 * Shows a workspace's accounts as a grid of cards and leads from there to the add and edit form,
 * the delete question and an account's statement. The data sits in AccountsScreenState: its
 * changed() signal makes rebuild() discard the cells and build them anew, and placeGrid() then
 * sets their geometry by hand. The window's width picks one of two layouts: narrow has a floating
 * button and a bottom sheet, wide has an add card and a dialog. Waiting steps are coroutines that
 * check a QPointer, because the screen or form can be destroyed meanwhile.
 */
#include "screens/accounts/accounts_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoroSignal>

#include "screens/accounts/account_details_screen.h"
#include "screens/placeholder_screen.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "services/backend/load_status.h"
#include "widgets/load_status_view.h"
#include "services/finance/finance_store.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icon_map.h"
#include "theme/icons.h"
#include "utils/money.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/card.h"
#include "widgets/dialog_host.h"
#include "widgets/figure_label.h"
#include "widgets/input_field.h"
#include "widgets/number_field.h"
#include "widgets/page_stack.h"
#include "widgets/popup_menu.h"
#include "widgets/snack_bar.h"
#include "widgets/themed_text.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using theme::IconMap::iconNameToData;
using widgets::AppButton;

namespace {

const char32_t kWallet = iconNameToData(u"account_balance_wallet"_s);
const char32_t kMoney = iconNameToData(u"attach_money"_s);
constexpr char32_t kMore = theme::icons::kMenu;

// A card that reacts to a click anywhere outside its own buttons, and to Enter, Space and the
// accessible press alike.
class TappableCard : public widgets::Card {
 public:
  TappableCard(std::function<void()> onTap, QWidget* parent) : widgets::Card(parent) {
    widgets::makeClickable(this, std::move(onTap));
  }
};

// The wide grid's last cell: a transparent outlined card that opens the add form.
class AddAccountCard : public QWidget {
 public:
  AddAccountCard(std::function<void()> onTap, QWidget* parent) : QWidget(parent) {
    setObjectName(u"addAccountCard"_s);
    setAccessibleName(u"Adicionar Conta"_s);
    widgets::makeClickable(this, std::move(onTap));
    widgets::setFocusRing(this, 14);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& th = AppTheme::current(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(th.scheme.outlineVariant, 1.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by 1 because the pen is centred on the path: of its 1.5 width 0.75 falls outside,
    // which would be cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    // Raised by 14 to leave room for the label. In a cell 180 high the centre is at 76, the circle
    // spans 52 to 100 and the label 106 to 130.
    const QPointF c(width() / 2.0, height() / 2.0 - 14);
    p.setBrush(AppTheme::withOpacity(th.scheme.primary, 0.1));
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, 24, 24);
    theme::paintIcon(p, QRectF(c.x() - 24, c.y() - 24, 48, 48), theme::icons::kAdd, th.scheme.primary, 26);
    // Text is drawn with the pen, which was switched off for the circle.
    p.setPen(th.scheme.primary);
    p.setFont(AppTheme::textTheme().titleSmall.withWeight(600).font());
    p.drawText(QRectF(0, c.y() + 30, width(), 24), Qt::AlignCenter, u"Adicionar Conta"_s);
  }
};

// A bar of fixed size in one colour.
class ColourBar : public QWidget {
 public:
  ColourBar(const QColor& colour, QWidget* parent) : QWidget(parent), m_colour(colour) { setFixedSize(40, 4); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    // A radius of half the height of 4 makes the ends fully round.
    p.drawRoundedRect(QRectF(rect()), 2, 2);
  }

 private:
  QColor m_colour;
};

}  // namespace

// --- the form ------------------------------------------------------------------------------

AccountForm::AccountForm(AccountsScreenState* state, std::optional<AccountRow> account, AccountFormKind kind,
                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_state(state), m_account(std::move(account)), m_kind(kind), m_onClose(std::move(onClose)) {
  setObjectName(u"accountForm"_s);
  const bool sheet = kind == AccountFormKind::Sheet;
  const auto& tt = AppTheme::textTheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(sheet ? 20 : 0, sheet ? 4 : 0, sheet ? 20 : 0, sheet ? 20 : 0);
  column->setSpacing(14);
  // Only the sheet needs a title and margins from the form; the dialog is created with its own
  // title.
  if (sheet) {
    auto* title = widgets::themedLabel(m_account ? u"Editar Conta"_s : u"Nova Conta"_s, tt.titleLarge.withWeight(700),
                                       this);
    title->setObjectName(u"accountFormTitle"_s);
    column->addWidget(title);
  }
  m_name = new widgets::InputField(u"Nome da Conta"_s, this);
  m_name->setObjectName(u"accountName"_s);
  m_name->lineEdit()->setPlaceholderText(u"Ex: NuBank, Carteira, Caixa..."_s);
  m_name->setLeadingIcon(kWallet);
  // The kind is captured by value, since the validator runs long after the constructor's arguments
  // are gone.
  m_name->setValidator([kind](const QString& t) { return accounts::nameError(t, kind); });
  if (m_account) m_name->setText(m_account->name);
  column->addWidget(m_name);

  m_balance = new widgets::InputField(sheet ? u"Saldo Inicial"_s : u"Saldo Inicial (Ponto de partida)"_s, this);
  m_balance->setObjectName(u"accountBalance"_s);
  m_balance->setHelperText(sheet ? u"Valor que a conta tinha antes dos seus lançamentos."_s
                                 : u"O valor que a conta tinha antes de começar a lançar."_s);
  m_balance->setLeadingIcon(kMoney);
  widgets::NumberField::attach(m_balance->lineEdit(), numbers::Kind::Money);
  m_balance->setValidator([kind](const QString& t) { return accounts::balanceError(t, kind); });
  m_balance->setText(accounts::balanceStartText(m_account));
  column->addWidget(m_balance);

  QPointer<AccountForm> self(this);
  // The task that save() returns is dropped here: it runs up to its first wait and goes on from
  // the event loop, handling AppError itself.
  auto save = [self] {
    if (self) self->save();
  };
  connect(m_name, &widgets::InputField::submitted, this, save);
  connect(m_balance, &widgets::InputField::submitted, this, save);

  auto* cancel = new AppButton(u"Cancelar"_s, AppButton::Variant::Text, this);
  cancel->setObjectName(u"accountCancel"_s);
  connect(cancel, &QAbstractButton::clicked, this, [self] {
    if (self && self->m_onClose) self->m_onClose();
  });
  if (sheet) {
    m_save = new AppButton(m_account ? u"Salvar alterações"_s : u"Criar conta"_s, AppButton::Variant::Filled, this);
    m_save->setFixedHeight(44);
    column->addWidget(m_save);
    column->addWidget(cancel);
  } else {
    m_save = new AppButton(u"Salvar"_s, AppButton::Variant::Filled, this);
    widgets::setDefaultButton(this, m_save);  // Enter in the form saves
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(m_save);
    column->addSpacing(6);
    column->addLayout(row);
  }
  m_save->setObjectName(u"accountSave"_s);
  connect(m_save, &QAbstractButton::clicked, this, save);
  // A new account starts with typing its name; when editing, the focus is left to whoever opened
  // the form.
  if (!m_account) m_name->lineEdit()->setFocus();
}

QCoro::Task<void> AccountForm::save() {
  // Enter in either field and the button all lead here, so a second press during a save is ignored
  // rather than storing the account twice.
  if (m_saving) co_return;
  // Both fields are validated before either result is tested, so two wrong entries show their
  // errors together; joining the calls with && would stop at the first.
  const bool nameOk = m_name->validate();
  const bool balanceOk = m_balance->validate();
  if (!nameOk || !balanceOk || !m_state) co_return;
  QPointer<AccountForm> self(this);
  m_saving = true;
  m_save->setBusy(true);
  try {
    const auto name = accounts::storedName(m_name->text(), m_kind);
    const auto balanceCents = accounts::balanceCents(m_balance->text());
    // The key is a member of the form, not made per attempt, so pressing save again after a
    // failure passes the form's own key.
    co_await m_state->saveAccount(m_account, name, balanceCents, m_createKey);
    if (!self) co_return;
    m_saving = false;
    // Nothing touches the form after this call, as closing may destroy it. The button is left busy
    // because the form is on its way out.
    if (m_onClose) m_onClose();
  } catch (const AppError& e) {
    if (!self) co_return;
    m_saving = false;
    // After a failure the form stays open with what was typed, and the button works again for
    // another try.
    m_save->setBusy(false);
    // std::current_exception() refers to the caught error only inside this handler, so the text
    // has to be made here.
    widgets::showThemeErrorSnackBar(this, backend::createFailureText(u"Erro ao salvar: "_s, std::current_exception()));
  }
}

// --- the screen ----------------------------------------------------------------------------

AccountsScreen::AccountsScreen(AppServices* services, QString workspaceId, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName(u"AccountsScreen"_s);
  setAutoFillBackground(true);
  m_state = new AccountsScreenState(services, std::move(workspaceId), this);
  // Set ahead of loadAccounts() at the end of the constructor, so that the first load already has
  // the store.
  m_state->setStore(FinanceStore::of(this));

  const auto& tt = AppTheme::textTheme();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* header = new QWidget(this);
  header->setObjectName(u"accountsHeader"_s);
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(24, 18, 24, 14);
  headerColumn->setSpacing(2);
  auto* title = widgets::themedLabel(u"Contas & Carteiras"_s, tt.headlineSmall.withWeight(700), header);
  title->setObjectName(u"accountsTitle"_s);
  headerColumn->addWidget(title);
  auto* crumb = widgets::themedLabel(u"Home › Contas & Carteiras"_s, tt.bodySmall, header,
                                     AppTheme::current(this).scheme.onSurfaceVariant);
  headerColumn->addWidget(crumb);
  outer->addWidget(header);

  m_stack = new QStackedWidget(this);
  // The spinner has to be the first page: rebuild() selects it by index 0.
  m_stack->addWidget(new SpinnerPage(m_stack));
  m_scroll = new QScrollArea(m_stack);
  m_scroll->setObjectName(u"accountsScroll"_s);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->viewport()->setAutoFillBackground(false);
  // The grid follows the viewport's own width: cards read from the app's store are built
  // before the scroll area is laid out, and its viewport is sized after this screen's resize.
  m_scroll->viewport()->installEventFilter(this);
  m_grid = new QWidget(m_scroll);
  m_grid->setObjectName(u"accountsGrid"_s);
  m_scroll->setWidget(m_grid);
  m_stack->addWidget(m_scroll);
  outer->addWidget(new widgets::LoadStatusView(m_state->loadStatus(), m_stack, this), 1);

  // Left out of the layout so that it floats over the grid; placeFab() gives it its position.
  m_fab = new AppButton(u"Nova Conta"_s, AppButton::Variant::Filled, this);
  m_fab->setObjectName(u"newAccountFab"_s);
  m_fab->setIcon(theme::icons::kAdd);
  m_fab->setFixedHeight(52);
  QPointer<AccountsScreen> self(this);
  connect(m_fab, &QAbstractButton::clicked, this, [self] {
    if (self) self->showAddEditAccountDialog();
  });

  connect(m_state, &AccountsScreenState::changed, this, [this] { rebuild(); });
  // Run once on the state as it stands before the load, so that the page shown, the button and
  // m_builtNarrow are set from the start.
  rebuild();
  m_state->loadAccounts();
}

// Measured on the top-level window, not on this widget. The layout and the choice between sheet
// and dialog both ask here, so they switch at the same width.
bool AccountsScreen::isNarrow() const { return window()->width() < accounts::kNarrowBelow; }

void AccountsScreen::rebuild() {
  const bool narrow = isNarrow();
  m_builtNarrow = narrow;
  qDeleteAll(m_cells);
  m_cells.clear();
  if (m_empty) {
    // Deletion waits for the event loop, so the page is taken out of the stack by hand before a
    // new one may be added.
    m_empty->deleteLater();
    m_stack->removeWidget(m_empty);
    m_empty = nullptr;
  }
  if (m_state->loading()) {
    m_stack->setCurrentIndex(0);
  } else if (m_state->accounts().isEmpty()) {
    m_empty = buildEmptyState(narrow, m_stack);
    m_stack->addWidget(m_empty);
    m_stack->setCurrentWidget(m_empty);
  } else {
    for (const AccountRow& account : m_state->accounts())
      m_cells << buildAccountCard(account, narrow, m_state->balanceOf(account.id), m_grid);
    // The narrow layout has the floating button for this instead.
    if (!narrow) m_cells << buildAddAccountCard(m_grid);
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    for (QWidget* cell : m_cells) cell->show();
    m_stack->setCurrentWidget(m_scroll);
    placeGrid();
  }
  // Nothing to add to while the accounts could not be read.
  m_fab->setVisible(narrow && !m_state->loading() && !m_state->loadStatus()->blocking());
  // Has to follow setVisible(), because placeFab() does nothing for a hidden button.
  placeFab();
}

// Cells at most 350 (wide) or 600 (narrow) across, as many per row as fit.
void AccountsScreen::placeGrid() {
  if (m_cells.isEmpty()) return;
  // Uses the layout the cells were built for, not the current window width, so that sizes and card
  // contents match.
  const bool narrow = m_builtNarrow;
  const int margin = narrow ? 16 : 24;
  const int maxWidth = narrow ? 600 : 350;
  const int cellHeight = narrow ? 148 : 180;
  const int across = 16, down = narrow ? 12 : 16;
  // The floor of 100 keeps the cell widths positive while the viewport is tiny or not yet laid
  // out.
  const int available = qMax(100, m_scroll->viewport()->width() - 2 * margin);
  // In the wide layout a viewport of 1000 leaves 952 between the margins. That gives (952 + 16 +
  // 349) / 366 = 3 columns, each (952 - 32) / 3 = 306 wide.
  const int columns = qMax(1, (available + across + maxWidth - 1) / (maxWidth + across));
  const int cellWidth = (available - (columns - 1) * across) / columns;
  for (int i = 0; i < m_cells.size(); ++i) {
    const int r = i / columns, c = i % columns;
    m_cells[i]->setGeometry(margin + c * (cellWidth + across), margin / 2 + r * (cellHeight + down), cellWidth,
                            cellHeight);
  }
  // Rounded up, so a part-filled last row counts: 7 cells in 3 columns make 9 / 3 = 3 rows.
  const int rows = (int(m_cells.size()) + columns - 1) / columns;
  // The cells are in no layout, so the scroll area learns the content's height only from this
  // minimum. Three wide rows need 12 + 540 + 32 + 32 = 616. The narrow layout adds 96 at the
  // bottom, so the last card can scroll clear of the floating button, which takes up 72.
  m_grid->setMinimumHeight(margin / 2 + rows * cellHeight + (rows - 1) * down + (narrow ? 96 : 32));
}

void AccountsScreen::placeFab() {
  // isVisible() is also false while a parent is hidden, so the button is placed only when it is
  // really on screen.
  if (!m_fab->isVisible()) return;
  const QSize hint = m_fab->sizeHint();
  // Sits 20 from the right and bottom edges. The height of 52 repeats the fixed height given in
  // the constructor, so the two must change together.
  m_fab->setGeometry(width() - hint.width() - 20, height() - 52 - 20, hint.width(), 52);
  m_fab->raise();
}

void AccountsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The two layouts differ in card contents and in the add control, so crossing the limit needs
  // new cells; otherwise moving the present ones is enough.
  if (isNarrow() != m_builtNarrow) rebuild();
  else {
    placeGrid();
    placeFab();
  }
}

bool AccountsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize) placeGrid();
  return QWidget::eventFilter(watched, event);
}

void AccountsScreen::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Colours are read from the theme when the cards are built, so a theme change needs new ones.
  // Early in the constructor m_stack is still null and there is nothing to rebuild.
  if (e->type() == QEvent::PaletteChange && m_stack) rebuild();
}

QWidget* AccountsScreen::buildAccountCard(const AccountRow& account, bool narrow, qint64 balance, QWidget* parent) {
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  QPointer<AccountsScreen> self(this);
  // The handlers below hold their own copy of the account, so they don't depend on the state's
  // list, which a reload may replace.
  auto* card = new TappableCard(
      [self, account] {
        if (self) self->openStatement(account);
      },
      parent);
  card->setObjectName(u"accountCard"_s);
  card->setProperty("accountId", account.id);
  // Read as the account and its balance; pressed, it opens the statement.
  card->setAccessibleName(account.name);
  card->setAccessibleDescription(u"Abrir extrato"_s);
  widgets::setAccessibleValue(card, money::formatMoney(balance));
  card->setContentsMargins(18, 14, 12, 16);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  auto* icon = theme::decorativeIcon(kWallet, narrow ? 22 : 26, card);
  QPalette pal = icon->palette();
  pal.setColor(QPalette::WindowText, th.scheme.primary);
  icon->setPalette(pal);
  top->addWidget(icon);
  top->addStretch(1);
  auto* menu = new widgets::IconButton(kMore, card);
  menu->setObjectName(u"accountMenu"_s);
  menu->setToolTip(u"Opções da conta"_s);
  connect(menu, &QAbstractButton::clicked, card, [self, menu, account] {
    if (!self) return;
    // The popup belongs to the screen and not to the card, so a rebuild that deletes the cards
    // leaves an open menu alone. It deletes itself on closing, as each press creates a new one.
    auto* popup = new widgets::PopupMenu(self);
    popup->setObjectName(u"accountMenuPopup"_s);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // This opens the whole form, so the account's name can be changed here as well.
    popup->addItem(u"Editar Saldo Inicial"_s, [self, account] {
      if (self) self->showAddEditAccountDialog(account);
    }, theme::icons::kEdit);
    popup->addItem(u"Excluir"_s, [self, account] {
      if (self) self->confirmDelete(account);
    }, theme::icons::kDelete, true);
    popup->popup(menu->mapToGlobal(QPoint(0, menu->height())));
  });
  top->addWidget(menu, 0, Qt::AlignTop);
  column->addLayout(top);
  column->addStretch(1);
  auto* name = widgets::themedLabel(account.name, tt.titleMedium.withWeight(600), card,
                                    th.scheme.onSurfaceVariant);
  name->setObjectName(u"accountCardName"_s);
  name->setMinimumWidth(10);
  // Cut at a fixed 280 pixels, because the cell gets its width only later in placeGrid(). The
  // tooltip keeps the full name.
  name->setText(QFontMetrics(name->font()).elidedText(account.name, Qt::ElideRight, 280));
  name->setToolTip(account.name);
  column->addWidget(name);
  // Zero counts as not negative: it gets the plain text colour and the income-coloured bar.
  const bool negative = balance < 0;
  const QColor amountColour = negative ? th.scheme.error : th.scheme.onSurface;
  // Ten digits of reais take a smaller size, then are cut with the whole balance said.
  auto* amount = widgets::themedFigure(money::formatMoney(balance), tt.headlineSmall.withWeight(700), card,
                                       amountColour, widgets::kSmallestFigurePx);
  amount->setObjectName(u"accountCardBalance"_s);
  amount->setProperty("negative", negative);
  column->addWidget(amount);
  column->addSpacing(6);
  auto* bar = new ColourBar(negative ? th.scheme.error : QColor::fromRgba(theme::kIncomeColor), card);
  bar->setObjectName(u"accountCardBar"_s);
  column->addWidget(bar);
  return card;
}

QWidget* AccountsScreen::buildAddAccountCard(QWidget* parent) {
  QPointer<AccountsScreen> self(this);
  return new AddAccountCard(
      [self] {
        if (self) self->showAddEditAccountDialog();
      },
      parent);
}

QWidget* AccountsScreen::buildEmptyState(bool narrow, QWidget* parent) {
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  auto* page = new QWidget(parent);
  page->setObjectName(u"accountsEmpty"_s);
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  auto* icon = theme::decorativeIcon(kWallet, 72, page);
  QPalette pal = icon->palette();
  pal.setColor(QPalette::WindowText, AppTheme::withOpacity(th.scheme.onSurfaceVariant, 0.35));
  icon->setPalette(pal);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* title = widgets::themedLabel(u"Nenhuma conta cadastrada"_s, tt.titleLarge.withWeight(600), page);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* text = widgets::themedLabel(
      u"Adicione suas contas bancárias, carteiras\ne fontes de recursos para controlar seus saldos."_s, tt.bodyMedium,
      page, th.scheme.onSurfaceVariant);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  // On a narrow window the floating button offers the same action, so the page doesn't repeat it.
  if (!narrow) {
    column->addSpacing(12);
    auto* add = new AppButton(u"Nova Conta"_s, AppButton::Variant::Filled, page);
    add->setObjectName(u"emptyNewAccount"_s);
    add->setIcon(theme::icons::kAdd);
    QPointer<AccountsScreen> self(this);
    connect(add, &QAbstractButton::clicked, page, [self] {
      if (self) self->showAddEditAccountDialog();
    });
    column->addWidget(add, 0, Qt::AlignHCenter);
  }
  // Twice the stretch of the top keeps the block above the middle: 300 spare pixels split into 100
  // above and 200 below.
  column->addStretch(2);
  return page;
}

// Without an account the form creates one, with one it edits it. The argument is taken by value
// because a coroutine's reference parameter could dangle once it waits.
QCoro::Task<void> AccountsScreen::showAddEditAccountDialog(std::optional<AccountRow> account) {
  QPointer<AccountsScreen> self(this);
  // The relay lives in the coroutine's frame, so it lasts as long as the wait and goes with every
  // early return. Both branches report their end through it.
  auto relay = std::make_unique<widgets::DialogResultRelay>();
  widgets::DialogResultRelay* done = relay.get();
  if (!isNarrow()) {
    auto* dialog = new widgets::AppDialog(account ? u"Editar Conta"_s : u"Nova Conta"_s);
    dialog->setObjectName(u"accountDialog"_s);
    dialog->setPreferredWidth(400);
    // The form's close callback may run when the dialog is already gone, so it goes through a
    // guard instead of the raw pointer.
    QPointer<widgets::AppDialog> guard(dialog);
    auto* form = new AccountForm(m_state, account, AccountFormKind::Dialog, [guard] {
      if (guard) guard->done(1);
    });
    dialog->setBody(form);
    done->follow(dialog);
    if (!widgets::ModalHost::open(this, dialog)) co_return;
    form->nameField()->lineEdit()->setFocus();
  } else {
    // The form needs its close callback before the sheet exists, since the sheet is opened with
    // the form inside. The callback therefore shares this holder, which is filled once open() has
    // returned; until then closing does nothing.
    auto holder = std::make_shared<QPointer<widgets::BottomSheet>>();
    auto* form = new AccountForm(m_state, account, AccountFormKind::Sheet, [holder] {
      if (*holder) (*holder)->close();
    });
    widgets::BottomSheet* sheet = widgets::BottomSheet::open(this, form, {0.25, 0.95, 0.6, true});
    if (!sheet) {
      // No sheet was opened to hold the form, so it is freed here.
      delete form;
      co_return;
    }
    sheet->setObjectName(u"accountSheet"_s);
    *holder = sheet;
    connect(sheet, &widgets::BottomSheet::closed, done, [done] { done->settle(0); });
    done->follow(sheet);  // a sheet that goes with its screen, never closed, still ends the wait
    if (!account) form->nameField()->lineEdit()->setFocus();
  }
  // Waits only for the dialog or sheet to end. The result is not used, because the form does the
  // saving and reports its errors itself.
  co_await qCoro(done, &widgets::DialogResultRelay::finished);
  (void)self;
}

// The account is a copy, since it is still needed after the answer, when the card that asked may
// have been rebuilt.
QCoro::Task<void> AccountsScreen::confirmDelete(AccountRow account) {
  QPointer<AccountsScreen> self(this);
  const auto& th = AppTheme::current(this);
  auto* dialog = new widgets::AppDialog(u"Excluir Conta?"_s);
  dialog->setObjectName(u"deleteAccountDialog"_s);
  dialog->setMessage(u"Deseja excluir \""_s + account.name +
                     u"\"? Isso não apaga as transações, mas elas ficarão sem vínculo."_s);
  dialog->addAction(u"Cancelar"_s, 0);
  AppButton* yes = dialog->addAction(u"Excluir"_s, 1, true);
  yes->setObjectName(u"confirmDeleteAccount"_s);
  yes->setColors(th.scheme.onError, th.scheme.error);
  const int answer = co_await widgets::showAppDialog(this, dialog);
  // Only the delete button returns 1; any other answer, such as 0 from cancelling, leaves the
  // account as it is.
  if (answer != 1 || !self) co_return;
  try {
    co_await m_state->deleteAccount(account);
  } catch (const AppError& e) {
    // If the screen went away during the deletion there is nowhere to show the error, so it is
    // dropped.
    if (self) widgets::showThemeErrorSnackBar(self, u"Erro ao excluir: "_s + errorText(e));
  }
}

void AccountsScreen::openStatement(const AccountRow& account) {
  // Created without a parent, so a failed push below has to delete it.
  auto* page = new AccountDetailsScreen(m_services, account, m_state->workspaceId());
  widgets::PageRoute* route = widgets::PageStack::push(this, page);
  if (!route) {
    delete page;
    return;
  }
  // Key presses go to the focused widget, so without this Escape might not reach the page.
  page->setFocus();
  QPointer<AccountsScreen> self(this);
  // The statement page can change the initial balance, so the cards' balances are loaded again
  // when it closes.
  connect(route, &widgets::PageRoute::closed, this, [self] {
    if (self) self->m_state->loadAccounts();
  });
}

}  // namespace brivanta::screens
