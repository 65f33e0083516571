/*
 * Builds the dashboard's small dialogs: two quick forms for a transaction and an event, a detail
 * dialog for the payment status, a popup that lists transactions and a searchable chooser. The
 * three saving dialogs follow one path: a flag blocks a second save, the buttons are locked during
 * the wait, and the dialog closes with kSave on success or unlocks and shows the error. The popup
 * opens the detail dialog for a row and updates its list from the stored result. Coroutines keep a
 * QPointer to their dialog, which may be destroyed while they wait.
 */
#include "screens/dashboard/dashboard_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <tuple>

#include "screens/dashboard/dashboard_logic.h"
#include "screens/dashboard/dashboard_widgets.h"
#include "screens/record_editor/record_form_dialogs.h"
#include "screens/transaction_editor/transaction_editor_form.h"
#include "services/dashboard_service.h"
#include "services/backend/error_text.h"
#include "services/finance/finance_service.h"
#include "support/search_normalization.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/luminance.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/choice_dropdown.h"
#include "widgets/clear_layout.h"
#include "widgets/input_field.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"
#include "widgets/time_picker.h"
#include "widgets/toggles.h"
#include "widgets/transaction_pickers.h"

namespace brivanta {


using namespace Qt::StringLiterals;
using namespace dashboard;
using theme::AppTheme;

namespace {

// A weight of zero or less, as with the default, keeps the weight the style already has.
QFont sized(const theme::TextStyle& style, qreal size, int weight = -1) {
  theme::TextStyle s = style.withSize(size);
  if (weight > 0) s = s.withWeight(weight);
  return s.font();
}

// The body a dialog shows: a column with the given spacing.
QVBoxLayout* bodyColumn(QWidget* body, int spacing) {
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(spacing);
  return v;
}

// While a save runs its button spins and neither button can be pressed again.
void showSaving(widgets::AppButton* save, widgets::AppButton* cancel, bool saving) {
  save->setBusy(saving);
  save->setEnabled(!saving);
  cancel->setEnabled(!saving);
}

QWidget* switchRow(widgets::Switch* sw, QLabel* label, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  // The label takes all the spare width, which pushes the switch to the row's far edge.
  h->addWidget(label, 1);
  h->addWidget(sw);
  return row;
}

// Falls back from the client's name to the description and then to a dash. A value that is present
// but empty counts as absent, so a row is never left without a text.
QString whoOf(const TransactionRow& t) {
  if (t.clientName && !t.clientName->isEmpty()) return *t.clientName;
  if (t.description && !t.description->isEmpty()) return *t.description;
  return u"—"_s;
}

QString typeName(TransactionType type) {
  switch (type) {
    case TransactionType::entrada:
      return u"Entrada"_s;
    case TransactionType::saida:
      return u"Saída"_s;
    // Any type other than the two above is named a transfer.
    default:
      return u"Transferência"_s;
  }
}

// The result after a successful save. It has to differ from the 0 that the cancel and close
// buttons finish with.
constexpr int kSave = 7;

// "Cancelar" and "Salvar"; saving is the dialog's own work, so the save button runs `save`
// rather than closing the dialog.
std::pair<widgets::AppButton*, widgets::AppButton*> addSaveActions(widgets::AppDialog* dialog, const QString& saveName,
                                                                   std::function<void()> save) {
  widgets::AppButton* cancel = dialog->addAction(u"Cancelar"_s, 0);
  widgets::AppButton* saveButton = dialog->addAction(u"Salvar"_s, kSave, true);
  saveButton->setObjectName(saveName);
  // Drops every connection of the clicked signal, so that a press no longer closes the dialog
  // before the save has succeeded. It has to run before the connect below, which it would
  // otherwise undo as well.
  QObject::disconnect(saveButton, &QAbstractButton::clicked, nullptr, nullptr);
  QObject::connect(saveButton, &QAbstractButton::clicked, dialog, std::move(save));
  // Cancel comes first, then save; callers unpack the pair with std::tie in that order.
  return {cancel, saveButton};
}

}  // namespace

// --- quick transaction ----------------------------------------------------------------------------

namespace {

// The dashboard's small texts beside the shared transaction fields, in the theme of the dialog:
// the label's own parent is not in a window yet and would answer the default one.
QLabel* dashboardText(const QWidget* dialog, TransactionEditorForm::TextRole role, const QString& text,
                      QWidget* parent) {
  const auto& scheme = AppTheme::current(dialog).scheme;
  switch (role) {
    case TransactionEditorForm::TextRole::Caption:
      return textLabel(text, sized(AppTheme::textTheme().bodySmall, 12, 600), scheme.onSurfaceVariant, parent);
    case TransactionEditorForm::TextRole::Message:
      return textLabel(text, sized(AppTheme::textTheme().bodySmall, 12), scheme.error, parent);
    case TransactionEditorForm::TextRole::SwitchText:
      return textLabel(text, sized(AppTheme::textTheme().bodyMedium, 13), scheme.onSurface, parent);
    case TransactionEditorForm::TextRole::Heading:
      // Headings leave the switch and get the bold text below, which also serves as the function's
      // final return.
      break;
  }
  return textLabel(text, sized(AppTheme::textTheme().bodyMedium, 13, 700), scheme.onSurface, parent);
}

// The dashboard's calendar, over the dialog.
std::function<QCoro::Task<std::optional<QDate>>(QDate)> dashboardPicker(QWidget* anchor) {
  // The guard is tested at call time: once the dialog has gone the picker answers as if no date
  // had been chosen.
  return [anchor = QPointer<QWidget>(anchor)](QDate initial) -> QCoro::Task<std::optional<QDate>> {
    if (!anchor) co_return std::nullopt;
    co_return co_await record_editor::pickDate(anchor, initial);
  };
}

// The dashboard's texts and calendar for the shared form, both taken from the dialog.
void dashboardLook(TransactionEditorForm::Options& o, QWidget* anchor) {
  // This lambda holds a plain pointer to the dialog, unlike the picker below, so it may be called
  // only while the dialog exists.
  o.label = [anchor](TransactionEditorForm::TextRole role, const QString& text, QWidget* parent) {
    return dashboardText(anchor, role, text, parent);
  };
  o.pickDate = dashboardPicker(anchor);
}

TransactionEditorForm::Options quickOptions(QWidget* anchor) {
  TransactionEditorForm::Options o;
  // The same six fields that quickDraft() opens for editing; a field added to one list belongs in
  // the other too.
  o.order = {DraftField::Type, DraftField::Amount, DraftField::Description, DraftField::Account, DraftField::DueDate,
             DraftField::Paid};
  o.spacing = 12;
  o.amountCaption = u"Valor *"_s;
  o.amountPlaceholder = u"R$ 0,00"_s;
  o.descriptionCaption = u"Descrição *"_s;
  o.accountCaption = u"Conta *"_s;
  // The dialog opens before its accounts are known; loadAccounts() hands them over when they
  // arrive.
  o.accountsLater = true;
  o.dueCaption = u"Vencimento"_s;
  o.paidStyle = TransactionEditorForm::PaidStyle::SwitchRow;
  o.paidCaption = u"Pago / Realizado"_s;
  o.pendingCaption = u"Pendente"_s;
  o.namePrefix = u"quickTx"_s;
  o.names = {{u"DueDate"_s, u"quickTxDue"_s}};
  dashboardLook(o, anchor);
  return o;
}

// Starts as a saida with today's date. Six fields can be edited but three must be filled: type,
// due date and paid status are left out of `required`.
TransactionDraft quickDraft(QString workspaceId) {
  TransactionDraft draft(std::move(workspaceId), TransactionType::saida,
                         DraftField::Type | DraftField::Amount | DraftField::Description | DraftField::Account |
                             DraftField::DueDate | DraftField::Paid,
                         QDate::currentDate());
  draft.required = DraftField::Amount | DraftField::Description | DraftField::Account;
  return draft;
}

}  // namespace

QuickTransactionDialog::QuickTransactionDialog(QString workspaceId, FinanceService* service,
                                               std::function<void()> onSaved, QWidget* parent)
    : AppDialog(u"Nova Transação Rápida"_s, parent),
      m_service(service),
      m_onSaved(std::move(onSaved)),
      m_draft(quickDraft(std::move(workspaceId))) {
  setObjectName(u"quickTransactionDialog"_s);
  setPreferredWidth(400);
  auto* body = new QWidget;
  auto* v = bodyColumn(body, 12);
  // The form works on m_draft through a pointer, so save() takes the entered values from the draft
  // and asks no widget for them.
  m_form = new TransactionEditorForm(&m_draft, quickOptions(this), body);
  v->addWidget(m_form);
  setBody(body);
  std::tie(m_cancel, m_save) = addSaveActions(this, u"quickTxSave"_s, [this] { save(); });
  // Started last because it reports its outcome to m_form, which must exist by then. The
  // constructor does not wait for it.
  loadAccounts();
}

widgets::SegmentedChoice* QuickTransactionDialog::typeChoice() const { return m_form->typeChoice(); }
widgets::InputField* QuickTransactionDialog::amountField() const { return m_form->amountField(); }
widgets::InputField* QuickTransactionDialog::descriptionField() const { return m_form->descriptionField(); }
widgets::ChoiceDropdown* QuickTransactionDialog::accountField() const { return m_form->accountField(); }
QLabel* QuickTransactionDialog::accountProblem() const { return m_form->accountProblem(); }
widgets::Switch* QuickTransactionDialog::paidSwitch() const { return m_form->paidSwitch(); }

// The date goes into the draft first, since refresh() makes the form show what the draft holds.
void QuickTransactionDialog::setDueDate(const QDate& date) {
  m_draft.dueDate = date;
  m_form->refresh();
}

QCoro::Task<void> QuickTransactionDialog::loadAccounts() {
  QPointer<QuickTransactionDialog> self(this);
  try {
    const auto workspaceId = m_draft.original().workspaceId;
    const QList<AccountRow> accounts = co_await m_service->getAccounts(workspaceId);
    if (!self) co_return;
    // The draft must have the accounts before the form is told to show them.
    m_draft.setAccounts(accounts);
    m_accountsLoaded = true;
    m_form->showAccounts();
  } catch (...) {
    if (!self) co_return;
    // A failed load keeps the dialog open and puts the reason at the account field, not in a snack
    // bar.
    m_form->showAccountProblem(u"Erro ao carregar contas: "_s + errorText(std::current_exception()));
  }
}

void QuickTransactionDialog::setSaving(bool saving) {
  m_saving = saving;
  showSaving(m_save, m_cancel, saving);
}

QCoro::Task<void> QuickTransactionDialog::save() {
  // The button is disabled during a save, but save() can also be called directly, so the flag is
  // tested as well.
  if (m_saving) co_return;
  // Checked before the buttons are locked, so a rejected form can be corrected and saved right
  // away.
  if (!m_form->validate()) co_return;
  QPointer<QuickTransactionDialog> self(this);
  setSaving(true);
  // Built before the wait, so the values sent are those present at the press.
  const TransactionRow t = m_draft.insertRow(QDateTime::currentDateTimeUtc());
  try {
    // The key is a member that this method does not renew, so another press after a failure sends
    // the same one.
    co_await m_service->createTransaction(t, m_createKey);
    if (m_onSaved) m_onSaved();
    if (self) done(kSave);
  } catch (...) {
    if (!self) co_return;
    // The dialog stays open with what was typed, and unlocking the buttons allows another try.
    setSaving(false);
    widgets::showSnackBar(this, backend::createFailureText(u"Erro: "_s, std::current_exception()));
  }
}

// --- quick event -----------------------------------------------------------------------------------

QuickEventDialog::QuickEventDialog(QString workspaceId, DashboardService* service, std::function<void()> onSaved,
                                   QDateTime now, QWidget* parent)
    : AppDialog(u"Novo Evento Rápido"_s, parent),
      m_workspaceId(std::move(workspaceId)),
      m_service(service),
      m_onSaved(std::move(onSaved)),
      m_date(now.date()),
      m_start(now.time().hour(), now.time().minute()),
      // An hour later; from 23:00 that is the next day's 00 hours.
      m_end((now.time().hour() + 1) % 24, now.time().minute()),
      m_endNextDay(now.time().hour() == 23) {
  // Opened at 14:05 the times start as 14:05 to 15:05. Opened at 23:40 they start as 23:40 to
  // 00:40, with m_endNextDay telling save() that the end belongs to the following day. Seconds are
  // dropped.
  setObjectName(u"quickEventDialog"_s);
  setPreferredWidth(380);
  const auto& scheme = AppTheme::current(parent).scheme;
  auto* body = new QWidget;
  auto* v = bodyColumn(body, 12);
  m_title = new widgets::InputField(u"Título *"_s, body);
  m_title->setObjectName(u"quickEventTitle"_s);
  // A title made of spaces alone is refused, in line with save(), which trims the title before
  // sending it.
  m_title->setValidator([](const QString& t) { return t.trimmed().isEmpty() ? u"Informe o título"_s : QString(); });
  v->addWidget(m_title);
  QPointer<QuickEventDialog> self(this);
  m_dateField = new widgets::TransactionPickerField(u"Data"_s, theme::icons::kCalendar, QString(), body);
  m_dateField->setObjectName(u"quickEventDate"_s);
  m_dateField->setOnTap([self] {
    if (!self) return;
    // The guard is passed as a parameter because this inner lambda is a temporary: its captures
    // would not survive the first suspension, while a parameter is kept in the coroutine's frame.
    [](QPointer<QuickEventDialog> self) -> QCoro::Task<void> {
      const auto picked = co_await record_editor::pickDate(self, self->m_date);
      // A picker closed without a choice leaves the date as it was.
      if (self && picked) self->setDate(*picked);
    }(self);
  });
  v->addWidget(m_dateField);
  m_allDay = new widgets::Switch(body);
  m_allDay->setObjectName(u"quickEventAllDay"_s);
  m_allDay->setAccessibleName(u"Dia todo"_s);
  v->addWidget(switchRow(m_allDay, textLabel(u"Dia todo"_s, sized(AppTheme::textTheme().bodyMedium, 13), scheme.onSurface, body),
                         body));
  connect(m_allDay, &QAbstractButton::toggled, this, [this] { refresh(); });
  m_times = new QWidget(body);
  auto* tv = new QVBoxLayout(m_times);
  tv->setContentsMargins(0, 0, 0, 0);
  tv->setSpacing(4);
  auto* th = new QHBoxLayout;
  th->setSpacing(10);
  m_startField = new widgets::TransactionPickerField(u"Início"_s, named("schedule"), QString(), m_times);
  m_startField->setObjectName(u"quickEventStart"_s);
  m_endField = new widgets::TransactionPickerField(u"Fim"_s, named("schedule"), QString(), m_times);
  m_endField->setObjectName(u"quickEventEnd"_s);
  // One handler serves both time fields. The flag decides which time the picker opens with and
  // which setter receives the answer, and it travels as a parameter for the same reason as the
  // guard.
  auto pickTime = [self](bool start) {
    if (!self) return;
    [](QPointer<QuickEventDialog> self, bool start) -> QCoro::Task<void> {
      const QTime initial = start ? self->m_start : self->m_end;
      const auto picked = co_await widgets::pickTime(self, initial);
      if (!self || !picked) co_return;
      if (start) self->setStart(*picked);
      else self->setEnd(*picked);
    }(self, start);
  };
  m_startField->setOnTap([pickTime] { pickTime(true); });
  m_endField->setOnTap([pickTime] { pickTime(false); });
  th->addWidget(m_startField, 1);
  th->addWidget(m_endField, 1);
  tv->addLayout(th);
  m_endError = textLabel(QString(), sized(AppTheme::textTheme().bodySmall, 12), scheme.error, m_times);
  m_endError->setObjectName(u"quickEventEndError"_s);
  m_endError->setAlignment(Qt::AlignRight);
  // Stays hidden until save() finds the end before the start; the next refresh() hides it again.
  m_endError->hide();
  tv->addWidget(m_endError);
  v->addWidget(m_times);
  setBody(body);
  std::tie(m_cancel, m_save) = addSaveActions(this, u"quickEventSave"_s, [this] { save(); });
  // The picker fields were created with empty values, so this call puts the first date and times
  // into them.
  refresh();
  m_title->lineEdit()->setFocus();
}

void QuickEventDialog::setDate(const QDate& date) {
  // The next-day flag is left alone: an untouched end of 00:40 from a late opening still falls on
  // the day after the new date.
  m_date = date;
  refresh();
}

void QuickEventDialog::setStart(const QTime& time) {
  // The end does not move along with the start, so the two can come out in the wrong order; save()
  // checks for that.
  m_start = time;
  refresh();
}

void QuickEventDialog::setEnd(const QTime& time) {
  m_end = time;
  // A picked end lies on the chosen date.
  m_endNextDay = false;
  refresh();
}

// Copies the members into the fields after each change. The error is hidden because it spoke of
// the earlier times, and save() tests the new ones.
void QuickEventDialog::refresh() {
  m_dateField->setValue(m_date.toString(u"dd/MM/yyyy"_s));
  m_startField->setValue(m_start.toString(u"HH:mm"_s));
  m_endField->setValue(m_end.toString(u"HH:mm"_s));
  m_times->setVisible(!m_allDay->isChecked());
  m_endError->hide();
}

void QuickEventDialog::setSaving(bool saving) {
  m_saving = saving;
  showSaving(m_save, m_cancel, saving);
}

QCoro::Task<void> QuickEventDialog::save() {
  if (m_saving) co_return;
  if (!m_title->validate()) co_return;
  const bool allDay = m_allDay->isChecked();
  const QuickEventTimes times = quickEventTimes(m_date, allDay, m_start, m_end, m_endNextDay);
  // Start 10:00 and end 09:00 on the same day are refused, while equal times pass because the
  // comparison is strict. An all-day event skips the test, since its time fields are hidden and
  // the user could not correct them.
  if (!allDay && times.end < times.start) {
    m_endError->setText(u"O fim deve ser depois do início"_s);
    m_endError->show();
    co_return;
  }
  QPointer<QuickEventDialog> self(this);
  setSaving(true);
  try {
    const auto title = m_title->text().trimmed();
    // The same key is sent by each attempt of this dialog, so a retry after an error does not
    // carry a new one.
    co_await m_service->insertQuickEvent(m_workspaceId, title, times.start, times.end, allDay, m_createKey);
    if (m_onSaved) m_onSaved();
    if (self) done(kSave);
  } catch (...) {
    if (!self) co_return;
    setSaving(false);
    widgets::showSnackBar(this, backend::createFailureText(u"Erro: "_s, std::current_exception()));
  }
}

// --- detail ------------------------------------------------------------------------------------------

namespace {

// Offers just the payment status and the payment date; the remaining values of the row are shown
// by buildSummary() as plain text.
TransactionEditorForm::Options detailOptions(QWidget* anchor) {
  TransactionEditorForm::Options o;
  o.order = {DraftField::Paid, DraftField::PaymentDate};
  o.spacing = 0;
  o.paidStyle = TransactionEditorForm::PaidStyle::Segments;
  o.paidHeading = u"Status do Pagamento"_s;
  o.pendingCaption = u"Pendente"_s;
  o.paidCaption = u"Pago / Realizado"_s;
  o.paymentDateHeading = u"Data do Pagamento"_s;
  o.namePrefix = u"detail"_s;
  o.names = {{u"Paid"_s, u"detailStatus"_s}};
  dashboardLook(o, anchor);
  return o;
}

TransactionDraft detailDraft(const TransactionRow& row) {
  // The mask opens two fields for editing, the same two that detailOptions() lays out.
  TransactionDraft draft(row, {}, DraftField::Paid | DraftField::PaymentDate);
  // The picker offers today until a payment date is stored.
  draft.paymentDate = draft.paymentDate.value_or(QDate::currentDate());
  return draft;
}

}  // namespace

// The draft is made from the m_transaction member because the parameter has already been moved
// from. Members are initialised in the order of their declaration, so m_transaction has to be
// declared before m_draft.
TransactionDetailDialog::TransactionDetailDialog(TransactionRow transaction, FinanceService* service,
                                                 bool dark, QWidget* parent)
    : AppDialog(QString(), parent),
      m_transaction(std::move(transaction)),
      m_service(service),
      m_draft(detailDraft(m_transaction)) {
  setObjectName(u"transactionDetailDialog"_s);
  setPreferredWidth(380);
  const auto& scheme = AppTheme::current(parent).scheme;
  const bool income = m_transaction.type == TransactionType::entrada;
  const QColor typeColour = income ? positiveAccent(dark) : negativeAccent(dark);
  auto* body = new QWidget;
  auto* v = bodyColumn(body, 0);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  // One arrow glyph serves both directions: turned by -45 for an entrada and by 45 for any other
  // type, transfers included.
  head->addWidget(new GlyphView(glyph::kArrow, typeColour, 20, body, income ? -45 : 45));
  head->addWidget(textLabel(u"Detalhes da Transação"_s, sized(AppTheme::textTheme().titleMedium, 16, 700), scheme.onSurface, body),
                  1);
  auto* close = new widgets::IconButton(named("close"), body, 18);
  close->setToolTip(u"Fechar"_s);
  connect(close, &QAbstractButton::clicked, this, [this] { done(0); });
  head->addWidget(close);
  v->addLayout(head);
  v->addSpacing(12);
  v->addWidget(buildSummary(dark, body));
  v->addSpacing(16);
  m_form = new TransactionEditorForm(&m_draft, detailOptions(this), body);
  v->addWidget(m_form);
  setBody(body);
  std::tie(m_cancel, m_save) = addSaveActions(this, u"detailSave"_s, [this] { save(); });
}

// The row as read: who, kind, amount, due date and account, on a tinted card.
QWidget* TransactionDetailDialog::buildSummary(bool dark, QWidget* parent) {
  const auto& scheme = AppTheme::current(parentWidget()).scheme;
  const bool income = m_transaction.type == TransactionType::entrada;
  const QColor typeColour = income ? positiveAccent(dark) : negativeAccent(dark);
  auto* summary = new TintBox(parent);
  summary->setObjectName(u"detailSummary"_s);
  summary->setRadius(10);
  // A scheme may leave the container colour unset; the plain surface then takes its place, and the
  // caption colour below is toned against whichever was used.
  const QColor summaryFill = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
  summary->setColors(summaryFill);
  // The captions' grey on the summary's grey fill, toned until it reads (small text's strokes
  // never reach their full colour, so aimed above 4.5:1).
  const QColor caption = theme::toneAgainst(scheme.onSurfaceVariant, summaryFill, 6.0);
  auto* sv = new QVBoxLayout(summary);
  sv->setContentsMargins(12, 12, 12, 6);
  sv->setSpacing(0);
  // Adds one line of caption and value. An invalid colour stands for the ordinary text colour, so
  // the amount alone passes one of its own.
  auto infoRow = [&](const QString& label, const QString& value, const QColor& colour) {
    auto* r = new QHBoxLayout;
    r->setSpacing(0);
    auto* l = textLabel(label, sized(AppTheme::textTheme().bodySmall, 12), caption, summary);
    l->setFixedWidth(90);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    r->addWidget(l, 0, Qt::AlignTop);
    auto* val = textLabel(value, sized(AppTheme::textTheme().bodySmall, 12, 600),
                          colour.isValid() ? colour : scheme.onSurface, summary);
    // The caption is part of the object name, which tells the values apart: the amount is found as
    // "info:Valor".
    val->setObjectName(u"info:"_s + label);
    val->setWordWrap(true);
    r->addWidget(val, 1);
    sv->addLayout(r);
    sv->addSpacing(6);
  };
  infoRow(u"Descrição"_s, whoOf(m_transaction), QColor());
  infoRow(u"Tipo"_s, typeName(m_transaction.type), QColor());
  infoRow(u"Valor"_s, fullMoney(m_transaction.amountCents), typeColour);
  infoRow(u"Vencimento"_s, m_transaction.dueDate.toString(u"dd/MM/yyyy"_s), QColor());
  // The account line is left out when the row came without its source account.
  if (m_transaction.fromAccount) infoRow(u"Conta"_s, m_transaction.fromAccount->name, QColor());
  return summary;
}

widgets::SegmentedChoice* TransactionDetailDialog::statusChoice() const { return m_form->statusChoice(); }

void TransactionDetailDialog::setPaymentDate(const QDate& date) {
  // Written to the draft first and then shown, as the form displays the draft's values.
  m_draft.paymentDate = date;
  m_form->refresh();
}

QCoro::Task<void> TransactionDetailDialog::save() {
  if (m_saving) co_return;
  QPointer<TransactionDetailDialog> self(this);
  // Set before the wait, so that a second call returns at the test above while the first is still
  // running.
  m_saving = true;
  showSaving(m_save, m_cancel, true);
  const DraftChange change = m_draft.change();
  try {
    // The row was read in the narrow form: its fixed flag and release date stay as stored, and
    // the previous row gives the change its history entry.
    const TransactionRow stored = co_await m_service->updateTransaction(change.row, m_transaction, change.cleared);
    if (!self) co_return;
    // Stored before done(), because TransactionPopup reads it in its handler for the finished
    // signal.
    m_stored = stored;
    done(kSave);
  } catch (...) {
    if (!self) co_return;
    m_saving = false;
    showSaving(m_save, m_cancel, false);
    widgets::showSnackBar(this, backend::createFailureText(u"Erro: "_s, std::current_exception()));
  }
}

// --- popup -------------------------------------------------------------------------------------------

TransactionPopup::TransactionPopup(QList<TransactionRow> transactions, QString title, QColor accent,
                                   std::function<bool(qint64)> isOverdue,
                                   std::function<void(const TransactionRow&)> onChanged,
                                   FinanceService* service, bool dark, QWidget* parent)
    : AppDialog(QString(), parent),
      m_transactions(std::move(transactions)),
      m_accent(accent),
      m_isOverdue(std::move(isOverdue)),
      m_onChanged(std::move(onChanged)),
      m_service(service),
      m_dark(dark) {
  setObjectName(u"transactionPopup"_s);
  setPreferredWidth(520);
  const auto& scheme = AppTheme::current(parent).scheme;
  auto* body = new QWidget;
  auto* v = bodyColumn(body, 0);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new GlyphView(named("warning"), accent, 20, body));
  auto* titleLabel = textLabel(title, sized(AppTheme::textTheme().titleMedium, 16, 700), scheme.onSurface, body);
  titleLabel->setObjectName(u"popupTitle"_s);
  head->addWidget(titleLabel, 1);
  auto* close = new widgets::IconButton(named("close"), body, 18);
  close->setObjectName(u"popupClose"_s);
  close->setToolTip(u"Fechar"_s);
  connect(close, &QAbstractButton::clicked, this, [this] { done(0); });
  head->addWidget(close);
  v->addLayout(head);
  v->addSpacing(14);
  auto* headings = new QHBoxLayout;
  const QFont eyebrow = AppTheme::eyebrow(scheme.onSurfaceVariant).withSize(10).font();
  headings->addWidget(textLabel(u"DESCRIÇÃO"_s, eyebrow, scheme.onSurfaceVariant, body), 3);
  headings->addWidget(textLabel(u"VENCIMENTO"_s, eyebrow, scheme.onSurfaceVariant, body), 2);
  headings->addWidget(textLabel(u"VALOR"_s, eyebrow, scheme.onSurfaceVariant, body), 2);
  // Keeps the width of the rows' edit buttons free, so that the 3:2:2 stretches line up the
  // headings with the columns below.
  headings->addSpacing(80);
  v->addLayout(headings);
  v->addSpacing(6);
  v->addWidget(rule(scheme.outlineVariant, body));
  auto* scroll = new QScrollArea(body);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // A longer list scrolls inside the dialog and does not stretch it.
  scroll->setMaximumHeight(360);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  m_rows = new QWidget;
  m_rows->setObjectName(u"popupRows"_s);
  // rebuildRows() fetches this layout from m_rows and casts it to QVBoxLayout, so it has to exist,
  // with this type, before the first call.
  new QVBoxLayout(m_rows);
  scroll->setWidget(m_rows);
  v->addWidget(scroll);
  setBody(body);
  addAction(u"Fechar"_s, 0);
  rebuildRows();
}

