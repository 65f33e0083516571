/*
 * Holds the working state behind a monthly ledger: the month shown, its rows and running totals,
 * the filtered view, the selection, the accounts, the kept months and the load status. The parts
 * are joined by plain pointers: the rows ask the period which month counts, the filtered list
 * stores indices into the month's rows, and the selection reads that list. A change of rows
 * therefore has to be followed by applyFilters before the list is read again, because the old
 * indices may point at other rows or past the end. Local writes adjust the totals one row at a
 * time instead of recomputing the month.
 */
#include "screens/transactions/ledger_parts.h"

#include <algorithm>

#include "services/backend/load_status.h"
#include "services/finance/finance_service.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

// --- period ------------------------------------------------------------------------------------

const QStringList& LedgerPeriod::names() {
  // Indexed from 0 while month() runs from 1, so March (3) is at index 2.
  static const QStringList names{u"Janeiro"_s,  u"Fevereiro"_s, u"Março"_s,    u"Abril"_s,
                                 u"Maio"_s,     u"Junho"_s,     u"Julho"_s,    u"Agosto"_s,
                                 u"Setembro"_s, u"Outubro"_s,   u"Novembro"_s, u"Dezembro"_s};
  return names;
}

bool LedgerPeriod::contains(const TransactionRow& tx) const {
  // A row without a valid date matches no month, since QDate then gives 0 for year and month.
  const QDate d = tx.effectiveDate();
  return d.year() == m_year && d.month() == m_month;
}

// Changes nothing itself; the result is meant for moveTo. From November 2024 a step of 3 gives 14,
// which becomes February 2025; from January 2025 a step of -1 gives 0, which becomes December
// 2024.
std::pair<int, int> LedgerPeriod::stepped(int step) const {
  int month = m_month + step;
  int year = m_year;
  while (month > 12) {
    month -= 12;
    ++year;
  }
  while (month < 1) {
    month += 12;
    --year;
  }
  return {year, month};
}

void LedgerPeriod::moveTo(int year, int month) {
  // Only the first of several unsettled steps is remembered. Going March, April, May before any
  // load settles still reverts to March, the last month known to have been read.
  if (!m_before) m_before = std::pair{m_year, m_month};
  m_year = year;
  m_month = month;
}

bool LedgerPeriod::revert() {
  if (!m_before) return false;
  std::tie(m_year, m_month) = *m_before;
  // The remembered month is used up, so a second revert returns false and leaves the month alone.
  m_before.reset();
  return true;
}

// --- figures -----------------------------------------------------------------------------------

namespace {

// The order here fixes what each index means. summary() and the index-based getters of
// LedgerFigures rely on it, so a figure moved here must move there too.
void copyFigures(const FinancialPeriodSummary& s, qint64 (&out)[9]) {
  const qint64 values[9] = {s.realizedOpeningBalance, s.realizedClosingBalance,
                            s.expectedClosingBalance, s.paidIncome,
                            s.expectedIncome,         s.paidExpense,
                            s.expectedExpense,        s.paidTransfers,
                            s.expectedTransfers};
  std::copy(std::begin(values), std::end(values), std::begin(out));
}

}  // namespace

LedgerFigures::LedgerFigures(const FinancialPeriodSummary& summary) { copyFigures(summary, m_values); }

FinancialPeriodSummary LedgerFigures::summary() const {
  FinancialPeriodSummary s;
  s.realizedOpeningBalance = m_values[0];
  s.realizedClosingBalance = m_values[1];
  s.expectedClosingBalance = m_values[2];
  s.paidIncome = m_values[3];
  s.expectedIncome = m_values[4];
  s.paidExpense = m_values[5];
  s.expectedExpense = m_values[6];
  s.paidTransfers = m_values[7];
  s.expectedTransfers = m_values[8];
  return s;
}

// The same row, year and month give the same share, so adding with sign 1 and later with sign -1
// cancels out exactly. That is what lets replace and remove undo a row's effect.
void LedgerFigures::add(const TransactionRow& tx, int sign, int year, int month) {
  // Every figure is the accounts' base plus a sum over rows, so one row's share is the
  // figures of that row alone over no accounts.
  qint64 share[9];
  // The month goes before the year in this call, the reverse of this method's own parameters.
  copyFigures(FinanceService::computePeriodSummary({}, {tx}, month, year), share);
  for (int i = 0; i < 9; ++i) m_values[i] += sign * share[i];
}

