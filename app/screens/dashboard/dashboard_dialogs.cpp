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

#include "screens/dashboard/dashboard_logic.h"
#include "screens/dashboard/dashboard_widgets.h"
#include "screens/record_editor/record_form_dialogs.h"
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

QWidget* switchRow(widgets::Switch* sw, QLabel* label, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(label, 1);
  h->addWidget(sw);
  return row;
}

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
    default:
      return u"Transferência"_s;
  }
}

constexpr int kSave = 7;

}  // namespace

// --- quick transaction ----------------------------------------------------------------------------

QuickTransactionDialog::QuickTransactionDialog(QString workspaceId, FinanceService* service,
                                               std::function<void()> onSaved, QWidget* parent)
    : AppDialog(u"Nova Transação Rápida"_s, parent),
      m_workspaceId(std::move(workspaceId)),
      m_service(service),
      m_onSaved(std::move(onSaved)),
      m_dueDate(QDate::currentDate()) {
  setObjectName(u"quickTransactionDialog"_s);
  setPreferredWidth(400);
  const auto& scheme = AppTheme::current(parent).scheme;
  auto* body = new QWidget;
  auto* v = bodyColumn(body, 12);
  m_type = new widgets::SegmentedChoice({u"Entrada"_s, u"Saída"_s}, body);
  m_type->setObjectName(u"quickTxType"_s);
  m_type->setCurrent(1);
  v->addWidget(m_type);
  m_amount = new widgets::InputField(u"Valor *"_s, body);
  m_amount->setObjectName(u"quickTxAmount"_s);
  m_amount->lineEdit()->setPlaceholderText(u"R$ 0,00"_s);
  m_amount->lineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(u"[0-9.,]*"_s), m_amount->lineEdit()));
  m_amount->setValidator([](const QString& text) {
    if (text.trimmed().isEmpty()) return u"Informe o valor"_s;
    if (!quickAmountCents(text)) return u"Informe um valor maior que zero"_s;
    return QString();
  });
  v->addWidget(m_amount);
  m_description = new widgets::InputField(u"Descrição *"_s, body);
  m_description->setObjectName(u"quickTxDescription"_s);
  m_description->setValidator(
      [](const QString& text) { return text.trimmed().isEmpty() ? u"Informe a descrição"_s : QString(); });
  v->addWidget(m_description);
  m_accountLabel = textLabel(u"Conta *"_s, sized(AppTheme::textTheme().bodySmall, 12, 600), scheme.onSurfaceVariant, body);
  v->addWidget(m_accountLabel);
  m_account = new widgets::ChoiceDropdown(body);
  m_account->setObjectName(u"quickTxAccount"_s);
  m_account->setAccessibleName(u"Conta"_s);
  v->addWidget(m_account);
  m_accountProblem = textLabel(QString(), sized(AppTheme::textTheme().bodySmall, 12), scheme.error, body);
  m_accountProblem->setObjectName(u"quickTxAccountProblem"_s);
  m_accountProblem->setWordWrap(true);
  m_accountProblem->hide();
  v->addWidget(m_accountProblem);
  m_accountLabel->hide();
  m_account->hide();
  m_due = new widgets::TransactionPickerField(u"Vencimento"_s, theme::icons::kCalendar, QString(), body);
  m_due->setObjectName(u"quickTxDue"_s);
  QPointer<QuickTransactionDialog> self(this);
  m_due->setOnTap([self] {
    if (!self) return;
    [](QPointer<QuickTransactionDialog> self) -> QCoro::Task<void> {
      const auto picked = co_await record_editor::pickDate(self, self->m_dueDate);
      if (self && picked) self->setDueDate(*picked);
    }(self);
  });
  v->addWidget(m_due);
  m_paid = new widgets::Switch(body);
  m_paid->setObjectName(u"quickTxPaid"_s);
  // The label beside it says the state; the switch is named by what "on" means.
  m_paid->setAccessibleName(u"Pago / Realizado"_s);
  m_paidLabel = textLabel(u"Pendente"_s, sized(AppTheme::textTheme().bodyMedium, 13), scheme.onSurface, body);
  connect(m_paid, &QAbstractButton::toggled, this,
          [this](bool on) { m_paidLabel->setText(on ? u"Pago / Realizado"_s : u"Pendente"_s); });
  v->addWidget(switchRow(m_paid, m_paidLabel, body));
  setBody(body);
  m_cancel = addAction(u"Cancelar"_s, 0);
  // Saving is this dialog's own work: the button does not close it.
  m_save = addAction(u"Salvar"_s, kSave, true);
  m_save->setObjectName(u"quickTxSave"_s);
  disconnect(m_save, &QAbstractButton::clicked, nullptr, nullptr);
  connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
  setDueDate(m_dueDate);
  loadAccounts();
}

