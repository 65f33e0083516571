/*
 * Lists the transactions launched for one document and lets the user mark them paid, edit them or
 * delete them. The rows live in a state object; when it reports a change, rebuild() makes the list
 * and the footer anew from it. Row buttons start coroutines that look the row up by id, wait for a
 * picker or dialog, check that this dialog still exists and then write through the state. Editing
 * opens a second dialog with a state and form of its own, which hands back the stored row or none.
 * Each run() shows its dialog and ends when it closes.
 */
#include "screens/finance_launch/document_transactions_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoroSignal>

#include "screens/finance_launch/date_picker.h"
#include "screens/finance_launch/finance_colors.h"
#include "screens/transaction_editor/transaction_editor_form.h"
#include "services/app_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icons.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/choice_dropdown.h"
#include "widgets/clear_layout.h"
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

QLabel* text(const QString& s, QWidget* parent, int size = 13, int weight = 400) {
  return widgets::sizedLabel(s, parent, size, weight);
}

// Replaces the label's whole sheet, so rebuild() can give the same chip another colour. The
// background is written with its alpha, because name() alone would drop it and give the full
// colour instead of a 10 % tint.
void chip(QLabel* l, const QColor& c) {
  l->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px; font-weight: 700; "
                   "font-size: 12px; }"_s.arg(c.name(), AppTheme::withOpacity(c, 0.1).name(QColor::HexArgb)));
}

// A transfer is neither income nor expense and leaves the switch for the theme's tertiary colour,
// or the secondary one where the theme defines no tertiary.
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
  // A plain QWidget does not paint its palette's background by itself; without this the line would
  // be invisible.
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  return w;
}

// A round paid toggle: filled with a check when paid, an outline with a clock when pending.
class PaidToggle : public QAbstractButton {
 public:
  // The paid flag is fixed for the button's lifetime. A click only emits clicked(), and the new
  // look comes with the tile built by the next rebuild().
  PaidToggle(bool paid, QColor c, QWidget* parent) : QAbstractButton(parent), m_paid(paid), m_colour(c) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(32, 32);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves a circle 26 pixels across in the 32 pixel button, with room for the outline's width.
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (m_paid) {
      p.setPen(Qt::NoPen);
      p.setBrush(m_colour);
      p.drawEllipse(r);
      theme::paintIcon(p, r, theme::icons::kCheckCircle, QColor::fromRgba(theme::kOnMeaningColor), 16);
    } else {
      p.setPen(QPen(m_colour, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(r);
      theme::paintIcon(p, r, theme::icons::kSchedule, m_colour, 15);
    }
  }

 private:
  bool m_paid;
  QColor m_colour;
};

// Fixes the width and limits the height to a share of the parent's window, measured once at this
// call. A window 1000 high with 0.85 allows 850; one 300 high would allow 255 and gets the floor
// of 300. Without a parent a height of 800 is assumed.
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
  // Applied before the first colour is read through current(this) here and in the build methods.
  AppTheme::applyTo(this, AppTheme::current(parent));
  const auto& t = AppTheme::current(this);
  fitToWindow(this, 800, 0.85);
  // Opens at 560 high, or less if the limit just set is lower: in a window 600 high the limit is
  // 510.
  resize(800, qMin(maximumHeight(), 560));

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  buildHeader(col, label);

  m_error = text(QString(), this, 12, 500);
  m_error->setObjectName(u"documentTransactionsError"_s);
  m_error->setWordWrap(true);
  m_error->setContentsMargins(20, 6, 20, 0);
  widgets::setTextColour(m_error, t.scheme.error);
  m_error->hide();
  col->addWidget(m_error);

  // The build calls add to the same column, so their order is the order on screen: header, error
  // line, body, footer.
  buildBody(col);
  buildFooter(col);

  // Connected before start() asks for the rows, so the first load is not missed.
  connect(m_state, &DocumentTransactionsState::changed, this, &DocumentTransactionsDialog::rebuild);
  // Coming back to the application reads the rows again.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    // A dialog that is hidden or already closed does not read again.
    if (s == Qt::ApplicationActive && isVisible()) m_state->refresh();
  });
  // Puts the widgets in step with the state as it is before the first load. It has to follow the
  // build methods, as it uses the widgets they create.
  rebuild();
}