// --- rows --------------------------------------------------------------------------------------

QList<TransactionRow> LedgerRows::monthTransactions() const {
  QList<TransactionRow> out;
  out.reserve(m_month.size());
  for (const IndexedRow& r : m_month) out.append(r.tx);
  return out;
}

// Searches the month's own rows only, so a row that an edit moved to another month gives nullptr
// even though all() still has it. The pointer goes into m_month and holds only until that list
// next changes.
const TransactionRow* LedgerRows::findMonthRow(qint64 id) const {
  for (const IndexedRow& r : m_month)
    if (r.tx.id == id) return &r.tx;
  return nullptr;
}

void LedgerRows::apply(const MonthData& data) {
  m_all = data.rows;
  // The totals are taken as read, not summed from the rows, since balances also include the
  // accounts' base.
  m_figures = LedgerFigures(data.figures);
  m_month.clear();
  for (const TransactionRow& t : m_all)
    if (m_period->contains(t)) m_month.append(IndexedRow::of(t));
}

void LedgerRows::replace(const TransactionRow& stored) {
  const int year = m_period->year();
  const int month = m_period->month();
  bool found = false;
  for (TransactionRow& t : m_all)
    if (t.id == stored.id) {
      // The old share must come out before the row is overwritten, as it is computed from the old
      // values. A pending 50.00 edited to 80.00 takes out 5000 cents here and puts in 8000 below.
      m_figures.add(t, -1, year, month);
      t = stored;
      found = true;
    }
  if (!found) m_all.append(stored);
  m_figures.add(stored, 1, year, month);
  // An edit may move the row's effective date into or out of the month.
  const auto it =
      std::find_if(m_month.begin(), m_month.end(), [&](const IndexedRow& r) { return r.tx.id == stored.id; });
  if (it != m_month.end()) {
    // Replaced in place, so the row keeps its position and indices to its neighbours stay right;
    // erasing it shifts the later ones.
    if (m_period->contains(stored)) *it = IndexedRow::of(stored);
    else m_month.erase(it);
  } else if (m_period->contains(stored)) {
    m_month.append(IndexedRow::of(stored));
  }
}

void LedgerRows::append(const TransactionRow& row) {
  // A retried create answers a row the reload after reconnecting may have brought already.
  if (std::any_of(m_all.cbegin(), m_all.cend(), [&](const TransactionRow& t) { return t.id == row.id; })) {
    replace(row);
    return;
  }
  m_all.append(row);
  // The totals take the share whatever the row's date; only the month's list depends on contains.
  m_figures.add(row, 1, m_period->year(), m_period->month());
  if (m_period->contains(row)) m_month.append(IndexedRow::of(row));
}

void LedgerRows::remove(const QSet<qint64>& ids) {
  // The shares are taken out while the rows still exist; after removeIf there would be nothing to
  // compute them from.
  for (const TransactionRow& t : std::as_const(m_all))
    if (ids.contains(t.id)) m_figures.add(t, -1, m_period->year(), m_period->month());
  m_all.removeIf([&](const TransactionRow& t) { return ids.contains(t.id); });
  m_month.removeIf([&](const IndexedRow& r) { return ids.contains(r.tx.id); });
}

// --- filtered list -----------------------------------------------------------------------------

FilteredLedger::FilteredLedger(const LedgerRows* rows, std::function<void()> notify)
    : m_rows(rows), m_notify(std::move(notify)) {}

void FilteredLedger::setTab(int tab) {
  // Values outside 0 to 3 go to the nearest end, so 7 selects transfers.
  m_filters.tab = std::clamp(tab, 0, 3);
  applyFilters();
}

void FilteredLedger::setSearchQuery(const QString& query) {
  m_filters.searchQuery = query;
  applyFilters();
}

void FilteredLedger::setSort(SortOption sort) {
  m_filters.sort = sort;
  applyFilters();
}

void FilteredLedger::clearFilters() {
  m_filters.clearDialogFilters();
  applyFilters();
}

// Works on the whole filter set, so edits pending from editFilters also take effect when the tab,
// search or order changes.
void FilteredLedger::applyFilters() {
  m_filtered = filterRows(m_rows->indexed(), m_filters);
  m_notify();
}

