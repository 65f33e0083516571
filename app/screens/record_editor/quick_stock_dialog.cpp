/*
 * Shows the dialog that books a stock entry or exit for the editor's record. openStockDialog
 * awaits the stock context, builds the widgets into one shared StockDialog and connects them. A
 * change of kind, quantity, cost or the expense switch runs refresh, which reads widgets unchecked
 * and so needs them all built first. Confirming sets saving, which disables both dialog buttons,
 * and confirmMovement then closes the dialog on an empty error text or enables it again on a
 * failure.
 */
#include "screens/record_editor/quick_stock_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "screens/record_editor/form_inputs.h"
#include "screens/record_editor/record_form_logic.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "utils/number_input.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/number_field.h"
#include "widgets/snack_bar.h"
#include "widgets/toggles.h"

namespace brivanta::record_editor {

using theme::AppTheme;
using widgets::AppButton;
using widgets::AppDialog;

namespace {

const QColor kPositive = QColor::fromRgba(theme::kConfirmColor);
const QColor kNegative = QColor::fromRgba(theme::kAuthErrorColor);
const QColor kBooked = QColor::fromRgba(theme::kLeaveColor);

// The dialog's inputs and what it recomputes from them on every change.
struct StockDialog {
  RecordInstanceScreenState::StockDialogContext context;
  // True for an entry, false for an exit; the dialog opens on an entry.
  bool entry = true;
  // Keeps its value through a change to exit and back, but counts only together with entry.
  bool expense = false;
  // Set by the click on confirm and cleared only when the save fails, as success closes the
  // dialog.
  bool saving = false;
  QLineEdit* quantity = nullptr;
  QLineEdit* unitCost = nullptr;
  QLineEdit* note = nullptr;
  // Stays null when the context has no accounts, so it must be tested before use.
  QComboBox* account = nullptr;
  QWidget* entryOnly = nullptr;
  QWidget* accountRow = nullptr;
  QLabel* newCostLine = nullptr;
  QLabel* result = nullptr;
  AppButton* entryButton = nullptr;
  AppButton* exitButton = nullptr;
  AppButton* cancel = nullptr;
  AppButton* confirm = nullptr;

  double q() const {
    // The rule attached to the field holds the number it read; without a rule or a number the
    // quantity is 0, which refresh doesn't let through to confirm.
    const widgets::NumberField* typed = widgets::NumberField::of(quantity);
    return numbers::valueOf(numbers::Kind::Quantity, typed && typed->units() ? *typed->units() : 0);
  }
  // The typed unit cost in cents.
  qint64 u() const {
    const widgets::NumberField* typed = widgets::NumberField::of(unitCost);
    // An exit has no cost, whatever the hidden field still holds; going back to an entry brings
    // the typed cost back.
    return entry && typed ? typed->units().value_or(0) : 0;
  }
  // What the entry costs: the quantity at the unit cost, to the cent.
  qint64 expenseCents() const { return money::lineTotalCents(q(), u()); }
  // May go below zero: with 5 in stock an exit of 8 gives -3, which refresh shows in the negative
  // tone and refuses.
  double newStock() const { return entry ? context.stock + q() : context.stock - q(); }
  qint64 newCost() const {
    // Until both quantity and cost are above 0 the current cost stands, so computeNewCost is not
    // called with an empty purchase.
    return entry && q() > 0 && u() > 0 ? computeNewCost(context.strategy, context.stock, context.cost, q(), u())
                                       : context.cost;
  }
  QString quantityText(double v) const { return numbers::formatQuantity(v) + QLatin1Char(' ') + context.unit; }

