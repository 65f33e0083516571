/*
 * Reads, writes and deletes the notes attached to a record, one backend request per operation.
 * Each of these operations first obtains a usable client through requireClient, then awaits the
 * request, and those that return notes convert the reply inside backend::parse. Creating a note
 * also needs a signed-in user, whose id is stored with it. The display name is separate: a caller
 * can take it from currentAuthorName and pass it to createNote.
 */
#include "services/records/entity_notes_service.h"

#include <QJsonArray>
#include <QJsonObject>

#include <supabase/auth.h>
#include <supabase/client.h>

#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/backend/service_errors.h"

namespace brivanta {

namespace {
const QString kTable = QStringLiteral("entity_notes");
}

EntityNotesService::EntityNotesService(supabase::Client* client) : m_client(client) {}

QCoro::Task<QList<EntityNoteRow>> EntityNotesService::getNotes(qint64 recordId) {
  QList<EntityNoteRow> out;
  supabase::Client* client = requireClient(m_client);
  auto request = client->from(kTable)
                     .select()
                     .eq(QStringLiteral("instance_id"), recordId)
                     .order(QStringLiteral("created_at"), supabase::Descending);
  const QJsonValue rows = co_await backend::execute(std::move(request));
  // The conversion runs inside backend::parse so that a malformed row is handled as an unreadable
  // reply. A reply that is not an array converts to an empty one and gives an empty list.
  backend::parse([&] {
    for (const QJsonValue& row : rows.toArray()) out.append(EntityNoteRow::fromJson(row.toObject()));
  });
  co_return out;
}

// Never throws for a missing client or session, unlike the operations that send requests, so it
// can be called while signed out. A `full_name` that is not a string is passed over in favour of
// the e-mail.
std::optional<QString> EntityNotesService::currentAuthorName() const {
  if (!m_client) return std::nullopt;
  const std::optional<supabase::User> user = m_client->auth().user();
  if (!user || user->isNull()) return std::nullopt;
  const QJsonValue fullName = user->userMetadata.value(QStringLiteral("full_name"));
  if (fullName.isString()) return fullName.toString();
  if (user->email.isEmpty()) return std::nullopt;
  return user->email;
}

// `authorName` is only the text to display; `created_by` is taken from the session and cannot be
// chosen by the caller.
QCoro::Task<EntityNoteRow> EntityNotesService::createNote(std::optional<QString> authorName, QString body,
                                                         qint64 recordId, QString workspaceId,
                                                         QString createKey) {
  supabase::Client* client = requireClient(m_client);
  const std::optional<supabase::User> user = client->auth().user();
  if (!user || user->isNull())
    throw AppError(AppError::Kind::NotSignedIn, QStringLiteral("Entre na sua conta para escrever notas."));
  QJsonObject values{{QStringLiteral("workspace_id"), workspaceId},
                     {QStringLiteral("instance_id"), recordId},
                     {QStringLiteral("body"), body},
                     {QStringLiteral("created_by"), user->id}};
  // Without a name the key is left out altogether, which is different from sending an explicit
  // null.
  if (authorName) values.insert(QStringLiteral("author_name"), *authorName);
  // The "*" asks for the whole stored row, because the returned note is built from what the
  // backend kept and not from the values sent.
  const QJsonValue row = co_await backend::insertOneOnce(client, kTable, values, createKey, QStringLiteral("*"));
  co_return backend::parse([&] { return EntityNoteRow::fromJson(row.toObject()); });
}

QCoro::Task<EntityNoteRow> EntityNotesService::updateNote(qint64 noteId, QString body) {
  supabase::Client* client = requireClient(m_client);
  const QJsonObject values{{QStringLiteral("body"), body}};
  // Only `body` is sent, so author, record and workspace stay as they were. The select() makes the
  // update answer with the changed row, which the parse below needs.
  auto request = client->from(kTable).update(values).eq(QStringLiteral("id"), noteId).select();
  const QJsonValue row = co_await backend::single(std::move(request));
  co_return backend::parse([&] { return EntityNoteRow::fromJson(row.toObject()); });
}

QCoro::Task<void> EntityNotesService::deleteNote(qint64 noteId) {
  supabase::Client* client = requireClient(m_client);
  auto request = client->from(kTable).remove().eq(QStringLiteral("id"), noteId);
  co_await backend::execute(std::move(request));
}

}  // namespace brivanta