// Throws away the shown rows and makes new ones from m_transactions, both at the start and after
// each stored change.
void TransactionPopup::rebuildRows() {
  const auto& scheme = AppTheme::current(this).scheme;
  auto* layout = static_cast<QVBoxLayout*>(m_rows->layout());
  widgets::clearLayout(layout);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QPointer<TransactionPopup> self(this);
  for (int i = 0; i < m_transactions.size(); ++i) {
    const TransactionRow& t = m_transactions.at(i);
    // Without a callback no row counts as late. A late row shows its date and amount in the
    // negative accent; any other has a plain date and an amount in the warning accent.
    const bool late = m_isOverdue && m_isOverdue(t.id);
    const QColor colour = late ? negativeAccent(m_dark) : warningAccent(m_dark);
    auto* r = new TintBox(m_rows);
    r->setObjectName(u"popupRow"_s);
    r->setProperty("transactionId", t.id);
    r->setRadius(6);
    // The handlers keep the id and not the reference or the position, since both can become stale
    // when openDetail() removes or replaces rows.
    const qint64 id = t.id;
    r->setOnTap([self, id] {
      if (self) self->openDetail(id);
    });
    auto* h = new QHBoxLayout(r);
    h->setContentsMargins(4, 10, 4, 10);
    h->addWidget(elided(whoOf(t), sized(AppTheme::textTheme().bodyMedium, 13, 500), scheme.onSurface, r), 3);
    auto* due = textLabel(t.dueDate.toString(u"dd/MM/yyyy"_s), sized(AppTheme::textTheme().bodySmall, 12),
                          late ? colour : scheme.onSurface, r);
    due->setObjectName(u"popupRowDue"_s);
    h->addWidget(due, 2);
    auto* amount = textLabel(fullMoney(t.amountCents), sized(AppTheme::textTheme().bodyMedium, 13, 700), colour, r);
    amount->setObjectName(u"popupRowAmount"_s);
    h->addWidget(amount, 2);
    auto* edit = new widgets::AppButton(u"Editar"_s, widgets::AppButton::Variant::Text, r);
    edit->setObjectName(u"popupRowEdit"_s);
    edit->setCompact(true);
    edit->setFixedWidth(80);
    connect(edit, &QAbstractButton::clicked, this, [self, id] {
      if (self) self->openDetail(id);
    });
    h->addWidget(edit);
    layout->addWidget(r);
    // Lines go between rows and not after the last one: three rows get two lines.
    if (i + 1 < m_transactions.size()) layout->addWidget(rule(scheme.outlineVariant, m_rows));
  }
  // Takes up the spare height, so a few rows stay at the top and are not spread out.
  layout->addStretch(1);
}

