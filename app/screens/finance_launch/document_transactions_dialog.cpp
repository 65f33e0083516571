#include "screens/finance_launch/document_transactions_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoroSignal>

#include "screens/finance_launch/date_picker.h"
#include "screens/finance_launch/finance_colors.h"
#include "services/app_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icons.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/choice_dropdown.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/segmented_choice.h"
#include "widgets/spinner.h"
#include "widgets/themed_text.h"
#include "widgets/toggles.h"
#include "widgets/transaction_pickers.h"

namespace brivanta::finance_launch {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;

namespace {

constexpr char32_t kReceiptGlyph = theme::icons::kReceipt;
constexpr char32_t kScheduleGlyph = theme::icons::kSchedule;
constexpr char32_t kCheckGlyph = theme::icons::kCheckCircle;
constexpr char32_t kWalletGlyph = theme::icons::kWallet;
constexpr char32_t kCardGlyph = theme::icons::kCreditCard;
constexpr char32_t kCalendarGlyph = theme::icons::kCalendar;
constexpr char32_t kSaveGlyph = theme::icons::kSave;
constexpr char32_t kRefreshGlyph = theme::icons::kRefresh;

QLabel* text(const QString& s, QWidget* parent, int size = 13, int weight = 400) {
  return widgets::sizedLabel(s, parent, size, weight);
}

void chip(QLabel* l, const QColor& c) {
  l->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px; font-weight: 700; "
                   "font-size: 12px; }"_s.arg(c.name(), AppTheme::withOpacity(c, 0.1).name(QColor::HexArgb)));
}

QColor typeColour(TransactionType type, const theme::ThemeData& t) {
  switch (type) {
    case TransactionType::entrada: return meaning(kPaidColor, t);
    case TransactionType::saida: return meaning(kExpenseColor, t);
    case TransactionType::transferencia: break;
  }
  return t.scheme.tertiary.isValid() ? t.scheme.tertiary : t.scheme.secondary;
}

QString sign(TransactionType type) {
  switch (type) {
    case TransactionType::entrada: return u"+"_s;
    case TransactionType::saida: return u"−"_s;
    case TransactionType::transferencia: break;
  }
  return u"⇄"_s;
}

QWidget* line(QWidget* parent, const QColor& c) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(1);
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  return w;
}

// A round paid toggle: filled with a check when paid, an outline with a clock when pending.
class PaidToggle : public QAbstractButton {
 public:
  PaidToggle(bool paid, QColor c, QWidget* parent) : QAbstractButton(parent), m_paid(paid), m_colour(c) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(32, 32);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (m_paid) {
      p.setPen(Qt::NoPen);
      p.setBrush(m_colour);
      p.drawEllipse(r);
      theme::paintIcon(p, r, kCheckGlyph, QColor::fromRgba(theme::kOnMeaningColor), 16);
    } else {
      p.setPen(QPen(m_colour, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(r);
      theme::paintIcon(p, r, kScheduleGlyph, m_colour, 15);
    }
  }

 private:
  bool m_paid;
  QColor m_colour;
};

void fitToWindow(QDialog* dialog, int width, qreal fraction) {
  QWidget* host = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  const int available = host ? host->height() : 800;
  dialog->setFixedWidth(width);
  dialog->setMaximumHeight(qMax(300, int(available * fraction)));
}

}  // namespace

// --- document dialog -----------------------------------------------------------------------

