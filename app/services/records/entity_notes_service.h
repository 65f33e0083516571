#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/rows/message.h"

namespace supabase {
class Client;
}

namespace brivanta {

// The gateway to `entity_notes`: free notes on a record. Failures reach the caller as AppError.
class EntityNotesService {
 public:
  explicit EntityNotesService(supabase::Client* client);

  // Newest first.
  QCoro::Task<QList<EntityNoteRow>> getNotes(qint64 recordId);
  // Refused (AppError) without a signed-in user: the backend names the author from the
  // session, and a note nobody wrote is not sent.
  // Made once per `createKey` (the user action's, kept across its retries; a fresh one when
  // empty): a retry answers what the first attempt made (see backend::insertOnce).
  QCoro::Task<EntityNoteRow> createNote(std::optional<QString> authorName, QString body, qint64 recordId,
                                       QString workspaceId, QString createKey = {});
  QCoro::Task<EntityNoteRow> updateNote(qint64 noteId, QString body);
  QCoro::Task<void> deleteNote(qint64 noteId);

  // The signed-in user's metadata `full_name`, else the e-mail; none when signed out.
  std::optional<QString> currentAuthorName() const;

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
