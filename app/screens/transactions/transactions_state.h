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

#include <memory>
#include <functional>
#include <optional>
#include <utility>

#include "models/rows/account.h"
#include "models/rows/financial_summary.h"
#include "models/rows/transaction.h"
#include "screens/transactions/transaction_dialog_host.h"
#include "services/backend/create_key.h"
#include "services/finance/finance_store.h"

namespace brivanta {
class AppServices;
class FinancialCategoryService;
class LoadStatus;
class RealtimeRefreshMixin;
}  // namespace brivanta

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

// Cents as "1234.50": the search key of a row's amount (two decimals, a point, no grouping).
QString plainAmountText(qint64 cents);
// The filter dialog's reading of an amount field by the money input rule ("R$ 1.234,56",
// "150,00"); empty or unreadable text gives no bound.
std::optional<qint64> amountBoundFromText(const QString& text);
// A bound as the filter dialog prefills it: "150,00"; none gives empty text.
QString amountBoundText(const std::optional<qint64>& cents);
// The rows of `rows` that pass `filters`, as indices into it, in the filters' order.
QList<int> filterRows(const QList<IndexedRow>& rows, const LedgerFilters& filters);
// The initial date of the "Efetivado em" picker: the due date kept inside the picker's range.
QDate paidPickerInitialDate(const QDate& dueDate);
inline const QDate kPickerFirstDate{2000, 1, 1};
inline const QDate kPickerLastDate{2100, 1, 1};

// The monthly ledger apart from its widgets: the workspace's accounts, the shown month's rows
// and figures (read for that month only, the figures computed by the backend), the filters and
// the list they give, the selection, and the writes of the list (paid toggle, duplication,
// deletion). Months read are kept, so a step back shows them without reading again. With the
// app's FinanceStore they are kept there, with the accounts, between visits of the screen: a
// reload (the first one of a visit, or one after another member's change, through a
// RealtimeRefreshMixin) reads only what the store no longer holds. Without it, a reload drops
// the months and reads the shown one again.
class TransactionsScreenState : public QObject, public TransactionDialogHost {
  Q_OBJECT
 public:
  // What one read brings: the month's rows, and its figures and the accounts when asked for.
  struct Ledger {
    QList<AccountRow> accounts;
    QList<TransactionRow> transactions;
    std::optional<FinancialPeriodSummary> figures;
  };

  // The figures of a month next to one whose figures are known (`step` +1: the month after it,
  // -1: the one before), from the month's rows: its sums are those rows' sums, and its
  // opening balances follow from the neighbour's, since a month's closing is the next one's
  // opening. Equal to the figures over the whole ledger when both reads saw the same ledger.
  static FinancialPeriodSummary figuresNextTo(const FinancialPeriodSummary& neighbour, int step,
                                              const QList<TransactionRow>& monthRows, int year, int month);

  // `today` sets the month shown first. A null client leaves reads failing with an AppError.
  TransactionsScreenState(AppServices* services, QString workspaceId, QDate today, QObject* parent = nullptr);
  ~TransactionsScreenState() override;

  // Where months and accounts are kept between visits; set before the first load.
  void setStore(FinanceStore* store) { m_store = store; }

  static const QStringList& monthNames();

  // --- TransactionDialogHost ---------------------------------------------------------------
  QString workspaceId() const override { return m_workspaceId; }
  int selectedYear() const override { return m_year; }
  int selectedMonth() const override { return m_monthNumber; }
  const QList<AccountRow>& accounts() const override { return m_accounts; }
  void addAccount(const AccountRow& account) override;
  FinanceService* financialService() override { return m_financial.get(); }
  Recurrence recurrence() const override { return m_recurrence; }
  void setRecurrence(Recurrence choice) override { m_recurrence = choice; }
  int installmentCount() const override { return m_installments; }
  void setInstallmentCount(int count) override { m_installments = count; }
  int firstInstallment() const override { return m_firstInstallment; }
  void setFirstInstallment(int number) override { m_firstInstallment = number; }
  void replaceTransaction(const TransactionRow& transaction) override;
  void appendTransaction(const TransactionRow& transaction) override;
  // Forgets the months read, reads the accounts and the selected month. Only the newest of
  // overlapping loads is applied. A failure keeps the rows and is reported through
  // loadFailed (only logged inside a realtime refresh).
  QCoro::Task<> loadData() override;
  // Every row of the workspace, for the reports that need the whole ledger.
  QCoro::Task<QList<TransactionRow>> readWholeLedger();
  void showError(const QString& message) override { emit errorMessage(message); }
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

  // --- data ---------------------------------------------------------------------------------
  bool loading() const { return m_loading; }
  bool loadedOnce() const { return m_loadedOnce; }
  // Whether the month shown is current; a failed read shows there, never as an empty ledger.
  LoadStatus* loadStatus() const { return m_status; }
  // The rows read for the selected month, also those an edit moved out of it.
  const QList<TransactionRow>& allTransactions() const { return m_all; }
  // Whether the month is kept and a step to it reads nothing.
  bool hasMonth(int year, int month) const;
  QList<TransactionRow> monthTransactions() const;
  int filteredCount() const { return int(m_filtered.size()); }
  const TransactionRow& filteredAt(int row) const { return m_month.at(m_filtered.at(row)).tx; }
  QList<TransactionRow> filteredTransactions() const;
  const TransactionRow* findMonthRow(qint64 id) const;

  // The nine figures of the month, in cents.
  qint64 openingBalance() const { return m_summary[0]; }
  qint64 currentBalance() const { return m_summary[1]; }
  qint64 expectedBalance() const { return m_summary[2]; }
  qint64 paidIncome() const { return m_summary[3]; }
  qint64 expectedIncome() const { return m_summary[4]; }
  qint64 paidExpense() const { return m_summary[5]; }
  qint64 expectedExpense() const { return m_summary[6]; }
  qint64 paidTransfers() const { return m_summary[7]; }
  qint64 expectedTransfers() const { return m_summary[8]; }

