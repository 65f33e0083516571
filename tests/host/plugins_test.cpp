// The host's native plugins, called as the engine calls them.
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QPointer>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "checked_wait.h"
#include "plugins/app_links_plugin.h"
#include "plugins/file_selector_plugin.h"
#include "plugins/screen_plugin.h"
#include "plugins/secure_storage_plugin.h"
#include "plugins/updater_plugin.h"
#include "plugins/url_launcher_plugin.h"
#include "plugins/window_manager_plugin.h"

using namespace brivanta::host;
namespace ch = brivanta::engine::channels;
using brivanta::engine::channels::FileTypeGroup;

namespace {

// done is kept apart from ok because a refused call is answered too: done with ok false is an
// error, while done false means still waiting.
struct Answer {
  bool done = false;
  bool ok = false;
  QJsonValue value;
  QString error;
};

// Starts a call; the answer fills in when the plugin gives it.
std::shared_ptr<Answer> start(NativePlugin& plugin, const QString& method, const QJsonValue& args = {}) {
  // Shared between the caller and the reply, so an answer that comes after the caller has stopped
  // looking still has somewhere to be written.
  auto answer = std::make_shared<Answer>();
  plugin.HandleMethodCall(method, args, MethodResult([answer](bool ok, const QJsonValue& v, const QString& e) {
                            answer->done = true;
                            answer->ok = ok;
                            answer->value = v;
                            answer->error = e;
                          }));
  return answer;
}

// Waits for the answer while events go on being handled. It does not suit calls that only end when
// the test itself acts, such as an open dialog; those use start().
Answer call(NativePlugin& plugin, const QString& method, const QJsonValue& args = {}) {
  auto answer = start(plugin, method, args);
  testing::waitOrFail([&] { return answer->done; }, 20000);
  return *answer;
}

// Whether this machine's credential store takes a write (the key "probe" then holds "x").
bool storeUsable(NativePlugin& plugin) {
  // This really writes to the store, so a test that gets true has to delete "probe" when it is
  // done.
  return call(plugin, QStringLiteral("write"), QJsonObject{{"key", "probe"}, {"value", "x"}}).ok;
}

// A one-shot web server for the release feed.
class FeedServer : public QObject {
 public:
  // Read when a request arrives, so a test can change status and body between checks without
  // restarting the server.
  int status = 200;
  QByteArray body;
  int requests = 0;

  FeedServer() {
    // No port is named, so the system picks a free one and url() reports it. Tests running side by
    // side do not collide.
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      // One signal can stand for several waiting connections, so they are taken until none is
      // left.
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // The blank line ends the request's headers; nothing is answered before it has been
          // seen.
          if (!socket->readAll().contains("\r\n\r\n")) return;
          ++requests;
          const QByteArray reason = status == 200 ? "OK" : "Not Found";
          socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                        "\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
        // The socket deletes itself once the connection has ended, since nothing else here keeps
        // hold of it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/download/appcast.xml").arg(m_server.serverPort()); }

 private:
  QTcpServer m_server;
};

// A feed with two items: the one asked for, then an older 1.0.0+1. A parser that took the last
// item or mixed the two would give the wrong version or download.
QByteArray appcast(const QByteArray& version, const QByteArray& shortVersion) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
         "  <channel><title>Brivanta</title>\n"
         "    <item><title>Versão " +
         shortVersion +
         "</title>\n"
         "      <enclosure url=\"https://downloads.example.com/Brivanta-" +
         shortVersion + ".exe\" sparkle:version=\"" + version + "\" sparkle:shortVersionString=\"" + shortVersion +
         "\" type=\"application/octet-stream\"/>\n"
         "    </item>\n"
         "    <item><title>older</title><enclosure url=\"https://downloads.example.com/old.exe\" "
         "sparkle:version=\"1.0.0+1\"/></item>\n"
         "  </channel>\n"
         "</rss>";
}

}  // namespace

