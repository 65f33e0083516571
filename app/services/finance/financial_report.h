#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

#include "models/rows/transaction.h"

// The financial report's choices and figures. The report screen's preview and the PDF read
// the same filter and the same sums, so both show the same transactions for the same choices.
namespace brivanta::report {

// The options of one report, copied when the PDF starts so later changes on the screen do not
// reach it. Empty sets mean "every".
struct ReportConfig {
  QString companyName;
  std::optional<QString> companyLogoUrl;
  QDate periodStart;
  QDate periodEnd;
  QSet<TransactionType> transactionTypes;
  QSet<QString> documentTypes;
  bool includePaid = true;
  bool includePending = true;
  QSet<qint64> clientIds;
  // None: no filter by source document; an empty set keeps nothing.
  std::optional<QSet<qint64>> sourceDocumentIds;
  bool summaryByDocumentType = true;
  bool summaryByBreakdown = false;
  bool breakdownPerTransaction = false;
  bool includePreviousBalance = true;
  // The previous balance of the rows before the period that are not among those given (a
  // report given only some of the ledger's rows).
  qint64 previousBalanceBase = 0;
};

// Whether a transaction passes every filter of the report (period and choices).
bool keeps(const TransactionRow& t, const ReportConfig& config);
// The kept transactions, earliest effective date first (stable for equal dates).
QList<TransactionRow> filter(const QList<TransactionRow>& transactions, const ReportConfig& config);

// Income minus expense of every transaction dated before `periodStart`, paid or not, whatever
// the filters; transfers count nothing.
qint64 previousBalanceCents(const QList<TransactionRow>& transactions, const QDate& periodStart);

struct Totals {
  qint64 income = 0;
  qint64 expense = 0;
  qint64 previousBalance = 0;
  qint64 pendingIncome = 0;
  qint64 pendingExpense = 0;
  int count = 0;
  int paidCount = 0;
  int pendingCount = 0;
  qint64 balance() const { return income - expense; }
  qint64 finalBalance() const { return previousBalance + income - expense; }
};
Totals totals(const QList<TransactionRow>& kept, qint64 previousBalance);

// A label's summed amount, largest first.
using Groups = QList<std::pair<QString, qint64>>;
struct SplitGroups {
  Groups income;
  Groups expense;
};
// By document type ("Sem Documento" when absent); transfers are left out.
SplitGroups groupByDocumentType(const QList<TransactionRow>& kept);
// By the value composition of each transaction (else its description, document type or
// "Outros"); labels go through `pdfSafe`, so labels differing only in a replaced character add up.
SplitGroups groupByBreakdown(const QList<TransactionRow>& kept);

// Typographic characters the report's faces may lack, replaced by plain ones ("→" -> ">").
QString pdfSafe(QString text);

// "março de 2025" for a period inside one month, else "05/03/2025 – 20/04/2025".
QString periodLabel(const QDate& start, const QDate& end);

}  // namespace brivanta::report
