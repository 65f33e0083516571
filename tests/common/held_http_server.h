#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// An HTTP/1.1 server on 127.0.0.1 that answers nothing until the test says so: each request is
// kept, in arrival order, so a test can act between a call's requests (close its screen, say).
class HeldHttpServer : public QTcpServer {
 public:
  struct Request {
    QByteArray method;
    QByteArray target;  // path and query
    QPointer<QTcpSocket> socket;
    bool answered = false;
    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
  };

  HeldHttpServer() {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
  const QList<Request>& requests() const { return m_requests; }
  int received() const { return int(m_requests.size()); }

  // Answers the request at `index` with a JSON body.
  void answer(int index, const QByteArray& body, int status = 200) {
    Request& r = m_requests[index];
    r.answered = true;
    if (!r.socket) return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
    reply += "Content-Type: application/json\r\nConnection: close\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    r.socket->write(reply);
    r.socket->disconnectFromHost();
  }

 private:
  void onData(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    // Wait for the whole body, so the request is complete when the test sees it.
    qsizetype length = 0;
    for (const QByteArray& line : buffer.left(headerEnd).split('\n'))
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    if (buffer.size() < headerEnd + 4 + length) return;
    const QList<QByteArray> parts = buffer.left(buffer.indexOf("\r\n")).split(' ');
    m_buffers.remove(socket);
    m_requests.append(Request{parts.value(0), parts.value(1), socket});
  }

  QList<Request> m_requests;
  QHash<QTcpSocket*, QByteArray> m_buffers;
};
