/*
 * Builds the tabbed panel of one client: the form it is handed, then finances, visits, events,
 * notes and messages. ClientDetailTabsState holds the data. Picking a tab asks it to load that
 * section, and its signals run the refresh methods, which refill a list and choose the page to
 * show. A list that is still null means not loaded yet, which is different from empty. Clicks go
 * back to the state by row number or by id, and the coroutines check a QPointer to the panel after
 * an await, because the panel may be closed meanwhile.
 */
#include "screens/client_panel/client_detail_tabs.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "screens/client_panel/client_panel_rows.h"
#include "screens/client_panel/message_template_editor.h"
#include "services/app_services.h"
#include "services/backend/load_status.h"
#include "services/build_settings.h"
#include "services/link_opener.h"
#include "services/records/message_links.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/client_panel_colors.h"
#include "theme/icons.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/flow_layout.h"
#include "widgets/load_status_view.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"

namespace brivanta {

using namespace client_panel;

namespace {

// Glyphs of the outline icon font (its code points, named after what they show).
constexpr char32_t kIncomeGlyph = theme::icons::kDownload;  // arrow into a tray: money in
constexpr char32_t kExpenseGlyph = theme::icons::kUpload;   // arrow out of a tray: money out
constexpr char32_t kVisitGlyph = theme::icons::kTools;
constexpr char32_t kEventGlyph = theme::icons::kEvent;
constexpr char32_t kNoteGlyph = theme::icons::kDescription;
constexpr char32_t kChatGlyph = theme::icons::kArticle;
constexpr char32_t kPhoneGlyph = theme::icons::kPhone;
constexpr char32_t kSendGlyph = theme::icons::kSend;
constexpr char32_t kCopyGlyph = theme::icons::kCopy;
constexpr char32_t kReceiptGlyph = theme::icons::kReceipt;
constexpr char32_t kHelpGlyph = theme::icons::kHelp;
constexpr char32_t kDoneGlyph = theme::icons::kCheckCircle;
constexpr char32_t kCurrentGlyph = theme::icons::kArrowForward;
constexpr char32_t kPendingGlyph = theme::icons::kSchedule;

const QString kDate = QStringLiteral("dd/MM/yyyy");
const QString kDateTime = QStringLiteral("dd/MM/yyyy HH:mm");

// fromRgba keeps the alpha of the value, while QColor's own constructor ignores it. A panel colour
// therefore has to carry its alpha, or it would be drawn fully transparent.
QColor panelColour(QRgb rgb) { return QColor::fromRgba(rgb); }

// Type "NF" with number "12" gives "NF #12", and the number alone gives "#12". With neither the
// result is empty, and the callers then leave the document out.
QString documentLabel(const TransactionRow& t) {
  QStringList parts;
  if (t.documentType && !t.documentType->isEmpty()) parts << *t.documentType;
  if (t.documentNumber && !t.documentNumber->isEmpty()) parts << QStringLiteral("#") + *t.documentNumber;
  return parts.join(u' ');
}

// A type other than entrada gets the expense title, glyph and colour. The totals in
// refreshFinances test saida by name instead, so a further type added to the enum would need a
// decision in both places.
bool isIncome(const TransactionRow& t) { return t.type == TransactionType::entrada; }

QString transactionTitle(const TransactionRow& t) {
  if (t.description && !t.description->isEmpty()) return *t.description;
  return isIncome(t) ? QStringLiteral("Entrada") : QStringLiteral("Saída");
}

// i counts from 0 and may lie outside the workflow's steps, since showExecutionDetails passes the
// run's stored index. No workflow, an index out of range or a blank template name all fall back to
// the number, so i = 2 gives "Etapa 3".
QString stepLabel(const WorkflowExecutionRow& e, int i) {
  if (e.workflow && i >= 0 && i < e.workflow->steps.size()) {
    const QString name = e.workflow->steps.at(i).documentTemplateName.value_or(QString()).trimmed();
    if (!name.isEmpty()) return name;
  }
  return QStringLiteral("Etapa %1").arg(i + 1);
}

QString visitTitle(const WorkflowExecutionRow& e) {
  if (e.workflow && !e.workflow->name.isEmpty()) return e.workflow->name;
  return QStringLiteral("Fluxo #%1").arg(e.workflowId ? QString::number(*e.workflowId) : QString());
}

// Archived is tested before completed, so a run that is both shows "Arquivado". For a run under
// way, index 1 with 4 documents gives "Em andamento (2/4)"; the total counts the run's documents,
// not the workflow's steps.
QString visitBadge(const WorkflowExecutionRow& e) {
  if (e.isArchived) return QStringLiteral("Arquivado");
  if (e.isCompleted) return QStringLiteral("Concluído");
  return QStringLiteral("Em andamento (%1/%2)").arg(e.currentStepIndex + 1).arg(e.documentInstanceIds.size());
}

// An all-day event shows no clock time, and showEventDetails relies on this when it compares the
// texts of start and end.
QString eventWhen(const ClientEvent& e, const QDateTime& at) { return at.toString(e.allDay ? kDate : kDateTime); }

// Font and colour are copied from the parent's theme when the label is made. A label that must
// follow a later theme change has to be recoloured or rebuilt, as refreshFinances does for the
// captions of the totals.
QLabel* mutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  const auto& t = theme::AppTheme::current(parent);
  label->setFont(t.text->bodySmall.font());
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, t.scheme.onSurfaceVariant);
  label->setPalette(p);
  return label;
}

// One "label: value" line of a detail dialog.
void addDetailRow(QGridLayout* grid, const QString& label, const QString& value, QWidget* parent) {
  // An empty QGridLayout already counts one row, so the first line goes to row 1 and row 0 stays
  // empty. Each later call lands below the one before, which makes the order of calls the order on
  // screen.
  const int row = grid->rowCount();
  auto* name = mutedLabel(label, parent);
  name->setFixedWidth(100);
  auto* text = new QLabel(value, parent);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(name, row, 0, Qt::AlignTop);
  grid->addWidget(text, row, 1);
}

void setTextColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

// A rounded box outlined in the theme's outline colour.
class OutlinedBox : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  // The theme is read at each paint, so the outline follows a theme change without a refresh.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::AppTheme::current(this).scheme.outlineVariant, 1));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so moving the path in by half a pixel keeps the 1-wide line
    // inside the widget instead of cutting it at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// The view does not take ownership of the model. The callers parent the model to the panel, and
// the delegate belongs to the view.
QListView* panelList(QStandardItemModel* model, QWidget* parent) {
  auto* view = new QListView(parent);
  view->setModel(model);
  view->setItemDelegate(new PanelRowDelegate(view));
  view->setFrameShape(QFrame::NoFrame);
  view->setMouseTracking(true);
  // Row heights differ, as a note wraps over as many lines as its text needs. Uniform sizes would
  // give all rows the height of the first.
  view->setUniformItemSizes(false);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Clicks still arrive without selection, as the clicked signal does not depend on it.
  view->setSelectionMode(QAbstractItemView::NoSelection);
  // Lays the rows out again when the view changes width, which wrapped rows need to get their new
  // height.
  view->setResizeMode(QListView::Adjust);
  view->viewport()->setAutoFillBackground(false);
  return view;
}

// The order is fixed: 0 spinner, 1 empty state, 2 content. The refresh methods choose pages by
// these numbers. The first page added becomes the current one, so a section shows the spinner
// until its first refresh.
QStackedWidget* pages(QWidget* parent, QWidget* empty, QWidget* content) {
  auto* stack = new QStackedWidget(parent);
  auto* spinnerPage = new QWidget(stack);
  auto* box = new QVBoxLayout(spinnerPage);
  box->addStretch();
  box->addWidget(new widgets::Spinner(spinnerPage, 28), 0, Qt::AlignCenter);
  box->addStretch();
  stack->addWidget(spinnerPage);
  stack->addWidget(empty);
  stack->addWidget(content);
  return stack;
}

}  // namespace