DocumentTransactionsDialog::DocumentTransactionsDialog(qint64 documentId, QString workspaceId, QString label,
                                                       qint64 documentTotalCents, AppServices* services,
                                                       QWidget* parent)
    : QDialog(parent),
      m_state(new DocumentTransactionsState(documentId, std::move(workspaceId), documentTotalCents, services, this)) {
  setObjectName(u"documentTransactionsDialog"_s);
  setWindowTitle(u"Transações — "_s + label);
  setModal(true);
  AppTheme::applyTo(this, AppTheme::current(parent));
  const auto& t = AppTheme::current(this);
  fitToWindow(this, 800, 0.85);
  resize(800, qMin(maximumHeight(), 560));

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* header = new QWidget(this);
  auto* hr = new QHBoxLayout(header);
  hr->setContentsMargins(20, 12, 12, 12);
  auto* icon = theme::decorativeIcon(kReceiptGlyph, 22, header);
  widgets::setTextColour(icon, t.scheme.primary);
  hr->addWidget(icon);
  auto* title = text(u"Transações — "_s + label, header, 17, 600);
  title->setObjectName(u"documentTransactionsTitle"_s);
  hr->addWidget(title, 1);
  m_reload = new widgets::IconButton(kRefreshGlyph, header, 20);
  m_reload->setObjectName(u"reloadTransactions"_s);
  m_reload->setToolTip(u"Recarregar lista"_s);
  connect(m_reload, &QAbstractButton::clicked, this, [this] { m_state->refresh(); });
  hr->addWidget(m_reload);
  auto* close = new widgets::IconButton(theme::icons::kClose, header, 20);
  close->setToolTip(u"Fechar"_s);
  connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
  hr->addWidget(close);
  col->addWidget(header);
  col->addWidget(line(this, t.scheme.outlineVariant));

  m_error = text(QString(), this, 12, 500);
  m_error->setObjectName(u"documentTransactionsError"_s);
  m_error->setWordWrap(true);
  m_error->setContentsMargins(20, 6, 20, 0);
  widgets::setTextColour(m_error, t.scheme.error);
  m_error->hide();
  col->addWidget(m_error);

  m_body = new QStackedWidget(this);
  auto* loading = new QWidget(m_body);
  auto* lc = new QVBoxLayout(loading);
  lc->addWidget(new widgets::Spinner(loading, 32), 0, Qt::AlignCenter);
  m_body->addWidget(loading);
  auto* empty = new QWidget(m_body);
  auto* ec = new QVBoxLayout(empty);
  ec->addStretch(1);
  auto* bigIcon = theme::decorativeIcon(kReceiptGlyph, 56, empty);
  widgets::setTextColour(bigIcon, AppTheme::withOpacity(t.scheme.onSurfaceVariant, 0.5));
  ec->addWidget(bigIcon, 0, Qt::AlignCenter);
  m_empty = text(u"Nenhuma transação lançada para este documento."_s, empty, 14);
  m_empty->setObjectName(u"documentTransactionsEmpty"_s);
  widgets::setTextColour(m_empty, t.scheme.onSurfaceVariant);
  ec->addWidget(m_empty, 0, Qt::AlignCenter);
  ec->addStretch(1);
  m_body->addWidget(empty);
  auto* scroll = new QScrollArea(m_body);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  m_list = new QWidget(scroll);
  m_list->setObjectName(u"documentTransactionsList"_s);
  m_rows = new QVBoxLayout(m_list);
  m_rows->setContentsMargins(16, 8, 16, 8);
  m_rows->setSpacing(0);
  scroll->setWidget(m_list);
  m_body->addWidget(scroll);
  col->addWidget(m_body, 1);

  m_footer = new QWidget(this);
  auto* fc = new QVBoxLayout(m_footer);
  fc->setContentsMargins(20, 10, 20, 14);
  fc->addWidget(line(m_footer, t.scheme.outlineVariant));
  m_totalRow = new QWidget(m_footer);
  auto* tr = new QHBoxLayout(m_totalRow);
  tr->setContentsMargins(0, 0, 0, 0);
  m_totalLine = text(QString(), m_totalRow, 13, 500);
  tr->addWidget(m_totalLine, 1);
  m_remainingChip = text(QString(), m_totalRow);
  m_remainingChip->setObjectName(u"remainingChip"_s);
  tr->addWidget(m_remainingChip);
  fc->addWidget(m_totalRow);
  auto* cr = new QHBoxLayout;
  m_countLine = text(QString(), m_footer, 12);
  m_countLine->setObjectName(u"countLine"_s);
  widgets::setTextColour(m_countLine, t.scheme.onSurfaceVariant);
  cr->addWidget(m_countLine, 1);
  m_incomeChip = text(QString(), m_footer);
  m_incomeChip->setObjectName(u"incomeSumChip"_s);
  m_expenseChip = text(QString(), m_footer);
  m_expenseChip->setObjectName(u"expenseSumChip"_s);
  cr->addWidget(m_incomeChip);
  cr->addWidget(m_expenseChip);
  fc->addLayout(cr);
  col->addWidget(m_footer);

  connect(m_state, &DocumentTransactionsState::changed, this, &DocumentTransactionsDialog::rebuild);
  // Coming back to the application reads the rows again.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive && isVisible()) m_state->refresh();
  });
  rebuild();
}