// The title with the document's label, the reload and the close buttons.
void DocumentTransactionsDialog::buildHeader(QVBoxLayout* col, const QString& label) {
  const auto& t = AppTheme::current(this);
  auto* header = new QWidget(this);
  auto* hr = new QHBoxLayout(header);
  hr->setContentsMargins(20, 12, 12, 12);
  auto* icon = theme::decorativeIcon(theme::icons::kReceipt, 22, header);
  widgets::setTextColour(icon, t.scheme.primary);
  hr->addWidget(icon);
  auto* title = text(u"Transações — "_s + label, header, 17, 600);
  title->setObjectName(u"documentTransactionsTitle"_s);
  // The title takes the spare width, which keeps the two buttons at the right edge.
  hr->addWidget(title, 1);
  m_reload = new widgets::IconButton(theme::icons::kRefresh, header, 20);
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
}

// The spinner, the empty text and the scrolling list, one page each.
void DocumentTransactionsDialog::buildBody(QVBoxLayout* col) {
  const auto& t = AppTheme::current(this);
  // The order in which pages are added matters: rebuild() selects them by number, 0 for the
  // spinner, 1 for the empty text and 2 for the list.
  m_body = new QStackedWidget(this);
  auto* loading = new QWidget(m_body);
  auto* lc = new QVBoxLayout(loading);
  lc->addWidget(new widgets::Spinner(loading, 32), 0, Qt::AlignCenter);
  m_body->addWidget(loading);
  auto* empty = new QWidget(m_body);
  auto* ec = new QVBoxLayout(empty);
  // This stretch and the one after the text hold the icon and text in the middle of the page's
  // height.
  ec->addStretch(1);
  auto* bigIcon = theme::decorativeIcon(theme::icons::kReceipt, 56, empty);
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
  // The list widget follows the width of the view, so the column stretches of header and rows work
  // on the same width.
  scroll->setWidgetResizable(true);
  m_list = new QWidget(scroll);
  m_list->setObjectName(u"documentTransactionsList"_s);
  // This layout stays for the life of the dialog; rebuild() only empties and refills it.
  m_rows = new QVBoxLayout(m_list);
  m_rows->setContentsMargins(16, 8, 16, 8);
  m_rows->setSpacing(0);
  scroll->setWidget(m_list);
  m_body->addWidget(scroll);
  col->addWidget(m_body, 1);
}

// The document's total, what is left to launch and the sums of the rows.
void DocumentTransactionsDialog::buildFooter(QVBoxLayout* col) {
  // Creates the footer's labels empty; their texts and chip colours are set in rebuild().
  const auto& t = AppTheme::current(this);
  m_footer = new QWidget(this);
  auto* fc = new QVBoxLayout(m_footer);
  fc->setContentsMargins(20, 10, 20, 14);
  fc->addWidget(line(m_footer, t.scheme.outlineVariant));
  // A widget of its own rather than a bare layout, so the total and its chip can be hidden
  // together when the document has no total.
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
}

// Kept apart from the constructor so that run() can show the dialog first and have the rows arrive
// in it.
void DocumentTransactionsDialog::start() { m_state->load(); }

QCoro::Task<void> DocumentTransactionsDialog::run(QWidget* parent, qint64 documentId, QString workspaceId,
                                                  QString label, qint64 documentTotalCents, AppServices* services) {
  QPointer<DocumentTransactionsDialog> dialog = new DocumentTransactionsDialog(
      documentId, std::move(workspaceId), std::move(label), documentTotalCents, services, parent);
  // The task is kept and awaited further down. Awaiting it here would hold back start() until the
  // dialog had closed.
  auto shown = widgets::showDialog(dialog);
  dialog->start();
  co_await std::move(shown);
}

// Returns a copy, so a handler can hold the row across an await while the state's list is
// replaced. None means the row has gone since its tile was built.
std::optional<TransactionRow> DocumentTransactionsDialog::rowById(qint64 id) const {
  for (const TransactionRow& t : m_state->transactions())
    if (t.id == id) return t;
  return std::nullopt;
}

