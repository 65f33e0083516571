// Workspace settings benchmark: from creating the screen on the general tab until every section
// (workspaces, identity, 20 headers, 5 members, 50 fees, strategy, hourly rate) is shown and
// painted, with nothing left for the event loop to deliver,
// in a window themed as the application's, beside the same reads issued concurrently and bare
// through the client in the same run.
// Two opens matter: the first open of a fresh process (what a user waits for: nothing shaped,
// styled or cached yet), measured in child processes of this one that sign in, show the themed
// window with the application's fonts and then open the settings once; and a warm open, the
// median of 20 rounds in one process. Also the opened tab painted once more: the least an open
// adds to its reads. The warm open and that paint again with the widgets' pixmap cache off, and
// the first and warm opens with the shared shaped text off (Qt's own text path throughout).
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_stats.h"
#include "records_backend.h"
#include "screens/workspace_settings/general_tab.h"
#include "screens/workspace_settings/workspace_settings_screen.h"
#include "screens/workspace_settings/workspace_settings_state.h"
#include "services/app_services.h"
#include "services/account/invite_code.h"
#include "theme/app_fonts.h"
#include "theme/app_theme.h"
#include "widgets/navigator.h"
#include "widgets/paint_cache.h"
#include "widgets/shaped_text.h"

using namespace brivanta;
using namespace records_testing;

