/*
 * Holds the logic behind the financial report: the chosen period, the filter choices, the loaded
 * rows, the preview sums and the PDF run. A change of choice emits changed(), while a change of
 * period also starts a read when the rows held do not cover it. Reads are coroutines, so after a
 * suspension the code checks that the state still exists, and loads also compare a sequence number
 * to drop results that a later read has replaced. preview() and generatePdf() both start from
 * reportConfig(), which joins the choices, the period and the source-document filter.
 */
#include "screens/financial_report/financial_report_state.h"

#include <QDebug>

#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/finance/finance_store.h"
#include "services/finance/financial_report_pdf_service.h"
#include "utils/money.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

QDate firstOfMonth(const QDate& d) { return QDate(d.year(), d.month(), 1); }
QDate lastOfMonth(const QDate& d) { return QDate(d.year(), d.month(), d.daysInMonth()); }
// Dates outside the range move to its nearest edge: 2019-12-31 becomes 2020-01-01.
QDate clampPickable(const QDate& d) { return qBound(ReportPeriod::firstPickable(), d, ReportPeriod::lastPickable()); }

}  // namespace

// The selection starts complete, with an end before the start raised to the start, so the first
// click begins a new range.
PeriodRangeSelection::PeriodRangeSelection(const QDate& start, const QDate& end)
    : m_start(start), m_end(end < start ? start : end) {}

// From 3 to 10 March, a click on the 12th makes it the start and clears the end. A click on the
// 20th then gives 12 to 20, while a click on the 5th would restart there and still await the end.
// Clicking the start again gives a one-day range.
void PeriodRangeSelection::click(const QDate& day) {
  if (!day.isValid()) return;
  if (m_end || day < m_start) {
    m_start = day;
    m_end.reset();
  } else {
    m_end = day;
  }
}

// The callback is not run here, so building the owner starts no read and emits nothing.
ReportPeriod::ReportPeriod(const QDate& today, std::function<void()> moved)
    : m_moved(std::move(moved)), m_periodStart(firstOfMonth(today)), m_periodEnd(lastOfMonth(today)) {}

// Counts from the month of the start and drops a custom range: 15 March to 10 May with step 1
// becomes 1 to 30 April.
void ReportPeriod::setMonth(int step) {
  const QDate moved = firstOfMonth(m_periodStart).addMonths(step);
  m_periodStart = moved;
  m_periodEnd = lastOfMonth(moved);
  m_moved();
}

// A start past the end takes the end along, which keeps the start from ever falling after it. An
// invalid date changes nothing and runs no callback.
void ReportPeriod::setPeriodStart(const QDate& date) {
  if (!date.isValid()) return;
  m_periodStart = date;
  if (m_periodEnd < date) m_periodEnd = date;
  m_moved();
}

// Here the start stays fixed: with a start of 10 May, choosing 3 May gives the single day 10 May.
void ReportPeriod::setPeriodEnd(const QDate& date) {
  if (!date.isValid()) return;
  m_periodEnd = date < m_periodStart ? m_periodStart : date;
  m_moved();
}

QDate ReportPeriod::startPickerInitial() const { return clampPickable(m_periodStart); }
QDate ReportPeriod::endPickerInitial() const {
  return clampPickable(m_periodEnd < m_periodStart ? m_periodStart : m_periodEnd);
}

PeriodRangeSelection ReportPeriod::rangePickerInitial() const {
  return PeriodRangeSelection(startPickerInitial(), endPickerInitial());
}

// Accepts the ends in either order and moves both before the one callback, so a listener does not
// see a half-moved period.
void ReportPeriod::setPeriod(const QDate& start, const QDate& end) {
  if (!start.isValid() || !end.isValid()) return;
  m_periodStart = qMin(start, end);
  m_periodEnd = qMax(start, end);
  m_moved();
}

ReportChoices::ReportChoices(QString companyName, std::optional<QString> companyLogoUrl, std::function<void()> changed)
    : m_changed(std::move(changed)) {
  m_config.companyName = std::move(companyName);
  m_config.companyLogoUrl = std::move(companyLogoUrl);
}

