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
#include "screens/transactions/ledger_parts.h"
#include "services/backend/create_key.h"
#include "services/finance/finance_store.h"

namespace brivanta {
class AppServices;
class FinancialCategoryService;
class LoadStatus;
class RealtimeRefreshMixin;
}  // namespace brivanta

namespace brivanta::screens {

// Cents as "1234.50": the search key of a row's amount (two decimals, a point, no grouping).
QString plainAmountText(qint64 cents);
// The filter dialog's reading of an amount field by the money input rule ("R$ 1.234,56",
// "150,00"); empty or unreadable text gives no bound.
std::optional<qint64> amountBoundFromText(const QString& text);
// A bound as the filter dialog prefills it: "150,00"; none gives empty text.
QString amountBoundText(const std::optional<qint64>& cents);
// The initial date of the "Efetivado em" picker: the due date kept inside the picker's range.
QDate paidPickerInitialDate(const QDate& dueDate);
inline const QDate kPickerFirstDate{2000, 1, 1};
inline const QDate kPickerLastDate{2100, 1, 1};

// The monthly ledger apart from its widgets: its parts (the month shown, its rows and figures,
// read for that month only with the figures computed by the backend; the filtered list, the
// selection, the accounts, where months are kept, which load is current, the dialog's side)
// and what crosses them: the loads, the steps between months and the writes of the list (paid
// toggle, duplication, deletion). Months read are kept, so a step back shows them without reading again. With the
// app's FinanceStore they are kept there, with the accounts, between visits of the screen: a
// reload (the first one of a visit, or one after another member's change, through a
// RealtimeRefreshMixin) reads only what the store no longer holds. Without it, a reload drops
// the months and reads the shown one again.
class TransactionsScreenState : public QObject {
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

  QString workspaceId() const { return m_workspaceId; }
  // Where months and accounts are kept between visits; set before the first load.
  void setStore(FinanceStore* store) { m_keep.setStore(store); }

  // --- parts ---------------------------------------------------------------------------------
  const LedgerPeriod& period() const { return m_period; }
  const LedgerRows& rows() const { return m_rows; }
  FilteredLedger& filtered() { return m_filtered; }
  LedgerSelection& selection() { return m_selection; }
  LedgerAccounts& accounts() { return m_accounts; }
  const LedgerLoads& loads() const { return m_loads; }
  // What the add/edit dialog reaches of the ledger.
  LedgerDialogSide* dialogSide() const { return m_dialogSide; }

  // --- data ---------------------------------------------------------------------------------
  // Forgets the months read, reads the accounts and the selected month. Only the newest of
  // overlapping loads is applied. A failure keeps the rows and is reported through
  // loadFailed (only logged inside a realtime refresh).
  QCoro::Task<> loadData();
  // Every row of the workspace, for the reports that need the whole ledger.
  QCoro::Task<QList<TransactionRow>> readWholeLedger();
  // Whether the month is kept and a step to it reads nothing.
  bool hasMonth(int year, int month) const { return m_keep.hasMonth(LedgerPeriod::keyOf(year, month)); }
  // Swaps a changed row into the lists (no reload).
  void replaceTransaction(const TransactionRow& transaction);
  // Adds a stored new row to the lists (no reload).
  void appendTransaction(const TransactionRow& transaction);

  // --- month ---------------------------------------------------------------------------------
  // Steps one month (+1 or -1) across year ends; reads the month unless it is kept.
  void changeMonth(int step);
  void setMonth(int month);
  void setYear(int year);

  // --- writes ---------------------------------------------------------------------------------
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
  void dataChanged();       // rows, figures or accounts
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
  QCoro::Task<> loadMonth(bool withAccounts);
  void applyMonth(const MonthData& data);
  // Keeps the shown month's rows and figures as they now are and forgets the other months,
  // whose figures a local write may have moved.
  void keepOnlyShownMonth();
  QCoro::Task<> withAccountsOf(QList<TransactionRow>& rows, quint64 epoch);
  void removeIds(const QSet<qint64>& ids);
  void stepTo(int year, int month);

  QString m_workspaceId;
  std::unique_ptr<FinanceService> m_financial;
  std::unique_ptr<FinancialCategoryService> m_categories;
  RealtimeRefreshMixin* m_refresh = nullptr;
  backend::PendingCreateKeys m_copyKeys;  // a copy asked for again after a failure is made once
  LedgerPeriod m_period;
  LedgerRows m_rows{&m_period};
  FilteredLedger m_filtered;
  LedgerSelection m_selection;
  LedgerAccounts m_accounts;
  LedgerKeep m_keep;
  LedgerLoads m_loads;
  LedgerDialogSide* m_dialogSide = nullptr;
};

}  // namespace brivanta::screens
