/*
 * Derives one reachable flag from the client's finished requests and signals its changes.
 */
#include "services/backend/connectivity.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <supabase/client.h>

namespace brivanta {

QString noConnectionText(const QString& address) {
  if (address.isEmpty()) return QStringLiteral("Sem conexão com o servidor.");
  return QStringLiteral("Sem conexão com o servidor (%1).").arg(address);
}

Connectivity& Connectivity::instance() {
  static Connectivity connectivity;
  return connectivity;
}

void Connectivity::watch(supabase::Client* client) {
  if (!client || !client->network()) return;
  // A reply without a status reads as 0 here. A 401 therefore counts as answered, while a refused
  // connection counts as unreachable.
  connect(client->network(), &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
    // Any status is an answer; none, short of the caller's own abort, is a server not reached.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() > 0) noteAnswered();
    else if (reply->error() != QNetworkReply::OperationCanceledError) noteUnreachable();
  });
}

void Connectivity::noteAnswered() {
  // The flag starts true, so a first answer emits nothing, and three failures in a row emit lost()
  // once.
  if (m_reachable) return;
  m_reachable = true;
  emit restored();
}

void Connectivity::noteUnreachable() {
  if (!m_reachable) return;
  // Updated before the signal, so a directly connected slot reading reachable() gets the new
  // value.
  m_reachable = false;
  emit lost();
}

}  // namespace brivanta