// QSet::remove tells whether the value was present, so a failed removal means it has to be
// inserted.
void ReportChoices::toggleType(TransactionType type) {
  if (!m_config.transactionTypes.remove(type)) m_config.transactionTypes.insert(type);
  m_changed();
}
// Like the other setters here, this runs the callback even when the value stays the same. A
// control updated from changed() must not call back in, or the two would loop.
void ReportChoices::setIncludePaid(bool on) {
  m_config.includePaid = on;
  m_changed();
}
void ReportChoices::setIncludePending(bool on) {
  m_config.includePending = on;
  m_changed();
}
void ReportChoices::toggleDocumentType(const QString& name) {
  if (!m_config.documentTypes.remove(name)) m_config.documentTypes.insert(name);
  m_changed();
}
void ReportChoices::setSelectedClients(const QSet<qint64>& ids) {
  m_config.clientIds = ids;
  m_changed();
}
void ReportChoices::setIncludePreviousBalance(bool on) {
  m_config.includePreviousBalance = on;
  m_changed();
}
void ReportChoices::setSummaryByDocumentType(bool on) {
  m_config.summaryByDocumentType = on;
  m_changed();
}
void ReportChoices::setSummaryByBreakdown(bool on) {
  m_config.summaryByBreakdown = on;
  m_changed();
}
void ReportChoices::setBreakdownPerTransaction(bool on) {
  m_config.breakdownPerTransaction = on;
  m_changed();
}

FinancialReportState::FinancialReportState(QString workspaceId, QString companyName,
                                           std::optional<QString> companyLogoUrl, AppServices* services, QDate today,
                                           QObject* parent)
    : QObject(parent),
      m_workspaceId(std::move(workspaceId)),
      m_services(services),
      m_dataService(AppServices::create<FinancialReportDataService>(services)),
      m_pdf(std::make_unique<FinancialReportPdfService>()),
      m_period(today, [this] { periodChanged(); }),
      m_choices(std::move(companyName), std::move(companyLogoUrl), [this] { emit changed(); }) {
  // Another member's launches, accounts, categories and clients show in the open preview.
  new RealtimeRefreshMixin(this,
                           {DataKind::Transactions, DataKind::Accounts, DataKind::FinanceCategories, DataKind::Records},
                           [self = QPointer<FinancialReportState>(this)]() -> QCoro::Task<void> {
                             // self is read only before the first suspension, because a lambda's
                             // captures live in the closure and not in the coroutine's frame.
                             if (self) co_await self->loadData(true);
                           });
}

// Defined here because the header only forward-declares FinancialReportPdfService, and unique_ptr
// needs the full type to delete it.
FinancialReportState::~FinancialReportState() = default;

void FinancialReportState::setStore(FinanceStore* store) { m_store = store; }