// The launcher is one static function shared by all panels, and assigning through the returned
// reference replaces it for all of them. sendWhatsapp and sendEmail both open their links through
// it, and the bool it returns decides whether they show an error.
std::function<QCoro::Task<bool>(QUrl)>& ClientDetailTabs::linkLauncher() {
  static std::function<QCoro::Task<bool>(QUrl)> launcher = [](QUrl url) { return LinkOpener::open(std::move(url)); };
  return launcher;
}

ClientDetailTabs::ClientDetailTabs(qint64 instanceId, QString workspaceId, QWidget* formView, AppServices* services,
                                   QWidget* parent)
    : QWidget(parent),
      m_state(new ClientDetailTabsState(instanceId, std::move(workspaceId), services, this)),
      m_tabs(new QTabWidget(this)),
      m_formView(formView) {
  setObjectName(QStringLiteral("client_tabs_%1").arg(instanceId));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_tabs->setObjectName(QStringLiteral("clientTabs"));
  m_tabs->setAccessibleName(QStringLiteral("Seções do cliente"));
  m_tabs->setUsesScrollButtons(true);
  m_tabs->setDocumentMode(true);
  m_tabs->tabBar()->setExpanding(false);
  m_tabs->tabBar()->setElideMode(Qt::ElideNone);
  layout->addWidget(m_tabs);

  // The layout makes the form a child of this holder, so the form is destroyed with the panel
  // while it is still inside. A null formView leaves the tab empty.
  m_formHolder = new QWidget(m_tabs);
  auto* formLayout = new QVBoxLayout(m_formHolder);
  formLayout->setContentsMargins(0, 0, 0, 0);
  if (formView) formLayout->addWidget(formView);
  // The order of the tabs is tied to the sections of ClientDetailTabsState. The form is tab 0, and
  // onTabChanged subtracts 1 from the others to get the section, so "Notas" at index 4 loads
  // section 3. A tab put in between has to be matched there.
  m_tabs->addTab(m_formHolder, QStringLiteral("Cadastro"));
  m_tabs->addTab(buildFinancesTab(), QStringLiteral("Financeiro"));
  m_tabs->addTab(buildVisitsTab(), QStringLiteral("Atendimentos"));
  m_tabs->addTab(buildEventsTab(), QStringLiteral("Eventos"));
  m_tabs->addTab(buildNotesTab(), QStringLiteral("Notas"));
  m_tabs->addTab(buildMessagesTab(), QStringLiteral("Mensagens"));
  // Connected after the tabs are added, because adding the first one already changes the current
  // index.
  connect(m_tabs, &QTabWidget::currentChanged, this, &ClientDetailTabs::onTabChanged);

  connect(m_state, &ClientDetailTabsState::errorRaised, this, &ClientDetailTabs::showError);
  connect(m_state, &ClientDetailTabsState::transactionsChanged, this, &ClientDetailTabs::refreshFinances);
  // The runs fill two places: the visits list and the run chooser on the messages tab. Refreshing
  // just the first would leave the chooser with old entries.
  connect(m_state, &ClientDetailTabsState::executionsChanged, this, [this] {
    refreshVisits();
    refreshDocPicker();
  });
  connect(m_state, &ClientDetailTabsState::eventsChanged, this, &ClientDetailTabs::refreshEvents);
  connect(m_state->notesTab(), &ClientNotesTab::notesChanged, this, &ClientDetailTabs::refreshNotes);
  connect(m_state->messagesTab(), &ClientMessagesTab::templatesChanged, this, &ClientDetailTabs::refreshTemplates);
  connect(m_state, &ClientDetailTabsState::clientChanged, this, &ClientDetailTabs::refreshTemplates);
  // Another document changes the words in the messages but not which templates there are, so the
  // cards are kept and just their texts are set again.
  connect(m_state->messagesTab(), &ClientMessagesTab::messageDocChanged, this, [this] {
    refreshDocPicker();
    refreshTemplateBodies();
  });
  // While a note is being saved the button is busy and disabled, so a second click cannot send the
  // same text twice.
  connect(m_state->notesTab(), &ClientNotesTab::savingNoteChanged, this, [this] {
    m_noteSend->setBusy(m_state->notesTab()->savingNote());
    m_noteSend->setEnabled(!m_state->notesTab()->savingNote());
  });
  // Comes last, when the widgets exist and the signals are connected, so a signal sent during the
  // load finds its refresh method ready.
  m_state->loadClient();
}

// The form goes with the panel unless its owner took it back first (takeFormView).
ClientDetailTabs::~ClientDetailTabs() = default;

// Hands the form over to the caller, who has to delete it or give it a parent, as the panel no
// longer will. A second call returns null. Without a parent the form would count as a window of
// its own, so it is hidden first.
QWidget* ClientDetailTabs::takeFormView() {
  QWidget* form = m_formView;
  if (form) {
    form->hide();
    form->setParent(nullptr);
  }
  m_formView = nullptr;
  return form;
}

void ClientDetailTabs::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    // The cards copy their colours from the theme when they are built, so a new palette needs new
    // cards. The event may also come while the panel is being built; refreshTemplates returns at
    // once while m_msgPages is null.
    refreshTemplates();
  }
}

void ClientDetailTabs::onTabChanged(int index) {
  // Index 0 is the form, which has no section to load, and -1 is what QTabWidget reports when it
  // has no tab.
  if (index <= 0) return;
  if (index == ClientDetailTabsState::Notes + 1) {
    // Before a widget is first shown its style may not be applied yet, so the height worked out in
    // buildNotesTab can rest on the wrong font and padding. Polishing first and then fitting again
    // gives the right height when the tab opens.
    m_noteInput->ensurePolished();
    m_fitNoteInput();
  }
  m_state->loadTab(index - 1);
}

void ClientDetailTabs::showError(const QString& message) {
  // White on the panel's fixed error colour, as the other failures of these screens.
  widgets::showErrorSnackBar(this, message);
}