  void refresh() {
    entryButton->setVariant(entry ? AppButton::Variant::Filled : AppButton::Variant::Outlined);
    exitButton->setVariant(entry ? AppButton::Variant::Outlined : AppButton::Variant::Filled);
    entryOnly->setVisible(entry);
    // The entry need not be tested here: this row sits inside entryOnly and is hidden with it on
    // an exit.
    accountRow->setVisible(expense);
    // A cost typed before the quantity already shows this line, with the current cost as its
    // figure.
    newCostLine->setVisible(entry && u() > 0);
    newCostLine->setText(
        QStringLiteral("Novo custo (%1): %2").arg(strategyLabel(context.strategy), plainMoney(newCost())));
    const double stock = newStock();
    // The fixed teal and wine fill the box; its text takes their tone that reads on this theme.
    const QColor tone = stock >= 0 ? kPositive : kNegative;
    const theme::ThemeData& look = AppTheme::current(result);
    const QColor ink = theme::legibleOn(tone, look);
    QString text = QStringLiteral("Novo estoque: <b>%1</b>").arg(quantityText(stock));
    if (entry && u() > 0)
      text += QStringLiteral("<br>Novo custo unitário: <b style='color:%1'>%2</b>")
                  .arg(theme::legibleOn(kPositive, look).name(), plainMoney(newCost()));
    // Follows the condition in confirmMovement, so the line appears only when there is an amount
    // to book: 3 units at 250 cents show 750 cents, and a switch turned on without a cost shows
    // nothing.
    if (entry && expense && expenseCents() > 0)
      text += QStringLiteral("<br><span style='color:%1'>Despesa a lançar: <b>%2</b></span>")
                  .arg(theme::legibleOn(kBooked, look).name(), plainMoney(expenseCents()));
    result->setText(text);
    // HexArgb keeps the opacity in the colour's name; the default name has no alpha and would fill
    // the box solidly.
    result->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; padding: 10px; "
                                         "color: %3;")
                              .arg(AppTheme::withOpacity(tone, 0.10).name(QColor::HexArgb),
                                   AppTheme::withOpacity(tone, 0.30).name(QColor::HexArgb), ink.name()));
    // Taking out the whole stock is allowed, as 5 less 5 leaves 0.
    confirm->setEnabled(!saving && q() > 0 && stock >= 0);
    cancel->setEnabled(!saving);
    confirm->setBusy(saving);
  }
};

QLabel* caption(const QString& text, QWidget* parent) { return fieldCaption(text, parent); }

void addCurrentStock(StockDialog& d, QVBoxLayout* layout, QWidget* body, const theme::ColorScheme& scheme) {
  auto* current = new QLabel(QStringLiteral("<table width='100%'><tr><td>Estoque atual<br><b>%1</b></td>"
                                            "<td align='right'>Custo unitário atual<br><b>%2</b></td></tr></table>")
                                 .arg(d.quantityText(d.context.stock), plainMoney(d.context.cost)),
                             body);
  current->setObjectName(QStringLiteral("currentStock"));
  current->setStyleSheet(
      QStringLiteral("background: %1; border-radius: 8px; padding: 10px;").arg(scheme.surfaceContainerHigh.name()));
  layout->addWidget(current);
}

void addKindAndQuantity(StockDialog& d, QVBoxLayout* layout, QWidget* body) {
  auto* kindRow = new QHBoxLayout;
  d.entryButton = new AppButton(QStringLiteral("Entrada"), AppButton::Variant::Filled, body);
  d.entryButton->setObjectName(QStringLiteral("entryKind"));
  d.exitButton = new AppButton(QStringLiteral("Saída"), AppButton::Variant::Outlined, body);
  d.exitButton->setObjectName(QStringLiteral("exitKind"));
  kindRow->addWidget(d.entryButton, 1);
  kindRow->addWidget(d.exitButton, 1);
  layout->addLayout(kindRow);

  layout->addWidget(caption(QStringLiteral("Quantidade"), body));
  auto* quantityRow = new QHBoxLayout;
  d.quantity = new QLineEdit(body);
  d.quantity->setObjectName(QStringLiteral("movementQuantity"));
  d.quantity->setAccessibleName(QStringLiteral("Quantidade"));
  // q() reads through this rule, not through the text; without it the quantity would always be 0.
  widgets::NumberField::attach(d.quantity, numbers::Kind::Quantity);
  quantityRow->addWidget(d.quantity, 1);
  quantityRow->addWidget(new QLabel(d.context.unit, body));
  layout->addLayout(quantityRow);
}

