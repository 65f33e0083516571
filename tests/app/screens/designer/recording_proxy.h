#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

#include "tcp_relay.h"

// A relay in front of the local backend that keeps, while recording, each
// HTTP request a client sends through it: what a save wrote, as the server received it.
class RecordingProxy : public TcpRelay {
 public:
  struct Request {
    QByteArray method;
    QByteArray target;  // path and query
    QByteArray body;
  };

  using TcpRelay::TcpRelay;

  void record(bool on) {
    m_recording = on;
    if (on) m_requests.clear();
  }
  const QList<Request>& requests() const { return m_requests; }

 protected:
  // What a connection sent that is not yet a whole request is kept on its socket, and goes
  // with it.
  void sent(QTcpSocket* in, const QByteArray& bytes) override {
    QByteArray pending = in->property(kPending).toByteArray() + bytes;
    takeRequests(pending);
    in->setProperty(kPending, pending);
  }

 private:
  static constexpr const char* kPending = "relayPending";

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

  bool m_recording = false;
  QList<Request> m_requests;
};
