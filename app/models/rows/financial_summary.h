#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <array>

#include "models/rows/account.h"
#include "models/rows/transaction.h"

namespace brivanta {

// The figures of one month, in cents (see FinanceService::computePeriodSummary).
struct FinancialPeriodSummary {
  qint64 realizedOpeningBalance = 0;
  qint64 realizedClosingBalance = 0;
  qint64 expectedClosingBalance = 0;
  qint64 paidIncome = 0;
  qint64 expectedIncome = 0;
  qint64 paidExpense = 0;
  qint64 expectedExpense = 0;
  qint64 paidTransfers = 0;
  qint64 expectedTransfers = 0;
};

// An account with its computed balance in cents.
struct AccountBalance {
  AccountRow account;
  qint64 balance = 0;
};

// Payment method -> cents, largest first.
using MethodTotals = QList<QPair<QString, qint64>>;

// The figures of one year, in cents (see FinanceService::computeAnnualSummary).
struct AnnualSummary {
  int year = 0;
  qint64 realizedOpeningBalance = 0;
  qint64 realizedIncome = 0;
  qint64 realizedExpense = 0;
  qint64 realizedClosingBalance = 0;
  qint64 forecastOpeningBalance = 0;
  qint64 forecastIncome = 0;
  qint64 forecastExpense = 0;
  qint64 forecastClosingBalance = 0;
  std::array<qint64, 12> monthlyIncome{};  // January first, by payment month
  std::array<qint64, 12> monthlyExpense{};
  QList<AccountBalance> accountBalances;  // largest first
  QList<TransactionRow> topExpenses;         // at most five, largest first
  QList<TransactionRow> topIncome;
  MethodTotals expenseByPaymentMethod;
  MethodTotals incomeByPaymentMethod;
};

}  // namespace brivanta
