/*
 * Builds an editing form for one transaction draft and keeps the two in step. The constructor
 * walks the caller's list of fields and creates one row for each built-in part. Members of rows
 * that were not asked for stay null, so the later steps test them first. A user's change is
 * written to the draft, then refresh() updates the rows that depend on it where needed, and
 * edited() tells the caller. Before a save, validate() rereads the type and account choices and
 * runs the field and draft checks. The form only borrows the draft pointer, so the draft has to
 * outlive the form's use of it.
 */
#include "screens/transaction_editor/transaction_editor_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "screens/transaction_editor/ledger_controls.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icon_map.h"
#include "theme/icons.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/captions.h"
#include "widgets/choice_dropdown.h"
#include "widgets/input_field.h"
#include "widgets/segmented_choice.h"
#include "widgets/themed_text.h"
#include "widgets/toggles.h"
#include "widgets/transaction_pickers.h"
#include "widgets/number_field.h"

namespace brivanta {

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace {

// Day first with leading zeros, so 5 March 2025 reads "05/03/2025"; an invalid date gives an empty
// string.
QString day(const QDate& date) { return date.toString(u"dd/MM/yyyy"_s); }

// One colour for both the text and the border of the paid box; refresh() also thins it for the
// box's fill.
QColor paidColour(const theme::ThemeData& t) { return theme::legibleOn(QColor::fromRgba(theme::kConfirmColor), t); }

// The fill of the ledger's status bar tells the type.
QColor typeColour(TransactionType type, const theme::ThemeData& theme) {
  // The switch has no default, so a new type needs its own case; without one the colour would stay
  // invalid.
  QColor c;
  switch (type) {
    case TransactionType::saida: c = theme.scheme.error; break;
    case TransactionType::entrada: c = QColor::fromRgba(theme::kIncomeColor); break;
    case TransactionType::transferencia: c = QColor::fromRgba(theme::kTransferColor); break;
  }
  return AppTheme::withOpacity(c, 0.2);
}

}  // namespace

// The options are moved into the member first, so the body must read m_options and not the emptied
// parameter. A field listed twice would build two rows, with the member pointing only at the later
// one.
TransactionEditorForm::TransactionEditorForm(TransactionDraft* draft, Options options, QWidget* parent)
    : QWidget(parent), m_draft(draft), m_options(std::move(options)) {
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(m_options.margins);
  m_column->setSpacing(m_options.spacing);
  // Each part creates its widgets in the order the caller lists, which is also the tab order.
  for (DraftField field : m_options.order) {
    // A caller's part replaces the built-in one completely: its member stays null, and refresh()
    // and validate() pass over it. addCallerPart is called without a test, so it must be set
    // whenever callerParts has a flag that is in the order.
    if (m_options.callerParts.testFlag(field)) {
      m_options.addCallerPart(field, this, m_column);
      continue;
    }
    // ToAccount is built straight through the shared picker helper, because it has a single style;
    // the other built-in parts go through an add method that picks a style or builds the row.
    switch (field) {
      case DraftField::Type: addType(); break;
      case DraftField::Amount: addAmount(); break;
      case DraftField::Description: addDescription(); break;
      case DraftField::Account: addAccount(); break;
      case DraftField::ToAccount: m_toAccountPicker = addAccountPicker(field, m_options.toAccountCaption); break;
      case DraftField::DueDate: addDue(); break;
      case DraftField::PaymentMethod: addMethod(); break;
      case DraftField::Paid: addPaid(); break;
      case DraftField::PaymentDate: addPaymentDate(); break;
      case DraftField::Recurrence: addRecurrence(); break;
      case DraftField::ReleaseDate: addReleaseDate(); break;
      // The ledger's own parts keep their dialog's widgets.
      case DraftField::Links:
      case DraftField::Category:
      case DraftField::Composition:
      case DraftField::SeriesPlan: break;
    }
  }
  // Runs once all rows exist. Several labels and date fields were created empty and get their
  // first text and visibility here.
  refresh();
}

// The caller's styling function wins, and the role only matters to it; the fallback looks the same
// for every role. Callers put the result straight into a layout and may call methods on it, so the
// function must return a label.
QLabel* TransactionEditorForm::label(TextRole role, const QString& text, QWidget* parent) const {
  if (m_options.label) return m_options.label(role, text, parent);
  return widgets::sizedLabel(text, parent);
}

void TransactionEditorForm::addType() {
  m_type = new widgets::SegmentedChoice({u"Entrada"_s, u"Saída"_s}, this);
  m_type->setObjectName(name(u"Type"_s));
  const TransactionType type = m_draft->type;
  // A transfer has no segment, so -1 leaves both unselected. validate() skips a negative index,
  // which keeps a transfer a transfer until the user picks a segment.
  m_type->setCurrent(type == TransactionType::saida ? 1 : type == TransactionType::entrada ? 0 : -1);
  // Connected after the first selection is set, so building the row cannot write to the draft or
  // report an edit. The refresh comes before the signal, so listeners see rows that already fit
  // the new type.
  connect(m_type, &widgets::SegmentedChoice::chosen, this, [this](int i) {
    m_draft->type = i == 1 ? TransactionType::saida : TransactionType::entrada;
    refresh();
    emit edited();
  });
  m_column->addWidget(m_type);
}

// The field is stored in m_amount before the style helper runs, since both helpers work on that
// member. The helper also connects the signals, and the row joins the column last.
void TransactionEditorForm::addAmount() {
  m_amount = new widgets::InputField(m_options.amountCaption, this);
  m_amount->setObjectName(name(u"Amount"_s));
  switch (m_options.amountKind) {
    case AmountKind::Plain: addPlainAmount(); break;
    case AmountKind::CurrencyMask: addMaskedAmount(); break;
  }
  m_column->addWidget(m_amount);
}

void TransactionEditorForm::addPlainAmount() {
  if (!m_options.amountPlaceholder.isEmpty()) m_amount->lineEdit()->setPlaceholderText(m_options.amountPlaceholder);
  widgets::NumberField::attach(m_amount->lineEdit(), numbers::Kind::Money);
  // The check is attached only when the draft requires an amount; validate() later runs it through
  // the field.
  if (m_draft->required.testFlag(DraftField::Amount)) m_amount->setValidator(&TransactionDraft::amountProblem);
  // A stored amount is shown as the user types one, without the currency sign.
  if (m_draft->isEdit()) m_amount->setText(money::formatAmount(m_draft->original().amountCents));
  // Here the field is the source: after the number rule is attached and a stored amount is filled
  // in, its text replaces the draft's amountText. The masked variant goes the other way and fills
  // the field from the draft. Later changes arrive through the connection below.
  m_draft->amountText = m_amount->text();
  connect(m_amount, &widgets::InputField::textChanged, this, [this](const QString& v) {
    m_draft->amountText = v;
    emit edited();
  });
}

// No validator is set in this style, so an amount message does not come from the form's own setup
// of this field.
void TransactionEditorForm::addMaskedAmount() {
  m_amount->setLeadingIcon(theme::IconMap::iconNameToData(u"attach_money"_s));
  widgets::NumberField::attach(m_amount->lineEdit(), numbers::Kind::Money);
  m_amount->setText(m_draft->amountText);
  // A text the money rule refuses is undone inside the first emission: read the field, not the signal.
  connect(m_amount->lineEdit(), &QLineEdit::textChanged, this, [this] {
    m_draft->amountText = m_amount->lineEdit()->text();
    emit edited();
  });
}

void TransactionEditorForm::addDescription() {
  m_description = new widgets::InputField(m_options.descriptionCaption, this);
  m_description->setObjectName(name(u"Description"_s));
  // Set before the style helper connects its handler. In the capitalised style, a stored
  // one-letter lower-case text would otherwise meet the handler while the form is still being
  // built.
  m_description->setText(m_draft->description);
  switch (m_options.descriptionKind) {
    case DescriptionKind::Plain: addPlainDescription(); break;
    case DescriptionKind::Capitalised: addCapitalisedDescription(); break;
  }
  m_column->addWidget(m_description);
}

void TransactionEditorForm::addPlainDescription() {
  if (m_draft->required.testFlag(DraftField::Description))
    m_description->setValidator(&TransactionDraft::descriptionProblem);
  connect(m_description, &widgets::InputField::textChanged, this, [this](const QString& v) {
    m_draft->description = v;
    emit edited();
  });
}

void TransactionEditorForm::addCapitalisedDescription() {
  m_description->setLeadingIcon(theme::IconMap::iconNameToData(u"description"_s));
  connect(m_description->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
    // Sentence capitalisation: the first letter typed is upper case.
    if (m_draft->description.isEmpty() && text.size() == 1 && text[0].isLower()) {
      // The draft still holds the text from before this keystroke, so an empty description means
      // this is the first letter. Typing "a" calls setText("A"), which runs this handler again
      // inside the call; that inner run stores "A" and emits edited(). The return then keeps the
      // outer run from storing the old "a" over it and emitting twice.
      m_description->lineEdit()->setText(text.toUpper());
      return;
    }
    m_draft->description = text;
    emit edited();
  });
}