QCoro::Task<void> TransactionPopup::openDetail(qint64 transactionId) {
  const auto it = std::find_if(m_transactions.begin(), m_transactions.end(),
                               [transactionId](const TransactionRow& t) { return t.id == transactionId; });
  // The row may have left the list since the handler was made, and then there is nothing to open.
  if (it == m_transactions.end()) co_return;
  QPointer<TransactionPopup> self(this);
  auto* detail = new TransactionDetailDialog(*it, m_service, m_dark, this);
  QPointer<TransactionDetailDialog> watch(detail);
  std::optional<TransactionRow> stored;
  // Filled while the dialog is finishing. It stays empty unless a save went through, and the test
  // after the wait then leaves the list untouched.
  connect(detail, &widgets::AppDialog::finished, this, [&stored, detail](int) { stored = detail->stored(); });
  co_await widgets::showAppDialog(this, detail);
  if (!self || !stored) co_return;
  // Runs before the rows are rebuilt, because rebuildRows() asks m_isOverdue again and its answer
  // may depend on the row handed over here.
  if (m_onChanged) m_onChanged(*stored);
  // A paid transaction leaves the popup: with rows 5, 8 and 9, paying 8 leaves 5 and 9. One that
  // is still unpaid is replaced where it stands, which keeps the order.
  if (stored->isPaid) {
    m_transactions.removeIf([&](const TransactionRow& t) { return t.id == stored->id; });
  } else {
    for (TransactionRow& t : m_transactions)
      if (t.id == stored->id) t = *stored;
  }
  rebuildRows();
}