// Brings the whole dialog in line with the state: buttons, error, page, rows and footer. The rows
// are made new each time, so nothing may keep a pointer to a tile beyond the next change.
void DocumentTransactionsDialog::rebuild() {
  const auto& t = AppTheme::current(this);
  const bool loading = m_state->isLoading();
  const QList<TransactionRow>& rows = m_state->transactions();
  m_reload->setEnabled(!loading);
  m_error->setVisible(!m_state->error().isEmpty());
  m_error->setText(m_state->error());
  // Loading comes first: the spinner shows even when rows from an earlier read are still held.
  // Otherwise an empty list gives page 1 and a filled one page 2.
  m_body->setCurrentIndex(loading ? 0 : rows.isEmpty() ? 1 : 2);
  m_footer->setVisible(!loading && !rows.isEmpty());

  // Takes the previous rows out of the layout; without this each change would add a second table
  // below the first.
  widgets::detachLayoutItems(m_rows);
  if (!rows.isEmpty()) {
    auto* head = new QWidget(m_list);
    auto* hh = new QHBoxLayout(head);
    // The left margin clears the 32 pixel toggle and the spacing after it, the right one leaves
    // room for the edit and delete buttons. The stretches 5, 2 and 2 below match those in
    // buildTile(), so change them together.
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
  // Takes up the spare height, so a short list stays at the top instead of spreading over the
  // page.
  m_rows->addStretch(1);

  const DocumentFooter f = m_state->footer();
  m_totalRow->setVisible(f.hasDocumentTotal);
  m_totalLine->setText(u"Total do documento: "_s + money::formatMoney(m_state->documentTotalCents()));
  // One cent left still shows the warning colour with the amount; zero or a negative remainder
  // shows the text for fully launched.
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

// Builds one row: toggle, texts, dates, amount and two buttons. The type's colour is used for both
// the toggle and the amount, so the two agree.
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
  // The handlers capture this copy of the id and not the row, a reference into a list that may
  // have been replaced by the time of the click.
  const qint64 id = row.id;
  connect(toggle, &QAbstractButton::clicked, this, [this, id] { togglePaid(id); });
  h->addWidget(toggle);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  const bool hasClient = row.clientName && !row.clientName->isEmpty();
  const bool hasDesc = row.description && !row.description->isEmpty();
  // The client's name comes first, then the description, then a fixed text. A name that is present
  // but empty counts as missing.
  const QString title = hasClient ? *row.clientName : hasDesc ? *row.description : u"Sem descrição"_s;
  auto* titleLabel = text(title, w, 13, 600);
  titleLabel->setObjectName(u"rowTitle"_s);
  titleLabel->setMinimumWidth(1);
  // With the text's own width ignored, a long name gives way to the date and amount columns
  // instead of pushing them out of line.
  titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(titleLabel);
  // The description gets a second line only when the client took the title and the two differ.
  // Client "Ana" with description "Ana" shows one line; with description "Aluguel" it shows two.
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
  // A detail without a value adds neither icon nor text, so the ones present close up to the left.
  if (row.fromAccount) addDetail(theme::icons::kWallet, row.fromAccount->name, t.scheme.onSurfaceVariant);
  if (row.installmentInfo) addDetail(theme::icons::kCalendar, u"Parcela "_s + *row.installmentInfo, t.scheme.primary);
  if (row.paymentMethod) addDetail(theme::icons::kCreditCard, *row.paymentMethod, t.scheme.onSurfaceVariant);
  detailRow->addStretch(1);
  texts->addLayout(detailRow);
  h->addLayout(texts, 5);

  auto* dates = new QVBoxLayout;
  dates->setSpacing(0);
  dates->addWidget(text(row.dueDate.toString(u"dd/MM/yyyy"_s), w, 12));
  // Needs both the paid flag and a date: a pending row shows no payment date even if it carries
  // one.
  if (row.isPaid && row.paymentDate) {
    auto* paid = text(u"Pago "_s + row.paymentDate->toString(u"dd/MM/yyyy"_s), w, 11);
    paid->setObjectName(u"rowPaidOn"_s);
    widgets::setTextColour(paid, meaning(kPaidColor, t));
    dates->addWidget(paid);
  }
  h->addLayout(dates, 2);
  // Transfers get their own mark in front of the amount, so the type can be told without relying
  // on the colour.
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

// Undoing a payment happens at once, while marking one as paid first asks for its date. A row that
// has gone from the state in the meantime is left alone.
QCoro::Task<void> DocumentTransactionsDialog::togglePaid(qint64 id) {
  const std::optional<TransactionRow> row = rowById(id);
  if (!row) co_return;
  // The dialog may be deleted while the coroutine waits, and its state, a child of the dialog,
  // goes with it. The pointer turns null then and is checked before either is used again.
  QPointer self(this);
  if (row->isPaid) {
    // Clears the payment date together with the flag. Nothing of the dialog is used after this
    // await, so no check of self is needed.
    co_await m_state->setPaid(*row, false, std::nullopt);
    co_return;
  }
  // The calendar opens on the due date, not on today.
  const std::optional<QDate> picked = co_await finance_launch::pickDate(this, row->dueDate, QStringLiteral("Data de efetivação"));
  // Dismissing the calendar leaves the transaction pending.
  if (!self || !picked) co_return;
  co_await m_state->setPaid(*row, true, *picked);
}

// Asks before removing, and works on a copy of the row taken before the question is shown.
QCoro::Task<void> DocumentTransactionsDialog::confirmDelete(qint64 id) {
  const std::optional<TransactionRow> row = rowById(id);
  if (!row) co_return;
  QPointer self(this);
  auto* dialog = new widgets::AppDialog(u"Excluir transação?"_s);
  dialog->setObjectName(u"confirmDeleteTransaction"_s);
  // Names the transaction by its client, else by its description, so the user can see which one is
  // meant. With neither, only the warning is shown.
  const QString who = row->clientName && !row->clientName->isEmpty() ? *row->clientName
                                                                      : row->description.value_or(QString());
  dialog->setMessage(u"Esta ação não pode ser desfeita.\n\n"_s + who);
  dialog->addAction(u"Cancelar"_s, 0);
  AppButton* yes = dialog->addAction(u"Excluir"_s, 1, true);
  yes->setColors(QColor::fromRgba(theme::kOnMeaningColor), QColor::fromRgba(kExpenseColor));
  const int answer = co_await widgets::showAppDialog(this, dialog);
  // Only the answer 1, given to the delete action above, goes on; cancelling gives 0 and stops
  // here.
  if (!self || answer != 1) co_return;
  co_await m_state->remove(*row);
}

// Opens the edit dialog on a copy of the row and puts the stored result back into the list.
QCoro::Task<void> DocumentTransactionsDialog::edit(qint64 id) {
  const std::optional<TransactionRow> row = rowById(id);
  if (!row) co_return;
  QPointer self(this);
  // Accounts and service are fetched before the await, while the state is certain to exist.
  const auto accounts = m_state->accounts();
  const auto service = m_state->service();
  const std::optional<TransactionRow> stored = co_await TransactionEditDialog::run(this, *row, accounts, service);
  // None comes back when the edit was cancelled; the list is then neither changed nor read again.
  if (!self || !stored) co_return;
  // Shows the edited row right away, ahead of the read that follows.
  m_state->replace(*stored);
  // Installments the edit created or changed appear with the next read, without a spinner.
  m_state->load();
}

// --- edit dialog ---------------------------------------------------------------------------

namespace {

// The document dialogs' small texts beside the shared transaction fields.
QLabel* launchText(TransactionEditorForm::TextRole role, const QString& s, QWidget* parent) {
  // The theme is looked up on the parent, since the label does not exist yet.
  const auto& t = AppTheme::current(parent);
  switch (role) {
    case TransactionEditorForm::TextRole::Caption: {
      auto* l = text(s, parent, 12);
      widgets::setTextColour(l, t.scheme.onSurfaceVariant);
      return l;
    }
    case TransactionEditorForm::TextRole::Message: {
      auto* l = text(s, parent, 12, 500);
      widgets::setTextColour(l, t.scheme.error);
      return l;
    }
    case TransactionEditorForm::TextRole::SwitchText: return text(s, parent, 13);
    // Leaves the switch for the bold label below, which also serves a role not listed here.
    case TransactionEditorForm::TextRole::Heading: break;
  }
  return text(s, parent, 13, 700);
}

// Sets up the shared transaction form for this dialog: field order, captions, label style and the
// calendar to use.
TransactionEditorForm::Options editOptions(QWidget* anchor) {
  TransactionEditorForm::Options o;
  o.order = {DraftField::Type,          DraftField::Description, DraftField::Amount,
             DraftField::Account,       DraftField::DueDate,     DraftField::PaymentMethod,
             DraftField::Paid,          DraftField::PaymentDate, DraftField::Recurrence};
  o.spacing = 10;
  o.descriptionCaption = u"Descrição"_s;
  o.amountCaption = u"Valor (R$)"_s;
  o.dueCaption = u"Data de Vencimento"_s;
  o.methodCaption = u"Meio de Pagamento"_s;
  o.paidStyle = TransactionEditorForm::PaidStyle::Box;
  o.paidCaption = u"Efetivado"_s;
  o.pendingCaption = u"Pendente"_s;
  o.paymentDateCaption = u"Data de Efetivação"_s;
  o.namePrefix = u"edit"_s;
  o.label = launchText;
  // The form keeps this callback and may call it at a later time, so the anchor is held by a
  // guarded pointer. If it has gone, the answer is none, the same as a dismissed calendar.
  o.pickDate = [anchor = QPointer<QWidget>(anchor)](QDate initial) -> QCoro::Task<std::optional<QDate>> {
    if (!anchor) co_return std::nullopt;
    co_return co_await finance_launch::pickDate(anchor, initial);
  };
  return o;
}

}  // namespace

// Row and accounts move into a state owned by the dialog, which the form works on. Both the form's
// edited() and the state's changed() lead to refresh(), so the buttons and the error line follow
// either source.
TransactionEditDialog::TransactionEditDialog(TransactionRow row, QList<AccountRow> accounts,
                                             FinanceService* service, QWidget* parent)
    : QDialog(parent), m_state(new TransactionEditState(std::move(row), std::move(accounts), service, this)) {
  setObjectName(u"transactionEditDialog"_s);
  setWindowTitle(u"Editar Transação"_s);
  setModal(true);
  AppTheme::applyTo(this, AppTheme::current(parent));
  const auto& t = AppTheme::current(this);
  fitToWindow(this, 480, 0.9);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Title, form and error line scroll together; the action buttons are added outside this area and
  // stay in view in a low window.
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

  m_form = new TransactionEditorForm(m_state, editOptions(this), content);
  connect(m_form, &TransactionEditorForm::edited, this, &TransactionEditDialog::refresh);
  col->addWidget(m_form);

  m_error = text(QString(), content, 12, 500);
  m_error->setObjectName(u"editError"_s);
  m_error->setWordWrap(true);
  widgets::setTextColour(m_error, t.scheme.error);
  col->addWidget(m_error);
  col->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  buildActions(outer);
  // In a window 700 high the limit is 630, and the dialog opens at that height instead of 720.
  resize(480, qMin(maximumHeight(), 720));
  connect(m_state, &TransactionEditState::changed, this, &TransactionEditDialog::refresh);
  // Sets the first texts and button states. It uses the form, the error line and both buttons, so
  // it has to come after they are built.
  refresh();
}

void TransactionEditDialog::buildActions(QVBoxLayout* outer) {
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(20, 8, 20, 16);
  actions->addStretch(1);
  m_cancel = new AppButton(u"Cancelar"_s, AppButton::Variant::Text, this);
  m_cancel->setObjectName(u"editCancel"_s);
  // Rejecting does not emit accepted(), so run() ends with no row.
  connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  actions->addWidget(m_cancel);
  m_save = new AppButton(u"Salvar alterações"_s, AppButton::Variant::Filled, this);
  m_save->setObjectName(u"editSave"_s);
  m_save->setIcon(theme::icons::kSave);
  connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
  actions->addWidget(m_save);
  outer->addLayout(actions);
}

// Derives the view from the state alone and keeps nothing itself, so it can be called at any time
// and as often as needed.
void TransactionEditDialog::refresh() {
  const TransactionEditState& s = *m_state;
  m_form->refresh();
  // The caption tells the user beforehand that later installments will be changed as well.
  m_save->setText(s.applyToFuture ? u"Salvar (esta + futuras)"_s : u"Salvar alterações"_s);
  m_save->setBusy(s.isSaving());
  // Both buttons are off during a save, so a second click cannot start another write.
  m_save->setEnabled(!s.isSaving());
  m_cancel->setEnabled(!s.isSaving());
  m_error->setVisible(!s.error().isEmpty());
  m_error->setText(s.error());
}

// Shows the dialog and returns the row as stored, or none when it was closed without saving.
QCoro::Task<std::optional<TransactionRow>> TransactionEditDialog::run(QWidget* parent, TransactionRow row,
                                                                      QList<AccountRow> accounts,
                                                                      FinanceService* service) {
  QPointer<TransactionEditDialog> dialog =
      new TransactionEditDialog(std::move(row), std::move(accounts), service, parent);
  // The row is read as the dialog closes: it is deleted once the await ends.
  auto stored = std::make_shared<std::optional<TransactionRow>>();
  // The result is shared between this handler and the coroutine, so it outlives the dialog. The
  // dialog is also the connection's context, so its plain pointer is valid whenever the handler
  // runs.
  QObject::connect(dialog, &QDialog::accepted, dialog, [d = dialog.data(), stored] { *stored = d->stored(); });
  co_await widgets::showDialog(dialog);
  co_return *stored;
}

// Starts the write, shows the saving state, and closes the dialog only if a stored row comes back.
QCoro::Task<void> TransactionEditDialog::save() {
  QPointer self(this);
  // Saving blocks closing: the buttons are disabled until the write ends.
  auto pending = m_state->save();
  // Runs between starting the write and waiting for it, so the busy button is seen during the wait
  // and not after it.
  refresh();
  const std::optional<TransactionRow> stored = co_await std::move(pending);
  // The dialog was deleted during the write, so its members must not be touched.
  if (!self) co_return;
  refresh();
  // A save without a result keeps the dialog open with the user's input; the refresh above has
  // already put any error on show and enabled the buttons again.
  if (!stored) co_return;
  // Must be set before accept(): the handler connected in run() reads it while accepted() is being
  // emitted.
  m_stored = stored;
  accept();
}

}  // namespace brivanta::finance_launch
