/*
 * Lets the user set a financial report's period, filters and grouping options, previews its totals
 * and starts the PDF. Choices live in m_state: a click goes there, and its changed() signal runs
 * refresh(), which writes labels, check marks and preview rows back from the state. The
 * constructor builds the cards before it connects that signal, because refresh() uses the widgets
 * they create. Filters that depend on loaded data come later, when refresh() calls
 * rebuildDynamicFilters(). The picker dialogs work on a draft that reaches the state only when
 * confirmed, and applyWidth() moves the same widgets between a wide and a narrow arrangement.
 */
#include "screens/financial_report/financial_report_screen.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <QCoroTask>

#include "screens/financial_report/financial_report_state.h"
#include "screens/placeholder_screen.h"
#include "services/app_services.h"
#include "services/finance/finance_store.h"
#include "support/search_normalization.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icon_map.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/clear_layout.h"
#include "widgets/dialog_host.h"
#include "widgets/time_picker.h"
#include "widgets/snack_bar.h"
#include "widgets/figure_label.h"
#include "widgets/themed_text.h"
#include "widgets/toggles.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;
using widgets::Chip;

namespace {

// A card's title: the primary text colour, or for a secondary card the muted text one (the
// secondary accent is a fill colour and reads at 2.3:1 on the card).
QColor cardTitleColour(const theme::ThemeData& theme, bool secondary) {
  return secondary ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
}

// Result code of the confirming button in the dialogs below; "Cancelar" gives 0. The handlers
// compare with kApply, so closing with another code changes nothing.
constexpr int kApply = 1;

// The parameters are taken by value so the coroutine's frame keeps them while the dialog is open.
// An empty result means there is no day to apply, and pickStart() and pickEnd() then leave the
// period alone.
QCoro::Task<std::optional<QDate>> pickDay(QWidget* anchor, QString help, QDate first, QDate last, QDate initial) {
  widgets::DatePick pick;
  pick.title = help;
  pick.initial = initial;
  pick.first = first;
  pick.last = last;
  pick.objectName = u"reportDatePicker"_s;
  pick.calendarName = u"reportDatePickerCalendar"_s;
  co_return co_await widgets::pickDate(anchor, pick);
}

// Marks the pending range on the calendar in the theme's container colour.
void paintRange(QCalendarWidget* calendar, const PeriodRangeSelection& range, const QDate& shownFrom,
                const QDate& shownTo, const theme::ThemeData& theme) {
  // A null date clears the formats of all dates. Formats stay on the calendar until replaced, so
  // without this the days of an earlier, longer range would remain coloured.
  calendar->setDateTextFormat(QDate(), QTextCharFormat());
  QTextCharFormat inside;
  inside.setBackground(theme.scheme.primaryContainer);
  inside.setForeground(theme.scheme.onPrimaryContainer);
  QTextCharFormat edge = inside;
  edge.setBackground(theme.scheme.primary);
  edge.setForeground(theme.scheme.onPrimary);
  // Only the part of the range near the shown page is coloured, so a range of many years costs no
  // more than a short one. With the page on March 2025 the caller passes 22/02/2025 to 15/04/2025,
  // at most 53 days. A range wholly off the page gives from > to and the loop does nothing.
  const QDate from = qMax(range.start(), shownFrom), to = qMin(range.effectiveEnd(), shownTo);
  for (QDate d = from; d <= to; d = d.addDays(1)) calendar->setDateTextFormat(d, inside);
  // The ends come after the loop so their stronger colour replaces the inside one. For a one-day
  // range both calls format the same date.
  calendar->setDateTextFormat(range.start(), edge);
  calendar->setDateTextFormat(range.effectiveEnd(), edge);
}

// Enter or Space on the calendar's grid clicks the day under the cursor, as a mouse click does.
class CalendarKeys : public QObject {
 public:
  // The calendar is the filter's parent and deletes it, so m_calendar does not outlive the widget
  // it points to.
  CalendarKeys(QCalendarWidget* calendar, std::function<void(const QDate&)> click)
      : QObject(calendar), m_calendar(calendar), m_click(std::move(click)) {}
  // Arrow keys move the calendar's selected date without a click, so selectedDate() is the day the
  // cursor stands on. Everything but the three keys goes on to the base class, which leaves the
  // arrows working.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        m_click(m_calendar->selectedDate());
        // True ends the event here, so the grid does not also act on the key by itself.
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QCalendarWidget* m_calendar;
  std::function<void(const QDate&)> m_click;
};

// One calendar picks both ends: the first click the start, the second the end.
QCoro::Task<std::optional<std::pair<QDate, QDate>>> pickPeriodRange(QWidget* anchor, PeriodRangeSelection initial,
                                                                    QDate first, QDate last) {
  auto* dialog = new widgets::AppDialog(u"Período do relatório"_s);
  dialog->setObjectName(u"reportRangePicker"_s);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* hint = new QLabel(body);
  hint->setObjectName(u"reportRangeHint"_s);
  hint->setWordWrap(true);
  column->addWidget(hint);
  auto* calendar = new QCalendarWidget(body);
  calendar->setObjectName(u"reportRangeCalendar"_s);
  calendar->setAccessibleName(u"Calendário do período"_s);
  calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  calendar->setDateRange(first, last);
  // The current start may lie outside the allowed days; qBound moves it to the nearest limit so
  // the calendar opens on a day that can be picked.
  calendar->setSelectedDate(qBound(first, initial.start(), last));
  column->addWidget(calendar);
  // The draft is shared by the click and page handlers and by this coroutine, which reads it after
  // the dialog has closed and must not depend on the dialog's widgets for it. Cancelling simply
  // drops it, since the caller's range was copied.
  auto range = std::make_shared<PeriodRangeSelection>(initial);
  const theme::ThemeData* theme = &theme::AppTheme::current(anchor);
  // Brings the text and the colours in line with the draft. After a first click on 3 March 2025
  // the hint reads "Início: 03/03/2025. Escolha o último dia."; once 14 March is clicked it reads
  // "03/03/2025 – 14/03/2025". The same text becomes the calendar's accessible description, so the
  // step is not told by colour alone.
  auto show = [range, calendar, hint, theme] {
    const QString day = u"dd/MM/yyyy"_s;
    hint->setText(range->awaitingEnd() ? u"Início: "_s + range->start().toString(day) + u". Escolha o último dia."_s
                                       : range->start().toString(day) + u" – "_s + range->effectiveEnd().toString(day));
    calendar->setAccessibleDescription(hint->text());
    // The calendar's six weeks also show days of the neighbouring months. Seven days before the
    // first of the month and fourteen after the first of the next one cover them.
    const QDate shown(calendar->yearShown(), calendar->monthShown(), 1);
    paintRange(calendar, *range, shown.addDays(-7), shown.addMonths(1).addDays(14), *theme);
  };
  auto click = [range, show](const QDate& day) {
    range->click(day);
    show();
  };
  // Mouse clicks and the keys caught by CalendarKeys run the same handler, so both follow the
  // order of start, then end.
  QObject::connect(calendar, &QCalendarWidget::clicked, calendar, click);
  // paintRange() colours only the days around the shown page, so each page turn has to paint
  // again.
  QObject::connect(calendar, &QCalendarWidget::currentPageChanged, calendar, [show](int, int) { show(); });
  // Key presses go to the table view inside the calendar, not to the calendar itself, so the
  // filter must sit there. The view is looked up among Qt's own child widgets, hence the test for
  // null.
  if (auto* grid = calendar->findChild<QTableView*>()) grid->installEventFilter(new CalendarKeys(calendar, click));
  // The handlers were connected after the first date was set, so nothing has painted yet; this
  // call fills the hint and the colours for the opening state.
  show();
  dialog->setBody(body);
  dialog->addAction(u"Cancelar"_s, 0);
  dialog->addAction(u"OK"_s, kApply, true);
  const int result = co_await widgets::showAppDialog(anchor, dialog);
  if (result != kApply) co_return std::nullopt;
  // If only the start was clicked before "OK", effectiveEnd() supplies the end, the same one that
  // paintRange() marked.
  co_return std::make_pair(range->start(), range->effectiveEnd());
}

// A checkable list for the pickers: items, not widgets, per record.
QListWidget* checkList(const QList<report::NamedRecord>& records, const QSet<qint64>& checked, int maxHeight) {
  // Made without a parent; the caller's layout takes it over when the list is added to the
  // dialog's body.
  auto* list = new QListWidget;
  list->setMaximumHeight(maxHeight);
  list->setFrameShape(QFrame::NoFrame);
  for (const report::NamedRecord& r : records) {
    auto* item = new QListWidgetItem(r.name, list);
    // The record's id travels with the row, and checkedIds() reads it back from the same role.
    // Names are for display and search only, so two records with equal names stay distinct.
    item->setData(Qt::UserRole, r.id);
    // Without the selectable flag a row can be ticked but not highlighted, which leaves the check
    // mark as the only sign of choice.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked.contains(r.id) ? Qt::Checked : Qt::Unchecked);
  }
  return list;
}

// Reads every row, including those a search has hidden, so filtering the list does not drop
// earlier ticks.
QSet<qint64> checkedIds(const QListWidget* list) {
  QSet<qint64> ids;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) ids.insert(list->item(i)->data(Qt::UserRole).toLongLong());
  return ids;
}