void TransactionEditorForm::addAccount() {
  switch (m_options.accountKind) {
    case AccountKind::Dropdown: addAccountDropdown(); break;
    case AccountKind::Picker: m_accountPicker = addAccountPicker(DraftField::Account, m_options.accountCaption); break;
  }
}

// Serves both the origin and the destination. The field to fill is captured by value, so one
// pickAccount callback can tell the two taps apart. The tap writes nothing to the draft here;
// refresh() is what shows the account names the draft holds.
widgets::TransactionPickerField* TransactionEditorForm::addAccountPicker(DraftField which, const QString& caption) {
  auto* picker = new widgets::TransactionPickerField(caption, theme::IconMap::iconNameToData(u"account_balance_wallet"_s),
                                                     u"Buscar ou criar conta..."_s, this);
  picker->setOnTap([this, which] {
    if (m_options.pickAccount) m_options.pickAccount(which);
  });
  m_column->addWidget(picker);
  return picker;
}

void TransactionEditorForm::addAccountDropdown() {
  // With no accounts and none expected later, the whole row is left out. m_account stays null,
  // which showAccounts() and validate() both allow for.
  if (!m_options.accountsLater && m_draft->accounts().isEmpty()) return;
  m_accountLabel = label(TextRole::Caption, m_options.accountCaption, this);
  m_column->addWidget(m_accountLabel);
  m_account = new widgets::ChoiceDropdown(this);
  m_account->setObjectName(name(u"Account"_s));
  if (m_options.accountsLater) m_account->setAccessibleName(u"Conta"_s);
  connect(m_account, &widgets::ChoiceDropdown::activated, this, [this](int i) {
    const QList<AccountRow>& accounts = m_draft->accounts();
    // The index counts into the draft's account list, so the choices must stay in that list's
    // order. With three accounts, index 2 stores the third, while -1 or 3 clears the account.
    m_draft->account = i >= 0 && i < accounts.size() ? std::optional(accounts.at(i)) : std::nullopt;
    emit edited();
  });
  m_column->addWidget(m_account);
  // The caption and drop-down wait hidden until showAccounts() finds accounts. The message label
  // exists only in this mode, so showAccountProblem() does nothing in the others.
  if (m_options.accountsLater) {
    m_accountProblem = label(TextRole::Message, QString(), this);
    m_accountProblem->setObjectName(name(u"AccountProblem"_s));
    m_accountProblem->setWordWrap(true);
    m_accountProblem->hide();
    m_column->addWidget(m_accountProblem);
    m_accountLabel->hide();
    m_account->hide();
    return;
  }
  showAccounts();
}

