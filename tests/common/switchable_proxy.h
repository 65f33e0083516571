#pragma once

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A TCP relay on 127.0.0.1 in front of the local backend that a test can take down: while down,
// the connections through it are cut and new ones closed at once, as when the server has gone.
// A client pointed at url() works normally while it is up.
class SwitchableProxy : public QTcpServer {
 public:
  explicit SwitchableProxy(const QUrl& target) : m_target(target) {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* in = nextPendingConnection()) relay(in);
    });
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

  void setUp(bool up) {
    m_up = up;
    if (up) return;
    for (const QPointer<QTcpSocket>& in : std::as_const(m_open))
      if (in) in->abort();
    m_open.clear();
  }

 private:
  void relay(QTcpSocket* in) {
    connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
    if (!m_up) {
      in->abort();
      return;
    }
    m_open.removeAll(nullptr);
    m_open.append(in);
    auto* out = new QTcpSocket(in);
    // What arrives before the backend answers waits in `in` until `out` is connected.
    connect(in, &QTcpSocket::readyRead, out, [in, out] {
      if (out->state() == QAbstractSocket::ConnectedState) out->write(in->readAll());
    });
    connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
    connect(out, &QTcpSocket::connected, out, [in, out] { out->write(in->readAll()); });
    connect(in, &QTcpSocket::disconnected, out, [out] { out->abort(); });
    connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
    connect(out, &QTcpSocket::errorOccurred, in, [in] { in->abort(); });
    out->connectToHost(m_target.host(), quint16(m_target.port()));
  }

  QUrl m_target;
  bool m_up = true;
  QList<QPointer<QTcpSocket>> m_open;
};
