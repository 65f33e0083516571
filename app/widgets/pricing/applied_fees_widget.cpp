/*
 * Shows the applied-fees panel and the dialog that adds to it, both drawn from state objects that
 * hold the data. A click changes the state, its changed() signal calls rebuild() or refresh(), and
 * these redraw from what the state then says. The dialog hands a chosen fee to the panel's state
 * through callbacks; a new fee is stored by the service first, then the list is reloaded, then the
 * fee is applied. Both widgets become parents of their state and so delete it with themselves.
 */
#include "widgets/pricing/applied_fees_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "services/backend/app_error.h"
#include "services/workspace/workspace_fee_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "utils/number_input.h"
#include "widgets/input_field.h"
#include "widgets/number_field.h"
#include "widgets/pricing/pricing_icons.h"
#include "widgets/pricing/pricing_text.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"

namespace brivanta::pricing {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;

namespace {

// A label and its value on one line of the summary.
QWidget* summaryLine(const QString& label, const QString& value, bool bold, const QColor& valueColour,
                     const theme::ColorScheme& s, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  auto* l = makeLabel(label, line, 12);
  setTextColour(l, s.onSurfaceVariant);
  auto* v = makeLabel(value, line, bold ? 13 : 12, bold ? 700 : 500, true);
  setTextColour(v, valueColour.isValid() ? valueColour : (bold ? s.onSurface : s.onSurfaceVariant));
  v->setObjectName(u"summaryValue"_s);
  row->addWidget(l);
  row->addStretch(1);
  row->addWidget(v);
  return line;
}

// The panel's fee list after a new fee was stored; the panel may be gone by then.
QCoro::Task<void> reloadFees(QPointer<AppliedFeesState> state) {
  // The pointer is a by-value parameter, so the coroutine keeps its own copy while it waits; a
  // lambda's captures would go with the lambda.
  if (state) co_await state->loadFees();
}

}  // namespace

// Builds the fixed parts once, header, row host and Add button; rebuild() replaces only what lies
// inside the row host. The state must not be null, as it is adopted and read at once.
AppliedFeesWidget::AppliedFeesWidget(AppliedFeesState* state, QWidget* parent) : QFrame(parent), m_state(state) {
  state->setParent(this);
  const auto& s = AppTheme::current(parent).scheme;
  setOutlined(this, u"appliedFees"_s, s.outlineVariant);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 1, 1, 12);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName(u"feesHeader"_s);
  header->setStyleSheet(
      u"#feesHeader { background: %1; border-top-left-radius: 11px; border-top-right-radius: 11px; }"_s.arg(
          s.tertiaryContainer.name()));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(14, 10, 14, 10);
  headerRow->addWidget(theme::decorativeIcon(icons::kReceipt, 18, header));
  auto* title = makeLabel(u"Taxas sobre Venda"_s, header, 14, 600);
  setTextColour(title, s.onTertiaryContainer);
  headerRow->addWidget(title);
  headerRow->addStretch(1);
  m_spinner = new widgets::Spinner(header);
  m_spinner->setFixedSize(14, 14);
  headerRow->addWidget(m_spinner);
  column->addWidget(header);

  auto* rowsHost = new QWidget(this);
  m_rows = new QVBoxLayout(rowsHost);
  m_rows->setContentsMargins(14, 6, 14, 6);
  m_rows->setSpacing(0);
  column->addWidget(rowsHost);

  m_add = new AppButton(u"Adicionar taxa"_s, AppButton::Variant::Outlined, this);
  m_add->setIcon(icons::kAdd);
  auto* addRow = new QHBoxLayout;
  addRow->setContentsMargins(14, 0, 14, 0);
  addRow->addWidget(m_add);
  column->addLayout(addRow);
  // QCoro starts the coroutine at once and lets it run on after its task object is gone, so the
  // result can be dropped.
  connect(m_add, &QAbstractButton::clicked, this, [this] { showAddFeeDialog(); });

