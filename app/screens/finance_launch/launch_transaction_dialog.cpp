/*
 * Shows the form that turns a document's values into financial transactions. It opens small around
 * a spinner, and once the state reports its data loaded it builds the form, sizes itself to the
 * window and fills in the figures. Input then runs one way round: a widget writes to
 * LaunchTransactionState, the state emits changed(), and refresh() copies the figures, colours and
 * visibility back to the widgets. Confirming commits the typed installment numbers, checks for
 * missing requirements and awaits the launch, closing as accepted only when that succeeds.
 */
#include "screens/finance_launch/launch_transaction_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoroSignal>

#include "models/rows/transaction.h"
#include "screens/finance_launch/date_picker.h"
#include "screens/finance_launch/finance_colors.h"
#include "services/app_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "widgets/accessibility.h"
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
#include "widgets/number_field.h"

namespace brivanta::finance_launch {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;

namespace {

constexpr char32_t kReceiptGlyph = theme::icons::kReceipt;
constexpr char32_t kWalletGlyph = theme::icons::kWallet;
constexpr char32_t kCalendarGlyph = theme::icons::kCalendar;
constexpr char32_t kCardGlyph = theme::icons::kCreditCard;
constexpr char32_t kInventoryGlyph = theme::icons::kInventory;
constexpr char32_t kRocketGlyph = theme::icons::kRocket;
constexpr char32_t kDescriptionGlyph = theme::icons::kDescription;
constexpr char32_t kScheduleGlyph = theme::icons::kSchedule;

// Its colour comes from the dialog's palette: the columns are built before they join the
// dialog, where a colour looked up from the parent would be the light theme's.
QLabel* textLabel(const QString& text, QWidget* parent, qreal size = 13, int weight = 400) {
  auto* label = new QLabel(text, parent);
  QFont font = AppTheme::textTheme().bodyMedium.font();
  font.setPixelSize(int(size));
  font.setWeight(QFont::Weight(weight));
  label->setFont(font);
  return label;
}

// A line one pixel thick. A plain QWidget paints no background of its own, so auto-fill is
// switched on and the colour goes in as the palette's Window role.
QWidget* divider(QWidget* parent, const QColor& colour, bool vertical = false) {
  auto* line = new QWidget(parent);
  if (vertical) line->setFixedWidth(1);
  else line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette p = line->palette();
  p.setColor(QPalette::Window, colour);
  line->setPalette(p);
  return line;
}

QWidget* sectionTitle(char32_t glyph, const QString& text, QWidget* parent) {
  const auto& t = AppTheme::current(parent);
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 6, 0, 2);
  h->setSpacing(8);
  auto* icon = theme::decorativeIcon(glyph, 18, row);
  widgets::setTextColour(icon, t.scheme.primary);
  h->addWidget(icon);
  h->addWidget(textLabel(text, row, 14, 600), 1);
  return row;
}

// The pattern is fixed rather than taken from the locale: 5 March 2024 reads 05/03/2024. An
// invalid QDate gives an empty text.
QString dateText(QDate d) { return d.toString(u"dd/MM/yyyy"_s); }

}  // namespace

// --- chips ---------------------------------------------------------------------------------

KindChip::KindChip(const QString& text, QRgb colour, QWidget* parent) : QAbstractButton(parent), m_colour(colour) {
  setText(text);
  // Being checkable, the chip flips itself on a click before clicked(bool) is emitted; refresh()
  // then sets it to what the line really holds.
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
}

// Draws the chip by hand: a tinted fill, coloured border and bold text when checked, a bare
// outline when not. Disabled chips use the same drawing at 40 percent opacity, so a deselected
// line still shows which way it was marked.
void KindChip::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  const QColor c = meaning(m_colour, t);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(isEnabled() ? 1.0 : 0.4);
  // A one pixel pen is centred on its path, so the half pixel inset puts the border on whole
  // pixels: a width of 24 is drawn from 0.5 to 23.5. Without it the outer half of the line would
  // be clipped.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (isChecked()) {
    p.setBrush(AppTheme::withOpacity(c, 0.15));
    p.setPen(QPen(c, 1));
  } else {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(t.scheme.outlineVariant, 1));
  }
  p.drawRoundedRect(r, 6, 6);
  QFont f = font();
  f.setPixelSize(11);
  f.setBold(isChecked());
  p.setFont(f);
  p.setPen(isChecked() ? c : t.scheme.onSurfaceVariant);
  p.drawText(rect(), Qt::AlignCenter, text());
}

// --- dialog --------------------------------------------------------------------------------

LaunchTransactionDialog::LaunchTransactionDialog(LaunchInputs inputs, AppServices* services, QWidget* parent)
    : QDialog(parent), m_state(new LaunchTransactionState(std::move(inputs), services, this)) {
  setObjectName(u"launchTransactionDialog"_s);
  setWindowTitle(u"Lançamento Financeiro"_s);
  setModal(true);
  AppTheme::applyTo(this, AppTheme::current(parent));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_pages = new QStackedWidget(this);
  auto* loading = new QWidget(m_pages);
  auto* lc = new QVBoxLayout(loading);
  auto* spinner = new widgets::Spinner(loading, 36);
  spinner->setObjectName(u"launchLoading"_s);
  lc->addWidget(spinner, 0, Qt::AlignCenter);
  m_pages->addWidget(loading);
  layout->addWidget(m_pages);
  // Holds the size of the spinner page until fitHeight() replaces it.
  setFixedSize(200, 200);
  // The order matters: m_form must exist before it can be the current page or give fitHeight() its
  // size hint, and refresh() writes to widgets that buildForm() creates. This counts on
  // loadedChanged coming once, because buildForm() appends to the tile and fee lists without
  // emptying them.
  connect(m_state, &LaunchTransactionState::loadedChanged, this, [this] {
    buildForm();
    m_pages->setCurrentWidget(m_form);
    fitHeight();
    refresh();
  });
}

// Kept out of the constructor so that run() can put the dialog up first and let the spinner cover
// the loading.
void LaunchTransactionDialog::start() { m_state->loadData(); }

// Opens the dialog and completes when it closes. True means the launch went through, since
// accept() is called only from confirm(); the close icon and Cancelar both reject and give false.
QCoro::Task<bool> LaunchTransactionDialog::run(QWidget* parent, LaunchInputs inputs, AppServices* services) {
  QPointer<LaunchTransactionDialog> dialog = new LaunchTransactionDialog(std::move(inputs), services, parent);
  auto shown = widgets::showDialog(dialog);
  dialog->start();
  // Only the result code is used after this await, not the dialog, which may be gone by then.
  const int result = co_await std::move(shown);
  co_return result == QDialog::Accepted;
}