QList<TransactionRow> FilteredLedger::transactions() const {
  QList<TransactionRow> out;
  out.reserve(m_filtered.size());
  for (int i : m_filtered) out.append(m_rows->indexed().at(i).tx);
  return out;
}

// --- selection ---------------------------------------------------------------------------------

LedgerSelection::LedgerSelection(const FilteredLedger* list, std::function<void()> notify)
    : m_list(list), m_notify(std::move(notify)) {}

// An empty list answers false, so nothing shown never reads as everything selected.
bool LedgerSelection::allVisibleSelected() const {
  return m_list->count() > 0 && m_selectedOrder.size() == m_list->count();
}

// Both entering and leaving the mode start from an empty selection.
void LedgerSelection::toggleSelectionMode() {
  m_selectionMode = !m_selectionMode;
  m_selectedOrder.clear();
  m_selected.clear();
  m_notify();
}

void LedgerSelection::toggleSelectItem(qint64 id) {
  // The set answers isSelected quickly and the list keeps the order of choosing, so each change
  // must touch both.
  if (m_selected.remove(id)) m_selectedOrder.removeOne(id);
  else {
    m_selected.insert(id);
    m_selectedOrder.append(id);
  }
  m_notify();
}

void LedgerSelection::toggleSelectAll() {
  // Decided before clearing. With 2 of 5 rows selected the sizes differ and all 5 become selected;
  // with 5 of 5 the selection is only cleared.
  const bool clearOnly = m_selectedOrder.size() == m_list->count();
  m_selectedOrder.clear();
  m_selected.clear();
  if (!clearOnly) {
    for (int i = 0; i < m_list->count(); ++i) {
      const qint64 id = m_list->at(i).id;
      if (!m_selected.contains(id)) {
        m_selected.insert(id);
        m_selectedOrder.append(id);
      }
    }
  }
  m_notify();
}

void LedgerSelection::enterSelectionWith(qint64 id) {
  // A long press while already selecting must not throw away the rows chosen so far.
  if (m_selectionMode) return;
  m_selectionMode = true;
  m_selectedOrder = {id};
  m_selected = {id};
  m_notify();
}

QString LedgerSelection::selectionText() const {
  const qsizetype n = m_selectedOrder.size();
  if (n == 0) return u"Clique nas linhas ou use o checkbox para selecionar"_s;
  return n == 1 ? u"1 transação selecionada"_s : u"%1 transações selecionadas"_s.arg(n);
}

// Busy marks are separate from the selection and are not counted: one call with false clears the
// row however often it was marked.
void LedgerSelection::setBusy(qint64 id, bool busy) {
  if (busy) m_busy.insert(id);
  else m_busy.remove(id);
  m_notify();
}

void LedgerSelection::startBulkDeletion() {
  m_bulkDeleting = true;
  m_notify();
}

// The mode is only ever switched off here, never on. An id repeated in the list would be counted
// twice by selectionText.
void LedgerSelection::keepSelected(const QList<qint64>& ids) {
  m_selectedOrder = ids;
  m_selected = QSet<qint64>(ids.cbegin(), ids.cend());
  if (ids.isEmpty()) m_selectionMode = false;
}

// --- accounts ----------------------------------------------------------------------------------

void LedgerAccounts::add(const AccountRow& account) {
  // An account with a known id is ignored: the existing entry stays as it is and no redraw is
  // asked for.
  if (std::any_of(m_accounts.cbegin(), m_accounts.cend(), [&](const AccountRow& a) { return a.id == account.id; }))
    return;
  m_accounts.append(account);
  m_notify();
}

// With accounts 1 and 2 active and 7 already read as inactive, rows naming 1, 7, 9 and 9 give just
// 9. Unset ids are skipped.
QList<qint64> LedgerAccounts::missingFor(const QList<TransactionRow>& rows) const {
  QSet<qint64> known;
  for (const AccountRow& a : m_accounts) known.insert(a.id);
  QList<qint64> missing;
  for (const TransactionRow& t : rows)
    for (const auto& id : {t.fromAccountId, t.toAccountId})
      if (id && !known.contains(*id) && !m_inactive.contains(*id) && !missing.contains(*id)) missing.append(*id);
  return missing;
}

void LedgerAccounts::addInactive(const QList<AccountRow>& accounts) {
  for (const AccountRow& a : accounts) m_inactive.insert(a.id, a);
}

