/*
 * Runs a three-page panel that groups transactions by a document field: a form, a busy page and a
 * list of expandable cards with a PDF footer. Choices and results live in the shared
 * FieldReportState; the widgets pass clicks to it and are redrawn from it, so apart from a few
 * markers of what was last built they hold no report data. Its changed signal leads to refresh(),
 * which picks the page, updates the form and, on the results step, goes on to refreshResults().
 * Both pages must be built before the first refresh(), because it uses their widgets without null
 * checks.
 */
#include "widgets/finance/field_report_modal.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/choice_dropdown.h"
#include "widgets/dialog_host.h"
#include "widgets/finance/field_report_cards.h"
#include "widgets/finance/field_report_state.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/themed_text.h"
#include "widgets/toggles.h"

namespace brivanta::widgets {

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace {

// Day first with a two-digit year, so 5 March 2024 becomes "05/03/24", short enough for the two
// date buttons that share one row.
QString shortDay(const QDate& d) { return d.toString(u"dd/MM/yy"_s); }

// The muted colour is set as a palette role, not as a fixed colour, so the label takes it from
// whatever palette it is shown with.
QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = themedLabel(text, AppTheme::textTheme().labelLarge, parent);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QLabel* infoBox(QWidget* parent) {
  auto* box = new QLabel(parent);
  box->setWordWrap(true);
  box->setMargin(10);
  box->setFrameShape(QFrame::StyledPanel);
  return box;
}

// Fills a note and also decides whether it is seen: an empty text hides the box, so callers clear
// a note by passing QString(). An error colour stays in the box's own WindowText entry afterwards,
// but a later plain note switches the role to PlaceholderText and so does not pick it up.
void setInfo(QLabel* box, const QString& text, bool error, const theme::ThemeData& theme) {
  box->setText(text);
  if (error) {
    QPalette p = box->palette();
    p.setColor(QPalette::WindowText, theme.scheme.error);
    box->setPalette(p);
    box->setForegroundRole(QPalette::WindowText);
  } else {
    // The secondary text role of whatever theme the box is shown in: the first notes are set
    // before the modal joins the themed window.
    box->setForegroundRole(QPalette::PlaceholderText);
  }
  box->setVisible(!text.isEmpty());
}

}  // namespace

// The state is created in the initializer list, ahead of the pages, because buildResults()
// connects signals straight to it. As a child of the modal it is destroyed along with it.
FieldReportModal::FieldReportModal(QList<TransactionRow> transactions, QString companyName,
                                   std::optional<QString> companyLogoUrl, RecordsGateway* records, QWidget* parent)
    : QWidget(parent),
      m_state(new FieldReportState(std::move(transactions), std::move(companyName), std::move(companyLogoUrl), records,
                                   this)) {
  setObjectName(u"FieldReportModal"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  m_stack = new QStackedWidget(this);
  // The order of the addWidget calls matters: refresh() uses the integer value of the state's step
  // as the page index, with the form at 0, the busy page at 1 and the results at 2. A new page or
  // step has to keep the two in line.
  m_stack->addWidget(buildConfig());
  auto* loading = new QWidget(m_stack);
  loading->setMinimumHeight(220);
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addStretch(1);
  loadingColumn->addWidget(new Spinner(loading), 0, Qt::AlignHCenter);
  loadingColumn->addWidget(themedLabel(u"Processando dados…"_s, AppTheme::textTheme().bodyMedium, loading), 0,
                           Qt::AlignHCenter);
  loadingColumn->addStretch(1);
  m_stack->addWidget(loading);
  m_stack->addWidget(buildResults());
  column->addWidget(m_stack);
  connect(m_state, &FieldReportState::changed, this, &FieldReportModal::refresh);
  connect(m_state, &FieldReportState::pdfFailed, this,
          [this](const QString& message) { showThemeErrorSnackBar(this, message); });
  // Draws the starting state once, then starts the loading. The changed signal is connected before
  // initData(), so a change reported while that call is still running also reaches refresh().
  refresh();
  m_state->initData();
}

QWidget* FieldReportModal::buildConfig() {
  const auto& tt = AppTheme::textTheme();
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->addWidget(themedLabel(u"Relatório por Campo"_s, tt.titleMedium.withWeight(700), page));
  auto* hint = themedLabel(u"Agrupe transações pelo valor de um campo do documento vinculado."_s, tt.bodySmall, page);
  hint->setForegroundRole(QPalette::PlaceholderText);
  hint->setWordWrap(true);
  titles->addWidget(hint);
  header->addLayout(titles, 1);
  auto* close = new AppButton(u"Fechar"_s, AppButton::Variant::Text, page);
  close->setObjectName(u"fieldReportClose"_s);
  connect(close, &QAbstractButton::clicked, this, &FieldReportModal::closeRequested);
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);

  column->addWidget(caption(u"Template de documento"_s, page));
  m_typeInfo = infoBox(page);
  m_typeInfo->setObjectName(u"fieldReportTypeInfo"_s);
  column->addWidget(m_typeInfo);
  m_types = new ChoiceDropdown(page);
  m_types->setObjectName(u"fieldReportTypes"_s);
  m_types->setPlaceholderText(u"Selecione um template"_s);
  // The position in the dropdown is passed on as the template's index, so the choices must stay in
  // the order of templates(), which is how refresh() adds them.
  connect(m_types, &ChoiceDropdown::activated, this, [this](int index) { m_state->selectTemplate(index); });
  column->addWidget(m_types);

  column->addWidget(caption(u"Campo para agrupar"_s, page));
  m_fieldInfo = infoBox(page);
  m_fieldInfo->setObjectName(u"fieldReportFieldInfo"_s);
  column->addWidget(m_fieldInfo);
  // The field dropdown is made by refresh() for each chosen type.
  m_fields = new ChoiceDropdown(page);
  column->addWidget(m_fields);

  column->addWidget(caption(u"Período (opcional)"_s, page));
  auto* dates = new QHBoxLayout;
  m_from = new AppButton(u"De"_s, AppButton::Variant::Outlined, page);
  m_from->setObjectName(u"fieldReportFrom"_s);
  m_to = new AppButton(u"Até"_s, AppButton::Variant::Outlined, page);
  m_to->setObjectName(u"fieldReportTo"_s);
  // Both buttons share one picker; the flag says which end of the period it edits and which end
  // limits it.
  connect(m_from, &QAbstractButton::clicked, this, [this] { pickDate(true); });
  connect(m_to, &QAbstractButton::clicked, this, [this] { pickDate(false); });
  dates->addWidget(m_from, 1);
  dates->addWidget(m_to, 1);
  column->addLayout(dates);
  column->addStretch(1);
  m_run = new AppButton(u"Gerar Relatório"_s, AppButton::Variant::Filled, page);
  m_run->setObjectName(u"fieldReportRun"_s);
  connect(m_run, &QAbstractButton::clicked, this, [this] { m_state->run(); });
  column->addWidget(m_run);
  return page;
}

QWidget* FieldReportModal::buildResults() {
  const auto& tt = AppTheme::textTheme();
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  auto* back = new AppButton(u"Voltar"_s, AppButton::Variant::Text, page);
  back->setObjectName(u"fieldReportBack"_s);
  back->setToolTip(u"Voltar"_s);
  connect(back, &QAbstractButton::clicked, m_state, &FieldReportState::back);
  header->addWidget(back);
  auto* titles = new QVBoxLayout;
  m_resultTitle = themedLabel(QString(), tt.titleSmall.withWeight(700), page);
  m_resultSubtitle = themedLabel(QString(), tt.bodySmall, page);
  m_resultSubtitle->setForegroundRole(QPalette::PlaceholderText);
  titles->addWidget(m_resultTitle);
  titles->addWidget(m_resultSubtitle);
  header->addLayout(titles, 1);
  column->addLayout(header);
  m_resultMessage = infoBox(page);
  m_resultMessage->setObjectName(u"fieldReportMessage"_s);
  column->addWidget(m_resultMessage);
  m_cards = new FieldReportCardsView(page);
  m_cards->setObjectName(u"fieldReportGroups"_s);
  // Room for the summary and a card or two; the dialog grows to its height cap before scrolling.
  m_cards->setMinimumHeight(340);
  column->addWidget(m_cards, 1);
  // The divider, the switch and the PDF button sit in one container, so refreshResults() can hide
  // them together when there are no groups.
  m_footer = new QWidget(page);
  auto* footer = new QVBoxLayout(m_footer);
  footer->setContentsMargins(0, 0, 0, 0);
  footer->addWidget(themedDivider(m_footer));
  auto* includeRow = new QHBoxLayout;
  includeRow->addWidget(themedLabel(u"Incluir transações no PDF"_s, tt.bodyMedium, m_footer), 1);
  m_includeTransactions = new Switch(m_footer);
  m_includeTransactions->setObjectName(u"fieldReportInclude"_s);
  m_includeTransactions->setAccessibleName(u"Incluir transações no PDF"_s);
  connect(m_includeTransactions, &QAbstractButton::toggled, m_state, &FieldReportState::setIncludeTransactions);
  includeRow->addWidget(m_includeTransactions);
  footer->addLayout(includeRow);
  m_pdf = new AppButton(u"Gerar PDF"_s, AppButton::Variant::Filled, m_footer);
  m_pdf->setObjectName(u"fieldReportPdf"_s);
  connect(m_pdf, &QAbstractButton::clicked, this, [this] { m_state->generatePdf(); });
  footer->addWidget(m_pdf);
  column->addWidget(m_footer);
  return page;
}

// Brings the form in line with the state and may run after any change, so it must be cheap to
// repeat. The dropdowns are filled only when their source differs from what was last built, while
// notes, visibility and button texts are set again on each call.
void FieldReportModal::refresh() {
  const auto& theme = AppTheme::current(this);
  m_stack->setCurrentIndex(int(m_state->step()));
  // Types: a dropdown once loaded, else a note.
  const auto& types = m_state->templates();
  if (m_builtTypes != types.size()) {
    m_builtTypes = int(types.size());
    for (const CustomEntityRow& t : types) m_types->addChoice(t.name, QString::number(t.id));
  }
  // The first matching case wins: loading, then an error, then an empty list. The error is shown
  // here only on the form step; on the results step refreshResults() shows it in that page's own
  // message box.
  if (m_state->loadingTemplates()) setInfo(m_typeInfo, u"Carregando…"_s, false, theme);
  else if (!m_state->errorText().isEmpty() && m_state->step() == FieldReportState::Step::Config)
    setInfo(m_typeInfo, m_state->errorText(), true, theme);
  else if (types.isEmpty())
    setInfo(m_typeInfo, u"Nenhuma transação com documento vinculado encontrada no Supabase."_s, false, theme);
  else setInfo(m_typeInfo, QString(), false, theme);
  m_types->setVisible(!types.isEmpty());
  if (!m_state->selectedTemplate()) m_types->setCurrentIndex(-1);

  const auto selected = m_state->selectedTemplate();
  const QList<CustomFieldRow> fields = m_state->groupableFields();
  // The field dropdown is rebuilt only when the template id changes, so other refreshes, such as
  // one after a date is picked, keep the chosen field. The marker starts at -2 and "no template"
  // counts as -1, so the first call always differs and replaces the bare placeholder from
  // buildConfig() with a named, connected dropdown.
  if (m_builtFieldsFor != (selected ? selected->id : -1)) {
    m_builtFieldsFor = selected ? selected->id : -1;
    delete m_fields;
    m_fields = new ChoiceDropdown(m_fieldInfo->parentWidget());
    m_fields->setObjectName(u"fieldReportFields"_s);
    m_fields->setPlaceholderText(u"Selecione um campo"_s);
    for (const CustomFieldRow& f : fields)
      m_fields->addChoice(f.name + (f.type == FieldType::selecao ? u"  · Seleção"_s : u"  · Relacionamento"_s),
                          QString::number(f.id));
    m_fields->setCurrentIndex(-1);
    // Unlike the template, the field is passed by its id, read back from the choice's value, so
    // its position in the list does not matter.
    connect(m_fields, &ChoiceDropdown::activated, this,
            [this](int) { m_state->selectField(m_fields->currentValue().toLongLong()); });
    auto* layout = qobject_cast<QVBoxLayout*>(m_fieldInfo->parentWidget()->layout());
    // Puts the new dropdown back in the old one's place; appending it would land it below the run
    // button. In the form's column the note is item 5, after the header, a caption, the type note,
    // the type dropdown and a second caption, so the dropdown goes in at 6.
    layout->insertWidget(layout->indexOf(m_fieldInfo) + 1, m_fields);
  }
  if (!selected) setInfo(m_fieldInfo, u"Selecione um template primeiro."_s, false, theme);
  else if (fields.isEmpty())
    setInfo(m_fieldInfo, u"Este template não possui campos de Seleção ou Relacionamento."_s, true, theme);
  else setInfo(m_fieldInfo, QString(), false, theme);
  m_fields->setVisible(selected && !fields.isEmpty());
  m_from->setText(m_state->dateFrom() ? u"De: "_s + shortDay(*m_state->dateFrom()) : u"De"_s);
  m_to->setText(m_state->dateTo() ? u"Até: "_s + shortDay(*m_state->dateTo()) : u"Até"_s);
  m_run->setEnabled(m_state->canRun());
  if (m_state->step() == FieldReportState::Step::Results) refreshResults();
}

void FieldReportModal::refreshResults() {
  const auto& theme = AppTheme::current(this);
  const auto& r = m_state->result();
  m_resultTitle->setText(m_state->selectedField() ? m_state->selectedField()->name : QString());
  m_resultSubtitle->setText(m_state->selectedTemplate() ? m_state->selectedTemplate()->name : QString());
  const bool failed = !m_state->errorText().isEmpty();
  const bool empty = r.groups.isEmpty();
  // An error takes precedence over the empty notice, and with neither the text is empty and the
  // box hides. Cards are hidden by the lack of groups, not by the error, so a message can stand
  // above a list that is still shown.
  setInfo(m_resultMessage,
          failed  ? m_state->errorText()
          : empty ? u"Nenhuma transação encontrada para este filtro."_s
                  : QString(),
          failed, theme);
  m_cards->setVisible(!empty);
  m_footer->setVisible(!empty);
  // A new run (or coming back to the results) shows fresh cards, all collapsed.
  if (m_shownResult != m_state->resultSerial()) {
    m_shownResult = m_state->resultSerial();
    m_cards->cards()->setResult(r);
  }
  {
    // Signals are blocked while the switch is set from the state; otherwise toggled would call
    // setIncludeTransactions() from inside a refresh. The braces end the block right after, so the
    // user's own clicks still get through.
    const QSignalBlocker block(m_includeTransactions);
    m_includeTransactions->setChecked(m_state->includeTransactions());
  }
  m_pdf->setBusy(m_state->generatingPdf());
  // Disabled while a PDF is being made, so a second click cannot start another one.
  m_pdf->setEnabled(!m_state->generatingPdf());
}

// Each end of the period limits the other, so the range cannot be turned round here; both limits
// are inclusive, which allows a single day. With "Até" at 10/03/24 and no "De", the "De" picker
// runs from 01/01/2000 to 10/03/2024 and, if today is 15/06/24, opens on 10/03/24.
void FieldReportModal::pickDate(bool from) {
  const QDate lower = from ? QDate(2000, 1, 1) : m_state->dateFrom().value_or(QDate(2000, 1, 1));
  const QDate upper = from ? m_state->dateTo().value_or(QDate(2100, 1, 1)) : QDate(2100, 1, 1);
  const std::optional<QDate> current = from ? m_state->dateFrom() : m_state->dateTo();
  auto* dialog = new AppDialog(from ? u"De"_s : u"Até"_s);
  dialog->setObjectName(u"fieldReportDatePicker"_s);
  auto* calendar = new QCalendarWidget;
  calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  calendar->setDateRange(lower, upper);
  // The picker opens inside its range even when today lies outside it.
  calendar->setSelectedDate(qBound(lower, current.value_or(QDate::currentDate()), upper));
  dialog->setBody(calendar);
  // The numbers are the results read by the finished handler below: 0 leaves the date as it is, 1
  // takes the selected day, and 2 passes nullopt, which removes that limit.
  dialog->addAction(u"Limpar"_s, 2);
  dialog->addAction(u"Cancelar"_s, 0);
  dialog->addAction(u"OK"_s, 1, true);
  // The guarded pointer turns null if the state is destroyed while the picker is open, and the
  // handler then does nothing. The calendar is the connection's context object, so the handler
  // cannot run once the calendar it reads is gone.
  QPointer<FieldReportState> state(m_state);
  connect(dialog, &AppDialog::finished, calendar, [state, calendar, from](int result) {
    if (!state || result == 0) return;
    const std::optional<QDate> value = result == 1 ? std::optional<QDate>(calendar->selectedDate()) : std::nullopt;
    if (from) state->setDateFrom(value);
    else state->setDateTo(value);
  });
  ModalHost::open(this, dialog, false);
}

// The modal is made without a parent and placed in the dialog as its body before the dialog is
// opened. Its close button only emits closeRequested, which is tied here to done(0), so the modal
// itself needs no knowledge of the dialog around it.
FieldReportModal* FieldReportModal::open(QWidget* anchor, QList<TransactionRow> transactions, QString companyName,
                                         std::optional<QString> companyLogoUrl, RecordsGateway* records) {
  auto* dialog = new AppDialog(QString());
  dialog->setObjectName(u"fieldReportDialog"_s);
  dialog->setPreferredWidth(520);
  dialog->setMaximumHeight(680);
  auto* modal =
      new FieldReportModal(std::move(transactions), std::move(companyName), std::move(companyLogoUrl), records);
  modal->setMinimumHeight(420);
  dialog->setBody(modal);
  connect(modal, &FieldReportModal::closeRequested, dialog, [dialog] { dialog->done(0); });
  ModalHost::open(anchor, dialog, false);
  return modal;
}

}  // namespace brivanta::widgets