QWidget* ClientDetailTabs::emptyState(char32_t glyph, const QString& text, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* box = new QVBoxLayout(page);
  box->addStretch();
  auto* icon = theme::decorativeIcon(glyph, 48, page);
  icon->setAlignment(Qt::AlignCenter);
  QPalette p = icon->palette();
  p.setColor(QPalette::WindowText,
             theme::AppTheme::withOpacity(theme::AppTheme::current(parent).scheme.onSurfaceVariant, 0.5));
  icon->setPalette(p);
  box->addWidget(icon, 0, Qt::AlignCenter);
  auto* label = mutedLabel(text, page);
  label->setObjectName(QStringLiteral("emptyStateText"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  box->addWidget(label);
  box->addStretch();
  return page;
}

// The callers build the rows without a parent, and setBody passes them to the dialog. Nothing
// waits for an answer, as the single button just closes the dialog, so the code after a call runs
// while the dialog is still open.
void ClientDetailTabs::showDetailDialog(const QString& title, QWidget* rows) {
  auto* dialog = new widgets::AppDialog(title);
  dialog->setObjectName(QStringLiteral("clientDetailDialog"));
  dialog->setPreferredWidth(448);
  dialog->setBody(rows);
  dialog->addAction(QStringLiteral("Fechar"), 1, false);
  widgets::ModalHost::open(this, dialog);
}

// --- finances --------------------------------------------------------------------------------

QWidget* ClientDetailTabs::buildFinancesTab() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(12, 12, 12, 0);
  auto* chips = new QHBoxLayout;
  // refreshFinances fills these by position from its totals array, so the order of income, expense
  // and receivable has to be the same in both.
  const QList<QPair<QString, QRgb>> kinds{{QStringLiteral("Entradas"), theme::kPanelIncomeColor},
                                          {QStringLiteral("Saídas"), theme::kPanelExpenseColor},
                                          {QStringLiteral("A receber"), theme::kPanelPendingColor}};
  for (const auto& [label, colour] : kinds) {
    auto* chip = new QWidget(content);
    chip->setObjectName(QStringLiteral("summaryChip"));
    chip->setAttribute(Qt::WA_StyledBackground, true);
    const QColor c = panelColour(colour);
    // The selector with the object name keeps the background on the box itself. A bare rule would
    // be inherited by the two labels inside it, which would then paint the tint again over it.
    chip->setStyleSheet(QStringLiteral("#summaryChip { background: %1; border-radius: 10px; }")
                            .arg(theme::AppTheme::withOpacity(c, 0.10).name(QColor::HexArgb)));
    chip->setProperty("meaningColour", c);
    auto* box = new QVBoxLayout(chip);
    box->setContentsMargins(10, 8, 10, 8);
    QLabel* caption = mutedLabel(label, chip);
    caption->setObjectName(QStringLiteral("summaryCaption"));
    box->addWidget(caption);
    auto* amount = new QLabel(chip);
    amount->setObjectName(QStringLiteral("summaryAmount"));
    // The plain colour is kept on the label because the one shown depends on the theme:
    // refreshFinances works out a legible variant from it each time. Starting from an already
    // adjusted colour would drift further with each refresh.
    amount->setProperty("meaningColour", c);
    box->addWidget(amount);
    // m_chips holds the amount labels, not the boxes around them; the caption is found through the
    // label's parent.
    m_chips.append(amount);
    chips->addWidget(chip, 1);
  }
  column->addLayout(chips);
  m_txModel = new QStandardItemModel(this);
  m_txList = panelList(m_txModel, content);
  m_txList->setObjectName(QStringLiteral("clientTransactions"));
  // The row number is enough to find the transaction, because refreshFinances adds one item for
  // each transaction in the order of the state's list. Sorting or filtering the model would break
  // this link.
  connect(m_txList, &QListView::clicked, this, [this](const QModelIndex& i) { showTransactionDetails(i.row()); });
  column->addWidget(m_txList, 1);
  m_txPages = pages(m_tabs, emptyState(kReceiptGlyph, QStringLiteral("Nenhuma transação vinculada a este cliente."), m_tabs),
                    content);
  return new widgets::LoadStatusView(m_state->status(ClientDetailTabsState::Finances), m_txPages, m_tabs);
}

void ClientDetailTabs::refreshFinances() {
  const auto& list = m_state->transactions();
  // A null list is not loaded yet and shows the spinner, while a loaded list without entries shows
  // the empty text. The totals are worked out just for a list with entries.
  if (!list) {
    m_txPages->setCurrentIndex(0);
    return;
  }
  if (list->isEmpty()) {
    m_txPages->setCurrentIndex(1);
    return;
  }
  qint64 income = 0, expense = 0, receivable = 0;
  for (const TransactionRow& t : *list) {
    if (t.type == TransactionType::entrada) {
      income = money::addCents(income, t.amountCents);
      // The receivable amount is a part of the income, not an addition to it. Incomes of 10000
      // cents paid and 5000 unpaid give an income of 15000 and a receivable of 5000. An unpaid
      // expense counts in the expense total alone.
      if (!t.isPaid) receivable = money::addCents(receivable, t.amountCents);
    } else if (t.type == TransactionType::saida) {
      expense = money::addCents(expense, t.amountCents);
    }
  }
  const auto& th = theme::AppTheme::current(this);
  const qint64 totals[] = {income, expense, receivable};
  for (int i = 0; i < m_chips.size(); ++i) {
    QLabel* chip = m_chips.at(i);
    chip->setText(money::formatMoney(totals[i]));
    chip->setFont(th.text->titleMedium.withWeight(700).font());
    const QColor colour = theme::legibleOn(chip->property("meaningColour").value<QColor>(), th);
    chip->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    if (auto* caption = chip->parentWidget()->findChild<QLabel*>(QStringLiteral("summaryCaption")))
      caption->setStyleSheet(QStringLiteral("color: %1;").arg(th.scheme.onSurfaceVariant.name()));
  }
  // The model is emptied before it is filled, so repeated refreshes do not pile up rows.
  m_txModel->clear();
  for (const TransactionRow& t : *list) {
    auto* item = new QStandardItem(transactionTitle(t));
    const bool in = isIncome(t);
    const QColor colour = panelColour(in ? theme::kPanelIncomeColor : theme::kPanelExpenseColor);
    // The subtitle joins document, date and instalment with a dot between them. Document and
    // instalment are left out when absent, and joining a list avoids a stray separator in that
    // case.
    QStringList sub;
    if (const QString doc = documentLabel(t); !doc.isEmpty()) sub << doc;
    sub << t.effectiveDate().toString(kDate);
    if (t.installmentInfo) sub << QStringLiteral("Parc. ") + *t.installmentInfo;
    item->setData(sub.join(QStringLiteral(" · ")), SubtitleRole);
    // Stored as a plain uint in the variant, so a reader of GlyphRole has to turn it back into a
    // char32_t.
    item->setData(uint(in ? kIncomeGlyph : kExpenseGlyph), GlyphRole);
    item->setData(colour, GlyphColourRole);
    item->setData(money::formatMoney(t.amountCents), TrailingRole);
    item->setData(colour, TrailingColourRole);
    item->setData(t.isPaid ? QStringLiteral("Pago") : QStringLiteral("Pendente"), Trailing2Role);
    // This colour tells whether the amount is paid, not which way the money goes: a paid expense
    // shows "Pago" in the income colour next to an amount in the expense colour.
    item->setData(panelColour(t.isPaid ? theme::kPanelIncomeColor : theme::kPanelPendingColor), Trailing2ColourRole);
    m_txModel->appendRow(item);
  }
  m_txPages->setCurrentIndex(2);
}

void ClientDetailTabs::showTransactionDetails(int row) {
  const auto& list = m_state->transactions();
  // The click's row is checked against the list as it is now, since the state may hold a different
  // one than when the rows were made.
  if (!list || row < 0 || row >= list->size()) return;
  // A reference into the state's list. It is good for this method, which builds the whole body
  // without an await, but it must not be kept in a handler that runs after a reload.
  const TransactionRow& t = list->at(row);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("transactionDetails"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  column->addLayout(grid);
  addDetailRow(grid, QStringLiteral("Tipo"), isIncome(t) ? QStringLiteral("Entrada (receita)") : QStringLiteral("Saída (despesa)"), body);
  addDetailRow(grid, QStringLiteral("Valor"), money::formatMoney(t.amountCents), body);
  QString status = QStringLiteral("Pendente");
  if (t.isPaid) {
    status = QStringLiteral("Pago");
    // The payment date is added when it is known; a paid transaction without one shows "Pago"
    // alone.
    if (t.paymentDate) status += QStringLiteral(" em ") + t.paymentDate->toString(kDate);
  }
  addDetailRow(grid, QStringLiteral("Status"), status, body);
  addDetailRow(grid, QStringLiteral("Vencimento"), t.dueDate.toString(kDate), body);
  addDetailRow(grid, QStringLiteral("Emissão"), t.releaseDate.toString(kDate), body);
  if (const QString doc = documentLabel(t); !doc.isEmpty()) addDetailRow(grid, QStringLiteral("Documento"), doc, body);
  if (t.installmentInfo) addDetailRow(grid, QStringLiteral("Parcela"), *t.installmentInfo, body);
  if (t.paymentMethod) addDetailRow(grid, QStringLiteral("Pagamento"), *t.paymentMethod, body);
  if (t.fromAccount) addDetailRow(grid, QStringLiteral("Conta"), t.fromAccount->name, body);
  if (t.responsibleName) addDetailRow(grid, QStringLiteral("Responsável"), *t.responsibleName, body);
  // The breakdown pairs a label with an amount in cents and goes below the grid, under its own
  // line and heading. Without entries the heading is left out too.
  if (t.fieldBreakdown && !t.fieldBreakdown->isEmpty()) {
    auto* line = new QFrame(body);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    auto* heading = new QLabel(QStringLiteral("Composição do valor"), body);
    heading->setFont(theme::AppTheme::current(this).text->titleSmall.font());
    column->addWidget(heading);
    for (const BreakdownEntry& entry : *t.fieldBreakdown) {
      auto* row = new QHBoxLayout;
      auto* label = new QLabel(body);
      // A QLabel does not shorten its text, so a long name is cut here at 280 pixels. That leaves
      // room for the amount in a dialog with a preferred width of 448.
      label->setText(QFontMetrics(label->font()).elidedText(entry.first, Qt::ElideRight, 280));
      row->addWidget(label, 1);
      row->addWidget(new QLabel(money::formatMoney(entry.second), body));
      column->addLayout(row);
    }
  }
  showDetailDialog(transactionTitle(t), body);
}

// --- service visits --------------------------------------------------------------------------

QWidget* ClientDetailTabs::buildVisitsTab() {
  m_visitModel = new QStandardItemModel(this);
  m_visitList = panelList(m_visitModel, m_tabs);
  m_visitList->setObjectName(QStringLiteral("clientVisits"));
  // Row i of the model is run i of the state's list, as refreshVisits adds them in that order.
  connect(m_visitList, &QListView::clicked, this, [this](const QModelIndex& i) { showExecutionDetails(i.row()); });
  m_visitPages =
      pages(m_tabs, emptyState(kVisitGlyph, QStringLiteral("Nenhum atendimento para este cliente."), m_tabs), m_visitList);
  return new widgets::LoadStatusView(m_state->status(ClientDetailTabsState::Visits), m_visitPages, m_tabs);
}

void ClientDetailTabs::refreshVisits() {
  const auto& list = m_state->executions();
  if (!list) {
    m_visitPages->setCurrentIndex(0);
    return;
  }
  // The old rows go even when the new list is empty. The page is chosen at the end: 1 for the
  // empty text, 2 for the list.
  m_visitModel->clear();
  for (const WorkflowExecutionRow& e : *list) {
    auto* item = new QStandardItem(visitTitle(e));
    // Stored in UTC: shown where the user works.
    item->setData(QStringLiteral("Início ") + e.startedAt.toLocalTime().toString(kDate), SubtitleRole);
    item->setData(uint(kVisitGlyph), GlyphRole);
    item->setData(visitBadge(e), BadgeRole);
    // Archived and completed runs share the income colour, which stands for done here; the others
    // take the colour for work in progress.
    item->setData(panelColour((e.isCompleted || e.isArchived) ? theme::kPanelIncomeColor : theme::kPanelInProgressColor),
                  BadgeColourRole);
    m_visitModel->appendRow(item);
  }
  m_visitPages->setCurrentIndex(list->isEmpty() ? 1 : 2);
}

void ClientDetailTabs::showExecutionDetails(int row) {
  const auto& list = m_state->executions();
  if (!list || row < 0 || row >= list->size()) return;
  const WorkflowExecutionRow& e = list->at(row);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("executionDetails"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QGridLayout;
  column->addLayout(grid);
  // An archived run counts as finished even if it was not completed, so its current step reads
  // "Concluído" and its steps are all marked done, whatever the stored step index says.
  const bool finished = e.isCompleted || e.isArchived;
  // The run's own client name comes first; the name the panel holds fills in when the run has
  // none.
  addDetailRow(grid, QStringLiteral("Cliente"), e.clientName.value_or(m_state->clientName()), body);
  addDetailRow(grid, QStringLiteral("Etapa atual"),
               finished ? QStringLiteral("Concluído")
                        : QStringLiteral("%1 (%2/%3)")
                              .arg(stepLabel(e, e.currentStepIndex))
                              .arg(e.currentStepIndex + 1)
                              .arg(e.documentInstanceIds.size()),
               body);
  addDetailRow(grid, QStringLiteral("Início"), e.startedAt.toLocalTime().toString(kDateTime), body);
  if (e.completedAt) addDetailRow(grid, QStringLiteral("Concluído"), e.completedAt->toLocalTime().toString(kDateTime), body);
  // The marks below follow the steps of the workflow, while the total in "Etapa atual" counts the
  // run's documents, so the two numbers need not agree. A run without its workflow shows no list
  // of steps.
  const int steps = e.workflow ? e.workflow->steps.size() : 0;
  if (steps > 0) {
    auto* line = new QFrame(body);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    auto* heading = new QLabel(QStringLiteral("Etapas"), body);
    heading->setFont(theme::AppTheme::current(this).text->titleSmall.font());
    column->addWidget(heading);
    const auto& th = theme::AppTheme::current(this);
    for (int i = 0; i < steps; ++i) {
      auto* rowBox = new QHBoxLayout;
      char32_t glyph = kPendingGlyph;
      QColor colour = th.scheme.outlineVariant;
      // With 4 steps and current index 2, steps 0 and 1 are done, step 2 is current and step 3
      // keeps the pending mark set above.
      if (finished || i < e.currentStepIndex) {
        glyph = kDoneGlyph;
        // The panel colours are fixed values, so they are adjusted to stay readable on the current
        // theme.
        colour = theme::legibleOn(panelColour(theme::kPanelIncomeColor), th);
      } else if (i == e.currentStepIndex) {
        glyph = kCurrentGlyph;
        colour = theme::legibleOn(panelColour(theme::kPanelInProgressColor), th);
      }
      auto* mark = theme::decorativeIcon(glyph, 18, body);
      QPalette p = mark->palette();
      p.setColor(QPalette::WindowText, colour);
      mark->setPalette(p);
      rowBox->addWidget(mark);
      rowBox->addWidget(new QLabel(stepLabel(e, i), body), 1);
      column->addLayout(rowBox);
    }
  }
  showDetailDialog(e.workflow && !e.workflow->name.isEmpty() ? e.workflow->name
                                                              : QStringLiteral("Atendimento #%1").arg(e.id),
                   body);
}

// --- events ----------------------------------------------------------------------------------

QWidget* ClientDetailTabs::buildEventsTab() {
  m_eventModel = new QStandardItemModel(this);
  m_eventList = panelList(m_eventModel, m_tabs);
  m_eventList->setObjectName(QStringLiteral("clientEvents"));
  // Events are found by row as well, so refreshEvents has to keep the order of the state's list.
  connect(m_eventList, &QListView::clicked, this, [this](const QModelIndex& i) { showEventDetails(i.row()); });
  m_eventPages =
      pages(m_tabs, emptyState(kEventGlyph, QStringLiteral("Nenhum evento vinculado a este cliente."), m_tabs), m_eventList);
  // The client's own dates are among the events: a client record not read fails the tab too.
  auto* events = new widgets::LoadStatusView(m_state->status(ClientDetailTabsState::Events), m_eventPages, m_tabs);
  return new widgets::LoadStatusView(m_state->clientStatus(), events, m_tabs);
}

void ClientDetailTabs::refreshEvents() {
  const auto& list = m_state->events();
  if (!list) {
    m_eventPages->setCurrentIndex(0);
    return;
  }
  m_eventModel->clear();
  const auto& th = theme::AppTheme::current(this);
  // Read once, so that all rows are compared with the same moment.
  const QDateTime now = QDateTime::currentDateTime();
  for (const ClientEvent& e : *list) {
    auto* item = new QStandardItem(e.title);
    QString sub = eventWhen(e, e.start) + QStringLiteral(" · ") + e.origin;
    if (e.annual) sub += QStringLiteral(" · Anual");
    item->setData(sub, SubtitleRole);
    item->setData(uint(kEventGlyph), GlyphRole);
    // An event's own colour wins. Without one, an event that has started is muted and one still to
    // come takes the primary colour.
    item->setData(e.colour ? *e.colour : (e.start < now ? th.scheme.onSurfaceVariant : th.scheme.primary),
                  GlyphColourRole);
    m_eventModel->appendRow(item);
  }
  m_eventPages->setCurrentIndex(list->isEmpty() ? 1 : 2);
}

void ClientDetailTabs::showEventDetails(int row) {
  const auto& list = m_state->events();
  if (!list || row < 0 || row >= list->size()) return;
  const ClientEvent& e = list->at(row);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("eventDetails"));
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  QString when = eventWhen(e, e.start);
  if (e.end) {
    const QString end = eventWhen(e, *e.end);
    // The end is shown when its text differs from that of the start. An all-day event that starts
    // and ends on the same day gives equal texts and shows one date, while 14:00 to 15:00 shows
    // both times.
    if (end != when) when += QStringLiteral(" → ") + end;
  }
  addDetailRow(grid, QStringLiteral("Quando"), when, body);
  addDetailRow(grid, QStringLiteral("Origem"), e.origin, body);
  if (e.annual) addDetailRow(grid, QStringLiteral("Recorrência"), QStringLiteral("Anual (repete todo ano)"), body);
  if (e.allDay) addDetailRow(grid, QStringLiteral("Duração"), QStringLiteral("Dia inteiro"), body);
  // These fields are optional, and one that is absent or empty gets no line at all.
  const QList<QPair<QString, std::optional<QString>>> extras{{QStringLiteral("Status"), e.status},
                                                              {QStringLiteral("Local"), e.location},
                                                              {QStringLiteral("Descrição"), e.description},
                                                              {QStringLiteral("Notas"), e.notes}};
  for (const auto& [label, value] : extras)
    if (value && !value->isEmpty()) addDetailRow(grid, label, *value, body);
  showDetailDialog(e.title, body);
}

// --- notes -----------------------------------------------------------------------------------

QWidget* ClientDetailTabs::buildNotesTab() {
  auto* tab = new QWidget(m_tabs);
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(12, 12, 12, 0);
  auto* inputRow = new QHBoxLayout;
  m_noteInput = new QPlainTextEdit(tab);
  m_noteInput->setObjectName(QStringLiteral("noteInput"));
  m_noteInput->setPlaceholderText(QStringLiteral("Escrever uma nota..."));
  m_noteInput->setTabChangesFocus(true);
  // One line, growing to four as the text grows; the frame, the document's margin and the
  // style's padding around it.
  auto fit = [this] {
    const int line = m_noteInput->fontMetrics().lineSpacing();
    // A QPlainTextEdit's document reports its height in lines, not pixels. It is held between 1
    // and 4, so 7 lines of text give 4 and the rest scrolls.
    const int lines = qBound(1, int(m_noteInput->document()->size().height()), 4);
    const int chrome = 2 * (m_noteInput->frameWidth() + qCeil(m_noteInput->document()->documentMargin())) +
                       m_noteInput->contentsMargins().top() + m_noteInput->contentsMargins().bottom();
    // With a line of 17 pixels, a frame of 1, a document margin of 4 and no contents margins, the
    // chrome is 10: one line gives 17 + 10 + 6 = 33 pixels and four give 68 + 10 + 6 = 84.
    m_noteInput->setFixedHeight(lines * line + chrome + 6);
  };
  // Kept in a member so that onTabChanged can run the same calculation once the style is applied.
  m_fitNoteInput = fit;
  fit();
  connect(m_noteInput->document(), &QTextDocument::contentsChanged, this, fit);
  inputRow->addWidget(m_noteInput, 1);
  m_noteSend = new widgets::AppButton(QString(), widgets::AppButton::Variant::Filled, tab);
  m_noteSend->setObjectName(QStringLiteral("noteSendButton"));
  m_noteSend->setIcon(kSendGlyph);
  m_noteSend->setToolTip(QStringLiteral("Adicionar nota"));
  // addNote is a coroutine that starts at once and goes on after the handler has dropped its task,
  // which is why it guards itself with a QPointer.
  connect(m_noteSend, &QAbstractButton::clicked, this, [this] { addNote(); });
  inputRow->addWidget(m_noteSend, 0, Qt::AlignBottom);
  column->addLayout(inputRow);

  m_noteModel = new QStandardItemModel(this);
  m_noteList = panelList(m_noteModel, tab);
  m_noteList->setObjectName(QStringLiteral("clientNotes"));
  m_noteList->setSpacing(0);
  connect(m_noteList, &QListView::clicked, this, [this](const QModelIndex& i) {
    // Notes are found by id and not by row. The dialogs wait for an answer, and the list may be
    // reloaded meanwhile, so that the row would then point to another note.
    const qint64 id = i.data(IdRole).toLongLong();
    // The clicked signal carries no position, so the place of the cursor is taken and put into the
    // viewport's coordinates, the ones visualRect uses. A click outside the delete action opens
    // the editor.
    const QPoint at = m_noteList->viewport()->mapFromGlobal(QCursor::pos());
    const auto action = PanelRowDelegate::actionAt(m_noteList->visualRect(i), at);
    if (action == PanelRowDelegate::Action::Delete)
      deleteNote(id);
    else
      editNote(id);
  });
  m_notePages = pages(tab, emptyState(kNoteGlyph, QStringLiteral("Nenhuma nota ainda. Escreva a primeira acima."), tab),
                      m_noteList);
  column->addWidget(new widgets::LoadStatusView(m_state->status(ClientDetailTabsState::Notes), m_notePages, tab), 1);
  return tab;
}

void ClientDetailTabs::refreshNotes() {
  const auto& list = m_state->notesTab()->notes();
  if (!list) {
    m_notePages->setCurrentIndex(0);
    return;
  }
  m_noteModel->clear();
  for (const EntityNoteRow& n : *list) {
    // A note without an author's name still needs a title, so a neutral word stands in for the
    // name.
    const QString author = n.authorName && !n.authorName->isEmpty() ? *n.authorName : QStringLiteral("Alguém");
    // The stored time is turned into the user's local time before it is written out, as for the
    // visits.
    auto* item = new QStandardItem(author + QStringLiteral(" · ") + n.createdAt.toLocalTime().toString(kDateTime));
    item->setData(n.body, SubtitleRole);
    // The body is shown in full over several lines, which is why the list does not use uniform row
    // heights.
    item->setData(true, WrapRole);
    item->setData(true, ActionsRole);
    item->setData(n.id, IdRole);
    m_noteModel->appendRow(item);
  }
  m_notePages->setCurrentIndex(list->isEmpty() ? 1 : 2);
}

QCoro::Task<void> ClientDetailTabs::addNote() {
  QPointer<ClientDetailTabs> self(this);
  // The text is copied before the await. Blank input is refused after trimming, but the text is
  // passed on as it was typed.
  const QString text = m_noteInput->toPlainText();
  if (text.trimmed().isEmpty()) co_return;
  const bool added = co_await m_state->notesTab()->addNote(text);
  // The field is emptied only after success, so a note that could not be saved stays there for
  // another try. self is tested first, as m_noteInput belongs to the panel.
  if (self && added) m_noteInput->clear();
}

QCoro::Task<void> ClientDetailTabs::editNote(qint64 noteId) {
  QPointer<ClientDetailTabs> self(this);
  const auto& list = m_state->notesTab()->notes();
  if (!list) co_return;
  // The body is copied out of the list because a reload during the dialog may replace the list.
  // found is separate from current, since a note with an empty body could not be told from a
  // missing one by the text alone.
  QString current;
  bool found = false;
  for (const EntityNoteRow& n : *list)
    if (n.id == noteId) {
      current = n.body;
      found = true;
      break;
    }
  if (!found) co_return;
  auto* dialog = new widgets::AppDialog(QStringLiteral("Editar nota"));
  dialog->setObjectName(QStringLiteral("editNoteDialog"));
  dialog->setPreferredWidth(448);
  auto* input = new QPlainTextEdit(dialog);
  input->setObjectName(QStringLiteral("editNoteInput"));
  input->setPlainText(current);
  // The field is between 3 and 8 lines high: with a line of 17 pixels it runs from 51 + 18 = 69 to
  // 136 + 18 = 154.
  input->setMinimumHeight(input->fontMetrics().lineSpacing() * 3 + 18);
  input->setMaximumHeight(input->fontMetrics().lineSpacing() * 8 + 18);
  dialog->setBody(input);
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  dialog->addAction(QStringLiteral("Salvar"), 1, true);
  QPointer<QPlainTextEdit> field(input);
  QString result;
  // The text is read when the dialog finishes, so the code after the await needs neither the
  // dialog nor its field. The QPointer covers a field that is already gone by then.
  connect(dialog, &widgets::AppDialog::finished, dialog, [field, &result](int) {
    if (field) result = field->toPlainText().trimmed();
  });
  input->setFocus();
  const int answer = co_await widgets::showAppDialog(this, dialog);
  // 1 is the value given to "Salvar" above; any other answer changes nothing.
  if (!self || answer != 1) co_return;
  // An emptied field does not delete the note, which has its own action with a confirmation, and
  // unchanged text causes no write. The new text is trimmed and the old one is not, so a note
  // stored with outer spaces counts as changed.
  if (result.isEmpty() || result == current) co_return;
  co_await m_state->notesTab()->editNote(noteId, result);
}

QCoro::Task<void> ClientDetailTabs::deleteNote(qint64 noteId) {
  QPointer<ClientDetailTabs> self(this);
  auto* dialog = new widgets::AppDialog(QStringLiteral("Excluir nota?"));
  dialog->setObjectName(QStringLiteral("deleteNoteDialog"));
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  widgets::AppButton* yes = dialog->addAction(QStringLiteral("Excluir"), 1, true);
  const auto& th = theme::AppTheme::current(this);
  // The error colours mark the button that removes the note for good from the others.
  yes->setColors(th.scheme.onError, th.scheme.error);
  const int answer = co_await widgets::showAppDialog(this, dialog);
  // m_state is a child of the panel, so it may be used after the dialog only while self is set.
  if (!self || answer != 1) co_return;
  co_await m_state->notesTab()->deleteNote(noteId);
}

// --- messages --------------------------------------------------------------------------------

QWidget* ClientDetailTabs::buildMessagesTab() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(12, 12, 12, 0);
  auto* header = new QHBoxLayout;
  auto* caption = new QLabel(QStringLiteral("Modelos de mensagem"), content);
  caption->setFont(theme::AppTheme::current(m_tabs).text->titleSmall.font());
  header->addWidget(caption, 1);
  auto* create = new widgets::AppButton(QStringLiteral("Novo modelo"), widgets::AppButton::Variant::Text, content);
  create->setObjectName(QStringLiteral("newTemplateButton"));
  create->setIcon(theme::icons::kAdd);
  // Without an id the editor opens for a new template; the pencil on a card passes the id of its
  // own.
  connect(create, &QAbstractButton::clicked, this, [this] { openTemplateEditor(std::nullopt); });
  header->addWidget(create);
  column->addLayout(header);

  // The run and document box.
  auto* box = new QFrame(content);
  box->setObjectName(QStringLiteral("msgDocPicker"));
  box->setFrameShape(QFrame::StyledPanel);
  auto* boxColumn = new QVBoxLayout(box);
  auto* title = new QHBoxLayout;
  title->addWidget(theme::decorativeIcon(kReceiptGlyph, 16, box));
  title->addWidget(mutedLabel(QStringLiteral("Preencher dados de um documento (opcional)"), box), 1);
  auto* help = new widgets::IconButton(kHelpGlyph, box, 18);
  help->setObjectName(QStringLiteral("docPickerHelp"));
  help->setToolTip(QStringLiteral("Ajuda"));
  connect(help, &QAbstractButton::clicked, this, [this] {
    auto* dialog = new widgets::AppDialog(QStringLiteral("Preencher dados de um documento"));
    dialog->setPreferredWidth(308);
    dialog->setMessage(QStringLiteral("Escolha um atendimento e um documento gerado nele (ex.: orçamento, contrato) para "
                                      "preencher automaticamente as variáveis de nome, nº e total do documento na mensagem."));
    dialog->addAction(QStringLiteral("Entendi"), 1, true);
    widgets::ModalHost::open(this, dialog);
  });
  title->addWidget(help);
  auto* closeRun = new widgets::IconButton(theme::icons::kClose, box, 18);
  closeRun->setObjectName(QStringLiteral("clearRunButton"));
  closeRun->setToolTip(QStringLiteral("Limpar"));
  // Clearing goes through the state, just like choosing "— Nenhum —" does, so the chooser and the
  // document row follow what the state then reports.
  connect(closeRun, &QAbstractButton::clicked, this, [this] { m_state->selectMsgExecution(std::nullopt); });
  m_closeRun = closeRun;
  title->addWidget(closeRun);
  boxColumn->addLayout(title);
  m_execStatus = mutedLabel(QStringLiteral("Carregando atendimentos..."), box);
  boxColumn->addWidget(m_execStatus);
  m_execRow = new QWidget(box);
  auto* execRow = new QHBoxLayout(m_execRow);
  execRow->setContentsMargins(0, 0, 0, 0);
  execRow->addWidget(mutedLabel(QStringLiteral("Atendimento"), m_execRow));
  m_execChooser = new QComboBox(m_execRow);
  m_execChooser->setObjectName(QStringLiteral("executionChooser"));
  m_execChooser->setAccessibleName(QStringLiteral("Atendimento"));
  execRow->addWidget(m_execChooser, 1);
  boxColumn->addWidget(m_execRow);
  m_docRow = new QWidget(box);
  auto* docRow = new QHBoxLayout(m_docRow);
  docRow->setContentsMargins(0, 0, 0, 0);
  docRow->addWidget(mutedLabel(QStringLiteral("Documento"), m_docRow));
  m_docChooser = new QComboBox(m_docRow);
  m_docChooser->setObjectName(QStringLiteral("documentChooser"));
  m_docChooser->setAccessibleName(QStringLiteral("Documento"));
  docRow->addWidget(m_docChooser, 1);
  boxColumn->addWidget(m_docRow);
  m_docNote = new QLabel(box);
  m_docNote->setObjectName(QStringLiteral("docNote"));
  m_docNote->setFont(theme::AppTheme::current(m_tabs).text->bodySmall.font());
  m_docNote->setWordWrap(true);
  boxColumn->addWidget(m_docNote);
  column->addWidget(box);
  // activated is sent for the user's choices and not when code sets the index, and the flag also
  // covers the time in which refreshDocPicker fills the boxes. Without this, filling a chooser
  // could write a choice back into the state.
  connect(m_execChooser, &QComboBox::activated, this, [this](int i) {
    if (m_fillingChoosers) return;
    // The first entry has no data, so its variant is invalid and becomes an empty choice. The
    // other entries carry their run's id.
    const QVariant id = m_execChooser->itemData(i);
    m_state->selectMsgExecution(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
  });
  connect(m_docChooser, &QComboBox::activated, this, [this](int i) {
    if (m_fillingChoosers) return;
    // "— Selecione —" carries no data either and clears the chosen document.
    const QVariant id = m_docChooser->itemData(i);
    m_state->messagesTab()->selectMsgDoc(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
  });

  auto* scroll = new QScrollArea(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  m_templateBox = new QWidget(scroll);
  m_templateBox->setObjectName(QStringLiteral("templateCards"));
  m_templateLayout = new QVBoxLayout(m_templateBox);
  m_templateLayout->setContentsMargins(0, 12, 0, 12);
  m_templateLayout->setSpacing(8);
  scroll->setWidget(m_templateBox);
  // A second stack inside the content page: 0 holds the cards and 1 the empty text. The empty text
  // sits in here so that the heading, the new button and the document box stay usable without
  // templates.
  m_templatePages = new QStackedWidget(content);
  m_templatePages->addWidget(scroll);
  m_templatePages->addWidget(
      emptyState(kChatGlyph, QStringLiteral("Nenhum modelo ainda.\nCrie um e monte a mensagem com os campos do cliente."),
                 content));
  column->addWidget(m_templatePages, 1);
  // The empty page is a blank widget because refreshTemplates switches just between 0 and 2.
  m_msgPages = pages(m_tabs, new QWidget, content);
  // The picker also shows whether the runs are loading or have failed, so it follows the status of
  // the visits section and not just its list.
  connect(m_state->status(ClientDetailTabsState::Visits), &LoadStatus::changed, this,
          &ClientDetailTabs::refreshDocPicker);
  // Puts the picker into its first state, as no signal has come yet.
  refreshDocPicker();
  // The cards fill from the client record: one not read fails the tab as the templates do.
  auto* templates = new widgets::LoadStatusView(m_state->status(ClientDetailTabsState::Messages), m_msgPages, m_tabs);
  return new widgets::LoadStatusView(m_state->clientStatus(), templates, m_tabs);
}

void ClientDetailTabs::refreshDocPicker() {
  // There is nothing to fill until buildMessagesTab has made the choosers.
  if (!m_execChooser) return;
  // The choosers are emptied and filled again below, which would send index changes. The blockers
  // last until the method returns.
  const QSignalBlocker blockExec(m_execChooser);
  const QSignalBlocker blockDoc(m_docChooser);
  m_fillingChoosers = true;
  const auto& executions = m_state->executions();
  const bool hasRuns = executions && !executions->isEmpty();
  m_execStatus->setVisible(!hasRuns);
  const LoadStatus* runs = m_state->status(ClientDetailTabsState::Visits);
  // The line is visible only without runs, and the text tells why: a loaded list is empty, the
  // load failed, or it is still under way.
  m_execStatus->setText(executions        ? QStringLiteral("Este cliente ainda não tem atendimentos.")
                        : runs->failing() ? runs->failureText()
                                          : QStringLiteral("Carregando atendimentos..."));
  m_execRow->setVisible(hasRuns);
  m_execChooser->clear();
  m_execChooser->addItem(QStringLiteral("— Nenhum —"));
  if (executions)
    for (const WorkflowExecutionRow& e : *executions)
      m_execChooser->addItem(ClientMessagesTab::execLabel(e), QVariant::fromValue(e.id));
  const auto& chosen = m_state->messagesTab()->msgExecution();
  // findData gives -1 for a run that is no longer in the list, and qMax turns that into 0, the "—
  // Nenhum —" entry.
  m_execChooser->setCurrentIndex(chosen ? qMax(0, m_execChooser->findData(QVariant::fromValue(chosen->id))) : 0);
  m_closeRun->setVisible(chosen.has_value());
  // A document can be chosen only inside a run, so its row stays hidden until there is one.
  m_docRow->setVisible(chosen.has_value());
  m_docChooser->clear();
  m_docChooser->addItem(QStringLiteral("— Selecione —"));
  for (const ClientDocOption& o : m_state->messagesTab()->msgDocOptions())
    m_docChooser->addItem(o.label, QVariant::fromValue(o.id));
  const auto docId = m_state->messagesTab()->msgDocId();
  // The same fallback as above: a document that is not among the options shows "— Selecione —".
  m_docChooser->setCurrentIndex(docId ? qMax(0, m_docChooser->findData(QVariant::fromValue(*docId))) : 0);
  const auto& th = theme::AppTheme::current(this);
  QPalette p = m_docNote->palette();
  const LoadStatus* documents = m_state->messagesTab()->documentStatus();
  // The order of the tests counts. A failure is shown before the loading text, the note that the
  // variables are filled appears once the document is there, and without any of these the line
  // disappears.
  if (documents->failing()) {
    m_docNote->setText(documents->failureText());
    p.setColor(QPalette::WindowText, th.scheme.error);
    m_docNote->setVisible(true);
  } else if (m_state->messagesTab()->loadingMsgDoc()) {
    m_docNote->setText(QStringLiteral("Carregando documento..."));
    p.setColor(QPalette::WindowText, th.scheme.onSurfaceVariant);
    m_docNote->setVisible(true);
  } else if (m_state->messagesTab()->msgDocIndex()) {
    m_docNote->setText(QStringLiteral("Variáveis {{documento.*}} usarão este documento."));
    p.setColor(QPalette::WindowText, th.scheme.primary);
    m_docNote->setVisible(true);
  } else {
    m_docNote->setVisible(false);
  }
  m_docNote->setPalette(p);
  m_fillingChoosers = false;
}

void ClientDetailTabs::clearTemplateCards() {
  // takeAt hands over the layout item, which has to be deleted here; deleting it does not delete
  // its widget. The stretch at the end is an item without a widget.
  while (QLayoutItem* item = m_templateLayout->takeAt(0)) {
    // Deleted later and not at once, because a refresh can start from a click on a button inside
    // one of these cards, and the button must outlive its own signal.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // These entries point to labels of the cards just given up, so they must not be used for new
  // texts.
  m_cardBodies.clear();
}

void ClientDetailTabs::refreshTemplates() {
  if (!m_msgPages) return;
  // Null templates are not loaded yet and show the spinner.
  if (!m_state->messagesTab()->templates()) {
    m_msgPages->setCurrentIndex(0);
    return;
  }
  m_msgPages->setCurrentIndex(2);
  clearTemplateCards();
  const QList<MessageTemplateRow> visible = m_state->messagesTab()->visibleTemplates();
  m_templatePages->setCurrentIndex(visible.isEmpty() ? 1 : 0);
  // Without the client there is nothing to fill the cards with.
  if (!m_state->clientIndex()) {
    m_templateLayout->addStretch();
    return;
  }
  QStringList bodies;
  bodies.reserve(visible.size());
  // Text i belongs to template i; showTemplateCards reads both by the same index.
  for (const MessageTemplateRow& tpl : visible) bodies << m_state->messagesTab()->resolvedBody(tpl);
  showTemplateCards(visible, bodies);
}

void ClientDetailTabs::refreshTemplateBodies() {
  // A document choice changes only what the bodies say: the cards stay, their texts change.
  const QList<MessageTemplateRow> visible = m_state->messagesTab()->visibleTemplates();
  // The size is compared first, which keeps the index in the loop below within m_cardBodies.
  bool same = m_msgPages && m_state->messagesTab()->templates() && m_state->clientIndex() &&
              visible.size() == m_cardBodies.size();
  for (qsizetype i = 0; same && i < visible.size(); ++i)
    same = m_cardBodies[i].first == visible[i].id && m_cardBodies[i].second;
  if (!same) {
    refreshTemplates();
    return;
  }
  // Just the label texts change, so the cards and their buttons stay as they are.
  for (qsizetype i = 0; i < visible.size(); ++i)
    m_cardBodies[i].second->setText(m_state->messagesTab()->resolvedBody(visible[i]));
}

void ClientDetailTabs::showTemplateCards(const QList<MessageTemplateRow>& templates, const QStringList& bodies) {
  clearTemplateCards();
  const auto& th = theme::AppTheme::current(this);
  // Phone and address are the same for all cards, so they are worked out once. Without one, its
  // button is disabled and its caption says what is missing.
  const std::optional<QString> phone = m_state->messagesTab()->whatsappNumber();
  const std::optional<QString> email =
      m_state->clientEmail() ? message_links::plainEmailAddress(*m_state->clientEmail()) : std::nullopt;
  for (qsizetype i = 0; i < templates.size(); ++i) {
    const MessageTemplateRow& tpl = templates[i];
    auto* card = new OutlinedBox(m_templateBox);
    card->setObjectName(QStringLiteral("templateCard_%1").arg(tpl.id));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    auto* head = new QHBoxLayout;
    auto* name = new QLabel(tpl.name, card);
    name->setFont(th.text->bodyMedium.withWeight(700).font());
    setTextColour(name, th.scheme.onSurface);
    head->addWidget(name, 1);
    auto* edit = new widgets::IconButton(theme::icons::kEdit, card, 18);
    edit->setObjectName(QStringLiteral("editTemplate"));
    edit->setToolTip(QStringLiteral("Editar modelo"));
    // The handler keeps the id and not the row, because the templates may be reloaded while the
    // card is on the screen.
    connect(edit, &QAbstractButton::clicked, this, [this, id = tpl.id] { openTemplateEditor(id); });
    head->addWidget(edit);
    column->addLayout(head);
    auto* body = new QLabel(card);
    body->setObjectName(QStringLiteral("templateBody"));
    body->setWordWrap(true);
    // The text comes from templates and client data. As plain text, a "<" or "&" in it shows as it
    // was written instead of being read as markup.
    body->setTextFormat(Qt::PlainText);
    body->setFont(th.text->bodySmall.font());
    setTextColour(body, th.scheme.onSurfaceVariant);
    body->setText(bodies.value(i));
    // Added in card order, which refreshTemplateBodies relies on when it compares ids by index.
    m_cardBodies.append({tpl.id, body});
    // A card shows about four lines: with a line of 15 pixels the limit is 62. This cuts the view
    // alone, as copying and sending resolve the whole text again.
    body->setMaximumHeight(QFontMetrics(body->font()).lineSpacing() * 4 + 2);
    column->addWidget(body);
    auto* buttons = new QWidget(card);
    auto* flow = new widgets::FlowLayout(buttons, 8, 4);
    flow->setContentsMargins(0, 4, 0, 0);
    if (tpl.supportsWhatsapp()) {
      auto* wa = new widgets::AppButton(phone ? QStringLiteral("WhatsApp") : QStringLiteral("Sem telefone"),
                                        widgets::AppButton::Variant::Outlined, buttons);
      wa->setObjectName(QStringLiteral("whatsappButton"));
      wa->setIcon(kPhoneGlyph);
      wa->setCompact(true);
      wa->setEnabled(phone.has_value());
      connect(wa, &QAbstractButton::clicked, this, [this, id = tpl.id] { sendWhatsapp(id); });
      flow->addWidget(wa);
    }
    if (tpl.supportsEmail()) {
      auto* mail = new widgets::AppButton(email ? QStringLiteral("E-mail") : QStringLiteral("Sem e-mail"),
                                          widgets::AppButton::Variant::Outlined, buttons);
      mail->setObjectName(QStringLiteral("emailButton"));
      mail->setIcon(theme::icons::kEmail);
      mail->setCompact(true);
      mail->setEnabled(email.has_value());
      connect(mail, &QAbstractButton::clicked, this, [this, id = tpl.id] { sendEmail(id); });
      flow->addWidget(mail);
    }
    auto* copy = new widgets::AppButton(QStringLiteral("Copiar"), widgets::AppButton::Variant::Outlined, buttons);
    copy->setObjectName(QStringLiteral("copyButton"));
    copy->setIcon(kCopyGlyph);
    copy->setCompact(true);
    connect(copy, &QAbstractButton::clicked, this, [this, id = tpl.id] { copyToClipboard(id); });
    flow->addWidget(copy);
    column->addWidget(buttons);
    m_templateLayout->addWidget(card);
  }
  // Keeps a few cards at the top instead of spreading them over the height.
  m_templateLayout->addStretch();
}

namespace {
// Searches the templates as they are at the time of the click and returns a copy, so the result
// stays good across an await. It is empty when the list is not loaded or the id has gone.
std::optional<MessageTemplateRow> findTemplate(const ClientDetailTabsState& state, qint64 id) {
  if (!state.messagesTab()->templates()) return std::nullopt;
  for (const MessageTemplateRow& t : *state.messagesTab()->templates())
    if (t.id == id) return t;
  return std::nullopt;
}
}  // namespace

QCoro::Task<void> ClientDetailTabs::sendWhatsapp(qint64 templateId) {
  QPointer<ClientDetailTabs> self(this);
  const auto tpl = findTemplate(*m_state, templateId);
  const auto number = m_state->messagesTab()->whatsappNumber();
  // The card disables the button without a number, but the data may have changed since the card
  // was built, so both are checked again.
  if (!tpl || !number) co_return;
  const auto url =
      message_links::whatsappUrl(settings::chatLinkHost(), *number, m_state->messagesTab()->resolvedBody(*tpl));
  // opened stays false when no link could be made from the number and the text, so that case ends
  // in the same message as a link that did not open.
  bool opened = false;
  if (url) {
    // The link and the message text are ready before the await, and afterwards only self is
    // needed.
    const QUrl link = *url;
    opened = co_await linkLauncher()(link);
  }
  if (self && !opened) showError(QStringLiteral("Não foi possível abrir o WhatsApp."));
}

QCoro::Task<void> ClientDetailTabs::sendEmail(qint64 templateId) {
  QPointer<ClientDetailTabs> self(this);
  const auto tpl = findTemplate(*m_state, templateId);
  const auto address = m_state->clientEmail();
  if (!tpl || !address) co_return;
  // The address goes in as the client record has it, and subject and body are resolved now, so
  // they match the document chosen at this moment. Without a link the error below appears.
  const auto url = message_links::mailtoUrl(*address, m_state->messagesTab()->resolvedSubject(*tpl),
                                            m_state->messagesTab()->resolvedBody(*tpl));
  bool opened = false;
  if (url) {
    const QUrl link = *url;
    opened = co_await linkLauncher()(link);
  }
  if (self && !opened) showError(QStringLiteral("Não foi possível abrir o cliente de e-mail."));
}

void ClientDetailTabs::copyToClipboard(qint64 templateId) {
  const auto tpl = findTemplate(*m_state, templateId);
  if (!tpl) return;
  // Copies the whole resolved message, including the lines the card has no room for.
  QApplication::clipboard()->setText(m_state->messagesTab()->resolvedBody(*tpl));
  widgets::showSnackBar(this, QStringLiteral("Mensagem copiada."), 4000);
}

QCoro::Task<void> ClientDetailTabs::openTemplateEditor(std::optional<qint64> templateId) {
  QPointer<ClientDetailTabs> self(this);
  std::optional<MessageTemplateRow> existing;
  if (templateId) existing = findTemplate(*m_state, *templateId);
  QList<CustomFieldRow> fields;
  // The client's custom fields come from the loaded record; without one the editor gets an empty
  // list and still opens.
  if (m_state->clientIndex()) fields = m_state->clientIndex()->entity().customFields;
  const auto services = m_state->services();
  const auto workspaceId = m_state->workspaceId();
  // The editor gets copies taken before the await. existing tells it which template to change and
  // is empty for a new one.
  const std::optional<MessageTemplateRow> result =
      co_await MessageTemplateEditorDialog::show(this, services, fields, workspaceId, existing);
  if (!self || !result) co_return;
  // An empty result means nothing was saved. Otherwise the templates are read again instead of
  // putting the returned row into the list, and templatesChanged then rebuilds the cards.
  co_await m_state->reloadTemplates();
}

}  // namespace brivanta
