#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include "services/backend/app_error.h"
#include "services/backend/create_key.h"

#include <supabase/query.h>

// Creates a retry may repeat. Each user action that makes rows has one key of the client's
// making, kept by the screen across that action's retries (the same press again, or a second
// press after a failure); every row it writes carries the key, or for its second and later rows
// a key derived from it, in the table's `client_key` column, unique per workspace. An attempt
// that meets an earlier one's rows (a unique clash) answers with those rows, and an answer lost
// on the way back is settled by reading by the key whether the rows are there.
namespace brivanta::backend {

// Whether a failure is a create key's unique clash: an earlier attempt's rows are stored.
bool isCreateKeyClash(const AppError& e);

// The rows of `table` made with `keys`, in the keys' order (those not found left out); within
// `workspaceId` when one is given.
QCoro::Task<QJsonArray> rowsByCreateKeys(supabase::Client* client, QString table, QString workspaceId,
                                         QStringList keys, QString columns);

// Inserts `rows` (objects, one statement: all or none), each given its create key from
// `actionKey` (a fresh one when empty), and answers the stored rows with `columns`: those this
// attempt made, or those an earlier attempt with the same key made. When the answer is lost it
// checks by key and, if nothing was stored, tries once more; then it answers the rows, or
// throws CreateNotSaved or CreateUnconfirmed. Other refusals come out as they are.
QCoro::Task<QJsonArray> insertOnce(supabase::Client* client, QString table, QJsonArray rows, QString actionKey,
                                   QString columns, bool defaultToNull = true);
// One row of insertOnce.
QCoro::Task<QJsonValue> insertOneOnce(supabase::Client* client, QString table, QJsonObject row, QString actionKey,
                                      QString columns);

// A procedure call that answers an earlier call's result when given the same key (it looks the
// key up itself): sent once more after a lost answer, then answers or throws CreateUnconfirmed.
QCoro::Task<QJsonValue> callOnce(supabase::Query query);

}  // namespace brivanta::backend
