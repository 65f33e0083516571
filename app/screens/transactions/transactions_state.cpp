/*
 * Holds a workspace's ledger one month at a time: loads the rows, narrows and orders them for
 * display, and stores the user's edits. A load or month step first looks in the store of kept
 * months and otherwise reads from the finance service, then fills in client names and accounts
 * before the rows are applied and signals go out. Balances are either read or worked out from an
 * adjacent kept month. Loads are numbered, so that only the newest one may change what is shown.
 * Work that touches the state after a wait first checks that the state still exists, and writes
 * mark their rows busy so that a second click does nothing.
 */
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
  // Absent text becomes an empty string, which contains no non-empty query, so such a field simply
  // does not match a search.
  return text ? SearchNormalization::normalizeForSearch(*text) : QString();
}

}  // namespace

// --- filters -----------------------------------------------------------------------------------

bool LedgerFilters::active() const {
  // Tab, search text and sort order do not count here; only the choices that clearDialogFilters()
  // resets do.
  return !showPaid || !showPending || !accountIds.isEmpty() || paymentMethod || minCents || maxCents;
}

// Leaves the tab, the search text and the sort order as they are.
void LedgerFilters::clearDialogFilters() {
  showPaid = showPending = true;
  accountIds.clear();
  paymentMethod.reset();
  minCents.reset();
  maxCents.reset();
}

// Digits with a point and two decimals, without grouping: 123456 gives "1234.56" and 5 gives
// "0.05". The sign is written separately because whole is 0 for amounts under one unit: -50 would
// otherwise lose its minus, but gives "-0.50".
QString plainAmountText(qint64 cents) {
  const qint64 whole = cents / 100;
  const qint64 part = cents % 100;
  const QString sign = cents < 0 ? u"-"_s : QString();
  return sign + QString::number(qAbs(whole)) + u'.' + QString::number(qAbs(part)).rightJustified(2, u'0');
}

std::optional<qint64> amountBoundFromText(const QString& text) {
  return numbers::readTyped(numbers::Kind::Money, text).units;
}

// The way back from amountBoundFromText(): both use the Money kind, and an unset bound shows as
// empty text.
QString amountBoundText(const std::optional<qint64>& cents) {
  return cents ? numbers::storedText(numbers::Kind::Money, *cents) : QString();
}

// A due date outside the picker's range moves to the nearest end of it, so the picker opens on a
// date it can show.
QDate paidPickerInitialDate(const QDate& dueDate) {
  if (!dueDate.isValid()) return QDate::currentDate();
  return std::clamp(dueDate, kPickerFirstDate, kPickerLastDate);
}

// Does the text work once per row, so that filterRows() only compares ready strings while the user
// types or sorts. It must be built again whenever the row changes. The name key falls back from
// client to description to a fixed label.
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

