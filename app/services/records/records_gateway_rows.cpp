/*
 * Reads rows by id for RecordsGateway, several at a time or just one. The list reads end in one
 * paged loop that sends a request per page of ids and joins the answers. The single reads become a
 * filter on the id column, handed to rowWhere. The record and record type variants only fix the
 * table, while the caller chooses the columns.
 */
#include <QSet>

#include <supabase/client.h>

#include "services/backend/backend_request.h"
#include "services/backend/service_guard.h"
#include "services/records/records_gateway.h"
#include "services/records/records_gateway_internal.h"
#include "services/records/records_gateway_shapes.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

// Ids travel in the address of a read: pages keep it short and under the row cap.
constexpr qsizetype kIdsPerRead = 300;

}  // namespace

QCoro::Task<QList<QJsonObject>> RecordsGateway::rowsByIds(QString table, QList<qint64> ids, QString columns) {
  // An id repeated in two different pages would bring its row twice, so duplicates go before the
  // split; the first occurrence keeps its place.
  QList<qint64> unique;
  QSet<qint64> seen;
  for (qint64 id : ids)
    if (!seen.contains(id)) {
      seen.insert(id);
      unique << id;
    }
  QList<QJsonObject> out;
  const ServiceGuard alive(this);
  // With 650 distinct ids the pages start at 0, 300 and 600 and the last holds 50. An empty list
  // sends no request.
  for (qsizetype start = 0; start < unique.size(); start += kIdsPerRead) {
    // Later passes come after a suspension, so the gateway is checked before m_client is used
    // again.
    alive.check();
    const QVariantList page = gateway::idList(unique.mid(start, kIdsPerRead));
    auto request = m_client->from(table).select(columns).in(u"id"_s, page);
    const QJsonValue rows = co_await backend::execute(std::move(request));
    // An id without a row leaves no gap or marker, so results can't be matched to the ids by
    // position.
    for (const QJsonValue& row : rows.toArray()) out << row.toObject();
  }
  co_return out;
}

QCoro::Task<QList<QJsonObject>> RecordsGateway::recordRowsByIds(QList<qint64> recordIds, QString columns) {
  co_return co_await rowsByIds(gateway::kRecords, std::move(recordIds), std::move(columns));
}

QCoro::Task<QList<EntityInstanceRow>> RecordsGateway::documentsWithNumbers(QList<qint64> recordIds) {
  const QList<QJsonObject> rows = co_await recordRowsByIds(std::move(recordIds), record_shapes::kDocumentNumberAndType);
  co_return backend::parse([&] {
    QList<EntityInstanceRow> documents;
    documents.reserve(rows.size());
    for (const QJsonObject& row : rows) documents << EntityInstanceRow::fromJson(row);
    return documents;
  });
}

QCoro::Task<std::optional<QJsonObject>> RecordsGateway::rowById(QString table, qint64 id, QString columns) {
  RowsRead read(std::move(columns));
  read.where(u"id"_s, id);
  co_return co_await rowWhere(std::move(table), std::move(read));
}

QCoro::Task<std::optional<QJsonObject>> RecordsGateway::recordRow(qint64 recordId, QString columns) {
  co_return co_await rowById(gateway::kRecords, recordId, std::move(columns));
}

QCoro::Task<std::optional<QJsonObject>> RecordsGateway::recordTypeRow(qint64 recordTypeId, QString columns) {
  co_return co_await rowById(gateway::kRecordTypes, recordTypeId, std::move(columns));
}

}  // namespace brivanta