// Adds to the drop-down without removing earlier choices, so it expects a single call per form.
// Without accountsLater the constructor has already made that call; with it, the caller makes it
// once the draft has its accounts.
void TransactionEditorForm::showAccounts() {
  if (!m_account) return;
  const QList<AccountRow>& accounts = m_draft->accounts();
  for (const AccountRow& a : accounts) m_account->addChoice(a.name, QString::number(a.id));
  // The current account is matched by id, not by name, so two accounts with the same name are told
  // apart. When no id matches, the selection is left as it was.
  for (int i = 0; i < accounts.size(); ++i)
    if (m_draft->account && accounts.at(i).id == m_draft->account->id) m_account->setCurrentIndex(i);
  // Only the waiting mode has hidden widgets to reveal. If the list turned out empty, the caption
  // and drop-down stay hidden and the message takes their place.
  if (!m_options.accountsLater) return;
  if (!accounts.isEmpty()) {
    m_accountLabel->show();
    m_account->show();
  } else {
    showAccountProblem(TransactionDraft::noAccountMessage());
  }
}

void TransactionEditorForm::showAccountProblem(const QString& message) {
  if (!m_accountProblem) return;
  m_accountProblem->setText(message);
  m_accountProblem->show();
}

// Call this before saving. It writes to the draft as well as checking it, but it does not emit
// edited().
bool TransactionEditorForm::validate() {
  // The choices as shown are what is saved, however they were reached.
  if (m_type && m_type->current() >= 0)
    m_draft->type = m_type->current() == 1 ? TransactionType::saida : TransactionType::entrada;
  // Only a drop-down is reread; an account chosen through a picker is left as the draft has it.
  // The bounds test turns "nothing selected" into no account.
  if (m_account) {
    const int i = m_account->currentIndex();
    const QList<AccountRow>& accounts = m_draft->accounts();
    m_draft->account = i >= 0 && i < accounts.size() ? std::optional(accounts.at(i)) : std::nullopt;
  }
  // The results are kept in separate variables so that both fields run their checks and show their
  // messages at once. Joining the calls with && would stop at a wrong amount and leave a wrong
  // description unmarked.
  const bool amountOk = !m_amount || m_amount->validate();
  const bool descriptionOk = !m_description || m_description->validate();
  // Has to come after the type and account are written above and before accountError is read
  // below, so that the error speaks of the choices on screen.
  m_draft->validate();
  const bool accountOk = m_draft->accountError.isEmpty();
  // A failed load's message stays: it says more than "no account".
  if (!accountOk && m_accountProblem && m_accountProblem->text().isEmpty()) showAccountProblem(m_draft->accountError);
  return amountOk && descriptionOk && accountOk;
}

