#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// Only named here: the two conversions that read it are the data layer's (services/backend/app_error.cpp).
namespace supabase {
class BackendError;
}

namespace brivanta {

// What the backend answered when it refused a request, copied out of the client's error so that
// the layers above the services never see the client's types.
class BackendFailure {
 public:
  BackendFailure(int status, QString code, QString message, QString details, QString hint)
      : m_status(status), m_code(std::move(code)), m_message(std::move(message)), m_details(std::move(details)),
        m_hint(std::move(hint)) {}
  explicit BackendFailure(const supabase::BackendError& e);

  int status() const { return m_status; }
  const QString& code() const { return m_code; }
  const QString& message() const { return m_message; }
  const QString& details() const { return m_details; }
  const QString& hint() const { return m_hint; }

 private:
  int m_status;
  QString m_code;
  QString m_message;
  QString m_details;
  QString m_hint;
};

// The one error the app's services throw to screens. `BackendError` stays the client library's;
// a service wraps it here (or raises a failure of its own, such as a keychain that refuses a
// write) so a screen can show `message()` after its own prefix and branch on `kind()`.
class AppError : public std::exception {
 public:
  enum class Kind {
    NotSignedIn,      // no session where the operation needs one
    Network,          // no answer, time-out or a transient server failure
    Backend,          // the backend refused the request (see backendError())
    CredentialStore,  // the operating system's secure store failed
    InvalidInput,     // the caller's input cannot be used as it is
    NotFound,         // the row or object does not exist (or is not visible)
    Cancelled,
  };

  AppError(Kind kind, QString message, std::optional<BackendFailure> backend = std::nullopt)
      : m_kind(kind), m_message(std::move(message)), m_backend(std::move(backend)), m_what(m_message.toUtf8()) {}

  // Classifies a backend failure; the Portuguese message is the backend's own text, the form
  // screens show after "Erro ao salvar: ". Its code stays in backendError(): people read the
  // message, and a raw code such as PGRST116 tells them nothing.
  static AppError fromBackend(const supabase::BackendError& e);
  static AppError notSignedIn() { return AppError(Kind::NotSignedIn, QStringLiteral("Usuário não autenticado.")); }

  Kind kind() const { return m_kind; }
  const QString& message() const { return m_message; }
  // The backend's error when the failure came from it, for matching on its `code`.
  const std::optional<BackendFailure>& backendError() const { return m_backend; }
  QString backendCode() const { return m_backend ? m_backend->code() : QString(); }
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  Kind m_kind;
  QString m_message;
  std::optional<BackendFailure> m_backend;
  QByteArray m_what;
};

}  // namespace brivanta