void DocumentTransactionsDialog::start() { m_state->load(); }

QCoro::Task<void> DocumentTransactionsDialog::run(QWidget* parent, qint64 documentId, QString workspaceId,
                                                  QString label, qint64 documentTotalCents, AppServices* services) {
  QPointer<DocumentTransactionsDialog> dialog = new DocumentTransactionsDialog(
      documentId, std::move(workspaceId), std::move(label), documentTotalCents, services, parent);
  auto shown = widgets::showDialog(dialog);
  dialog->start();
  co_await std::move(shown);
}

std::optional<TransactionRow> DocumentTransactionsDialog::rowById(qint64 id) const {
  for (const TransactionRow& t : m_state->transactions())
    if (t.id == id) return t;
  return std::nullopt;
}

void DocumentTransactionsDialog::rebuild() {
  const auto& t = AppTheme::current(this);
  const bool loading = m_state->isLoading();
  const QList<TransactionRow>& rows = m_state->transactions();
  m_reload->setEnabled(!loading);
  m_error->setVisible(!m_state->error().isEmpty());
  m_error->setText(m_state->error());
  m_body->setCurrentIndex(loading ? 0 : rows.isEmpty() ? 1 : 2);
  m_footer->setVisible(!loading && !rows.isEmpty());

  while (QLayoutItem* item = m_rows->takeAt(0)) {
    // Out of the tree at once (lookups see only the new rows), deleted once the event that
    // may come from one of them is done.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  if (!rows.isEmpty()) {
    auto* head = new QWidget(m_list);
    auto* hh = new QHBoxLayout(head);
    hh->setContentsMargins(44, 4, 80, 4);
    auto addHead = [&](const QString& s, int stretch, Qt::Alignment a = Qt::AlignLeft) {
      auto* l = text(s, head, 11, 600);
      widgets::setTextColour(l, t.scheme.onSurfaceVariant);
      l->setAlignment(a);
      hh->addWidget(l, stretch);
    };
    addHead(u"Descrição / Cliente"_s, 5);
    addHead(u"Vencimento"_s, 2);
    addHead(u"Valor"_s, 2, Qt::AlignRight);
    m_rows->addWidget(head);
    for (const TransactionRow& row : rows) {
      m_rows->addWidget(line(m_list, t.scheme.outlineVariant));
      m_rows->addWidget(buildTile(row, m_list));
    }
  }
  m_rows->addStretch(1);

  const DocumentFooter f = m_state->footer();
  m_totalRow->setVisible(f.hasDocumentTotal);
  m_totalLine->setText(u"Total do documento: "_s + money::formatMoney(m_state->documentTotalCents()));
  if (f.remainingCents > 0) {
    m_remainingChip->setText(u"Restante a lançar: "_s + money::formatMoney(f.remainingCents));
    chip(m_remainingChip, meaning(kWarnColor, t));
  } else {
    m_remainingChip->setText(u"Total lançado"_s);
    chip(m_remainingChip, meaning(kPaidColor, t));
  }
  m_countLine->setText(u"%1 transação(ões) · %2 efetivada(s)"_s.arg(f.count).arg(f.paidCount));
  m_incomeChip->setText(u"+ "_s + money::formatMoney(f.incomeCents));
  chip(m_incomeChip, meaning(kPaidColor, t));
  m_expenseChip->setText(u"− "_s + money::formatMoney(f.expenseCents));
  chip(m_expenseChip, meaning(kExpenseColor, t));
}

