#pragma once

#include <QString>

#include <exception>
#include <optional>

#include "supabase/backend_error.h"

namespace brivanta {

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

  AppError(Kind kind, QString message, std::optional<supabase::BackendError> backend = std::nullopt)
      : m_kind(kind), m_message(std::move(message)), m_backend(std::move(backend)), m_what(m_message.toUtf8()) {}

  // Classifies a backend failure; the Portuguese message is the backend's own text, the form
  // screens show after "Erro ao salvar: ". Its code stays in backendError(): people read the
  // message, and a raw code such as PGRST116 tells them nothing.
  static AppError fromBackend(const supabase::BackendError& e) {
    Kind kind = Kind::Backend;
    if (e.isCancelled()) kind = Kind::Cancelled;
    else if (e.isNetworkError() || e.isTimeout()) kind = Kind::Network;
    else if (e.code() == QLatin1String("PGRST116") || e.status() == 404) kind = Kind::NotFound;
    else if (e.code() == QLatin1String("session_missing") || e.status() == 401) kind = Kind::NotSignedIn;
    QString message = e.message().isEmpty() ? QStringLiteral("O servidor recusou a operação.") : e.message();
    if (kind == Kind::Network)
      message = e.isTimeout() ? QStringLiteral("O servidor não respondeu a tempo.")
                              : QStringLiteral("Não foi possível conectar ao servidor.");
    return AppError(kind, message, e);
  }
  static AppError notSignedIn() { return AppError(Kind::NotSignedIn, QStringLiteral("Usuário não autenticado.")); }

  Kind kind() const { return m_kind; }
  const QString& message() const { return m_message; }
  // The backend's error when the failure came from it, for matching on its `code`.
  const std::optional<supabase::BackendError>& backendError() const { return m_backend; }
  QString backendCode() const { return m_backend ? m_backend->code() : QString(); }
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  Kind m_kind;
  QString m_message;
  std::optional<supabase::BackendError> m_backend;
  QByteArray m_what;
};

}  // namespace brivanta
