/*
 * Makes invite codes, joins a workspace by one through a backend function, and words a failed join
 * for the user. The join lets its errors through to the caller, who hands the caught exception to
 * friendlyInviteJoinError; that reduces it to a code and a message and picks the first text that
 * matches.
 */
#include "services/account/invite_code.h"

#include <QJsonObject>
#include <QRandomGenerator>

#include <supabase/client.h>

#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"
#include "services/backend/service_errors.h"

namespace brivanta {

QString generateInviteCode() {
  // The array's size counts the terminating null: 32 bytes give 31, and bounded(31) yields indexes
  // 0 to 30, so the null is never drawn.
  constexpr int alphabetSize = int(sizeof(kInviteCodeAlphabet)) - 1;
  QString code;
  code.reserve(kInviteCodeLength);
  for (int i = 0; i < kInviteCodeLength; ++i)
    code += QLatin1Char(kInviteCodeAlphabet[QRandomGenerator::system()->bounded(alphabetSize)]);
  return code;
}

namespace {

struct ErrorText {
  QString code;
  QString message;  // lower-cased
};

// The error must hold an exception, as std::rethrow_exception requires one. Handlers are tried
// from top to bottom, so the types that can supply a backend code stay ahead of the general ones.
ErrorText describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const supabase::BackendError& e) {
    return {e.code(), e.message().toLower()};
  } catch (const AppError& e) {
    if (e.backendError()) return {e.backendError()->code(), e.backendError()->message().toLower()};
    return {QString(), e.message().toLower()};
  } catch (const std::exception& e) {
    return {QString(), QString::fromUtf8(e.what()).toLower()};
  } catch (...) {
    // Code and message both stay empty, which leads to the general connection text.
    return {};
  }
}

// The match is case-sensitive, so the parts must be written in lower case like the text from
// describe(). They are decoded as UTF-8 for their accented letters.
bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
  for (const char* part : parts)
    if (text.contains(QString::fromUtf8(part))) return true;
  return false;
}

}  // namespace

QString friendlyInviteJoinError(std::exception_ptr error) {
  const ErrorText e = describe(error);
  // Each row's message test comes before the next row's code test.
  if (e.code == QLatin1String("P0001") ||
      containsAny(e.message, {"inválido", "invalido", "invalid", "expir", "not found", "no rows"}))
    return QStringLiteral(
        "Código de convite inválido ou expirado. Confira o código com quem enviou o convite e tente novamente.");
  // For example, code 28000 with the message "invalid token" has already left with the invite text
  // above; with "não autenticado" it gets this one.
  if (e.code == QLatin1String("28000") || containsAny(e.message, {"autenticado"}))
    return QStringLiteral("Sua sessão expirou. Faça login novamente para entrar no workspace.");
  if (e.code == QLatin1String("P0002") || containsAny(e.message, {"limite", "máximo de membros"}))
    return QStringLiteral(
        "Este workspace já atingiu o limite máximo de 5 membros. Peça ao administrador para liberar uma vaga antes "
        "de tentar novamente.");
  return QStringLiteral("Não foi possível entrar com este convite. Verifique sua conexão e tente novamente.");
}

QCoro::Task<QString> joinWorkspaceByCode(QPointer<supabase::Client> client, QString code) {
  supabase::Client* c = requireClient(client);
  const QJsonObject args{{QStringLiteral("p_code"), code}};
  auto request = c->rpc(QStringLiteral("join_workspace_by_code"), args);
  const QJsonValue result = co_await backend::execute(std::move(request));
  // A result that is not a JSON string gives an empty id, not an error.
  co_return result.toString();
}

}  // namespace brivanta
