/*
 * Listens from construction on, gathers each connection's bytes until the request header is
 * complete, then looks up the answer registered for that path and sends it, closing the connection
 * afterwards. Routes can be added or replaced between requests, since the lookup happens per
 * request.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one canned answer per path, counted, sent
// at once or after a delay.
class LocalHttpServer : public QTcpServer {
 public:
  struct Answer {
    Answer(int status_ = 200, QByteArray body_ = {}, bool silent_ = false, QByteArray location_ = {}, int delayMs_ = 0)
        : status(status_), body(std::move(body_)), silent(silent_), location(std::move(location_)), delayMs(delayMs_) {}
    int status;
    QByteArray body;
    bool silent;          // accept the request and never answer
    QByteArray location;  // a Location header, for redirects
    int delayMs;
  };

  LocalHttpServer() {
    // Port 0 lets the system pick a free port, which url() then reports.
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
    // A header may arrive in several reads; the bytes wait in m_buffers until its blank line
    // comes.
    if (!buffer.contains("\r\n\r\n")) return;
    const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    // The target is kept with its query, so "/a?x=1" matches neither the route nor the count of
    // "/a".
    const QByteArray path = parts.value(1);
    // Ends the life of what `buffer` refers to; `path` holds its own copy.
    m_buffers.remove(socket);
    // Counted before the lookup, so unrouted and silent requests show in hits() as well.
    ++m_hits[path];
    const auto it = m_routes.constFind(path);
    const Answer answer = it == m_routes.constEnd() ? Answer{404, "not found"} : *it;
    if (answer.silent) return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
    reply += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    if (!answer.location.isEmpty()) reply += "Location: " + answer.location + "\r\n";
    reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
    reply += answer.body;
    // The client may hang up during the delay, and the socket then deletes itself; the guard turns
    // null and nothing is written.
    QPointer<QTcpSocket> guarded(socket);
    const auto send = [guarded, reply] {
      if (!guarded) return;
      guarded->write(reply);
      guarded->disconnectFromHost();
    };
    if (answer.delayMs > 0) QTimer::singleShot(answer.delayMs, this, send);
    else send();
  }

  QHash<QByteArray, Answer> m_routes;
  QHash<QByteArray, int> m_hits;
  QHash<QTcpSocket*, QByteArray> m_buffers;
};
