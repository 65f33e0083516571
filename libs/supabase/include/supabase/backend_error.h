#pragma once

#include <QJsonObject>
#include <QString>

#include <exception>

namespace supabase {

// The one error every backend call throws: the HTTP status and the backend's error body.
// Callers match on `code` ("P0001", "PGRST116", "invalid_credentials"...), never on status.
class BackendError : public std::exception {
 public:
  BackendError() = default;
  BackendError(int status, QString code, QString message, QString details = {}, QString hint = {});

  // Reads {code, message, details, hint} and the auth server's {error, error_description, msg}.
  static BackendError fromBody(int status, const QByteArray& body);

  int status() const { return m_status; }
  const QString& code() const { return m_code; }
  const QString& message() const { return m_message; }
  const QString& details() const { return m_details; }
  const QString& hint() const { return m_hint; }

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
