#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

class QNetworkAccessManager;

namespace brivanta {

class AppServices;

// Whether a backend answers at an address with a key, asked of its authentication health
// endpoint: what the sign-in page shows when nothing answers, and what the "Servidor" page
// requires before it saves an address.
struct ServerCheck {
  enum class Outcome { Answers, Unreachable, KeyRefused, NotABackend, BadAddress };
  Outcome outcome = Outcome::Unreachable;
  QString message;  // Portuguese, shown as it is; empty when the backend answers
  bool answers() const { return outcome == Outcome::Answers; }
};

// An http(s) address with a host and nothing after it but an optional "/"; else an invalid URL.
QUrl normalisedServerUrl(const QString& typed);

QCoro::Task<ServerCheck> checkServer(QNetworkAccessManager* network, QUrl url, QString key, int timeoutMs = 8000);

// The address and key of the backend `services`' client uses; the build's setting without one.
struct BackendAddress {
  QUrl url;
  QString key;
};
BackendAddress backendAddressOf(const AppServices* services);

}  // namespace brivanta