// Goes through each item's check state, so itemChanged fires for the rows that change and a
// counter connected to it keeps up.
void setAllChecked(QListWidget* list, bool on) {
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

// The order matters: widgets first, then the state's signals, then the width and a first
// refresh(), and the load at the end. applyWidth() and refresh() use pointers set here and in the
// build methods, so neither may run before them. The state is a child of the screen and is deleted
// with it.
FinancialReportScreen::FinancialReportScreen(QString workspaceId, QString companyName,
                                             std::optional<QString> companyLogoUrl, AppServices* services,
                                             QWidget* parent)
    : QWidget(parent),
      m_state(new FinancialReportState(std::move(workspaceId), std::move(companyName), std::move(companyLogoUrl),
                                       services, QDate::currentDate(), this)) {
  setObjectName(u"FinancialReportScreen"_s);
  setAutoFillBackground(true);
  m_state->setStore(FinanceStore::of(this));
  const auto& tt = AppTheme::textTheme();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 16, 24, 8);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(widgets::themedLabel(u"Relatório Financeiro"_s, tt.titleLarge.withWeight(700), header));
  auto* subtitle = widgets::themedLabel(u"Configure os filtros e gere o PDF"_s, tt.bodyMedium, header);
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  titles->addWidget(subtitle);
  headerRow->addLayout(titles, 1);
  auto* reload = new AppButton(u"Atualizar"_s, AppButton::Variant::Text, header);
  reload->setObjectName(u"reportReload"_s);
  reload->setToolTip(u"Atualizar dados"_s);
  connect(reload, &QAbstractButton::clicked, this, [this] { m_state->loadData(); });
  headerRow->addWidget(reload);
  outer->addWidget(header);

  m_stack = new QStackedWidget(this);
  // The spinner must be added first: refresh() selects page 0 while loading and page 1, the scroll
  // area, otherwise.
  m_stack->addWidget(new SpinnerPage(m_stack));
  auto* scroll = new QScrollArea(m_stack);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  m_columns = new QBoxLayout(QBoxLayout::LeftToRight, content);
  m_columns->setContentsMargins(24, 8, 24, 24);
  m_columns->setSpacing(16);
  auto* left = new QWidget(content);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(16);
  leftColumn->addWidget(buildPeriodCard());
  leftColumn->addWidget(buildFiltersCard());
  leftColumn->addWidget(buildOptionsCard());
  leftColumn->addStretch(1);
  m_previewColumn = new QWidget(content);
  m_previewColumnLayout = new QVBoxLayout(m_previewColumn);
  m_previewColumnLayout->setContentsMargins(0, 0, 0, 0);
  m_previewColumnLayout->setSpacing(12);
  m_previewColumnLayout->addWidget(buildPreviewCard());
  m_generate = new AppButton(u"Gerar Relatório PDF"_s, AppButton::Variant::Filled, m_previewColumn);
  m_generate->setObjectName(u"reportGenerate"_s);
  m_generate->setMinimumHeight(50);
  connect(m_generate, &QAbstractButton::clicked, this, [this] { m_state->generatePdf(); });
  // The button stands at index 1, between the preview card and the stretch. applyWidth() puts it
  // back at that index when the window becomes wide again.
  m_previewColumnLayout->addWidget(m_generate);
  m_previewColumnLayout->addStretch(1);
  m_columns->addWidget(left, 1);
  m_columns->addWidget(m_previewColumn);
  scroll->setWidget(content);
  m_stack->addWidget(scroll);
  outer->addWidget(m_stack, 1);

  m_bottomBar = new QWidget(this);
  m_bottomBar->setObjectName(u"reportBottomBar"_s);
  auto* bar = new QVBoxLayout(m_bottomBar);
  bar->setContentsMargins(16, 10, 16, 10);
  // Stays hidden until applyWidth() finds the screen narrow and moves the button into it.
  m_bottomBar->hide();
  outer->addWidget(m_bottomBar);

  // Connected before loadData() is called, so that neither a change nor an error raised by the
  // load is missed.
  connect(m_state, &FinancialReportState::changed, this, &FinancialReportScreen::refresh);
  connect(m_state, &FinancialReportState::error, this,
          [this](const QString& message) { widgets::showThemeErrorSnackBar(this, message); });
  applyWidth();
  // Fills the buttons that were created without text and shows the page that fits the state,
  // before any signal has arrived.
  refresh();
  m_state->loadData();
}