QWidget* DocumentTransactionsDialog::buildTile(const TransactionRow& row, QWidget* parent) {
  const auto& t = AppTheme::current(this);
  const QColor c = typeColour(row.type, t);
  auto* w = new QWidget(parent);
  w->setObjectName(u"transactionRow%1"_s.arg(row.id));
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 8, 0, 8);
  h->setSpacing(10);
  auto* toggle = new PaidToggle(row.isPaid, c, w);
  toggle->setObjectName(u"paidToggle"_s);
  toggle->setToolTip(row.isPaid ? u"Efetivado — clique para desfazer"_s : u"Pendente — clique para efetivar"_s);
  const qint64 id = row.id;
  connect(toggle, &QAbstractButton::clicked, this, [this, id] { togglePaid(id); });
  h->addWidget(toggle);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  const bool hasClient = row.clientName && !row.clientName->isEmpty();
  const bool hasDesc = row.description && !row.description->isEmpty();
  const QString title = hasClient ? *row.clientName : hasDesc ? *row.description : u"Sem descrição"_s;
  auto* titleLabel = text(title, w, 13, 600);
  titleLabel->setObjectName(u"rowTitle"_s);
  titleLabel->setMinimumWidth(1);
  titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(titleLabel);
  if (hasClient && hasDesc && *row.description != *row.clientName) {
    auto* d = text(*row.description, w, 11);
    d->setObjectName(u"rowDescription"_s);
    d->setMinimumWidth(1);
    d->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    widgets::setTextColour(d, t.scheme.onSurfaceVariant);
    texts->addWidget(d);
  }
  QStringList details;
  auto* detailRow = new QHBoxLayout;
  detailRow->setSpacing(6);
  auto addDetail = [&](char32_t glyph, const QString& s, const QColor& c2) {
    auto* i = theme::decorativeIcon(glyph, 12, w);
    widgets::setTextColour(i, c2);
    detailRow->addWidget(i);
    auto* l = text(s, w, 11);
    widgets::setTextColour(l, c2);
    detailRow->addWidget(l);
  };
  if (row.fromAccount) addDetail(kWalletGlyph, row.fromAccount->name, t.scheme.onSurfaceVariant);
  if (row.installmentInfo) addDetail(kCalendarGlyph, u"Parcela "_s + *row.installmentInfo, t.scheme.primary);
  if (row.paymentMethod) addDetail(kCardGlyph, *row.paymentMethod, t.scheme.onSurfaceVariant);
  detailRow->addStretch(1);
  texts->addLayout(detailRow);
  h->addLayout(texts, 5);

  auto* dates = new QVBoxLayout;
  dates->setSpacing(0);
  dates->addWidget(text(row.dueDate.toString(u"dd/MM/yyyy"_s), w, 12));
  if (row.isPaid && row.paymentDate) {
    auto* paid = text(u"Pago "_s + row.paymentDate->toString(u"dd/MM/yyyy"_s), w, 11);
    paid->setObjectName(u"rowPaidOn"_s);
    widgets::setTextColour(paid, meaning(kPaidColor, t));
    dates->addWidget(paid);
  }
  h->addLayout(dates, 2);
  auto* amount = text(sign(row.type) + u' ' + money::formatMoney(row.amountCents), w, 13, 700);
  amount->setObjectName(u"rowAmount"_s);
  amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  widgets::setTextColour(amount, c);
  h->addWidget(amount, 2);
  auto* editButton = new widgets::IconButton(theme::icons::kEdit, w, 18);
  editButton->setObjectName(u"editRow"_s);
  editButton->setToolTip(u"Editar"_s);
  connect(editButton, &QAbstractButton::clicked, this, [this, id] { edit(id); });
  h->addWidget(editButton);
  auto* del = new widgets::IconButton(theme::icons::kDelete, w, 18);
  del->setObjectName(u"deleteRow"_s);
  del->setToolTip(u"Excluir"_s);
  del->setColor(meaning(kExpenseColor, t));
  connect(del, &QAbstractButton::clicked, this, [this, id] { confirmDelete(id); });
  h->addWidget(del);
  return w;
}

