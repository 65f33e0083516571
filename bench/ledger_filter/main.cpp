// Ledger filter benchmark: the monthly ledger open on a month of N rows (1,000, 10,000 and
// 100,000 by default, each in a workspace of its own; other counts from the arguments). Each
// search keystroke is typed into the ledger's search box (QTest key clicks through the event
// loop) and timed until the window has repainted its visible rows. Beside it, in the same run
// and the same window size: the same rows' texts in a QStandardItemModel behind a bare
// QSortFilterProxyModel with a fixed-string filter over every column, shown in a QTableView,
// with its own search box typed the same way. Prints p50 and p95 of every keystroke of five
// rounds of typing, and the rows each last key left.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "app_services_host.h"
#include "bench_stats.h"
#include "records_backend.h"
#include "screens/transactions/transactions_screen.h"
#include "screens/transactions/transactions_state.h"
#include "settle_tables.h"
#include "theme/app_theme.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace records_testing;

namespace {

constexpr int kRounds = 5;
const QString kTyped = QStringLiteral("cliente 12");

bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 600000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

double p95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.at(static_cast<size_t>(0.95 * static_cast<double>(v.size() - 1)));
}

// Types kTyped into `box` kRounds times (cleared between, unmeasured), each key until `window`
// has repainted.
std::vector<double> typeInto(QLineEdit* box, QWidget* window) {
  std::vector<double> ms;
  box->setFocus();
  for (int round = 0; round < kRounds; ++round) {
    box->clear();
    QApplication::processEvents();
    window->repaint();
    for (const QChar c : kTyped) {
      QElapsedTimer t;
      t.start();
      QTest::keyClick(box, c.toLatin1());
      QApplication::processEvents();
      window->repaint();
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
    if (box->text() != kTyped) throw std::runtime_error("the search box did not take the keys");
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_ledger_filter: " << backend.missing << "\n";
    return 2;
  }
  try {
    const QDate today = QDate::currentDate();
    const QDate monthStart(today.year(), today.month(), 1);
    for (const int rows : bench::sizesFromArgs(argc, argv, {1000, 10000, 100000})) {
      auto client = makeClient(backend);
      const QString userId = signUpFresh(*client, freshEmail());
      const QString ws = createWorkspace(*client, userId, QStringLiteral("Bench razão"));
      const QJsonValue account = wait(client->from("financial_accounts")
                                          .insert(QJsonObject{{"workspace_id", ws}, {"name", "Caixa"}})
                                          .select("id")
                                          .single());
      const qint64 accountId = account.toObject().value("id").toInteger();
      // Setup, not measured: the month's rows, written in pages.
      QJsonArray page;
      for (int i = 0; i < rows; ++i) {
        const QDate due = monthStart.addDays(i % monthStart.daysInMonth());
        page.append(QJsonObject{{"workspace_id", ws},
                                {"type", i % 3 ? "entrada" : "saida"},
                                {"amount", QStringLiteral("%1.%2").arg(10 + i % 4000).arg(i % 100, 2, 10, QChar('0'))},
                                {"description", QStringLiteral("Lançamento %1").arg(i)},
                                {"client_name", QStringLiteral("Cliente %1").arg(i % 997)},
                                {"payment_method", "Pix"},
                                {"is_paid", i % 4 != 0},
                                {"due_date", due.toString(Qt::ISODate)},
                                {"payment_date", i % 4 != 0 ? QJsonValue(due.toString(Qt::ISODate)) : QJsonValue()},
                                {"from_account_id", accountId}});
        if (page.size() == 1000) {
          wait(client->from("financial_transactions").insert(page).execute());
          page = QJsonArray();
        }
      }
      if (!page.isEmpty()) wait(client->from("financial_transactions").insert(page).execute());
      bench::settleTables(out, {QStringLiteral("public.financial_transactions")});

      // The ledger, open on this month.
      QWidget host;
      testing::attachAppServices(&host, client.get());
      theme::AppTheme::applyTo(&host, theme::AppTheme::light());
      host.resize(1280, 800);
      auto* box = new QVBoxLayout(&host);
      box->setContentsMargins(0, 0, 0, 0);
      TransactionsScreen::Args args;
      args.workspaceId = ws;
      auto* ledger = new TransactionsScreen(testing::servicesOver(client.get(), qApp), args, &host, today);
      box->addWidget(ledger);
      host.show();
      if (!waitFor([ledger] { return ledger->state()->loads().loadedOnce() && !ledger->state()->loads().loading(); }))
        throw std::runtime_error("the ledger never loaded");
      if (ledger->state()->filtered().count() != rows) throw std::runtime_error("the ledger does not show the month");
      const std::vector<double> ledgerMs = typeInto(ledger->searchBox(), &host);
      const int ledgerLeft = ledger->state()->filtered().count();

      // The bare proxy over the same rows' texts, in a window of the same size.
      QStandardItemModel model(0, 5);
      ledger->searchBox()->clear();
      QApplication::processEvents();
      const QList<TransactionRow> shown = ledger->state()->filtered().transactions();
      model.setRowCount(int(shown.size()));
      const QLocale br(QLocale::Portuguese, QLocale::Brazil);
      for (int r = 0; r < shown.size(); ++r) {
        const TransactionRow& t = shown.at(r);
        model.setItem(r, 0, new QStandardItem(t.dueDate.toString(QStringLiteral("dd/MM/yyyy"))));
        model.setItem(r, 1, new QStandardItem(t.description.value_or(QString())));
        model.setItem(r, 2, new QStandardItem(t.clientName.value_or(QString())));
        model.setItem(r, 3, new QStandardItem(t.paymentMethod.value_or(QString())));
        model.setItem(r, 4, new QStandardItem(br.toCurrencyString(double(t.amountCents) / 100.0)));
      }
      QSortFilterProxyModel proxy;
      proxy.setSourceModel(&model);
      proxy.setFilterKeyColumn(-1);
      proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
      QWidget bareWindow;
      bareWindow.resize(1280, 800);
      auto* bareLayout = new QVBoxLayout(&bareWindow);
      auto* bareSearch = new QLineEdit(&bareWindow);
      auto* table = new QTableView(&bareWindow);
      table->setModel(&proxy);
      table->verticalHeader()->setDefaultSectionSize(40);
      bareLayout->addWidget(bareSearch);
      bareLayout->addWidget(table);
      QObject::connect(bareSearch, &QLineEdit::textChanged, &proxy, &QSortFilterProxyModel::setFilterFixedString);
      bareWindow.show();
      QApplication::processEvents();
      const std::vector<double> bareMs = typeInto(bareSearch, &bareWindow);
      const int bareLeft = proxy.rowCount();

      const double lp50 = bench::median(ledgerMs), bp50 = bench::median(bareMs);
      out << QStringLiteral("ledger_filter: a month of %1 rows, \"%2\" typed %3 times (median, p95 of %4 keys; shared machine)\n")
                 .arg(rows)
                 .arg(kTyped)
                 .arg(kRounds)
                 .arg(ledgerMs.size());
      out << QStringLiteral("  ledger search box, key to repaint       p50 %1 ms  p95 %2 ms  (%3 rows left)\n")
                 .arg(lp50, 7, 'f', 2)
                 .arg(p95(ledgerMs), 7, 'f', 2)
                 .arg(ledgerLeft);
      out << QStringLiteral("  bare proxy + table, key to repaint      p50 %1 ms  p95 %2 ms  (%3 rows left; baseline)\n")
                 .arg(bp50, 7, 'f', 2)
                 .arg(p95(bareMs), 7, 'f', 2)
                 .arg(bareLeft);
      out << QStringLiteral("  ratio p50 %1x, p95 %2x (goal: at most 1.5x and within a 16 ms frame)\n")
                 .arg(lp50 / bp50, 0, 'f', 2)
                 .arg(p95(ledgerMs) / p95(bareMs), 0, 'f', 2);
      out.flush();
    }
    return 0;
  } catch (const std::exception& error) {
    out << "bench_ledger_filter failed: " << error.what() << "\n";
    return 1;
  }
}
