// The money screens at a business's scale. For each ledger size (arguments; default 1,000,
// 10,000 and 100,000 transactions, 30 a day up to two months ahead, seeded by SQL on six
// accounts) and three rounds: the first open of the ledger (current month), the accounts, the
// annual summary and the financial report, each a fresh screen state loading everything it
// shows; three month steps back in the ledger; and the memory each holds once open (resident
// size above the signed-in process, after returning freed memory). Beside each, one libpq query
// on a prepared statement producing the same rows (as JSON) and figures, the figures read from
// the monthly totals the backend keeps, and (ledger, accounts, annual summary) the same query
// summing the ledger's rows instead. The report's query gives exactly what it shows on opening:
// the period's rows, the balance before it and its filters' sources. The ledger's previous
// design (every row read, now by year in parallel, and the month summed in the client) is
// printed too, beside the same one-query baseline as the ledger.
// The second visit of the ledger, the accounts and the annual summary (a new state over the
// app's store, which the first visit filled, with the realtime sync following the workspace)
// is printed beside the same one-query baseline as the first.
// The field report's whole-ledger read: its time and the longest the event loop went without
// running (a 1 ms timer's largest gap), beside the previous way: the same reads, every answer
// parsed and every row built on the event loop's thread.
// What a user waits for: each screen itself (ledger, accounts, annual summary, report) built in
// a 1280x720 window off screen, its reads done and its first frame painted, beside a minimal
// screen doing the same with the same rows: the one query's rows put in a plain table in the
// same window and painted; with the memory the screen holds once open. The state-only figures
// (no widgets) follow.
// Prints medians and ratios. The machine is shared: figures aim the design.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <supabase/client.h>

#include <libpq-fe.h>
#include <malloc.h>

#include <functional>
#include <memory>
#include <vector>

#include "app_services_host.h"
#include "bench_stats.h"
#include "records_backend.h"
#include "screens/accounts/accounts_screen.h"
#include "screens/accounts/accounts_state.h"
#include "screens/annual_summary/annual_summary_screen.h"
#include "screens/annual_summary/annual_summary_state.h"
#include "screens/financial_report/financial_report_screen.h"
#include "screens/financial_report/financial_report_state.h"
#include "screens/transactions/transactions_screen.h"
#include "screens/transactions/transactions_state.h"
#include "theme/app_fonts.h"
#include "theme/assets.h"
#include "services/finance/finance_store.h"
#include "services/finance/finance_service.h"
#include "services/backend/realtime_sync_service.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace records_testing;