// Starts the caller's calendar and returns at once; the result is applied when the calendar
// finishes. Without a pickDate function a tap does nothing.
void TransactionEditorForm::pickInto(QDate initial, std::function<void(QDate)> apply) {
  if (!m_options.pickDate) return;
  // The lambda captures nothing and takes its state as parameters, because parameters are copied
  // into the coroutine's frame while captures would die with the temporary lambda at the first
  // suspension. The returned task is dropped on purpose: a QCoro task starts at once and keeps
  // running without its handle.
  [](QPointer<TransactionEditorForm> self, QDate initial, std::function<void(QDate)> apply) -> QCoro::Task<void> {
    const auto picked = co_await self->m_options.pickDate(initial);
    // The form may have been deleted while the calendar was open, and `apply` holds a plain
    // pointer to it, so this test must come before `apply` runs. A cancelled pick leaves the draft
    // untouched and emits nothing.
    if (!self || !picked) co_return;
    apply(*picked);
    self->refresh();
    emit self->edited();
  }(this, initial, std::move(apply));
}

void TransactionEditorForm::addDue() {
  switch (m_options.dateKind) {
    case DateKind::PickerField: addDuePicker(); break;
    case DateKind::DateFields:
      // The draft's due time is read when the day is picked, not when the row is built, so the new
      // day is combined with the latest value.
      m_dueDateBox = addDateField(m_options.dueCaption,
                                  [this](QDate d) { m_draft->setDueAt(withPickedDay(m_draft->dueAt(), d)); });
      break;
  }
}

// The row sits where the first date was listed. With the order due date, description, payment
// date, both dates share one line above the description, while the payment date is still created
// after it and so comes later in the tab order.
DateField* TransactionEditorForm::addDateField(const QString& caption, std::function<void(QDate)> pick) {
  // Side by side: the first date opens the row, the next joins it.
  if (!m_dateRow) {
    m_dateRow = new QHBoxLayout;
    m_dateRow->setSpacing(12);
    m_column->addLayout(m_dateRow);
  }
  auto* field = new DateField(caption, this);
  m_dateRow->addWidget(field, 1);
  // `pick` only stores the value; the refresh and the signal are added here, so a new date field
  // needs no more than its own setter.
  connect(field, &DateField::picked, this, [this, pick = std::move(pick)](QDate d) {
    pick(d);
    refresh();
    emit edited();
  });
  return field;
}

void TransactionEditorForm::addDuePicker() {
  m_due = new widgets::TransactionPickerField(m_options.dueCaption, theme::icons::kCalendar, QString(), this);
  m_due->setObjectName(name(u"DueDate"_s));
  // The calendar opens on the due date the draft has at the moment of the tap. pickInto() does the
  // refresh and the signal, so the inner function only stores the day.
  m_due->setOnTap([this] { pickInto(m_draft->dueDate, [this](QDate d) { m_draft->dueDate = d; }); });
  m_column->addWidget(m_due);
}

void TransactionEditorForm::addMethod() {
  switch (m_options.methodKind) {
    case MethodKind::Dropdown: addMethodDropdown(); break;
    case MethodKind::ComboBox: addMethodComboBox(); break;
  }
}

void TransactionEditorForm::addMethodDropdown() {
  m_column->addWidget(label(TextRole::Caption, m_options.methodCaption, this));
  m_method = new widgets::ChoiceDropdown(this);
  m_method->setObjectName(name(u"PaymentMethod"_s));
  // "Not given" takes index 0, so each method sits one place after its position in
  // paymentMethods(). The third method, at list index 2, is choice 3, and picking choice 3 reads
  // value(2) back.
  m_method->addChoice(u"Não informado"_s, QString());
  for (const QString& m : paymentMethods()) m_method->addChoice(m, m);
  // A method that is not in the list gives indexOf -1, which plus 1 selects "not given". The
  // handler is connected afterwards, so this leaves the draft's own value alone.
  if (const auto shown = m_draft->shownPaymentMethod())
    m_method->setCurrentIndex(int(paymentMethods().indexOf(*shown)) + 1);
  connect(m_method, &widgets::ChoiceDropdown::activated, this, [this](int i) {
    m_draft->paymentMethod = i > 0 ? std::optional(paymentMethods().value(i - 1)) : std::nullopt;
    emit edited();
  });
  m_column->addWidget(m_method);
}

void TransactionEditorForm::addMethodComboBox() {
  // The helper returns the combo box and hands back the row that holds it through the second
  // argument. The row is what joins the column and what refresh() hides, so the caption goes with
  // it.
  m_methodCombo = captionedComboBox(this, &m_methodRow, m_options.methodCaption);
  m_methodCombo->setObjectName(name(u"PaymentMethod"_s));
  for (const QString& m : paymentMethods()) m_methodCombo->addItem(m);
  // QComboBox::activated fires only for a user's choice, so refresh() can set the index without
  // coming back here.
  connect(m_methodCombo, &QComboBox::activated, this, [this](int i) {
    m_draft->paymentMethod = m_methodCombo->itemText(i);
    emit edited();
  });
  m_column->addWidget(m_methodRow);
}

