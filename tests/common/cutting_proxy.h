#pragma once

// A TCP relay between a client and the local backend that can lose one answer: once armed with
// the start of a request line, the connection that sends it is closed as soon as the server
// starts answering that request, so the server has done the work and the client never hears
// of it.

#include <QByteArray>

#include "tcp_relay.h"

class CuttingProxy : public TcpRelay {
 public:
  using TcpRelay::TcpRelay;

  // The next request whose first line starts with `requestStart` loses its answer.
  void cutAnswerTo(const QByteArray& requestStart) { m_armed = requestStart; }
  int cuts() const { return m_cuts; }

 protected:
  void sent(QTcpSocket* in, const QByteArray& bytes) override {
    if (m_armed.isEmpty() || !bytes.startsWith(m_armed)) return;
    m_armed.clear();
    in->setProperty(kCut, true);
  }

  bool answered(QTcpSocket* in, const QByteArray&) override {
    if (!in->property(kCut).toBool()) return true;
    ++m_cuts;
    in->abort();
    return false;
  }

 private:
  static constexpr const char* kCut = "cuttingProxyCut";
  QByteArray m_armed;
  int m_cuts = 0;
};