// Sizes the loaded dialog against the parent's window. For a 1280 by 800 window the width is 1020,
// the smaller of 1020 and 1228, and the height follows the form's hint between 560 and 736. A hint
// of 900 is cut to 736, and the scroll areas in the two columns take up the rest.
void LaunchTransactionDialog::fitHeight() {
  QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  // Global coordinates are needed because move() places a top-level window on the screen. Without
  // a parent the primary screen's free area is used, and the 1280 by 800 guess stays only if there
  // is no screen either.
  QRect area = host ? QRect(host->mapToGlobal(QPoint(0, 0)), host->size()) : QRect(0, 0, 1280, 800);
  if (!host)
    if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  const int maxHeight = qMax(320, int(area.height() * 0.92));
  // Lifts the 200 by 200 lock of the loading page on both axes before the new limits go on.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setFixedWidth(qMin(1020, int(area.width() * 0.96)));
  // The outer limit wins over the 560 floor: a window 400 high gives a maxHeight of 368, and the
  // dialog takes 368.
  setFixedHeight(qMin(maxHeight, qMax(560, m_form->sizeHint().height())));
  // It opened small around its spinner: grown, it is centred again over its window, or its
  // lower right would lie off the screen.
  QRect placed(QPoint(0, 0), size());
  placed.moveCenter(area.center());
  move(placed.topLeft());
}

// Puts the form together from top to bottom: header, the two columns, footer. The footer comes
// last because it connects the state's changed() to refresh(), which needs the widgets of both
// columns to be there.
void LaunchTransactionDialog::buildForm() {
  const auto& t = AppTheme::current(this);
  m_form = new QWidget(m_pages);
  m_form->setObjectName(u"launchForm"_s);
  auto* col = new QVBoxLayout(m_form);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  // Header.
  auto* header = new QWidget(m_form);
  auto* hr = new QHBoxLayout(header);
  hr->setContentsMargins(20, 12, 12, 12);
  auto* icon = theme::decorativeIcon(kReceiptGlyph, 22, header);
  widgets::setTextColour(icon, t.scheme.primary);
  hr->addWidget(icon);
  hr->addWidget(textLabel(u"Lançamento Financeiro"_s, header, 18, 600), 1);
  auto* close = new widgets::IconButton(theme::icons::kClose, header, 20);
  close->setObjectName(u"launchClose"_s);
  close->setToolTip(u"Fechar"_s);
  connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
  hr->addWidget(close);
  col->addWidget(header);
  col->addWidget(divider(m_form, t.scheme.outlineVariant));

  auto* body = new QWidget(m_form);
  auto* br = new QHBoxLayout(body);
  br->setContentsMargins(0, 0, 0, 0);
  br->setSpacing(0);
  // The stretch factors 4 and 6 share the width: of 1020 pixels, less one for the line, about 408
  // go to the values and 611 to the settings.
  br->addWidget(buildLeftColumn(), 4);
  br->addWidget(divider(body, t.scheme.outlineVariant, true));
  br->addWidget(buildRightColumn(), 6);
  col->addWidget(body, 1);
  col->addWidget(divider(m_form, t.scheme.outlineVariant));
  col->addWidget(buildFooter());
  m_pages->addWidget(m_form);
}

// Builds the document's values, the workspace fees and an empty summary. Amounts stay blank here,
// because refresh() writes them from the state and keeps them current. The scroll area is made
// without a parent and gets one when buildForm() adds it to a layout.
QWidget* LaunchTransactionDialog::buildLeftColumn() {
  const auto& t = AppTheme::current(this);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(20, 16, 16, 16);
  col->setSpacing(8);
  col->addWidget(textLabel(u"Valores do Documento"_s, content, 14, 600));
  auto* tiles = new QWidget(content);
  tiles->setObjectName(u"launchLines"_s);
  // Has to be set before buildTiles(), which adds its rows to this layout and finds their parent
  // through it.
  m_tileColumn = new QVBoxLayout(tiles);
  m_tileColumn->setContentsMargins(0, 0, 0, 0);
  m_tileColumn->setSpacing(0);
  col->addWidget(tiles);
  buildTiles();

  const QList<WorkspaceFee>& fees = m_state->inputs().fees;
  if (!fees.isEmpty()) {
    col->addWidget(divider(content, t.scheme.outlineVariant));
    col->addWidget(textLabel(u"Taxas do Workspace"_s, content, 13, 600));
    // The index is the fee's identity: it is captured for setFeeSelected() here and passed to
    // feeAmount() in refresh(), so the boxes must follow the order of the inputs' fee list.
    for (int i = 0; i < fees.size(); ++i) {
      const WorkspaceFee& fee = fees.at(i);
      const money::Fee rule = fee.rule();
      const bool percent = rule.percent;
      const QString& name = fee.name;
      const QString title = percent ? name + u" ("_s + money::formatPercent(rule.percentValue, 2) + u')'
                                    : name + u" ("_s + money::formatMoney(rule.fixedCents) + u')';
      auto* check = new widgets::CheckBox(title, content);
      check->setObjectName(u"feeCheck%1"_s.arg(i));
      check->setCheckable(true);
      connect(check, &QAbstractButton::toggled, this, [this, i](bool on) { m_state->lines().setFeeSelected(i, on); });
      col->addWidget(check);
      m_feeChecks.append(check);
      auto* sub = textLabel(QString(), content, 12);
      sub->setContentsMargins(28, 0, 0, 0);
      widgets::setTextColour(sub, meaning(kInfoColor, t));
      sub->setVisible(false);
      col->addWidget(sub);
      // Fixed fees get a null entry, since their amount already stands in the title. The entry
      // keeps positions aligned: for a percent, a fixed and a percent fee the list is label, null,
      // label, and index 2 still means the third fee.
      m_feeSubtitles.append(percent ? sub : nullptr);
    }
  }

  m_summary = new QWidget(content);
  m_summary->setObjectName(u"launchSummary"_s);
  // The constructor installs this layout on m_summary. refreshSummary() casts it back to
  // QVBoxLayout without a check, so the type must not change on one side alone.
  new QVBoxLayout(m_summary);
  col->addWidget(m_summary);
  col->addStretch(1);
  scroll->setWidget(content);
  return scroll;
}

