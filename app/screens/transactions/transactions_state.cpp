#include "screens/transactions/transactions_state.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <tuple>

#include "screens/transactions/transaction_dialog.h"
#include "services/backend/load_status.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "services/finance/financial_category_service.h"
#include "services/finance/finance_service.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "support/search_normalization.h"
#include "utils/money.h"
#include "utils/number_input.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcLedger, "TransactionsScreen")

QString normalized(const std::optional<QString>& text) {
  return text ? SearchNormalization::normalizeForSearch(*text) : QString();
}

}  // namespace

// --- filters -----------------------------------------------------------------------------------

bool LedgerFilters::active() const {
  return !showPaid || !showPending || !accountIds.isEmpty() || paymentMethod || minCents || maxCents;
}

void LedgerFilters::clearDialogFilters() {
  showPaid = showPending = true;
  accountIds.clear();
  paymentMethod.reset();
  minCents.reset();
  maxCents.reset();
}

QString plainAmountText(qint64 cents) {
  const qint64 whole = cents / 100;
  const qint64 part = cents % 100;
  const QString sign = cents < 0 ? u"-"_s : QString();
  return sign + QString::number(qAbs(whole)) + u'.' + QString::number(qAbs(part)).rightJustified(2, u'0');
}

std::optional<qint64> amountBoundFromText(const QString& text) {
  return numbers::readTyped(numbers::Kind::Money, text).units;
}

QString amountBoundText(const std::optional<qint64>& cents) {
  return cents ? numbers::storedText(numbers::Kind::Money, *cents) : QString();
}

QDate paidPickerInitialDate(const QDate& dueDate) {
  if (!dueDate.isValid()) return QDate::currentDate();
  return std::clamp(dueDate, kPickerFirstDate, kPickerLastDate);
}

IndexedRow IndexedRow::of(const TransactionRow& tx) {
  IndexedRow r;
  r.tx = tx;
  r.description = normalized(tx.description);
  r.client = normalized(tx.clientName);
  r.document = normalized(tx.documentNumber);
  r.amountText = plainAmountText(tx.amountCents);
  const QString name = tx.clientName ? *tx.clientName
                       : tx.description ? *tx.description
                                        : u"Sem identificação"_s;
  r.nameKey = name.toLower();
  return r;
}

QList<int> filterRows(const QList<IndexedRow>& rows, const LedgerFilters& f) {
  const QString q = SearchNormalization::normalizeForSearch(f.searchQuery);
  const bool byType = f.tab >= 1 && f.tab <= 3;
  const TransactionType tabType = f.tab == 1   ? TransactionType::entrada
                                    : f.tab == 2 ? TransactionType::saida
                                                 : TransactionType::transferencia;
  QList<int> out;
  out.reserve(rows.size());
  for (int i = 0; i < rows.size(); ++i) {
    const IndexedRow& r = rows.at(i);
    const TransactionRow& t = r.tx;
    if (byType && t.type != tabType) continue;
    if (!f.showPaid && t.isPaid) continue;
    if (!f.showPending && !t.isPaid) continue;
    if (!f.accountIds.isEmpty()) {
      const bool from = t.fromAccountId && f.accountIds.contains(*t.fromAccountId);
      const bool to = t.toAccountId && f.accountIds.contains(*t.toAccountId);
      if (!from && !to) continue;
    }
    // Stored methods vary in spelling ("PIX", "Transferência Bancária"): compare their
    // canonical form so the filter finds every row of the chosen method.
    if (f.paymentMethod && canonicalPaymentMethod(t.paymentMethod) != f.paymentMethod) continue;
    if (f.minCents && t.amountCents < *f.minCents) continue;
    if (f.maxCents && t.amountCents > *f.maxCents) continue;
    if (!q.isEmpty() && !r.description.contains(q) && !r.client.contains(q) && !r.document.contains(q) &&
        !r.amountText.contains(q))
      continue;
    out.append(i);
  }
  auto by = [&rows](auto key) {
    return [&rows, key](int a, int b) { return key(rows.at(a), rows.at(b)); };
  };
  switch (f.sort) {
    case SortOption::dateDesc:
      std::stable_sort(out.begin(), out.end(), by([](const IndexedRow& a, const IndexedRow& b) {
                         return a.tx.effectiveDate() > b.tx.effectiveDate();
                       }));
      break;
    case SortOption::dateAsc:
      std::stable_sort(out.begin(), out.end(), by([](const IndexedRow& a, const IndexedRow& b) {
                         return a.tx.effectiveDate() < b.tx.effectiveDate();
                       }));
      break;
    case SortOption::amountDesc:
      std::stable_sort(out.begin(), out.end(), by([](const IndexedRow& a, const IndexedRow& b) {
                         return a.tx.amountCents > b.tx.amountCents;
                       }));
      break;
    case SortOption::amountAsc:
      std::stable_sort(out.begin(), out.end(), by([](const IndexedRow& a, const IndexedRow& b) {
                         return a.tx.amountCents < b.tx.amountCents;
                       }));
      break;
    case SortOption::nameAsc:
      // Code unit by code unit: no accent folding or collation.
      std::stable_sort(out.begin(), out.end(),
                       by([](const IndexedRow& a, const IndexedRow& b) { return a.nameKey < b.nameKey; }));
      break;
  }
  return out;
}

