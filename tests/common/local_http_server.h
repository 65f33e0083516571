#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one canned answer per path, counted.
class LocalHttpServer : public QTcpServer {
 public:
  struct Answer {
    int status = 200;
    QByteArray body;
    bool silent = false;  // accept the request and never answer
  };

  LocalHttpServer() {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
  void route(const QByteArray& path, Answer answer) { m_routes.insert(path, answer); }
  int hits(const QByteArray& path) const { return m_hits.value(path); }

 private:
  void onData(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    const QByteArray path = parts.value(1);
    m_buffers.remove(socket);
    ++m_hits[path];
    const auto it = m_routes.constFind(path);
    const Answer answer = it == m_routes.constEnd() ? Answer{404, "not found", false} : *it;
    if (answer.silent) return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
    reply += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
    reply += answer.body;
    socket->write(reply);
    socket->disconnectFromHost();
  }

  QHash<QByteArray, Answer> m_routes;
  QHash<QByteArray, int> m_hits;
  QHash<QTcpSocket*, QByteArray> m_buffers;
};
