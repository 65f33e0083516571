/*
 * Keeps the data behind the yearly and monthly tabs and announces each change by signal. loadData
 * takes the year from the FinanceStore when it is held there, or else collects seven backend reads
 * and applies them in one go; loadMonth adds a single month to m_months. recomputeMonth then
 * derives the selected month's rows and figures from m_months. Each loadData raises m_generation,
 * and a coroutine resuming with an older number drops its result. The constructor starts no load,
 * so setStore can come first.
 */
#include "screens/annual_summary/annual_summary_state.h"

#include <QDate>
#include <QPointer>

#include <numeric>

#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/backend/load_status.h"
#include "services/finance/finance_store.h"
#include "services/finance/financial_category_service.h"
#include "services/finance/finance_service.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "utils/money.h"
#include "utils/number_input.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

namespace summary {

AnnualSummary emptySummary(int year) {
  AnnualSummary s;
  s.year = year;
  return s;
}

// Income of 9,720,000 cents against a goal of 8,100,000 gives 1.2, which goalExceeded reports as
// passed. The test on the goal also keeps a zero out of the division.
double goalRatio(qint64 incomeCents, qint64 goalCents) {
  return goalCents > 0 ? double(incomeCents) / double(goalCents) : 0.0;
}

std::optional<qint64> parseGoal(const QString& text) {
  return numbers::readTypedUnits(numbers::Kind::Money, text, std::nullopt);
}

// The remainder is padded to two digits: 8100050 becomes "81000,50" and 5 becomes "0,05".
QString goalStartText(qint64 cents) {
  return u"%1,%2"_s.arg(cents / 100).arg(qAbs(cents % 100), 2, 10, QLatin1Char('0'));
}

QString monthName(int month) {
  static const QStringList names{u"Janeiro"_s, u"Fevereiro"_s, u"Março"_s,    u"Abril"_s,
                                 u"Maio"_s,    u"Junho"_s,     u"Julho"_s,    u"Agosto"_s,
                                 u"Setembro"_s, u"Outubro"_s,  u"Novembro"_s, u"Dezembro"_s};
  // Months count from 1 and the list from 0; value() gives an empty string for a month outside 1
  // to 12.
  return names.value(month - 1);
}

QString topTitle(const TransactionRow& t) {
  if (t.clientName) return *t.clientName;
  if (t.description) return *t.description;
  return u"Sem descrição"_s;
}

// The description joins the detail only when the client name has already taken the title, so the
// two lines of a movement do not show it twice. An unpaid row has no payment date and shows its
// due date.
QString topDetail(const TransactionRow& t) {
  QStringList parts;
  parts << (t.paymentDate ? *t.paymentDate : t.dueDate).toString(u"dd/MM/yy"_s);
  if (t.clientName && t.description && !t.description->isEmpty()) parts << *t.description;
  if (t.paymentMethod) parts << *t.paymentMethod;
  if (t.fromAccount) parts << t.fromAccount->name;
  if (t.installmentInfo) parts << *t.installmentInfo;
  return parts.join(u" · "_s);
}

}  // namespace summary

// m_year is declared ahead of m_summary in the class, so it already has its value when
// emptySummary reads it.
AnnualSummaryState::AnnualSummaryState(AppServices* services, QString workspaceId, QObject* parent)
    : QObject(parent),
      m_financial(AppServices::create<FinanceService>(services)),
      m_categoryService(AppServices::create<FinancialCategoryService>(services)),
      m_status(new LoadStatus(u"o resumo"_s, this)),
      m_workspaceId(std::move(workspaceId)),
      m_year(QDate::currentDate().year()),
      m_month(QDate::currentDate().month()),
      m_summary(summary::emptySummary(m_year)),
      m_goal(FinanceService::kDefaultRevenueGoalCents) {
  // Another member's launches, accounts, categories and revenue goal show in the open summary.
  new RealtimeRefreshMixin(this,
                           {DataKind::Transactions, DataKind::Accounts, DataKind::FinanceCategories, DataKind::FinanceSettings},
                           [self = QPointer<AnnualSummaryState>(this)]() -> QCoro::Task<void> {
                             // The refresh may arrive after this object is gone, hence the
                             // QPointer. It loads quietly, so no loading state replaces the
                             // figures on screen.
                             if (self) co_await self->loadData(true);
                           });
  connect(m_status, &LoadStatus::retryRequested, this, [this] { loadData(); });
}

AnnualSummaryState::~AnnualSummaryState() = default;

void AnnualSummaryState::setStore(FinanceStore* store) { m_store = store; }

QList<CategoryRow> AnnualSummaryState::categoriesOfType(const QString& type) const {
  QList<CategoryRow> out;
  for (const CategoryRow& c : m_categories)
    if (c.type == type) out.append(c);
  return out;
}

