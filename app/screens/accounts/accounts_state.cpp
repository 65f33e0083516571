/*
 * Loads, saves and deletes a workspace's accounts for the accounts screen, and holds the rules for
 * the form's name and balance text. A load first answers from the finance store when that keeps
 * this workspace, and goes on to read accounts and balances from the backend unless the stored
 * answer is current. Saving and deleting go through the shared service and then start a fresh
 * load, so the list is replaced by takeAccounts and not edited in place. Requests may finish after
 * this object is gone, so the code after a wait checks a QPointer before it touches members.
 */
#include "screens/accounts/accounts_state.h"

#include <QDateTime>
#include <QPointer>

#include <optional>

#include "screens/accounts/both_reads.h"
#include "screens/accounts/store_answer.h"
#include "services/backend/app_error.h"
#include "services/backend/load_status.h"
#include "services/app_services.h"
#include "services/finance/finance_store.h"
#include "services/finance/finance_service.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "utils/money.h"
#include "utils/number_input.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

namespace accounts {

QString nameError(const QString& text, AccountFormKind kind) {
  const bool empty = kind == AccountFormKind::Sheet ? text.trimmed().isEmpty() : text.isEmpty();
  return empty ? u"O nome é obrigatório."_s : QString();
}

QString balanceError(const QString& text, AccountFormKind kind) {
  if (text.isEmpty() || (kind == AccountFormKind::Sheet && text.trimmed().isEmpty()))
    return u"O saldo é obrigatório."_s;
  // Blanks alone are no amount: the money rule would read them as 0.
  if (text.trimmed().isEmpty() || numbers::readTyped(numbers::Kind::Money, text).refused())
    return kind == AccountFormKind::Sheet ? u"Valor inválido."_s : u"Inválido."_s;
  return {};
}

// Text that yields no amount becomes 0 here, the same value as a typed zero. Run balanceError
// first wherever the two must be told apart.
qint64 balanceCents(const QString& text) { return numbers::readTypedUnits(numbers::Kind::Money, text).value_or(0); }

QString storedName(const QString& text, AccountFormKind kind) {
  return kind == AccountFormKind::Sheet ? text.trimmed() : text;
}

QString balanceStartText(const std::optional<AccountRow>& account) {
  return numbers::storedText(numbers::Kind::Money, account ? account->initialBalanceCents : 0);
}

QHash<qint64, qint64> cardBalances(const QList<AccountRow>& accounts, const QList<TransactionRow>& transactions) {
  // Net change in cents per account id. An id seen for the first time starts from the 0 that
  // value() returns.
  QHash<qint64, qint64> moves;
  for (const TransactionRow& t : transactions) {
    if (!t.isPaid) continue;
    switch (t.type) {
      case TransactionType::entrada:
        if (t.fromAccountId) moves[*t.fromAccountId] = money::addCents(moves.value(*t.fromAccountId), t.amountCents);
        break;
      case TransactionType::saida:
        if (t.fromAccountId) moves[*t.fromAccountId] = money::addCents(moves.value(*t.fromAccountId), -t.amountCents);
        break;
      case TransactionType::transferencia:
        if (t.fromAccountId) moves[*t.fromAccountId] = money::addCents(moves.value(*t.fromAccountId), -t.amountCents);
        if (t.toAccountId) moves[*t.toAccountId] = money::addCents(moves.value(*t.toAccountId), t.amountCents);
        break;
    }
  }
  QHash<qint64, qint64> balances;
  balances.reserve(accounts.size());
  // An opening balance of 10000 with a paid entrada of 5000 and a paid transferencia of 2000 going
  // out gives 13000 cents. An account without movements keeps its opening balance, and movements
  // of accounts not in the list are left out.
  for (const AccountRow& a : accounts) balances.insert(a.id, money::addCents(a.initialBalanceCents, moves.value(a.id)));
  return balances;
}

}  // namespace accounts

AccountsScreenState::AccountsScreenState(AppServices* services, QString workspaceId, QObject* parent)
    : QObject(parent),
      m_service(AppServices::create<FinanceService>(services)),
      m_status(new LoadStatus(u"as contas"_s, this)),
      m_workspaceId(std::move(workspaceId)) {
  connect(m_status, &LoadStatus::retryRequested, this, [this] { loadAccounts(); });
  // Another member's launches move the balances on the open screen; accounts they add or
  // rename show on it.
  new RealtimeRefreshMixin(this, {DataKind::Transactions, DataKind::Accounts},
                           [self = QPointer<AccountsScreenState>(this)]() -> QCoro::Task<void> {
                             if (self) co_await self->loadAccounts(true);
                           });
}

