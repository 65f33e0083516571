// A start of the whole program (host and application) sends nothing to a host other than the
// configured backend: every request that would leave the machine goes through a recording
// proxy, and a start with the default build records none. A build given a release feed is
// the counter-check: its update check shows up at the proxy.
#include <algorithm>

#include <QDir>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "engine_host_window.h"
#include "services/build_settings.h"

using namespace brivanta::host;

namespace {

// An HTTP proxy that records each request line it receives and refuses to forward any.
class RecordingProxy : public QObject {
 public:
  QStringList requests;

  RecordingProxy() {
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          m_buffers[socket] += socket->readAll();
          if (!m_buffers[socket].contains("\r\n\r\n")) return;
          requests << QString::fromLatin1(m_buffers.take(socket).split('\r').first());
          socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return m_server.serverPort(); }

 private:
  QTcpServer m_server;
  QHash<QTcpSocket*, QByteArray> m_buffers;
};

// The application marks its root view once its start, window set-up and launch check are over.
bool startupSettled(const QWidget* frame) {
  if (!frame) return false;
  const auto views = frame->findChildren<QWidget*>();
  return std::any_of(views.cbegin(), views.cend(), [](const QWidget* w) { return w->property("startupSettled").toBool(); });
}

}  // namespace

class StartupTrafficTest : public QObject {
  Q_OBJECT

  RecordingProxy m_proxy;

 private slots:
  void initTestCase() {
    QVERIFY(m_proxy.port() != 0);
    // Requests to this machine (the backend) go straight; everything else meets the proxy.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_proxy.port()));
    qputenv("BRIVANTA_BACKEND_URL", "http://127.0.0.1:9");
    qputenv("BRIVANTA_BACKEND_KEY", "chave-de-teste");
  }

  void onlyTheConfiguredBackendIsContacted_data() {
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("expected");  // the one outside request, "" for none
    QTest::newRow("default build") << QByteArray() << QString();
    QTest::newRow("release feed configured") << QByteArray("https://updates.brivanta.invalid/download/appcast.xml")
                                             << QStringLiteral("CONNECT updates.brivanta.invalid:443 HTTP/1.1");
  }

  void onlyTheConfiguredBackendIsContacted() {
    QFETCH(QByteArray, feed);
    QFETCH(QString, expected);
    if (feed.isEmpty()) {
      qunsetenv("BRIVANTA_APPCAST_URL");
      if (!brivanta::settings::appcastUrl().isEmpty())
        QSKIP("this build was configured with a release feed (BRIVANTA_APPCAST_URL)");
    } else {
      qputenv("BRIVANTA_APPCAST_URL", feed);
    }
    m_proxy.requests.clear();

    EngineLibrary engine;
    QString error;
    EngineProject project(QStringLiteral(BRIVANTA_DATA_DIR));
    QVERIFY2(engine.load(project.appLibraryPath(), &error), qPrintable(error));
    EngineHostWindow window(engine, project);
    QVERIFY(window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(1280, 720)));
    QTRY_VERIFY(window.GetHandle()->isVisible());

    if (expected.isEmpty()) {
      // The start-up, the window set-up and the launch check have had their turn.
      QTRY_VERIFY_WITH_TIMEOUT(startupSettled(window.GetHandle()), 15000);
      QVERIFY2(m_proxy.requests.isEmpty(), qPrintable(m_proxy.requests.join(QStringLiteral("; "))));
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(!m_proxy.requests.isEmpty(), 15000);
      QCOMPARE(m_proxy.requests.first(), expected);
    }
    window.GetHandle()->close();
    QTRY_VERIFY(!window.controller());
  }
};

QTEST_MAIN(StartupTrafficTest)
#include "startup_traffic_test.moc"
