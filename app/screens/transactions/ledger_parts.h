#pragma once

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "models/rows/account.h"
#include "models/rows/financial_summary.h"
#include "models/rows/transaction.h"
#include "screens/transactions/transaction_dialog_host.h"
#include "services/finance/finance_store.h"

namespace brivanta {
class LoadStatus;
}  // namespace brivanta

// The monthly ledger's state by concern: the month shown, its rows and figures, the filtered
// list, the selection, the accounts, where months are kept, which load is current, and the
// ledger's side of the add/edit dialog. TransactionsScreenState owns the parts and runs what
// crosses them (loads, writes, steps). A part with a `notify` calls it after each change the
// view must draw.
namespace brivanta::screens {

enum class SortOption { dateDesc, dateAsc, amountDesc, amountAsc, nameAsc };

// What narrows and orders the month's rows. Bounds are inclusive, in cents.
struct LedgerFilters {
  int tab = 0;  // 0 all, 1 income, 2 expense, 3 transfers
  bool showPaid = true;
  bool showPending = true;
  QList<qint64> accountIds;
  std::optional<QString> paymentMethod;  // one of paymentMethods()
  std::optional<qint64> minCents;
  std::optional<qint64> maxCents;
  QString searchQuery;
  SortOption sort = SortOption::dateDesc;

  // Any filter of the filter dialog away from its default (not the tab, search or order).
  bool active() const;
  // Back to the dialog's defaults; the tab, search and order stay.
  void clearDialogFilters();
};

// A row of the month with the texts the search compares, made once per load so that a
// keystroke is one pass without normalising anything again.
struct IndexedRow {
  TransactionRow tx;
  QString description;  // normalised
  QString client;       // normalised
  QString document;     // normalised
  QString amountText;   // "1234.50"
  QString nameKey;      // the lower-cased name the A-Z order compares

  static IndexedRow of(const TransactionRow& tx);
};

// The rows of `rows` that pass `filters`, as indices into it, in the filters' order.
QList<int> filterRows(const QList<IndexedRow>& rows, const LedgerFilters& filters);

// The month shown, and the one shown before a step whose load has not come back: a failed
// load goes back to it.
class LedgerPeriod {
 public:
  explicit LedgerPeriod(QDate today) : m_year(today.year()), m_month(today.month()) {}

  static const QStringList& names();
  static int keyOf(int year, int month) { return year * 12 + month - 1; }
  int year() const { return m_year; }
  int month() const { return m_month; }  // 1..12
  int key() const { return keyOf(m_year, m_month); }
  // Whether the row's effective date falls in the month shown.
  bool contains(const TransactionRow& tx) const;
  // The month `step` months away, across year ends.
  std::pair<int, int> stepped(int step) const;
  // Shows `year`/`month`; the month shown before the first unsettled step is remembered.
  void moveTo(int year, int month);
  // The month shown has been read: nothing to go back to.
  void settle() { m_before.reset(); }
  // Back to the month shown before the step; false when there is none.
  bool revert();

 private:
  int m_year;
  int m_month;
  std::optional<std::pair<int, int>> m_before;
};

// The nine figures of a month, in cents.
class LedgerFigures {
 public:
  LedgerFigures() = default;
  explicit LedgerFigures(const FinancialPeriodSummary& summary);

  qint64 openingBalance() const { return m_values[0]; }
  qint64 currentBalance() const { return m_values[1]; }
  qint64 expectedBalance() const { return m_values[2]; }
  qint64 paidIncome() const { return m_values[3]; }
  qint64 expectedIncome() const { return m_values[4]; }
  qint64 paidExpense() const { return m_values[5]; }
  qint64 expectedExpense() const { return m_values[6]; }
  qint64 paidTransfers() const { return m_values[7]; }
  qint64 expectedTransfers() const { return m_values[8]; }
  FinancialPeriodSummary summary() const;
  // Adds (sign 1) or takes out (sign -1) one row's share, the row seen from `year`/`month`.
  void add(const TransactionRow& tx, int sign, int year, int month);

 private:
  qint64 m_values[9] = {};
};

// The rows read for the month shown (also those an edit moved out of it), the month's own rows
// indexed for the search, and its figures, kept in step with the local writes.
class LedgerRows {
 public:
  using MonthData = FinanceStore::Month;
  explicit LedgerRows(const LedgerPeriod* period) : m_period(period) {}

  const QList<TransactionRow>& all() const { return m_all; }
  const QList<IndexedRow>& indexed() const { return m_month; }
  QList<TransactionRow> monthTransactions() const;
  const TransactionRow* findMonthRow(qint64 id) const;
  const LedgerFigures& figures() const { return m_figures; }
  // A month read or kept: its rows and figures replace the shown ones.
  void apply(const MonthData& data);
  // A changed row swapped in (added when unknown); an edit may move it into or out of the month.
  void replace(const TransactionRow& row);
  void append(const TransactionRow& row);
  void remove(const QSet<qint64>& ids);
  // The month shown as it now is.
  MonthData shown() const { return MonthData{m_all, m_figures.summary()}; }