QCoro::Task<void> DocumentTransactionsDialog::togglePaid(qint64 id) {
  const std::optional<TransactionRow> row = rowById(id);
  if (!row) co_return;
  QPointer self(this);
  if (row->isPaid) {
    co_await m_state->setPaid(*row, false, std::nullopt);
    co_return;
  }
  const std::optional<QDate> picked = co_await finance_launch::pickDate(this, row->dueDate, QStringLiteral("Data de efetivação"));
  if (!self || !picked) co_return;
  co_await m_state->setPaid(*row, true, *picked);
}

QCoro::Task<void> DocumentTransactionsDialog::confirmDelete(qint64 id) {
  const std::optional<TransactionRow> row = rowById(id);
  if (!row) co_return;
  QPointer self(this);
  auto* dialog = new widgets::AppDialog(u"Excluir transação?"_s);
  dialog->setObjectName(u"confirmDeleteTransaction"_s);
  const QString who = row->clientName && !row->clientName->isEmpty() ? *row->clientName
                                                                      : row->description.value_or(QString());
  dialog->setMessage(u"Esta ação não pode ser desfeita.\n\n"_s + who);
  dialog->addAction(u"Cancelar"_s, 0);
  AppButton* yes = dialog->addAction(u"Excluir"_s, 1, true);
  yes->setColors(QColor::fromRgba(theme::kOnMeaningColor), QColor::fromRgba(kExpenseColor));
  const int answer = co_await widgets::showAppDialog(this, dialog);
  if (!self || answer != 1) co_return;
  co_await m_state->remove(*row);
}

QCoro::Task<void> DocumentTransactionsDialog::edit(qint64 id) {
  const std::optional<TransactionRow> row = rowById(id);
  if (!row) co_return;
  QPointer self(this);
  const std::optional<TransactionRow> stored =
      co_await TransactionEditDialog::run(this, *row, m_state->accounts(), m_state->service());
  if (!self || !stored) co_return;
  m_state->replace(*stored);
  // Installments the edit created or changed appear with the next read, without a spinner.
  m_state->load();
}

// --- edit dialog ---------------------------------------------------------------------------

