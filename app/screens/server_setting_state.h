#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "services/server_check.h"

namespace brivanta::screens {

// The command that starts the local backend once its package is installed (and at every login
// from then on).
inline constexpr char kLocalBackendStart[] = "systemctl --user enable --now brivanta-localbase";
// What the sign-in notice and "Servidor" say of the local backend: the package that keeps the
// data on this computer and the command that starts it.
QString localBackendAdvice();

// The "Servidor" page's request apart from its widgets: an address and key are saved only once
// a backend answers there with that key.
class ServerSettingState : public QObject {
  Q_OBJECT
 public:
  explicit ServerSettingState(QObject* parent = nullptr);

  bool busy() const { return m_busy; }
  bool saved() const { return m_saved; }

  QCoro::Task<void> checkAndSave(QString typedUrl, QString key);

 signals:
  void changed();
  void failed(const QString& message);

 private:
  QNetworkAccessManager m_network;
  bool m_busy = false;
  bool m_saved = false;
};

// Whether the backend the app is set to use answers: the sign-in page's notice when it does not.
class ServerNoticeState : public QObject {
  Q_OBJECT
 public:
  explicit ServerNoticeState(QObject* parent = nullptr);

  bool unreachable() const { return m_unreachable; }
  // What the notice says: the address tried, the local package, and the "Servidor" page.
  QString message() const { return m_message; }

  // Asks the backend at `url` (the one the app's client uses) with its key.
  QCoro::Task<void> probe(QUrl url, QString key);

 signals:
  void changed();

 private:
  QNetworkAccessManager m_network;
  bool m_probing = false;
  bool m_unreachable = false;
  QString m_message;
};

}  // namespace brivanta::screens