QWidget* FinancialReportScreen::card(const QString& title, QWidget* content, bool secondary) {
  const auto& theme = AppTheme::current(this);
  auto* c = new widgets::Card(this);
  auto* column = new QVBoxLayout(c);
  column->setContentsMargins(16, 14, 16, 16);
  column->setSpacing(10);
  auto* heading = widgets::themedLabel(title, AppTheme::textTheme().titleSmall.withWeight(700), c,
                                       cardTitleColour(theme, secondary));
  heading->setObjectName(u"reportCardTitle"_s);
  // Kept with its flag because the colour is set on the label itself; changeEvent() walks this
  // list to give each title the right colour of a new theme.
  m_cardTitles.append({heading, secondary});
  column->addWidget(heading);
  column->addWidget(content);
  return c;
}

// The period label and the two date buttons are created empty; refresh() writes their text from
// the state, so the month arrows and the pickers need not touch them.
QWidget* FinancialReportScreen::buildPeriodCard() {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  auto* previous = new widgets::IconButton(theme::IconMap::iconNameToData(u"arrow_back"_s), body);
  previous->setObjectName(u"reportPreviousMonth"_s);
  previous->setToolTip(u"Mês anterior"_s);
  auto* next = new widgets::IconButton(theme::IconMap::iconNameToData(u"arrow_forward"_s), body);
  next->setObjectName(u"reportNextMonth"_s);
  next->setToolTip(u"Próximo mês"_s);
  m_periodLabel = new AppButton(QString(), AppButton::Variant::Text, body);
  m_periodLabel->setObjectName(u"reportPeriodLabel"_s);
  m_periodLabel->setToolTip(u"Escolher período"_s);
  connect(m_periodLabel, &QAbstractButton::clicked, this, &FinancialReportScreen::pickRange);
  connect(previous, &QAbstractButton::clicked, this, [this] { m_state->period().setMonth(-1); });
  connect(next, &QAbstractButton::clicked, this, [this] { m_state->period().setMonth(1); });
  row->addWidget(previous);
  row->addWidget(m_periodLabel, 1);
  row->addWidget(next);
  column->addLayout(row);
  auto* dates = new QHBoxLayout;
  m_startButton = new AppButton(QString(), AppButton::Variant::Outlined, body);
  m_startButton->setObjectName(u"reportStart"_s);
  m_endButton = new AppButton(QString(), AppButton::Variant::Outlined, body);
  m_endButton->setObjectName(u"reportEnd"_s);
  connect(m_startButton, &QAbstractButton::clicked, this, &FinancialReportScreen::pickStart);
  connect(m_endButton, &QAbstractButton::clicked, this, &FinancialReportScreen::pickEnd);
  dates->addWidget(m_startButton, 1);
  dates->addWidget(m_endButton, 1);
  column->addLayout(dates);
  return card(u"Período"_s, body);
}

