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
#include "screens/finance_launch/launch_transaction_parts.h"

namespace brivanta {
class AppServices;

class FinanceService;
class LaunchSourceService;

namespace finance_launch {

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

// The launch dialog's state: the document's inputs, the accounts and what was launched before,
// its parts (the lines with their figures, the settings, the partial launch) and the rows a
// launch inserts from them.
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

  // --- parts -------------------------------------------------------------------------------
  LaunchLines& lines() { return m_lines; }
  const LaunchLines& lines() const { return m_lines; }
  LaunchSettings& settings() { return m_settings; }
  const LaunchSettings& settings() const { return m_settings; }
  LaunchPartial& partial() { return m_partial; }
  const LaunchPartial& partial() const { return m_partial; }

  // --- accounts ----------------------------------------------------------------------------
  const QList<AccountRow>& accounts() const { return m_accounts; }
  const std::optional<AccountRow>& selectedAccount() const { return m_account; }
  // An account not yet listed joins the list.
  void chooseAccount(const AccountRow& account);
  qint64 alreadyLaunchedCents() const { return m_alreadyLaunched; }
  const std::optional<QString>& clientName() const { return m_clientName; }
  qint64 remainingAfterLaunch() const { return m_lines.total() - m_alreadyLaunched - m_partial.effectiveIncomeTotal(); }

  // --- footer ------------------------------------------------------------------------------
  QStringList missingRequirements() const;
  // The amount of the first row of a group.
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
  void addPayloads(QList<TransactionRow>& rows, qint64 amountCents, const QString& description, TransactionType type,
                   const std::optional<Breakdown>& breakdown) const;

  LaunchInputs m_inputs;
  std::unique_ptr<FinanceService> m_finance;
  std::unique_ptr<LaunchSourceService> m_source;

  bool m_loading = true;
  QString m_loadError;
  QList<AccountRow> m_accounts;
  std::optional<AccountRow> m_account;
  qint64 m_alreadyLaunched = 0;
  std::optional<QString> m_clientName;

  LaunchLines m_lines;
  LaunchSettings m_settings;
  LaunchPartial m_partial;

  bool m_launching = false;
  QString m_launchKey;  // kept across the presses of one launch: its rows are made once
  QString m_launchError;
};

// `amounts` (all > 0) brought down to `target` in proportion, to the cent: each share is
// floored and the last takes what is left, so the result sums to `target` exactly.
QList<qint64> spreadToTarget(const QList<qint64>& amounts, qint64 target);

}  // namespace finance_launch
}  // namespace brivanta