// March 2025 gets the key 2025 * 12 + 2 = 24302. December 2025 (24311) and January 2026 (24312)
// are neighbours, so key arithmetic works across a year end. The lists hold positions in the given
// ledger and are valid only for that list.
QHash<int, QList<int>> AnnualSummaryState::indexByMonth(const QList<TransactionRow>& transactions) {
  QHash<int, QList<int>> index;
  for (int i = 0; i < transactions.size(); ++i) {
    const QDate d = transactions[i].effectiveDate();
    index[d.year() * 12 + d.month() - 1].append(i);
  }
  return index;
}

// Must run after any change to m_month, m_year, m_months or m_monthsYear. A month that is not held
// yields no rows and zero figures, so rows of another month are not left under the new label.
void AnnualSummaryState::recomputeMonth() {
  m_transactions = hasMonth() ? m_months.value(m_month) : QList<TransactionRow>();
  QList<int> all(m_transactions.size());
  std::iota(all.begin(), all.end(), 0);
  m_monthFigures = summary::computeMonthFigures(m_transactions, all);
}

void AnnualSummaryState::setTab(int tab) {
  if (tab == m_tab) return;
  m_tab = tab;
  emit tabChanged();
}

void AnnualSummaryState::showMonth() {
  // A month of the loaded year not read yet shows once read, label and figures together.
  if (m_monthsYear == m_year && !hasMonth() && !m_loading) {
    loadMonth();
    return;
  }
  // Also reached while a load is running or another year is selected; a month not held then shows
  // empty until a load brings it.
  recomputeMonth();
  emit monthChanged();
}

void AnnualSummaryState::setMonth(int month, int year) {
  m_month = month;
  m_year = year;
  showMonth();
}

// m_monthsYear still names the year last read, so recomputeMonth empties the month unless the move
// returns to that year. The first signal updates the label before the reads finish.
void AnnualSummaryState::changeYear(int delta) {
  m_year += delta;
  recomputeMonth();
  emit changed();
  loadData();
}

void AnnualSummaryState::changeMonth(int delta) {
  // Counting from day 1 lets QDate carry the year: December 2025 plus 1 gives January 2026.
  const QDate moved = QDate(m_year, m_month, 1).addMonths(delta);
  const bool yearChanged = moved.year() != m_year;
  m_month = moved.month();
  m_year = moved.year();
  if (!yearChanged) {
    showMonth();
    return;
  }
  recomputeMonth();
  emit monthChanged();
  loadData();
}

QCoro::Task<void> AnnualSummaryState::loadMonth() {
  // The object may be destroyed while the read is pending. The guard and the local copies are what
  // the coroutine may use after the await until self is checked; the shared pointer keeps the
  // service alive.
  QPointer<AnnualSummaryState> self(this);
  const auto financial = m_financial;
  const int generation = m_generation, year = m_year, month = m_month;
  const QString ws = m_workspaceId;
  // A second request for a month already being read ends here; the first one announces the month
  // if it is still selected.
  if (m_monthReads.contains(month)) co_return;
  m_monthReads.insert(month);
  const bool keeps = m_store && m_store->keeps(ws);
  // Taken before the read and handed over with the rows, so it marks when the read began, not when
  // it ended.
  const quint64 epoch = keeps ? m_store->epoch() : 0;
  QList<TransactionRow> rows;
  std::optional<AppError> failure;
  try {
    rows = co_await financial->getMonthTransactions(ws, year, month, false);
  } catch (const AppError& e) {
    // Held until the staleness check below, so an outdated read reports no error.
    failure = e;
  }
  // A newer load reads its own month and forgets these reads.
  if (!self || generation != m_generation || m_monthsYear != year) co_return;
  // Removed on failure as well, or the month could not be asked for again before the next
  // loadData.
  m_monthReads.remove(month);
  if (failure) {
    // The month shown before stays, marked as not current.
    m_status->failed(*failure);
    emit loadFailed(u"Erro ao carregar dados: "_s + failure->message());
    co_return;
  }
  m_months.insert(month, rows);
  // m_months has its copy by now, so the rows can be moved. The store is tested again because it
  // may have gone during the await.
  if (keeps && m_store) m_store->putYearMonth(ws, year, month, std::move(rows), epoch);
  // When the selection has moved on, the rows are kept for later without a signal.
  if (year == m_year && month == m_month) {
    recomputeMonth();
    emit monthChanged();
  }
}