void TransactionEditorForm::addPaid() {
  switch (m_options.paidStyle) {
    case PaidStyle::SwitchRow: addPaidSwitchRow(); break;
    case PaidStyle::Box: addPaidBox(); break;
    case PaidStyle::Segments: addPaidSegments(); break;
    case PaidStyle::Bar: addPaidBar(); break;
  }
}

void TransactionEditorForm::addPaidBar() {
  m_column->addWidget(label(TextRole::Heading, m_options.paidHeading, this));
  // The first half is "paid", so index 0 means paid here. The segments style lists pending first
  // and uses index 1 for paid; the two must not be mixed up.
  m_statusBar = new ChoiceBar({m_options.paidCaption, m_options.pendingCaption}, this);
  // The tint comes from the type the draft has when the row is built; refresh() updates only which
  // half is checked.
  m_statusBar->setActiveColor(typeColour(m_draft->type, AppTheme::current(this)));
  connect(m_statusBar, &ChoiceBar::tapped, this, [this](int index) {
    // The caller's rule replaces the draft's setter instead of adding to it. It must change the
    // draft's paid state itself, because refresh() sets the bar from isPaid right after.
    if (m_options.setPaid) m_options.setPaid(index == 0);
    else m_draft->setPaid(index == 0);
    refresh();
    emit edited();
  });
  m_column->addWidget(m_statusBar);
}

void TransactionEditorForm::addPaidSwitchRow() {
  m_paid = new widgets::Switch(this);
  m_paid->setObjectName(name(u"Paid"_s));
  // The switch takes the draft's state before it is connected, since toggled also fires for
  // changes made in code. After that it drives the draft: refresh() rewrites the line beside it
  // but does not move the switch.
  m_paid->setChecked(m_draft->isPaid);
  m_paidText = label(TextRole::SwitchText, m_options.pendingCaption, this);
  connect(m_paid, &QAbstractButton::toggled, this, [this](bool on) {
    m_draft->setPaid(on);
    refresh();
    emit edited();
  });
  auto* row = new QWidget(this);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(m_paidText, 1);
  h->addWidget(m_paid);
  m_column->addWidget(row);
}

void TransactionEditorForm::addPaidBox() {
  m_paidBox = new QWidget(this);
  // The style sheet that refresh() builds selects the box by this object name, which keeps the
  // border and fill off the label and switch inside. The name must therefore be usable as a style
  // sheet id.
  m_paidBox->setObjectName(name(u"PaidBox"_s));
  auto* pb = new QHBoxLayout(m_paidBox);
  pb->setContentsMargins(12, 6, 12, 6);
  m_paidText = widgets::sizedLabel(QString(), m_paidBox, 13, 700);
  pb->addWidget(m_paidText, 1);
  m_paid = new widgets::Switch(m_paidBox);
  m_paid->setObjectName(name(u"Paid"_s));
  m_paid->setChecked(m_draft->isPaid);
  connect(m_paid, &QAbstractButton::toggled, this, [this](bool on) {
    m_draft->setPaid(on);
    refresh();
    emit edited();
  });
  pb->addWidget(m_paid);
  m_column->addWidget(m_paidBox);
}

void TransactionEditorForm::addPaidSegments() {
  m_column->addWidget(label(TextRole::Heading, m_options.paidHeading, this));
  m_column->addSpacing(8);
  m_status = new widgets::SegmentedChoice({m_options.pendingCaption, m_options.paidCaption}, this);
  m_status->setObjectName(name(u"Paid"_s));
  // Index 0 is pending and 1 is paid, in the order of the captions above.
  m_status->setCurrent(m_draft->isPaid ? 1 : 0);
  connect(m_status, &widgets::SegmentedChoice::chosen, this, [this](int index) {
    m_draft->setPaid(index == 1);
    refresh();
    emit edited();
  });
  m_column->addWidget(m_status);
}

void TransactionEditorForm::addPaymentDate() {
  switch (m_options.dateKind) {
    case DateKind::PickerField: addPaymentDatePicker(); break;
    case DateKind::DateFields:
      m_paymentDateBox = addDateField(m_options.paymentDateCaption, [this](QDate d) {
        m_draft->setPaymentAt(withPickedDay(m_draft->paymentAt(), d));
      });
      break;
  }
}

void TransactionEditorForm::addPaymentDatePicker() {
  // With a heading, the field goes into a block of its own so that refresh() can hide the heading
  // and field together. Without one, the field joins the column directly and is hidden alone.
  const bool headed = !m_options.paymentDateHeading.isEmpty();
  QWidget* parent = this;
  if (headed) {
    m_paymentDateBlock = new QWidget(this);
    auto* dv = new QVBoxLayout(m_paymentDateBlock);
    dv->setContentsMargins(0, 16, 0, 0);
    dv->setSpacing(8);
    dv->addWidget(label(TextRole::Heading, m_options.paymentDateHeading, m_paymentDateBlock));
    parent = m_paymentDateBlock;
  }
  m_paymentDate =
      new widgets::TransactionPickerField(m_options.paymentDateCaption, theme::icons::kCalendar, QString(), parent);
  m_paymentDate->setObjectName(name(u"PaymentDate"_s));
  if (headed) m_paymentDate->setAccessibleName(m_options.paymentDateHeading);
  m_paymentDate->setOnTap([this] {
    // With no payment date yet, the calendar opens on today. The draft stays without a date unless
    // the user picks one.
    pickInto(m_draft->paymentDate.value_or(QDate::currentDate()), [this](QDate d) { m_draft->paymentDate = d; });
  });
  if (headed) {
    m_paymentDateBlock->layout()->addWidget(m_paymentDate);
    m_column->addWidget(m_paymentDateBlock);
  } else {
    m_column->addWidget(m_paymentDate);
  }
}

