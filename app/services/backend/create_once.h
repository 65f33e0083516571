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

// What a create does when it finds the rows an earlier attempt with its key made.
enum class OnRetry {
  // The key names the user's action and the action's content is what this attempt sends (the
  // user may have changed it after the lost answer): it is written over those rows, rows it adds
  // are inserted and rows it dropped removed. The earlier values are never answered as saved.
  WriteChanges,
  // The rows hold what the app drew for the user (an invite's code), not what the user typed:
  // the first attempt's rows are the answer, shown as they are.
  AnswerStored,
};

// Inserts `rows` (objects, one statement: all or none), each given its create key from
// `actionKey` (a fresh one when empty), and answers the stored rows with `columns`: those this
// attempt made, or those an earlier attempt with the same key made, treated as `onRetry` says.
// When the answer is lost it checks by key for some seconds and, if nothing was stored, tries
// once more; then it answers the rows, or throws CreateNotSaved or CreateUnconfirmed. Other
// refusals come out as they are.
QCoro::Task<QJsonArray> insertOnce(supabase::Client* client, QString table, QJsonArray rows, QString actionKey,
                                   QString columns, bool defaultToNull = true, OnRetry onRetry = OnRetry::WriteChanges);
// One row of insertOnce.
QCoro::Task<QJsonValue> insertOneOnce(supabase::Client* client, QString table, QJsonObject row, QString actionKey,
                                      QString columns, OnRetry onRetry = OnRetry::WriteChanges);

// A procedure call that answers an earlier call's result when given the same key (it looks the
// key up itself): sent once more after a lost answer, then answers or throws CreateUnconfirmed.
QCoro::Task<QJsonValue> callOnce(supabase::Query query);

}  // namespace brivanta::backend