// --- choosers ----------------------------------------------------------------------------------------

namespace {

// A row: the tinted circle with its glyph, the title and, when there is one, the subtitle.
class ChooserDelegate : public QStyledItemDelegate {
 public:
  ChooserDelegate(char32_t icon, QColor iconColour, QColor circle, QObject* parent)
      : QStyledItemDelegate(parent), m_icon(icon), m_iconColour(iconColour), m_circle(circle) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    // Rows with a subtitle are ten pixels taller. ChooserDialog adds up the same two heights for
    // its list, so they have to change together.
    return QSize(360, index.data(Qt::UserRole + 1).toString().isEmpty() ? 52 : 62);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& theme = AppTheme::current(qobject_cast<const QWidget*>(option.widget));
    // Paired with restore() at the end, so that the pen, brush, font and render hint do not leak
    // into whatever the view paints next.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, theme.components.hover);
    // bottom() is the last pixel row inside the rectangle, so the dividing line stays within its
    // own row.
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme.scheme.outlineVariant);
    const QRectF circle(r.left() + 12, r.center().y() - 18, 36, 36);
    p->setPen(Qt::NoPen);
    p->setBrush(m_circle);
    p->drawEllipse(circle);
    theme::paintIcon(*p, circle, m_icon, m_iconColour, 18);
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(Qt::UserRole + 1).toString();
    // The circle covers 12 to 48 from the left, so the text starts 12 pixels after it and ends 12
    // before the right edge: a row 380 wide leaves 308 for text, and longer text is elided to fit.
    const QRect text(r.left() + 60, r.top(), r.width() - 72, r.height());
    QFont titleFont = AppTheme::textTheme().bodyMedium.withWeight(600).font();
    p->setFont(titleFont);
    p->setPen(theme.scheme.onSurface);
    const QFontMetrics fm(titleFont);
    // A title on its own is centred in the row; with a subtitle, the title hangs 10 pixels from
    // the top and the subtitle stands 10 from the bottom.
    if (subtitle.isEmpty()) {
      p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(title, Qt::ElideRight, text.width()));
    } else {
      p->drawText(text.adjusted(0, 10, 0, 0), Qt::AlignTop | Qt::AlignLeft, fm.elidedText(title, Qt::ElideRight, text.width()));
      QFont subFont = AppTheme::textTheme().bodySmall.withSize(12).font();
      p->setFont(subFont);
      p->setPen(theme.scheme.onSurfaceVariant);
      p->drawText(text.adjusted(0, 0, 0, -10), Qt::AlignBottom | Qt::AlignLeft,
                  QFontMetrics(subFont).elidedText(subtitle, Qt::ElideRight, text.width()));
    }
    p->restore();
  }

 private:
  char32_t m_icon;
  QColor m_iconColour;
  QColor m_circle;
};