// Returns positions in rows, not copies, so the result holds only until that list changes. A row
// must pass every filter; the survivors are then sorted by the chosen option.
QList<int> filterRows(const QList<IndexedRow>& rows, const LedgerFilters& f) {
  const QString q = SearchNormalization::normalizeForSearch(f.searchQuery);
  // Other tab values show all types. The tabType below then still gets a value, but it is not
  // looked at.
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
      // Either side is enough: a transfer from account 1 to account 2 is found when only account 2
      // is chosen.
      const bool from = t.fromAccountId && f.accountIds.contains(*t.fromAccountId);
      const bool to = t.toAccountId && f.accountIds.contains(*t.toAccountId);
      if (!from && !to) continue;
    }
    // Stored methods vary in spelling ("PIX", "Transferência Bancária"): compare their
    // canonical form so the filter finds every row of the chosen method.
    if (f.paymentMethod && canonicalPaymentMethod(t.paymentMethod) != f.paymentMethod) continue;
    // Both bounds are inclusive: with a minimum of 1000 cents a row of exactly 1000 stays.
    if (f.minCents && t.amountCents < *f.minCents) continue;
    if (f.maxCents && t.amountCents > *f.maxCents) continue;
    // One matching field is enough. The query went through the same normalization as the stored
    // texts, while the amount is matched as plain text, so "234.5" finds 1234.56.
    if (!q.isEmpty() && !r.description.contains(q) && !r.client.contains(q) && !r.document.contains(q) &&
        !r.amountText.contains(q))
      continue;
    out.append(i);
  }
  // Turns a comparison of two rows into one of two positions, since out holds indexes. It refers
  // to rows and must not outlive this call.
  auto by = [&rows](auto key) {
    return [&rows, key](int a, int b) { return key(rows.at(a), rows.at(b)); };
  };
  switch (f.sort) {
    case SortOption::dateDesc:
      // Stable in each case: rows with equal keys keep the order they have in rows, so the list
      // does not shuffle between refilters.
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

TransactionsScreenState::TransactionsScreenState(AppServices* services, QString workspaceId, QDate today,
                                                 QObject* parent)
    : QObject(parent),
      m_workspaceId(std::move(workspaceId)),
      m_financial(AppServices::create<FinanceService>(services)),
      m_categories(AppServices::create<FinancialCategoryService>(services)),
      m_period(today),
      m_filtered(&m_rows,
                 [this] {
                   // The selection is built on the filtered rows, so a new filter result is
                   // announced to those who follow the selection too.
                   emit filteredChanged();
                   emit selectionChanged();
                 }),
      m_selection(&m_filtered, [this] { emit selectionChanged(); }),
      m_accounts([this] { emit dataChanged(); }),
      m_keep(m_workspaceId),
      m_loads(new LoadStatus(u"as transações"_s, this)) {
  // Rows show their accounts, categories and clients: a change of any of them shows too.
  m_refresh = new RealtimeRefreshMixin(this,
                                       {DataKind::Transactions, DataKind::Accounts, DataKind::FinanceCategories, DataKind::Records},
                                       [this] { return loadData(); });
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without being
  // awaited.
  connect(m_loads.status(), &LoadStatus::retryRequested, this, [this] { loadData(); });
  // Dialogs hand their results back through these callbacks, so a row saved there takes the same
  // path as one changed here: stored rows, kept month, signals, filters.
  m_dialogSide = new LedgerDialogSide(
      m_workspaceId, &m_period, &m_accounts, m_financial.get(),
      {[this](const TransactionRow& row) { replaceTransaction(row); },
       [this](const TransactionRow& row) { appendTransaction(row); }, [this] { return loadData(); },
       [this](const QString& message) { emit errorMessage(message); }},
      this);
}

TransactionsScreenState::~TransactionsScreenState() = default;

QCoro::Task<TransactionsScreenState::Ledger> TransactionsScreenState::fetchLedger(int year, int month,
                                                                                 bool withAccounts,
                                                                                 bool withFigures) {
  // Nothing of this state is touched after the first wait: the screen may close meanwhile.
  FinanceService* financial = m_financial.get();
  // All reads go out together and are awaited together.
  std::optional<QCoro::Task<QList<AccountRow>>> accountsRead;
  // A QCoro task starts when it is created, so creating all of them before the first co_await
  // makes the reads overlap. The optional stands for a read that was not asked for.
  if (withAccounts) accountsRead.emplace(financial->getAccounts(m_workspaceId));
  auto rowsRead = financial->getMonthTransactions(m_workspaceId, year, month);
  std::optional<QCoro::Task<FinancialPeriodSummary>> figuresRead;
  if (withFigures) figuresRead.emplace(financial->getMonthFigures(m_workspaceId, year, month));
  Ledger ledger;
  // Each read is awaited in its own try, so a failed one does not skip waiting for the others. The
  // first failure in await order is thrown once all have ended; later ones are dropped.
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
  if (!m_keep.storeKeeps()) {
    // Whatever was kept may be stale now: a reload reads again what it shows.
    m_keep.forgetOwnMonths();
    co_await loadMonth(true);
    co_return;
  }
  // The store drops what a change touches as the change arrives: what it still holds is
  // current, and only the rest is read.
  const std::optional<QList<AccountRow>> accounts = m_keep.accounts();
  // Accounts are set even when the month itself still has to be read, because the rows get theirs
  // from this list.
  if (accounts) m_accounts.setAll(*accounts);
  const std::optional<MonthData> kept = m_keep.month(m_period.key());
  if (accounts && kept) {
    m_loads.dropRunning();  // a load still running would apply older rows
    m_period.settle();
    m_loads.succeeded(true);
    applyMonth(*kept);
    co_return;
  }
  co_await loadMonth(!accounts);
}

// Year, month and key are taken before the first wait, since the user may step to another month
// meanwhile. After each wait the load must check that the state exists, and that it is still the
// newest load before it changes what is shown.
QCoro::Task<> TransactionsScreenState::loadMonth(bool withAccounts) {
  QPointer<TransactionsScreenState> self(this);
  const int year = m_period.year();
  const int month = m_period.month();
  const int key = m_period.key();
  // What the reads see is kept only when nothing was dropped meanwhile.
  const quint64 epoch = m_keep.epoch();
  // Next to a month kept, the figures follow from its own and this month's rows: a step
  // reads only the month's rows, however long the ledger is.
  std::optional<std::pair<FinancialPeriodSummary, int>> neighbour;
  // The number is the direction from the neighbour to this month: 1 when the month before is kept,
  // -1 when the one after is. This relies on keys of adjacent months differing by one, across a
  // year's end too.
  if (const auto before = m_keep.month(key - 1)) neighbour = std::pair{before->figures, 1};
  else if (const auto after = m_keep.month(key + 1)) neighbour = std::pair{after->figures, -1};
  // Taken before the seeding wait, so a load started during that wait counts as the newer one.
  const quint64 seq = m_loads.start();
  // Default categories are seeded ahead of the reads, and seeded() is reported only after that
  // wait has ended.
  if (m_keep.takeSeeding()) {
    co_await m_categories->seedDefaultCategories(m_workspaceId);  // logs and swallows its errors
    if (!self) co_return;
    m_keep.seeded();
  }
  try {
    // The figures are requested only without a neighbour to derive them from.
    Ledger ledger = co_await fetchLedger(year, month, withAccounts, !neighbour);
    if (!self) co_return;
    // An overtaken load must not put its older account list over a newer one.
    if (withAccounts && m_loads.isNewest(seq)) {
      m_accounts.setAll(std::move(ledger.accounts));
      m_keep.putAccounts(m_accounts.all(), epoch);
    }
    QList<TransactionRow> rows = co_await withResolvedClientNames(std::move(ledger.transactions));
    if (!self) co_return;
    co_await withAccountsOf(rows, epoch);
    if (!self || !m_loads.isNewest(seq)) co_return;  // a newer load decides
    // The figures are missing only if a neighbour was found above, so neighbour holds a value
    // whenever it is dereferenced.
    const FinancialPeriodSummary figures =
        ledger.figures ? *ledger.figures
                       : figuresNextTo(neighbour->first, neighbour->second, rows, year, month);
    MonthData data{std::move(rows), figures};
    // Stored under the key taken at the start, together with the epoch from before the reads.
    m_keep.putMonth(key, data, epoch);
    m_period.settle();
    m_loads.succeeded(true);
    applyMonth(data);
  } catch (const AppError& e) {
    // The failure of an overtaken load stays silent: it must neither show an error nor move the
    // month back under the newer load.
    if (!self || !m_loads.isNewest(seq)) co_return;
    m_loads.failed(std::current_exception());
    const QString message = u"Erro ao carregar transações: "_s + errorText(e);
    qCWarning(lcLedger).noquote() << message;
    // Inside a realtime refresh the old rows simply stay; the next change tries again.
    if (!m_refresh->isRefreshing()) emit loadFailed(message);
    // A step whose month could not be read goes back: the title keeps naming the rows shown.
    if (m_period.revert()) emit monthChanged();
    emit dataChanged();
  }
}

// Changes the caller's list in place, so that list must live until this task ends; loadMonth()
// holds it in its own frame while it awaits.
QCoro::Task<> TransactionsScreenState::withAccountsOf(QList<TransactionRow>& rows, quint64 epoch) {
  // Rows come without their accounts: the screen has the active ones, and the few inactive
  // ones rows still name are read once.
  m_accounts.addInactive(m_keep.inactiveAccounts());
  // Asked after the kept inactive accounts were added, so only ids still unknown are read.
  const QList<qint64> missing = m_accounts.missingFor(rows);
  if (!missing.isEmpty()) {
    QPointer<TransactionsScreenState> self(this);
    try {
      const QList<AccountRow> found = co_await m_financial->getAccountsByIds(missing);
      if (!self) co_return;
      m_accounts.addInactive(found);
      m_keep.putInactiveAccounts(found, epoch);
    } catch (const AppError& e) {
      if (!self) co_return;
      // Only names on the rows: they show without them and the next load tries again.
      qCWarning(lcLedger).noquote() << u"Contas inativas: "_s + errorText(e);
    }
  }
  // Also reached after a failed read, so rows still get the accounts that are known.
  m_accounts.attachTo(rows);
}

// The rows must be in place before the signal and the filtering, as listeners and filters read
// from them.
void TransactionsScreenState::applyMonth(const MonthData& data) {
  m_rows.apply(data);
  emit dataChanged();
  m_filtered.applyFilters();
}

// Works out a month's balances from the month beside it. Forward, the neighbour's closing is this
// opening: 1000, with 500 in and 200 out, closes at 1300. Backward, this month's movement is taken
// off the neighbour's opening: 800, with 300 in and 100 out, gives an opening of 600, which closes
// at 800 again.
FinancialPeriodSummary TransactionsScreenState::figuresNextTo(const FinancialPeriodSummary& n, int step,
                                                              const QList<TransactionRow>& monthRows, int year,
                                                              int month) {
  // The rows' own sums: their paid and expected amounts (no opening, as none falls before).
  FinancialPeriodSummary f = FinanceService::computePeriodSummary({}, monthRows, month, year);
  // The summary is used without a stored expected opening, so it is recovered from the closing:
  // 1300 - 500 + 200 = 1000.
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

// A changed row shifts the balances carried into later months, so after an edit only the shown
// month's data is handed on to be kept. Call it after m_rows has changed, as it passes on the rows
// as they are then.
void TransactionsScreenState::keepOnlyShownMonth() {
  if (!m_loads.loadedOnce()) return;
  m_keep.keepOnly(m_period.key(), m_rows.shown());
}

// Read errors are not caught here and reach the caller.
QCoro::Task<QList<TransactionRow>> TransactionsScreenState::readWholeLedger() {
  // The field report groups by document fields: it shows neither accounts nor categories.
  QList<TransactionRow> rows = co_await m_financial->getTransactions(m_workspaceId, false);
  co_return rows;
}

// Takes the rows by value, so they belong to this task, and uses nothing of the state after the
// wait. Only rows with a client id and a missing or blank name are looked up, each id once:
// clients 7, 7, 9 ask for 7 and 9.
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
      // A client without an entry leaves the row as it was.
      if (it != names.cend()) t = t.copyWith({.clientName = *it});
    }
  } catch (const AppError& e) {
    // The rows show the client names they carry; the next load tries again.
    qCWarning(lcLedger).noquote() << u"withResolvedClientNames: "_s + errorText(e);
  }
  co_return rows;
}