QCoro::Task<void> FinancialReportState::loadData(bool quietly) {
  const int sequence = ++m_loadSequence;
  ++m_periodSequence;  // a period read still running gives way to this one
  QPointer<FinancialReportState> self(this);
  if (!quietly) {
    m_loading = true;
    emit changed();
  }
  bool keptChoices = false;
  try {
    // Held here, so that a load still running when this state goes finishes on a live service.
    const std::shared_ptr<FinancialReportDataService> service = m_dataService;
    const bool keeps = m_store && m_store->keeps(m_workspaceId);
    const QDate from = m_period.periodStart(), to = m_period.periodEnd();
    std::optional<report::ReportData> kept;
    if (keeps) kept = m_store->report(m_workspaceId, from, to);
    // Taken before the read starts, so putReport gets the epoch at which the rows were requested
    // and not the one at which they arrived.
    const quint64 epoch = keeps ? m_store->epoch() : 0;
    report::ReportData data;
    if (kept) data = std::move(*kept);
    else data = co_await service->load(m_workspaceId, from, to);
    // self is tested first because m_loadSequence is a member. A load that was overtaken leaves
    // without touching m_loading, which the later load clears.
    if (!self || sequence != m_loadSequence) co_return;
    // Stored before the old clients and selections are merged in below, so the store receives what
    // the service returned. m_store is tested again because it may have gone during the read.
    if (keeps && !kept && m_store) m_store->putReport(m_workspaceId, data, epoch);
    // A reload keeps the clients when the new ledger names none.
    if (data.clients.isEmpty()) data.clients = m_data.clients;
    if (quietly) {
      // Fields are matched by id, since their positions may differ after a reload. Only a quiet
      // load carries selections over.
      for (report::RelField& field : data.relFields)
        for (const report::RelField& old : std::as_const(m_data.relFields))
          if (old.fieldId == field.fieldId && !old.selected.isEmpty()) {
            field.selected = old.selected;
            keptChoices = true;
          }
    }
    m_data = std::move(data);
    // A load can succeed in part: the data is already in place, the log gets every problem and the
    // user sees the first.
    if (!m_data.problems.isEmpty()) {
      qWarning().noquote() << "FinancialReportScreen.loadData:" << m_data.problems.join(u"; "_s);
      emit error(u"Erro ao carregar dados: "_s + m_data.problems.first());
    }
  } catch (const AppError& e) {
    if (!self || sequence != m_loadSequence) co_return;
    qWarning().noquote() << "FinancialReportScreen.loadData:" << errorText(e);
    emit error(u"Erro ao carregar dados: "_s + errorText(e));
  }
  if (!self || sequence != m_loadSequence) co_return;
  // Quiet loads clear this too, since one may have overtaken a visible load that then left the
  // flag set.
  m_loading = false;
  // The period moved while the rows were read.
  if (m_data.from.isValid() && !holdsPeriod()) loadPeriod();
  if (keptChoices) {
    // Shows the new figures with the previous filter still in effect; refreshSourceDocFilter emits
    // again once the new one is ready.
    emit changed();
    co_await refreshSourceDocFilter();
    co_return;
  }
  m_sourceDocFilter.reset();  // the fields came back without selections
  emit changed();
}

QCoro::Task<void> FinancialReportState::refreshSourceDocFilter() {
  QPointer<FinancialReportState> self(this);
  try {
    const std::shared_ptr<FinancialReportDataService> service = m_dataService;
    auto filter = co_await service->sourceDocumentFilter(m_data.sources, m_data.relFields);
    if (!self) co_return;
    m_sourceDocFilter = std::move(filter);
    emit changed();
  } catch (const AppError& e) {
    // The previous filter stays in effect; generation computes it again and reports there.
    if (self) qWarning().noquote() << "_refreshSourceDocFilter:" << errorText(e);
  }
}

QCoro::Task<void> FinancialReportState::setRelFieldSelection(int index, QList<qint64> selected) {
  // A reload may have shortened the list since the index was taken, so one out of range is
  // ignored.
  if (index < 0 || index >= m_data.relFields.size()) co_return;
  m_data.relFields[index].selected = std::move(selected);
  emit changed();
  co_await refreshSourceDocFilter();
}

// Containment is enough: rows held for 1 March to 31 May also serve 10 to 20 April without a read.
// With no rows loaded, from is invalid and the answer is false.
bool FinancialReportState::holdsPeriod() const {
  return m_data.from.isValid() && m_period.periodStart() >= m_data.from && m_period.periodEnd() <= m_data.to;
}

void FinancialReportState::periodChanged() {
  emit changed();
  // A full load running reads the period it started with and checks again when it ends.
  if (!m_loading && !holdsPeriod()) loadPeriod();
}