QWidget* FinancialReportScreen::buildFiltersCard() {
  const auto& tt = AppTheme::textTheme();
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(widgets::themedLabel(u"Tipo"_s, tt.labelLarge, body));
  auto* types = new QHBoxLayout;
  const std::pair<QString, TransactionType> kinds[] = {{u"Entradas"_s, TransactionType::entrada},
                                                         {u"Saídas"_s, TransactionType::saida},
                                                         {u"Transferências"_s, TransactionType::transferencia}};
  for (const auto& [label, type] : kinds) {
    auto* chip = new Chip(label, body);
    chip->setCheckable(true);
    if (type == TransactionType::entrada) chip->setAccent(QColor::fromRgba(theme::kIncomeColor));
    else if (type == TransactionType::saida) chip->setAccentRole(&theme::ColorScheme::error);
    else chip->setAccent(QColor::fromRgba(theme::kTransferColor));
    chip->setObjectName(u"reportType_"_s + transactionTypeName(type));
    // Listens to clicked, not toggled: refresh() calls setChecked() on these chips, and toggled
    // would fire there too and flip the choice a second time.
    connect(chip, &QAbstractButton::clicked, this, [this, type] { m_state->choices().toggleType(type); });
    // The type is stored as an int beside its chip; refresh() casts it back to ask the state
    // whether that type is selected.
    m_typeChips.append({chip, int(type)});
    types->addWidget(chip);
  }
  types->addStretch(1);
  column->addLayout(types);
  column->addWidget(widgets::themedLabel(u"Status"_s, tt.labelLarge, body));
  auto* status = new QHBoxLayout;
  m_paidChip = new Chip(u"Efetivadas"_s, body);
  m_paidChip->setObjectName(u"reportPaid"_s);
  m_pendingChip = new Chip(u"Pendentes"_s, body);
  m_pendingChip->setObjectName(u"reportPending"_s);
  m_paidChip->setAccent(QColor::fromRgba(theme::kReportPaidChipColor));
  m_pendingChip->setAccent(QColor::fromRgba(theme::kReportPendingChipColor));
  for (Chip* chip : {m_paidChip, m_pendingChip}) {
    chip->setCheckable(true);
    status->addWidget(chip);
  }
  // The new value is the opposite of what the state holds, not what the chip shows, so the state
  // decides even if the two differ for a moment.
  connect(m_paidChip, &QAbstractButton::clicked, this,
          [this] { m_state->choices().setIncludePaid(!m_state->choices().includePaid()); });
  connect(m_pendingChip, &QAbstractButton::clicked, this,
          [this] { m_state->choices().setIncludePending(!m_state->choices().includePending()); });
  status->addStretch(1);
  column->addLayout(status);
  // The filters that depend on loaded data get a host of their own, so they can be cleared and
  // rebuilt without touching the type and status chips above.
  m_dynamicHost = new QWidget(body);
  m_dynamicFilters = new QVBoxLayout(m_dynamicHost);
  m_dynamicFilters->setContentsMargins(0, 0, 0, 0);
  m_dynamicFilters->setSpacing(8);
  column->addWidget(m_dynamicHost);
  return card(u"Filtros"_s, body);
}