namespace {

constexpr int kMembers = 5;
constexpr int kHeaders = 20;
constexpr int kFees = 50;
constexpr int kRounds = 20;
constexpr int kFreshProcesses = 7;

void seed(const Backend& backend, supabase::Client& owner, const QString& ws) {
  QJsonArray headers, fees;
  for (int i = 0; i < kHeaders; ++i)
    headers.append(QJsonObject{{"workspace_id", ws},
                               {"header_name", QStringLiteral("Cabeçalho %1").arg(i, 2, 10, QLatin1Char('0'))},
                               {"company_name", "Empresa Exemplo Ltda"},
                               {"cnpj", "11.222.333/0001-81"},
                               {"city", "Recife"},
                               {"state", "PE"},
                               {"email", "contato@example.com"},
                               {"is_default", i == 0}});
  for (int i = 0; i < kFees; ++i)
    fees.append(QJsonObject{{"workspace_id", ws},
                            {"name", QStringLiteral("Taxa %1").arg(i, 2, 10, QLatin1Char('0'))},
                            {"value", 1 + i % 40},
                            {"fee_type", i % 2 ? "fixo" : "percentual"}});
  insertInPages(owner, QStringLiteral("company_profiles"), headers);
  insertInPages(owner, QStringLiteral("workspace_fees"), fees);
  for (int m = 1; m < kMembers; ++m) {
    auto member = makeClient(backend);
    signUpFresh(*member, freshEmail());
    const QString code = generateInviteCode();
    const QJsonObject invite{{"workspace_id", ws}, {"code", code}};
    wait(owner.from(QStringLiteral("workspace_invites")).insert(invite).execute());
    const QJsonObject args{{"p_code", code}};
    wait(member->rpc(QStringLiteral("join_workspace_by_code"), args).execute());
  }
}

// Runs the event loop until `done` holds, checking after every batch of events: QTest::qWaitFor
// sleeps 10 ms between its checks, which would count idle time after each answer arrived.
template <typename Predicate>
bool untilTrue(Predicate done, int timeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  // Wakes the loop now and then, so a predicate that turns true without an event is not missed.
  QTimer tick;
  tick.start(50);
  while (!done()) {
    if (elapsed.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Delivers what the loop already holds without waiting for anything new: the queued shows of
// widgets added to a visible page, layout and paint requests, deferred deletes. Work a round
// leaves behind is its own, not the next measurement's.
void settle() {
  for (int pass = 0; pass < 3; ++pass) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The themed window the settings open in, as the application window is: its style, palette and
// fonts.
struct Window {
  QWidget root;
  widgets::Navigator* navigator = nullptr;
  explicit Window(supabase::Client* client) {
    auto* box = new QVBoxLayout(&root);
    box->setContentsMargins(0, 0, 0, 0);
    auto* services = new AppServices(&root);
    services->setBackend(client, nullptr);
    services->attachTo(&root);
    navigator = new widgets::Navigator(&root);
    box->addWidget(navigator);
    theme::AppTheme::applyTo(&root, theme::AppTheme::light(), true);
    root.resize(1280, 900);
    root.show();
  }
};

// Opens the settings on the general tab until every section is drawn; gives the screen.
screens::WorkspaceSettingsScreen* open(Window& window, const QString& ws) {
  auto* screen = new screens::WorkspaceSettingsScreen(
      ws, [] {}, [](QString) {}, 0);
  window.navigator->replaceAll(screen);
  const bool painted = untilTrue(
      [&] {
        const screens::WorkspaceSettingsState* s = screen->state();
        return s && !s->loading() && s->workspaces().loaded && s->headers()->list().loaded &&
               s->team()->list().loaded && s->fees()->list().loaded && screen->generalTab();
      },
      60000);
  if (!painted) throw std::runtime_error("the settings did not load");
  if (screen->state()->headers()->list().items.size() != kHeaders ||
      screen->state()->fees()->list().items.size() != kFees || screen->state()->team()->list().items.size() != kMembers)
    throw std::runtime_error("the settings show other rows than seeded");
  // Rows added to the visible page show, lay out and paint from the loop.
  settle();
  return screen;
}

constexpr auto kFirstOpenPrefix = "first-open-ms ";
constexpr auto kQtTextArgument = "--qt-text";

// A child process: signs in as `email`, shows the window and opens the settings of `ws` once.
int firstOpenInThisProcess(const Backend& backend, const QString& email, const QString& ws, bool qtText) {
  widgets::setShapedTextEnabled(!qtText);
  auto client = makeClient(backend);
  wait(client->auth().signInWithPassword(email, kPassword));
  // What the application has done by the time a user can reach the settings.
  theme::registerApplicationFonts(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  Window window(client.get());
  settle();
  QElapsedTimer timer;
  timer.start();
  open(window, ws);
  std::printf("%s%f\n", kFirstOpenPrefix, timer.nsecsElapsed() / 1e6);
  return 0;
}

// The first open in a fresh process of this program, in milliseconds.
double firstOpenInFreshProcess(const QString& email, const QString& ws, bool qtText) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList args{QStringLiteral("--first-open"), email, ws};
  if (qtText) args << QString::fromLatin1(kQtTextArgument);
  child.start(QCoreApplication::applicationFilePath(), args);
  if (!child.waitForFinished(120000) || child.exitCode() != 0)
    throw std::runtime_error("a fresh process did not open the settings");
  for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
    if (line.startsWith(kFirstOpenPrefix)) return line.mid(int(qstrlen(kFirstOpenPrefix))).toDouble();
  throw std::runtime_error("a fresh process reported no figure");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_workspace_settings_open: " << backend.missing << "\n";
    return 2;
  }
  try {
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("--first-open"))
      return firstOpenInThisProcess(backend, args.at(2), args.at(3),
                                    args.size() > 4 && args.at(4) == QLatin1String(kQtTextArgument));

    auto client = makeClient(backend);
    const QString email = freshEmail();
    const QString userId = signUpFresh(*client, email);
    const QString ws = createWorkspace(*client, userId, QStringLiteral("Bancada"));
    seed(backend, *client, ws);

    // Fresh processes with the shaped text and with Qt's own text path in turn, so both meet the
    // same machine load.
    std::vector<double> firstMs, qtTextFirstMs;
    for (int i = 0; i < kFreshProcesses; ++i) {
      firstMs.push_back(firstOpenInFreshProcess(email, ws, false));
      qtTextFirstMs.push_back(firstOpenInFreshProcess(email, ws, true));
    }

    Window window(client.get());
    // A warm open, then the least any open adds to its reads: the opened tab's visible part
    // painted once more, nothing built, laid out or read (the tab only shows once its answers
    // are in). The previous round's page is gone before the clock starts.
    auto openAndRepaint = [&](std::vector<double>& opens, std::vector<double>& repaints) {
      window.navigator->replaceAll(new QWidget);
      settle();
      QElapsedTimer timer;
      timer.start();
      screens::WorkspaceSettingsScreen* screen = open(window, ws);
      opens.push_back(timer.nsecsElapsed() / 1e6);
      timer.restart();
      screen->generalTab()->repaint();
      repaints.push_back(timer.nsecsElapsed() / 1e6);
      return screen;
    };
    std::vector<double> openMs, bareMs, drawMs, paintMs;
    for (int round = 0; round < kRounds; ++round) {
      screens::WorkspaceSettingsScreen* screen = openAndRepaint(openMs, paintMs);

      // The share of drawing: the loaded tab built and painted again, without any read.
      QElapsedTimer timer;
      timer.start();
      auto* again = new screens::GeneralTab(screen->state(), [](QString) {}, {});
      again->resize(1184, 800);
      again->show();
      again->repaint();
      drawMs.push_back(timer.nsecsElapsed() / 1e6);
      delete again;

      // The same reads, all in flight at once, bare through the client.
      settle();
      timer.restart();
      auto row =
          client->from(QStringLiteral("workspaces")).select(QStringLiteral("*")).eq(QStringLiteral("id"), ws).single();
      auto role = client->from(QStringLiteral("workspace_members"))
                      .select(QStringLiteral("role"))
                      .eq(QStringLiteral("workspace_id"), ws)
                      .eq(QStringLiteral("profile_id"), userId)
                      .maybeSingle();
      auto memberships = client->from(QStringLiteral("workspace_members"))
                             .select(QStringLiteral("workspace_id, workspaces(id, name, logo_url)"))
                             .eq(QStringLiteral("profile_id"), userId)
                             .execute();
      auto headers = client->from(QStringLiteral("company_profiles"))
                         .select(QStringLiteral("*"))
                         .eq(QStringLiteral("workspace_id"), ws)
                         .execute();
      auto team = client->from(QStringLiteral("workspace_members"))
                      .select(QStringLiteral("id, role, profile_id, profiles(id, full_name, avatar_url)"))
                      .eq(QStringLiteral("workspace_id"), ws)
                      .execute();
      auto fees = client->from(QStringLiteral("workspace_fees"))
                      .select(QStringLiteral("*"))
                      .eq(QStringLiteral("workspace_id"), ws)
                      .execute();
      wait(std::move(row));
      wait(std::move(role));
      wait(std::move(memberships));
      wait(std::move(headers));
      wait(std::move(team));
      wait(std::move(fees));
      bareMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The same warm opens with the widgets' pixmap cache off: whether keeping their looks as
    // pixels pays where a user sees it.
    widgets::setPaintCacheEnabled(false);
    std::vector<double> uncachedOpenMs, uncachedPaintMs;
    for (int round = 0; round < kRounds; ++round) openAndRepaint(uncachedOpenMs, uncachedPaintMs);
    widgets::setPaintCacheEnabled(true);
    // And with the shared shaped text off, in rounds alternating with it on so both meet the
    // same load: whether keeping text shaped pays where a user sees it.
    std::vector<double> qtTextOpenMs, qtTextPaintMs, shapedOpenMs, shapedPaintMs;
    for (int round = 0; round < kRounds; ++round) {
      widgets::setShapedTextEnabled(false);
      openAndRepaint(qtTextOpenMs, qtTextPaintMs);
      widgets::setShapedTextEnabled(true);
      openAndRepaint(shapedOpenMs, shapedPaintMs);
    }

    const double base = bench::median(bareMs), measured = bench::median(openMs);
    out << QStringLiteral(
               "workspace_settings_open: %1 members, %2 headers, %3 fees, median of %4 rounds (shared machine)\n")
               .arg(kMembers)
               .arg(kHeaders)
               .arg(kFees)
               .arg(kRounds);
    out << QStringLiteral("  the same reads concurrent and bare       %1 ms\n").arg(base, 8, 'f', 1);
    out << QStringLiteral("  warm open until every section drawn       %1 ms  %2 ms beyond the reads (goal 16 ms)\n")
               .arg(measured, 8, 'f', 1)
               .arg(measured - base, 0, 'f', 1);
    out << QStringLiteral("  of which building and painting the tab     %1 ms\n").arg(bench::median(drawMs), 8, 'f', 1);
    out << QStringLiteral("  the opened tab painted once more          %1 ms  %2x of the reads\n")
               .arg(bench::median(paintMs), 8, 'f', 1)
               .arg(base > 0 ? bench::median(paintMs) / base : 0.0, 0, 'f', 2);
    out << QStringLiteral("  warm open, paint cache off                %1 ms  %2 ms beyond the reads\n")
               .arg(bench::median(uncachedOpenMs), 8, 'f', 1)
               .arg(bench::median(uncachedOpenMs) - base, 0, 'f', 1);
    out << QStringLiteral("  painted once more, paint cache off        %1 ms\n").arg(bench::median(uncachedPaintMs), 8, 'f', 1);
    out << QStringLiteral("  warm open, shaped text off (Qt's text)    %1 ms  against %2 ms in alternate rounds with it\n")
               .arg(bench::median(qtTextOpenMs), 8, 'f', 1)
               .arg(bench::median(shapedOpenMs), 0, 'f', 1);
    out << QStringLiteral("  painted once more, shaped text off        %1 ms  against %2 ms with it\n")
               .arg(bench::median(qtTextPaintMs), 8, 'f', 1)
               .arg(bench::median(shapedPaintMs), 0, 'f', 1);
    // A fresh process finds no text shaped, no style polished and no frame drawn: what a user
    // waits for the first time the settings open in a run.
    const auto [fewest, most] = std::minmax_element(firstMs.begin(), firstMs.end());
    out << QStringLiteral("  first open in a fresh process, median of %1 %2 ms  (%3 to %4 ms; goal 100 ms)\n")
               .arg(kFreshProcesses)
               .arg(bench::median(firstMs), 8, 'f', 1)
               .arg(*fewest, 0, 'f', 1)
               .arg(*most, 0, 'f', 1);
    const auto [fewestQt, mostQt] = std::minmax_element(qtTextFirstMs.begin(), qtTextFirstMs.end());
    out << QStringLiteral("  the same, shaped text off (Qt's text)     %1 ms  (%2 to %3 ms)\n")
               .arg(bench::median(qtTextFirstMs), 8, 'f', 1)
               .arg(*fewestQt, 0, 'f', 1)
               .arg(*mostQt, 0, 'f', 1);
  } catch (const std::exception& error) {
    out << "bench_workspace_settings_open failed: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