// Makes one row for each line of the state, in the same order, so that m_tiles[i] belongs to line
// i. The handlers capture that index and refresh() relies on it; reordering or removing lines
// after this would send clicks to the wrong one.
void LaunchTransactionDialog::buildTiles() {
  const auto& t = AppTheme::current(this);
  QWidget* parent = m_tileColumn->parentWidget();
  const QList<LaunchLine>& lines = m_state->lines().all();
  // Returning here leaves m_tiles empty, so the tile loop in refresh() has nothing to do.
  if (lines.isEmpty()) {
    auto* none = textLabel(u"Nenhum valor encontrado."_s, parent);
    none->setObjectName(u"launchNoLines"_s);
    widgets::setTextColour(none, t.scheme.onSurfaceVariant);
    m_tileColumn->addWidget(none);
    return;
  }
  for (int i = 0; i < lines.size(); ++i) {
    const LaunchLine& line = lines.at(i);
    if (i > 0) m_tileColumn->addWidget(divider(parent, t.scheme.outlineVariant));
    auto* row = new QWidget(parent);
    row->setObjectName(u"launchLine%1"_s.arg(i));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(8);
    // The empty braces set the pointers to null. The chips are created for some kinds only, and
    // refresh() tests the pointer to know whether a tile has them.
    Tile tile{};
    tile.check = new widgets::CheckBox(QString(), row);
    // The box carries no text of its own, because the label beside it is coloured separately, so a
    // screen reader needs the name given here.
    tile.check->setAccessibleName(line.item.label);
    tile.check->setCheckable(true);
    // Set before the handler is connected, so the starting value is not written back to the state
    // as if the user had clicked.
    tile.check->setChecked(line.selected);
    connect(tile.check, &QAbstractButton::toggled, this, [this, i](bool on) { m_state->lines().setSelected(i, on); });
    h->addWidget(tile.check);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    tile.label = textLabel(line.item.label, row, 13, 500);
    // An ignored size hint with a minimum of one pixel keeps a long label from widening the row
    // and pushing the amount and chips out of the column. The note below is treated the same way.
    tile.label->setMinimumWidth(1);
    tile.label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(tile.label);
    tile.note = textLabel(line.item.note.value_or(QString()), row, 11);
    tile.note->setVisible(line.item.note.has_value());
    tile.note->setMinimumWidth(1);
    tile.note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(tile.note);
    h->addLayout(texts, 1);
    if (line.item.kind == ItemKind::stockCost) {
      auto* cmv = theme::decorativeIcon(kInventoryGlyph, 16, row);
      cmv->setToolTip(u"Custo de estoque — gera transação de saída (CMV)"_s);
      widgets::setTextColour(cmv, meaning(kExpenseColor, t));
      h->addWidget(cmv);
    }
    tile.amount = textLabel(QString(), row, 13, 700);
    tile.amount->setObjectName(u"lineAmount"_s);
    h->addWidget(tile.amount);
    // Only this kind can be marked as income or expense by the user, so the other kinds get no
    // chips.
    if (line.item.kind == ItemKind::valor) {
      tile.income = new KindChip(u"E"_s, kIncomeChipColor, row);
      tile.income->setObjectName(u"incomeChip"_s);
      tile.expense = new KindChip(u"S"_s, kExpenseColor, row);
      tile.expense->setObjectName(u"expenseChip"_s);
      // Listens to clicked, not toggled: refresh() calls setChecked() on the chips, which emits
      // toggled but not clicked. The state therefore hears from the user alone, and a refresh
      // cannot start another round of changes.
      connect(tile.income, &QAbstractButton::clicked, this, [this, i](bool on) { m_state->lines().setIncome(i, on); });
      connect(tile.expense, &QAbstractButton::clicked, this,
              [this, i](bool on) { m_state->lines().setExpense(i, on); });
      h->addWidget(tile.income);
      h->addWidget(tile.expense);
    }
    m_tileColumn->addWidget(row);
    m_tiles.append(tile);
  }
}

// Builds the settings of the launch from top to bottom, on a slightly different surface colour
// that needs auto-fill to show. Starting values that are written here go in before their signal is
// connected, so that filling the form does not count as editing it.
QWidget* LaunchTransactionDialog::buildRightColumn() {
  const auto& t = AppTheme::current(this);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  content->setAutoFillBackground(true);
  QPalette pal = content->palette();
  pal.setColor(QPalette::Window, t.scheme.surfaceContainerLow);
  content->setPalette(pal);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(20, 16, 20, 16);
  col->setSpacing(10);

  col->addWidget(sectionTitle(kDescriptionGlyph, u"Descrição"_s, content));
  m_description = new widgets::InputField(u"Descrição da Transação"_s, content);
  m_description->setObjectName(u"launchDescription"_s);
  m_description->setText(m_state->settings().description());
  connect(m_description, &widgets::InputField::textChanged, m_state,
          [this](const QString& text) { m_state->settings().setDescription(text); });
  col->addWidget(m_description);

  col->addWidget(sectionTitle(kWalletGlyph, u"Conta / Cofre"_s, content));
  m_account = new widgets::TransactionPickerField(u"Conta / Cofre"_s, kWalletGlyph, u"Selecionar ou criar conta..."_s,
                                                  content);
  m_account->setObjectName(u"launchAccount"_s);
  m_account->setOnTap([this] { openAccountPicker(); });
  col->addWidget(m_account);

  buildDatesAndPayment(content, col);
  buildStructure(content, col);

  m_partialSection = buildPartialSection(content);
  col->addWidget(m_partialSection);
  col->addStretch(1);
  scroll->setWidget(content);
  return scroll;
}