// Builds the document type chips, the client button and one button per relationship field from the
// loaded data. The pointer lists are cleared along with the layout, as refresh() must not reach
// the old widgets through them. Texts and check marks are left blank here; refresh() sets them
// right after the call.
void FinancialReportScreen::rebuildDynamicFilters() {
  const auto& tt = AppTheme::textTheme();
  widgets::detachLayoutItems(m_dynamicFilters);
  m_documentChips.clear();
  m_relBoxes.clear();
  const report::ReportData& data = m_state->data();
  if (!data.documentTypeOptions.isEmpty()) {
    m_dynamicFilters->addWidget(widgets::themedLabel(u"Tipo de Documento"_s, tt.labelLarge, m_dynamicHost));
    auto* flow = new QHBoxLayout;
    for (const QString& name : data.documentTypeOptions) {
      auto* chip = new Chip(name, m_dynamicHost);
      chip->setCheckable(true);
      chip->setAccentRole(&theme::ColorScheme::primary);
      chip->setObjectName(u"reportDocumentType"_s);
      // The name is captured by value because the click comes long after the loop's reference is
      // gone.
      connect(chip, &QAbstractButton::clicked, this, [this, name] { m_state->choices().toggleDocumentType(name); });
      m_documentChips << chip;
      flow->addWidget(chip);
    }
    flow->addStretch(1);
    m_dynamicFilters->addLayout(flow);
  }
  m_dynamicFilters->addWidget(widgets::themedLabel(u"Clientes"_s, tt.labelLarge, m_dynamicHost));
  // Made even when there are no clients, unlike the two optional groups: refresh() then disables
  // it and shows "Nenhum cliente nas transações". Its existence also tells refresh() that a first
  // build has taken place.
  m_clientBox = new AppButton(QString(), AppButton::Variant::Outlined, m_dynamicHost);
  m_clientBox->setObjectName(u"reportClients"_s);
  connect(m_clientBox, &QAbstractButton::clicked, this, &FinancialReportScreen::showClientPicker);
  m_dynamicFilters->addWidget(m_clientBox);
  if (!data.relFields.isEmpty()) {
    m_dynamicFilters->addWidget(
        widgets::themedLabel(u"Filtros por Campo do Documento"_s, tt.labelLarge, m_dynamicHost));
    for (int i = 0; i < data.relFields.size(); ++i) {
      auto* box = new AppButton(QString(), AppButton::Variant::Outlined, m_dynamicHost);
      box->setObjectName(u"reportRelField"_s);
      // The index is the link between button and field: refresh() pairs m_relBoxes[i] with
      // relFields[i], and the picker opens and stores by the same number.
      connect(box, &QAbstractButton::clicked, this, [this, i] { showRelFieldPicker(i); });
      m_relBoxes << box;
      m_dynamicFilters->addWidget(box);
    }
  }
  // The card grows with what the load brought: every layout up to the page measures again.
  for (QWidget* w = m_dynamicHost; w; w = w->parentWidget()) {
    if (w->layout()) w->layout()->invalidate();
    w->updateGeometry();
    // The walk can end at the scroll area, since content that grows inside it changes the scroll
    // range and not the size of what lies around it.
    if (qobject_cast<QScrollArea*>(w)) break;
  }
}

QWidget* FinancialReportScreen::buildOptionsCard() {
  const auto& tt = AppTheme::textTheme();
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  struct Option {
    QString title, subtitle;
    std::function<void(bool)> set;
  };
  // The order of these options is tied to the flags array in refresh(), which sets m_switches by
  // index. An option that is added, removed or moved here needs the same change there, or a switch
  // shows another option's value.
  const QList<Option> options{
      {u"Considerar saldo do período anterior"_s, u"Inclui o saldo acumulado antes do período nos cálculos"_s,
       [this](bool on) { m_state->choices().setIncludePreviousBalance(on); }},
      {u"Resumo por Tipo de Documento"_s, u"Ex: Ordem de Serviço, Venda, Contrato"_s,
       [this](bool on) { m_state->choices().setSummaryByDocumentType(on); }},
      {u"Resumo por Composição de Valor"_s, u"Agrupado por campos financeiros (Serviço, Material…)"_s,
       [this](bool on) { m_state->choices().setSummaryByBreakdown(on); }},
      {u"Detalhar Composição por Transação"_s, u"Exibe breakdown linha a linha no relatório"_s,
       [this](bool on) { m_state->choices().setBreakdownPerTransaction(on); }}};
  for (const Option& option : options) {
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(widgets::themedLabel(option.title, tt.bodyLarge.withWeight(600), body));
    auto* sub = widgets::themedLabel(option.subtitle, tt.bodySmall, body);
    sub->setForegroundRole(QPalette::PlaceholderText);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto* toggle = new widgets::Switch(body);
    toggle->setObjectName(u"reportSwitch"_s);
    toggle->setAccessibleName(option.title);
    // The toggled signal carries the new value straight to the option's setter. It also fires when
    // code changes the switch, which is why refresh() blocks signals around setChecked().
    connect(toggle, &QAbstractButton::toggled, this, option.set);
    m_switches << toggle;
    row->addWidget(toggle);
    column->addLayout(row);
  }
  return card(u"Agrupamentos e Opções"_s, body);
}

// Only the empty frame is made here; refresh() fills m_previewRows anew on each pass.
QWidget* FinancialReportScreen::buildPreviewCard() {
  m_previewHost = new QWidget(this);
  m_previewRows = new QVBoxLayout(m_previewHost);
  m_previewRows->setContentsMargins(0, 0, 0, 0);
  m_previewRows->setSpacing(6);
  QWidget* c = card(u"Prévia"_s, m_previewHost, true);
  c->setObjectName(u"reportPreview"_s);
  return c;
}