// --- state -------------------------------------------------------------------------------------

const QStringList& TransactionsScreenState::monthNames() {
  static const QStringList names{u"Janeiro"_s, u"Fevereiro"_s, u"Março"_s,    u"Abril"_s,
                                 u"Maio"_s,    u"Junho"_s,     u"Julho"_s,    u"Agosto"_s,
                                 u"Setembro"_s, u"Outubro"_s,  u"Novembro"_s, u"Dezembro"_s};
  return names;
}

TransactionsScreenState::TransactionsScreenState(AppServices* services, QString workspaceId, QDate today,
                                                 QObject* parent)
    : QObject(parent),
      m_workspaceId(std::move(workspaceId)),
      m_financial(AppServices::create<FinanceService>(services)),
      m_categories(AppServices::create<FinancialCategoryService>(services)),
      m_year(today.year()),
      m_monthNumber(today.month()) {
  // Rows show their accounts, categories and clients: a change of any of them shows too.
  m_refresh = new RealtimeRefreshMixin(this,
                                       {DataKind::Transactions, DataKind::Accounts, DataKind::FinanceCategories, DataKind::Records},
                                       [this] { return loadData(); });
  m_status = new LoadStatus(u"as transações"_s, this);
  connect(m_status, &LoadStatus::retryRequested, this, [this] { loadData(); });
}

TransactionsScreenState::~TransactionsScreenState() = default;

void TransactionsScreenState::addAccount(const AccountRow& account) {
  if (std::any_of(m_accounts.cbegin(), m_accounts.cend(), [&](const AccountRow& a) { return a.id == account.id; }))
    return;
  m_accounts.append(account);
  emit dataChanged();
}