// The dates, the method and the paid state, in tab order.
void LaunchTransactionDialog::buildDatesAndPayment(QWidget* content, QVBoxLayout* col) {
  const auto& t = AppTheme::current(this);
  col->addWidget(sectionTitle(kCalendarGlyph, u"Vencimento e Status"_s, content));
  auto* dates = new QHBoxLayout;
  m_issue = new widgets::TransactionPickerField(u"Data de Emissão"_s, kCalendarGlyph, QString(), content);
  m_issue->setObjectName(u"launchIssueDate"_s);
  m_issue->setOnTap([this] { pickDate(0); });
  m_due = new widgets::TransactionPickerField(u"Data de Vencimento"_s, kCalendarGlyph, QString(), content);
  m_due->setObjectName(u"launchDueDate"_s);
  m_due->setOnTap([this] { pickDate(1); });
  // A second field for the same due date: both call pickDate(1) and refresh() gives both the same
  // value. They differ in their caption, and refresh() shows this one for installments and the
  // other for the remaining modes.
  m_dueFirst = new widgets::TransactionPickerField(u"Venc. (1ª Parcela)"_s, kCalendarGlyph, QString(), content);
  m_dueFirst->setObjectName(u"launchDueDateFirst"_s);
  m_dueFirst->setOnTap([this] { pickDate(1); });
  dates->addWidget(m_issue, 1);
  dates->addWidget(m_due, 1);
  dates->addWidget(m_dueFirst, 1);
  col->addLayout(dates);

  auto* payRow = new QHBoxLayout;
  auto* methodBox = new QVBoxLayout;
  auto* methodLabel = textLabel(u"Meio de Pagamento"_s, content, 12);
  widgets::setTextColour(methodLabel, t.scheme.onSurfaceVariant);
  methodBox->addWidget(methodLabel);
  m_method = new widgets::ChoiceDropdown(content);
  m_method->setObjectName(u"launchPaymentMethod"_s);
  m_method->setAccessibleName(u"Meio de Pagamento"_s);
  // The drop-down always shows a choice: the first says that none is chosen.
  m_method->addChoice(u"Não informado"_s, QString());
  for (const QString& m : paymentMethods()) m_method->addChoice(m, m);
  // Index 0 is the entry for no method and is stored as an empty string, so its caption never ends
  // up as a payment method. Further entries are stored by their text.
  connect(m_method, &widgets::ChoiceDropdown::activated, this, [this](int index) {
    m_state->settings().setPaymentMethod(index > 0 ? m_method->choiceText(index) : QString());
  });
  methodBox->addWidget(m_method);
  payRow->addLayout(methodBox, 1);
  m_paidBox = new QWidget(content);
  m_paidBox->setObjectName(u"paidBox"_s);
  auto* pb = new QHBoxLayout(m_paidBox);
  pb->setContentsMargins(12, 6, 12, 6);
  m_paidTitle = textLabel(u"Pendente"_s, m_paidBox, 13, 600);
  pb->addWidget(m_paidTitle, 1);
  m_paid = new widgets::Switch(m_paidBox);
  m_paid->setObjectName(u"launchPaid"_s);
  m_paid->setAccessibleName(u"Pago"_s);
  connect(m_paid, &QAbstractButton::toggled, m_state, [this](bool on) { m_state->settings().setPaid(on); });
  pb->addWidget(m_paid);
  payRow->addWidget(m_paidBox, 1);
  col->addLayout(payRow);
  m_payment = new widgets::TransactionPickerField(u"Data da Efetivação do Pagamento"_s, kCalendarGlyph, QString(),
                                                  content);
  m_payment->setObjectName(u"launchPaymentDate"_s);
  m_payment->setOnTap([this] { pickDate(2); });
  col->addWidget(m_payment);
}

// How the launch is cut: one row, installments or fixed monthly, and grouped or by item.
void LaunchTransactionDialog::buildStructure(QWidget* content, QVBoxLayout* col) {
  const auto& t = AppTheme::current(this);
  col->addWidget(sectionTitle(kScheduleGlyph, u"Estrutura do Lançamento"_s, content));
  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(textLabel(u"Modo:"_s, content, 13, 500));
  m_mode = new widgets::SegmentedChoice({u"Única"_s, u"Parcelada"_s, u"Fixa Mensal"_s}, content);
  m_mode->setObjectName(u"launchMode"_s);
  // The positions follow the captions given above: 1 is installments, 2 is fixed monthly, anything
  // else a single launch. refresh() maps the mode back to the same positions, so the captions,
  // this handler and that line have to change together.
  connect(m_mode, &widgets::SegmentedChoice::chosen, this, [this](int i) {
    m_state->settings().setMode(i == 1 ? LaunchMode::Parcelada : i == 2 ? LaunchMode::FixaMensal : LaunchMode::Unica);
  });
  modeRow->addWidget(m_mode, 1);
  col->addLayout(modeRow);

  m_installmentBox = new QWidget(content);
  auto* ib = new QVBoxLayout(m_installmentBox);
  ib->setContentsMargins(0, 0, 0, 0);
  auto* numbers = new QHBoxLayout;
  m_start = new widgets::InputField(u"Começar na Parc."_s, m_installmentBox);
  m_start->setObjectName(u"launchStartInstallment"_s);
  m_start->setText(QString::number(m_state->settings().startInstallment()));
  widgets::NumberField::attach(m_start->lineEdit(), numbers::Kind::Whole);
  // Each keystroke reaches the state, so the forecast follows the typing, but the field's own text
  // is left alone until editing finishes. Rewriting it here would fight the user halfway through a
  // number.
  connect(m_start, &widgets::InputField::textChanged, m_state,
          [this](const QString& text) { m_state->settings().setStartInstallmentText(text); });
  m_total = new widgets::InputField(u"Nº de Parcelas (Total)"_s, m_installmentBox);
  m_total->setObjectName(u"launchTotalInstallments"_s);
  m_total->setText(QString::number(m_state->settings().totalInstallments()));
  widgets::NumberField::attach(m_total->lineEdit(), numbers::Kind::Whole);
  m_total->setHelperText(u"Até %1 parcelas."_s.arg(kMaxInstallments));
  connect(m_total, &widgets::InputField::textChanged, m_state,
          [this](const QString& text) { m_state->settings().setTotalInstallmentsText(text); });
  // Enter and leaving a field show the number the launch will use (an empty or too large
  // count reads as the one taken).
  for (widgets::InputField* field : {m_start, m_total})
    connect(field->lineEdit(), &QLineEdit::editingFinished, this, &LaunchTransactionDialog::commitInstallmentFields);
  numbers->addWidget(m_start, 1);
  numbers->addWidget(m_total, 1);
  ib->addLayout(numbers);
  auto* divideRow = new QHBoxLayout;
  auto* infoIcon = theme::decorativeIcon(theme::icons::kInfo, 16, m_installmentBox);
  widgets::setTextColour(infoIcon, meaning(kInfoColor, t));
  divideRow->addWidget(infoIcon);
  divideRow->addWidget(textLabel(u"O valor à esquerda é:"_s, m_installmentBox, 12));
  m_divide = new widgets::SegmentedChoice({u"Total (Dividir)"_s, u"Parcela (Multiplicar)"_s}, m_installmentBox);
  m_divide->setObjectName(u"launchDivide"_s);
  // Position 0 says that the amount on the left is the total to be divided, position 1 that it is
  // the amount of one installment. refresh() uses the same order when it sets the choice.
  connect(m_divide, &widgets::SegmentedChoice::chosen, this,
          [this](int i) { m_state->settings().setAmountIsTotal(i == 0); });
  divideRow->addWidget(m_divide, 1);
  ib->addLayout(divideRow);
  col->addWidget(m_installmentBox);

  auto* groupRow = new QHBoxLayout;
  auto* groupTexts = new QVBoxLayout;
  groupTexts->setSpacing(0);
  groupTexts->addWidget(textLabel(u"Agrupar itens do documento"_s, content, 13, 600));
  auto* groupSub = textLabel(u"Gera uma transação consolidada em vez de uma por item."_s, content, 12);
  widgets::setTextColour(groupSub, t.scheme.onSurfaceVariant);
  groupTexts->addWidget(groupSub);
  groupRow->addLayout(groupTexts, 1);
  m_grouped = new widgets::Switch(content);
  m_grouped->setObjectName(u"launchGrouped"_s);
  m_grouped->setAccessibleName(u"Agrupar itens do documento"_s);
  // Switched on before the handler is connected, so the settings are not told; this counts on them
  // starting out grouped as well.
  m_grouped->setChecked(true);
  connect(m_grouped, &QAbstractButton::toggled, m_state, [this](bool on) { m_state->settings().setGrouped(on); });
  groupRow->addWidget(m_grouped);
  col->addLayout(groupRow);
}