  connect(state, &AppliedFeesState::changed, this, &AppliedFeesWidget::rebuild);
  rebuild();
}

// Throws away the rows and summary and builds them again from the state. A percentage fee's amount
// depends on the other fees through the suggested price, so one added or removed fee can change
// the rows of the rest.
void AppliedFeesWidget::rebuild() {
  const auto& s = AppTheme::current(this).scheme;
  m_spinner->setVisible(m_state->isLoading());
  // The dialog copies the list of offered fees when it opens, so opening waits until loading has
  // ended.
  m_add->setEnabled(!m_state->isLoading());
  // deleteLater() and not delete: a remove button's click leads here through removeFee() and
  // changed(), and that button is a child of the old body, still inside its own signal.
  if (m_body) m_body->deleteLater();
  m_body = new QWidget(this);
  auto* column = new QVBoxLayout(m_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto& fees = m_state->appliedFees();
  if (fees.isEmpty()) {
    column->addWidget(makeEmptyState(icons::kInfo, u"Nenhuma taxa aplicada."_s, s.onSurfaceVariant, false, m_body));
  } else {
    for (int i = 0; i < fees.size(); ++i) {
      if (i > 0) column->addWidget(makeDivider(m_body, s.outlineVariant));
      column->addWidget(buildFeeRow(i, m_body));
    }
    column->addWidget(buildSummary(m_body));
  }
  m_rows->addWidget(m_body);
}

// Builds one line: type badge, name and subtitle, amount, remove button. For a base of 9000 cents
// with a fixed 500 and a 5% fee, the suggested price is 10000, so both rows show 500 cents in
// money form.
QWidget* AppliedFeesWidget::buildFeeRow(int index, QWidget* parent) {
  const auto& s = AppTheme::current(this).scheme;
  const AppliedFeeSnapshot& fee = m_state->appliedFees().at(index);
  auto* line = new QWidget(parent);
  line->setObjectName(u"feeRow"_s);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(10);
  const bool fixed = fee.feeType() == FeeType::fixo;
  auto* badge = makeLabel(fixed ? u"R$"_s : u"%"_s, line, 12, 700);
  badge->setFixedSize(28, 28);
  badge->setAlignment(Qt::AlignCenter);
  setChipStyle(badge, s.onTertiaryContainer, s.tertiaryContainer, 6, u"0"_s);
  row->addWidget(badge);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(makeLabel(fee.feeName.value_or(QString()), line, 13, 600));
  auto* sub = makeLabel(feeRowSubtitle(fee), line, 11);
  setTextColour(sub, s.onSurfaceVariant);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  auto* amount = makeLabel(u"+"_s + money::formatCurrency(feeRowAmount(fee, m_state->suggestedPrice())), line, 13, 600, true);
  amount->setObjectName(u"feeAmount"_s);
  setTextColour(amount, s.tertiary);
  row->addWidget(amount);
  auto* remove = new widgets::IconButton(icons::kDelete, line, 18);
  remove->setToolTip(u"Remover taxa"_s);
  remove->setColor(s.error);
  // The captured index stays right because a change to the applied fees emits changed() and the
  // rows are rebuilt with new indices.
  connect(remove, &QAbstractButton::clicked, this, [this, index] { m_state->removeFee(index); });
  row->addWidget(remove);
  widgets::nameByRow(line, fee.feeName.value_or(QString()));
  return line;
}

// Shows base, fees and suggested price as a sum: 9000 + 1000 = 10000 cents for the fees in the
// example at buildFeeRow(). The middle figure is the price less the base, not a total of the rows,
// so the three lines agree however single rows are rounded.
QWidget* AppliedFeesWidget::buildSummary(QWidget* parent) {
  const auto& s = AppTheme::current(this).scheme;
  auto* box = new QWidget(parent);
  box->setObjectName(u"feesSummary"_s);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(4);
  const qint64 base = m_state->basePrice();
  column->addWidget(summaryLine(u"Preço original (lucro alvo)"_s, money::formatCurrency(base), false, QColor(), s, box));
  column->addWidget(
      summaryLine(u"Taxas embutidas"_s, u"+"_s + money::formatCurrency(m_state->totalFeesAmount()), false, s.tertiary, s, box));
  column->addWidget(makeDivider(box, s.outlineVariant));
  column->addWidget(
      summaryLine(u"Preço sugerido com taxas"_s, money::formatCurrency(m_state->suggestedPrice()), true, s.primary, s, box));
  if (m_state->percentagesReachHundred()) {
    // The formula leaves such percentages out of the divisor: say so rather than show a price
    // that silently does not cover them.
    auto* warning =
        makeIconNote(icons::kWarning,
                     u"As taxas percentuais somam %1%: com 100% ou mais o preço sugerido não as cobre."_s.arg(
                         twoDecimals(m_state->totalPercentual())),
                     s.error, box);
    warning->setObjectName(u"feesWarning"_s);
    column->addWidget(warning);
  }
  auto* note = makeIconNote(icons::kInfo,
                            u"Após pagar as taxas você recebe "_s + money::formatCurrency(base) + u" — seu lucro original."_s,
                            s.onSurfaceVariant, box);
  column->addWidget(note);
  return box;
}

QCoro::Task<void> AppliedFeesWidget::showAddFeeDialog() {
  QPointer<AppliedFeesWidget> self(this);
  // Copies the offered fees, base price and permission as they are now; the dialog does not follow
  // later changes. No parent is given, since the dialog adopts this object.
  auto* dialogState = new AddFeeDialogState(m_state->offeredFees(), m_state->basePrice(), m_state->canManageFees());
  // The callbacks hold this pointer and not the panel, so a dialog that outlasts the panel's state
  // changes nothing through them.
  QPointer<AppliedFeesState> state(m_state);
  auto* dialog = new AddFeeDialog(
      m_state->workspaceId(), dialogState, m_state->feeService(),
      [state](const WorkspaceFee& fee) {
        if (state) state->addFee(fee);
      },
      [state](const WorkspaceFee&) { return reloadFees(state); });
  co_await widgets::showAppDialog(this, dialog);
  (void)self;
}

AddFeeDialog::AddFeeDialog(QString workspaceId, AddFeeDialogState* state, WorkspaceFeeService* service,
                           FeeSelected onFeeSelected, FeeCreated onFeeCreated, QWidget* parent)
    : AppDialog(u"Adicionar Taxa"_s, parent),
      m_workspaceId(std::move(workspaceId)),
      m_state(state),
      m_service(service),
      m_onFeeSelected(std::move(onFeeSelected)),
      m_onFeeCreated(std::move(onFeeCreated)) {
  state->setParent(this);
  setPreferredWidth(400);
  m_title = findChild<QLabel*>(u"dialogTitle"_s);
  const auto& s = AppTheme::current(parent).scheme;

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  m_mode = new AppButton(u"Criar nova taxa"_s, AppButton::Variant::Outlined, body);
  m_mode->setIcon(icons::kAdd);
  // Fees are workspace settings: only owners and admins may create them.
  m_mode->setVisible(state->canCreate());
  connect(m_mode, &QAbstractButton::clicked, this, [this] { m_state->setCreating(!m_state->isCreating()); });
  column->addWidget(m_mode);

  m_forms = new QStackedWidget(body);
  // Choosing an existing fee.
  auto* select = new QWidget(m_forms);
  auto* selectColumn = new QVBoxLayout(select);
  selectColumn->setContentsMargins(0, 0, 0, 0);
  if (state->availableFees().isEmpty()) {
    selectColumn->addWidget(makeIconNote(icons::kInfo,
                                         state->canCreate()
                                             ? u"Nenhuma taxa disponível. Use o botão acima para criar uma."_s
                                             : u"Nenhuma taxa disponível."_s,
                                         s.onSurfaceVariant, select));
  } else {
    selectColumn->addWidget(makeLabel(u"Selecionar taxa"_s, select, 12, 500));
    m_list = new QComboBox(select);
    m_list->setMaxVisibleItems(9);  // keeps the menu under 300 px
    for (const WorkspaceFee& fee : state->availableFees()) m_list->addItem(fee.name + u"    "_s + feeValueText(fee));
    // Connected after filling: the first entry moves the index from -1 to 0, which the state
    // already holds as its starting choice.
    connect(m_list, &QComboBox::currentIndexChanged, state, &AddFeeDialogState::select);
    selectColumn->addWidget(m_list);
    m_preview = makeLabel(QString(), select, 12, 500);
    m_preview->setObjectName(u"previewChip"_s);
    setChipStyle(m_preview, s.onSecondaryContainer, s.secondaryContainer, 8, u"6px 10px"_s);
    selectColumn->addWidget(m_preview);
  }
  selectColumn->addStretch(1);
  // Page 0 is the list and page 1 the create form; refresh() switches by these numbers, so the
  // order of the two addWidget() calls counts.
  m_forms->addWidget(select);

  // Creating a new fee.
  auto* create = new QWidget(m_forms);
  auto* createColumn = new QVBoxLayout(create);
  createColumn->setContentsMargins(0, 0, 0, 0);
  m_name = new widgets::InputField(u"Nome da taxa"_s, create);
  m_name->lineEdit()->setPlaceholderText(u"Ex: ISS, Taxa de cartão, Comissão"_s);
  createColumn->addWidget(m_name);
  auto* valueRow = new QHBoxLayout;
  m_value = new widgets::InputField(u"Valor (%)"_s, create);
  // Has to come before refresh(), which fetches this helper with NumberField::of() and uses the
  // result without a test.
  widgets::NumberField::attach(m_value->lineEdit(), numbers::Kind::Percent);
  valueRow->addWidget(m_value, 1);
  m_percent = new AppButton(u"%"_s, AppButton::Variant::Filled, create);
  m_fixed = new AppButton(u"R$"_s, AppButton::Variant::Outlined, create);
  m_percent->setCheckable(true);
  m_fixed->setCheckable(true);
  // One of the two: a reader hears them as radio buttons.
  m_percent->setAutoExclusive(true);
  // Auto-exclusion works among buttons with the same parent, so both must stay children of this
  // form.
  m_fixed->setAutoExclusive(true);
  // clicked() and not toggled(): refresh() sets the checked state itself, and toggled() would send
  // that back into the state.
  connect(m_percent, &QAbstractButton::clicked, this, [this] { m_state->setNewFeeType(FeeType::percentual); });
  connect(m_fixed, &QAbstractButton::clicked, this, [this] { m_state->setNewFeeType(FeeType::fixo); });
  valueRow->addWidget(m_percent);
  valueRow->addWidget(m_fixed);
  createColumn->addLayout(valueRow);
  createColumn->addWidget(
      makeIconNote(icons::kInfo, u"A taxa será salva nas configurações do workspace."_s, s.onSurfaceVariant, create));
  m_forms->addWidget(create);
  column->addWidget(m_forms);
  setBody(body);

  m_cancel = addAction(u"Cancelar"_s, 0);
  m_confirm = addAction(u"Aplicar"_s, 1, true);
  // The main action decides itself whether the dialog closes.
  disconnect(m_confirm, &QAbstractButton::clicked, this, nullptr);
  // Must follow the disconnect, which cuts every link from this signal to the dialog and would
  // take this one too.
  connect(m_confirm, &QAbstractButton::clicked, this, &AddFeeDialog::confirm);
  connect(state, &AddFeeDialogState::changed, this, &AddFeeDialog::refresh);
  refresh();
}

// Sets the parts that depend on the mode, fee type or saving flag, whatever changed, so no caller
// has to say what to update. While saving, the mode switch and both actions are disabled.
void AddFeeDialog::refresh() {
  const bool creating = m_state->isCreating();
  const bool saving = m_state->isSaving();
  if (m_title) m_title->setText(creating ? u"Nova Taxa"_s : u"Adicionar Taxa"_s);
  m_mode->setText(creating ? u"Usar existente"_s : u"Criar nova taxa"_s);
  m_mode->setIcon(creating ? 0 : icons::kAdd);
  m_mode->setEnabled(!saving);
  m_forms->setCurrentIndex(creating ? 1 : 0);
  if (m_preview) {
    const auto fee = m_state->selectedFee();
    m_preview->setVisible(fee.has_value());
    if (fee) m_preview->setText(previewChipText(*fee, m_state->basePrice()));
  }
  const bool percent = m_state->newFeeType() == FeeType::percentual;
  m_value->setLabel(percent ? u"Valor (%)"_s : u"Valor (R$)"_s);
  widgets::NumberField::of(m_value->lineEdit())->setKind(percent ? numbers::Kind::Percent : numbers::Kind::Money);
  // A checked button of an exclusive pair ignores setChecked(false). Going to a fixed fee, the
  // first call does nothing and the second checks m_fixed, which unchecks m_percent.
  m_percent->setChecked(percent);
  m_fixed->setChecked(!percent);
  m_percent->setVariant(percent ? AppButton::Variant::Filled : AppButton::Variant::Outlined);
  m_fixed->setVariant(percent ? AppButton::Variant::Outlined : AppButton::Variant::Filled);
  m_confirm->setText(creating ? u"Criar e Aplicar"_s : u"Aplicar"_s);
  m_confirm->setBusy(saving);
  m_confirm->setEnabled(!saving);
  m_cancel->setEnabled(!saving);
  if (isVisible()) refitDialog(this);
}

void AddFeeDialog::confirm() {
  if (m_state->isCreating()) {
    saveNewAndAdd();
    return;
  }
  const auto fee = m_state->selectedFee();
  // With nothing selected the dialog stays open and no callback runs.
  if (!fee) return;
  if (m_onFeeSelected) m_onFeeSelected(*fee);
  done(1);
}

// Checks the form, stores the fee, lets the panel reload, then applies the fee and closes. Bad
// input is reported before the saving flag is set, so the form stays usable.
QCoro::Task<void> AddFeeDialog::saveNewAndAdd() {
  const auto read = m_state->readNewFee(m_workspaceId, m_name->text(), m_value->text());
  if (!read.fee) {
    widgets::showThemeErrorSnackBar(this, read.error);
    co_return;
  }
  QPointer<AddFeeDialog> self(this);
  // Disables the confirm button through refresh(), so a second click cannot create the fee twice.
  m_state->setSaving(true);
  try {
    // Thrown inside the try so that a missing service takes the same way out as a failed call:
    // message shown, saving flag cleared.
    if (!m_service) throw AppError(AppError::Kind::NotSignedIn, u"Sem conexão com o servidor."_s);
    const WorkspaceFee created = co_await m_service->createFee(*read.fee);
    const auto onFeeCreated = m_onFeeCreated;  // outlives the dialog if it closes meanwhile
    // Runs even if the dialog has gone, so the panel's list can still gain the new fee. loadFees()
    // catches its own AppError, so a failed reload does not look like a failed creation.
    if (onFeeCreated) co_await onFeeCreated(created);
    if (!self) co_return;
    // The fee as the service returned it, not as typed: offeredFees() compares ids, and
    // readNewFee() sets none.
    if (m_onFeeSelected) m_onFeeSelected(created);
    done(1);
  } catch (const AppError& e) {
    if (!self) co_return;
    widgets::showThemeErrorSnackBar(this, u"Erro ao criar taxa: "_s + e.message());
    m_state->setSaving(false);
  }
}

}  // namespace brivanta::pricing
