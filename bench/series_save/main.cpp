// Series save benchmark: the transaction dialog's state saves a new series of 700 installments,
// then edits its first row with the scope "Todas" and a due date one month later, which moves
// every row of the series (the ledger's reload after each save is left out: the host here
// does not reload). Wall time and requests of each, beside the most direct writes of the same
// rows through the same client in the same run: one insert of the 700 rows, and one update
// (PATCH) of those 700 rows by their series with the edited values. A REST update cannot move
// each row's date by its own amount, so the edit's baseline writes no dates: the floor of
// touching the same rows once. Medians of 5 rounds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <vector>

#include "bench_stats.h"
#include "fake_transaction_host.h"
#include "records_backend.h"
#include "screens/transactions/transaction_dialog_state.h"
#include "services/finance/finance_service.h"
#include "utils/transaction_series.h"

using namespace brivanta;
using namespace records_testing;

namespace {

constexpr int kInstallments = 700;
constexpr int kRounds = 5;

// The ledger's reload is not part of a save's cost here.
class QuietHost : public txtest::FakeHost {
 public:
  QCoro::Task<> loadData() override {
    ++loads;
    co_return;
  }
};

void fillSeries(TransactionDialogState& state, const AccountRow& account, int round) {
  state.draft().amountText = QStringLiteral("R$\u00A0150,00");
  state.draft().description = QStringLiteral("Aluguel da sala %1").arg(round);
  state.setRecurrence(TransactionDialogHost::Recurrence::Installments);
  state.setFirstInstallmentText(QStringLiteral("1"));
  state.setInstallmentCountText(QString::number(kInstallments));
  state.draft().setDueAt(QDateTime(QDate(2025, 1, 31), QTime(10, 0)));
  state.draft().setReleaseAt(state.draft().dueAt());
  state.draft().account = account;
}

bool saved(TransactionDialogState& state) {
  bool done = false;
  QObject::connect(&state, &TransactionDialogState::saveEnded, &state, [&done] { done = true; });
  state.save();
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return state.saveError().isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_series_save: " << backend.missing << "\n";
    return 2;
  }
  try {
    auto client = makeClient(backend);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString ws = createWorkspace(*client, userId, QStringLiteral("Bench séries"));
    FinanceService service(client.get());
    AccountRow account;
    account.workspaceId = ws;
    account.name = QStringLiteral("Caixa");
    account = wait(service.createAccount(account));

    QuietHost host;
    host.ws = ws;
    host.service = &service;
    host.accountList = {account};

    RequestCounter counter(client->network());
    std::vector<double> saveMs, editMs, insertMs, updateMs;
    int saveRequests = 0, editRequests = 0;
    for (int round = 0; round < kRounds; ++round) {
      // The dialog's save of a new series.
      TransactionDialogState create(&host, nullptr, nullptr, QStringLiteral("Saídas"), std::nullopt);
      fillSeries(create, account, round);
      counter.reset();
      QElapsedTimer timer;
      timer.start();
      if (!saved(create)) throw std::runtime_error(create.saveError().toStdString());
      saveMs.push_back(timer.nsecsElapsed() / 1e6);
      saveRequests = counter.count();

      // Its first row, read unmeasured, edited with the scope "Todas" and a month later.
      const QJsonArray firstRows = wait(client->from(QStringLiteral("financial_transactions"))
                                            .select(FinanceService::kColumnsWithAccounts)
                                            .eq(QStringLiteral("workspace_id"), ws)
                                            .eq(QStringLiteral("description"), create.draft().description)
                                            .eq(QStringLiteral("current_installment"), 1)
                                            .execute())
                                       .toArray();
      if (firstRows.size() != 1) throw std::runtime_error("the series' first row was not found");
      const TransactionRow first = TransactionRow::fromJson(firstRows.first().toObject());
      TransactionDialogState edit(&host, nullptr, nullptr, QStringLiteral("Saídas"), first);
      edit.scope = TransactionDialogState::Scope::All;
      edit.draft().setDueAt(QDateTime(first.dueDate.addMonths(1), QTime(10, 0)));
      edit.draft().description = create.draft().description + QStringLiteral(" (reajuste)");
      counter.reset();
      timer.restart();
      if (!saved(edit)) throw std::runtime_error(edit.saveError().toStdString());
      editMs.push_back(timer.nsecsElapsed() / 1e6);
      editRequests = counter.count();
      const QJsonArray moved = wait(client->from(QStringLiteral("financial_transactions"))
                                        .select(QStringLiteral("id, due_date, current_installment"))
                                        .eq(QStringLiteral("recurrence_id"), *first.recurrenceId)
                                        .order(QStringLiteral("current_installment"))
                                        .selectAll());
      QString lastDue;
      for (const QJsonValue& r : moved)
        if (r[QStringLiteral("current_installment")].toInt() == kInstallments) lastDue = r[QStringLiteral("due_date")].toString();
      const QString expectedDue = series::addMonths(QDate(2025, 2, 28), kInstallments - 1).toString(Qt::ISODate);
      if (moved.size() != kInstallments || lastDue != expectedDue)
        throw std::runtime_error(QStringLiteral("the edit did not move every row of the series (%1 rows, last due %2, "
                                                "expected %3)")
                                     .arg(moved.size())
                                     .arg(lastDue, expectedDue)
                                     .toStdString());

      // The baseline: the same 700 rows in one insert, then one update of all of them.
      TransactionDialogState rowsOnly(&host, nullptr, nullptr, QStringLiteral("Saídas"), std::nullopt);
      fillSeries(rowsOnly, account, round);
      QJsonArray rows;
      for (const TransactionRow& r : rowsOnly.seriesRows(QDateTime::currentDateTime())) rows.append(r.toInsertJson());
      timer.restart();
      const QJsonArray inserted = wait(client->from(QStringLiteral("financial_transactions"))
                                           .insert(rows)
                                           .select(QStringLiteral("id"))
                                           .execute())
                                      .toArray();
      insertMs.push_back(timer.nsecsElapsed() / 1e6);
      if (inserted.size() != kInstallments) throw std::runtime_error("the bare insert missed rows");
      const QString bareSeries = rows.first()[QStringLiteral("recurrence_id")].toString();
      timer.restart();
      const QJsonArray updated = wait(client->from(QStringLiteral("financial_transactions"))
                                          .update(QJsonObject{{QStringLiteral("description"), edit.draft().description},
                                                              {QStringLiteral("amount"), 150}})
                                          .eq(QStringLiteral("recurrence_id"), bareSeries)
                                          .select(QStringLiteral("id"))
                                          .execute())
                                     .toArray();
      updateMs.push_back(timer.nsecsElapsed() / 1e6);
      if (updated.size() != kInstallments) throw std::runtime_error("the bare update missed rows");
    }
    const double save = bench::median(saveMs), edit = bench::median(editMs);
    const double insert = bench::median(insertMs), update = bench::median(updateMs);
    out << "series_save: a series of " << kInstallments << " installments, median of " << kRounds
        << " rounds (shared machine; the ledger's reload left out)\n";
    out << QStringLiteral("  dialog save of the new series          %1 ms  %2 requests\n").arg(save, 8, 'f', 1).arg(saveRequests, 3);
    out << QStringLiteral("  one bare insert of the same rows        %1 ms    1 request   %2x\n")
               .arg(insert, 8, 'f', 1)
               .arg(save / insert, 0, 'f', 2);
    out << QStringLiteral("  edit of the first row, scope \"Todas\",   %1 ms  %2 requests\n").arg(edit, 8, 'f', 1).arg(editRequests, 3);
    out << QStringLiteral("    due date a month later\n");
    out << QStringLiteral("  one bare update of the same rows        %1 ms    1 request   %2x\n")
               .arg(update, 8, 'f', 1)
               .arg(edit / update, 0, 'f', 2);
    out << QStringLiteral("  save + edit against the bare writes     %1x (goal: at most 2x), %2 requests (goal: at most 6)\n")
               .arg((save + edit) / (insert + update), 0, 'f', 2)
               .arg(saveRequests + editRequests);
    return 0;
  } catch (const std::exception& error) {
    out << "bench_series_save failed: " << error.what() << "\n";
    return 1;
  }
}
