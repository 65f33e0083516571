#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <optional>

#include "models/rows/account.h"
#include "models/rows/category.h"
#include "models/rows/financial_summary.h"
#include "models/rows/transaction.h"
#include "services/finance/financial_report_data.h"

class QWidget;

namespace brivanta {

struct DataChange;
class RealtimeSyncService;

// What the money screens read, kept between their visits: one workspace's ledger months, its
// active accounts and their balances, the accounts' statement months, the annual summaries of
// the years visited and the financial report's last period with its filters' options. A screen
// that comes back, or a month step back, shows them without reading again.
//
// Kept reads stay exact through the backend's change feed, as the realtime sync reports it (own
// writes included, at their mark and at their echo): a change drops what it touches and anything
// it cannot place. Only the workspace the sync follows is kept; when the sync stops (sign-out,
// another account, another workspace) or rejoins its channel after a break, in which changes may
// have been missed, everything goes.
class FinanceStore : public QObject {
  Q_OBJECT
 public:
  // Ledger months kept at most; the least recently used go first.
  static constexpr int kMaxMonths = 36;

  struct Month {
    QList<TransactionRow> rows;  // with their accounts and resolved client names
    FinancialPeriodSummary figures;
  };
  // One account's statement month: its rows and the sums before it, without the initial balance.
  struct Statement {
    QList<TransactionRow> rows;
    qint64 realisedBefore = 0;
    qint64 expectedBefore = 0;
  };
  struct Year {
    AnnualSummary summary;  // with the account balances and the top movements
    QHash<int, QList<TransactionRow>> months;  // the rows of the months read, by month (1-12)
    qint64 goal = 0;
    QList<CategoryRow> categories;
    QList<SubcategoryRow> subcategories;
  };

  // Follows the process's realtime sync.
  explicit FinanceStore(QObject* parent = nullptr);
  FinanceStore(RealtimeSyncService* sync, QObject* parent);
  ~FinanceStore() override;

  // The app-wide store of the root above `widget`; nullptr outside an application's views.
  static FinanceStore* of(const QWidget* widget);

  // Whether reads of `workspaceId` are kept: the sync follows that workspace.
  bool keeps(const QString& workspaceId) const;
  // Moves on at every drop. A read started before a drop of what it reads may hold what the
  // drop was for: its result is not kept (puts pass the epoch seen when the read started). A
  // drop counts only against the kinds of data it touched: categories inserted (the ledger's
  // first visit seeds them) leave a month read in flight to be kept.
  quint64 epoch() const { return m_epoch; }

  static int monthKey(int year, int month) { return year * 12 + month - 1; }
  std::optional<Month> month(const QString& workspaceId, int key);
  bool hasMonth(const QString& workspaceId, int key) const;
  void putMonth(const QString& workspaceId, int key, Month month, quint64 readEpoch);
  QList<int> monthKeys(const QString& workspaceId) const;

  std::optional<QList<AccountRow>> accounts(const QString& workspaceId) const;
  void putAccounts(const QString& workspaceId, QList<AccountRow> accounts, quint64 readEpoch);
  // Accounts rows name that are no longer active, by id.
  QHash<qint64, AccountRow> otherAccounts(const QString& workspaceId) const;
  void putOtherAccounts(const QString& workspaceId, const QList<AccountRow>& accounts, quint64 readEpoch);
  // Each active account's balance over the whole ledger.
  std::optional<QHash<qint64, qint64>> balances(const QString& workspaceId) const;
  void putBalances(const QString& workspaceId, QHash<qint64, qint64> balances, quint64 readEpoch);

  std::optional<Statement> statement(const QString& workspaceId, qint64 accountId, int key);
  void putStatement(const QString& workspaceId, qint64 accountId, int key, Statement statement, quint64 readEpoch);

  std::optional<Year> year(const QString& workspaceId, int year) const;
  void putYear(const QString& workspaceId, int year, Year data, quint64 readEpoch);
  // Adds a month's rows to a kept year.
  void putYearMonth(const QString& workspaceId, int year, int month, QList<TransactionRow> rows, quint64 readEpoch);

  // The financial report's read of `from`..`to`, as loaded (no filter chosen).
  std::optional<report::ReportData> report(const QString& workspaceId, const QDate& from, const QDate& to) const;
  void putReport(const QString& workspaceId, report::ReportData data, quint64 readEpoch);

  bool categoriesSeeded(const QString& workspaceId) const;
  void setCategoriesSeeded(const QString& workspaceId);

  // Forgets everything.
  void clear();
  // Drops what one change touches.
  void apply(const DataChange& change);
  // Drops everything that depends on the ledger's rows (an own write without the rows it
  // touched, or one the feed cannot carry).
  void dropLedger();

 private:
  // The kept data, for the workspace `workspaceId` only.
  struct Kept {
    QString workspaceId;
    QHash<int, Month> months;
    QList<int> monthUse;  // least recently used first
    QHash<QPair<qint64, int>, Statement> statements;  // by account and month key
    QList<QPair<qint64, int>> statementUse;           // least recently used first
    std::optional<QList<AccountRow>> accounts;
    QHash<qint64, AccountRow> otherAccounts;
    std::optional<QHash<qint64, qint64>> balances;
    QHash<int, Year> years;
    std::optional<report::ReportData> report;
    bool categoriesSeeded = false;
  };
  // The kinds of kept data, each dropped on its own.
  enum Kind : unsigned {
    kKeptMonths = 1u << 0,
    kKeptStatements = 1u << 1,
    kKeptAccounts = 1u << 2,
    kKeptOtherAccounts = 1u << 3,
    kKeptBalances = 1u << 4,
    kKeptYears = 1u << 5,
    kKeptReport = 1u << 6,
    kKeptSeeded = 1u << 7,
    kKeptLedger = kKeptMonths | kKeptStatements | kKeptBalances | kKeptYears | kKeptReport,
    kKeptEverything = 0xFFu,
  };
  static constexpr int kKinds = 8;
  // The kept data of `workspaceId` to write data of `kind` into; none when it is not kept or
  // that kind was dropped after `readEpoch`.
  Kept* writable(const QString& workspaceId, quint64 readEpoch, Kind kind);
  const Kept* readable(const QString& workspaceId) const;
  // The kinds of kept data a change may make untrue (none: it touches nothing kept).
  static unsigned kindsTouched(const DataChange& change);
  void applyTransactions(const DataChange& change);
  void dropMonthsFrom(int key);
  // Moves the epoch on, for reads of `kinds`.
  void dropped(unsigned kinds);

  QPointer<RealtimeSyncService> m_sync;
  Kept m_kept;
  quint64 m_epoch = 0;
  quint64 m_droppedAt[kKinds] = {};  // the epoch of each kind's last drop
  bool m_joinedOnce = false;
};

}  // namespace brivanta