// Builds the section for launching part of the total. The amount and the percentage are two views
// of one figure in the state: whichever field is edited goes to the state, and the other is filled
// from what the state makes of it. The rows below them show total, already launched, this launch
// and what remains.
QWidget* LaunchTransactionDialog::buildPartialSection(QWidget* parent) {
  const auto& t = AppTheme::current(this);
  m_partialBox = new QWidget(parent);
  m_partialBox->setObjectName(u"partialBox"_s);
  auto* col = new QVBoxLayout(m_partialBox);
  col->setContentsMargins(12, 10, 12, 10);
  auto* top = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(textLabel(u"Lançamento parcial (sinal)"_s, m_partialBox, 13, 600));
  auto* sub = textLabel(u"Lança só parte do total agora — em valor ou % — e acompanha o restante."_s, m_partialBox, 12);
  sub->setWordWrap(true);
  widgets::setTextColour(sub, t.scheme.onSurfaceVariant);
  texts->addWidget(sub);
  top->addLayout(texts, 1);
  m_partialSwitch = new widgets::Switch(m_partialBox);
  m_partialSwitch->setObjectName(u"launchPartial"_s);
  m_partialSwitch->setAccessibleName(u"Lançamento parcial (sinal)"_s);
  connect(m_partialSwitch, &QAbstractButton::toggled, this, [this](bool on) {
    m_state->partial().setOn(on);
    // Both fields are about to be rewritten from the state. With the guard up their handlers
    // return at once, so neither text is taken for user input and converted again.
    m_partialGuard = true;
    m_partialValue->setText(m_state->partial().valueText());
    m_partialPercent->setText(m_state->partial().percentText());
    m_partialGuard = false;
  });
  top->addWidget(m_partialSwitch);
  col->addLayout(top);

  m_partialFields = new QWidget(m_partialBox);
  auto* pf = new QVBoxLayout(m_partialFields);
  pf->setContentsMargins(0, 4, 0, 0);
  auto* fields = new QHBoxLayout;
  m_partialValue = new widgets::InputField(u"Valor a lançar (R$)"_s, m_partialFields);
  m_partialValue->setObjectName(u"partialValue"_s);
  m_partialPercent = new widgets::InputField(u"% do total"_s, m_partialFields);
  m_partialPercent->setObjectName(u"partialPercent"_s);
  widgets::NumberField::attach(m_partialValue->lineEdit(), numbers::Kind::Money);
  widgets::NumberField::attach(m_partialPercent->lineEdit(), numbers::Kind::Percent);
  // Each field rewrites the other; the guard keeps that rewrite from echoing back.
  connect(m_partialValue, &widgets::InputField::textChanged, this, [this](const QString& text) {
    if (m_partialGuard) return;
    // Without the guard the conversion would come back to the field being typed in. If 100,00 of
    // 300,00 became 33,33 percent, converting that back would give 99,99 and replace the typed
    // amount. The guard must go down again on the way out, or both fields would stop reacting.
    m_partialGuard = true;
    m_state->partial().onValueChanged(text);
    m_partialPercent->setText(m_state->partial().percentText());
    m_partialGuard = false;
  });
  connect(m_partialPercent, &widgets::InputField::textChanged, this, [this](const QString& text) {
    if (m_partialGuard) return;
    m_partialGuard = true;
    m_state->partial().onPercentChanged(text);
    m_partialValue->setText(m_state->partial().valueText());
    m_partialGuard = false;
  });
  fields->addWidget(m_partialValue, 1);
  fields->addWidget(m_partialPercent, 1);
  pf->addLayout(fields);
  auto* info = new QWidget(m_partialFields);
  auto* grid = new QVBoxLayout(info);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setSpacing(2);
  // Adds a caption and a value to the grid. The value label goes out through the reference into a
  // member, so refresh() can write to it; labelOut is for callers that need the caption too, as
  // the already launched row does, whose two halves are shown and hidden together.
  auto addRow = [&](const QString& label, QLabel*& value, QLabel** labelOut = nullptr, int weight = 400) {
    auto* row = new QHBoxLayout;
    auto* l = textLabel(label, info, 12, weight);
    row->addWidget(l, 1);
    value = textLabel(QString(), info, 12, weight);
    row->addWidget(value);
    grid->addLayout(row);
    if (labelOut) *labelOut = l;
  };
  addRow(u"Total do documento"_s, m_partialTotal);
  addRow(u"Já lançado"_s, m_partialLaunched, &m_partialLaunchedRow);
  widgets::setTextColour(m_partialLaunched, meaning(kInfoColor, t));
  addRow(u"Este lançamento"_s, m_partialThis);
  widgets::setTextColour(m_partialThis, t.scheme.primary);
  grid->addWidget(divider(info, t.scheme.outlineVariant));
  addRow(u"Restante a lançar"_s, m_partialRemaining, &m_partialRemainingLabel, 700);
  m_partialRemaining->setObjectName(u"partialRemaining"_s);
  pf->addWidget(info);
  col->addWidget(m_partialFields);
  return m_partialBox;
}