void TransactionsScreenState::replaceTransaction(const TransactionRow& transaction) {
  TransactionRow stored = transaction;
  // A row from a write may come without its account objects; they are attached from the known
  // accounts through a one-row list.
  if (!stored.fromAccount || (stored.toAccountId && !stored.toAccount)) {
    QList<TransactionRow> one{stored};
    m_accounts.attachTo(one);
    stored = one.first();
  }
  m_rows.replace(stored);
  keepOnlyShownMonth();
  emit dataChanged();
  m_filtered.applyFilters();
}

void TransactionsScreenState::appendTransaction(const TransactionRow& transaction) {
  m_rows.append(transaction);
  keepOnlyShownMonth();
  emit dataChanged();
  m_filtered.applyFilters();
}

// Does not refilter: the caller must run applyFilters() afterwards, which lets deleteSelected()
// settle the selection first.
void TransactionsScreenState::removeIds(const QSet<qint64>& ids) {
  m_rows.remove(ids);
  keepOnlyShownMonth();
  emit dataChanged();
}

// --- month -------------------------------------------------------------------------------------

void TransactionsScreenState::changeMonth(int step) {
  const auto [year, month] = m_period.stepped(step);
  stepTo(year, month);
}

void TransactionsScreenState::setMonth(int month) {
  // An out-of-range month is ignored without a signal.
  if (month < 1 || month > 12) return;
  stepTo(m_period.year(), month);
}