TransactionEditDialog::TransactionEditDialog(TransactionRow row, QList<AccountRow> accounts,
                                             FinanceService* service, QWidget* parent)
    : QDialog(parent), m_state(new TransactionEditState(std::move(row), std::move(accounts), service, this)) {
  setObjectName(u"transactionEditDialog"_s);
  setWindowTitle(u"Editar Transação"_s);
  setModal(true);
  AppTheme::applyTo(this, AppTheme::current(parent));
  const auto& t = AppTheme::current(this);
  fitToWindow(this, 480, 0.9);
  TransactionEditState& s = *m_state;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(20, 16, 20, 12);
  col->setSpacing(10);
  auto* titleRow = new QHBoxLayout;
  auto* pen = theme::decorativeIcon(theme::icons::kEdit, 20, content);
  widgets::setTextColour(pen, t.scheme.primary);
  titleRow->addWidget(pen);
  titleRow->addWidget(text(u"Editar Transação"_s, content, 17, 600), 1);
  col->addLayout(titleRow);

  m_type = new widgets::SegmentedChoice({u"Entrada"_s, u"Saída"_s}, content);
  m_type->setObjectName(u"editType"_s);
  m_type->setCurrent(s.type == TransactionType::saida ? 1 : s.type == TransactionType::entrada ? 0 : -1);
  connect(m_type, &widgets::SegmentedChoice::chosen, this, [this](int i) {
    m_state->type = i == 1 ? TransactionType::saida : TransactionType::entrada;
    refresh();
  });
  col->addWidget(m_type);

  m_description = new widgets::InputField(u"Descrição"_s, content);
  m_description->setObjectName(u"editDescription"_s);
  m_description->setText(s.description);
  connect(m_description, &widgets::InputField::textChanged, this, [this](const QString& v) { m_state->description = v; });
  col->addWidget(m_description);
  m_amount = new widgets::InputField(u"Valor (R$)"_s, content);
  m_amount->setObjectName(u"editAmount"_s);
  m_amount->setText(money::formatAmount(s.original().amountCents));
  m_amount->lineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(u"[0-9.,]*"_s), m_amount->lineEdit()));
  connect(m_amount, &widgets::InputField::textChanged, this, [this](const QString& v) { m_state->amountText = v; });
  m_state->amountText = m_amount->text();
  col->addWidget(m_amount);

  if (!s.accounts().isEmpty()) {
    m_accountLabel = text(QString(), content, 12);
    widgets::setTextColour(m_accountLabel, t.scheme.onSurfaceVariant);
    col->addWidget(m_accountLabel);
    m_account = new widgets::ChoiceDropdown(content);
    m_account->setObjectName(u"editAccount"_s);
    for (const AccountRow& a : s.accounts()) m_account->addChoice(a.name, QString::number(a.id));
    for (int i = 0; i < s.accounts().size(); ++i)
      if (s.account && s.accounts().at(i).id == s.account->id) m_account->setCurrentIndex(i);
    connect(m_account, &widgets::ChoiceDropdown::activated, this,
            [this](int i) { m_state->account = m_state->accounts().value(i); });
    col->addWidget(m_account);
  }

  m_due = new widgets::TransactionPickerField(u"Data de Vencimento"_s, kCalendarGlyph, QString(), content);
  m_due->setObjectName(u"editDueDate"_s);
  m_due->setOnTap([this] {
    [](QPointer<TransactionEditDialog> self) -> QCoro::Task<void> {
      const auto picked = co_await finance_launch::pickDate(self, self->m_state->dueDate);
      if (!self || !picked) co_return;
      self->m_state->dueDate = *picked;
      self->refresh();
    }(this);
  });
  col->addWidget(m_due);

  auto* methodLabel = text(u"Meio de Pagamento"_s, content, 12);
  widgets::setTextColour(methodLabel, t.scheme.onSurfaceVariant);
  col->addWidget(methodLabel);
  m_method = new widgets::ChoiceDropdown(content);
  m_method->setObjectName(u"editPaymentMethod"_s);
  m_method->addChoice(u"Não informado"_s, QString());
  for (const QString& m : paymentMethods()) m_method->addChoice(m, m);
  if (const auto shown = s.shownPaymentMethod()) m_method->setCurrentIndex(int(paymentMethods().indexOf(*shown)) + 1);
  connect(m_method, &widgets::ChoiceDropdown::activated, this, [this](int i) {
    m_state->paymentMethod = i > 0 ? std::optional(paymentMethods().value(i - 1)) : std::nullopt;
  });
  col->addWidget(m_method);

  m_paidBox = new QWidget(content);
  m_paidBox->setObjectName(u"editPaidBox"_s);
  auto* pb = new QHBoxLayout(m_paidBox);
  pb->setContentsMargins(12, 6, 12, 6);
  m_paidTitle = text(QString(), m_paidBox, 13, 700);
  pb->addWidget(m_paidTitle, 1);
  m_paid = new widgets::Switch(m_paidBox);
  m_paid->setObjectName(u"editPaid"_s);
  m_paid->setChecked(s.isPaid);
  connect(m_paid, &QAbstractButton::toggled, this, [this](bool on) {
    m_state->setPaid(on);
    refresh();
  });
  pb->addWidget(m_paid);
  col->addWidget(m_paidBox);
  m_paymentDate = new widgets::TransactionPickerField(u"Data de Efetivação"_s, kCalendarGlyph, QString(), content);
  m_paymentDate->setObjectName(u"editPaymentDate"_s);
  m_paymentDate->setOnTap([this] {
    [](QPointer<TransactionEditDialog> self) -> QCoro::Task<void> {
      const auto picked =
          co_await finance_launch::pickDate(self, self->m_state->paymentDate.value_or(QDate::currentDate()));
      if (!self || !picked) co_return;
      self->m_state->paymentDate = *picked;
      self->refresh();
    }(this);
  });
  col->addWidget(m_paymentDate);

  auto* recTitle = new QHBoxLayout;
  auto* recIcon = theme::decorativeIcon(kScheduleGlyph, 16, content);
  widgets::setTextColour(recIcon, t.scheme.primary);
  recTitle->addWidget(recIcon);
  recTitle->addWidget(text(u"Recorrência"_s, content, 14, 600), 1);
  col->addLayout(recTitle);
  auto* recLabel = text(u"Tipo de Recorrência"_s, content, 12);
  widgets::setTextColour(recLabel, t.scheme.onSurfaceVariant);
  col->addWidget(recLabel);
  m_recurrence = new widgets::ChoiceDropdown(content);
  m_recurrence->setObjectName(u"editRecurrence"_s);
  for (RecurrenceKind k : {RecurrenceKind::None, RecurrenceKind::Installments, RecurrenceKind::Fixed})
    m_recurrence->addChoice(recurrenceKindText(k), recurrenceKindText(k));
  m_recurrence->setCurrentIndex(int(s.recurrence));
  connect(m_recurrence, &widgets::ChoiceDropdown::activated, this, [this](int i) {
    m_state->setRecurrence(RecurrenceKind(i));
    refresh();
  });
  col->addWidget(m_recurrence);

  m_installments = new QWidget(content);
  auto* ir = new QHBoxLayout(m_installments);
  ir->setContentsMargins(0, 0, 0, 0);
  m_current = text(QString(), m_installments, 13);
  m_current->setObjectName(u"editCurrentInstallment"_s);
  ir->addWidget(m_current, 1);
  m_total = new widgets::InputField(u"Total de parcelas"_s, m_installments);
  m_total->setObjectName(u"editTotalInstallments"_s);
  m_total->setText(QString::number(s.totalInstallments));
  m_total->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), m_total));
  connect(m_total, &widgets::InputField::textChanged, this, [this](const QString& v) {
    m_state->setTotalInstallmentsText(v);
    refresh();
  });
  ir->addWidget(m_total, 1);
  col->addWidget(m_installments);
  m_fixedNote = text(u"Cobrança fixa mensal — os vencimentos de cada mês são mantidos individualmente."_s, content, 12);
  m_fixedNote->setWordWrap(true);
  widgets::setTextColour(m_fixedNote, t.scheme.onSurfaceVariant);
  col->addWidget(m_fixedNote);

  m_futureBox = new QWidget(content);
  auto* fb = new QHBoxLayout(m_futureBox);
  fb->setContentsMargins(0, 0, 0, 0);
  m_future = new widgets::CheckBox(QString(), m_futureBox);
  m_future->setObjectName(u"editApplyFuture"_s);
  m_future->setCheckable(true);
  connect(m_future, &QAbstractButton::toggled, this, [this](bool on) {
    m_state->applyToFuture = on;
    refresh();
  });
  fb->addWidget(m_future, 0, Qt::AlignTop);
  auto* ft = new QVBoxLayout;
  ft->setSpacing(0);
  ft->addWidget(text(u"Aplicar a todas as parcelas futuras"_s, m_futureBox, 13, 600));
  m_futureSubtitle = text(QString(), m_futureBox, 12);
  m_futureSubtitle->setObjectName(u"editApplyFutureSubtitle"_s);
  m_futureSubtitle->setWordWrap(true);
  ft->addWidget(m_futureSubtitle);
  fb->addLayout(ft, 1);
  col->addWidget(m_futureBox);

  m_error = text(QString(), content, 12, 500);
  m_error->setObjectName(u"editError"_s);
  m_error->setWordWrap(true);
  widgets::setTextColour(m_error, t.scheme.error);
  col->addWidget(m_error);
  col->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(20, 8, 20, 16);
  actions->addStretch(1);
  m_cancel = new AppButton(u"Cancelar"_s, AppButton::Variant::Text, this);
  m_cancel->setObjectName(u"editCancel"_s);
  connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  actions->addWidget(m_cancel);
  m_save = new AppButton(u"Salvar alterações"_s, AppButton::Variant::Filled, this);
  m_save->setObjectName(u"editSave"_s);
  m_save->setIcon(kSaveGlyph);
  connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
  actions->addWidget(m_save);
  outer->addLayout(actions);
  resize(480, qMin(maximumHeight(), 720));
  connect(m_state, &TransactionEditState::changed, this, &TransactionEditDialog::refresh);
  refresh();
}

