#include "single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brivanta::host {

namespace {
// A link is a line; anything longer than this is not one of the app's links.
constexpr qint64 kMaxLink = 16 * 1024;
constexpr int kAnswerMs = 5000;
}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

QString SingleInstance::socketPath() {
#ifdef _WIN32
  return {};
#else
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime.isEmpty() || ::stat(runtime.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0)
    return {};
  QStringList session;
  for (const char* name : {"XDG_SESSION_ID", "WAYLAND_DISPLAY", "DISPLAY"})
    if (!qEnvironmentVariableIsEmpty(name)) session << qEnvironmentVariable(name);
  QString key = session.isEmpty() ? QStringLiteral("local") : session.join(QLatin1Char('-'));
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
  key.replace(unsafe, QStringLiteral("_"));
  return QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("brivanta-%1.socket").arg(key.left(64)));
#endif
}

SingleInstance::Claim SingleInstance::claim(const QString& path, const QString& link) {
  if (path.isEmpty()) return Claim::Alone;
  // Two starts at once: the second waits until the first listens, then hands over to it.
  QLockFile lock(path + QStringLiteral(".lock"));
  lock.setStaleLockTime(10000);
  if (!lock.tryLock(10000)) return Claim::Alone;
  {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(kAnswerMs)) {
      socket.write(link.toUtf8() + '\n');
      // Only once the running instance said it took the link may this one end.
      if (socket.waitForBytesWritten(kAnswerMs)) {
        while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerMs)) {
        }
        if (socket.canReadLine() && socket.readLine() == "ok\n") return Claim::HandedOver;
      }
      return Claim::Alone;
    }
  }
  // Nobody answers there: a socket left by an instance that crashed goes.
  QLocalServer::removeServer(path);
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(path)) {
    delete std::exchange(m_server, nullptr);
    return Claim::Alone;
  }
  connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
  return Claim::First;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLink) socket->abort();
        return;
      }
      const QString link = QString::fromUtf8(socket->readLine(kMaxLink)).trimmed();
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      emit received(link);
    });
  }
}

}  // namespace brivanta::host