void TransactionsScreenState::setYear(int year) { stepTo(year, m_period.month()); }

// The month moves and is announced before its rows are there, so the title follows the click at
// once. If the read then fails, loadMonth() moves it back.
void TransactionsScreenState::stepTo(int year, int month) {
  m_period.moveTo(year, month);
  emit monthChanged();
  const std::optional<MonthData> kept = m_keep.month(m_period.key());
  if (kept) {
    // A month already read shows at once; a load still running for another month is dropped.
    m_loads.dropRunning();
    m_period.settle();
    m_loads.succeeded(false);
    applyMonth(*kept);
    return;
  }
  // Accounts are read along only while none are known and no load has succeeded; a workspace that
  // simply has no accounts does not ask again at each step.
  loadMonth(m_accounts.all().isEmpty() && !m_loads.loadedOnce());
}

void TransactionsScreenState::showAddEditTransactionDialog(const QString& typeTitle,
                                                           std::optional<TransactionRow> transaction) {
  // Id 0 stands for a new transaction.
  emit addEditDialogRequested(typeTitle, transaction ? transaction->id : 0);
  // Without a widget to be modal over (state-only tests) there is no dialog to show.
  if (m_dialogSide->dialogParent())
    brivanta::showAddEditTransactionDialog(m_dialogSide, typeTitle, std::move(transaction));
}

// --- writes ------------------------------------------------------------------------------------