  // --- month ---------------------------------------------------------------------------------
  // Steps one month (+1 or -1) across year ends; reads the month unless it is kept.
  void changeMonth(int step);
  void setMonth(int month);
  void setYear(int year);

  // --- filters --------------------------------------------------------------------------------
  const LedgerFilters& filters() const { return m_filters; }
  // For the filter dialog: edits that apply only at the next applyFilters.
  LedgerFilters& editFilters() { return m_filters; }
  void setTab(int tab);
  void setSearchQuery(const QString& query);
  void setSort(SortOption sort);
  void clearFilters();
  void applyFilters();

  // --- selection ------------------------------------------------------------------------------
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

  // --- writes ---------------------------------------------------------------------------------
  // A row with a request running: its status mark and buttons do nothing until it ends.
  bool isBusy(qint64 id) const { return m_busy.contains(id); }
  bool bulkDeleting() const { return m_bulkDeleting; }
  // Paid with `paymentDate`, or pending when `paymentDate` is empty.
  QCoro::Task<bool> setPaid(qint64 id, std::optional<QDate> paymentDate);
  QCoro::Task<bool> duplicateTransaction(qint64 id);
  QCoro::Task<bool> deleteTransaction(qint64 id);
  // Deletes the selection one id after another; the ids that failed stay selected.
  QCoro::Task<> deleteSelected();
  // The copy duplication inserts.
  static TransactionRow duplicateOf(const TransactionRow& source, const QDateTime& now);

  // The add/edit dialog: a new row of `typeTitle` ("Entradas", "Saídas", "Transferências"),
  // or `transaction` to edit.
  void showAddEditTransactionDialog(const QString& typeTitle, std::optional<TransactionRow> transaction = std::nullopt);

  RealtimeRefreshMixin* refresher() const { return m_refresh; }

 signals:
  void dataChanged();       // rows or figures
  void filteredChanged();   // the list shown
  void selectionChanged();  // mode, selected ids or busy rows
  void monthChanged();
  void loadFailed(const QString& message);
  void errorMessage(const QString& message);
  void infoMessage(const QString& message);
  void bulkProgress(int done, int total);
  // Every opening of the add/edit dialog (id 0 for a new row).
  void addEditDialogRequested(const QString& typeTitle, qint64 id);

 protected:
  // The reads of one load: the month's rows, and its figures and the accounts when asked for;
  // tests replace them.
  virtual QCoro::Task<Ledger> fetchLedger(int year, int month, bool withAccounts, bool withFigures);
  QCoro::Task<QList<TransactionRow>> withResolvedClientNames(QList<TransactionRow> rows);

 private:
  using MonthData = FinanceStore::Month;
  static int monthKey(int year, int month) { return year * 12 + month - 1; }
  // The store keeps this workspace's reads (else the months of this visit are kept here).
  bool storeKeeps() const { return m_store && m_store->keeps(m_workspaceId); }
  std::optional<MonthData> keptMonth(int key);
  void keepMonth(int key, const MonthData& data, quint64 readEpoch);
  QCoro::Task<> loadMonth(bool withAccounts);
  void applyMonth(const MonthData& data);
  // Keeps the shown month's rows and figures as they now are and forgets the other months,
  // whose figures a local write may have moved.
  void keepOnlyShownMonth();
  // Adds (sign 1) or takes out (sign -1) one row's share of the month's figures.
  void addToFigures(const TransactionRow& tx, int sign);
  QCoro::Task<> withAccountsOf(QList<TransactionRow>& rows, quint64 epoch);
  bool inSelectedMonth(const TransactionRow& tx) const;
  void rebuildMonth();
  void removeIds(const QSet<qint64>& ids);
  void setBusy(qint64 id, bool busy);

  QString m_workspaceId;
  std::unique_ptr<FinanceService> m_financial;
  std::unique_ptr<FinancialCategoryService> m_categories;
  QPointer<FinanceStore> m_store;
  RealtimeRefreshMixin* m_refresh = nullptr;
  LoadStatus* m_status = nullptr;
  QPointer<QWidget> m_dialogParent;
  std::function<void(qint64, qint64, QString, QString)> m_onOpenDocument;
  std::function<void(qint64)> m_onOpenWorkflow;
  bool m_categoriesSeeded = false;
  int m_year;
  int m_monthNumber;
  QList<AccountRow> m_accounts;
  // Accounts rows name that are no longer active, read once by id.
  QHash<qint64, AccountRow> m_otherAccounts;
  QHash<int, MonthData> m_months;
  QList<TransactionRow> m_all;
  QList<IndexedRow> m_month;
  QList<int> m_filtered;
  qint64 m_summary[9] = {};
  LedgerFilters m_filters;
  QList<qint64> m_selectedOrder;
  QSet<qint64> m_selected;
  bool m_selectionMode = false;
  QSet<qint64> m_busy;
  backend::PendingCreateKeys m_copyKeys;  // a copy asked for again after a failure is made once
  bool m_bulkDeleting = false;
  bool m_loading = false;
  bool m_loadedOnce = false;
  // The month shown before a step whose load has not come back; a failed load goes back to it.
  std::optional<std::pair<int, int>> m_monthBeforeStep;
  void stepTo(int year, int month);
  quint64 m_loadSeq = 0;
  Recurrence m_recurrence = Recurrence::None;
  int m_installments = 2;
  int m_firstInstallment = 1;
};

}  // namespace brivanta::screens
