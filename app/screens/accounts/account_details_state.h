#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "models/rows/account.h"
#include "models/rows/transaction.h"

namespace brivanta {
class AppServices;
class FinanceService;
class FinanceStore;
class LoadStatus;
}

namespace brivanta::screens {

// One month of an account's statement, in cents.
struct StatementMonth {
  QList<TransactionRow> rows;  // newest first by effective date
  qint64 previousBalance = 0;  // settled movements before the month
  qint64 income = 0;           // paid incoming movements of the month
  qint64 expenses = 0;         // paid outgoing movements of the month, as a magnitude
  qint64 finalBalance = 0;
  qint64 forecastBalance = 0;  // as if everything up to the month's end were settled
};

namespace statement {

// Whether the row names the account on either side.
bool counts(const TransactionRow& t, qint64 accountId);
// Incoming: a transfer whose destination is the account (so a transfer to itself), or an
// income row.
bool isIncoming(const TransactionRow& t, qint64 accountId);
qint64 signedAmount(const TransactionRow& t, qint64 accountId);
// The account's movements before a month, as signed cents: every row ("expected") and the paid
// ones ("realised"), not counting the initial balance.
struct Opening {
  qint64 realised = 0;
  qint64 expected = 0;
};
// The month's figures: a paid row counts on the day it was paid (TransactionRow::paidDate).
StatementMonth compute(const AccountRow& account, const QList<TransactionRow>& transactions, int month, int year);
// The same from what comes before the month and rows holding at least the month's (others are
// skipped): what the screen reads instead of the whole ledger.
StatementMonth fromMonth(const AccountRow& account, const QList<TransactionRow>& transactions, const Opening& before,
                         int month, int year);

// "Janeiro" .. "Dezembro".
QString monthName(int month);
// "3 lançamentos", "1 lançamento".
QString countText(int count);
// The title of a row: the client's name, else the description, else "Sem descricao".
QString rowTitle(const TransactionRow& t);

// The initial-balance field: a comma reads as a point and points are not dropped, so
// "2.500" is 2,50 and "2.500,00" is refused. Empty when the text passes.
QString initialBalanceError(const QString& text);
qint64 initialBalanceCents(const QString& text);

}  // namespace statement

// The account statement apart from its widgets: the selected month, the account and its
// figures. Loads may overlap; only the newest one applies its result. With the app's
// FinanceStore the months read are kept between visits and month steps, and a load reads only
// a month the store no longer holds.
class AccountDetailsState : public QObject {
  Q_OBJECT
 public:
  AccountDetailsState(AppServices* services, AccountRow account, QString workspaceId, QObject* parent = nullptr);
  ~AccountDetailsState() override;

  // Where the months read are kept; set before the first load.
  void setStore(FinanceStore* store);

  const AccountRow& account() const { return m_account; }
  LoadStatus* loadStatus() const { return m_status; }
  QString workspaceId() const { return m_workspaceId; }
  int month() const { return m_month; }
  int year() const { return m_year; }
  bool loading() const { return m_loading; }
  const StatementMonth& figures() const { return m_figures; }
  // "Marco 2025"
  QString monthLabel() const;

  // Quietly: the figures shown stay until the new ones replace them (a remote change).
  QCoro::Task<void> loadData(bool quietly = false);
  // Moves the month by `delta` (-1 or +1) across year ends, then loads.
  void changeMonth(int delta);
  // Selects a month without loading (tests and the first load).
  void setMonth(int month, int year);
  // Stores the new initial balance, keeps the stored row and reloads; throws AppError.
  QCoro::Task<void> saveInitialBalance(qint64 cents);

 signals:
  void changed();
  void loadFailed(const QString& message);

 private:
  std::shared_ptr<FinanceService> m_service;
  LoadStatus* m_status = nullptr;
  QPointer<FinanceStore> m_store;
  AccountRow m_account;
  QString m_workspaceId;
  int m_month;
  int m_year;
  bool m_loading = true;
  StatementMonth m_figures;
  int m_generation = 0;
};

}  // namespace brivanta::screens