QCoro::Task<void> FinancialReportState::loadPeriod() {
  // Raises only the period counter, while loadData raises both, so a full load cancels period
  // reads but a period read does not cancel a full load.
  const int sequence = ++m_periodSequence;
  QPointer<FinancialReportState> self(this);
  // Copied now because the period may move while the read is suspended.
  const QDate from = m_period.periodStart(), to = m_period.periodEnd();
  report::ReportData period;
  period.documentTypeNames = m_data.documentTypeNames;
  try {
    const std::shared_ptr<FinancialReportDataService> service = m_dataService;
    co_await service->loadPeriod(m_workspaceId, from, to, period);
  } catch (const AppError& e) {
    if (!self || sequence != m_periodSequence) co_return;
    qWarning().noquote() << "FinancialReportScreen.loadData:" << errorText(e);
    emit error(u"Erro ao carregar dados: "_s + errorText(e));
    co_return;
  }
  if (!self || sequence != m_periodSequence || m_loading) co_return;
  // Only the rows, their bounds and the balance before them are replaced, so clients and
  // related-field selections survive. The bounds must change together with the rows, because
  // holdsPeriod() judges coverage by them alone.
  m_data.transactions = std::move(period.transactions);
  m_data.from = period.from;
  m_data.to = period.to;
  m_data.balanceBeforeFrom = period.balanceBeforeFrom;
  emit changed();
  if (!holdsPeriod()) loadPeriod();  // moved again meanwhile
}

report::ReportConfig FinancialReportState::reportConfig() const {
  report::ReportConfig c = m_choices.config();
  c.periodStart = m_period.periodStart();
  c.periodEnd = m_period.periodEnd();
  c.sourceDocumentIds = m_sourceDocFilter;
  return c;
}

FinancialReportState::Preview FinancialReportState::preview() const {
  Preview p;
  // Returns zeros while the rows do not match the period, rather than sums over part of it.
  if (m_loading || !holdsPeriod()) return p;
  const report::ReportConfig c = reportConfig();
  // The rows held start at data().from; what lies before comes summed by the backend.
  if (c.includePreviousBalance) p.previousBalance = m_data.balanceBeforeFrom;
  for (const TransactionRow& t : m_data.transactions) {
    // Rows held from before the period add to the previous balance without passing report::keeps,
    // so the filters do not narrow it. With 10000 cents before the held rows, an entrada of 5000
    // and a saida of 2000 ahead of the start give 13000.
    if (c.includePreviousBalance && t.effectiveDate() < c.periodStart) {
      if (t.type == TransactionType::entrada) p.previousBalance = money::addCents(p.previousBalance, t.amountCents);
      else if (t.type == TransactionType::saida)
        p.previousBalance = money::addCents(p.previousBalance, -t.amountCents);
      continue;
    }
    if (!report::keeps(t, c)) continue;
    // Counts a kept row of any type, even one that adds to neither sum; canGenerate() needs this
    // above zero.
    ++p.count;
    if (t.type == TransactionType::entrada) p.income = money::addCents(p.income, t.amountCents);
    else if (t.type == TransactionType::saida) p.expense = money::addCents(p.expense, t.amountCents);
  }
  return p;
}

QCoro::Task<void> FinancialReportState::generatePdf() {
  if (m_generating) co_return;
  QPointer<FinancialReportState> self(this);
  m_generating = true;
  emit changed();
  try {
    report::ReportConfig config = reportConfig();
    const std::shared_ptr<FinancialReportDataService> service = m_dataService;
    // Computed afresh instead of using m_sourceDocFilter, which may be out of date if its last
    // refresh failed or is still running.
    config.sourceDocumentIds = co_await service->sourceDocumentFilter(m_data.sources, m_data.relFields);
    config.previousBalanceBase = m_data.balanceBeforeFrom;
    if (!self) co_return;
    const QString path = co_await m_pdf->generate(m_data.transactions, config, m_documentsDir);
    if (!self) co_return;
    m_lastWritten = path;
  } catch (const AppError& e) {
    if (!self) co_return;
    qWarning().noquote() << "FinancialReportScreen._generatePdf:" << errorText(e);
    emit error(u"Erro ao gerar PDF: "_s + errorText(e));
  }
  // Reached after a failure too, since the flag blocks further runs until it is cleared.
  // m_lastWritten then still names the previous report.
  m_generating = false;
  emit changed();
}

}  // namespace brivanta
