#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

// A TCP relay on 127.0.0.1 in front of the local backend that keeps, while recording, each
// HTTP request a client sends through it: what a save wrote, as the server received it.
class RecordingProxy : public QTcpServer {
 public:
  struct Request {
    QByteArray method;
    QByteArray target;  // path and query
    QByteArray body;
  };

  explicit RecordingProxy(const QUrl& target) : m_target(target) {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* in = nextPendingConnection()) relay(in);
    });
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

  void record(bool on) {
    m_recording = on;
    if (on) m_requests.clear();
  }
  const QList<Request>& requests() const { return m_requests; }

 private:
  void relay(QTcpSocket* in) {
    connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
    auto* out = new QTcpSocket(in);
    // What `in` sent that is not yet a whole request; it goes with the last connection that
    // holds it, however the relay ends (a socket still open when the proxy goes included).
    auto pending = std::make_shared<QByteArray>();
    const auto forward = [this, in, out, pending] {
      const QByteArray bytes = in->readAll();
      pending->append(bytes);
      takeRequests(*pending);
      out->write(bytes);
    };
    // What arrives before the backend answers waits in `in` until `out` is connected.
    connect(in, &QTcpSocket::readyRead, out, [out, forward] {
      if (out->state() == QAbstractSocket::ConnectedState) forward();
    });
    connect(out, &QTcpSocket::connected, out, forward);
    connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
    connect(in, &QTcpSocket::disconnected, out, [out] { out->abort(); });
    connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
    connect(out, &QTcpSocket::errorOccurred, in, [in] { in->abort(); });
    out->connectToHost(m_target.host(), static_cast<quint16>(m_target.port(80)));
  }

  // Cuts whole requests (head and Content-Length body) off the front of `stream`.
  void takeRequests(QByteArray& stream) {
    for (;;) {
      const qsizetype headEnd = stream.indexOf("\r\n\r\n");
      if (headEnd < 0) return;
      const QList<QByteArray> lines = stream.left(headEnd).split('\n');
      qsizetype length = 0;
      for (const QByteArray& line : lines)
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
      if (stream.size() < headEnd + 4 + length) return;
      const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
      if (m_recording && requestLine.size() >= 2)
        m_requests.append({requestLine.at(0), requestLine.at(1), stream.mid(headEnd + 4, length)});
      stream.remove(0, headEnd + 4 + length);
    }
  }

  QUrl m_target;
  bool m_recording = false;
  QList<Request> m_requests;
};
