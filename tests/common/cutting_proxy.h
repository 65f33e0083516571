#pragma once

// A TCP relay between a client and the local backend that can lose one answer: once armed with
// the start of a request line, the connection that sends it is closed as soon as the server
// starts answering that request, so the server has done the work and the client never hears
// of it. It can also cut a request halfway through its bytes, and refuse every connection
// while it is "down", as a network that is gone.

#include <QByteArray>
#include <QVariant>

#include <algorithm>

#include "tcp_relay.h"

class CuttingProxy : public TcpRelay {
 public:
  using TcpRelay::TcpRelay;

  // The next request whose first line starts with `requestStart` loses its answer.
  void cutAnswerTo(const QByteArray& requestStart) { m_armed = requestStart; }
  // The next request whose first line starts with `requestStart` is cut once half of its body
  // has gone through: the server never gets all of it.
  void cutMidwayThrough(const QByteArray& requestStart) { m_armedMidway = requestStart; }
  // While down every connection is refused, and going down drops those open.
  void setDown(bool down) {
    m_down = down;
    if (down)
      for (QTcpSocket* open : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) open->abort();
  }
  // Goes down as it cuts: the client cannot even ask what became of its request.
  void downWhenCut(bool on) { m_downWhenCut = on; }
  int cuts() const { return m_cuts; }

 protected:
  bool admit(QTcpSocket*) override { return !m_down; }

  void sent(QTcpSocket* in, const QByteArray& bytes) override {
    if (!m_armedMidway.isEmpty() && bytes.startsWith(m_armedMidway)) {
      m_armedMidway.clear();
      // Where the cut falls: after the header and half the body.
      const qsizetype headerEnd = bytes.indexOf("\r\n\r\n") + 4;
      qsizetype length = 0;
      for (const QByteArray& line : bytes.left(headerEnd).split('\n'))
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
      in->setProperty(kMidway, QVariant::fromValue<qint64>(headerEnd + length / 2));
    }
    if (m_armed.isEmpty() || !bytes.startsWith(m_armed)) return;
    m_armed.clear();
    in->setProperty(kCut, true);
  }

  qsizetype passes(QTcpSocket* in, const QByteArray& bytes) override {
    const QVariant midway = in->property(kMidway);
    if (!midway.isValid()) return bytes.size();
    const qint64 left = midway.toLongLong() - in->property(kPassed).toLongLong();
    if (left >= bytes.size()) {
      in->setProperty(kPassed, in->property(kPassed).toLongLong() + bytes.size());
      return bytes.size();
    }
    ++m_cuts;
    if (m_downWhenCut) {
      m_down = true;
      for (QTcpSocket* open : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        if (open != in) open->abort();
    }
    return qsizetype(std::max<qint64>(left, 0));
  }

  bool answered(QTcpSocket* in, const QByteArray&) override {
    if (!in->property(kCut).toBool()) return true;
    ++m_cuts;
    in->abort();
    if (m_downWhenCut) setDown(true);
    return false;
  }

 private:
  static constexpr const char* kCut = "cuttingProxyCut";
  static constexpr const char* kMidway = "cuttingProxyMidway";
  static constexpr const char* kPassed = "cuttingProxyPassed";
  QByteArray m_armed;
  QByteArray m_armedMidway;
  bool m_down = false;
  bool m_downWhenCut = false;
  int m_cuts = 0;
};
