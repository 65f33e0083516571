#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace brivanta::host {

// One instance of the app per user and desktop session. The first start listens on a local
// socket in the user's runtime folder, which no other user can enter, named after the session
// (its login session and display); a later start hands its link over (none: the running one
// just comes to the front) and ends.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Claim {
    First,       // this process listens: received() reports the later starts
    HandedOver,  // the running instance took the link: this process ends
    Alone,       // nothing to join or hold (no private folder, an instance that does not answer)
  };

  explicit SingleInstance(QObject* parent = nullptr);

  // $XDG_RUNTIME_DIR/brivanta-<session>.socket; empty where no folder private to this user is
  // known (no XDG_RUNTIME_DIR, or one that is not this user's alone): every start then runs on
  // its own.
  static QString socketPath();

  // Claims the session at `path` for this process, or hands `link` to the instance holding it.
  Claim claim(const QString& path, const QString& link);

 signals:
  // A later start handed over `link` (empty when it had none).
  void received(const QString& link);

 private:
  void accept();

  QLocalServer* m_server = nullptr;
};

}  // namespace brivanta::host