void TransactionEditDialog::refresh() {
  const auto& t = AppTheme::current(this);
  const TransactionEditState& s = *m_state;
  if (m_accountLabel)
    m_accountLabel->setText(s.type == TransactionType::saida ? u"Conta de origem"_s : u"Conta de destino"_s);
  m_due->setValue(s.dueDate.toString(u"dd/MM/yyyy"_s));
  m_paidTitle->setText(s.isPaid ? u"Efetivado"_s : u"Pendente"_s);
  widgets::setTextColour(m_paidTitle, s.isPaid ? meaning(kPaidColor, t) : t.scheme.onSurface);
  m_paidBox->setStyleSheet(u"QWidget#editPaidBox { border: 1px solid %1; border-radius: 10px; background: %2; }"_s.arg(
      s.isPaid ? meaning(kPaidColor, t).name() : t.scheme.outlineVariant.name(QColor::HexArgb),
      s.isPaid ? AppTheme::withOpacity(meaning(kPaidColor, t), 0.08).name(QColor::HexArgb) : u"transparent"_s));
  m_paymentDate->setVisible(s.isPaid);
  m_paymentDate->setValue(s.paymentDate.value_or(QDate::currentDate()).toString(u"dd/MM/yyyy"_s));
  m_installments->setVisible(s.recurrence == RecurrenceKind::Installments);
  m_current->setText(u"Parcela atual: %1"_s.arg(s.currentInstallment));
  m_fixedNote->setVisible(s.recurrence == RecurrenceKind::Fixed);
  m_futureBox->setVisible(s.hasExistingRecurrence() && s.recurrence != RecurrenceKind::None);
  m_futureSubtitle->setText(u"Atualiza valor, descrição, conta e meio de pagamento das parcelas "_s +
                            QString::number(s.currentInstallment + 1) + u" em diante."_s);
  widgets::setTextColour(m_futureSubtitle, s.applyToFuture ? t.scheme.primary : t.scheme.onSurfaceVariant);
  m_save->setText(s.applyToFuture ? u"Salvar (esta + futuras)"_s : u"Salvar alterações"_s);
  m_save->setBusy(s.isSaving());
  m_save->setEnabled(!s.isSaving());
  m_cancel->setEnabled(!s.isSaving());
  m_error->setVisible(!s.error().isEmpty());
  m_error->setText(s.error());
}

QCoro::Task<std::optional<TransactionRow>> TransactionEditDialog::run(QWidget* parent, TransactionRow row,
                                                                      QList<AccountRow> accounts,
                                                                      FinanceService* service) {
  QPointer<TransactionEditDialog> dialog =
      new TransactionEditDialog(std::move(row), std::move(accounts), service, parent);
  // The row is read as the dialog closes: it is deleted once the await ends.
  auto stored = std::make_shared<std::optional<TransactionRow>>();
  QObject::connect(dialog, &QDialog::accepted, dialog, [d = dialog.data(), stored] { *stored = d->stored(); });
  co_await widgets::showDialog(dialog);
  co_return *stored;
}

QCoro::Task<void> TransactionEditDialog::save() {
  QPointer self(this);
  // Saving blocks closing: the buttons are disabled until the write ends.
  auto pending = m_state->save();
  refresh();
  const std::optional<TransactionRow> stored = co_await std::move(pending);
  if (!self) co_return;
  refresh();
  if (!stored) co_return;
  m_stored = stored;
  accept();
}

}  // namespace brivanta::finance_launch
