#include "services/backend/create_once.h"

#include <QJsonObject>
#include <QUuid>

#include <QCoroTimer>

#include <chrono>

#include <optional>

#include <supabase/client.h>

#include "services/backend/backend_request.h"
#include "services/backend/error_text.h"

namespace brivanta::backend {

using namespace Qt::StringLiterals;

namespace {
const QString kKeyColumn = u"client_key"_s;
// When an answer was lost, the server is asked again at once and then after these pauses: a
// network or server that has just gone is given some seconds to come back, and is asked again
// soon after it does. Each ask waits a short while only, not the client's usual time-out.
constexpr int kAskAgainAfterMs[] = {0, 400, 1000, 2000, 3000, 3000, 3000};
constexpr std::chrono::milliseconds kAskTimeout{4000};
// The most rows one action makes (a launch's installments): the rows of an earlier attempt
// beyond the new attempt's count are looked for up to here.
constexpr qsizetype kMaxRowsPerAction = 120;

// A failure after which the request may or may not have been carried out: it was sent (or may
// have been), and no answer came.
bool answerLost(const AppError& e) {
  return e.kind() == AppError::Kind::Network && e.backendCode() != QLatin1String("unreachable");
}
// The rows made with `keys`; none when the server cannot be asked.
QCoro::Task<std::optional<QJsonArray>> madeWith(supabase::Client* client, QString table, QString workspaceId,
                                                QStringList keys, QString columns) {
  for (const int waitMs : kAskAgainAfterMs) {
    if (waitMs > 0) {
      const auto delay = std::chrono::milliseconds(waitMs);
      co_await QCoro::sleepFor(delay);
    }
    try {
      const QJsonArray stored = co_await rowsByCreateKeys(client, table, workspaceId, keys, columns);
      co_return stored;
    } catch (const AppError& e) {
      if (e.kind() != AppError::Kind::Network) co_return std::nullopt;
    }
  }
  co_return std::nullopt;
}
// A retry whose action found the rows an earlier attempt made: what it sends now is written to
// them (the user may have changed it since), rows it adds are inserted, and rows of the earlier
// attempt it no longer has are removed. Answers the rows as stored now.
QCoro::Task<QJsonArray> writeOver(supabase::Client* client, QString table, QString workspaceId, QJsonArray rows,
                                  QString actionKey, QString columns, bool defaultToNull, QJsonArray found) {
  if (workspaceId.isEmpty()) {
    // A row keyed outside any workspace (a workspace itself): written by its key where the
    // caller may change it; one it may not change yet (a workspace before its owner's
    // membership) is answered as found.
    QJsonArray stored;
    for (const QJsonValue& row : rows) {
      auto update = client->from(table)
                        .update(row.toObject())
                        .eq(kKeyColumn, row.toObject().value(kKeyColumn).toString())
                        .select(columns);
      const QJsonArray written = co_await backend::rows(std::move(update));
      for (const QJsonValue& w : written) stored.append(w);
    }
    co_return stored.size() == found.size() ? stored : found;
  }
  auto upsert = client->from(table).upsert(rows, u"workspace_id,"_s + kKeyColumn, false, defaultToNull).select(columns);
  const QJsonArray stored = co_await backend::rows(std::move(upsert));
  QStringList beyond;
  for (qsizetype i = rows.size(); i < kMaxRowsPerAction; ++i) beyond << rowCreateKey(actionKey, i);
  const QJsonArray extra = co_await rowsByCreateKeys(client, table, workspaceId, beyond, u"id"_s);
  if (!extra.isEmpty()) {
    QStringList ids;
    for (const QJsonValue& row : extra) ids << QString::number(row.toObject().value(u"id"_s).toInteger());
    auto removal = client->from(table).remove().eq(u"workspace_id"_s, workspaceId).in(u"id"_s, ids);
    co_await execute(std::move(removal));
  }
  co_return stored;
}

}  // namespace

QString newCreateKey() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString rowCreateKey(const QString& actionKey, qsizetype index) {
  if (index == 0) return actionKey;
  return QUuid::createUuidV5(QUuid::fromString(actionKey), QString::number(index)).toString(QUuid::WithoutBraces);
}

QString createFailureText(const QString& prefix, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return saysWhetherSaved(e) ? errorText(e) : prefix + errorText(e);
  } catch (...) {
    return prefix + errorText(error);
  }
}

