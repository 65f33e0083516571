#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "models/rows/account.h"
#include "services/backend/create_key.h"
#include "models/rows/transaction.h"

namespace brivanta {
class AppServices;
class FinanceStore;
class LoadStatus;
class FinanceService;
}

namespace brivanta::screens {

// The two shapes of the add/edit account form: a dialog on wide windows, a bottom sheet on
// narrow ones. They word their rules slightly differently.
enum class AccountFormKind { Dialog, Sheet };

namespace accounts {

// Below this width the accounts screens and their forms take their narrow shape.
inline constexpr int kNarrowBelow = 700;

// The rule message under the name field, empty when the text passes. The dialog accepts
// blanks as a name; the sheet does not.
QString nameError(const QString& text, AccountFormKind kind);
// The rule message under the balance field. The text is read by the same money rule that
// saves it, so whatever passes is stored as shown.
QString balanceError(const QString& text, AccountFormKind kind);
// The balance as stored: the application's money rule, in cents.
qint64 balanceCents(const QString& text);
// The name as stored: the dialog keeps it as typed, the sheet trims it.
QString storedName(const QString& text, AccountFormKind kind);
// The balance field's starting text: "1234.50" for an account, "0,00" for a new one.
QString balanceStartText(const std::optional<AccountRow>& account);

// Every account's current balance, from one pass over the ledger: the initial balance plus
// the settled rows (paid with a payment date) that move it. The screen shows the same sums
// computed by the backend; this is their reference.
QHash<qint64, qint64> cardBalances(const QList<AccountRow>& accounts, const QList<TransactionRow>& transactions);

}  // namespace accounts

// The accounts screen apart from its widgets: the workspace's active accounts and their
// balances. Loads may overlap; only the newest one applies its result. With the app's
// FinanceStore both are kept between visits, and a load reads only when the store no longer
// holds them.
class AccountsScreenState : public QObject {
  Q_OBJECT
 public:
  AccountsScreenState(AppServices* services, QString workspaceId, QObject* parent = nullptr);
  ~AccountsScreenState() override;

  // Where the accounts and balances are kept between visits; set before the first load.
  void setStore(FinanceStore* store);

  QString workspaceId() const { return m_workspaceId; }
  bool loading() const { return m_loading; }
  const QList<AccountRow>& accounts() const { return m_accounts; }
  // 0 for an account without an entry.
  qint64 balanceOf(qint64 accountId) const { return m_balances.value(accountId); }
  FinanceService* service() const { return m_service.get(); }
  // Whether the accounts shown are current; a failed load shows there, never as no accounts.
  LoadStatus* loadStatus() const { return m_status; }

  // Reloads the accounts and their balances (summed by the backend over the ledger). A failure
  // keeps the previous list and reports loadFailed.
  // Quietly: the figures shown stay until the new ones replace them (a remote change).
  QCoro::Task<void> loadAccounts(bool quietly = false);

  // Stores a new account (no type, no icon) or the edited one (type, icon and flags kept);
  // throws AppError. Reloads on success.
  QCoro::Task<AccountRow> saveAccount(std::optional<AccountRow> editing, QString name, qint64 balanceCents,
                                      QString createKey = {});
  // Deactivates the account and reloads; throws AppError.
  QCoro::Task<void> deleteAccount(AccountRow account);

 signals:
  void changed();
  void loadFailed(const QString& message);

 private:
  // Shows `accounts`, each with its balance from `balances`, else its opening balance.
  void takeAccounts(QList<AccountRow> accounts, const QHash<qint64, qint64>& balances);
  std::shared_ptr<FinanceService> m_service;
  QPointer<FinanceStore> m_store;
  LoadStatus* m_status = nullptr;
  QString m_workspaceId;
  QList<AccountRow> m_accounts;
  QHash<qint64, qint64> m_balances;
  bool m_loading = true;
  int m_generation = 0;
};

}  // namespace brivanta::screens
