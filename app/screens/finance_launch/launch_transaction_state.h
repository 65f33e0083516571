#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "models/custom_entity.h"
#include "models/custom_field.h"
#include "models/entity_instance.h"
#include "models/rows/account.h"
#include "models/rows/transaction.h"
#include "models/workspace_fee.h"
#include "utils/money_ops.h"

namespace brivanta {
class AppServices;

class FinanceService;
class LaunchSourceService;

namespace finance_launch {

enum class ItemKind { valor, taxa, desconto, stockSale, stockCost };

// One launchable line read out of the document. Money is in cents; a tax line holds its
// percentage instead.
struct ExtractedItem {
  QString label;
  qint64 amountCents = 0;
  double percent = 0.0;  // tax lines only
  ItemKind kind = ItemKind::valor;
  std::optional<QString> note;
  bool isPercent = false;

  bool operator==(const ExtractedItem&) const = default;
};

// A line with the switches the user flips on it.
struct LaunchLine {
  ExtractedItem item;
  bool selected = false;
  bool income = false;
  bool expense = false;
};

// What the caller hands the dialog: the document, its type and fields, the workspace's fees
// and the record's fee links.
struct LaunchInputs {
  EntityInstance record;
  CustomEntity recordType;
  QString workspaceId;
  QList<CustomField> fields;
  QHash<qint64, bool> referencedHasStock;  // has_stock of the types its relationships link
  std::optional<qint64> clientRecordId;
  QList<WorkspaceFee> fees;
  QHash<qint64, std::optional<QString>> feeLinks;
};

// The document's lines in reading order (the form's field order with the address block
// expanded), then a sale and a cost line per stockable relationship. `unitCostCents` maps a
// stock record to its unit cost.
QList<LaunchLine> extractValues(const LaunchInputs& inputs, const QHash<qint64, qint64>& unitCostCents);

// "10", "12.5": no decimals when whole, else one.
QString percentText(double value);

enum class LaunchMode { Unica, Parcelada, FixaMensal };

// Installment plans stop here, as the ledger's do.
inline constexpr int kMaxInstallments = 700;

// The launch dialog's state: the lines and their switches, the fee choices, the accounts, the
// settings of the launch, the totals computed from them and the rows a launch inserts.
class LaunchTransactionState : public QObject {
  Q_OBJECT
 public:
  LaunchTransactionState(LaunchInputs inputs, AppServices* services, QObject* parent = nullptr);
  ~LaunchTransactionState() override;

  const LaunchInputs& inputs() const { return m_inputs; }
  FinanceService* financialService() const { return m_finance.get(); }

  // --- loading -----------------------------------------------------------------------------
  // Accounts, what was already launched, the stock costs and the client's name, then the lines.
  // A failed accounts read leaves the list empty and sets loadError().
  QCoro::Task<void> loadData();
  // The same end without the backend: tests and callers that already hold the figures.
  void setLoaded(QList<AccountRow> accounts, qint64 alreadyLaunchedCents, QHash<qint64, qint64> unitCostCents,
                 std::optional<QString> clientName);
  bool isLoading() const { return m_loading; }
  QString loadError() const { return m_loadError; }

  // --- lines, fees and accounts -------------------------------------------------------------
  const QList<LaunchLine>& lines() const { return m_lines; }
  void setSelected(int index, bool on);
  void setIncome(int index, bool on);
  void setExpense(int index, bool on);
  const QList<bool>& feeSelected() const { return m_feeSelected; }
  void setFeeSelected(int index, bool on);
  const QList<AccountRow>& accounts() const { return m_accounts; }
  const std::optional<AccountRow>& selectedAccount() const { return m_account; }
  // An account not yet listed joins the list.
  void chooseAccount(const AccountRow& account);
  qint64 alreadyLaunchedCents() const { return m_alreadyLaunched; }
  const std::optional<QString>& clientName() const { return m_clientName; }

  // --- settings ----------------------------------------------------------------------------
  QString description() const { return m_description; }
  void setDescription(const QString& text);
  QDate issueDate() const { return m_issueDate; }
  void setIssueDate(QDate date);
  QDate dueDate() const { return m_dueDate; }
  void setDueDate(QDate date);
  bool isPaid() const { return m_paid; }
  void setPaid(bool paid);
  QDate paymentDate() const { return m_paymentDate; }
  void setPaymentDate(QDate date);
  std::optional<QString> paymentMethod() const { return m_paymentMethod; }
  void setPaymentMethod(const QString& method);
  LaunchMode mode() const { return m_mode; }
  void setMode(LaunchMode mode);
  int totalInstallments() const { return m_totalInstallments; }
  int startInstallment() const { return m_startInstallment; }
  // The typed texts; unreadable text gives 2 (total) or 1 (start); the total is held to 1..700.
  void setTotalInstallmentsText(const QString& text);
  void setStartInstallmentText(const QString& text);
  bool amountIsTotal() const { return m_amountIsTotal; }
  void setAmountIsTotal(bool divide);
  bool isGrouped() const { return m_grouped; }
  void setGrouped(bool grouped);