// The part shown for an entry only: its unit cost and the new average it gives. Returns its layout,
// which the expense rows join later.
QVBoxLayout* addEntryCost(StockDialog& d, QVBoxLayout* layout, QWidget* body) {
  // One widget holds all that belongs to an entry, so refresh shows or hides it in a single call.
  d.entryOnly = new QWidget(body);
  auto* entryLayout = new QVBoxLayout(d.entryOnly);
  entryLayout->setContentsMargins(0, 0, 0, 0);
  entryLayout->addWidget(caption(QStringLiteral("Custo por Unidade (R$)"), d.entryOnly));
  d.unitCost = new QLineEdit(d.entryOnly);
  d.unitCost->setObjectName(QStringLiteral("movementUnitCost"));
  d.unitCost->setPlaceholderText(QStringLiteral("0,00"));
  widgets::NumberField::attach(d.unitCost, numbers::Kind::Money);
  entryLayout->addWidget(d.unitCost);
  d.newCostLine = new QLabel(d.entryOnly);
  d.newCostLine->setObjectName(QStringLiteral("newCostLine"));
  entryLayout->addWidget(d.newCostLine);
  layout->addWidget(d.entryOnly);
  return entryLayout;
}

// The expense lives with the entry: it is a purchase. Built after the note, so Tab reaches it
// after the note. Returns the switch that turns it on.
QAbstractButton* addExpenseRows(StockDialog& d, QVBoxLayout* entryLayout, const theme::ColorScheme& scheme) {
  auto* line = new QFrame(d.entryOnly);
  line->setFrameShape(QFrame::HLine);
  entryLayout->addWidget(line);
  auto* expenseRow = new QHBoxLayout;
  auto* expenseText = new QLabel(QStringLiteral("<b>Lançar despesa de compra</b><br><small>Cria uma transação de "
                                                "saída no módulo financeiro.</small>"),
                                 d.entryOnly);
  expenseRow->addWidget(expenseText, 1);
  auto* expenseSwitch = new widgets::Switch(d.entryOnly);
  expenseSwitch->setObjectName(QStringLiteral("expenseSwitch"));
  expenseRow->addWidget(expenseSwitch);
  entryLayout->addLayout(expenseRow);
  d.accountRow = new QWidget(d.entryOnly);
  auto* accountLayout = new QVBoxLayout(d.accountRow);
  accountLayout->setContentsMargins(0, 0, 0, 0);
  // Without accounts a notice takes the combo box's place, and confirmMovement then sends no
  // account even with the switch on.
  if (d.context.accounts.isEmpty()) {
    auto* none = new QLabel(QStringLiteral("Nenhuma conta financeira cadastrada."), d.accountRow);
    none->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.error.name()));
    accountLayout->addWidget(none);
  } else {
    accountLayout->addWidget(caption(QStringLiteral("Conta de débito"), d.accountRow));
    d.account = new QComboBox(d.accountRow);
    d.account->setObjectName(QStringLiteral("expenseAccount"));
    // The id travels as the item's data, which confirmMovement reads back as the account to debit.
    for (const AccountRow& a : d.context.accounts) d.account->addItem(a.name, a.id);
    accountLayout->addWidget(d.account);
  }
  entryLayout->addWidget(d.accountRow);
  return expenseSwitch;
}

// The parameters are taken by value so that the coroutine's frame owns them: d outlives a dialog
// destroyed during the save, and the two QPointers turn null when their objects go.
QCoro::Task<void> confirmMovement(std::shared_ptr<StockDialog> d, QPointer<AppDialog> dialog,
                                  QPointer<RecordInstanceScreenState> state) {
  // The inputs are read before the await, because their widgets may no longer exist when it
  // resumes.
  const double q = d->q();
  const qint64 u = d->u();
  std::optional<qint64> account;
  if (d->entry && d->expense && d->account && d->expenseCents() > 0) account = d->account->currentData().toLongLong();
  // A cost of 0, which an exit always gives, is sent as no cost instead of a price of zero.
  const std::optional<qint64> unitValue = u > 0 ? std::optional<qint64>(u) : std::nullopt;
  const auto note = d->note->text();
  const QString error = co_await state->stock()->confirmStockMovement(d->entry, q, unitValue, note, account);
  // What follows uses d's plain widget pointers, which are dangling once the dialog is gone.
  if (!dialog) co_return;
  if (error.isEmpty()) {
    dialog->done(1);
    co_return;
  }
  // The typed values stay in place, so the user can try again after a failure.
  d->saving = false;
  d->refresh();
  widgets::showErrorSnackBar(dialog, QStringLiteral("Erro: ") + error);
}

