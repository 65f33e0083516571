#pragma once

#include <QObject>
#include <QString>

namespace supabase {
class Client;
}

namespace brivanta {

// What a failure to reach the backend at `address` reads as: the same words wherever it
// happens ("Sem conexão com o servidor (127.0.0.1:54321).").
QString noConnectionText(const QString& address = QString());

// Whether the backend answered lately, as the client's requests found it: one that reached no
// server marks it lost, the next answer of any kind (a refusal too) marks it back. Views of
// data read before the loss read again on restored().
class Connectivity : public QObject {
  Q_OBJECT
 public:
  static Connectivity& instance();

  // Follows the requests of `client` (the app's, once its services have it).
  void watch(supabase::Client* client);

  bool reachable() const { return m_reachable; }
  void noteAnswered();
  void noteUnreachable();

 signals:
  void lost();
  void restored();

 private:
  bool m_reachable = true;
};

}  // namespace brivanta
