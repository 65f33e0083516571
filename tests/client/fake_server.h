/*
 * Accepts loopback connections, parses each request with its body, records it and answers with
 * what the handler returns. Bytes gather per socket in m_buffers until a request is whole; the
 * reply's flags then choose between an answer, silence and a dropped connection. It is driven by
 * signals, so a test must keep the event loop running while it waits for an answer.
 */
#pragma once

// A minimal HTTP/1.1 server on 127.0.0.1 for tests that need exact, scripted answers
// (paging, refresh races, time-outs) without a backend.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

struct FakeRequest {
  QByteArray method;
  QByteArray target;                      // path and query as sent
  QHash<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;

  QUrl url() const { return QUrl::fromEncoded("http://fake" + target); }
};

struct FakeReply {
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  bool silent = false;  // never answer (time-out tests)
  bool hangUp = false;  // close the connection instead of answering: the work was done, the answer lost
};

class FakeServer : public QObject {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;

  explicit FakeServer(Handler handler) : m_handler(std::move(handler)) {
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = m_server.nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
      }
    });
    // Port 0 lets the system pick a free port, which url() then reads back, so several servers can
    // run side by side.
    m_server.listen(QHostAddress::LocalHost, 0);
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
  const QList<FakeRequest>& requests() const { return m_requests; }
  void setHandler(Handler handler) { m_handler = std::move(handler); }

 private:
  void onData(QTcpSocket* s) {
    QByteArray& buf = m_buffers[s];
    buf += s->readAll();
    // One read may bring several requests or part of one. Whole ones are handled in turn, and a
    // remainder stays buffered until the next readyRead.
    for (;;) {
      const int end = buf.indexOf("\r\n\r\n");
      if (end < 0) return;
      FakeRequest r;
      const QList<QByteArray> lines = buf.left(end).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      r.method = first.value(0);
      r.target = first.value(1);
      for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
      }
      const int length = r.headers.value("content-length").toInt();
      // With the headers ending at 50 and a length of 10, 64 bytes are needed. A missing
      // Content-Length counts as 0, so there is no body to wait for.
      if (buf.size() < end + 4 + length) return;
      r.body = buf.mid(end + 4, length);
      buf.remove(0, end + 4 + length);
      m_requests.append(r);
      const FakeReply reply = m_handler(r);
      if (reply.silent) continue;
      if (reply.hangUp) {
        // This destroys the entry buf refers to, so the function must return without touching buf
        // again.
        m_buffers.remove(s);
        s->abort();
        return;
      }
      QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
      bool hasType = false;
      for (const auto& [k, v] : reply.headers) {
        out += k + ": " + v + "\r\n";
        if (k.toLower() == "content-type") hasType = true;
      }
      if (!hasType) out += "Content-Type: application/json\r\n";
      out += "Content-Length: " + QByteArray::number(r.method == "HEAD" ? 0 : reply.body.size()) + "\r\n\r\n";
      if (r.method != "HEAD") out += reply.body;
      s->write(out);
    }
  }

  QTcpServer m_server;
  Handler m_handler;
  QList<FakeRequest> m_requests;
  QHash<QTcpSocket*, QByteArray> m_buffers;
};