// Works on a joined copy, so inactive accounts can be named on rows without entering the list
// all() returns.
void LedgerAccounts::attachTo(QList<TransactionRow>& rows) const {
  QList<AccountRow> accounts = m_accounts;
  for (const AccountRow& a : m_inactive) accounts.append(a);
  FinanceService::attachAccounts(rows, accounts);
}

// --- keeping -----------------------------------------------------------------------------------

bool LedgerKeep::hasMonth(int key) const {
  // The choice between store and own table is made anew on each call, so if the store is destroyed
  // the QPointer turns null and the own table takes over.
  return storeKeeps() ? m_store->hasMonth(m_workspaceId, key) : m_months.contains(key);
}

std::optional<LedgerKeep::MonthData> LedgerKeep::month(int key) const {
  if (storeKeeps()) return m_store->month(m_workspaceId, key);
  const auto it = m_months.constFind(key);
  return it == m_months.cend() ? std::nullopt : std::optional<MonthData>(*it);
}

void LedgerKeep::putMonth(int key, const MonthData& data, quint64 readEpoch) {
  // The read's epoch matters only to the store; the own table keeps whatever it is given.
  if (storeKeeps()) m_store->putMonth(m_workspaceId, key, data, readEpoch);
  else m_months.insert(key, data);
}

void LedgerKeep::keepOnly(int key, const MonthData& data) {
  if (storeKeeps()) {
    // The write changed figures and balances the other screens keep too.
    m_store->dropLedger();
    // The epoch is read after the drop, so the month goes in under the epoch the drop leaves
    // behind.
    m_store->putMonth(m_workspaceId, key, data, m_store->epoch());
    return;
  }
  m_months.clear();
  m_months.insert(key, data);
}

std::optional<QList<AccountRow>> LedgerKeep::accounts() const {
  // Accounts have no table of their own here: without a store that keeps this workspace there is
  // nothing to return, and putAccounts does nothing.
  return storeKeeps() ? m_store->accounts(m_workspaceId) : std::nullopt;
}

void LedgerKeep::putAccounts(const QList<AccountRow>& accounts, quint64 readEpoch) {
  if (storeKeeps()) m_store->putAccounts(m_workspaceId, accounts, readEpoch);
}

QList<AccountRow> LedgerKeep::inactiveAccounts() const {
  return storeKeeps() ? m_store->otherAccounts(m_workspaceId).values() : QList<AccountRow>();
}

void LedgerKeep::putInactiveAccounts(const QList<AccountRow>& accounts, quint64 readEpoch) {
  if (storeKeeps()) m_store->putOtherAccounts(m_workspaceId, accounts, readEpoch);
}

bool LedgerKeep::takeSeeding() {
  if (!m_categoriesSeeded && storeKeeps() && m_store->categoriesSeeded(m_workspaceId)) m_categoriesSeeded = true;
  if (m_categoriesSeeded) return false;
  // Set before the seeding runs, so a second load starting meanwhile gets false and does not seed
  // again. The store learns of it only through seeded().
  m_categoriesSeeded = true;
  return true;
}

void LedgerKeep::seeded() {
  if (storeKeeps()) m_store->setCategoriesSeeded(m_workspaceId);
}

// --- loads -------------------------------------------------------------------------------------

void LedgerLoads::succeeded(bool read) {
  // The load number is not checked here or in failed(), so callers test isNewest first; an
  // outdated load would otherwise clear the loading flag of the one still running.
  m_loading = false;
  if (read) m_loadedOnce = true;
  m_status->succeeded();
}

void LedgerLoads::failed(std::exception_ptr error) {
  // m_loadedOnce is left alone, so a failed reload does not undo an earlier successful read.
  m_loading = false;
  m_status->failed(error);
}

// --- the dialog's side -------------------------------------------------------------------------

LedgerDialogSide::LedgerDialogSide(QString workspaceId, const LedgerPeriod* period, LedgerAccounts* accounts,
                                   FinanceService* finance, Hooks hooks, QObject* parent)
    : QObject(parent),
      m_workspaceId(std::move(workspaceId)),
      m_period(period),
      m_accounts(accounts),
      m_finance(finance),
      m_hooks(std::move(hooks)) {}

}  // namespace brivanta::screens