 private:
  const LedgerPeriod* m_period;
  QList<TransactionRow> m_all;
  QList<IndexedRow> m_month;
  LedgerFigures m_figures;
};

// The filters and the list they give, as indices into the month's rows.
class FilteredLedger {
 public:
  // `notify` runs whenever the list is made again.
  FilteredLedger(const LedgerRows* rows, std::function<void()> notify);

  const LedgerFilters& filters() const { return m_filters; }
  // For the filter dialog: edits that apply only at the next applyFilters.
  LedgerFilters& editFilters() { return m_filters; }
  void setTab(int tab);
  void setSearchQuery(const QString& query);
  void setSort(SortOption sort);
  void clearFilters();
  void applyFilters();
  int count() const { return int(m_filtered.size()); }
  const TransactionRow& at(int row) const { return m_rows->indexed().at(m_filtered.at(row)).tx; }
  QList<TransactionRow> transactions() const;

 private:
  const LedgerRows* m_rows;
  std::function<void()> m_notify;
  LedgerFilters m_filters;
  QList<int> m_filtered;
};

// The rows chosen for a bulk action, the rows with a request running, and whether a bulk
// deletion runs.
class LedgerSelection {
 public:
  LedgerSelection(const FilteredLedger* list, std::function<void()> notify);

  bool selectionMode() const { return m_selectionMode; }
  const QList<qint64>& selectedIds() const { return m_selectedOrder; }
  bool isSelected(qint64 id) const { return m_selected.contains(id); }
  bool allVisibleSelected() const;
  void toggleSelectionMode();
  void toggleSelectItem(qint64 id);
  void toggleSelectAll();
  // A long press: selection mode with this row selected.
  void enterSelectionWith(qint64 id);
  // "1 transação selecionada", "2 transações selecionadas", or the hint when none is.
  QString selectionText() const;

  // A row with a request running: its status mark and buttons do nothing until it ends.
  bool isBusy(qint64 id) const { return m_busy.contains(id); }
  void setBusy(qint64 id, bool busy);
  bool bulkDeleting() const { return m_bulkDeleting; }
  void startBulkDeletion();
  // The deletion has ended (the caller redraws).
  void endBulkDeletion() { m_bulkDeleting = false; }
  // Only `ids` stay selected, the mode ends when none does (the caller redraws).
  void keepSelected(const QList<qint64>& ids);

 private:
  const FilteredLedger* m_list;
  std::function<void()> m_notify;
  QList<qint64> m_selectedOrder;
  QSet<qint64> m_selected;
  bool m_selectionMode = false;
  QSet<qint64> m_busy;
  bool m_bulkDeleting = false;
};

// The workspace's active accounts, and the inactive ones rows still name, read once by id.
class LedgerAccounts {
 public:
  // `notify` runs when an account joins the list.
  explicit LedgerAccounts(std::function<void()> notify) : m_notify(std::move(notify)) {}

  const QList<AccountRow>& all() const { return m_accounts; }
  // An account created elsewhere joins the list without a reload.
  void add(const AccountRow& account);
  void setAll(QList<AccountRow> accounts) { m_accounts = std::move(accounts); }
  // The ids `rows` name that are neither active nor read already, each once.
  QList<qint64> missingFor(const QList<TransactionRow>& rows) const;
  void addInactive(const QList<AccountRow>& accounts);
  // Each row gets the accounts it names, active or not.
  void attachTo(QList<TransactionRow>& rows) const;

 private:
  std::function<void()> m_notify;
  QList<AccountRow> m_accounts;
  QHash<qint64, AccountRow> m_inactive;
};

// Where the months read are kept: the app's FinanceStore when it keeps this workspace (with the
// accounts, between visits of the screen), else this visit's own table.
class LedgerKeep {
 public:
  using MonthData = FinanceStore::Month;
  explicit LedgerKeep(QString workspaceId) : m_workspaceId(std::move(workspaceId)) {}

  void setStore(FinanceStore* store) { m_store = store; }
  bool storeKeeps() const { return m_store && m_store->keeps(m_workspaceId); }
  // The store's epoch, which says whether what a read saw is still current.
  quint64 epoch() const { return m_store ? m_store->epoch() : 0; }
  bool hasMonth(int key) const;
  std::optional<MonthData> month(int key) const;
  void putMonth(int key, const MonthData& data, quint64 readEpoch);
  // After a local write: the month shown as it now is and no other, whose figures the write
  // may have moved (the store drops what the other screens keep of the ledger too).
  void keepOnly(int key, const MonthData& data);
  // This visit's months, stale by now (a store keeps its own until a change drops them).
  void forgetOwnMonths() { m_months.clear(); }
  std::optional<QList<AccountRow>> accounts() const;
  void putAccounts(const QList<AccountRow>& accounts, quint64 readEpoch);
  QList<AccountRow> inactiveAccounts() const;
  void putInactiveAccounts(const QList<AccountRow>& accounts, quint64 readEpoch);
  // True once per visit when the workspace's default categories are not seeded yet.
  bool takeSeeding();
  // The seeding has run.
  void seeded();