void TransactionEditorForm::addReleaseDate() {
  m_releaseShown = m_options.releaseDateShown;
  m_releaseToggle = new widgets::AppButton(QString(), widgets::AppButton::Variant::Text, this);
  m_releaseToggle->setCompact(true);
  // Showing or hiding the date changes no value of the transaction, so this refreshes the form and
  // informs the caller without emitting edited().
  connect(m_releaseToggle, &QAbstractButton::clicked, this, [this] {
    m_releaseShown = !m_releaseShown;
    if (m_options.showReleaseDate) m_options.showReleaseDate(m_releaseShown);
    refresh();
  });
  m_column->addWidget(m_releaseToggle, 0, Qt::AlignLeft);
  m_releaseDateBox = new DateField(u"Data do Registro no Sistema"_s, this);
  connect(m_releaseDateBox, &DateField::picked, this, [this](QDate d) {
    m_draft->setReleaseAt(withPickedDay(m_draft->releaseAt(), d));
    refresh();
    emit edited();
  });
  m_column->addWidget(m_releaseDateBox);
}

void TransactionEditorForm::addRecurrence() {
  switch (m_options.recurrenceStyle) {
    case RecurrenceStyle::Section: addRecurrenceSection(); break;
    case RecurrenceStyle::InstallmentFields: addSeriesBlock(); break;
  }
}

void TransactionEditorForm::addRecurrenceSection() {
  const auto& t = AppTheme::current(this);
  auto* title = new QHBoxLayout;
  auto* icon = theme::decorativeIcon(theme::icons::kSchedule, 16, this);
  widgets::setTextColour(icon, t.scheme.primary);
  title->addWidget(icon);
  title->addWidget(widgets::sizedLabel(u"Recorrência"_s, this, 14, 600), 1);
  m_column->addLayout(title);
  m_column->addWidget(label(TextRole::Caption, u"Tipo de Recorrência"_s, this));
  // The choice, the installment row, the note and the future box are all created for this style,
  // and refresh() relies on that: it tests m_recurrence alone before touching the others.
  addRecurrenceChoice();

  m_fixedNote = widgets::sizedLabel(
      u"Cobrança fixa mensal — os vencimentos de cada mês são mantidos individualmente."_s, this, 12);
  m_fixedNote->setWordWrap(true);
  widgets::setTextColour(m_fixedNote, t.scheme.onSurfaceVariant);
  m_column->addWidget(m_fixedNote);
  addFutureBox();
}

void TransactionEditorForm::addRecurrenceChoice() {
  m_recurrence = new widgets::ChoiceDropdown(this);
  m_recurrence->setObjectName(name(u"Recurrence"_s));
  // The choices must follow the numeric order of RecurrenceKind, because the index is cast to the
  // kind and back just below.
  for (RecurrenceKind k : {RecurrenceKind::None, RecurrenceKind::Installments, RecurrenceKind::Fixed})
    m_recurrence->addChoice(recurrenceKindText(k), recurrenceKindText(k));
  m_recurrence->setCurrentIndex(int(m_draft->recurrence));
  connect(m_recurrence, &widgets::ChoiceDropdown::activated, this, [this](int i) {
    m_draft->setRecurrence(RecurrenceKind(i));
    refresh();
    emit edited();
  });
  m_column->addWidget(m_recurrence);

  m_installments = new QWidget(this);
  auto* ir = new QHBoxLayout(m_installments);
  ir->setContentsMargins(0, 0, 0, 0);
  m_current = widgets::sizedLabel(QString(), m_installments, 13);
  m_current->setObjectName(name(u"CurrentInstallment"_s));
  ir->addWidget(m_current, 1);
  m_total = new widgets::InputField(u"Total de parcelas"_s, m_installments);
  m_total->setObjectName(name(u"TotalInstallments"_s));
  m_total->setText(QString::number(m_draft->totalInstallments));
  widgets::NumberField::attach(m_total->lineEdit(), numbers::Kind::Whole);
  // The text goes to the draft as typed, and the draft turns it into a number. refresh() does not
  // write the total back into this field, so the user's typing is not overwritten midway.
  connect(m_total, &widgets::InputField::textChanged, this, [this](const QString& v) {
    m_draft->setTotalInstallmentsText(v);
    refresh();
    emit edited();
  });
  ir->addWidget(m_total, 1);
  m_column->addWidget(m_installments);
}

