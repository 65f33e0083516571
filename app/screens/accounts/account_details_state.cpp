/*
 * Computes one account's month from ledger rows and keeps the result ready for a page to show.
 * Rows and opening sums come from the store or from two backend reads, pass through fromMonth()
 * into m_figures, and are announced by changed(). Loads may overlap: each takes the next
 * m_generation, and after its wait a load with an older number drops its result or error. The
 * coroutines hold the service themselves and test a QPointer before touching members again, as the
 * object may be gone by then.
 */
#include "screens/accounts/account_details_state.h"

#include <QDate>
#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <optional>

#include "screens/accounts/both_reads.h"
#include "screens/accounts/store_answer.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/backend/load_status.h"
#include "services/finance/finance_service.h"
#include "services/finance/finance_store.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "utils/money.h"
#include "utils/number_input.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

namespace statement {

bool counts(const TransactionRow& t, qint64 accountId) {
  return (t.fromAccountId && *t.fromAccountId == accountId) || (t.toAccountId && *t.toAccountId == accountId);
}

bool isIncoming(const TransactionRow& t, qint64 accountId) {
  if (t.type == TransactionType::transferencia) return t.toAccountId && *t.toAccountId == accountId;
  return t.type == TransactionType::entrada;
}

// Callers filter with counts() first, since a transfer between two other accounts would come out
// negative here. A transfer of 500 from account 1 to account 2 gives -500 for account 1 and 500
// for account 2.
qint64 signedAmount(const TransactionRow& t, qint64 accountId) {
  return isIncoming(t, accountId) ? t.amountCents : -t.amountCents;
}

StatementMonth compute(const AccountRow& account, const QList<TransactionRow>& transactions, int month, int year) {
  const QDate monthStart(year, month, 1);
  Opening before;
  for (const TransactionRow& t : transactions) {
    // Strictly earlier than the 1st: a row dated on the 1st belongs to the month itself and is
    // summed by fromMonth().
    if (!counts(t, account.id) || t.effectiveDate() >= monthStart) continue;
    const qint64 amount = signedAmount(t, account.id);
    before.expected = money::addCents(before.expected, amount);
    if (t.isPaid) before.realised = money::addCents(before.realised, amount);
  }
  return fromMonth(account, transactions, before, month, year);
}

StatementMonth fromMonth(const AccountRow& account, const QList<TransactionRow>& transactions, const Opening& before,
                         int month, int year) {
  // The opening leaves out the initial balance, so it is added here; that lets a kept opening stay
  // usable after the initial balance is edited.
  const qint64 realised = money::addCents(account.initialBalanceCents, before.realised);
  const qint64 expected = money::addCents(account.initialBalanceCents, before.expected);
  qint64 income = 0, expenses = 0, net = 0;
  QList<TransactionRow> rows;
  for (const TransactionRow& t : transactions) {
    if (!counts(t, account.id)) continue;
    const QDate when = t.effectiveDate();
    if (when.year() != year || when.month() != month) continue;
    const qint64 amount = signedAmount(t, account.id);
    rows.append(t);
    // An unpaid row is listed and moves the forecast through net, but stays out of income and
    // expenses.
    if (t.isPaid) {
      if (amount > 0) income = money::addCents(income, amount);
      else expenses = money::addCents(expenses, -amount);
    }
    net = money::addCents(net, amount);
  }
  // Stable, so rows of the same day keep the order they came in.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TransactionRow& a, const TransactionRow& b) { return a.effectiveDate() > b.effectiveDate(); });
  StatementMonth m;
  m.rows = std::move(rows);
  m.previousBalance = realised;
  m.income = income;
  m.expenses = expenses;
  // With 1000 as initial balance, 200 settled before, 500 paid in, 300 paid out and 100 still to
  // pay, the previous balance is 1200, the final one 1400 and the forecast 1200 + 100 = 1300.
  m.finalBalance = money::addCents(money::addCents(realised, income), -expenses);
  m.forecastBalance = money::addCents(expected, net);
  return m;
}

QString monthName(int month) {
  static const QStringList names{u"Janeiro"_s, u"Fevereiro"_s, u"Março"_s,    u"Abril"_s,
                                 u"Maio"_s,    u"Junho"_s,     u"Julho"_s,    u"Agosto"_s,
                                 u"Setembro"_s, u"Outubro"_s,  u"Novembro"_s, u"Dezembro"_s};
  return names.value(month - 1);
}

QString countText(int count) {
  return QString::number(count) + u" lançamento"_s + (count == 1 ? QString() : u"s"_s);
}

QString rowTitle(const TransactionRow& t) {
  if (t.clientName && !t.clientName->isEmpty()) return *t.clientName;
  if (t.description && !t.description->isEmpty()) return *t.description;
  return u"Sem descrição"_s;
}

QString initialBalanceError(const QString& text) {
  if (text.isEmpty()) return u"Informe o valor"_s;
  if (text.trimmed().isEmpty() || numbers::readTyped(numbers::Kind::Money, text).refused()) return u"Valor inválido"_s;
  return {};
}

qint64 initialBalanceCents(const QString& text) {
  // Unreadable text becomes 0, so initialBalanceError() has to pass first to tell it from a typed
  // zero.
  return numbers::readTypedUnits(numbers::Kind::Money, text).value_or(0);
}

}  // namespace statement