QWidget* LaunchTransactionDialog::buildFooter() {
  const auto& t = AppTheme::current(this);
  auto* footer = new QWidget(m_form);
  auto* col = new QVBoxLayout(footer);
  col->setContentsMargins(20, 10, 20, 14);
  col->setSpacing(6);
  m_banner = textLabel(QString(), footer, 12, 500);
  m_banner->setObjectName(u"launchRequirements"_s);
  m_banner->setWordWrap(true);
  m_banner->setContentsMargins(10, 6, 10, 6);
  // The banner's tint is the palette's Window colour, which a label paints only with auto-fill on.
  // The tint is stronger on a dark theme, 0.3 against 0.12, and the text goes through meaning() to
  // stay legible.
  m_banner->setAutoFillBackground(true);
  {
    QPalette p = m_banner->palette();
    p.setColor(QPalette::Window, AppTheme::withOpacity(QColor::fromRgba(kWarnColor), t.isDark() ? 0.3 : 0.12));
    p.setColor(QPalette::WindowText, meaning(kWarnColor, t));
    m_banner->setPalette(p);
  }
  col->addWidget(m_banner);
  m_error = textLabel(QString(), footer, 12, 500);
  m_error->setObjectName(u"launchError"_s);
  m_error->setWordWrap(true);
  widgets::setTextColour(m_error, t.scheme.error);
  col->addWidget(m_error);

  auto* row = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  auto* caption = textLabel(u"Previsão Final do Lançamento:"_s, footer, 12);
  widgets::setTextColour(caption, t.scheme.onSurfaceVariant);
  left->addWidget(caption);
  m_forecast = textLabel(QString(), footer, 16, 700);
  m_forecast->setObjectName(u"launchForecast"_s);
  widgets::setTextColour(m_forecast, t.scheme.primary);
  left->addWidget(m_forecast);
  m_forecastYear = textLabel(QString(), footer, 12);
  m_forecastYear->setObjectName(u"launchForecastYear"_s);
  widgets::setTextColour(m_forecastYear, t.scheme.onSurfaceVariant);
  left->addWidget(m_forecastYear);
  m_forecastRemaining = textLabel(QString(), footer, 12);
  widgets::setTextColour(m_forecastRemaining, meaning(kWarnColor, t));
  left->addWidget(m_forecastRemaining);
  m_forecastExpense = textLabel(QString(), footer, 12);
  widgets::setTextColour(m_forecastExpense, meaning(kExpenseColor, t));
  left->addWidget(m_forecastExpense);
  m_forecastCost = textLabel(QString(), footer, 12);
  widgets::setTextColour(m_forecastCost, meaning(kExpenseColor, t));
  left->addWidget(m_forecastCost);
  row->addLayout(left, 1);
  m_cancel = new AppButton(u"Cancelar"_s, AppButton::Variant::Text, footer);
  m_cancel->setObjectName(u"launchCancel"_s);
  connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  row->addWidget(m_cancel, 0, Qt::AlignBottom);
  m_confirm = new AppButton(u"Confirmar Lançamento"_s, AppButton::Variant::Filled, footer);
  widgets::setDefaultButton(this, m_confirm);  // Enter in a field confirms
  m_confirm->setObjectName(u"launchConfirm"_s);
  m_confirm->setIcon(kRocketGlyph);
  // The returned task is let go. A QCoro coroutine starts at the call and runs on without its task
  // object, so the launch continues after this handler returns.
  connect(m_confirm, &QAbstractButton::clicked, this, [this] { confirm(); });
  row->addWidget(m_confirm, 0, Qt::AlignBottom);
  col->addLayout(row);
  // Connected after the last widget of the form is made. A change announced earlier in the build
  // does not reach refresh() through this connection, so it cannot meet labels that are still
  // null.
  connect(m_state, &LaunchTransactionState::changed, this, [this] {
    if (m_form) refresh();
  });
  return footer;
}