// Rewrites the screen from the state and stores no choice itself, so it may run after any change
// once the constructor has built the widgets. The dynamic filters are rebuilt before their texts
// and check marks are set, since new ones start blank.
void FinancialReportScreen::refresh() {
  m_stack->setCurrentIndex(m_state->loading() ? 0 : 1);
  const report::ReportConfig& c = m_state->choices().config();
  if (!m_state->loading() && !m_builtOnce) m_builtOnce = true;
  // During a load the filters stay as they are behind the spinner page. The test for a missing
  // m_clientBox forces the first build when the data has neither document types nor relationship
  // fields: both sizes are then 0 on each side and would look up to date.
  if (!m_state->loading()) {
    // The chips and boxes of the loaded data are made anew only when a load ends.
    if (m_documentChips.size() != m_state->data().documentTypeOptions.size() ||
        m_relBoxes.size() != m_state->data().relFields.size() || !m_clientBox)
      rebuildDynamicFilters();
  }
  m_periodLabel->setText(m_state->period().periodLabel());
  m_periodLabel->setAccessibleName(u"Período: "_s + m_state->period().periodLabel());
  const QString dayFormat = u"dd/MM/yyyy"_s;
  m_startButton->setText(u"Início: "_s + m_state->period().periodStart().toString(dayFormat));
  m_endButton->setText(u"Fim: "_s + m_state->period().periodEnd().toString(dayFormat));
  for (const auto& [chip, type] : m_typeChips) chip->setChecked(m_state->choices().typeSelected(TransactionType(type)));
  m_paidChip->setChecked(c.includePaid);
  m_pendingChip->setChecked(c.includePending);
  const report::ReportData& data = m_state->data();
  // The second bound matters while a load is running: the chips may then differ in number from the
  // data, and the index must stay within both lists.
  for (int i = 0; i < m_documentChips.size() && i < data.documentTypeOptions.size(); ++i)
    m_documentChips[i]->setChecked(m_state->choices().documentTypeSelected(data.documentTypeOptions[i]));
  if (m_clientBox) {
    const int n = int(m_state->choices().selectedClientIds().size());
    m_clientBox->setText(data.clients.isEmpty() ? u"Nenhum cliente nas transações"_s
                         : n == 0               ? u"Todos os clientes"_s
                                                : QString::number(n) + u" cliente(s) selecionado(s)"_s);
    m_clientBox->setEnabled(!data.clients.isEmpty());
  }
  for (int i = 0; i < m_relBoxes.size() && i < data.relFields.size(); ++i) {
    const report::RelField& f = data.relFields[i];
    m_relBoxes[i]->setText(
        f.selected.isEmpty() ? f.name : f.name + u": "_s + QString::number(f.selected.size()) + u" selecionado(s)"_s);
  }
  // Same order as the options in buildOptionsCard(), because the switches are matched by position.
  const bool flags[] = {c.includePreviousBalance, c.summaryByDocumentType, c.summaryByBreakdown,
                        c.breakdownPerTransaction};
  for (int i = 0; i < m_switches.size(); ++i) {
    // setChecked() would emit toggled and call the option's setter from within the refresh,
    // feeding the state its own value back. The blocker lasts for one turn of the loop.
    const QSignalBlocker block(m_switches[i]);
    m_switches[i]->setChecked(flags[i]);
  }

  // The preview's rows.
  widgets::detachLayoutItems(m_previewRows);
  const auto& theme = AppTheme::current(this);
  const QColor positive = theme::legibleOn(QColor::fromRgb(theme::kConfirmColor), theme);
  const QColor negative = theme.scheme.error;
  const auto& tt = AppTheme::textTheme();
  const FinancialReportState::Preview p = m_state->preview();
  auto addRow = [&](const QString& label, const QString& value, const QColor& colour, bool bold, const QString& name) {
    auto* row = new QHBoxLayout;
    row->addWidget(widgets::themedLabel(label, bold ? tt.bodyLarge.withWeight(700) : tt.bodyMedium, m_previewHost), 1);
    // A long total takes a smaller size before it is cut: the panel is narrow at the window's
    // smallest size.
    auto* v = widgets::themedFigure(value, bold ? tt.bodyLarge.withWeight(700) : tt.bodyMedium.withWeight(600),
                                    m_previewHost, colour, 11);
    v->setObjectName(name);
    row->addWidget(v);
    m_previewRows->addLayout(row);
  };
  addRow(u"Transações"_s, QString::number(p.count), QColor(), false, u"previewCount"_s);
  addRow(u"Receitas"_s, money::formatMoney(p.income), positive, false, u"previewIncome"_s);
  addRow(u"Despesas"_s, money::formatMoney(p.expense), negative, false, u"previewExpense"_s);
  // The row needs both the user's option and a preview that has such a balance to show. The same
  // flag turns the last row's label from "Saldo" into "Saldo Final", so the label changes only
  // when the earlier balance is visible above it.
  const bool previous = c.includePreviousBalance && p.showsPreviousBalance();
  if (previous) {
    m_previewRows->addWidget(widgets::themedDivider(m_previewHost));
    addRow(u"Saldo anterior"_s, money::formatMoney(p.previousBalance), p.previousBalance >= 0 ? positive : negative,
           false, u"previewPrevious"_s);
  }
  m_previewRows->addWidget(widgets::themedDivider(m_previewHost));
  const qint64 balance = p.balance(c.includePreviousBalance);
  // A balance of exactly zero takes the positive colour.
  addRow(previous ? u"Saldo Final"_s : u"Saldo"_s, money::formatMoney(balance), balance >= 0 ? positive : negative,
         true, u"previewBalance"_s);
  // A count of zero is reported only when no load is under way; before that it may just mean the
  // transactions have not arrived.
  if (p.count == 0 && !m_state->loading() && !m_state->periodLoading()) {
    auto* warning = widgets::themedLabel(u"Nenhuma transação encontrada com os filtros atuais."_s, tt.bodySmall,
                                         m_previewHost, negative);
    warning->setObjectName(u"previewEmpty"_s);
    warning->setWordWrap(true);
    m_previewRows->addWidget(warning);
  }
  m_generate->setText(m_state->generating() ? u"Gerando PDF..."_s : u"Gerar Relatório PDF"_s);
  m_generate->setBusy(m_state->generating());
  m_generate->setEnabled(m_state->canGenerate());
}