// Matches ignoring case and accents.
class NormalizedFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // The typed text is normalised once here and the titles at each test, so both sides are compared
  // in the same form. Invalidating the filter makes the view test its rows again.
  void setNeedle(const QString& text) {
    m_needle = SearchNormalization::normalizeForSearch(text);
    invalidateFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (m_needle.isEmpty()) return true;
    // The title alone is searched; a word that occurs just in the subtitle finds nothing.
    const QString title = sourceModel()->index(row, 0, parent).data().toString();
    return SearchNormalization::normalizeForSearch(title).contains(m_needle);
  }

 private:
  QString m_needle;
};

}  // namespace

ChooserDialog::ChooserDialog(const QString& title, QList<Row> rows, char32_t icon, QColor iconColour, QColor circle,
                             QWidget* parent)
    : AppDialog(title, parent) {
  setPreferredWidth(420);
  auto* body = new QWidget;
  auto* v = bodyColumn(body, 8);
  m_search = new QLineEdit(body);
  m_search->setObjectName(u"chooserSearch"_s);
  m_search->setPlaceholderText(u"Buscar"_s);
  m_search->setClearButtonEnabled(true);
  // Up to six rows are shown without a search field, seven or more with one. The field is made in
  // either case, because the connection below needs it.
  if (rows.size() > 6) v->addWidget(m_search);
  else m_search->hide();
  m_model = new QStandardItemModel(this);
  for (int i = 0; i < rows.size(); ++i) {
    auto* item = new QStandardItem(rows.at(i).title);
    item->setData(rows.at(i).subtitle, Qt::UserRole + 1);
    // Read as drawn: the title, then the line under it.
    if (!rows.at(i).subtitle.isEmpty())
      item->setData(rows.at(i).title + u", "_s + rows.at(i).subtitle, Qt::AccessibleTextRole);
    // Keeps the position in the list the caller passed. When a search leaves the fifth row as the
    // first one visible, choosing it still answers 4.
    item->setData(i, Qt::UserRole + 2);
    item->setEditable(false);
    m_model->appendRow(item);
  }
  auto* proxy = new NormalizedFilter(this);
  proxy->setSourceModel(m_model);
  m_proxy = proxy;
  connect(m_search, &QLineEdit::textChanged, this, [proxy](const QString& t) { proxy->setNeedle(t); });
  m_list = new QListView(body);
  m_list->setObjectName(u"chooserList"_s);
  m_list->setModel(m_proxy);
  m_list->setItemDelegate(new ChooserDelegate(icon, iconColour, circle, m_list));
  m_list->setMouseTracking(true);
  m_list->setFrameShape(QFrame::NoFrame);
  // Rows with and without a subtitle differ in height, so the view must ask for each size.
  m_list->setUniformItemSizes(false);
  m_list->setFixedWidth(380);
  m_list->viewport()->setAutoFillBackground(false);
  int height = 0;
  for (const Row& r : rows) height += r.subtitle.isEmpty() ? 52 : 62;
  // Ten rows without subtitles would need 520 and are capped at 320, with the rest reached by
  // scrolling; an empty list still gets the height of one row. The sum covers the full list, so
  // the dialog keeps its size during a search.
  m_list->setFixedHeight(std::min(320, std::max(52, height)));
  m_list->setAccessibleName(title);
  // A click, Return, Space and a reader's press on a row choose it alike.
  widgets::makeRowsActivatable(m_list,
                               [this](const QModelIndex& index) { chooseRow(index.data(Qt::UserRole + 2).toInt()); });
  v->addWidget(m_list, 0, Qt::AlignHCenter);
  setBody(body);
  addAction(u"Cancelar"_s, 0);
}

void ChooserDialog::chooseRow(int sourceRow) {
  // Set before done(), whose finished signal is where the dashboard reads the choice. Cancelling
  // does not pass through here, so it records no row.
  m_chosen = sourceRow;
  done(1);
}

}  // namespace brivanta
