/*
 * Keeps one workspace's finance reads in memory and hands them back until a change makes them
 * doubtful. A caller notes the epoch before it starts a read and passes it back with the result;
 * writable() turns the result away if that kind of data was dropped in between. Changes come in
 * through apply(), which finds the kinds touched, erases what it can place and gives up the whole
 * ledger when it can't. A drop has two halves that belong together: erasing covers what is already
 * kept, and dropped() covers reads still in flight.
 */
#include "services/finance/finance_store.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <algorithm>

#include "services/backend/realtime_sync_service.h"

namespace brivanta {

namespace {
const QString kTransactions = QStringLiteral("financial_transactions");
const QString kAccounts = QStringLiteral("financial_accounts");
const QString kCategories = QStringLiteral("financial_categories");
const QString kSubcategories = QStringLiteral("financial_subcategories");
const QString kSettings = QStringLiteral("financial_settings");
const QString kRecords = QStringLiteral("entity_instances");
}  // namespace

FinanceStore::FinanceStore(QObject* parent) : FinanceStore(&RealtimeSyncService::instance(), parent) {}

FinanceStore::FinanceStore(RealtimeSyncService* sync, QObject* parent) : QObject(parent), m_sync(sync) {
  // Without a sync, keeps() is false for every workspace: puts are ignored and lookups find
  // nothing.
  if (!sync) return;
  connect(sync, &RealtimeSyncService::dataChanged, this, &FinanceStore::apply);
  connect(sync, &RealtimeSyncService::stopped, this, &FinanceStore::clear);
  // Changes made while the channel was away are not replayed: what was read before may be stale.
  connect(sync, &RealtimeSyncService::subscribed, this, &FinanceStore::clear);
}

FinanceStore::~FinanceStore() = default;

// m_sync turns null when the service is destroyed, which ends all keeping. An empty id is refused
// first, because an unused Kept has an empty id too and could otherwise pass for a match in
// readable().
bool FinanceStore::keeps(const QString& workspaceId) const {
  return m_sync && !workspaceId.isEmpty() && m_sync->workspaceId() == workspaceId;
}

FinanceStore::Kept* FinanceStore::writable(const QString& workspaceId, quint64 readEpoch, Kind kind) {
  if (!keeps(workspaceId) || readEpoch > m_epoch) return nullptr;
  // Only the stamps of the kind being written count. Say a read starts at epoch 5 and a settings
  // change then moves it to 6, stamping m_droppedAt[5] (years) with 6: a month put with readEpoch
  // 5 still gets in, while a year put is refused because 6 > 5.
  for (int i = 0; i < kKinds; ++i)
    if ((kind & (1u << i)) && m_droppedAt[i] > readEpoch) return nullptr;
  // The first write for a workspace throws out whatever was kept for another one, so rows of two
  // workspaces never mix. Reads of the old workspace still in flight are stopped by keeps() above.
  if (m_kept.workspaceId != workspaceId) {
    m_kept = Kept();
    m_kept.workspaceId = workspaceId;
  }
  return &m_kept;
}

const FinanceStore::Kept* FinanceStore::readable(const QString& workspaceId) const {
  return keeps(workspaceId) && m_kept.workspaceId == workspaceId ? &m_kept : nullptr;
}

// Not const, because a hit moves the key to the end of monthUse and so puts off its eviction.
// hasMonth() leaves that order alone.
std::optional<FinanceStore::Month> FinanceStore::month(const QString& workspaceId, int key) {
  if (!readable(workspaceId)) return std::nullopt;
  const auto it = m_kept.months.constFind(key);
  if (it == m_kept.months.cend()) return std::nullopt;
  m_kept.monthUse.removeOne(key);
  m_kept.monthUse.append(key);
  return *it;
}

bool FinanceStore::hasMonth(const QString& workspaceId, int key) const {
  const Kept* kept = readable(workspaceId);
  return kept && kept->months.contains(key);
}

void FinanceStore::putMonth(const QString& workspaceId, int key, Month month, quint64 readEpoch) {
  Kept* kept = writable(workspaceId, readEpoch, kKeptMonths);
  if (!kept) return;
  kept->months.insert(key, std::move(month));
  // Taking the key out before appending keeps it in monthUse once. A second entry would make the
  // list longer than the hash, and the older entry would evict a month that was just used.
  kept->monthUse.removeOne(key);
  kept->monthUse.append(key);
  while (kept->monthUse.size() > kMaxMonths) kept->months.remove(kept->monthUse.takeFirst());
}

QList<int> FinanceStore::monthKeys(const QString& workspaceId) const {
  const Kept* kept = readable(workspaceId);
  if (!kept) return {};
  QList<int> keys = kept->months.keys();
  // QHash has no order of its own. Sorting the numbers gives calendar order, since December 2023
  // is 24287 and January 2024 is 24288.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// nullopt means the accounts were not kept and have to be read; an empty list is a kept answer
// saying there are none.
std::optional<QList<AccountRow>> FinanceStore::accounts(const QString& workspaceId) const {
  const Kept* kept = readable(workspaceId);
  return kept ? kept->accounts : std::nullopt;
}

void FinanceStore::putAccounts(const QString& workspaceId, QList<AccountRow> accounts, quint64 readEpoch) {
  if (Kept* kept = writable(workspaceId, readEpoch, kKeptAccounts)) kept->accounts = std::move(accounts);
}

QHash<qint64, AccountRow> FinanceStore::otherAccounts(const QString& workspaceId) const {
  const Kept* kept = readable(workspaceId);
  return kept ? kept->otherAccounts : QHash<qint64, AccountRow>();
}

// Merges by id instead of replacing, so accounts found by earlier reads stay and a repeated id
// takes the newest row.
void FinanceStore::putOtherAccounts(const QString& workspaceId, const QList<AccountRow>& accounts, quint64 readEpoch) {
  if (Kept* kept = writable(workspaceId, readEpoch, kKeptOtherAccounts))
    for (const AccountRow& a : accounts) kept->otherAccounts.insert(a.id, a);
}

std::optional<QHash<qint64, qint64>> FinanceStore::balances(const QString& workspaceId) const {
  const Kept* kept = readable(workspaceId);
  return kept ? kept->balances : std::nullopt;
}

void FinanceStore::putBalances(const QString& workspaceId, QHash<qint64, qint64> balances, quint64 readEpoch) {
  if (Kept* kept = writable(workspaceId, readEpoch, kKeptBalances)) kept->balances = std::move(balances);
}

std::optional<FinanceStore::Statement> FinanceStore::statement(const QString& workspaceId, qint64 accountId,
                                                               int key) {
  if (!readable(workspaceId)) return std::nullopt;
  const QPair<qint64, int> id{accountId, key};
  const auto it = m_kept.statements.constFind(id);
  if (it == m_kept.statements.cend()) return std::nullopt;
  m_kept.statementUse.removeOne(id);
  m_kept.statementUse.append(id);
  return *it;
}

// The limit counts pairs of account and month over all accounts together: twelve months for each
// of four accounts make 48 entries, of which the 12 least recently used go.
void FinanceStore::putStatement(const QString& workspaceId, qint64 accountId, int key, Statement statement,
                                quint64 readEpoch) {
  Kept* kept = writable(workspaceId, readEpoch, kKeptStatements);
  if (!kept) return;
  const QPair<qint64, int> id{accountId, key};
  kept->statements.insert(id, std::move(statement));
  kept->statementUse.removeOne(id);
  kept->statementUse.append(id);
  while (kept->statementUse.size() > kMaxMonths) kept->statements.remove(kept->statementUse.takeFirst());
}

std::optional<FinanceStore::Year> FinanceStore::year(const QString& workspaceId, int year) const {
  const Kept* kept = readable(workspaceId);
  if (!kept) return std::nullopt;
  const auto it = kept->years.constFind(year);
  return it == kept->years.cend() ? std::nullopt : std::optional<Year>(*it);
}

// Years have no use list and no limit; they stay until a change or clear() drops them.
void FinanceStore::putYear(const QString& workspaceId, int year, Year data, quint64 readEpoch) {
  if (Kept* kept = writable(workspaceId, readEpoch, kKeptYears)) kept->years.insert(year, std::move(data));
}

// Adds only to a year that is already kept. If the year has gone, the rows are let go too, since
// an entry made from them alone would have an empty summary.
void FinanceStore::putYearMonth(const QString& workspaceId, int year, int month, QList<TransactionRow> rows,
                                quint64 readEpoch) {
  if (Kept* kept = writable(workspaceId, readEpoch, kKeptYears))
    if (auto it = kept->years.find(year); it != kept->years.end()) it->months.insert(month, std::move(rows));
}

// One period is kept at a time, and both dates must match exactly: a kept quarter does not answer
// for one of its months.
std::optional<report::ReportData> FinanceStore::report(const QString& workspaceId, const QDate& from,
                                                       const QDate& to) const {
  const Kept* kept = readable(workspaceId);
  if (!kept || !kept->report || kept->report->from != from || kept->report->to != to) return std::nullopt;
  return kept->report;
}

void FinanceStore::putReport(const QString& workspaceId, report::ReportData data, quint64 readEpoch) {
  // A read whose lookups failed is shown with what it has, and read again next time.
  if (!data.problems.isEmpty()) return;
  if (Kept* kept = writable(workspaceId, readEpoch, kKeptReport)) kept->report = std::move(data);
}

bool FinanceStore::categoriesSeeded(const QString& workspaceId) const {
  const Kept* kept = readable(workspaceId);
  return kept && kept->categoriesSeeded;
}

// Passing the current epoch means no earlier drop can refuse the flag, as no stamp is above
// m_epoch; only keeps() can. The flag outlives dropLedger() but not clear().
void FinanceStore::setCategoriesSeeded(const QString& workspaceId) {
  if (Kept* kept = writable(workspaceId, m_epoch, kKeptSeeded)) kept->categoriesSeeded = true;
}

// The epoch moves before it is stamped, so the stamp is above every epoch handed out so far and
// those reads are refused. A read started afterwards sees an epoch equal to the stamp and is
// accepted. Nothing is erased here; callers do that themselves.
void FinanceStore::dropped(unsigned kinds) {
  ++m_epoch;
  for (int i = 0; i < kKinds; ++i)
    if (kinds & (1u << i)) m_droppedAt[i] = m_epoch;
}

void FinanceStore::clear() {
  m_kept = Kept{};
  dropped(kKeptEverything);
}

// Leaves the workspace id, both sets of accounts and the seeded flag in place, as none of them is
// worked out from ledger rows.
void FinanceStore::dropLedger() {
  m_kept.report.reset();
  m_kept.months.clear();
  m_kept.monthUse.clear();
  m_kept.statements.clear();
  m_kept.statementUse.clear();
  m_kept.balances.reset();
  m_kept.years.clear();
  dropped(kKeptLedger);
}

// Erases only; the caller has to call dropped() as well. Each key leaves its use list together
// with its entry, or later evictions would count entries that no longer exist.
void FinanceStore::dropMonthsFrom(int key) {
  for (auto it = m_kept.months.begin(); it != m_kept.months.end();) {
    if (it.key() >= key) {
      m_kept.monthUse.removeOne(it.key());
      it = m_kept.months.erase(it);
    } else {
      ++it;
    }
  }
  // A statement's opening counts every row before its month too.
  for (auto it = m_kept.statements.begin(); it != m_kept.statements.end();) {
    if (it.key().second >= key) {
      m_kept.statementUse.removeOne(it.key());
      it = m_kept.statements.erase(it);
    } else {
      ++it;
    }
  }
}

unsigned FinanceStore::kindsTouched(const DataChange& change) {
  const QString& table = change.table;
  if (table == kTransactions) return kKeptLedger;
  // Accounts are on every row, and their initial balances in every figure.
  if (table == kAccounts) return kKeptEverything;
  // New categories are on no row yet, and the summaries list them; others' rows carry them.
  if (table == kCategories || table == kSubcategories)
    return change.inserted ? unsigned(kKeptYears) : unsigned(kKeptMonths | kKeptYears);
  if (table == kSettings) return kKeptYears;  // the revenue goal
  // The report's filters offer records; ledger rows show their client records' names.
  if (table == kRecords) return kKeptMonths | kKeptReport;
  return 0;
}

void FinanceStore::apply(const DataChange& change) {
  const QString& table = change.table;
  const unsigned kinds = kindsTouched(change);
  if (!kinds) return;
  // Nothing kept yet: a read in flight may still hold what changed.
  if (m_kept.workspaceId.isEmpty()) {
    dropped(kinds);
    return;
  }
  if (table == kTransactions) {
    applyTransactions(change);
  } else if (table == kAccounts) {
    clear();
  } else if (table == kCategories || table == kSubcategories) {
    if (kinds & kKeptMonths) {
      m_kept.months.clear();
      m_kept.monthUse.clear();
    }
    m_kept.years.clear();
    dropped(kinds);
  } else if (table == kSettings) {
    m_kept.years.clear();
    dropped(kinds);
  } else if (table == kRecords) {
    m_kept.report.reset();
    // A change without row ids could concern any record, so every month with a client on some row
    // goes. With ids {7}, only months where a row's client is 7 go.
    const QSet<qint64> ids(change.rowIds.cbegin(), change.rowIds.cend());
    for (auto it = m_kept.months.begin(); it != m_kept.months.end();) {
      const bool names = std::any_of(it->rows.cbegin(), it->rows.cend(), [&](const TransactionRow& t) {
        return t.clientInstanceId && (ids.isEmpty() || ids.contains(*t.clientInstanceId));
      });
      if (names) {
        m_kept.monthUse.removeOne(it.key());
        it = m_kept.months.erase(it);
      } else {
        ++it;
      }
    }
    dropped(kinds);  // a read in flight may name the record too
  }
}

void FinanceStore::applyTransactions(const DataChange& change) {
  // The months touched: where the rows went, and where the kept months held them. A row that
  // was in no kept month and is not new left some month not kept, which the figures of every
  // later month count: then nothing of the ledger can be placed.
  QList<int> touched = change.months;
  bool placed = !change.rowIds.isEmpty();
  for (const qint64 id : change.rowIds) {
    bool found = false;
    for (auto it = m_kept.months.cbegin(); it != m_kept.months.cend(); ++it) {
      if (std::any_of(it->rows.cbegin(), it->rows.cend(), [id](const TransactionRow& t) { return t.id == id; })) {
        touched.append(it.key());
        found = true;
      }
    }
    for (auto it = m_kept.statements.cbegin(); it != m_kept.statements.cend(); ++it) {
      if (std::any_of(it->rows.cbegin(), it->rows.cend(), [id](const TransactionRow& t) { return t.id == id; })) {
        touched.append(it.key().second);
        found = true;
      }
    }
    if (!found && !change.inserted) placed = false;
  }
  // An inserted row that came without a month leaves `touched` empty, and min_element below needs
  // at least one entry to point at.
  if (!placed || touched.isEmpty()) {
    dropLedger();
    return;
  }
  // A month's figures count every row before it: from the earliest month touched on, all go.
  const int first = *std::min_element(touched.cbegin(), touched.cend());
  dropMonthsFrom(first);
  m_kept.balances.reset();
  m_kept.report.reset();  // its filters come from the whole ledger
  // Undoes monthKey(): the month part is 0 to 11, so 24288 and 24299 both give 2024. Kept years
  // before that one stay.
  const int firstYear = first / 12;
  m_kept.years.removeIf([firstYear](const auto& entry) { return entry.key() >= firstYear; });
  // Stamps have no month, so a read in flight for an earlier, untouched month is refused too. That
  // costs another read, while months already kept before `first` stay.
  dropped(kKeptLedger);
}

}  // namespace brivanta
