/*
 * Turns a RowsRead into a backend query, hands the reply on as plain JSON objects, and updates or
 * deletes rows by id. The public reads only fix the table and pass on to rowsWhere or rowWhere,
 * which both build their query through narrowed, so a new kind of filter belongs there. Nothing
 * here catches an error, so a failed request reaches whoever awaits the task.
 */
#include <supabase/client.h>

#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/records/records_gateway.h"
#include "services/records/records_gateway_internal.h"

namespace brivanta {

using namespace Qt::StringLiterals;

using gateway::kFields;
using gateway::kRecords;
using gateway::kRecordTypes;

namespace {

supabase::Query narrowed(supabase::Client* client, const QString& table, const RowsRead& read) {
  supabase::Query query = client->from(table).select(read.columns);
  for (const RowsRead::Filter& filter : read.filters) {
    switch (filter.test) {
      case RowsRead::Test::Equal:
        query.eq(filter.column, filter.value);
        break;
      case RowsRead::Test::In:
        query.in(filter.column, filter.value.toList());
        break;
      case RowsRead::Test::NotNull:
        // The null QVariant makes this test "is not null"; filter.value is ignored.
        query.not_(filter.column, u"is"_s, QVariant());
        break;
    }
  }
  if (read.order)
    query.order(read.order->column, read.order->descending ? supabase::Descending : supabase::Ascending);
  if (read.limit) query.limit(*read.limit);
  return query;
}

// A reply that is not an array gives an empty list. An element that is not an object becomes an
// empty object, so the row count is kept.
QList<QJsonObject> objects(const QJsonValue& rows) {
  QList<QJsonObject> out;
  for (const QJsonValue& row : rows.toArray()) out << row.toObject();
  return out;
}

}  // namespace

QCoro::Task<QList<QJsonObject>> RecordsGateway::rowsWhere(QString table, RowsRead read) {
  const supabase::Query query = narrowed(m_client, table, read);
  // Without a page key the whole read is one request; with one, selectAll pages by that column.
  if (read.pageKey.isEmpty()) {
    const QJsonValue rows = co_await backend::execute(query);
    co_return objects(rows);
  }
  const QJsonArray rows = co_await backend::selectAll(query, read.pageKey, read.pageSize);
  co_return objects(rows);
}

QCoro::Task<std::optional<QJsonObject>> RecordsGateway::rowWhere(QString table, RowsRead read) {
  const supabase::Query query = narrowed(m_client, table, read);
  const QJsonValue row = co_await backend::maybeSingle(query);
  // No match is an empty optional, not an error.
  if (!row.isObject()) co_return std::nullopt;
  co_return row.toObject();
}

QCoro::Task<QList<QJsonObject>> RecordsGateway::recordRows(RowsRead read) {
  co_return co_await rowsWhere(kRecords, std::move(read));
}

QCoro::Task<std::optional<QJsonObject>> RecordsGateway::recordTypeRowWhere(RowsRead read) {
  co_return co_await rowWhere(kRecordTypes, std::move(read));
}

QCoro::Task<QList<QJsonObject>> RecordsGateway::updateRow(QString table, qint64 id, QJsonObject values,
                                                           QString returning) {
  supabase::Query query = m_client->from(table).update(values).eq(u"id"_s, id);
  // Without returned columns, the result cannot tell a caller whether the id matched a row.
  if (!returning.isEmpty()) query.select(returning);
  const QJsonValue written = co_await backend::execute(query);
  co_return objects(written);
}

QCoro::Task<void> RecordsGateway::deleteRows(QString table, QString column, QList<qint64> ids) {
  const QVariantList list = gateway::idList(ids);
  auto request = m_client->from(table).remove().in(column, list);
  co_await backend::execute(std::move(request));
}

QCoro::Task<void> RecordsGateway::deleteRecordRows(QList<qint64> recordIds) {
  const QString column = u"id"_s;
  co_await deleteRows(kRecords, column, std::move(recordIds));
}

}  // namespace brivanta
