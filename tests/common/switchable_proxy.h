#pragma once

#include <QList>
#include <QPointer>

#include "tcp_relay.h"

// A relay in front of the local backend that a test can take down: while down, the connections
// through it are cut and new ones closed at once, as when the server has gone. A client pointed
// at url() works normally while it is up. Armed with the start of a request line, it goes down
// as that request leaves, before the backend sees it: an action stopped in its middle.
class SwitchableProxy : public TcpRelay {
 public:
  using TcpRelay::TcpRelay;

  // The next request whose first line starts with `requestStart` finds the backend gone.
  void downAt(const QByteArray& requestStart) { m_downAt = requestStart; }
  bool armed() const { return !m_downAt.isEmpty(); }

  void setUp(bool up) {
    m_up = up;
    if (up) return;
    for (const QPointer<QTcpSocket>& in : std::as_const(m_open))
      if (in) in->abort();
    m_open.clear();
  }

 protected:
  void sent(QTcpSocket*, const QByteArray& bytes) override {
    if (m_downAt.isEmpty() || !bytes.startsWith(m_downAt)) return;
    m_downAt.clear();
    setUp(false);
  }

  bool admit(QTcpSocket* in) override {
    if (!m_up) return false;
    m_open.removeAll(nullptr);
    m_open.append(in);
    return true;
  }

 private:
  bool m_up = true;
  QByteArray m_downAt;
  QList<QPointer<QTcpSocket>> m_open;
};