// Copies the whole state to the widgets after any change, without working out what changed. It
// keeps no figures of its own, so calling it again does no harm. A handler on a signal that
// setChecked() or setText() emits would run from here, so new ones need the same care as the
// chips.
void LaunchTransactionDialog::refresh() {
  const auto& t = AppTheme::current(this);
  const LaunchTransactionState& s = *m_state;
  const LaunchLines& lines = s.lines();
  const LaunchSettings& set = s.settings();
  const LaunchPartial& partial = s.partial();
  const QList<LaunchLine>& items = lines.all();
  for (int i = 0; i < m_tiles.size() && i < items.size(); ++i) {
    const LaunchLine& line = items.at(i);
    Tile& tile = m_tiles[i];
    QColor colour = t.scheme.onSurface;
    // The colour tells what a line does to the launch. A line marked as income and expense at once
    // keeps the normal text colour; it turns to the expense colour only when expense is its sole
    // mark.
    switch (line.item.kind) {
      case ItemKind::taxa: colour = meaning(kInfoColor, t); break;
      case ItemKind::desconto: colour = meaning(kWarnColor, t); break;
      case ItemKind::stockCost: colour = meaning(kExpenseColor, t); break;
      case ItemKind::valor:
        if (!line.income && line.expense) colour = meaning(kExpenseColor, t);
        break;
      case ItemKind::stockSale: break;
    }
    // Costs and pure expenses are negated for display: a stock cost of 5000 cents appears as minus
    // 50. A percentage line shows the amount it comes to instead of its stored figure. The line
    // itself is not altered.
    qint64 shown = line.item.amountCents;
    if (line.item.kind == ItemKind::stockCost) shown = -shown;
    else if (line.item.isPercent) shown = lines.effectiveTaxAmount(line.item);
    else if (line.item.kind == ItemKind::valor && !line.income && line.expense) shown = -shown;
    tile.amount->setText(money::formatMoney(shown));
    widgets::setTextColour(tile.label, colour);
    widgets::setTextColour(tile.amount, colour);
    widgets::setTextColour(tile.note, line.item.kind == ItemKind::stockCost ? AppTheme::withOpacity(meaning(kExpenseColor, t), 0.7)
                                                               : t.scheme.onSurfaceVariant);
    // One test covers both chips, because buildTiles() creates them as a pair.
    if (tile.income) {
      // The line decides, not the click: if the state did not accept a mark, this puts the chip
      // back.
      tile.income->setChecked(line.income);
      tile.expense->setChecked(line.expense);
      tile.income->setEnabled(line.selected);
      tile.expense->setEnabled(line.selected);
    }
  }
  // Percentage fees show their amount only over a positive subtotal.
  const qint64 sub = lines.subtotal();
  for (int i = 0; i < m_feeSubtitles.size(); ++i) {
    QLabel* label = m_feeSubtitles.at(i);
    if (!label) continue;
    // The amount the summary adds for this fee, so the two never disagree.
    label->setVisible(sub > 0);
    label->setText(money::formatMoney(lines.feeAmount(i)));
  }
  refreshSummary();

  m_account->setValue(s.selectedAccount() ? std::optional(s.selectedAccount()->name) : std::nullopt);
  m_issue->setValue(dateText(set.issueDate()));
  m_due->setValue(dateText(set.dueDate()));
  m_dueFirst->setValue(dateText(set.dueDate()));
  // The two conditions are opposites, so one of the two due date fields is visible in any mode.
  m_due->setVisible(set.mode() != LaunchMode::Parcelada);
  m_dueFirst->setVisible(set.mode() == LaunchMode::Parcelada);
  m_payment->setValue(dateText(set.paymentDate()));
  m_payment->setVisible(set.isPaid());
  m_paidTitle->setText(set.isPaid() ? u"Pago"_s : u"Pendente"_s);
  widgets::setTextColour(m_paidTitle, set.isPaid() ? meaning(kPaidColor, t) : t.scheme.onSurface);
  // Selecting by object name keeps the border and background off the label and switch inside the
  // box. HexArgb is needed where a colour is translucent: the plain name() drops the alpha, and
  // the 8 percent tint would turn into a solid fill.
  m_paidBox->setStyleSheet(u"QWidget#paidBox { border: 1px solid %1; border-radius: 10px; background: %2; }"_s.arg(
      set.isPaid() ? meaning(kPaidColor, t).name() : t.scheme.outlineVariant.name(QColor::HexArgb),
      set.isPaid() ? AppTheme::withOpacity(meaning(kPaidColor, t), 0.08).name(QColor::HexArgb) : u"transparent"_s));
  m_installmentBox->setVisible(set.mode() == LaunchMode::Parcelada);
  m_mode->setCurrent(set.mode() == LaunchMode::Parcelada ? 1 : set.mode() == LaunchMode::FixaMensal ? 2 : 0);
  m_divide->setCurrent(set.amountIsTotal() ? 0 : 1);

  m_partialSection->setVisible(partial.available());
  m_partialFields->setVisible(partial.isOn());
  m_partialBox->setStyleSheet(u"QWidget#partialBox { border: 1px solid %1; border-radius: 10px; }"_s.arg(
      partial.isOn() ? t.scheme.primary.name() : t.scheme.outlineVariant.name(QColor::HexArgb)));
  m_partialTotal->setText(money::formatMoney(lines.total()));
  m_partialLaunched->setText(money::formatMoney(s.alreadyLaunchedCents()));
  m_partialLaunched->setVisible(s.alreadyLaunchedCents() > 0);
  m_partialLaunchedRow->setVisible(s.alreadyLaunchedCents() > 0);
  m_partialThis->setText(money::formatMoney(partial.effectiveIncomeTotal()));
  // What would be left after this launch: 100000 cents in total, 30000 launched before and 50000
  // now leave 20000. With 60000 launched before, the result is minus 10000; the label then shows
  // zero, while the colour is chosen from the raw figure and reads as settled.
  const qint64 remaining = lines.total() - s.alreadyLaunchedCents() - partial.effectiveIncomeTotal();
  m_partialRemaining->setText(money::formatMoney(qMax<qint64>(0, remaining)));
  widgets::setTextColour(m_partialRemaining, remaining > 0 ? meaning(kWarnColor, t) : meaning(kPaidColor, t));

  const QStringList missing = s.missingRequirements();
  m_banner->setVisible(!missing.isEmpty());
  m_banner->setText(u"Antes de confirmar: "_s + missing.join(u" · "_s) + u'.');
  m_error->setVisible(!s.launchError().isEmpty() || !s.loadError().isEmpty());
  // A launch error takes precedence over a load error, as it answers the user's latest action.
  m_error->setText(!s.launchError().isEmpty() ? s.launchError() : s.loadError());

  const int count = set.forecastCount();
  const qint64 each = s.forecastAmount();
  QFont ff = m_forecast->font();
  // A single launch shows one amount and has room for the larger size; the other modes put a
  // longer text on this line.
  ff.setPixelSize(set.mode() == LaunchMode::Unica ? 20 : 16);
  m_forecast->setFont(ff);
  m_forecastYear->setVisible(set.mode() == LaunchMode::FixaMensal);
  switch (set.mode()) {
    case LaunchMode::Parcelada:
      m_forecast->setText(count > 0 ? LaunchTransactionState::installmentsText(s.forecastInstallments())
                                    : u"Nenhuma parcela a lançar"_s);
      break;
    case LaunchMode::FixaMensal:
      // The monthly amount is what each row holds; the year's sum goes on its own line.
      m_forecast->setText(u"Fixa mensal de 12 × "_s + money::formatMoney(each));
      // The sum is worked out in whole cents, so it is exactly twelve of the amounts above: 150000
      // a month gives 1800000.
      m_forecastYear->setText(u"Total em 12 meses: "_s + money::formatMoney(each * 12));
      break;
    case LaunchMode::Unica:
      m_forecast->setText(money::formatMoney(each));
      break;
  }
  const qint64 after = s.remainingAfterLaunch();
  // All three conditions are needed: the switch can still be on while the section is unavailable
  // and hidden, and a launch that leaves nothing has no remainder to mention.
  m_forecastRemaining->setVisible(partial.isOn() && partial.available() && after > 0);
  m_forecastRemaining->setText(u"Restante a lançar: "_s + money::formatMoney(after));
  m_forecastExpense->setVisible(lines.saidaValorTotal() > 0);
  m_forecastExpense->setText(u"+ despesa "_s + money::formatMoney(lines.saidaValorTotal()));
  const int costCount = int(lines.selectedCostItems().size());
  m_forecastCost->setVisible(costCount > 0);
  m_forecastCost->setText(u"+ %1 saída(s) de CMV ("_s.arg(costCount) + money::formatMoney(lines.stockCostTotal()) +
                          u')');
  // Both buttons go off while a launch runs, which keeps a second click from starting another one.
  // Missing requirements block the confirm button alone, so the user can still cancel.
  m_confirm->setEnabled(missing.isEmpty() && !s.isLaunching());
  m_confirm->setBusy(s.isLaunching());
  m_cancel->setEnabled(!s.isLaunching());
}