namespace {

constexpr int kRounds = 3;
constexpr int kSteps = 3;

// Resident memory of the process, in MB.
double residentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

double settledMb() {
  QCoreApplication::processEvents();
  malloc_trim(0);
  return residentMb();
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 600000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

class Db {
 public:
  explicit Db(const QByteArray& conninfo) : m_db(PQconnectdb(conninfo.constData())) {}
  ~Db() { PQfinish(m_db); }
  bool ok() const { return PQstatus(m_db) == CONNECTION_OK; }
  QString error() const { return QString::fromUtf8(PQerrorMessage(m_db)); }

  void exec(const QString& sql) {
    PGresult* r = PQexec(m_db, sql.toUtf8().constData());
    const auto st = PQresultStatus(r);
    const QString message = QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw std::runtime_error(message.toStdString());
  }
  void prepare(const char* name, const char* sql, int params) {
    PGresult* r = PQprepare(m_db, name, sql, params, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString message = QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    if (!ok) throw std::runtime_error(("prepare " + QString::fromLatin1(name) + ": " + message).toStdString());
  }
  // Runs a prepared statement; gives the first value of its first row as text.
  QByteArray first(const char* name, const QList<QByteArray>& params) {
    std::vector<const char*> values;
    for (const QByteArray& p : params) values.push_back(p.constData());
    PGresult* r = PQexecPrepared(m_db, name, int(values.size()), values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) < 1) {
      const QString message = QString::fromUtf8(PQresultErrorMessage(r));
      PQclear(r);
      throw std::runtime_error(message.toStdString());
    }
    QByteArray value(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
    PQclear(r);
    return value;
  }
  // Runs a prepared statement; gives the bytes it answered (all values), to check it did work.
  qint64 run(const char* name, const QList<QByteArray>& params) {
    std::vector<const char*> values;
    for (const QByteArray& p : params) values.push_back(p.constData());
    PGresult* r = PQexecPrepared(m_db, name, int(values.size()), values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      const QString message = QString::fromUtf8(PQresultErrorMessage(r));
      PQclear(r);
      throw std::runtime_error(message.toStdString());
    }
    qint64 bytes = 0;
    for (int i = 0; i < PQntuples(r); ++i)
      for (int j = 0; j < PQnfields(r); ++j) bytes += PQgetlength(r, i, j);
    PQclear(r);
    return bytes;
  }

 private:
  PGconn* m_db;
};

// The effective date and signed cents of a row, as every figure counts them.
#define EFF "(CASE WHEN t.is_paid AND t.payment_date IS NOT NULL THEN t.payment_date ELSE t.due_date END)"
#define SETTLED "(t.is_paid AND t.payment_date IS NOT NULL)"
#define CENTS "round(t.amount * 100)::bigint"
#define SIGNED "(CASE t.type WHEN 'entrada' THEN " CENTS " WHEN 'saida' THEN -" CENTS " ELSE 0 END)"
#define BASE                                                                                   \
  "(SELECT coalesce(sum(round(a.initial_balance * 100)), 0) FROM public.financial_accounts a " \
  "WHERE a.workspace_id = $1 AND a.is_active)"

// $1 workspace, $2 first day, $3 last day: the month's rows and its nine figures.
const char* kMonthSql =
    "SELECT (SELECT coalesce(json_agg(t ORDER BY t.due_date DESC, t.id), '[]') FROM public.financial_transactions t "
    "WHERE t.workspace_id = $1 AND " EFF
    " BETWEEN $2::date AND $3::date)::text, "
    "json_build_array(" BASE " + coalesce(sum(" SIGNED ") FILTER (WHERE " SETTLED
    " AND t.payment_date < $2::date), 0), " BASE " + coalesce(sum(" SIGNED ") FILTER (WHERE " EFF
    " < $2::date), 0), "
    "sum(" CENTS ") FILTER (WHERE " SETTLED
    " AND t.payment_date BETWEEN $2::date AND $3::date AND t.type = 'entrada'), "
    "sum(" CENTS ") FILTER (WHERE " SETTLED
    " AND t.payment_date BETWEEN $2::date AND $3::date AND t.type = 'saida'), "
    "sum(" CENTS ") FILTER (WHERE " SETTLED
    " AND t.payment_date BETWEEN $2::date AND $3::date "
    "AND t.type = 'transferencia'), "
    "sum(" CENTS ") FILTER (WHERE " EFF
    " BETWEEN $2::date AND $3::date AND t.type = 'entrada'), "
    "sum(" CENTS ") FILTER (WHERE " EFF
    " BETWEEN $2::date AND $3::date AND t.type = 'saida'), "
    "sum(" CENTS ") FILTER (WHERE " EFF
    " BETWEEN $2::date AND $3::date AND t.type = 'transferencia'))::text "
    "FROM public.financial_transactions t WHERE t.workspace_id = $1";

// $1 workspace: the active accounts and each one's balance.
const char* kAccountsSql =
    "SELECT json_agg(a)::text, json_agg(round(a.initial_balance * 100)::bigint + coalesce((SELECT sum(CASE "
    "WHEN t.type = 'entrada' AND t.from_account_id = a.id THEN " CENTS
    " "
    "WHEN t.type = 'saida' AND t.from_account_id = a.id THEN -" CENTS
    " "
    "WHEN t.type = 'transferencia' THEN (CASE WHEN t.to_account_id = a.id THEN " CENTS
    " ELSE 0 END) "
    "- (CASE WHEN t.from_account_id = a.id THEN " CENTS
    " ELSE 0 END) ELSE 0 END) "
    "FROM public.financial_transactions t WHERE t.workspace_id = $1 AND " SETTLED
    " "
    "AND (t.from_account_id = a.id OR t.to_account_id = a.id)), 0))::text "
    "FROM public.financial_accounts a WHERE a.workspace_id = $1 AND a.is_active";

// $1 workspace, $2 and $3 the year's first and last days, $4 and $5 the month's: what the annual
// summary shows of the rows: the month's rows (its monthly tab) and the year's five largest paid
// income and expense rows.
#define TOP_ROWS(kind)                                                                                   \
  "(SELECT t.* FROM public.financial_transactions t WHERE t.workspace_id = $1 AND " SETTLED              \
  " AND t.type = '" kind "' AND t.payment_date BETWEEN $2::date AND $3::date ORDER BY " CENTS " DESC, " \
  "t.due_date DESC, t.id LIMIT 5)"
#define SUMMARY_ROWS                                                                                     \
  "(SELECT coalesce(json_agg(t ORDER BY t.due_date DESC, t.id), '[]') FROM public.financial_transactions t " \
  "WHERE t.workspace_id = $1 AND " EFF " BETWEEN $4::date AND $5::date)::text, "                       \
  "(SELECT coalesce(json_agg(x), '[]') FROM (" TOP_ROWS("entrada") " UNION ALL " TOP_ROWS("saida") ") x)::text"

// The annual summary: its rows (above), the year's totals, its months and its methods.
const char* kYearSql =
    "SELECT " SUMMARY_ROWS ", "
    "(SELECT json_build_array(" BASE " + coalesce(sum(" SIGNED ") FILTER (WHERE " SETTLED
    " AND t.payment_date < $2::date), 0), " BASE " + coalesce(sum(" SIGNED ") FILTER (WHERE " EFF
    " < $2::date), 0), "
    "sum(" CENTS ") FILTER (WHERE " SETTLED
    " AND t.payment_date BETWEEN $2::date AND $3::date AND t.type = 'entrada'), "
    "sum(" CENTS ") FILTER (WHERE " SETTLED
    " AND t.payment_date BETWEEN $2::date AND $3::date AND t.type = 'saida'), "
    "sum(" CENTS ") FILTER (WHERE " EFF
    " BETWEEN $2::date AND $3::date AND t.type = 'entrada'), "
    "sum(" CENTS ") FILTER (WHERE " EFF
    " BETWEEN $2::date AND $3::date AND t.type = 'saida')) "
    "FROM public.financial_transactions t WHERE t.workspace_id = $1)::text, "
    "(SELECT json_agg(json_build_array(m, i, e)) FROM (SELECT extract(month FROM t.payment_date) AS m, "
    "sum(" CENTS ") FILTER (WHERE t.type = 'entrada') AS i, sum(" CENTS
    ") FILTER (WHERE t.type = 'saida') AS e "
    "FROM public.financial_transactions t WHERE t.workspace_id = $1 AND " SETTLED
    " "
    "AND t.payment_date BETWEEN $2::date AND $3::date GROUP BY 1) x)::text, "
    "(SELECT json_agg(json_build_array(ty, pm, c)) FROM (SELECT t.type AS ty, coalesce(t.payment_method, 'Outros') AS "
    "pm, "
    "sum(" CENTS ") AS c FROM public.financial_transactions t WHERE t.workspace_id = $1 AND " SETTLED
    " "
    "AND t.payment_date BETWEEN $2::date AND $3::date GROUP BY 1, 2) y)::text";

// $1 workspace, $2 first day, $3 last day: what the report shows on opening: the period's rows
// (every column), the balance before it (income minus expense of every row whose effective
// date falls before it, paid or not) and its filters' sources (the ledger's document and
// client references in the order first met reading latest due first).
const char* kReportSql =
    "SELECT (SELECT coalesce(json_agg(t ORDER BY t.due_date DESC, t.id), '[]') FROM public.financial_transactions t "
    "WHERE t.workspace_id = $1 AND " EFF
    " BETWEEN $2::date AND $3::date)::text, "
    "(SELECT coalesce(sum(" SIGNED "), 0) FROM public.financial_transactions t WHERE t.workspace_id = $1 AND " EFF
    " < $2::date)::text, "
    "(SELECT coalesce(json_agg(json_build_array(d.source_document_id, d.document_type) ORDER BY d.first_seen), '[]') "
    "FROM (SELECT r.source_document_id, r.document_type, min(r.n) AS first_seen FROM (SELECT t.source_document_id, "
    "t.document_type, row_number() OVER (ORDER BY t.due_date DESC, t.id) AS n FROM public.financial_transactions t "
    "WHERE t.workspace_id = $1 AND t.source_document_id IS NOT NULL) r GROUP BY 1, 2) d)::text, "
    "(SELECT coalesce(json_agg(c.client_instance_id ORDER BY c.first_seen), '[]') "
    "FROM (SELECT r.client_instance_id, min(r.n) AS first_seen FROM (SELECT t.client_instance_id, "
    "row_number() OVER (ORDER BY t.due_date DESC, t.id) AS n FROM public.financial_transactions t "
    "WHERE t.workspace_id = $1 AND t.client_instance_id IS NOT NULL) r GROUP BY 1) c)::text";

// The same figures read the most direct way from the monthly totals the backend keeps (the
// screens' functions read them too), beside the rows each screen shows.
#define MONTHS "private.ledger_month_totals m"
#define OPEN_IN "(m.settled_income + m.open_income)"
#define OPEN_OUT "(m.settled_expense + m.open_expense)"

// $1 workspace, $2 first day, $3 last day: the month's rows and its nine figures.
const char* kMonthTotalsSql =
    "SELECT (SELECT coalesce(json_agg(t ORDER BY t.due_date DESC, t.id), '[]') FROM public.financial_transactions t "
    "WHERE t.workspace_id = $1 AND " EFF
    " BETWEEN $2::date AND $3::date)::text, "
    "json_build_array(" BASE " + coalesce(sum(m.settled_income - m.settled_expense) FILTER (WHERE m.month_start < "
    "$2::date), 0), " BASE " + coalesce(sum(" OPEN_IN " - " OPEN_OUT ") FILTER (WHERE m.month_start < $2::date), 0), "
    "sum(m.settled_income) FILTER (WHERE m.month_start = $2::date), "
    "sum(m.settled_expense) FILTER (WHERE m.month_start = $2::date), "
    "sum(m.settled_transfers) FILTER (WHERE m.month_start = $2::date), "
    "sum(" OPEN_IN ") FILTER (WHERE m.month_start = $2::date), "
    "sum(" OPEN_OUT ") FILTER (WHERE m.month_start = $2::date), "
    "sum(m.settled_transfers + m.open_transfers) FILTER (WHERE m.month_start = $2::date))::text "
    "FROM " MONTHS " WHERE m.workspace_id = $1 AND m.month_start <= $2::date";

// $1 workspace: the active accounts and each one's balance.
const char* kAccountsTotalsSql =
    "SELECT json_agg(a)::text, json_agg(round(a.initial_balance * 100)::bigint + coalesce((SELECT sum(b.balance) "
    "FROM private.ledger_account_month_totals b WHERE b.workspace_id = $1 AND b.account_id = a.id), 0))::text "
    "FROM public.financial_accounts a WHERE a.workspace_id = $1 AND a.is_active";

// $1 workspace, $2 first day of the year, $3 its last: the year's rows, its totals, its months,
// its methods and the accounts' balances at its end.
const char* kYearTotalsSql =
    "SELECT " SUMMARY_ROWS ", "
    "(SELECT json_build_array(" BASE " + coalesce(sum(m.settled_income - m.settled_expense) FILTER (WHERE "
    "m.month_start < $2::date), 0), " BASE " + coalesce(sum(" OPEN_IN " - " OPEN_OUT ") FILTER (WHERE m.month_start "
    "< $2::date), 0), sum(m.settled_income) FILTER (WHERE m.month_start >= $2::date), sum(m.settled_expense) "
    "FILTER (WHERE m.month_start >= $2::date), sum(" OPEN_IN ") FILTER (WHERE m.month_start >= $2::date), sum(" OPEN_OUT
    ") FILTER (WHERE m.month_start >= $2::date), json_agg(json_build_array(m.month_start, m.settled_income, "
    "m.settled_expense)) FILTER (WHERE m.month_start >= $2::date)) "
    "FROM " MONTHS " WHERE m.workspace_id = $1 AND m.month_start <= $3::date)::text, "
    "(SELECT json_agg(json_build_array(g.type, g.method, g.cents)) FROM (SELECT p.type, p.method, sum(p.cents) AS cents "
    "FROM private.ledger_method_month_totals p WHERE p.workspace_id = $1 AND p.month_start BETWEEN $2::date AND "
    "$3::date GROUP BY 1, 2 HAVING sum(p.row_count) > 0) g)::text, "
    "(SELECT json_agg(json_build_array(a.id, round(a.initial_balance * 100)::bigint + coalesce((SELECT sum(b.balance) "
    "FROM private.ledger_account_month_totals b WHERE b.workspace_id = $1 AND b.account_id = a.id AND b.month_start "
    "<= $3::date), 0))) FROM public.financial_accounts a WHERE a.workspace_id = $1 AND a.is_active)::text";

QString seedSql(const QString& ws, int n) {
  return QStringLiteral(
             "INSERT INTO public.financial_accounts (workspace_id, name, initial_balance) "
             "SELECT '%1', 'Conta ' || g, g * 1000 FROM generate_series(1, 6) g; "
             "SELECT setseed(0.5); "
             "INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, due_date, release_date, "
             "payment_date, payment_method, from_account_id, to_account_id, description, client_name) "
             "SELECT '%1', (ARRAY['entrada','entrada','saida','transferencia'])[1 + mod(g, 4)], "
             "round((random() * 2000)::numeric, 2) + 1, paid, d, d, CASE WHEN paid THEN d + mod(g, 5) END, "
             "(ARRAY['Pix','Dinheiro','Boleto','Cartão de Crédito',NULL])[1 + mod(g, 5)], acc.ids[1 + mod(g, 6)], "
             "CASE WHEN mod(g, 4) = 3 THEN acc.ids[1 + mod(g + 1, 6)] END, 'Lançamento ' || g, "
             "CASE WHEN mod(g, 3) = 0 THEN 'Cliente ' || mod(g, 97) END "
             "FROM (SELECT g, current_date + 60 - g / 30 AS d, "
             "(current_date + 60 - g / 30) <= current_date AND mod(g, 7) <> 0 AS paid "
             "FROM generate_series(0, %2 - 1) g) s, "
             "(SELECT array_agg(id ORDER BY id) AS ids FROM public.financial_accounts WHERE workspace_id = '%1') acc; "
             "ANALYZE public.financial_transactions;")
      .arg(ws)
      .arg(n);
}

struct Figure {
  std::vector<double> ms;
  std::vector<double> baseMs;  // one query: the figures from the monthly totals, the rows as shown
  std::vector<double> scanMs;  // one query summing the ledger's rows instead (where it differs)
  std::vector<double> mb;
};

QString line(const char* name, const Figure& f) {
  const double ms = bench::median(f.ms), base = bench::median(f.baseMs);
  QString text = QStringLiteral("  %1 %2 ms   one query %3 ms   x%4")
                     .arg(QString::fromLatin1(name), -26)
                     .arg(ms, 8, 'f', 1)
                     .arg(base, 7, 'f', 1)
                     .arg(base > 0 ? ms / base : 0, 0, 'f', 2);
  if (!f.scanMs.empty()) text += QStringLiteral("   summing rows %1 ms").arg(bench::median(f.scanMs), 0, 'f', 1);
  if (!f.mb.empty()) text += QStringLiteral("   memory +%1 MB").arg(bench::median(f.mb), 0, 'f', 1);
  return text + u'\n';
}

QByteArray dayText(const QDate& d) { return d.toString(Qt::ISODate).toLatin1(); }

// The longest the event loop went without running while it was measuring: the largest gap
// between the ticks of a 1 ms timer.
class StallMeter {
 public:
  StallMeter() {
    m_timer.setInterval(1);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    m_longest = 0;
    m_clock.start();
    m_last = 0;
    m_timer.start();
  }
  double stopMs() {
    tick();
    m_timer.stop();
    return m_longest / 1e6;
  }

 private:
  void tick() {
    const qint64 now = m_clock.nsecsElapsed();
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
  }
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longest = 0;
};

// The whole-ledger read as it was: the same reads by year, all sent at once, each answer parsed
// and each row built on this thread.
QCoro::Task<QList<TransactionRow>> wholeLedgerOnThisThread(supabase::Client* client, QString ws) {
  const QString table = QStringLiteral("financial_transactions");
  auto bound = [&](supabase::Direction direction) {
    auto query = client->from(table).select(QStringLiteral("due_date"));
    query.eq(QStringLiteral("workspace_id"), ws).order(QStringLiteral("due_date"), direction).limit(1);
    return query.execute();
  };
  auto earliestRead = bound(supabase::Ascending);
  auto latestRead = bound(supabase::Descending);
  const auto earliestReply = co_await std::move(earliestRead);
  const QJsonArray earliest = earliestReply.toArray();
  const auto latestReply = co_await std::move(latestRead);
  const QJsonArray latest = latestReply.toArray();
  if (earliest.isEmpty() || latest.isEmpty()) co_return QList<TransactionRow>();
  const auto yearOf = [](const QJsonArray& rows) {
    return QDate::fromString(rows.first().toObject().value(QStringLiteral("due_date")).toString(), Qt::ISODate).year();
  };
  std::vector<QCoro::Task<QJsonArray>> reads;
  for (int year = yearOf(latest); year >= yearOf(earliest); --year) {
    auto query = client->from(table).select(QStringLiteral("*"));
    query.eq(QStringLiteral("workspace_id"), ws)
        .gte(QStringLiteral("due_date"), QDate(year, 1, 1).toString(Qt::ISODate))
        .lt(QStringLiteral("due_date"), QDate(year + 1, 1, 1).toString(Qt::ISODate));
    query.order(QStringLiteral("due_date"), supabase::Descending);
    reads.push_back(query.selectAll());
  }
  QList<TransactionRow> out;
  for (auto& read : reads) {
    const QJsonArray rows = co_await std::move(read);
    for (const QJsonValue& row : rows) out.append(TransactionRow::fromJson(row.toObject()));
  }
  co_return out;
}

// The window screens are opened in: 1280x720 logical pixels, shown off screen.
class Window {
 public:
  Window() {
    m_window.resize(1280, 720);
    new QVBoxLayout(&m_window);
    m_window.layout()->setContentsMargins(0, 0, 0, 0);
    m_window.show();
  }
  QWidget* widget() { return &m_window; }
  void put(QWidget* screen) { m_window.layout()->addWidget(screen); }
  // Lays out and paints the whole window now, as its next frame would.
  void paint() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_window.repaint();
  }

 private:
  QWidget m_window;
};

// Opens a screen in the window: built, its reads done (`loaded`), its first frame painted;
// gives the milliseconds and the memory it holds then (above the window before it).
template <class Make, class Loaded>
std::pair<double, double> openScreen(Window& window, Make make, Loaded loaded) {
  const double before = settledMb();
  QElapsedTimer t;
  t.start();
  QWidget* screen = make(window.widget());
  window.put(screen);
  if (!waitFor([&] { return loaded(screen); })) throw std::runtime_error("screen never loaded");
  window.paint();
  const double ms = t.nsecsElapsed() / 1e6;
  const double mb = settledMb() - before;
  delete screen;
  return {ms, mb};
}

// The minimal screen: one prepared query's rows (its first column, a JSON array of rows) put in
// a plain table, three columns of text, painted in the same window.
double minimalScreen(Window& window, Db& db, const char* statement, const QList<QByteArray>& params,
                     const QStringList& columns) {
  QElapsedTimer t;
  t.start();
  const QJsonArray rows = QJsonDocument::fromJson(db.first(statement, params)).array();
  auto* table = new QTableWidget(int(rows.size()), int(columns.size()), window.widget());
  table->setHorizontalHeaderLabels(columns);
  for (int i = 0; i < rows.size(); ++i) {
    const QJsonObject row = rows.at(i).toObject();
    for (int c = 0; c < columns.size(); ++c) {
      const QJsonValue v = row.value(columns.at(c));
      table->setItem(i, c, new QTableWidgetItem(v.isString() ? v.toString() : QString::number(v.toDouble(), 'f', 2)));
    }
  }
  window.put(table);
  window.paint();
  const double ms = t.nsecsElapsed() / 1e6;
  delete table;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The off-screen platform says at every window shown that it keeps no size hints.
  static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.contains(QLatin1String("propagateSizeHints"))) previous(type, context, message);
  });
  QApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  const QByteArray conninfo = qgetenv("LOCALBASE_DB");
  if (!backend.missing.isEmpty() || conninfo.isEmpty()) {
    out << "bench_money_screens: set LOCALBASE_URL, LOCALBASE_ANON_KEY and LOCALBASE_DB "
           "(source $LOCALBASE_HOME/env)\n";
    return 2;
  }
  theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  theme::registerApplicationFonts(theme::assetsRoot());
  Db db(conninfo);
  if (!db.ok()) {
    out << "bench_money_screens: cannot connect: " << db.error();
    return 2;
  }
  const std::vector<int> sizes = bench::sizesFromArgs(argc, argv, {1000, 10000, 100000});
  const QDate today = QDate::currentDate();
  try {
    db.prepare("month", kMonthTotalsSql, 3);
    db.prepare("accounts", kAccountsTotalsSql, 1);
    db.prepare("year", kYearTotalsSql, 5);
    db.prepare("month scan", kMonthSql, 3);
    db.prepare("accounts scan", kAccountsSql, 1);
    db.prepare("year scan", kYearSql, 5);
    db.prepare("report", kReportSql, 3);
    out << "money_screens: first open of each screen (a fresh state reading what it shows), the ledger's month "
           "step, memory once open; medians of "
        << kRounds
        << " rounds on a shared machine. \"one query\": one prepared libpq query giving the rows the screen "
           "shows and its figures read from the monthly totals the backend keeps; \"summing rows\": the same "
           "figures summed over the ledger's rows; the report's query is its rows, balance before and "
           "filter sources\n";
    for (const int size : sizes) {
      auto client = makeClient(backend);
      brivanta::AppServices* services = testing::servicesOver(client.get(), qApp);
      const QString userId = signUpFresh(*client, freshEmail());
      const QString ws = createWorkspace(*client, userId, QStringLiteral("Bench telas financeiras"));
      db.exec(seedSql(ws, size));
      const QByteArray wsBytes = ws.toUtf8();
      const double signedIn = settledMb();
      // The app's store, kept exact by the sync that follows the workspace.
      RealtimeSyncService sync(client.get());
      bool joined = false;
      QObject::connect(&sync, &RealtimeSyncService::subscribed, [&joined] { joined = true; });
      sync.start(ws);
      if (!waitFor([&] { return joined; }, 30000)) throw std::runtime_error("realtime");
      FinanceStore store(&sync, nullptr);
      // The seed's changes may still be on their way through the feed: each would drop what the
      // store keeps. Measured once the feed has been quiet for two seconds.
      {
        QElapsedTimer quiet;
        quiet.start();
        QObject::connect(&sync, &RealtimeSyncService::dataChanged, &store, [&quiet] { quiet.restart(); });
        if (!waitFor([&] { return quiet.elapsed() > 2000; }, 600000)) throw std::runtime_error("feed");
        QObject::disconnect(&sync, &RealtimeSyncService::dataChanged, &store, nullptr);
        QObject::connect(&sync, &RealtimeSyncService::dataChanged, &store, &FinanceStore::apply);
      }

      Figure ledger, step, accounts, annual, report, whole, ledgerAgain, accountsAgain, annualAgain;
      Figure ledgerScreen, accountsScreen, annualScreen, reportScreen;
      Window window;
      Figure fieldRead, fieldReadBefore, fieldStall, fieldStallBefore;
      for (int round = 0; round < kRounds; ++round) {
        // The screens themselves, first visits (no store above them), beside the minimal screen.
        {
          const QDate month(today.year(), today.month(), 1);
          const QList<QByteArray> monthParams{wsBytes, dayText(month), dayText(month.addMonths(1).addDays(-1))};
          const QStringList rowColumns{QStringLiteral("description"), QStringLiteral("amount"),
                                       QStringLiteral("due_date")};
          auto [ms, mb] = openScreen(
              window,
              [&](QWidget* parent) {
                return new TransactionsScreen(services, TransactionsScreen::Args{ws, {}, {}, {}, {}, {}}, parent, today);
              },
              [](QWidget* w) {
                auto* state = static_cast<TransactionsScreen*>(w)->state();
                return state->loads().loadedOnce() && !state->loads().loading();
              });
          ledgerScreen.ms.push_back(ms);
          ledgerScreen.mb.push_back(mb);
          ledgerScreen.baseMs.push_back(minimalScreen(window, db, "month", monthParams, rowColumns));

          std::tie(ms, mb) = openScreen(
              window, [&](QWidget* parent) { return new AccountsScreen(services, ws, parent); },
              [](QWidget* w) { return !static_cast<AccountsScreen*>(w)->state()->loading(); });
          accountsScreen.ms.push_back(ms);
          accountsScreen.mb.push_back(mb);
          accountsScreen.baseMs.push_back(minimalScreen(
              window, db, "accounts", {wsBytes},
              {QStringLiteral("name"), QStringLiteral("initial_balance"), QStringLiteral("created_at")}));

          std::tie(ms, mb) = openScreen(
              window, [&](QWidget* parent) { return new AnnualSummaryScreen(services, ws, parent); },
              [](QWidget* w) { return !static_cast<AnnualSummaryScreen*>(w)->state()->loading(); });
          annualScreen.ms.push_back(ms);
          annualScreen.mb.push_back(mb);
          annualScreen.baseMs.push_back(minimalScreen(window, db, "year",
                                                      {wsBytes, dayText(QDate(today.year(), 1, 1)),
                                                       dayText(QDate(today.year(), 12, 31)), monthParams[1],
                                                       monthParams[2]},
                                                      rowColumns));

          std::tie(ms, mb) = openScreen(
              window,
              [&](QWidget* parent) {
                return new FinancialReportScreen(ws, QStringLiteral("Bench"), std::nullopt, services, parent);
              },
              [](QWidget* w) { return !static_cast<FinancialReportScreen*>(w)->state()->loading(); });
          reportScreen.ms.push_back(ms);
          reportScreen.mb.push_back(mb);
          reportScreen.baseMs.push_back(minimalScreen(window, db, "report", monthParams, rowColumns));
        }

        QElapsedTimer t;
        store.clear();  // each round's first visits read everything
        // The ledger: accounts, the month's rows and figures.
        {
          const double before = settledMb();
          t.start();
          auto state = std::make_unique<TransactionsScreenState>(services, ws, today);
          state->setStore(&store);
          state->loadData();
          if (!waitFor([&] { return state->loads().loadedOnce() && !state->loads().loading(); }))
            throw std::runtime_error("ledger");
          ledger.ms.push_back(t.nsecsElapsed() / 1e6);
          ledger.mb.push_back(settledMb() - before);
          QDate month(today.year(), today.month(), 1);
          for (int s = 0; s < kSteps; ++s) {
            month = month.addMonths(-1);
            t.restart();
            state->changeMonth(-1);
            if (!waitFor([&] { return !state->loads().loading(); })) throw std::runtime_error("step");
            step.ms.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            db.run("month", {wsBytes, dayText(month), dayText(month.addMonths(1).addDays(-1))});
            step.baseMs.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            db.run("month scan", {wsBytes, dayText(month), dayText(month.addMonths(1).addDays(-1))});
            step.scanMs.push_back(t.nsecsElapsed() / 1e6);
          }
        }
        const QDate first(today.year(), today.month(), 1);
        t.restart();
        db.run("month", {wsBytes, dayText(first), dayText(first.addMonths(1).addDays(-1))});
        ledger.baseMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        db.run("month scan", {wsBytes, dayText(first), dayText(first.addMonths(1).addDays(-1))});
        ledger.scanMs.push_back(t.nsecsElapsed() / 1e6);
        {
          t.restart();
          auto state = std::make_unique<TransactionsScreenState>(services, ws, today);
          state->setStore(&store);
          state->loadData();
          if (!waitFor([&] { return state->loads().loadedOnce() && !state->loads().loading(); }))
            throw std::runtime_error("again");
          ledgerAgain.ms.push_back(t.nsecsElapsed() / 1e6);
          ledgerAgain.baseMs.push_back(ledger.baseMs.back());
        }

        {
          const double before = settledMb();
          t.restart();
          auto state = std::make_unique<AccountsScreenState>(services, ws);
          state->setStore(&store);
          state->loadAccounts();
          if (!waitFor([&] { return !state->loading(); })) throw std::runtime_error("accounts");
          accounts.ms.push_back(t.nsecsElapsed() / 1e6);
          accounts.mb.push_back(settledMb() - before);
        }
        t.restart();
        db.run("accounts", {wsBytes});
        accounts.baseMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        db.run("accounts scan", {wsBytes});
        accounts.scanMs.push_back(t.nsecsElapsed() / 1e6);
        {
          t.restart();
          auto state = std::make_unique<AccountsScreenState>(services, ws);
          state->setStore(&store);
          state->loadAccounts();
          if (!waitFor([&] { return !state->loading(); })) throw std::runtime_error("accounts again");
          accountsAgain.ms.push_back(t.nsecsElapsed() / 1e6);
          accountsAgain.baseMs.push_back(accounts.baseMs.back());
        }

        {
          const double before = settledMb();
          t.restart();
          auto state = std::make_unique<AnnualSummaryState>(services, ws);
          state->setStore(&store);
          state->loadData();
          if (!waitFor([&] { return !state->loading(); })) throw std::runtime_error("summary");
          annual.ms.push_back(t.nsecsElapsed() / 1e6);
          annual.mb.push_back(settledMb() - before);
        }
        t.restart();
        db.run("year", {wsBytes, dayText(QDate(today.year(), 1, 1)), dayText(QDate(today.year(), 12, 31)),
                        dayText(first), dayText(first.addMonths(1).addDays(-1))});
        annual.baseMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        db.run("year scan", {wsBytes, dayText(QDate(today.year(), 1, 1)), dayText(QDate(today.year(), 12, 31)),
                             dayText(first), dayText(first.addMonths(1).addDays(-1))});
        annual.scanMs.push_back(t.nsecsElapsed() / 1e6);
        {
          t.restart();
          auto state = std::make_unique<AnnualSummaryState>(services, ws);
          state->setStore(&store);
          state->loadData();
          if (!waitFor([&] { return !state->loading(); })) throw std::runtime_error("summary again");
          annualAgain.ms.push_back(t.nsecsElapsed() / 1e6);
          annualAgain.baseMs.push_back(annual.baseMs.back());
        }

        {
          const double before = settledMb();
          t.restart();
          auto state =
              std::make_unique<FinancialReportState>(ws, QStringLiteral("Bench"), std::nullopt, services, today);
          state->loadData();
          if (!waitFor([&] { return !state->loading(); })) throw std::runtime_error("report");
          report.ms.push_back(t.nsecsElapsed() / 1e6);
          report.mb.push_back(settledMb() - before);
        }
        t.restart();
        db.run("report", {wsBytes, dayText(first), dayText(first.addMonths(1).addDays(-1))});
        report.baseMs.push_back(t.nsecsElapsed() / 1e6);

        // The ledger's previous design: the whole ledger read, the month summed in the client.
        {
          FinanceService service(client.get());
          t.restart();
          const QList<AccountRow> list = wait(service.getAccounts(ws));
          const QList<TransactionRow> rows = wait(service.getTransactions(ws));
          const auto figures = FinanceService::computePeriodSummary(list, rows, today.month(), today.year());
          Q_UNUSED(figures);
          whole.ms.push_back(t.nsecsElapsed() / 1e6);
          whole.baseMs.push_back(ledger.baseMs.back());
        }

        // The field report's whole-ledger read, and the same read the previous way.
        {
          FinanceService service(client.get());
          StallMeter meter;
          for (const bool previous : {false, true}) {
            meter.start();
            t.restart();
            const QList<TransactionRow> rows = previous ? wait(wholeLedgerOnThisThread(client.get(), ws))
                                                       : wait(service.getTransactions(ws, false));
            const double ms = t.nsecsElapsed() / 1e6;
            const double stall = meter.stopMs();
            if (rows.size() != size) throw std::runtime_error("field report rows");
            (previous ? fieldReadBefore : fieldRead).ms.push_back(ms);
            (previous ? fieldStallBefore : fieldStall).ms.push_back(stall);
          }
          fieldRead.baseMs = fieldReadBefore.ms;
          fieldStall.baseMs = fieldStallBefore.ms;
        }
      }
      out << size << " transactions (signed-in process " << QString::number(signedIn, 'f', 1) << " MB):\n";
      out << "  screens built, loaded and painted; baseline: the minimal screen (its query's rows in a plain "
             "table, painted)\n";
      auto screenLine = [&out](const char* name, const Figure& f) {
        const double ms = bench::median(f.ms), base = bench::median(f.baseMs);
        out << QStringLiteral("  %1 %2 ms   minimal screen %3 ms   x%4   memory +%5 MB (goal: at most +4 MB)\n")
                   .arg(QString::fromLatin1(name), -26)
                   .arg(ms, 8, 'f', 1)
                   .arg(base, 7, 'f', 1)
                   .arg(base > 0 ? ms / base : 0, 0, 'f', 2)
                   .arg(bench::median(f.mb), 0, 'f', 1);
      };
      screenLine("ledger screen", ledgerScreen);
      screenLine("accounts screen", accountsScreen);
      screenLine("annual summary screen", annualScreen);
      screenLine("financial report screen", reportScreen);
      out << "  state objects only (no widgets); baseline: the one query\n";
      out << line("ledger, first open", ledger);
      out << line("ledger, month step", step);
      out << line("accounts, first open", accounts);
      out << line("annual summary, first open", annual);
      out << line("financial report, first open", report);
      out << line("ledger, whole-ledger design", whole);
      out << line("ledger, second visit", ledgerAgain);
      out << line("accounts, second visit", accountsAgain);
      out << line("annual summary, second visit", annualAgain);
      auto beside = [&out](const char* name, const Figure& f) {
        const double now = bench::median(f.ms), before = bench::median(f.baseMs);
        out << QStringLiteral("  %1 %2 ms   previous way %3 ms   x%4\n")
                   .arg(QString::fromLatin1(name), -26)
                   .arg(now, 8, 'f', 1)
                   .arg(before, 7, 'f', 1)
                   .arg(before > 0 ? now / before : 0, 0, 'f', 2);
      };
      beside("field report read", fieldRead);
      beside("  longest UI stall in it", fieldStall);
      out.flush();
    }
    return 0;
  } catch (const std::exception& e) {
    out << "bench_money_screens failed: " << e.what() << "\n";
    return 1;
  }
}