// The base class handles the event first. Palette and style changes are the only ones that matter
// here; the rest return early, which keeps frequent events from rebuilding the preview.
void FinancialReportScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange) return;
  // Colours set on labels do not follow the palette: take the theme's roles again.
  const auto& theme = AppTheme::current(this);
  for (const auto& [label, secondary] : m_cardTitles)
    if (label)
      widgets::setTextColour(label, cardTitleColour(theme, secondary));
  // Such an event can arrive while the constructor is still running. m_generate is the last widget
  // created among those refresh() uses, so once it is set the others exist too. The refresh
  // rebuilds the preview rows, whose colours were taken from the former theme.
  if (m_generate) refresh();
}

void FinancialReportScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyWidth();
}

// Runs on every resize but acts only when the screen crosses kNarrowWidth. The same widgets serve
// both arrangements, so choices, connections and the scroll area survive the switch.
void FinancialReportScreen::applyWidth() {
  const bool narrow = width() < kNarrowWidth;
  // The preview column's minimum width marks whether an arrangement was ever applied: it is 0 at
  // first, then 1 when narrow or 280 when wide. The first call therefore goes through even if
  // m_narrow already matches.
  if (narrow == m_narrow && m_previewColumn->minimumWidth() > 0) return;
  m_narrow = narrow;
  if (narrow) {
    // The preview first, the button on a bar at the bottom edge.
    m_columns->setDirection(QBoxLayout::BottomToTop);
    // Both limits must be set to undo the fixed 280 of the wide arrangement. The minimum is 1 and
    // not 0 so that the early return above recognises the narrow one as applied.
    m_previewColumn->setMinimumWidth(1);
    m_previewColumn->setMaximumWidth(QWIDGETSIZE_MAX);
    // Adding the button to this layout also moves it to a new parent, out of the scrolling
    // content, so it stays in view while the page scrolls.
    m_bottomBar->layout()->addWidget(m_generate);
    m_bottomBar->show();
  } else {
    m_columns->setDirection(QBoxLayout::LeftToRight);
    // Sets the minimum and maximum together, so the left column takes the width that remains.
    m_previewColumn->setFixedWidth(280);
    m_previewColumnLayout->insertWidget(1, m_generate);
    m_bottomBar->hide();
  }
}

// The lambda captures nothing and gets the screen as a parameter: parameters are copied into the
// coroutine's frame, while captures would vanish with the temporary lambda at the end of the
// statement. The QPointer turns null if the screen is deleted while the dialog is open.
void FinancialReportScreen::pickStart() {
  [](QPointer<FinancialReportScreen> self) -> QCoro::Task<void> {
    const QString help = u"Data de início"_s;
    const QDate first = ReportPeriod::firstPickable(), last = ReportPeriod::lastPickable();
    const QDate initial = self->m_state->period().startPickerInitial();
    const auto picked = co_await pickDay(self, help, first, last, initial);
    // The screen is tested first, because it may have been closed during the wait; an empty pick
    // means the period stays as it is.
    if (self && picked) self->m_state->period().setPeriodStart(*picked);
  }(this);
}

void FinancialReportScreen::pickEnd() {
  [](QPointer<FinancialReportScreen> self) -> QCoro::Task<void> {
    const QString help = u"Data de fim"_s;
    // The end cannot be picked before the current start: with a period starting on 10/03/2025 the
    // first selectable day is 10/03/2025. The bound keeps that limit inside the pickable days when
    // the start lies beyond them.
    const QDate first =
        qBound(ReportPeriod::firstPickable(), self->m_state->period().periodStart(), ReportPeriod::lastPickable());
    const QDate last = ReportPeriod::lastPickable();
    const QDate initial = self->m_state->period().endPickerInitial();
    const auto picked = co_await pickDay(self, help, first, last, initial);
    if (self && picked) self->m_state->period().setPeriodEnd(*picked);
  }(this);
}

// Both ends are set in one setPeriod() call, unlike the two pickers above, so the period does not
// pass through a mix of the old and the new range.
void FinancialReportScreen::pickRange() {
  [](QPointer<FinancialReportScreen> self) -> QCoro::Task<void> {
    const PeriodRangeSelection initial = self->m_state->period().rangePickerInitial();
    const QDate first = ReportPeriod::firstPickable(), last = ReportPeriod::lastPickable();
    const auto picked = co_await pickPeriodRange(self, initial, first, last);
    if (self && picked) self->m_state->period().setPeriod(picked->first, picked->second);
  }(this);
}