// Rebuilds the summary from nothing each time, because the rows it needs depend on which figures
// are non-zero. It goes from the breakdown to the totals and then to the stock cost, and calls on
// the same state as the tiles, so the two agree.
void LaunchTransactionDialog::refreshSummary() {
  const auto& t = AppTheme::current(this);
  const LaunchLines& s = m_state->lines();
  auto* layout = static_cast<QVBoxLayout*>(m_summary->layout());
  // The rows of the previous round have to leave the layout first, or each change would add
  // another set below them. It also makes the count at the end speak for this round alone.
  widgets::detachLayoutItems(layout);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(4);
  m_summary->setStyleSheet(u"QWidget#launchSummary { border: 1px solid %1; border-radius: 10px; }"_s.arg(
      t.scheme.outlineVariant.name(QColor::HexArgb)));
  // Adds one caption and amount in the same colour. The large totals pass 18 for the amount, and
  // their caption stays at 14. The name, given for the two main totals, makes the amount label
  // findable.
  auto row = [&](const QString& label, qint64 cents, const QColor& colour, qreal size = 13, int weight = 400,
                 const QString& name = QString()) {
    auto* w = new QWidget(m_summary);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto* l = textLabel(label, w, size == 13 ? 13 : 14, weight);
    auto* v = textLabel(money::formatMoney(cents), w, size, weight);
    if (!name.isEmpty()) v->setObjectName(name);
    widgets::setTextColour(l, colour);
    widgets::setTextColour(v, colour);
    h->addWidget(l, 1);
    h->addWidget(v);
    layout->addWidget(w);
  };
  const QColor secondary = t.scheme.onSurfaceVariant;
  const qint64 tax = s.taxTotal(), discount = s.discountTotal(), fees = s.workspaceFeeTotal();
  // The breakdown appears only when a tax, discount or fee separates the subtotal from the total;
  // otherwise the same figure would stand there twice.
  if (tax != 0 || discount != 0 || fees != 0) {
    row(u"Subtotal"_s, s.subtotal(), secondary);
    if (tax != 0) row(u"+ Taxas"_s, tax, meaning(kInfoColor, t));
    // The discount total is a positive figure and is negated for display alone.
    if (discount != 0) row(u"− Descontos"_s, -discount, meaning(kWarnColor, t));
    if (fees != 0) row(u"+ Taxas workspace"_s, fees, meaning(kInfoColor, t));
    layout->addWidget(divider(m_summary, t.scheme.outlineVariant));
  }
  const qint64 total = s.total(), expense = s.saidaValorTotal(), cost = s.stockCostTotal();
  // The caption changes when there is also an expense total, so that the two large figures can be
  // told apart as money coming in and going out.
  if (total > 0)
    row(expense > 0 ? u"Total (Entrada):"_s : u"Total (Receita):"_s, total, t.scheme.primary, 18, 700, u"summaryTotal"_s);
  if (m_state->alreadyLaunchedCents() > 0)
    row(u"Já lançado deste documento"_s, m_state->alreadyLaunchedCents(), meaning(kInfoColor, t));
  if (expense > 0) row(u"Total (Despesa):"_s, expense, meaning(kExpenseColor, t), 18, 700, u"summaryExpense"_s);
  if (cost > 0) {
    row(u"− Custo de Estoque (CMV)"_s, -cost, meaning(kExpenseColor, t));
    layout->addWidget(divider(m_summary, t.scheme.outlineVariant));
    // Income less stock cost: 100000 and 35000 leave 65000 in the settled colour, while a cost of
    // 120000 leaves minus 20000 in the expense colour. The expense total above is not part of this
    // figure.
    const qint64 net = total - cost;
    row(u"Impacto líquido:"_s, net, net >= 0 ? meaning(kPaidColor, t) : meaning(kExpenseColor, t), 13, 600);
  }
  const int costCount = int(s.selectedCostItems().size());
  // Tests the number of cost items, not their sum, since each selected item counts as a
  // transaction in the text even if its cost is zero.
  if (costCount > 0) {
    auto* note = textLabel(u"Gera %1 saída(s) de CMV: "_s.arg(costCount) + money::formatMoney(cost), m_summary, 12);
    note->setWordWrap(true);
    note->setContentsMargins(8, 4, 8, 4);
    note->setAutoFillBackground(true);
    QPalette p = note->palette();
    p.setColor(QPalette::Window, AppTheme::withOpacity(QColor::fromRgba(kExpenseColor), t.isDark() ? 0.3 : 0.08));
    p.setColor(QPalette::WindowText, meaning(kExpenseColor, t));
    note->setPalette(p);
    layout->addWidget(note);
  }
  // With no rows the bordered box would stand there empty, so it is hidden until there is a figure
  // to show.
  m_summary->setVisible(layout->count() > 0);
}

// Serves the three date fields: 0 is the issue date, 1 the due date and any other value the
// payment date. The chosen date goes to the settings, and the fields pick it up through refresh().
QCoro::Task<void> LaunchTransactionDialog::pickDate(int which) {
  QPointer self(this);
  const QDate current = which == 0   ? m_state->settings().issueDate()
                        : which == 1 ? m_state->settings().dueDate()
                                     : m_state->settings().paymentDate();
  // The namespace is spelled out because this method hides the free function of the same name;
  // without it the call would look for a member.
  const std::optional<QDate> picked = co_await finance_launch::pickDate(this, current);
  // The dialog is checked first, as it may have been closed while the picker was open. No choice,
  // or the same date again, leaves the settings untouched.
  if (!self || !picked || *picked == current) co_return;
  if (which == 0) m_state->settings().setIssueDate(*picked);
  else if (which == 1) m_state->settings().setDueDate(*picked);
  else m_state->settings().setPaymentDate(*picked);
}

void LaunchTransactionDialog::openAccountPicker() {
  widgets::openAccountPicker(m_state->accounts(), this, m_state->financialService(), m_state->inputs().workspaceId,
                             this, [this](const AccountRow& chosen) { m_state->chooseAccount(chosen); },
                             u"Conta / Cofre"_s);
}

// Makes the fields show the numbers the state has taken from them. Both texts are handed over
// first, then both numbers are read back and written where they differ: if the state reads 05 as
// 5, the field changes to 5. It runs when editing finishes and again at the start of confirm().
void LaunchTransactionDialog::commitInstallmentFields() {
  m_state->settings().setStartInstallmentText(m_start->text());
  m_state->settings().setTotalInstallmentsText(m_total->text());
  const QString start = QString::number(m_state->settings().startInstallment());
  const QString total = QString::number(m_state->settings().totalInstallments());
  // Comparing first avoids a needless textChanged and keeps the cursor where it is when the text
  // already matches.
  if (m_start->text() != start) m_start->setText(start);
  if (m_total->text() != total) m_total->setText(total);
}

// Checks and carries out the launch. The fields are committed first, so that the requirements are
// judged on the same numbers the user sees and the state will launch.
QCoro::Task<void> LaunchTransactionDialog::confirm() {
  commitInstallmentFields();
  // Asked again here rather than trusting the button, whose enabled state dates from the last
  // refresh and may be older than the numbers just committed.
  if (!m_state->missingRequirements().isEmpty()) co_return;
  QPointer self(this);
  const bool launched = co_await m_state->launch();
  // A failed launch leaves the dialog open with the user's input, and refresh() shows the state's
  // launch error. The pointer is tested because the dialog may be destroyed during the await.
  if (self && launched) accept();
}

}  // namespace brivanta::finance_launch