 private:
  QString m_workspaceId;
  QPointer<FinanceStore> m_store;
  QHash<int, MonthData> m_months;
  bool m_categoriesSeeded = false;
};

// Which load is current: each load has a number and only the newest applies; whether one runs,
// whether the ledger was read once on this visit, and the status a failure shows in.
class LedgerLoads {
 public:
  explicit LedgerLoads(LoadStatus* status) : m_status(status) {}

  bool loading() const { return m_loading; }
  bool loadedOnce() const { return m_loadedOnce; }
  LoadStatus* status() const { return m_status; }
  // A load starts; its number is newest until another starts or one is dropped.
  quint64 start() {
    m_loading = true;
    return ++m_seq;
  }
  bool isNewest(quint64 seq) const { return seq == m_seq; }
  // A load still running is dropped: what it reads applies nothing.
  void dropRunning() {
    ++m_seq;
    m_loading = false;
  }
  // What is shown is current; `read` when it counts as the visit's read of the ledger.
  void succeeded(bool read);
  void failed(std::exception_ptr error);

 private:
  LoadStatus* m_status;
  quint64 m_seq = 0;
  bool m_loading = false;
  bool m_loadedOnce = false;
};

// The ledger as the add/edit dialog sees it: the workspace, month and accounts it opens on, the
// rows its save changes, the recurrence fields that outlive one opening, where its origin card
// leads and the widget it is modal over. A QObject so that a dialog outliving the ledger knows.
class LedgerDialogSide : public QObject, public TransactionDialogHost {
 public:
  // What the dialog's save reaches in the ledger.
  struct Hooks {
    std::function<void(const TransactionRow&)> replace;
    std::function<void(const TransactionRow&)> append;
    std::function<QCoro::Task<>()> reload;
    std::function<void(const QString&)> showError;
  };
  LedgerDialogSide(QString workspaceId, const LedgerPeriod* period, LedgerAccounts* accounts, FinanceService* finance,
                   Hooks hooks, QObject* parent);

  QString workspaceId() const override { return m_workspaceId; }
  int selectedYear() const override { return m_period->year(); }
  int selectedMonth() const override { return m_period->month(); }
  const QList<AccountRow>& accounts() const override { return m_accounts->all(); }
  void addAccount(const AccountRow& account) override { m_accounts->add(account); }
  FinanceService* financialService() override { return m_finance; }
  Recurrence recurrence() const override { return m_recurrence; }
  void setRecurrence(Recurrence choice) override { m_recurrence = choice; }
  int installmentCount() const override { return m_installments; }
  void setInstallmentCount(int count) override { m_installments = count; }
  int firstInstallment() const override { return m_firstInstallment; }
  void setFirstInstallment(int number) override { m_firstInstallment = number; }
  void replaceTransaction(const TransactionRow& transaction) override { m_hooks.replace(transaction); }
  void appendTransaction(const TransactionRow& transaction) override { m_hooks.append(transaction); }
  QCoro::Task<> loadData() override { return m_hooks.reload(); }
  void showError(const QString& message) override { m_hooks.showError(message); }
  void openDocument(qint64 instanceId, qint64 templateId, const QString& templateName,
                    const QString& templateType) override {
    if (m_onOpenDocument) m_onOpenDocument(instanceId, templateId, templateName, templateType);
  }
  void openWorkflow(qint64 executionId) override {
    if (m_onOpenWorkflow) m_onOpenWorkflow(executionId);
  }
  // Where the dialog's origin card leads: the layout's navigation.
  void setNavigation(std::function<void(qint64, qint64, QString, QString)> onOpenDocument,
                     std::function<void(qint64)> onOpenWorkflow) {
    m_onOpenDocument = std::move(onOpenDocument);
    m_onOpenWorkflow = std::move(onOpenWorkflow);
  }
  QWidget* dialogParent() const override { return m_dialogParent; }
  void setDialogParent(QWidget* parent) { m_dialogParent = parent; }

 private:
  QString m_workspaceId;
  const LedgerPeriod* m_period;
  LedgerAccounts* m_accounts;
  FinanceService* m_finance;
  Hooks m_hooks;
  Recurrence m_recurrence = Recurrence::None;
  int m_installments = 2;
  int m_firstInstallment = 1;
  std::function<void(qint64, qint64, QString, QString)> m_onOpenDocument;
  std::function<void(qint64)> m_onOpenWorkflow;
  QPointer<QWidget> m_dialogParent;
};

}  // namespace brivanta::screens
