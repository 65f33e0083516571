/*
 * Reads backend rows as JSON objects, with the caller choosing the columns. The record and
 * record-type methods only fix the table name and pass on to rowsByIds for many ids or rowById for
 * one, while fieldRowsOfType filters by the owning type instead. Failures in the requests leave as
 * the AppError that toAppError makes, so callers handle one kind of error.
 */
#include <QSet>

#include <supabase/client.h>

#include "services/service_errors.h"
#include "services/service_guard.h"
#include "services/supabase_service.h"
#include "services/supabase_service_internal.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

// Ids travel in the address of a read: pages keep it short and under the row cap.
constexpr qsizetype kIdsPerRead = 300;

}  // namespace

QCoro::Task<QList<QJsonObject>> SupabaseService::rowsByIds(QString table, QList<qint64> ids, QString columns) {
  QList<qint64> unique;
  QSet<qint64> seen;
  // Duplicates go before paging: the same id at positions 1 and 301 would otherwise fall into two
  // pages and return its row twice.
  for (qint64 id : ids)
    if (!seen.contains(id)) {
      seen.insert(id);
      unique << id;
    }
  QList<QJsonObject> out;
  const ServiceGuard alive(this);
  try {
    // For 650 distinct ids the pages start at 0, 300 and 600 and hold 300, 300 and 50. An empty
    // list sends no request. An id without a row is simply missing from the result, so callers
    // must match rows by id, not by position.
    for (qsizetype start = 0; start < unique.size(); start += kIdsPerRead) {
      alive.check();
      const QVariantList page = gateway::idList(unique.mid(start, kIdsPerRead));
      const QJsonValue rows = co_await m_client->from(table).select(columns).in(u"id"_s, page).execute();
      for (const QJsonValue& row : rows.toArray()) out << row.toObject();
    }
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  co_return out;
}

QCoro::Task<QList<QJsonObject>> SupabaseService::recordRowsByIds(QList<qint64> recordIds, QString columns) {
  const QString table = u"entity_instances"_s;
  co_return co_await rowsByIds(table, std::move(recordIds), std::move(columns));
}

QCoro::Task<QList<QJsonObject>> SupabaseService::recordTypeRowsByIds(QList<qint64> recordTypeIds, QString columns) {
  const QString table = u"custom_entities"_s;
  co_return co_await rowsByIds(table, std::move(recordTypeIds), std::move(columns));
}

QCoro::Task<std::optional<QJsonObject>> SupabaseService::rowById(QString table, qint64 id, QString columns) {
  try {
    const QJsonValue row = co_await m_client->from(table).select(columns).eq(u"id"_s, id).maybeSingle();
    // No matching row gives nullopt, while a failed request throws, so callers can tell the two
    // apart.
    if (!row.isObject()) co_return std::nullopt;
    co_return row.toObject();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

QCoro::Task<std::optional<QJsonObject>> SupabaseService::recordRow(qint64 recordId, QString columns) {
  const QString table = u"entity_instances"_s;
  co_return co_await rowById(table, recordId, std::move(columns));
}

QCoro::Task<std::optional<QJsonObject>> SupabaseService::recordTypeRow(qint64 recordTypeId, QString columns) {
  const QString table = u"custom_entities"_s;
  co_return co_await rowById(table, recordTypeId, std::move(columns));
}

QCoro::Task<QList<QJsonObject>> SupabaseService::fieldRowsOfType(qint64 recordTypeId, QString columns) {
  QList<QJsonObject> out;
  try {
    const QJsonValue rows =
        co_await m_client->from(u"custom_fields"_s).select(columns).eq(u"entity_id"_s, recordTypeId).execute();
    for (const QJsonValue& row : rows.toArray()) out << row.toObject();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  co_return out;
}

}  // namespace brivanta