void TransactionEditorForm::addSeriesBlock() {
  m_seriesBlock = new QWidget(this);
  auto* box = new QVBoxLayout(m_seriesBlock);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(10);
  box->addWidget(widgets::wrappedCaption(u"Repetição / Recorrência"_s, AppTheme::textTheme().titleSmall, m_seriesBlock));
  QWidget* choiceRow = nullptr;
  m_recurrenceCombo = captionedComboBox(m_seriesBlock, &choiceRow, u"Tipo de Repetição"_s);
  m_recurrenceCombo->setObjectName(name(u"Recurrence"_s));
  // In the order of RecurrenceKind, so an index is a kind.
  for (const QString& kind : {u"Não recorrente"_s, u"Parcelar ou repetir"_s, u"Fixa mensal"_s})
    m_recurrenceCombo->addItem(kind);
  box->addWidget(choiceRow);
  connect(m_recurrenceCombo, &QComboBox::activated, this, [this](int i) {
    // A caller's rule takes the place of the draft's setter, so it must store the kind in the
    // draft. Otherwise the refresh below would put the combo box back to the old kind.
    if (m_options.setRecurrence) m_options.setRecurrence(RecurrenceKind(i));
    else m_draft->setRecurrence(RecurrenceKind(i));
    refresh();
    emit edited();
  });

  m_seriesInstallments = new QWidget(m_seriesBlock);
  auto* installments = new QVBoxLayout(m_seriesInstallments);
  installments->setContentsMargins(0, 0, 0, 0);
  installments->setSpacing(10);
  auto* numbers = new QHBoxLayout;
  numbers->setSpacing(12);
  m_firstInstallment = new widgets::InputField(u"Parc. Inicial"_s, m_seriesInstallments);
  m_firstInstallment->setObjectName(name(u"FirstInstallment"_s));
  m_installmentCount = new widgets::InputField(u"Total Parc."_s, m_seriesInstallments);
  m_installmentCount->setObjectName(name(u"TotalInstallments"_s));
  for (widgets::InputField* f : {m_firstInstallment, m_installmentCount}) {
    widgets::NumberField::attach(f->lineEdit(), numbers::Kind::Whole);
    numbers->addWidget(f, 1);
  }
  // Both numbers are filled in before their handlers are connected, so opening the form does not
  // call the caller's rules or report an edit.
  m_firstInstallment->setText(m_draft->firstInstallmentText);
  m_installmentCount->setText(m_draft->installmentCountText);
  // No refresh is needed here, as nothing that refresh() shows depends on this text. The same
  // holds for the count below.
  connect(m_firstInstallment->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
    if (m_options.setFirstInstallment) m_options.setFirstInstallment(text);
    else m_draft->firstInstallmentText = text;
    emit edited();
  });
  connect(m_installmentCount->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
    if (m_options.setInstallmentCount) m_options.setInstallmentCount(text);
    else m_draft->installmentCountText = text;
    emit edited();
  });
  installments->addLayout(numbers);
  // These rows live inside the installments widget and disappear with it when the kind is not
  // installments. The rows added to the whole block below stay visible for each kind, until a
  // transfer hides the block.
  if (m_options.addInstallmentRows) m_options.addInstallmentRows(m_seriesInstallments, installments);
  box->addWidget(m_seriesInstallments);
  if (m_options.addSeriesRows) m_options.addSeriesRows(m_seriesBlock, box);
  m_column->addWidget(m_seriesBlock);
}

void TransactionEditorForm::addFutureBox() {
  m_futureBox = new QWidget(this);
  auto* fb = new QHBoxLayout(m_futureBox);
  fb->setContentsMargins(0, 0, 0, 0);
  m_future = new widgets::CheckBox(QString(), m_futureBox);
  m_future->setObjectName(name(u"ApplyFuture"_s));
  m_future->setCheckable(true);
  // The refresh recolours the line under the box, which turns to the primary colour while the
  // change is carried to later installments.
  connect(m_future, &QAbstractButton::toggled, this, [this](bool on) {
    m_draft->applyToFuture = on;
    refresh();
    emit edited();
  });
  fb->addWidget(m_future, 0, Qt::AlignTop);
  auto* ft = new QVBoxLayout;
  ft->setSpacing(0);
  ft->addWidget(widgets::sizedLabel(u"Aplicar a todas as parcelas futuras"_s, m_futureBox, 13, 600));
  m_futureSubtitle = widgets::sizedLabel(QString(), m_futureBox, 12);
  m_futureSubtitle->setObjectName(name(u"ApplyFutureSubtitle"_s));
  m_futureSubtitle->setWordWrap(true);
  ft->addWidget(m_futureSubtitle);
  fb->addLayout(ft, 1);
  m_column->addWidget(m_futureBox);
}

