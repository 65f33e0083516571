// The portable implementation of the host's platform calls, for desktops other than
// Windows: the toolkit does the windowing, the desktop's settings give the theme.
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "command_line.h"
#include "platform/desktop_theme.h"
#include "platform/platform.h"

namespace brivanta::host::platform {

// A child process shares its parent's terminal already.
bool AttachParentConsole() { return true; }

bool IsDebuggerAttached() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toLongLong() != 0;
  }
  return false;
}

bool AllocateConsole() { return false; }

void AvoidSessionBusAutoLaunch() {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

namespace {
// Runs `work` on a worker thread; the returned function waits for it (at once when it already has).
// Where no thread can be started the work is skipped: what it prepares is only done ahead.
std::function<void()> onWorker(std::function<void()> work) {
  std::shared_ptr<std::thread> worker;
  try {
    worker = std::make_shared<std::thread>(std::move(work));
  } catch (const std::system_error&) {
    return [] {};
  }
  return [worker] {
    if (worker->joinable()) worker->join();
  };
}
}  // namespace

std::function<void()> LoadFontConfigurationAhead() {
  // Looked up rather than linked: the toolkit brings the font configuration library where it
  // uses one. Its initialisation is safe to race with the toolkit's own.
  using InitFn = int (*)();
  const auto init = reinterpret_cast<InitFn>(dlsym(RTLD_DEFAULT, "FcInit"));
  if (!init) return [] {};
  return onWorker([init] { init(); });
}

bool InitializeCom() { return true; }
void UninitializeCom() {}

std::optional<std::uint32_t> LightThemeFromColorScheme(const QString& setting) {
  QString value = setting.trimmed();
  if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
    value = value.mid(1, value.size() - 2);
  if (value == QLatin1String("prefer-dark")) return 0u;
  if (value == QLatin1String("prefer-light") || value == QLatin1String("default")) return 1u;
  return std::nullopt;
}

namespace {
// Without the desktop's setting, the palette the desktop gave the toolkit tells light from dark.
std::optional<std::uint32_t> LightThemeFromPalette() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  const QPalette palette = QGuiApplication::palette();
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness() ? 0u : 1u;
}
}  // namespace

void ReadAppsUseLightTheme(std::function<void(std::optional<std::uint32_t>)> done) {
  if (!done) return;
  const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
  if (gsettings.isEmpty() || !QCoreApplication::instance()) {
    done(LightThemeFromPalette());
    return;
  }
  auto* process = new QProcess(QCoreApplication::instance());
  auto answered = std::make_shared<bool>(false);
  auto finish = [process, answered, done](std::optional<std::uint32_t> light) {
    if (std::exchange(*answered, true)) return;
    done(light ? light : LightThemeFromPalette());
    process->deleteLater();
  };
  QObject::connect(process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
    std::optional<std::uint32_t> light;
    if (status == QProcess::NormalExit && code == 0)
      light = LightThemeFromColorScheme(QString::fromUtf8(process->readAllStandardOutput()));
    finish(light);
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) finish(std::nullopt);
  });
  // A settings tool that hangs is given up on; the palette answers instead.
  QTimer::singleShot(2000, process, [process, finish] {
    process->kill();
    finish(std::nullopt);
  });
  process->start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                             QStringLiteral("color-scheme")});
}

bool ThemeReadBeforeShowing() { return false; }

// Title bars here are drawn by the desktop's window manager, which the toolkit offers
// no say over.
bool SetImmersiveDarkMode(NativeWindow, bool) { return false; }

// The toolkit scales decorations itself.
bool EnableNonClientDpiScaling(NativeWindow) { return false; }

std::u16string ProcessCommandLine() {
  QList<QByteArray> args;
  QFile cmdline(QStringLiteral("/proc/self/cmdline"));
  if (cmdline.open(QIODevice::ReadOnly)) {
    QByteArray data = cmdline.readAll();
    if (data.endsWith('\0')) data.chop(1);
    args = data.split('\0');
  } else {
    for (const QString& a : QCoreApplication::arguments()) args << a.toUtf8();
  }
  // Rebuilt as one Windows command line so that every platform splits it the same way.
  std::u16string line;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString arg = QString::fromUtf8(args[i]);
    std::u16string wide(reinterpret_cast<const char16_t*>(arg.utf16()), size_t(arg.size()));
    if (i == 0) {
      std::erase(wide, u'"');  // the program path has no escapes
      line += u'"' + wide + u'"';
    } else {
      line += u' ' + QuoteCommandLineArgument(wide);
    }
  }
  return line;
}

namespace {
int g_terminationPipe[2] = {-1, -1};

void onTerminationSignal(int) {
  const char byte = 1;
  // Only async-signal-safe work here; the event loop does the rest.
  [[maybe_unused]] const auto written = ::write(g_terminationPipe[1], &byte, 1);
}
}  // namespace

bool WatchTerminationRequests(std::function<void()> onRequest) {
  if (g_terminationPipe[0] >= 0 || !QCoreApplication::instance()) return false;
  if (::pipe2(g_terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  auto* notifier = new QSocketNotifier(g_terminationPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onRequest = std::move(onRequest)] {
    char buffer[16];
    while (::read(g_terminationPipe[0], buffer, sizeof buffer) > 0) {
    }
    onRequest();
  });
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
  return true;
}

NativeMessage ClassifyNativeMessage(const void*) { return NativeMessage::Other; }

}  // namespace brivanta::host::platform