void connectInputs(const std::shared_ptr<StockDialog>& d, AppDialog* dialog, QWidget* body,
                   QAbstractButton* expenseSwitch, QPointer<RecordInstanceScreenState> state) {
  // Each handler holds a share of d, which keeps it alive as long as the connections; these end
  // when the dialog and its body are destroyed.
  auto refresh = [d] { d->refresh(); };
  QObject::connect(d->quantity, &QLineEdit::textChanged, body, refresh);
  QObject::connect(d->unitCost, &QLineEdit::textChanged, body, refresh);
  QObject::connect(d->entryButton, &QAbstractButton::clicked, body, [d] {
    d->entry = true;
    d->refresh();
  });
  QObject::connect(d->exitButton, &QAbstractButton::clicked, body, [d] {
    d->entry = false;
    d->refresh();
  });
  QObject::connect(expenseSwitch, &QAbstractButton::toggled, body, [d](bool on) {
    d->expense = on;
    d->refresh();
  });
  QObject::connect(d->cancel, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(0); });
  QPointer<AppDialog> guard(dialog);
  QObject::connect(d->confirm, &QAbstractButton::clicked, dialog, [d, guard, state] {
    if (d->saving || !state) return;
    // Set before the save starts, so a second click returns at the test above and doesn't book the
    // movement twice.
    d->saving = true;
    d->refresh();
    confirmMovement(d, guard, state);
  });
}

QCoro::Task<void> openStockDialog(QPointer<QWidget> anchor, QPointer<RecordInstanceScreenState> state) {
  if (!state) co_return;
  const auto context = co_await state->stock()->prepareStockMovement();
  // Either object may have been destroyed during the wait, so both are tested again before use.
  if (!context || !anchor || !state) co_return;
  auto d = std::make_shared<StockDialog>();
  // Must come before the rows are built: they read the stock, cost, unit and accounts from it.
  d->context = *context;
  const auto& scheme = AppTheme::current(anchor).scheme;

  auto* dialog = new AppDialog(QStringLiteral("Entrada / Saída de Estoque"));
  dialog->setObjectName(QStringLiteral("quickStockDialog"));
  dialog->setPreferredWidth(520);
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  addCurrentStock(*d, layout, body, scheme);
  addKindAndQuantity(*d, layout, body);
  QVBoxLayout* entryLayout = addEntryCost(*d, layout, body);
  layout->addWidget(caption(QStringLiteral("Observação (opcional)"), body));
  d->note = new QLineEdit(body);
  d->note->setObjectName(QStringLiteral("movementNote"));
  layout->addWidget(d->note);
  QAbstractButton* expenseSwitch = addExpenseRows(*d, entryLayout, scheme);

  d->result = new QLabel(body);
  d->result->setObjectName(QStringLiteral("movementResult"));
  layout->addWidget(d->result);

  const DialogActions actions =
      addDialogActions(layout, body, QStringLiteral("Confirmar"), QStringLiteral("confirmMovement"));
  d->cancel = actions.cancel;
  d->confirm = actions.confirm;
  d->confirm->setIcon(theme::icons::kCheckCircle);
  dialog->setBody(body);

  // The connections are made on the pointers d holds at this moment, so the inputs and buttons
  // have to exist by now.
  connectInputs(d, dialog, body, expenseSwitch, state);
  // The modal host sizes the dialog once: room for its tallest form (an entry with the
  // expense and its account) is kept from the start.
  d->accountRow->setVisible(true);
  d->newCostLine->setVisible(true);
  // A layout leaves hidden widgets out of its size hint, so the height is taken while both rows
  // are marked visible; the refresh after it hides them, since the expense starts off and the cost
  // empty.
  body->setMinimumHeight(body->sizeHint().height());
  d->refresh();
  widgets::ModalHost::open(anchor, dialog, false);
  // Waits for the event loop, when the dialog has been opened; with the field as the timer's
  // context, nothing runs if it is deleted first.
  QTimer::singleShot(0, d->quantity, [d] { d->quantity->setFocus(); });
}

}  // namespace

// A QCoro task starts when called and runs on after its Task object is dropped, so the caller
// needn't await it. Both pointers become QPointers on the way in, which lets the coroutine notice
// when either object goes.
void showQuickStockUpdateDialog(QWidget* anchor, RecordInstanceScreenState* state) { openStockDialog(anchor, state); }

}  // namespace brivanta::record_editor