AccountsScreenState::~AccountsScreenState() = default;

void AccountsScreenState::setStore(FinanceStore* store) { m_store = store; }

QCoro::Task<void> AccountsScreenState::loadAccounts(bool quietly) {
  QPointer<AccountsScreenState> self(this);
  // The service outlives this state while its requests run.
  const std::shared_ptr<FinanceService> service = m_service;
  // Each load takes the next number. After the wait a load whose number is no longer the latest
  // drops its result, so a slow old answer cannot overwrite a newer one.
  const int generation = ++m_generation;
  const bool keeps = m_store && m_store->keeps(m_workspaceId);
  if (keeps) {
    // The store drops the balances at any change of the ledger: what it holds is current.
    const auto accounts = m_store->accounts(m_workspaceId);
    const auto balances = m_store->balances(m_workspaceId);
    // Both halves must be in the store. With only one of them the load falls through to the
    // backend, so accounts are not paired with missing sums.
    if (accounts && balances) {
      takeAccounts(*accounts, *balances);
      m_loading = false;
      const bool current = storeAnswerIsCurrent(m_status);
      emit changed();
      if (current) co_return;
      // The stored figures are already on the screen, so the read that follows must not bring the
      // loading state back over them.
      quietly = true;
    }
  }
  // Taken before the requests start and handed back with their results, so the store can tell
  // which point in its own history the figures belong to. Reading it after the wait would date old
  // figures as new.
  const quint64 epoch = keeps ? m_store->epoch() : 0;
  if (!quietly) {
    m_loading = true;
    emit changed();
  }
  try {
    // The balances are summed by the backend; both reads go out together.
    // Started one after the other: the order of a call's arguments is the compiler's choice.
    auto accountsRead = service->getAccounts(m_workspaceId);
    auto balancesRead = service->getAccountBalances(m_workspaceId);
    auto [accounts, balances] = co_await bothReads(std::move(accountsRead), std::move(balancesRead));
    // The order matters: self is tested first because m_generation is a member and cannot be read
    // once the object is gone.
    if (!self || generation != m_generation) co_return;
    // m_store is tested again because the store may have been destroyed during the wait, which
    // clears the QPointer.
    if (keeps && m_store) {
      m_store->putAccounts(m_workspaceId, accounts, epoch);
      m_store->putBalances(m_workspaceId, balances, epoch);
    }
    takeAccounts(std::move(accounts), balances);
    m_loading = false;
    m_status->succeeded();
    emit changed();
  } catch (const AppError& e) {
    // A failure of an overtaken load is dropped like its result, so it cannot mark newer figures
    // as failed.
    if (!self || generation != m_generation) co_return;
    m_loading = false;
    m_status->failed(e);
    emit changed();
    emit loadFailed(u"Erro ao carregar dados: "_s + e.message());
  }
}

void AccountsScreenState::takeAccounts(QList<AccountRow> accounts, const QHash<qint64, qint64>& balances) {
  // An account stored after the sums were taken has moved nothing yet.
  m_balances.clear();
  for (const AccountRow& a : accounts) m_balances.insert(a.id, balances.value(a.id, a.initialBalanceCents));
  m_accounts = std::move(accounts);
}

QCoro::Task<AccountRow> AccountsScreenState::saveAccount(std::optional<AccountRow> editing, QString name,
                                                         qint64 balanceCents, QString createKey) {
  QPointer<AccountsScreenState> self(this);
  const std::shared_ptr<FinanceService> service = m_service;
  AccountRow stored;
  if (editing) {
    const auto changed = editing->copyWith(balanceCents, name);
    stored = co_await service->updateAccount(changed);
  } else {
    AccountRow account;
    account.workspaceId = m_workspaceId;
    account.name = name;
    account.initialBalanceCents = balanceCents;
    account.isActive = true;
    account.createdAt = account.updatedAt = QDateTime::currentDateTimeUtc();
    // The form's key: a second press after a lost answer, whatever the user changed in
    // between, writes to the account the first one made.
    stored = co_await service->createAccount(account, createKey);
  }
  // The reload is started but not awaited: the caller gets the stored account without waiting for
  // the list. When the service throws, this line is not reached and the list stays as it was.
  if (self) loadAccounts();
  co_return stored;
}

QCoro::Task<void> AccountsScreenState::deleteAccount(AccountRow account) {
  QPointer<AccountsScreenState> self(this);
  const std::shared_ptr<FinanceService> service = m_service;
  co_await service->deleteAccount(account.id, m_workspaceId);
  if (self) loadAccounts();
}

}  // namespace brivanta::screens
