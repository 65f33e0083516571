#pragma once

// A TCP relay between a client and the local backend that can lose one answer: once armed with
// the start of a request line, the connection that sends it is closed as soon as the server
// starts answering that request, so the server has done the work and the client never hears
// of it.

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class CuttingProxy : public QTcpServer {
 public:
  explicit CuttingProxy(QUrl upstream) : m_upstream(std::move(upstream)) {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* client = nextPendingConnection()) relay(client);
    });
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
  // The next request whose first line starts with `requestStart` loses its answer.
  void cutAnswerTo(const QByteArray& requestStart) { m_armed = requestStart; }
  int cuts() const { return m_cuts; }

 private:
  void relay(QTcpSocket* client) {
    auto* server = new QTcpSocket(client);
    auto cutPending = std::make_shared<bool>(false);
    auto pendingOut = std::make_shared<QByteArray>();
    QPointer<QTcpSocket> c(client);
    connect(server, &QTcpSocket::connected, client, [server, pendingOut] {
      server->write(*pendingOut);
      pendingOut->clear();
    });
    connect(client, &QTcpSocket::readyRead, client, [this, client, server, cutPending, pendingOut] {
      const QByteArray data = client->readAll();
      if (!m_armed.isEmpty() && data.startsWith(m_armed)) {
        *cutPending = true;
        m_armed.clear();
      }
      if (server->state() == QAbstractSocket::ConnectedState) server->write(data);
      else pendingOut->append(data);
    });
    connect(server, &QTcpSocket::readyRead, client, [this, c, server, cutPending] {
      const QByteArray data = server->readAll();
      if (!c) return;
      if (*cutPending) {
        ++m_cuts;
        c->abort();
        c->deleteLater();
        return;
      }
      c->write(data);
    });
    connect(server, &QTcpSocket::disconnected, client, [c] {
      if (c) c->disconnectFromHost();
    });
    connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
    server->connectToHost(QHostAddress::LocalHost, quint16(m_upstream.port()));
  }

  QUrl m_upstream;
  QByteArray m_armed;
  int m_cuts = 0;
};