QCoro::Task<bool> TransactionsScreenState::setPaid(qint64 id, std::optional<QDate> paymentDate) {
  // The pointer leads into the stored rows, which may be replaced during the wait. It is used only
  // before that, to make the changed copy.
  const TransactionRow* row = m_rows.findMonthRow(id);
  if (!row || m_selection.isBusy(id)) co_return false;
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
  // Set before the wait and released on both outcomes; a row left busy would refuse further
  // changes.
  m_selection.setBusy(id, true);
  try {
    const TransactionRow stored = co_await m_financial->updateTransaction(changed, std::nullopt, clear);
    if (!self) co_return false;
    m_selection.setBusy(id, false);
    replaceTransaction(stored);
    co_return true;
  } catch (const AppError& e) {
    if (!self) co_return false;
    m_selection.setBusy(id, false);
    emit errorMessage((paymentDate ? u"Erro ao efetivar transação: "_s : u"Erro ao reverter transação: "_s) +
                      errorText(e));
    co_return false;
  }
}

// Copies field by field, so what is not named here, such as the payment date, keeps its default.
// The copy is unpaid and not fixed, and id 0 marks it as not yet stored. "Aluguel" becomes
// "Aluguel (cópia)"; a missing description stays missing.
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
  // An attached category object takes precedence over the bare id; the id serves when no object is
  // there.
  t.categoryId = s.category ? std::optional<qint64>(s.category->id) : s.categoryId;
  t.subcategoryId = s.subcategory ? std::optional<qint64>(s.subcategory->id) : s.subcategoryId;
  t.isFixed = false;
  t.isPaid = false;
  t.createdAt = now;
  t.updatedAt = now;
  return t;
}

QCoro::Task<bool> TransactionsScreenState::duplicateTransaction(qint64 id) {
  const TransactionRow* row = m_rows.findMonthRow(id);
  // A second click while the copy is being stored makes no second copy.
  if (!row || m_selection.isBusy(id)) co_return false;
  QPointer<TransactionsScreenState> self(this);
  const TransactionRow copy = duplicateOf(*row, QDateTime::currentDateTimeUtc());
  m_selection.setBusy(id, true);
  try {
    const QString action = QString::number(id);
    // The key is tied to the source row's id, and done() is called only after the copy is stored,
    // so a failed attempt does not close the action.
    const auto createKey = m_copyKeys.keyFor(action);
    const TransactionRow stored = co_await m_financial->createTransaction(copy, createKey);
    if (!self) co_return false;
    m_copyKeys.done(action);
    m_selection.setBusy(id, false);
    appendTransaction(stored);
    emit infoMessage(u"Transação duplicada"_s);
    co_return true;
  } catch (const AppError& e) {
    if (!self) co_return false;
    m_selection.setBusy(id, false);
    emit errorMessage(backend::createFailureText(u"Erro ao duplicar: "_s, std::current_exception()));
    co_return false;
  }
}

QCoro::Task<bool> TransactionsScreenState::deleteTransaction(qint64 id) {
  if (m_selection.isBusy(id)) co_return false;
  QPointer<TransactionsScreenState> self(this);
  m_selection.setBusy(id, true);
  try {
    co_await m_financial->deleteTransaction(id, m_workspaceId);
    if (!self) co_return false;
    m_selection.setBusy(id, false);
    removeIds({id});
    // removeIds() leaves the filtered positions pointing at the old rows, so they are computed
    // anew right after it.
    m_filtered.applyFilters();
    co_return true;
  } catch (const AppError& e) {
    if (!self) co_return false;
    m_selection.setBusy(id, false);
    emit errorMessage(u"Erro ao excluir: "_s + errorText(e));
    co_return false;
  }
}

// Deletes one row after another, and a failure does not stop the rest. The rows leave the ledger
// together at the end, so the list stays still while progress runs.
QCoro::Task<> TransactionsScreenState::deleteSelected() {
  if (m_selection.bulkDeleting() || m_selection.selectedIds().isEmpty()) co_return;
  QPointer<TransactionsScreenState> self(this);
  // A copy, because the selection can change while the loop waits.
  const QList<qint64> ids = m_selection.selectedIds();
  m_selection.startBulkDeletion();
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
    // Failed rows count as well, so the progress reaches the total: with 3 selected and 1 failing
    // it still ends at 3 of 3.
    emit bulkProgress(++done, int(ids.size()));
  }
  m_selection.endBulkDeletion();
  removeIds(deleted);
  // Only what was deleted leaves; the rest stays selected so it can be tried again.
  m_selection.keepSelected(failed);
  m_filtered.applyFilters();
  if (!failed.isEmpty())
    emit errorMessage(failed.size() == 1 ? u"1 transação não pôde ser excluída."_s
                                         : u"%1 transações não puderam ser excluídas."_s.arg(failed.size()));
}

}  // namespace brivanta::screens
