#pragma once

// A seeded ledger on the local backend for the transactions screen's tests: two accounts and
// rows over December 2025 to May 2026 (income, expense, a transfer, a three-installment series,
// a paid row without payment date, methods stored in other spellings). The figures of March
// 2026 below are worked out by hand from these rows.

#include <QJsonArray>
#include <QJsonObject>

#include "backend_fixture.h"

namespace ledger_test {

inline const QDate kMonth{2026, 3, 15};  // the screen opens on March 2026

// March 2026, in cents.
struct MarchFigures {
  // Initial balances 1000.00 + 500.00, plus paid before March: +300.00, +500.00, -60.00.
  static constexpr qint64 opening = 224000;
  static constexpr qint64 paidIncome = 115000;     // "Projeto site"
  static constexpr qint64 paidExpense = 48000;     // "Aluguel", and the bank fee paid without a date
  static constexpr qint64 current = 224000 + 115000 - 48000;
  static constexpr qint64 expectedIncome = 130000;   // + "Consulta" 150.00
  static constexpr qint64 expectedExpense = 73000;   // + bank fee 80.00 + first installment 250.00
  static constexpr qint64 paidTransfers = 20000;
  static constexpr qint64 expectedTransfers = 20000;
  // 1500.00 + everything due or paid up to March: +300 -100 +500 -60 +1300 -730.
  static constexpr qint64 expected = 271000;
  static constexpr int rows = 6;
};

struct Ledger {
  QString ws;
  qint64 cash = 0;
  qint64 bank = 0;
  QHash<QString, qint64> ids;  // by description
};

inline QCoro::Task<qint64> insertAccount(sync_test::User& user, QString ws, QString name, double initial) {
  const QJsonObject row{{"workspace_id", ws}, {"name", name}, {"initial_balance", initial}, {"is_active", true}};
  const QString table = QStringLiteral("financial_accounts");
  const QString columns = QStringLiteral("id");
  const QJsonValue stored = co_await user.client->from(table).insert(row).select(columns).single();
  co_return stored.toObject().value("id").toInteger();
}

inline QJsonObject row(const Ledger& l, const char* type, double amount, const char* due, const char* description,
                       qint64 account, const char* paid = nullptr) {
  QJsonObject r{{"workspace_id", l.ws},
                {"type", type},
                {"amount", amount},
                {"due_date", due},
                {"release_date", due},
                {"from_account_id", account},
                {"is_paid", paid != nullptr}};
  if (description) r.insert("description", description);
  if (paid && *paid) r.insert("payment_date", paid);
  return r;
}

// Seeds `ws` as its member `user`.
inline QCoro::Task<Ledger> seed(sync_test::User& user, QString ws) {
  Ledger l;
  l.ws = ws;
  const QString cash = QStringLiteral("Caixa");
  const QString bank = QStringLiteral("Banco");
  l.cash = co_await insertAccount(user, ws, cash, 1000.0);
  l.bank = co_await insertAccount(user, ws, bank, 500.0);
  QJsonArray rows;
  QJsonObject sale = row(l, "entrada", 300, "2026-02-10", "Venda fevereiro", l.cash, "2026-02-10");
  sale.insert("client_name", "Carla");
  rows.append(sale);
  rows.append(row(l, "saida", 100, "2026-02-20", "Conta de luz", l.bank));
  QJsonObject site = row(l, "entrada", 1150, "2026-03-05", "Projeto site", l.cash, "2026-03-05");
  site.insert("client_name", "Bruno");
  site.insert("payment_method", "PIX");
  rows.append(site);
  QJsonObject visit = row(l, "entrada", 150, "2026-03-18", "Consulta", l.bank);
  visit.insert("payment_method", "Pix");
  rows.append(visit);
  QJsonObject rent = row(l, "saida", 400, "2026-03-08", "Aluguel", l.cash, "2026-03-08");
  rent.insert("payment_method", "Boleto");
  rows.append(rent);
  rows.append(row(l, "saida", 80, "2026-03-12", "Taxa bancária", l.cash, ""));  // paid, no date: on its due date
  QJsonObject move = row(l, "transferencia", 200, "2026-03-10", nullptr, l.cash, "2026-03-10");
  move.insert("to_account_id", l.bank);
  rows.append(move);
  for (int i = 1; i <= 3; ++i) {
    QJsonObject part = row(l, "saida", 250, qPrintable(QDate(2026, 2 + i, 25).toString(Qt::ISODate)),
                           i == 1 ? "Notebook" : "Notebook (parcela)", l.cash);
    part.insert("recurrence_id", "serie-notebook");
    part.insert("installment_info", QStringLiteral("%1/3").arg(i));
    part.insert("current_installment", i);
    part.insert("total_installments", 3);
    rows.append(part);
  }
  rows.append(row(l, "entrada", 500, "2026-01-15", "Janeiro", l.cash, "2026-01-15"));
  rows.append(row(l, "saida", 60, "2025-12-20", "Dezembro", l.cash, "2025-12-20"));
  // One key set for every row of the one request; what a row lacks is null.
  const QStringList keys{"description",   "client_name",    "payment_method",      "payment_date",
                         "to_account_id", "recurrence_id",  "installment_info",    "current_installment",
                         "total_installments"};
  for (qsizetype i = 0; i < rows.size(); ++i) {
    QJsonObject o = rows.at(i).toObject();
    for (const QString& k : keys)
      if (!o.contains(k)) o.insert(k, QJsonValue::Null);
    rows[i] = o;
  }
  const QString table = QStringLiteral("financial_transactions");
  const QString columns = QStringLiteral("id, description");
  const QJsonValue stored = co_await user.client->from(table).insert(rows).select(columns).execute();
  for (const QJsonValue& v : stored.toArray()) {
    const QJsonObject o = v.toObject();
    l.ids.insert(o.value("description").toString(), o.value("id").toInteger());
  }
  co_return l;
}

}  // namespace ledger_test