QCoro::Task<TransactionsScreenState::Ledger> TransactionsScreenState::fetchLedger(int year, int month,
                                                                                 bool withAccounts,
                                                                                 bool withFigures) {
  // Nothing of this state is touched after the first wait: the screen may close meanwhile.
  FinanceService* financial = m_financial.get();
  // All reads go out together and are awaited together.
  std::optional<QCoro::Task<QList<AccountRow>>> accountsRead;
  if (withAccounts) accountsRead.emplace(financial->getAccounts(m_workspaceId));
  auto rowsRead = financial->getMonthTransactions(m_workspaceId, year, month);
  std::optional<QCoro::Task<FinancialPeriodSummary>> figuresRead;
  if (withFigures) figuresRead.emplace(financial->getMonthFigures(m_workspaceId, year, month));
  Ledger ledger;
  std::exception_ptr failure;
  try {
    if (accountsRead) ledger.accounts = co_await std::move(*accountsRead);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    ledger.transactions = co_await std::move(rowsRead);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  try {
    if (figuresRead) ledger.figures = co_await std::move(*figuresRead);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  co_return ledger;
}

QCoro::Task<> TransactionsScreenState::loadData() {
  if (!storeKeeps()) {
    // Whatever was kept may be stale now: a reload reads again what it shows.
    m_months.clear();
    co_await loadMonth(true);
    co_return;
  }
  // The store drops what a change touches as the change arrives: what it still holds is
  // current, and only the rest is read.
  const std::optional<QList<AccountRow>> accounts = m_store->accounts(m_workspaceId);
  if (accounts) m_accounts = *accounts;
  const std::optional<MonthData> kept = keptMonth(monthKey(m_year, m_monthNumber));
  if (accounts && kept) {
    ++m_loadSeq;  // a load still running would apply older rows
    m_loading = false;
    m_loadedOnce = true;
    m_monthBeforeStep.reset();
    m_status->succeeded();
    applyMonth(*kept);
    co_return;
  }
  co_await loadMonth(!accounts);
}

bool TransactionsScreenState::hasMonth(int year, int month) const {
  const int key = monthKey(year, month);
  return storeKeeps() ? m_store->hasMonth(m_workspaceId, key) : m_months.contains(key);
}

std::optional<TransactionsScreenState::MonthData> TransactionsScreenState::keptMonth(int key) {
  if (storeKeeps()) return m_store->month(m_workspaceId, key);
  const auto it = m_months.constFind(key);
  return it == m_months.cend() ? std::nullopt : std::optional<MonthData>(*it);
}

void TransactionsScreenState::keepMonth(int key, const MonthData& data, quint64 readEpoch) {
  if (storeKeeps()) m_store->putMonth(m_workspaceId, key, data, readEpoch);
  else m_months.insert(key, data);
}

QCoro::Task<> TransactionsScreenState::loadMonth(bool withAccounts) {
  QPointer<TransactionsScreenState> self(this);
  const quint64 seq = ++m_loadSeq;
  const int year = m_year;
  const int month = m_monthNumber;
  // What the reads see is kept only when nothing was dropped meanwhile.
  const quint64 epoch = m_store ? m_store->epoch() : 0;
  // Next to a month kept, the figures follow from its own and this month's rows: a step
  // reads only the month's rows, however long the ledger is.
  std::optional<std::pair<FinancialPeriodSummary, int>> neighbour;
  if (const auto before = keptMonth(monthKey(year, month) - 1)) neighbour = std::pair{before->figures, 1};
  else if (const auto after = keptMonth(monthKey(year, month) + 1)) neighbour = std::pair{after->figures, -1};
  m_loading = true;
  if (!m_categoriesSeeded && storeKeeps() && m_store->categoriesSeeded(m_workspaceId)) m_categoriesSeeded = true;
  if (!m_categoriesSeeded) {
    m_categoriesSeeded = true;
    co_await m_categories->seedDefaultCategories(m_workspaceId);  // logs and swallows its errors
    if (!self) co_return;
    if (storeKeeps()) m_store->setCategoriesSeeded(m_workspaceId);
  }
  try {
    Ledger ledger = co_await fetchLedger(year, month, withAccounts, !neighbour);
    if (!self) co_return;
    if (withAccounts && seq == m_loadSeq) {
      m_accounts = std::move(ledger.accounts);
      if (storeKeeps()) m_store->putAccounts(m_workspaceId, m_accounts, epoch);
    }
    QList<TransactionRow> rows = co_await withResolvedClientNames(std::move(ledger.transactions));
    if (!self) co_return;
    co_await withAccountsOf(rows, epoch);
    if (!self || seq != m_loadSeq) co_return;  // a newer load decides
    const FinancialPeriodSummary figures =
        ledger.figures ? *ledger.figures
                       : figuresNextTo(neighbour->first, neighbour->second, rows, year, month);
    MonthData data{std::move(rows), figures};
    keepMonth(monthKey(year, month), data, epoch);
    m_loading = false;
    m_loadedOnce = true;
    m_monthBeforeStep.reset();
    m_status->succeeded();
    applyMonth(data);
  } catch (const AppError& e) {
    if (!self || seq != m_loadSeq) co_return;
    m_loading = false;
    m_status->failed(std::current_exception());
    const QString message = u"Erro ao carregar transações: "_s + errorText(e);
    qCWarning(lcLedger).noquote() << message;
    // Inside a realtime refresh the old rows simply stay; the next change tries again.
    if (!m_refresh->isRefreshing()) emit loadFailed(message);
    // A step whose month could not be read goes back: the title keeps naming the rows shown.
    if (m_monthBeforeStep) {
      std::tie(m_year, m_monthNumber) = *m_monthBeforeStep;
      m_monthBeforeStep.reset();
      emit monthChanged();
    }
    emit dataChanged();
  }
}

QCoro::Task<> TransactionsScreenState::withAccountsOf(QList<TransactionRow>& rows, quint64 epoch) {
  // Rows come without their accounts: the screen has the active ones, and the few inactive
  // ones rows still name are read once.
  if (storeKeeps()) {
    const QHash<qint64, AccountRow> kept = m_store->otherAccounts(m_workspaceId);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) m_otherAccounts.insert(it.key(), it.value());
  }
  QSet<qint64> known;
  for (const AccountRow& a : m_accounts) known.insert(a.id);
  QList<qint64> missing;
  for (const TransactionRow& t : rows)
    for (const auto& id : {t.fromAccountId, t.toAccountId})
      if (id && !known.contains(*id) && !m_otherAccounts.contains(*id) && !missing.contains(*id)) missing.append(*id);
  if (!missing.isEmpty()) {
    QPointer<TransactionsScreenState> self(this);
    try {
      const QList<AccountRow> found = co_await m_financial->getAccountsByIds(missing);
      if (!self) co_return;
      for (const AccountRow& a : found) m_otherAccounts.insert(a.id, a);
      if (storeKeeps()) m_store->putOtherAccounts(m_workspaceId, found, epoch);
    } catch (const AppError& e) {
      if (!self) co_return;
      // Only names on the rows: they show without them and the next load tries again.
      qCWarning(lcLedger).noquote() << u"Contas inativas: "_s + errorText(e);
    }
  }
  QList<AccountRow> accounts = m_accounts;
  for (const AccountRow& a : std::as_const(m_otherAccounts)) accounts.append(a);
  FinanceService::attachAccounts(rows, accounts);
}

void TransactionsScreenState::applyMonth(const MonthData& data) {
  m_all = data.rows;
  const FinancialPeriodSummary& s = data.figures;
  const qint64 values[9] = {s.realizedOpeningBalance, s.realizedClosingBalance, s.expectedClosingBalance,
                            s.paidIncome,             s.expectedIncome,         s.paidExpense,
                            s.expectedExpense,        s.paidTransfers,          s.expectedTransfers};
  std::copy(std::begin(values), std::end(values), std::begin(m_summary));
  rebuildMonth();
  emit dataChanged();
  applyFilters();
}

void TransactionsScreenState::addToFigures(const TransactionRow& tx, int sign) {
  // Every figure is the accounts' base plus a sum over rows, so one row's share is the
  // figures of that row alone over no accounts.
  const FinancialPeriodSummary s = FinanceService::computePeriodSummary({}, {tx}, m_monthNumber, m_year);
  const qint64 values[9] = {s.realizedOpeningBalance, s.realizedClosingBalance, s.expectedClosingBalance,
                            s.paidIncome,             s.expectedIncome,         s.paidExpense,
                            s.expectedExpense,        s.paidTransfers,          s.expectedTransfers};
  for (int i = 0; i < 9; ++i) m_summary[i] += sign * values[i];
}

FinancialPeriodSummary TransactionsScreenState::figuresNextTo(const FinancialPeriodSummary& n, int step,
                                                              const QList<TransactionRow>& monthRows, int year,
                                                              int month) {
  // The rows' own sums: their paid and expected amounts (no opening, as none falls before).
  FinancialPeriodSummary f = FinanceService::computePeriodSummary({}, monthRows, month, year);
  const qint64 neighbourExpectedOpening = n.expectedClosingBalance - n.expectedIncome + n.expectedExpense;
  qint64 expectedOpening = 0;
  if (step > 0) {
    f.realizedOpeningBalance = n.realizedClosingBalance;
    expectedOpening = n.expectedClosingBalance;
  } else {
    f.realizedOpeningBalance = n.realizedOpeningBalance - (f.paidIncome - f.paidExpense);
    expectedOpening = neighbourExpectedOpening - (f.expectedIncome - f.expectedExpense);
  }
  f.realizedClosingBalance = f.realizedOpeningBalance + f.paidIncome - f.paidExpense;
  f.expectedClosingBalance = expectedOpening + f.expectedIncome - f.expectedExpense;
  return f;
}

void TransactionsScreenState::keepOnlyShownMonth() {
  FinancialPeriodSummary s;
  s.realizedOpeningBalance = m_summary[0];
  s.realizedClosingBalance = m_summary[1];
  s.expectedClosingBalance = m_summary[2];
  s.paidIncome = m_summary[3];
  s.expectedIncome = m_summary[4];
  s.paidExpense = m_summary[5];
  s.expectedExpense = m_summary[6];
  s.paidTransfers = m_summary[7];
  s.expectedTransfers = m_summary[8];
  if (!m_loadedOnce) return;
  if (storeKeeps()) {
    // The write changed figures and balances the other screens keep too.
    m_store->dropLedger();
    m_store->putMonth(m_workspaceId, monthKey(m_year, m_monthNumber), MonthData{m_all, s}, m_store->epoch());
    return;
  }
  m_months.clear();
  m_months.insert(monthKey(m_year, m_monthNumber), MonthData{m_all, s});
}

QCoro::Task<QList<TransactionRow>> TransactionsScreenState::readWholeLedger() {
  // The field report groups by document fields: it shows neither accounts nor categories.
  QList<TransactionRow> rows = co_await m_financial->getTransactions(m_workspaceId, false);
  co_return rows;
}

QCoro::Task<QList<TransactionRow>> TransactionsScreenState::withResolvedClientNames(QList<TransactionRow> rows) {
  QList<qint64> ids;
  QSet<qint64> seen;
  for (const TransactionRow& t : rows) {
    if (!t.clientInstanceId || (t.clientName && !t.clientName->trimmed().isEmpty())) continue;
    if (!seen.contains(*t.clientInstanceId)) {
      seen.insert(*t.clientInstanceId);
      ids.append(*t.clientInstanceId);
    }
  }
  if (ids.isEmpty()) co_return rows;
  try {
    const QHash<qint64, QString> names = co_await m_financial->readClientNames(ids);
    if (names.isEmpty()) co_return rows;
    for (TransactionRow& t : rows) {
      if (!t.clientInstanceId || (t.clientName && !t.clientName->trimmed().isEmpty())) continue;
      const auto it = names.constFind(*t.clientInstanceId);
      if (it != names.cend()) t = t.copyWith({.clientName = *it});
    }
  } catch (const AppError& e) {
    // The rows show the client names they carry; the next load tries again.
    qCWarning(lcLedger).noquote() << u"withResolvedClientNames: "_s + errorText(e);
  }
  co_return rows;
}

bool TransactionsScreenState::inSelectedMonth(const TransactionRow& tx) const {
  const QDate d = tx.effectiveDate();
  return d.year() == m_year && d.month() == m_monthNumber;
}

void TransactionsScreenState::rebuildMonth() {
  m_month.clear();
  for (const TransactionRow& t : m_all)
    if (inSelectedMonth(t)) m_month.append(IndexedRow::of(t));
}

QList<TransactionRow> TransactionsScreenState::monthTransactions() const {
  QList<TransactionRow> out;
  out.reserve(m_month.size());
  for (const IndexedRow& r : m_month) out.append(r.tx);
  return out;
}

QList<TransactionRow> TransactionsScreenState::filteredTransactions() const {
  QList<TransactionRow> out;
  out.reserve(m_filtered.size());
  for (int i : m_filtered) out.append(m_month.at(i).tx);
  return out;
}

const TransactionRow* TransactionsScreenState::findMonthRow(qint64 id) const {
  for (const IndexedRow& r : m_month)
    if (r.tx.id == id) return &r.tx;
  return nullptr;
}

void TransactionsScreenState::applyFilters() {
  m_filtered = filterRows(m_month, m_filters);
  emit filteredChanged();
  emit selectionChanged();
}

void TransactionsScreenState::replaceTransaction(const TransactionRow& transaction) {
  TransactionRow stored = transaction;
  if (!stored.fromAccount || (stored.toAccountId && !stored.toAccount)) {
    QList<TransactionRow> one{stored};
    QList<AccountRow> accounts = m_accounts;
    for (const AccountRow& a : std::as_const(m_otherAccounts)) accounts.append(a);
    FinanceService::attachAccounts(one, accounts);
    stored = one.first();
  }
  bool found = false;
  for (TransactionRow& t : m_all)
    if (t.id == stored.id) {
      addToFigures(t, -1);
      t = stored;
      found = true;
    }
  if (!found) m_all.append(stored);
  addToFigures(stored, 1);
  // An edit may move the row's effective date into or out of the month.
  const auto it = std::find_if(m_month.begin(), m_month.end(),
                               [&](const IndexedRow& r) { return r.tx.id == stored.id; });
  if (it != m_month.end()) {
    if (inSelectedMonth(stored)) *it = IndexedRow::of(stored);
    else m_month.erase(it);
  } else if (inSelectedMonth(stored)) {
    m_month.append(IndexedRow::of(stored));
  }
  keepOnlyShownMonth();
  emit dataChanged();
  applyFilters();
}

void TransactionsScreenState::appendTransaction(const TransactionRow& transaction) {
  m_all.append(transaction);
  addToFigures(transaction, 1);
  if (inSelectedMonth(transaction)) m_month.append(IndexedRow::of(transaction));
  keepOnlyShownMonth();
  emit dataChanged();
  applyFilters();
}

void TransactionsScreenState::removeIds(const QSet<qint64>& ids) {
  for (const TransactionRow& t : std::as_const(m_all))
    if (ids.contains(t.id)) addToFigures(t, -1);
  m_all.removeIf([&](const TransactionRow& t) { return ids.contains(t.id); });
  m_month.removeIf([&](const IndexedRow& r) { return ids.contains(r.tx.id); });
  keepOnlyShownMonth();
  emit dataChanged();
}

// --- month -------------------------------------------------------------------------------------

void TransactionsScreenState::changeMonth(int step) {
  int month = m_monthNumber + step;
  int year = m_year;
  while (month > 12) {
    month -= 12;
    ++year;
  }
  while (month < 1) {
    month += 12;
    --year;
  }
  stepTo(year, month);
}

void TransactionsScreenState::setMonth(int month) {
  if (month < 1 || month > 12) return;
  stepTo(m_year, month);
}

void TransactionsScreenState::setYear(int year) { stepTo(year, m_monthNumber); }

void TransactionsScreenState::stepTo(int year, int month) {
  if (!m_monthBeforeStep) m_monthBeforeStep = std::pair{m_year, m_monthNumber};
  m_year = year;
  m_monthNumber = month;
  emit monthChanged();
  const std::optional<MonthData> kept = keptMonth(monthKey(year, month));
  if (kept) {
    // A month already read shows at once; a load still running for another month is dropped.
    ++m_loadSeq;
    m_loading = false;
    m_monthBeforeStep.reset();
    m_status->succeeded();
    applyMonth(*kept);
    return;
  }
  loadMonth(m_accounts.isEmpty() && !m_loadedOnce);
}

// --- filters -----------------------------------------------------------------------------------

void TransactionsScreenState::setTab(int tab) {
  m_filters.tab = std::clamp(tab, 0, 3);
  applyFilters();
}

void TransactionsScreenState::setSearchQuery(const QString& query) {
  m_filters.searchQuery = query;
  applyFilters();
}

void TransactionsScreenState::setSort(SortOption sort) {
  m_filters.sort = sort;
  applyFilters();
}

void TransactionsScreenState::clearFilters() {
  m_filters.clearDialogFilters();
  applyFilters();
}

// --- selection ---------------------------------------------------------------------------------

bool TransactionsScreenState::allVisibleSelected() const {
  return !m_filtered.isEmpty() && m_selectedOrder.size() == m_filtered.size();
}

void TransactionsScreenState::toggleSelectionMode() {
  m_selectionMode = !m_selectionMode;
  m_selectedOrder.clear();
  m_selected.clear();
  emit selectionChanged();
}

void TransactionsScreenState::toggleSelectItem(qint64 id) {
  if (m_selected.remove(id)) m_selectedOrder.removeOne(id);
  else {
    m_selected.insert(id);
    m_selectedOrder.append(id);
  }
  emit selectionChanged();
}

void TransactionsScreenState::toggleSelectAll() {
  const bool clearOnly = m_selectedOrder.size() == m_filtered.size();
  m_selectedOrder.clear();
  m_selected.clear();
  if (!clearOnly) {
    for (int i : m_filtered) {
      const qint64 id = m_month.at(i).tx.id;
      if (!m_selected.contains(id)) {
        m_selected.insert(id);
        m_selectedOrder.append(id);
      }
    }
  }
  emit selectionChanged();
}

void TransactionsScreenState::enterSelectionWith(qint64 id) {
  if (m_selectionMode) return;
  m_selectionMode = true;
  m_selectedOrder = {id};
  m_selected = {id};
  emit selectionChanged();
}

QString TransactionsScreenState::selectionText() const {
  const qsizetype n = m_selectedOrder.size();
  if (n == 0) return u"Clique nas linhas ou use o checkbox para selecionar"_s;
  return n == 1 ? u"1 transação selecionada"_s : u"%1 transações selecionadas"_s.arg(n);
}

void TransactionsScreenState::showAddEditTransactionDialog(const QString& typeTitle,
                                                           std::optional<TransactionRow> transaction) {
  emit addEditDialogRequested(typeTitle, transaction ? transaction->id : 0);
  // Without a widget to be modal over (state-only tests) there is no dialog to show.
  if (m_dialogParent) brivanta::showAddEditTransactionDialog(this, typeTitle, std::move(transaction));
}

// --- writes ------------------------------------------------------------------------------------

void TransactionsScreenState::setBusy(qint64 id, bool busy) {
  if (busy) m_busy.insert(id);
  else m_busy.remove(id);
  emit selectionChanged();
}

QCoro::Task<bool> TransactionsScreenState::setPaid(qint64 id, std::optional<QDate> paymentDate) {
  const TransactionRow* row = findMonthRow(id);
  if (!row || m_busy.contains(id)) co_return false;
  QPointer<TransactionsScreenState> self(this);
  TransactionRow changed;
  TxColumns clear;
  if (paymentDate) {
    changed = row->copyWith({.isPaid = true, .paymentDate = *paymentDate});
  } else {
    changed = row->copyWith({.clearPaymentDate = true, .isPaid = false});
    // The model writes only what it holds: without this the stored payment date would stay.
    clear = TxColumn::PaymentDate;
  }
  setBusy(id, true);
  try {
    const TransactionRow stored = co_await m_financial->updateTransaction(changed, std::nullopt, clear);
    if (!self) co_return false;
    setBusy(id, false);
    replaceTransaction(stored);
    co_return true;
  } catch (const AppError& e) {
    if (!self) co_return false;
    setBusy(id, false);
    emit errorMessage((paymentDate ? u"Erro ao efetivar transação: "_s : u"Erro ao reverter transação: "_s) +
                      errorText(e));
    co_return false;
  }
}

TransactionRow TransactionsScreenState::duplicateOf(const TransactionRow& s, const QDateTime& now) {
  TransactionRow t;
  t.id = 0;
  t.workspaceId = s.workspaceId;
  t.type = s.type;
  t.amountCents = s.amountCents;
  t.clientName = s.clientName;
  t.clientInstanceId = s.clientInstanceId;
  t.sourceDocumentId = s.sourceDocumentId;
  t.documentType = s.documentType;
  t.documentNumber = s.documentNumber;
  t.paymentMethod = s.paymentMethod;
  t.releaseDate = s.releaseDate;
  t.dueDate = s.dueDate;
  t.fromAccountId = s.fromAccountId;
  t.toAccountId = s.toAccountId;
  t.fieldBreakdown = s.fieldBreakdown;
  if (s.description) t.description = *s.description + u" (cópia)"_s;
  t.categoryId = s.category ? std::optional<qint64>(s.category->id) : s.categoryId;
  t.subcategoryId = s.subcategory ? std::optional<qint64>(s.subcategory->id) : s.subcategoryId;
  t.isFixed = false;
  t.isPaid = false;
  t.createdAt = now;
  t.updatedAt = now;
  return t;
}

QCoro::Task<bool> TransactionsScreenState::duplicateTransaction(qint64 id) {
  const TransactionRow* row = findMonthRow(id);
  // A second click while the copy is being stored makes no second copy.
  if (!row || m_busy.contains(id)) co_return false;
  QPointer<TransactionsScreenState> self(this);
  const TransactionRow copy = duplicateOf(*row, QDateTime::currentDateTimeUtc());
  setBusy(id, true);
  try {
    const QString action = QString::number(id);
    const auto createKey = m_copyKeys.keyFor(action);
    const TransactionRow stored = co_await m_financial->createTransaction(copy, createKey);
    if (!self) co_return false;
    m_copyKeys.done(action);
    setBusy(id, false);
    appendTransaction(stored);
    emit infoMessage(u"Transação duplicada"_s);
    co_return true;
  } catch (const AppError& e) {
    if (!self) co_return false;
    setBusy(id, false);
    emit errorMessage(backend::createFailureText(u"Erro ao duplicar: "_s, std::current_exception()));
    co_return false;
  }
}

QCoro::Task<bool> TransactionsScreenState::deleteTransaction(qint64 id) {
  if (m_busy.contains(id)) co_return false;
  QPointer<TransactionsScreenState> self(this);
  setBusy(id, true);
  try {
    co_await m_financial->deleteTransaction(id, m_workspaceId);
    if (!self) co_return false;
    setBusy(id, false);
    removeIds({id});
    applyFilters();
    co_return true;
  } catch (const AppError& e) {
    if (!self) co_return false;
    setBusy(id, false);
    emit errorMessage(u"Erro ao excluir: "_s + errorText(e));
    co_return false;
  }
}

QCoro::Task<> TransactionsScreenState::deleteSelected() {
  if (m_bulkDeleting || m_selectedOrder.isEmpty()) co_return;
  QPointer<TransactionsScreenState> self(this);
  const QList<qint64> ids = m_selectedOrder;
  m_bulkDeleting = true;
  emit selectionChanged();
  QSet<qint64> deleted;
  QList<qint64> failed;
  int done = 0;
  emit bulkProgress(0, int(ids.size()));
  for (qint64 id : ids) {
    try {
      co_await m_financial->deleteTransaction(id, m_workspaceId);
      if (!self) co_return;
      deleted.insert(id);
    } catch (const AppError& e) {
      if (!self) co_return;
      qCWarning(lcLedger).noquote() << u"Erro ao excluir transação %1: %2"_s.arg(id).arg(errorText(e));
      failed.append(id);
    }
    emit bulkProgress(++done, int(ids.size()));
  }
  m_bulkDeleting = false;
  removeIds(deleted);
  // Only what was deleted leaves; the rest stays selected so it can be tried again.
  m_selectedOrder = failed;
  m_selected = QSet<qint64>(failed.cbegin(), failed.cend());
  if (failed.isEmpty()) m_selectionMode = false;
  applyFilters();
  if (!failed.isEmpty())
    emit errorMessage(failed.size() == 1 ? u"1 transação não pôde ser excluída."_s
                                         : u"%1 transações não puderam ser excluídas."_s.arg(failed.size()));
}

}  // namespace brivanta::screens