  // --- partial launch ----------------------------------------------------------------------
  bool isPartialOn() const { return m_partialOn; }
  // Turning it on with no amount yet proposes half the total.
  void setPartialOn(bool on);
  qint64 partialCents() const { return m_partialCents; }
  QString partialValueText() const { return m_partialValueText; }
  QString partialPercentText() const { return m_partialPercentText; }
  // Each field sets the amount and rewrites the other field (never itself).
  void onPartialValueChanged(const QString& text);
  void onPartialPercentChanged(const QString& text);
  bool partialAvailable() const { return m_grouped && total() > 0; }
  qint64 effectiveIncomeTotal() const;
  qint64 remainingAfterLaunch() const { return total() - m_alreadyLaunched - effectiveIncomeTotal(); }

  // --- totals (cents) -----------------------------------------------------------------------
  // The selected lines through the one totals path: income values and stock sales make the
  // subtotal, each selected rate its share of it, the selected discounts come off.
  money::DocumentFigures figures() const;
  qint64 subtotal() const;
  qint64 effectiveTaxAmount(const ExtractedItem& item) const;
  qint64 taxTotal() const;
  qint64 discountTotal() const;
  qint64 workspaceFeeTotal() const;
  qint64 total() const;
  qint64 saidaValorTotal() const;
  qint64 stockCostTotal() const;
  QList<ExtractedItem> selectedCostItems() const;
  // The one fee row's amount in the total (percent of subtotal + taxes - discounts).
  qint64 feeAmount(int index) const;

  // --- footer ------------------------------------------------------------------------------
  QStringList missingRequirements() const;
  // How many rows per group the mode makes (0..700) and the amount of the first of them.
  int forecastCount() const;
  qint64 forecastAmount() const;
  // The income of each installment to be launched, in order, as the rows will hold it.
  QList<qint64> forecastInstallments() const;
  // "1 × R$ 511,66 + 1 × R$ 511,67": equal amounts in a row counted together.
  static QString installmentsText(const QList<qint64>& amounts);

  // --- launch ------------------------------------------------------------------------------
  // The rows a launch inserts, in order; empty when nothing would be launched.
  QList<TransactionRow> buildRows() const;
  // Inserts buildRows() in one request. True when stored; false when there was nothing to
  // launch or the insert failed (launchError() then holds "Erro ao lançar: ...").
  QCoro::Task<bool> launch();
  bool isLaunching() const { return m_launching; }
  QString launchError() const { return m_launchError; }

 signals:
  void changed();
  void loadedChanged();

 private:
  QString baseText() const;
  // The rows of a launch whether or not an account is chosen yet.
  QList<TransactionRow> rowsToInsert() const;
  std::optional<Breakdown> buildBreakdown() const;
  void addPayloads(QList<TransactionRow>& rows, qint64 amountCents, const QString& description, TransactionType type,
                   const std::optional<Breakdown>& breakdown) const;
  bool lineCountsAsIncome(int index) const;

  LaunchInputs m_inputs;
  std::unique_ptr<FinanceService> m_finance;
  std::unique_ptr<LaunchSourceService> m_source;

  bool m_loading = true;
  QString m_loadError;
  QList<LaunchLine> m_lines;
  QList<bool> m_feeSelected;
  QList<AccountRow> m_accounts;
  std::optional<AccountRow> m_account;
  qint64 m_alreadyLaunched = 0;
  std::optional<QString> m_clientName;

  QString m_description;
  QDate m_issueDate;
  QDate m_dueDate;
  bool m_paid = false;
  QDate m_paymentDate;
  std::optional<QString> m_paymentMethod;
  LaunchMode m_mode = LaunchMode::Unica;
  int m_totalInstallments = 2;
  int m_startInstallment = 1;
  bool m_amountIsTotal = true;
  bool m_grouped = true;
  bool m_partialOn = false;
  qint64 m_partialCents = 0;
  QString m_partialValueText;
  QString m_partialPercentText;

  bool m_launching = false;
  QString m_launchKey;  // kept across the presses of one launch: its rows are made once
  QString m_launchError;
};

// `amounts` (all > 0) brought down to `target` in proportion, to the cent: each share is
// floored and the last takes what is left, so the result sums to `target` exactly.
QList<qint64> spreadToTarget(const QList<qint64>& amounts, qint64 target);

}  // namespace finance_launch
}  // namespace brivanta