// Opens with the current selection ticked and replaces it as a whole on "Aplicar". The list is a
// copy, so the rows do not depend on the state's data while the dialog is open. Without clients
// there is nothing to choose and no dialog appears.
void FinancialReportScreen::showClientPicker() {
  const QList<report::NamedRecord> clients = m_state->data().clients;
  if (clients.isEmpty()) return;
  auto* dialog = new widgets::AppDialog(u"Selecionar Clientes"_s);
  dialog->setObjectName(u"reportClientPicker"_s);
  dialog->setPreferredWidth(400);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* search = new QLineEdit(body);
  search->setObjectName(u"reportClientSearch"_s);
  search->setPlaceholderText(u"Buscar cliente…"_s);
  column->addWidget(search);
  auto* tools = new QHBoxLayout;
  auto* all = new AppButton(u"Todos"_s, AppButton::Variant::Text, body);
  auto* none = new AppButton(u"Nenhum"_s, AppButton::Variant::Text, body);
  auto* counter = new QLabel(body);
  counter->setObjectName(u"reportClientCounter"_s);
  tools->addWidget(all);
  tools->addWidget(none);
  tools->addStretch(1);
  tools->addWidget(counter);
  column->addLayout(tools);
  QListWidget* list = checkList(clients, m_state->choices().selectedClientIds(), 320);
  list->setObjectName(u"reportClientList"_s);
  column->addWidget(list);
  auto count = [list, counter] { counter->setText(QString::number(checkedIds(list).size()) + u" selecionado(s)"_s); };
  count();
  // Connected after the rows were filled and counted once by hand, so building the list does not
  // trigger it. From then on single ticks and the two buttons update the number alike.
  connect(list, &QListWidget::itemChanged, counter, count);
  // "Todos" takes every client, also those the search hides.
  connect(all, &QAbstractButton::clicked, list, [list] { setAllChecked(list, true); });
  connect(none, &QAbstractButton::clicked, list, [list] { setAllChecked(list, false); });
  // Rows are hidden, not removed, so their ticks are kept and still count when the choice is
  // applied.
  connect(search, &QLineEdit::textChanged, list, [list](const QString& query) {
    for (int i = 0; i < list->count(); ++i)
      list->item(i)->setHidden(!SearchNormalization::matchesSearch(list->item(i)->text(), query));
  });
  dialog->setBody(body);
  dialog->addAction(u"Cancelar"_s, 0);
  dialog->addAction(u"Aplicar"_s, kApply, true);
  QPointer<FinancialReportScreen> self(this);
  // The list is the connection's context, so the handler cannot run once the list is gone. The
  // guarded pointer covers the other side, a screen deleted before the dialog finishes.
  connect(dialog, &widgets::AppDialog::finished, list, [self, list](int result) {
    if (self && result == kApply) self->m_state->choices().setSelectedClients(checkedIds(list));
  });
  widgets::ModalHost::open(this, dialog, false);
  search->setFocus();
}

// The index comes from the button made in rebuildDynamicFilters(). It is checked against the
// current data because a load may have changed the number of fields since then.
void FinancialReportScreen::showRelFieldPicker(int index) {
  if (index < 0 || index >= m_state->data().relFields.size()) return;
  const report::RelField field = m_state->data().relFields[index];
  auto* dialog = new widgets::AppDialog(field.name);
  dialog->setObjectName(u"reportRelPicker"_s);
  dialog->setPreferredWidth(380);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* tools = new QHBoxLayout;
  auto* all = new AppButton(u"Todos"_s, AppButton::Variant::Text, body);
  auto* none = new AppButton(u"Nenhum"_s, AppButton::Variant::Text, body);
  tools->addWidget(all);
  tools->addWidget(none);
  tools->addStretch(1);
  column->addLayout(tools);
  // The selection is kept as a list, in order; it becomes a set only for the lookup while the rows
  // are ticked.
  QListWidget* list = checkList(field.options, QSet<qint64>(field.selected.cbegin(), field.selected.cend()), 280);
  list->setObjectName(u"reportRelList"_s);
  column->addWidget(list);
  connect(all, &QAbstractButton::clicked, list, [list] { setAllChecked(list, true); });
  connect(none, &QAbstractButton::clicked, list, [list] { setAllChecked(list, false); });
  dialog->setBody(body);
  dialog->addAction(u"Cancelar"_s, 0);
  dialog->addAction(u"Aplicar"_s, kApply, true);
  QPointer<FinancialReportScreen> self(this);
  // Unlike the client picker, this does not use checkedIds(), whose set would lose the order of
  // the rows. With options A, B and C, ticking C and then A stores A, C.
  connect(dialog, &widgets::AppDialog::finished, list, [self, list, index](int result) {
    if (!self || result != kApply) return;
    // The options' order, so the selection reads as the list does.
    QList<qint64> chosen;
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->checkState() == Qt::Checked) chosen << list->item(i)->data(Qt::UserRole).toLongLong();
    self->m_state->setRelFieldSelection(index, chosen);
  });
  widgets::ModalHost::open(this, dialog, false);
}

}  // namespace brivanta::screens