// A unique clash of any kind: one on another column (a document number the first attempt
// took) may hide that the first attempt's rows are stored, which the key then tells.
static bool isUniqueClash(const AppError& e) {
  const auto& refusal = e.backendError();
  return refusal && refusal->code() == QLatin1String("23505");
}

bool isCreateKeyClash(const AppError& e) {
  const auto& refusal = e.backendError();
  return refusal && refusal->code() == QLatin1String("23505") &&
         (refusal->message().contains(kKeyColumn) || refusal->details().contains(kKeyColumn));
}

QCoro::Task<QJsonArray> rowsByCreateKeys(supabase::Client* client, QString table, QString workspaceId,
                                         QStringList keys, QString columns) {
  supabase::Query query = client->from(table).select(columns + u", "_s + kKeyColumn).in(kKeyColumn, keys);
  if (!workspaceId.isEmpty()) query.eq(u"workspace_id"_s, workspaceId);
  query.options(supabase::CallOptions{kAskTimeout, nullptr});
  const QJsonArray found = co_await rows(query);
  QJsonArray ordered;
  for (const QString& key : keys)
    for (const QJsonValue& row : found)
      if (row.toObject().value(kKeyColumn).toString() == key) ordered.append(row);
  co_return ordered;
}

QCoro::Task<QJsonArray> insertOnce(supabase::Client* client, QString table, QJsonArray rows, QString actionKey,
                                   QString columns, bool defaultToNull, OnRetry onRetry) {
  if (rows.isEmpty()) co_return QJsonArray();
  if (actionKey.isEmpty()) actionKey = newCreateKey();
  if (columns.isEmpty()) columns = u"id"_s;
  QStringList keys;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    QJsonObject row = rows.at(i).toObject();
    keys << rowCreateKey(actionKey, i);
    row.insert(kKeyColumn, keys.last());
    rows[i] = row;
  }
  const QString workspaceId = rows.first().toObject().value(u"workspace_id"_s).toString();

  std::optional<AppError> lost;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::optional<AppError> failure;
    try {
      auto request = client->from(table).insert(rows, defaultToNull).select(columns);
      const QJsonValue made = co_await execute(std::move(request));
      co_return made.toArray();
    } catch (const AppError& e) {
      failure = e;
    }
    if (!isUniqueClash(*failure) && !answerLost(*failure)) throw *failure;
    // An earlier attempt got in (clash), or this one may have: the key says which.
    const std::optional<QJsonArray> found = co_await madeWith(client, table, workspaceId, keys, columns);
    if (!found) throw CreateUnconfirmed();
    const QJsonArray stored = *found;
    if (!stored.isEmpty()) {
      // Made by this attempt or an earlier one: either way the rows now hold what was sent.
      if (onRetry == OnRetry::WriteChanges)
        co_return co_await writeOver(client, table, workspaceId, rows, actionKey, columns, defaultToNull, stored);
      co_return stored;
    }
    // A clash with rows this user cannot read, or gone since, or with another row than an
    // earlier attempt's: nothing here to answer with.
    if (isUniqueClash(*failure)) throw *failure;
    lost = failure;
  }
  throw CreateNotSaved(lost->message());
}

QCoro::Task<QJsonValue> insertOneOnce(supabase::Client* client, QString table, QJsonObject row, QString actionKey,
                                      QString columns, OnRetry onRetry) {
  QJsonArray rows;
  rows.append(row);
  const QJsonArray stored =
      co_await insertOnce(client, std::move(table), rows, std::move(actionKey), columns, true, onRetry);
  if (stored.isEmpty()) throw invalidReply(u"Resposta inválida do servidor ao salvar."_s);
  co_return stored.first();
}

QCoro::Task<QJsonValue> callOnce(supabase::Query query) {
  try {
    const QJsonValue answer = co_await execute(query);
    co_return answer;
  } catch (const AppError& e) {
    if (!answerLost(e)) throw;
  }
  // Asked again with the same key, the procedure answers what the first call did, or does it now.
  query.options(supabase::CallOptions{kAskTimeout, nullptr});
  for (const int waitMs : kAskAgainAfterMs) {
    if (waitMs > 0) {
      const auto delay = std::chrono::milliseconds(waitMs);
      co_await QCoro::sleepFor(delay);
    }
    try {
      const QJsonValue answer = co_await execute(query);
      co_return answer;
    } catch (const AppError& e) {
      if (e.kind() != AppError::Kind::Network) throw;
    }
  }
  throw CreateUnconfirmed();
}

}  // namespace brivanta::backend
