#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A TCP relay on 127.0.0.1 in front of the local backend: a client pointed at url() talks to
// the backend through it. Subclasses decide which connections are served, watch what clients
// send and may hold back what the backend answers.
class TcpRelay : public QTcpServer {
 public:
  explicit TcpRelay(const QUrl& target) : m_target(target) {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* in = nextPendingConnection()) {
        connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
        if (admit(in)) relay(in);
        else in->abort();
      }
    });
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

 protected:
  // Whether a new connection is served; one refused is cut at once.
  virtual bool admit(QTcpSocket*) { return true; }
  // Bytes a client sent on `in`, as they leave for the backend.
  virtual void sent(QTcpSocket* in, const QByteArray& bytes) {
    Q_UNUSED(in);
    Q_UNUSED(bytes);
  }
  // How many of the bytes a client sent on `in` reach the backend; fewer cut the connection
  // right after them, mid-request.
  virtual qsizetype passes(QTcpSocket* in, const QByteArray& bytes) {
    Q_UNUSED(in);
    return bytes.size();
  }
  // Bytes the backend answered on `in`'s connection; false keeps them from the client.
  virtual bool answered(QTcpSocket* in, const QByteArray& bytes) {
    Q_UNUSED(in);
    Q_UNUSED(bytes);
    return true;
  }

 private:
  void relay(QTcpSocket* in) {
    auto* out = new QTcpSocket(in);
    const auto forward = [this, in, out] {
      const QByteArray bytes = in->readAll();
      sent(in, bytes);
      // A subclass may have cut the connection on seeing the bytes: they never leave.
      if (out->state() != QAbstractSocket::ConnectedState) return;
      const qsizetype through = passes(in, bytes);
      out->write(bytes.left(through));
      if (through < bytes.size()) {
        out->flush();
        in->abort();
      }
    };
    // What arrives before the backend answers waits in `in` until `out` is connected.
    connect(in, &QTcpSocket::readyRead, out, [out, forward] {
      if (out->state() == QAbstractSocket::ConnectedState) forward();
    });
    connect(out, &QTcpSocket::connected, out, forward);
    connect(out, &QTcpSocket::readyRead, in, [this, in, out] {
      const QByteArray bytes = out->readAll();
      if (answered(in, bytes)) in->write(bytes);
    });
    connect(in, &QTcpSocket::disconnected, out, [out] { out->abort(); });
    connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
    connect(out, &QTcpSocket::errorOccurred, in, [in] { in->abort(); });
    out->connectToHost(m_target.host(), static_cast<quint16>(m_target.port(80)));
  }

  QUrl m_target;
};
