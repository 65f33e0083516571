/*
 * Picks the ledger rows a report shows and computes its figures in whole cents. A list goes
 * through filter once, and the kept rows then feed totals and both groupings, so these describe
 * the same rows. previousBalanceCents takes the unfiltered rows instead, because it looks before
 * the period. Nothing is stored between calls, and running sums go through money::addCents.
 */
#include "services/finance/financial_report.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

#include "utils/money.h"

namespace brivanta::report {

// Both ends of the period count as inside it. An absent document type is looked up as an empty
// string and an absent client as -1, so such a row passes a non-empty set just when the set holds
// that value.
bool keeps(const TransactionRow& t, const ReportConfig& c) {
  const QDate date = t.effectiveDate();
  if (date < c.periodStart || date > c.periodEnd) return false;
  if (!c.transactionTypes.isEmpty() && !c.transactionTypes.contains(t.type)) return false;
  // isPaid chooses which flag is asked, so with both flags off no row passes.
  if (t.isPaid ? !c.includePaid : !c.includePending) return false;
  if (!c.documentTypes.isEmpty() && !c.documentTypes.contains(t.documentType.value_or(QString()))) return false;
  if (!c.clientIds.isEmpty() && !c.clientIds.contains(t.clientInstanceId.value_or(-1))) return false;
  if (c.sourceDocumentIds && !c.sourceDocumentIds->contains(t.sourceDocumentId.value_or(-1))) return false;
  return true;
}

QList<TransactionRow> filter(const QList<TransactionRow>& transactions, const ReportConfig& config) {
  QList<TransactionRow> kept;
  for (const TransactionRow& t : transactions)
    if (keeps(t, config)) kept << t;
  std::stable_sort(kept.begin(), kept.end(),
                   [](const TransactionRow& a, const TransactionRow& b) { return a.effectiveDate() < b.effectiveDate(); });
  return kept;
}

qint64 previousBalanceCents(const QList<TransactionRow>& transactions, const QDate& periodStart) {
  qint64 balance = 0;
  for (const TransactionRow& t : transactions) {
    // A row dated on periodStart belongs to the period; the strict comparison keeps it from
    // counting in both places.
    if (!(t.effectiveDate() < periodStart)) continue;
    if (t.type == TransactionType::entrada) balance = money::addCents(balance, t.amountCents);
    else if (t.type == TransactionType::saida) balance = money::addCents(balance, -t.amountCents);
  }
  return balance;
}

// Pending amounts are already part of income and expense: a paid income of 10000 and a pending one
// of 5000 give income 15000 and pendingIncome 5000. Transfers raise the counts but no amount.
Totals totals(const QList<TransactionRow>& kept, qint64 previousBalance) {
  Totals s;
  s.previousBalance = previousBalance;
  for (const TransactionRow& t : kept) {
    ++s.count;
    ++(t.isPaid ? s.paidCount : s.pendingCount);
    if (t.type == TransactionType::entrada) {
      s.income = money::addCents(s.income, t.amountCents);
      if (!t.isPaid) s.pendingIncome = money::addCents(s.pendingIncome, t.amountCents);
    } else if (t.type == TransactionType::saida) {
      s.expense = money::addCents(s.expense, t.amountCents);
      if (!t.isPaid) s.pendingExpense = money::addCents(s.pendingExpense, t.amountCents);
    }
  }
  return s;
}

namespace {

// Sums by label in first-seen order, then largest first (ties keep that order).
class GroupSums {
 public:
  // m_index holds positions in m_groups. They stay valid because groups are appended and never
  // moved; sorted() reorders a copy.
  void add(const QString& label, qint64 cents) {
    const auto it = m_index.constFind(label);
    if (it == m_index.cend()) {
      m_index.insert(label, m_groups.size());
      m_groups.append({label, cents});
    } else {
      m_groups[*it].second = money::addCents(m_groups[*it].second, cents);
    }
  }
  Groups sorted() const {
    Groups groups = m_groups;
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return groups;
  }

 private:
  Groups m_groups;
  QHash<QString, qsizetype> m_index;
};

}  // namespace

SplitGroups groupByDocumentType(const QList<TransactionRow>& kept) {
  GroupSums income, expense;
  for (const TransactionRow& t : kept) {
    if (t.type == TransactionType::transferencia) continue;
    const QString label = t.documentType.value_or(QStringLiteral("Sem Documento"));
    (t.type == TransactionType::entrada ? income : expense).add(label, t.amountCents);
  }
  return {income.sorted(), expense.sorted()};
}

// Breakdown entries are summed as they are, without being compared with amountCents, so these
// groups need not add up to the figures of totals().
SplitGroups groupByBreakdown(const QList<TransactionRow>& kept) {
  GroupSums income, expense;
  for (const TransactionRow& t : kept) {
    if (t.type == TransactionType::transferencia) continue;
    GroupSums& sums = t.type == TransactionType::entrada ? income : expense;
    if (t.fieldBreakdown && !t.fieldBreakdown->isEmpty()) {
      for (const BreakdownEntry& entry : *t.fieldBreakdown) sums.add(pdfSafe(entry.first), entry.second);
    } else if (t.description) {
      sums.add(pdfSafe(*t.description), t.amountCents);
    } else if (t.documentType) {
      sums.add(pdfSafe(*t.documentType), t.amountCents);
    } else {
      sums.add(QStringLiteral("Outros"), t.amountCents);
    }
  }
  return {income.sorted(), expense.sorted()};
}

QString pdfSafe(QString text) {
  static const std::pair<char16_t, const char*> kReplacements[] = {
      {u'\u2212', "-"}, {u'\u2014', "-"}, {u'\u2013', "-"}, {u'\u00B7', "."},   {u'\u2022', "*"}, {u'\u25CF', "*"},
      {u'\u2192', ">"}, {u'\u2190', "<"}, {u'\u2026', "..."}, {u'\u00D7', "x"}, {u'\u00F7', "/"}};
  for (const auto& [from, to] : kReplacements) text.replace(QChar(from), QLatin1String(to));
  return text;
}

// Sharing a year and month is enough for the month form: 10 to 12 March 2025 also reads "março de
// 2025".
QString periodLabel(const QDate& start, const QDate& end) {
  if (start.year() == end.year() && start.month() == end.month())
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(start, QStringLiteral("MMMM 'de' yyyy"));
  const QString format = QStringLiteral("dd/MM/yyyy");
  return start.toString(format) + QStringLiteral(" \u2013 ") + end.toString(format);
}

}  // namespace brivanta::report