void QuickTransactionDialog::setDueDate(const QDate& date) {
  m_dueDate = date;
  m_due->setValue(date.toString(u"dd/MM/yyyy"_s));
}

QCoro::Task<void> QuickTransactionDialog::loadAccounts() {
  QPointer<QuickTransactionDialog> self(this);
  try {
    const QList<AccountRow> accounts = co_await m_service->getAccounts(m_workspaceId);
    if (!self) co_return;
    m_accounts = accounts;
    m_accountsLoaded = true;
    for (const AccountRow& a : accounts) m_account->addChoice(a.name, QString::number(a.id));
    if (!accounts.isEmpty()) {
      m_account->setCurrentIndex(0);
      m_accountLabel->show();
      m_account->show();
    } else {
      m_accountProblem->setText(u"Cadastre uma conta ativa"_s);
      m_accountProblem->show();
    }
  } catch (...) {
    if (!self) co_return;
    m_accountProblem->setText(u"Erro ao carregar contas: "_s + errorText(std::current_exception()));
    m_accountProblem->show();
  }
}

void QuickTransactionDialog::setSaving(bool saving) {
  m_saving = saving;
  m_save->setBusy(saving);
  m_save->setEnabled(!saving);
  m_cancel->setEnabled(!saving);
}

QCoro::Task<void> QuickTransactionDialog::save() {
  if (m_saving) co_return;
  const bool amountOk = m_amount->validate();
  const bool descriptionOk = m_description->validate();
  const int index = m_account->currentIndex();
  const bool accountOk = index >= 0 && index < m_accounts.size();
  if (!accountOk && m_accountProblem->text().isEmpty()) {
    m_accountProblem->setText(u"Cadastre uma conta ativa"_s);
    m_accountProblem->show();
  }
  if (!amountOk || !descriptionOk || !accountOk) co_return;
  QPointer<QuickTransactionDialog> self(this);
  setSaving(true);
  const QDate today = QDate::currentDate();
  TransactionRow t;
  t.workspaceId = m_workspaceId;
  t.type = m_type->current() == 0 ? TransactionType::entrada : TransactionType::saida;
  t.amountCents = *quickAmountCents(m_amount->text());
  t.description = m_description->text().trimmed();
  t.isFixed = false;
  t.releaseDate = today;
  t.dueDate = m_dueDate;
  t.isPaid = m_paid->isChecked();
  if (t.isPaid) t.paymentDate = today;
  t.fromAccountId = m_accounts.at(index).id;
  t.createdAt = t.updatedAt = QDateTime::currentDateTimeUtc();
  try {
    co_await m_service->createTransaction(t);
    if (m_onSaved) m_onSaved();
    if (self) done(kSave);
  } catch (...) {
    if (!self) co_return;
    setSaving(false);
    widgets::showSnackBar(this, u"Erro: "_s + errorText(std::current_exception()));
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
  setObjectName(u"quickEventDialog"_s);
  setPreferredWidth(380);
  const auto& scheme = AppTheme::current(parent).scheme;
  auto* body = new QWidget;
  auto* v = bodyColumn(body, 12);
  m_title = new widgets::InputField(u"Título *"_s, body);
  m_title->setObjectName(u"quickEventTitle"_s);
  m_title->setValidator([](const QString& t) { return t.trimmed().isEmpty() ? u"Informe o título"_s : QString(); });
  v->addWidget(m_title);
  QPointer<QuickEventDialog> self(this);
  m_dateField = new widgets::TransactionPickerField(u"Data"_s, theme::icons::kCalendar, QString(), body);
  m_dateField->setObjectName(u"quickEventDate"_s);
  m_dateField->setOnTap([self] {
    if (!self) return;
    [](QPointer<QuickEventDialog> self) -> QCoro::Task<void> {
      const auto picked = co_await record_editor::pickDate(self, self->m_date);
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
  m_endError->hide();
  tv->addWidget(m_endError);
  v->addWidget(m_times);
  setBody(body);
  m_cancel = addAction(u"Cancelar"_s, 0);
  m_save = addAction(u"Salvar"_s, kSave, true);
  m_save->setObjectName(u"quickEventSave"_s);
  disconnect(m_save, &QAbstractButton::clicked, nullptr, nullptr);
  connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
  refresh();
  m_title->lineEdit()->setFocus();
}

void QuickEventDialog::setDate(const QDate& date) {
  m_date = date;
  refresh();
}

void QuickEventDialog::setStart(const QTime& time) {
  m_start = time;
  refresh();
}

void QuickEventDialog::setEnd(const QTime& time) {
  m_end = time;
  // A picked end lies on the chosen date.
  m_endNextDay = false;
  refresh();
}

void QuickEventDialog::refresh() {
  m_dateField->setValue(m_date.toString(u"dd/MM/yyyy"_s));
  m_startField->setValue(m_start.toString(u"HH:mm"_s));
  m_endField->setValue(m_end.toString(u"HH:mm"_s));
  m_times->setVisible(!m_allDay->isChecked());
  m_endError->hide();
}

void QuickEventDialog::setSaving(bool saving) {
  m_saving = saving;
  m_save->setBusy(saving);
  m_save->setEnabled(!saving);
  m_cancel->setEnabled(!saving);
}

QCoro::Task<void> QuickEventDialog::save() {
  if (m_saving) co_return;
  if (!m_title->validate()) co_return;
  const bool allDay = m_allDay->isChecked();
  const QuickEventTimes times = quickEventTimes(m_date, allDay, m_start, m_end, m_endNextDay);
  if (!allDay && times.end < times.start) {
    m_endError->setText(u"O fim deve ser depois do início"_s);
    m_endError->show();
    co_return;
  }
  QPointer<QuickEventDialog> self(this);
  setSaving(true);
  try {
    co_await m_service->insertQuickEvent(m_workspaceId, m_title->text().trimmed(), times.start, times.end, allDay);
    if (m_onSaved) m_onSaved();
    if (self) done(kSave);
  } catch (...) {
    if (!self) co_return;
    setSaving(false);
    widgets::showSnackBar(this, u"Erro: "_s + errorText(std::current_exception()));
  }
}

// --- detail ------------------------------------------------------------------------------------------

TransactionDetailDialog::TransactionDetailDialog(TransactionRow transaction, FinanceService* service,
                                                 bool dark, QWidget* parent)
    : AppDialog(QString(), parent),
      m_transaction(std::move(transaction)),
      m_service(service),
      m_isPaid(m_transaction.isPaid),
      m_paymentDate(m_transaction.paymentDate.value_or(QDate::currentDate())) {
  setObjectName(u"transactionDetailDialog"_s);
  setPreferredWidth(380);
  const auto& scheme = AppTheme::current(parent).scheme;
  const bool income = m_transaction.type == TransactionType::entrada;
  const QColor typeColour = income ? positiveAccent(dark) : negativeAccent(dark);
  auto* body = new QWidget;
  auto* v = bodyColumn(body, 0);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new GlyphView(glyph::kArrow, typeColour, 20, body, income ? -45 : 45));
  head->addWidget(textLabel(u"Detalhes da Transação"_s, sized(AppTheme::textTheme().titleMedium, 16, 700), scheme.onSurface, body),
                  1);
  auto* close = new widgets::IconButton(named("close"), body, 18);
  close->setToolTip(u"Fechar"_s);
  connect(close, &QAbstractButton::clicked, this, [this] { done(0); });
  head->addWidget(close);
  v->addLayout(head);
  v->addSpacing(12);
  auto* summary = new TintBox(body);
  summary->setObjectName(u"detailSummary"_s);
  summary->setRadius(10);
  const QColor summaryFill = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
  summary->setColors(summaryFill);
  // The captions' grey on the summary's grey fill, toned until it reads (small text's strokes
  // never reach their full colour, so aimed above 4.5:1).
  const QColor caption = theme::toneAgainst(scheme.onSurfaceVariant, summaryFill, 6.0);
  auto* sv = new QVBoxLayout(summary);
  sv->setContentsMargins(12, 12, 12, 6);
  sv->setSpacing(0);
  auto infoRow = [&](const QString& label, const QString& value, const QColor& colour) {
    auto* r = new QHBoxLayout;
    r->setSpacing(0);
    auto* l = textLabel(label, sized(AppTheme::textTheme().bodySmall, 12), caption, summary);
    l->setFixedWidth(90);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    r->addWidget(l, 0, Qt::AlignTop);
    auto* val = textLabel(value, sized(AppTheme::textTheme().bodySmall, 12, 600),
                          colour.isValid() ? colour : scheme.onSurface, summary);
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
  if (m_transaction.fromAccount) infoRow(u"Conta"_s, m_transaction.fromAccount->name, QColor());
  v->addWidget(summary);
  v->addSpacing(16);
  v->addWidget(textLabel(u"Status do Pagamento"_s, sized(AppTheme::textTheme().bodyMedium, 13, 700), scheme.onSurface, body));
  v->addSpacing(8);
  m_status = new widgets::SegmentedChoice({u"Pendente"_s, u"Pago / Realizado"_s}, body);
  m_status->setObjectName(u"detailStatus"_s);
  m_status->setCurrent(m_isPaid ? 1 : 0);
  connect(m_status, &widgets::SegmentedChoice::chosen, this, [this](int index) {
    m_isPaid = index == 1;
    refresh();
  });
  v->addWidget(m_status);
  m_dateBlock = new QWidget(body);
  auto* dv = bodyColumn(m_dateBlock, 8);
  dv->setContentsMargins(0, 16, 0, 0);
  dv->addWidget(textLabel(u"Data do Pagamento"_s, sized(AppTheme::textTheme().bodyMedium, 13, 700), scheme.onSurface,
                          m_dateBlock));
  m_dateField = new widgets::TransactionPickerField(QString(), theme::icons::kCalendar, QString(), m_dateBlock);
  m_dateField->setObjectName(u"detailPaymentDate"_s);
  m_dateField->setAccessibleName(u"Data do Pagamento"_s);
  QPointer<TransactionDetailDialog> self(this);
  m_dateField->setOnTap([self] {
    if (!self) return;
    [](QPointer<TransactionDetailDialog> self) -> QCoro::Task<void> {
      const auto picked = co_await record_editor::pickDate(self, self->m_paymentDate);
      if (self && picked) self->setPaymentDate(*picked);
    }(self);
  });
  dv->addWidget(m_dateField);
  v->addWidget(m_dateBlock);
  setBody(body);
  m_cancel = addAction(u"Cancelar"_s, 0);
  m_save = addAction(u"Salvar"_s, kSave, true);
  m_save->setObjectName(u"detailSave"_s);
  disconnect(m_save, &QAbstractButton::clicked, nullptr, nullptr);
  connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
  refresh();
}

void TransactionDetailDialog::setPaymentDate(const QDate& date) {
  m_paymentDate = date;
  refresh();
}

void TransactionDetailDialog::refresh() {
  m_dateBlock->setVisible(m_isPaid);
  m_dateField->setValue(m_paymentDate.toString(u"dd/MM/yyyy"_s));
}

QCoro::Task<void> TransactionDetailDialog::save() {
  if (m_saving) co_return;
  QPointer<TransactionDetailDialog> self(this);
  m_saving = true;
  m_save->setBusy(true);
  m_save->setEnabled(false);
  m_cancel->setEnabled(false);
  TransactionChanges changes;
  changes.isPaid = m_isPaid;
  if (m_isPaid) changes.paymentDate = m_paymentDate;
  else changes.clearPaymentDate = true;
  const TransactionRow updated = m_transaction.copyWith(changes);
  try {
    // The row was read in the narrow form: its fixed flag and release date stay as stored, and
    // the previous row gives the change its history entry.
    const TxColumns cleared = m_isPaid ? TxColumns{} : TxColumns(TxColumn::PaymentDate);
    const TransactionRow stored = co_await m_service->updateTransaction(updated, m_transaction, cleared);
    if (!self) co_return;
    m_stored = stored;
    done(kSave);
  } catch (...) {
    if (!self) co_return;
    m_saving = false;
    m_save->setBusy(false);
    m_save->setEnabled(true);
    m_cancel->setEnabled(true);
    widgets::showSnackBar(this, u"Erro: "_s + errorText(std::current_exception()));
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
  headings->addSpacing(80);
  v->addLayout(headings);
  v->addSpacing(6);
  v->addWidget(rule(scheme.outlineVariant, body));
  auto* scroll = new QScrollArea(body);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(360);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  m_rows = new QWidget;
  m_rows->setObjectName(u"popupRows"_s);
  new QVBoxLayout(m_rows);
  scroll->setWidget(m_rows);
  v->addWidget(scroll);
  setBody(body);
  addAction(u"Fechar"_s, 0);
  rebuildRows();
}

void TransactionPopup::rebuildRows() {
  const auto& scheme = AppTheme::current(this).scheme;
  auto* layout = static_cast<QVBoxLayout*>(m_rows->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QPointer<TransactionPopup> self(this);
  for (int i = 0; i < m_transactions.size(); ++i) {
    const TransactionRow& t = m_transactions.at(i);
    const bool late = m_isOverdue && m_isOverdue(t.id);
    const QColor colour = late ? negativeAccent(m_dark) : warningAccent(m_dark);
    auto* r = new TintBox(m_rows);
    r->setObjectName(u"popupRow"_s);
    r->setProperty("transactionId", t.id);
    r->setRadius(6);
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
    if (i + 1 < m_transactions.size()) layout->addWidget(rule(scheme.outlineVariant, m_rows));
  }
  layout->addStretch(1);
}

QCoro::Task<void> TransactionPopup::openDetail(qint64 transactionId) {
  const auto it = std::find_if(m_transactions.begin(), m_transactions.end(),
                               [transactionId](const TransactionRow& t) { return t.id == transactionId; });
  if (it == m_transactions.end()) co_return;
  QPointer<TransactionPopup> self(this);
  auto* detail = new TransactionDetailDialog(*it, m_service, m_dark, this);
  QPointer<TransactionDetailDialog> watch(detail);
  std::optional<TransactionRow> stored;
  connect(detail, &widgets::AppDialog::finished, this, [&stored, detail](int) { stored = detail->stored(); });
  co_await widgets::showAppDialog(this, detail);
  if (!self || !stored) co_return;
  if (m_onChanged) m_onChanged(*stored);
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
    return QSize(360, index.data(Qt::UserRole + 1).toString().isEmpty() ? 52 : 62);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& theme = AppTheme::current(qobject_cast<const QWidget*>(option.widget));
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, theme.components.hover);
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme.scheme.outlineVariant);
    const QRectF circle(r.left() + 12, r.center().y() - 18, 36, 36);
    p->setPen(Qt::NoPen);
    p->setBrush(m_circle);
    p->drawEllipse(circle);
    theme::paintIcon(*p, circle, m_icon, m_iconColour, 18);
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(Qt::UserRole + 1).toString();
    const QRect text(r.left() + 60, r.top(), r.width() - 72, r.height());
    QFont titleFont = AppTheme::textTheme().bodyMedium.withWeight(600).font();
    p->setFont(titleFont);
    p->setPen(theme.scheme.onSurface);
    const QFontMetrics fm(titleFont);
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
  void setNeedle(const QString& text) {
    m_needle = SearchNormalization::normalizeForSearch(text);
    invalidateFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (m_needle.isEmpty()) return true;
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
  if (rows.size() > 6) v->addWidget(m_search);
  else m_search->hide();
  m_model = new QStandardItemModel(this);
  for (int i = 0; i < rows.size(); ++i) {
    auto* item = new QStandardItem(rows.at(i).title);
    item->setData(rows.at(i).subtitle, Qt::UserRole + 1);
    // Read as drawn: the title, then the line under it.
    if (!rows.at(i).subtitle.isEmpty())
      item->setData(rows.at(i).title + u", "_s + rows.at(i).subtitle, Qt::AccessibleTextRole);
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
  m_list->setUniformItemSizes(false);
  m_list->setFixedWidth(380);
  m_list->viewport()->setAutoFillBackground(false);
  int height = 0;
  for (const Row& r : rows) height += r.subtitle.isEmpty() ? 52 : 62;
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
  m_chosen = sourceRow;
  done(1);
}

}  // namespace brivanta
