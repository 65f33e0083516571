/*
 * Tells whether a typed address leads to a working backend, and which address is in use now.
 * checkServer() passes the address through normalisedServerUrl(), sends one GET to the
 * authentication health path with the key in a header, and turns the HTTP status into an outcome
 * and a message. backendAddressOf() is independent of that and sends nothing.
 */
#include "services/server_check.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

#include <chrono>

#include "services/app_services.h"
#include "services/build_settings.h"
#include "supabase/client.h"

namespace brivanta {

QUrl normalisedServerUrl(const QString& typed) {
  QUrl url = QUrl::fromUserInput(typed.trimmed());
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
      (!url.path().isEmpty() && url.path() != QLatin1String("/")))
    return {};
  // The lone "/" goes, so that appending a path that starts with one gives no double slash.
  url.setPath(QString());
  return url;
}

QCoro::Task<ServerCheck> checkServer(QNetworkAccessManager* network, QUrl url, QString key, int timeoutMs) {
  ServerCheck check;
  const QUrl base = normalisedServerUrl(url.toString());
  if (!network || !base.isValid()) {
    check.outcome = ServerCheck::Outcome::BadAddress;
    check.message = QStringLiteral("Informe um endereço http:// ou https://, sem caminho depois do servidor.");
    co_return check;
  }
  const QString address = base.toString();
  QNetworkRequest request(QUrl(address + QStringLiteral("/auth/v1/health")));
  request.setRawHeader("apikey", key.toUtf8());
  request.setTransferTimeout(timeoutMs);
  // The answer must come from the address asked: a redirect elsewhere is not this backend.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QPointer<QNetworkReply> reply = network->get(request);
  // One second longer than the transfer timeout (8000 ms gives 9000), so Qt's own timeout normally
  // ends the reply first.
  const std::chrono::milliseconds wait(timeoutMs + 1000);
  QNetworkReply* const pending = reply.data();
  co_await qCoro(pending).waitForFinished(wait);
  // The reply may have been destroyed together with its manager during the wait.
  if (!reply) co_return check;
  reply->deleteLater();
  if (!reply->isFinished()) reply->abort();
  // Without an HTTP answer the attribute is empty and reads as 0, which keeps the default
  // Unreachable. A redirect such as 302 is not followed and lands in NotABackend.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 200) {
    check.outcome = ServerCheck::Outcome::Answers;
  } else if (status == 401 || status == 403) {
    check.outcome = ServerCheck::Outcome::KeyRefused;
    check.message = QStringLiteral("O servidor em %1 não aceitou a chave informada.").arg(address);
  } else if (status != 0) {
    check.outcome = ServerCheck::Outcome::NotABackend;
    check.message = QStringLiteral("O endereço %1 respondeu, mas não como um servidor do Brivanta (HTTP %2).")
                        .arg(address)
                        .arg(status);
  } else {
    check.message = QStringLiteral("Não foi possível conectar ao servidor em %1.").arg(address);
  }
  co_return check;
}

BackendAddress backendAddressOf(const AppServices* services) {
  if (const supabase::Client* client = services ? services->backend() : nullptr)
    return {client->url(), client->publishableKey()};
  return {settings::backendUrl(), settings::backendKey()};
}

}  // namespace brivanta
