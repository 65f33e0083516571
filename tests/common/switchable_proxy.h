#pragma once

#include <QList>
#include <QPointer>

#include "tcp_relay.h"

// A relay in front of the local backend that a test can take down: while down, the connections
// through it are cut and new ones closed at once, as when the server has gone. A client pointed
// at url() works normally while it is up.
class SwitchableProxy : public TcpRelay {
 public:
  using TcpRelay::TcpRelay;

  void setUp(bool up) {
    m_up = up;
    if (up) return;
    for (const QPointer<QTcpSocket>& in : std::as_const(m_open))
      if (in) in->abort();
    m_open.clear();
  }

 protected:
  bool admit(QTcpSocket* in) override {
    if (!m_up) return false;
    m_open.removeAll(nullptr);
    m_open.append(in);
    return true;
  }

 private:
  bool m_up = true;
  QList<QPointer<QTcpSocket>> m_open;
};
