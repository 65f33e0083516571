#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>

namespace supabase {

// The one error every backend call throws: the HTTP status and the backend's error body.
// Callers match on `code` ("P0001", "PGRST116", "invalid_credentials"...), never on status:
// the data API answers P0002 with 500 and the storage API answers almost everything with 400.
//
// Codes by service:
// - data API: the SQLSTATE or PGRSTxxx of the body;
// - auth: the error code ("invalid_credentials", "refresh_token_already_used"...), also when the
//   server used the legacy body or only the x-sb-error-code header;
// - storage: the body's `statusCode` ("404", "409", "403"...), with the short name
//   ("not_found", "Duplicate"...) in details;
// - errors raised by the client itself: "network_error", "unreachable" (no connection could be
//   made, so the request was not sent), "timeout", "cancelled", "invalid_response",
//   "session_missing" (status 0 for the first four).
class BackendError : public std::exception {
 public:
  BackendError() = default;
  BackendError(int status, QString code, QString message, QString details = {}, QString hint = {});

  // Reads the data API's {code, message, details, hint}, the auth server's
  // {code, message} / {code:int, error_code, msg} / {error, error_description} and the storage
  // server's {statusCode, error, message}.
  static BackendError fromBody(int status, const QByteArray& body);
  // As fromBody, also taking the auth server's x-sb-error-code header when the body has no code.
  static BackendError fromReply(int status, const QByteArray& body,
                                const QList<QPair<QByteArray, QByteArray>>& headers);

  static BackendError network(const QString& detail);
  static BackendError unreachable(const QString& detail);
  static BackendError timeout();
  static BackendError cancelled();

  int status() const { return m_status; }
  const QString& code() const { return m_code; }
  const QString& message() const { return m_message; }
  const QString& details() const { return m_details; }
  const QString& hint() const { return m_hint; }

  bool isNetworkError() const { return m_code == QLatin1String("network_error") || wasNotSent(); }
  // No connection could be made: whatever the request asked for was not done.
  bool wasNotSent() const { return m_code == QLatin1String("unreachable"); }
  bool isTimeout() const { return m_code == QLatin1String("timeout"); }
  bool isCancelled() const { return m_code == QLatin1String("cancelled"); }
  // Worth trying again later: no answer, a time-out or a server-side failure (5xx).
  bool isTransient() const { return isNetworkError() || isTimeout() || m_status >= 500; }

  // "message (code)", for logs; what() is the message alone.
  QString toString() const;
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  int m_status = 0;
  QString m_code;
  QString m_message;
  QString m_details;
  QString m_hint;
  QByteArray m_what;
};

}  // namespace supabase