AccountDetailsState::AccountDetailsState(AppServices* services, AccountRow account, QString workspaceId, QObject* parent)
    : QObject(parent),
      m_service(AppServices::create<FinanceService>(services)),
      m_status(new LoadStatus(u"o extrato"_s, this)),
      m_account(std::move(account)),
      m_workspaceId(std::move(workspaceId)),
      m_month(QDate::currentDate().month()),
      m_year(QDate::currentDate().year()) {
  // Another member's launches, and their rename or new initial balance of the account, show in
  // the open statement.
  new RealtimeRefreshMixin(this, {DataKind::Transactions, DataKind::Accounts},
                           [self = QPointer<AccountDetailsState>(this)]() -> QCoro::Task<void> {
                             if (self) co_await self->reloadQuietly();
                           });
  connect(m_status, &LoadStatus::retryRequested, this, [this] { loadData(); });
}

// Reads the account row before the figures, because fromMonth() adds its initial balance; the
// other order would show the figures on the old one.
QCoro::Task<void> AccountDetailsState::reloadQuietly() {
  QPointer<AccountDetailsState> self(this);
  const std::shared_ptr<FinanceService> service = m_service;
  const QList<qint64> ids{m_account.id};
  try {
    const QList<AccountRow> stored = co_await service->getAccountsByIds(ids);
    if (!self) co_return;
    // An account removed elsewhere keeps its last name here: the statement still reads its rows.
    if (!stored.isEmpty()) m_account = stored.first();
  } catch (const AppError& e) {
    // The figures' read just below fails the same way and tells the user; the name shown stays.
    qWarning().noquote() << u"Erro ao recarregar a conta: "_s + e.message();
  }
  // Reached after a failed read too, when the object may also be gone.
  if (!self) co_return;
  co_await loadData(true);
}

AccountDetailsState::~AccountDetailsState() = default;

void AccountDetailsState::setStore(FinanceStore* store) { m_store = store; }

QString AccountDetailsState::monthLabel() const { return statement::monthName(m_month) + u' ' + QString::number(m_year); }

void AccountDetailsState::setMonth(int month, int year) {
  m_month = month;
  m_year = year;
  emit changed();
}

void AccountDetailsState::changeMonth(int delta) {
  // Counted from day 1, so it lands in the wanted month: December 2024 plus 1 gives January 2025.
  const QDate moved = QDate(m_year, m_month, 1).addMonths(delta);
  m_month = moved.month();
  m_year = moved.year();
  loadData();
}

QCoro::Task<void> AccountDetailsState::loadData(bool quietly) {
  QPointer<AccountDetailsState> self(this);
  const std::shared_ptr<FinanceService> service = m_service;
  const int generation = ++m_generation;
  const QString ws = m_workspaceId;
  const qint64 accountId = m_account.id;
  const int month = m_month, year = m_year;
  const int key = FinanceStore::monthKey(year, month);
  m_status->asking(QString::number(key));
  const bool keeps = m_store && m_store->keeps(ws);
  if (keeps) {
    // The store drops a month at any change of the ledger up to its end: what it holds is current.
    if (std::optional<FinanceStore::Statement> kept = m_store->statement(ws, accountId, key)) {
      m_figures = statement::fromMonth(m_account, kept->rows, {kept->realisedBefore, kept->expectedBefore}, month,
                                       year);
      // A load overtaken by this one returns without clearing the flag, so it is cleared here.
      m_loading = false;
      const bool current = storeAnswerIsCurrent(m_status);
      emit changed();
      if (current) co_return;
      // The kept figures are on show, so the backend is read again without going back to the
      // loading state.
      quietly = true;
    }
  }
  // Taken before the reads go out and handed over with their result, so it marks the store as it
  // was before the wait.
  const quint64 epoch = keeps ? m_store->epoch() : 0;
  if (!quietly) {
    m_loading = true;
    emit changed();
  }
  try {
    // The month's rows and the sums before it (computed by the backend) go out together.
    auto rowsRead = service->getMonthTransactions(m_workspaceId, year, month, false);
    auto openingRead = service->getStatementOpening(m_workspaceId, m_account.id, year, month);
    auto [rows, sums] = co_await bothReads(std::move(rowsRead), std::move(openingRead));
    const statement::Opening opening{sums.first, sums.second};
    if (!self || generation != m_generation) co_return;
    // A newer load starts whenever the month moves; the balance is read now, as last saved.
    m_figures = statement::fromMonth(m_account, rows, opening, month, year);
    // The store may have been destroyed during the wait, so it is tested again. The rows are moved
    // out here, after the figures were made from them.
    if (keeps && m_store)
      m_store->putStatement(ws, accountId, key, FinanceStore::Statement{std::move(rows), opening.realised, opening.expected},
                            epoch);
    m_loading = false;
    m_status->succeeded();
    emit changed();
  } catch (const AppError& e) {
    // A failure of an overtaken load is dropped as well, so it raises no error over the newer one.
    if (!self || generation != m_generation) co_return;
    m_loading = false;
    m_status->failed(e);
    emit changed();
    emit loadFailed(u"Erro ao carregar dados: "_s + e.message());
  }
}

QCoro::Task<void> AccountDetailsState::saveInitialBalance(qint64 cents) {
  QPointer<AccountDetailsState> self(this);
  const std::shared_ptr<FinanceService> service = m_service;
  const auto account = m_account.copyWith(cents);
  // If this throws, m_account still holds the old balance; it changes only once the backend has
  // answered.
  const AccountRow stored = co_await service->updateAccount(account);
  if (!self) co_return;
  m_account = stored;
  // Not awaited: the save is finished for its caller while the figures still load.
  loadData();
}

}  // namespace brivanta::screens