QCoro::Task<void> AnnualSummaryState::loadData(bool quietly) {
  QPointer<AnnualSummaryState> self(this);
  const auto financial = m_financial;
  const auto categories = m_categoryService;
  // From here on, earlier loads and month reads find a different number and return without
  // applying anything. Clearing their entries lets loadMonth ask for the same months again.
  const int generation = ++m_generation;
  m_monthReads.clear();
  const QString ws = m_workspaceId;
  m_status->asking(QString::number(m_year));
  const bool keeps = m_store && m_store->keeps(ws);
  if (keeps) {
    // The store drops a year at any change of the ledger up to its end: what it holds is current.
    if (std::optional<FinanceStore::Year> kept = m_store->year(ws, m_year)) {
      // A superseded load returns without resetting this flag, so the newest one has to.
      m_loading = false;
      m_summary = std::move(kept->summary);
      m_goal = kept->goal;
      m_months = std::move(kept->months);
      m_monthsYear = m_year;
      m_categories = std::move(kept->categories);
      m_subcategories = std::move(kept->subcategories);
      recomputeMonth();
      m_status->succeeded();
      emit changed();
      if (!hasMonth()) loadMonth();
      co_return;
    }
  }
  const quint64 epoch = keeps ? m_store->epoch() : 0;
  if (!quietly) {
    m_loading = true;
    emit changed();
  }
  // The reads go out together and are awaited together: the year's figures and its top
  // movements are computed by the backend, and only the selected month's rows (the monthly
  // tab) are read.
  const int year = m_year, month = m_month;
  auto accountsRead = financial->getAccounts(ws);
  auto figuresRead = financial->getYearFigures(ws, year);
  auto topRead = financial->getTopMovements(ws, year);
  auto monthRead = financial->getMonthTransactions(ws, year, month, false);
  auto goalRead = financial->getAnnualRevenueGoal(ws);
  auto categoriesRead = categories->getCategories(ws);
  auto subcategoriesRead = categories->getSubcategories(ws);
  std::optional<AppError> failure;
  QList<AccountRow> accounts;
  FinanceService::YearFigures figures;
  QList<TransactionRow> top, monthRows;
  qint64 goal = FinanceService::kDefaultRevenueGoalCents;
  QList<CategoryRow> categoryRows;
  QList<SubcategoryRow> subcategoryRows;
  // Only the first failure is kept and reported. Each read has its own try, so one error does not
  // stop the remaining ones from being awaited.
  auto note = [&failure](const AppError& e) {
    if (!failure) failure = e;
  };
  try { accounts = co_await std::move(accountsRead); } catch (const AppError& e) { note(e); }
  try { figures = co_await std::move(figuresRead); } catch (const AppError& e) { note(e); }
  try { top = co_await std::move(topRead); } catch (const AppError& e) { note(e); }
  try { monthRows = co_await std::move(monthRead); } catch (const AppError& e) { note(e); }
  try { goal = co_await std::move(goalRead); } catch (const AppError& e) { note(e); }
  try { categoryRows = co_await std::move(categoriesRead); } catch (const AppError& e) { note(e); }
  try { subcategoryRows = co_await std::move(subcategoriesRead); } catch (const AppError& e) { note(e); }
  if (!self || generation != m_generation) co_return;
  // The top movements come without their accounts, which they name.
  if (!failure) top = co_await financial->withAccounts(std::move(top), accounts);
  // withAccounts was another suspension, so the object and the generation are checked once more.
  if (!self || generation != m_generation) co_return;
  m_loading = false;
  // The figures of the last successful load stay in place; the status marks them as not current.
  if (failure) {
    m_status->failed(*failure);
    recomputeMonth();
    emit changed();
    emit loadFailed(u"Erro ao carregar dados: "_s + failure->message());
    co_return;
  }
  // A newer load starts when the year moves, so these figures are of the year shown.
  m_summary = std::move(figures.summary);
  // Both calls write into m_summary and so must follow the move above, which replaces it whole.
  FinanceService::setAccountBalances(m_summary, accounts, figures.accountBalances);
  FinanceService::topMovements(m_summary, top);
  m_goal = goal;
  // Months read earlier are dropped because they may predate this load. hasMonth relies on
  // m_months and m_monthsYear changing together.
  m_months.clear();
  m_months.insert(month, std::move(monthRows));
  m_monthsYear = year;
  m_categories = std::move(categoryRows);
  m_subcategories = std::move(subcategoryRows);
  if (keeps && m_store) {
    m_store->putAccounts(ws, accounts, epoch);
    m_store->putYear(ws, year, FinanceStore::Year{m_summary, m_months, m_goal, m_categories, m_subcategories},
                     epoch);
  }
  recomputeMonth();
  m_status->succeeded();
  emit changed();
  // The month moved while the year was read.
  if (!hasMonth()) loadMonth();
}

// m_goal is not touched here; it changes only through the reload. On failure the loading flag is
// taken back before the exception goes on to the caller.
QCoro::Task<void> AnnualSummaryState::saveGoal(qint64 cents) {
  QPointer<AnnualSummaryState> self(this);
  const auto financial = m_financial;
  m_loading = true;
  emit changed();
  try {
    co_await financial->updateAnnualRevenueGoal(m_workspaceId, cents);
  } catch (...) {
    if (self) {
      m_loading = false;
      emit changed();
    }
    throw;
  }
  if (self) co_await loadData();
}

}  // namespace brivanta::screens