// Copies from the draft to the widgets and leaves the draft unchanged. It can run at any time
// after the rows are built, and it does not rewrite the amount, description or installment number
// fields, so it can be called while the user types.
void TransactionEditorForm::refresh() {
  const auto& t = AppTheme::current(this);
  const TransactionDraft& d = *m_draft;
  if (m_accountLabel && m_options.accountCaption.isEmpty())
    m_accountLabel->setText(d.type == TransactionType::saida ? u"Conta de origem"_s : u"Conta de destino"_s);
  if (m_due) m_due->setValue(day(d.dueDate));
  // Turns an optional account into an optional name, so a missing account reaches the picker as
  // "no value" and not as an empty name.
  const auto accountName = [](const std::optional<AccountRow>& a) { return a ? std::optional(a->name) : std::nullopt; };
  if (m_accountPicker) m_accountPicker->setValue(accountName(d.account));
  if (m_toAccountPicker) {
    m_toAccountPicker->setValue(accountName(d.toAccount));
    m_toAccountPicker->setVisible(d.shows(DraftField::ToAccount));
  }
  if (m_paidText && m_paidBox) {
    m_paidText->setText(d.isPaid ? m_options.paidCaption : m_options.pendingCaption);
    const QColor paid = paidColour(t);
    widgets::setTextColour(m_paidText, d.isPaid ? paid : t.scheme.onSurface);
    // All three values go into one arg() call, so a percent sign in one of them is not taken for a
    // later placeholder. HexArgb keeps the alpha part; a plain name() would drop it and make the
    // faint paid fill solid.
    m_paidBox->setStyleSheet(u"QWidget#%1 { border: 1px solid %2; border-radius: 10px; background: %3; }"_s.arg(
        m_paidBox->objectName(), d.isPaid ? paid.name() : t.scheme.outlineVariant.name(QColor::HexArgb),
        d.isPaid ? AppTheme::withOpacity(paid, 0.08).name(QColor::HexArgb) : u"transparent"_s));
  } else if (m_paidText) {
    m_paidText->setText(d.isPaid ? m_options.paidCaption : m_options.pendingCaption);
  }
  // The switch reads as the line beside it shows: "Pendente" off, the paid caption on.
  if (m_paid && m_paidText) m_paid->setAccessibleName(m_paidText->text());
  if (m_methodCombo) {
    m_methodRow->setVisible(d.type != TransactionType::transferencia);
    // Index -1 leaves the combo box blank, both when no method is set and when findText does not
    // know the stored one.
    m_methodCombo->setCurrentIndex(d.paymentMethod ? m_methodCombo->findText(*d.paymentMethod) : -1);
  }
  if (m_statusBar) m_statusBar->setChecked(d.isPaid ? 0 : 1);
  if (m_dueDateBox) m_dueDateBox->setDateTime(d.dueAt());
  if (m_paymentDateBox) {
    m_paymentDateBox->setDateTime(d.paymentAt());
    m_paymentDateBox->setVisible(d.isPaid);
  }
  if (m_paymentDate) {
    (m_paymentDateBlock ? m_paymentDateBlock : static_cast<QWidget*>(m_paymentDate))->setVisible(d.isPaid);
    // With no payment date set, today is displayed but not stored in the draft.
    m_paymentDate->setValue(day(d.paymentDate.value_or(QDate::currentDate())));
  }
  if (m_releaseToggle) {
    m_releaseToggle->setText(m_releaseShown ? u"Ocultar opções avançadas"_s : u"Mostrar opções avançadas"_s);
    m_releaseDateBox->setVisible(m_releaseShown);
    m_releaseDateBox->setDateTime(d.releaseAt());
  }
  if (m_seriesBlock) {
    // A transfer is not part of a series.
    m_seriesBlock->setVisible(d.type != TransactionType::transferencia);
    m_recurrenceCombo->setCurrentIndex(int(d.recurrence));
    m_seriesInstallments->setVisible(d.recurrence == RecurrenceKind::Installments);
  }
  if (m_recurrence) {
    m_installments->setVisible(d.recurrence == RecurrenceKind::Installments);
    m_current->setText(u"Parcela atual: %1"_s.arg(d.currentInstallment));
    m_fixedNote->setVisible(d.recurrence == RecurrenceKind::Fixed);
    // The box appears only when the transaction already belonged to a series and still does.
    // Choosing "none" hides it but leaves applyToFuture as it was.
    m_futureBox->setVisible(d.hasExistingRecurrence() && d.recurrence != RecurrenceKind::None);
    // The change is said to start at the next installment: when the current one is 3, the text
    // reads "4 em diante".
    m_futureSubtitle->setText(u"Atualiza valor, descrição, conta e meio de pagamento das parcelas "_s +
                              QString::number(d.currentInstallment + 1) + u" em diante."_s);
    widgets::setTextColour(m_futureSubtitle, d.applyToFuture ? t.scheme.primary : t.scheme.onSurfaceVariant);
  }
}

}  // namespace brivanta