// Each test builds a plugin on its own, without an engine, and sends it calls through start() and
// call(). What would reach the system or the user, such as opening a link or presenting an update,
// is passed in as a function where the plugin allows it.
class PluginsTest : public QObject {
  Q_OBJECT

 private slots:
  // The running version that the update checks compare with: 1.0.22+23 counts as newer and
  // 1.0.21+21 as current.
  void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("1.0.21+21")); }

  void initialLinkIsTheFirstLinkOfTheApplicationScheme_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");  // empty: none
    QTest::newRow("no arguments") << QStringList{} << QString();
    QTest::newRow("plain arguments") << QStringList{"--verbose", "C:\\dados\\a.txt"} << QString();
    // The plain option before the link is skipped, and the second link is ignored because the
    // first match wins.
    QTest::newRow("link among others") << QStringList{"--x", "brivanta://auth#access_token=t&type=recovery",
                                                      "brivanta://second"}
                                       << "brivanta://auth#access_token=t&type=recovery";
    QTest::newRow("scheme is case-insensitive")
        << QStringList{"BRIVANTA://auth?token_hash=h&type=signup"} << "BRIVANTA://auth?token_hash=h&type=signup";
    QTest::newRow("other schemes are not ours") << QStringList{"https://brivanta.example/?type=recovery"} << QString();
  }
  void initialLinkIsTheFirstLinkOfTheApplicationScheme() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    std::vector<std::string> args;
    for (const QString& a : arguments) args.push_back(a.toStdString());
    AppLinksPlugin plugin(args);
    const Answer answer = call(plugin, QStringLiteral("getInitialLink"));
    QVERIFY(answer.ok);
    // Without a link the call still succeeds and gives a null value, not an empty string.
    QCOMPARE(answer.value, expected.isEmpty() ? QJsonValue() : QJsonValue(expected));
  }

  void urlLauncherOpensOnlyWebMailPhoneAndMessaging_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("launchable");
    QTest::newRow("https") << "https://brivanta.example/termos-uso/" << true;
    QTest::newRow("http") << "http://example.com" << true;
    QTest::newRow("click-to-chat") << "https://wa.me/5511999999999?text=Ol%C3%A1%20Maria" << true;
    QTest::newRow("mailto") << "mailto:contato@example.com?subject=Or%C3%A7amento" << true;
    QTest::newRow("tel") << "tel:+5511999999999" << true;
    QTest::newRow("file") << "file:///C:/Windows/System32/calc.exe" << false;
    QTest::newRow("custom handler") << "ms-settings:privacy" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    // An accepted scheme is not enough: a web address must also name a host.
    QTest::newRow("web without host") << "https:///path" << false;
    QTest::newRow("not a url") << "   " << false;
  }
  void urlLauncherOpensOnlyWebMailPhoneAndMessaging() {
    QFETCH(QString, url);
    QFETCH(bool, launchable);
    QList<QUrl> opened;
    // Notes the address instead of opening it, so the test starts no browser or mail program.
    UrlLauncherPlugin plugin([&opened](const QUrl& u) {
      opened << u;
      return true;
    });
    const QJsonObject args{{"url", url}};
    QCOMPARE(call(plugin, QStringLiteral("canLaunch"), args).value, QJsonValue(launchable));
    QCOMPARE(call(plugin, QStringLiteral("launch"), args).value, QJsonValue(launchable));
    // One entry after both calls shows that canLaunch only answers the question and that launch
    // alone opens. A refused address never reaches the opener.
    QCOMPARE(opened.size(), launchable ? 1 : 0);
  }

  // The opener returns false here, and that result must come back as the call's value even though
  // the address itself is acceptable.
  void launchReportsTheSystemsFailure() {
    UrlLauncherPlugin plugin([](const QUrl&) { return false; });
    QCOMPARE(call(plugin, QStringLiteral("launch"), QJsonObject{{"url", "https://example.com"}}).value,
             QJsonValue(false));
  }

  void fileDialogFilter_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QString>("expected");
    // The dot of ".JPG" and the blanks around " webp " are removed, while the letter case is kept.
    QTest::newRow("images") << "Imagens" << QStringList{"png", ".JPG", " webp "} << "Imagens (*.png *.JPG *.webp)";
    // An empty list of extensions means any file, so the pattern is a bare asterisk.
    QTest::newRow("no extensions") << "Todos" << QStringList{} << "Todos (*)";
    QTest::newRow("no label") << "" << QStringList{"pdf"} << "Arquivos (*.pdf)";
  }
  void fileDialogFilter() {
    QFETCH(QString, label);
    QFETCH(QStringList, extensions);
    QFETCH(QString, expected);
    QCOMPARE(FileSelectorPlugin::NameFilter({FileTypeGroup{label, extensions}}), expected);
  }

  void fileDialogAnswersThePickedFileOrNothing() {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("logo.png"));
    // The file has to exist on disk, since the dialog is asked to select it and accept.
    QFile f(picture);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("png");
    f.close();

    QWidget window;
    window.show();
    // The window is the dialog's parent, which is how findChild gets hold of the dialog below.
    FileSelectorPlugin plugin([&window] { return &window; });
    const QJsonObject args{{"title", "Escolha uma imagem"},
                           {"initialDirectory", dir.path()},
                           {"acceptedTypeGroups", QJsonArray{FileTypeGroup{"Imagens", {"png"}}.toJson()}}};

    // start() and not call(): the answer comes only after the test has closed the dialog, so
    // waiting here would not end.
    auto picked = start(plugin, QStringLiteral("openFile"), args);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<QFileDialog*>()) != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Escolha uma imagem"));
    QVERIFY(!picked->done);  // the dialog does not hold up the event loop
    dialog->selectFile(picture);
    // accept() is protected in QFileDialog but public in QDialog, hence the cast; the call is
    // virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
    QTRY_VERIFY(picked->done);
    QVERIFY(picked->ok);
    QCOMPARE(picked->value, QJsonValue(picture));
    // The first dialog must be gone before the second is opened, because findChild could otherwise
    // return the old one.
    QPointer<QFileDialog> first = dialog;
    QTRY_VERIFY(first.isNull());  // a closed dialog goes away

    auto cancelled = start(plugin, QStringLiteral("openFile"), args);
    QTRY_VERIFY((dialog = window.findChild<QFileDialog*>()) != nullptr);
    dialog->reject();
    QTRY_VERIFY(cancelled->done);
    QVERIFY(cancelled->ok);
    // Cancelling is a normal answer with a null value, not an error.
    QCOMPARE(cancelled->value, QJsonValue());
  }

  void screenInformation() {
    ScreenPlugin plugin;
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The answer is read back through Display::fromJson and compared with QScreen, so the expected
    // numbers follow the machine the test runs on.
    const ch::Display display = ch::Display::fromJson(call(plugin, QStringLiteral("getPrimaryDisplay")).value);
    QCOMPARE(display.size, primary->geometry().size());
    QCOMPARE(display.visiblePosition, primary->availableGeometry().topLeft());
    QCOMPARE(display.visibleSize, primary->availableGeometry().size());
    QCOMPARE(display.scaleFactor, primary->devicePixelRatio());
    QCOMPARE(call(plugin, QStringLiteral("getAllDisplays")).value.toArray().size(), QGuiApplication::screens().size());

    QCursor::setPos(primary->geometry().topLeft() + QPoint(37, 21));
    const QJsonValue point = call(plugin, QStringLiteral("getCursorScreenPoint")).value;
    // Compared with the cursor's real position and not with the point asked for, since a platform
    // may adjust or ignore the move.
    QCOMPARE(QPoint(point[QStringLiteral("x")].toInt(), point[QStringLiteral("y")].toInt()), QCursor::pos());
  }

  void centring_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("visible");
    QTest::addColumn<QRect>("display");
    QTest::addColumn<QPoint>("expected");
    // Horizontally (1920 - 1000) / 2 = 460. Vertically the visible area's offset is added: 40 +
    // (1000 - 640) / 2 = 220.
    QTest::newRow("in the visible area") << QSize(1000, 640) << QRect(0, 40, 1920, 1000) << QRect(0, 0, 1920, 1080)
                                         << QPoint(460, 220);
    // The display's own origin counts: 1920 + (2560 - 1280) / 2 = 2560, and (1400 - 720) / 2 =
    // 340.
    QTest::newRow("second display") << QSize(1280, 720) << QRect(1920, 0, 2560, 1400) << QRect(1920, 0, 2560, 1440)
                                    << QPoint(2560, 340);
    // An empty visible area falls back to the whole display: (1600 - 1000) / 2 = 300 and (900 -
    // 600) / 2 = 150.
    QTest::newRow("no visible area reported")
        << QSize(1000, 600) << QRect() << QRect(0, 0, 1600, 900) << QPoint(300, 150);
    // The result is not clamped, so a window that is too large sticks out evenly: (1600 - 2000) /
    // 2 = -200 and (900 - 1000) / 2 = -50.
    QTest::newRow("larger than the display")
        << QSize(2000, 1000) << QRect(0, 0, 1600, 900) << QRect(0, 0, 1600, 900) << QPoint(-200, -50);
  }
  void centring() {
    QFETCH(QSize, size);
    QFETCH(QRect, visible);
    QFETCH(QRect, display);
    QFETCH(QPoint, expected);
    QCOMPARE(WindowManagerPlugin::CenteredPosition(size, visible, display), expected);
  }

  void windowSetUpBeforeShowing() {
    QWidget window;
    window.setGeometry(10, 10, 1280, 720);
    // Starts maximized so that the check further down can show that preparing the window clears
    // this state.
    window.setWindowState(Qt::WindowMaximized);
    WindowManagerPlugin plugin([&window] { return &window; });
    QVERIFY(call(plugin, QStringLiteral("ensureInitialized")).ok);
    const Answer ready = call(
        plugin, QStringLiteral("waitUntilReadyToShow"),
        QJsonObject{
            {"title", "Brivanta"}, {"minimumSize", QJsonObject{{"width", 1000}, {"height", 640}}}, {"center", true}});
    QVERIFY(ready.ok);
    QVERIFY(!(window.windowState() & Qt::WindowMaximized));
    QCOMPARE(window.minimumSize(), QSize(1000, 640));
    QCOMPARE(window.windowTitle(), QStringLiteral("Brivanta"));
    // The window is centred on the screen under the cursor, so the expected position is computed
    // from that same screen.
    const QScreen* screen = ScreenPlugin::ScreenUnder(QCursor::pos());
    QCOMPARE(window.frameGeometry().topLeft(),
             WindowManagerPlugin::CenteredPosition(window.frameGeometry().size(), screen->availableGeometry(),
                                                   screen->geometry()));

    // Minimized on purpose: show must restore the window as well as make it visible.
    window.setWindowState(Qt::WindowMinimized);
    QVERIFY(call(plugin, QStringLiteral("show")).ok);
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QVERIFY(call(plugin, QStringLiteral("focus")).ok);

    QVERIFY(call(plugin, QStringLiteral("setPosition"), QJsonObject{{"x", 50}, {"y", 60}}).ok);
    // Position and size both refer to the frame, including any title bar and borders, so the
    // checks use frameGeometry() and not geometry().
    QCOMPARE(window.frameGeometry().topLeft(), QPoint(50, 60));
    const QJsonValue size = call(plugin, QStringLiteral("getSize")).value;
    QCOMPARE(QSize(size[QStringLiteral("width")].toInt(), size[QStringLiteral("height")].toInt()),
             window.frameGeometry().size());
    QVERIFY(call(plugin, QStringLiteral("setTitle"), QJsonObject{{"title", "Outro"}}).ok);
    QCOMPARE(window.windowTitle(), QStringLiteral("Outro"));

    // A method the plugin does not know is answered with an error that names it, so the caller is
    // not left waiting.
    const Answer unknown = call(plugin, QStringLiteral("maximize"));
    QVERIFY(!unknown.ok);
    QCOMPARE(unknown.error, QStringLiteral("Método desconhecido: maximize"));
  }

  // The window is asked for through a function that may give null. ensureInitialized needs no
  // window and succeeds, while show has to fail with a message.
  void windowCallsWithoutAWindowFail() {
    WindowManagerPlugin plugin([] { return nullptr; });
    QVERIFY(call(plugin, QStringLiteral("ensureInitialized")).ok);
    const Answer show = call(plugin, QStringLiteral("show"));
    QVERIFY(!show.ok);
    QCOMPARE(show.error, QStringLiteral("A janela principal não existe"));
  }

  void appcastParsing_data() {
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("version");  // empty: nothing usable
    QTest::addColumn<QString>("download");
    QTest::newRow("first item") << appcast("1.0.22+23", "1.0.22") << "1.0.22+23"
                                << "https://downloads.example.com/Brivanta-1.0.22.exe";
    // The enclosure has a version but no address, so the item's link is used, with the blanks
    // around it removed.
    QTest::newRow("no web enclosure, page as link")
        << QByteArray(
               "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>\n"
               "<enclosure sparkle:version=\"2.0.0+1\"/><link> https://brivanta.example/download </link></item>"
               "</channel></rss>")
        << "2.0.0+1"
        << "https://brivanta.example/download";
    // The version is usable but the only address is a file, so the item is not an offer at all.
    QTest::newRow("download that is not a web address")
        << QByteArray(
               "<rss xmlns:sparkle=\"s\"><channel><item><enclosure url=\"file:///C:/x.exe\" "
               "sparkle:version=\"9\"/></item></channel></rss>")
        << ""
        << "";
    QTest::newRow("no version") << QByteArray("<rss><channel><item><title>x</title></item></channel></rss>") << ""
                                << "";
    QTest::newRow("not xml") << QByteArray("<html>404</html>") << ""
                             << "";
  }
  void appcastParsing() {
    QFETCH(QByteArray, feed);
    QFETCH(QString, version);
    QFETCH(QString, download);
    const auto item = brivanta::engine::feed::firstOffer(feed);
    QCOMPARE(item.has_value(), !version.isEmpty());
    // Rows without an offer end here, because there is no item to read from.
    if (!item) return;
    QCOMPARE(item->version, version);
    QCOMPARE(item->downloadUrl, QUrl(download));
  }

  void updateChecksAgainstTheFeed() {
    FeedServer server;
    // What the plugin would have shown to the user. Collecting it in a list lets the test check
    // both the outcomes and their order.
    struct Presented {
      UpdaterPlugin::Outcome outcome;
      AppcastItem item;
      bool inBackground;
    };
    QList<Presented> presented;
    UpdaterPlugin plugin({}, [&presented](UpdaterPlugin::Outcome o, const AppcastItem& i, bool bg) {
      presented << Presented{o, i, bg};
    });

    // Checking before a feed address has been set is refused right away, without presenting
    // anything.
    const Answer noFeed = call(plugin, QStringLiteral("checkForUpdates"), QJsonObject{{"inBackground", false}});
    QVERIFY(!noFeed.ok);
    QVERIFY(!call(plugin, QStringLiteral("setFeedURL"), QJsonObject{{"url", "file:///etc/appcast.xml"}}).ok);
    // Plain HTTP only to this machine: a feed elsewhere could be changed on the way.
    QVERIFY(!call(plugin, QStringLiteral("setFeedURL"), QJsonObject{{"url", "http://brivanta.com.br/appcast.xml"}}).ok);
    QVERIFY(call(plugin, QStringLiteral("setFeedURL"), QJsonObject{{"url", server.url()}}).ok);

    server.body = appcast("1.0.22+23", "1.0.22");
    // The call's answer only says that the check was accepted. The result comes later through the
    // presenter, so the test waits for the list to grow.
    QVERIFY(call(plugin, QStringLiteral("checkForUpdates"), QJsonObject{{"inBackground", false}}).ok);
    QTRY_COMPARE(presented.size(), 1);
    QCOMPARE(presented[0].outcome, UpdaterPlugin::Outcome::NewerAvailable);
    QCOMPARE(presented[0].item.displayVersion, QStringLiteral("1.0.22"));
    QCOMPARE(presented[0].item.downloadUrl, QUrl(QStringLiteral("https://downloads.example.com/Brivanta-1.0.22.exe")));
    QVERIFY(!presented[0].inBackground);

    server.body = appcast("1.0.21+21", "1.0.21");
    QVERIFY(call(plugin, QStringLiteral("checkForUpdates"), QJsonObject{{"inBackground", false}}).ok);
    QTRY_COMPARE(presented.size(), 2);
    // The feed offers exactly the running version, 1.0.21+21, which is not an update.
    QCOMPARE(presented[1].outcome, UpdaterPlugin::Outcome::UpToDate);

    server.status = 404;
    // Still answered with ok: a feed that cannot be fetched is reported as the outcome Failed, not
    // as an error of the call.
    QVERIFY(call(plugin, QStringLiteral("checkForUpdates"), QJsonObject{{"inBackground", false}}).ok);
    QTRY_COMPARE(presented.size(), 3);
    QCOMPARE(presented[2].outcome, UpdaterPlugin::Outcome::Failed);

    // Scheduled checks run in the background on their own.
    server.status = 200;
    server.body = appcast("1.0.23+24", "1.0.23");
    QVERIFY(call(plugin, QStringLiteral("setScheduledCheckInterval"), QJsonObject{{"seconds", 1}}).ok);
    QCOMPARE(plugin.scheduledIntervalSeconds(), 1);
    // At least four and not exactly four, since with an interval of one second a further check may
    // finish before the loop looks again.
    QTRY_VERIFY_WITH_TIMEOUT(presented.size() >= 4, 15000);
    QCOMPARE(presented[3].outcome, UpdaterPlugin::Outcome::NewerAvailable);
    QVERIFY(presented[3].inBackground);
    // Zero turns the schedule off, so no more checks are started for the rest of the test.
    QVERIFY(call(plugin, QStringLiteral("setScheduledCheckInterval"), QJsonObject{{"seconds", 0}}).ok);
    QCOMPARE(plugin.scheduledIntervalSeconds(), 0);
  }

  void secureStorageRoundTripOrClearError() {
    SecureStoragePlugin plugin(QStringLiteral("BrivantaTest"));
    // An empty key is refused. This holds with or without a credential store, so it is checked
    // before the test may be skipped.
    QVERIFY(!call(plugin, QStringLiteral("read"), QJsonObject{{"key", ""}}).ok);
    // The process id makes the key differ between runs, so two of them at once do not touch each
    // other's entry.
    const QString key = QStringLiteral("host-test-%1").arg(QCoreApplication::applicationPid());
    const Answer written = call(plugin, QStringLiteral("write"), QJsonObject{{"key", key}, {"value", "segredo"}});
    if (!written.ok) {
      // No credential store on this machine: the failure says so instead of storing in clear.
      QVERIFY2(written.error.startsWith(QStringLiteral("Não foi possível acessar o armazenamento seguro")),
               qPrintable(written.error));
      QSKIP("no system credential store here");
    }
    QCOMPARE(call(plugin, QStringLiteral("read"), QJsonObject{{"key", key}}).value,
             QJsonValue(QStringLiteral("segredo")));
    QVERIFY(call(plugin, QStringLiteral("delete"), QJsonObject{{"key", key}}).ok);
    // A deleted key reads as null, the same as a key that was never written.
    QCOMPARE(call(plugin, QStringLiteral("read"), QJsonObject{{"key", key}}).value, QJsonValue());
  }

  // Every call's job is freed once answered, overlapping calls each get their own answer, and
  // a plugin destroyed with calls in flight leaves nothing behind.
  void secureStorageFreesEveryJobUnderLoad() {
    const QString service = QStringLiteral("BrivantaTest-%1").arg(QCoreApplication::applicationPid());
    // The count is shared by all plugin instances, so the test compares with its value at the
    // start and not with zero.
    const int before = SecureStoragePlugin::liveJobs();
    {
      SecureStoragePlugin plugin(service);
      if (!storeUsable(plugin)) QSKIP("no system credential store here");
      // Forty rounds of four writes, four reads and four deletes make 480 calls, enough for a job
      // leaked per call to stand out.
      constexpr int kRounds = 40, kParallel = 4;
      for (int round = 0; round < kRounds; ++round) {
        std::vector<std::shared_ptr<Answer>> writes, reads, deletes;
        auto keyOf = [&](int i) { return QStringLiteral("k%1").arg(i); };
        // The value names its round and its index, so a leftover from an earlier round or an
        // answer given to the wrong call would not match. The check mark also tries text outside
        // ASCII.
        auto valueOf = [&](int i) { return QStringLiteral("valor %1.%2 ✓").arg(round).arg(i); };
        for (int i = 0; i < kParallel; ++i)
          writes.push_back(
              start(plugin, QStringLiteral("write"), QJsonObject{{"key", keyOf(i)}, {"value", valueOf(i)}}));
        // All writes must be answered before the reads start; overlapping calls are not assumed to
        // finish in order, and a read could otherwise come before its write.
        QVERIFY(QTest::qWaitFor(
            [&] { return std::all_of(writes.begin(), writes.end(), [](auto& a) { return a->done; }); }, 20000));
        for (int i = 0; i < kParallel; ++i) {
          QVERIFY2(writes[i]->ok, qPrintable(writes[i]->error));
          reads.push_back(start(plugin, QStringLiteral("read"), QJsonObject{{"key", keyOf(i)}}));
        }
        QVERIFY(QTest::qWaitFor(
            [&] { return std::all_of(reads.begin(), reads.end(), [](auto& a) { return a->done; }); }, 20000));
        for (int i = 0; i < kParallel; ++i) {
          QCOMPARE(reads[i]->value, QJsonValue(valueOf(i)));
          deletes.push_back(start(plugin, QStringLiteral("delete"), QJsonObject{{"key", keyOf(i)}}));
        }
        QVERIFY(QTest::qWaitFor(
            [&] { return std::all_of(deletes.begin(), deletes.end(), [](auto& a) { return a->done; }); }, 20000));
        for (const auto& d : deletes) QVERIFY2(d->ok, qPrintable(d->error));
        // A job may be freed a little after its answer has been given, so the count is waited for.
        // Checking in each round shows that jobs do not pile up.
        QTRY_COMPARE_WITH_TIMEOUT(SecureStoragePlugin::liveJobs(), before, 5000);
      }
      QVERIFY(call(plugin, QStringLiteral("delete"), QJsonObject{{"key", "probe"}}).ok);
      // The last round deleted k0, so nothing of what the test wrote under it should be left.
      QCOMPARE(call(plugin, QStringLiteral("read"), QJsonObject{{"key", "k0"}}).value, QJsonValue());
    }
    // Declared outside the block so that the answer can still be looked at after the plugin is
    // gone.
    std::shared_ptr<Answer> orphan;
    {
      SecureStoragePlugin plugin(service);
      // The plugin is destroyed right after this, with no event loop in between, so the read is
      // still in flight.
      orphan = start(plugin, QStringLiteral("read"), QJsonObject{{"key", "k0"}});
    }
    QTRY_COMPARE_WITH_TIMEOUT(SecureStoragePlugin::liveJobs(), before, 10000);
    // The plugin's gone: its call fails instead of hanging or answering into freed memory.
    QVERIFY(orphan->done);
    QVERIFY(!orphan->ok);
  }

  // A caller that starts its next call from inside an answer (a long value's pieces, one
  // after the other) gets every answer once and in order, and the store holds what it wrote.
  void secureStorageCallsChainedFromAnAnswer() {
    const QString service = QStringLiteral("BrivantaTest-chain-%1").arg(QCoreApplication::applicationPid());
    const int before = SecureStoragePlugin::liveJobs();
    SecureStoragePlugin plugin(service);
    if (!storeUsable(plugin)) QSKIP("no system credential store here");
    constexpr int kSteps = 24;
    // Eight keys serve 24 values, so each key is written three times: parte-0 gets values 0, 8 and
    // 16. Every read must give the latest one.
    const auto keyOf = [](int i) { return QStringLiteral("parte-%1").arg(i % 8); };
    const auto valueOf = [](int i) { return QStringLiteral("valor %1 ✓").arg(i); };
    // Steps 0..kSteps-1 alternate a write and a read of the same key, each started from the
    // previous step's answer; then the keys are deleted the same way.
    QStringList log;
    bool finished = false;
    // A std::function so that the lambda can call itself by name. It refers to the test's locals,
    // which have to outlive the whole chain.
    std::function<void(int)> step = [&](int i) {
      // Steps 0 to 47 write and read, and 48 to 55 delete, so 56 marks the end.
      if (i == 2 * kSteps + 8) {
        finished = true;
        return;
      }
      // The step's number is captured by value because the answer may arrive after step() has
      // returned.
      const auto next = [&, i](bool ok, const QJsonValue& v, const QString& e) {
        // Number, success, value and error: step 0 is logged as "0:1::" and step 3, the read of
        // value 1, as "3:1:valor 1 ✓:".
        log << QStringLiteral("%1:%2:%3:%4").arg(i).arg(ok).arg(v.toString(), e);
        // Starts the next call while the plugin is still delivering this answer, which is the
        // situation under test.
        step(i + 1);
      };
      // Here keyOf takes the step number itself: 48 to 55 modulo 8 gives 0 to 7, so each of the
      // eight keys is deleted once.
      if (i >= 2 * kSteps)
        plugin.HandleMethodCall(QStringLiteral("delete"), QJsonObject{{"key", keyOf(i)}}, MethodResult(next));
      else if (i % 2 == 0)
        plugin.HandleMethodCall(QStringLiteral("write"), QJsonObject{{"key", keyOf(i / 2)}, {"value", valueOf(i / 2)}},
                                MethodResult(next));
      else plugin.HandleMethodCall(QStringLiteral("read"), QJsonObject{{"key", keyOf(i / 2)}}, MethodResult(next));
    };
    step(0);
    // One wait for the whole chain. A lost answer would stop it short and run into the time limit.
    QVERIFY(QTest::qWaitFor([&] { return finished; }, 60000));
    QStringList expected;
    // Comparing the full list catches a missing, repeated or reordered answer as well as a wrong
    // value. Writes and deletes have no value, so that part stays empty.
    for (int i = 0; i < 2 * kSteps; ++i)
      expected << QStringLiteral("%1:1:%2:").arg(i).arg(i % 2 == 0 ? QString() : valueOf(i / 2));
    for (int i = 2 * kSteps; i < 2 * kSteps + 8; ++i) expected << QStringLiteral("%1:1::").arg(i);
    QCOMPARE(log, expected);
    QVERIFY(call(plugin, QStringLiteral("delete"), QJsonObject{{"key", "probe"}}).ok);
    // Waits until the last jobs are freed, while the plugin itself still exists.
    QTRY_COMPARE_WITH_TIMEOUT(SecureStoragePlugin::liveJobs(), before, 5000);
  }
};

// The window and dialog tests need a QApplication, so the main for programs without a GUI would
// not do.
QTEST_MAIN(PluginsTest)
#include "plugins_test.moc"
