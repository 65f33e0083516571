/*
 * Reads and writes the two category tables through file-local coroutine templates that take the
 * table name and the row type, so the category and subcategory methods differ in little but those
 * arguments. A public method gets the client from requireClient and awaits a helper, which sends
 * the query and, except for a delete, turns the JSON answer into rows with Row::fromJson. Writes
 * through the helpers mark the row only after the awaited answer, so a failed request marks
 * nothing. The public methods pass exceptions on through toAppError; seeding logs them instead.
 */
#include "services/financial_category_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLoggingCategory>

#include <supabase/client.h>

#include "models/model_error.h"
#include "models/supabase/sb_finance_json.h"
#include "services/realtime_sync_service.h"
#include "services/service_errors.h"

namespace brivanta {

namespace {

Q_LOGGING_CATEGORY(lcCategories, "FinancialCategoryService")

const QString kCategories = QStringLiteral("financial_categories");
const QString kSubcategories = QStringLiteral("financial_subcategories");

// Categories are not in the change feed: marked once written, so that what keeps reads between
// visits (rows carry their categories) forgets them.
void markWritten(const QString& table, qint64 id) { RealtimeSyncService::instance().markLocalWrite(table, {id}); }

// Parameters are taken by value because the coroutine suspends: its frame keeps the copies, where
// a reference could dangle. No rows gives an empty list.
template <class Row>
QCoro::Task<QList<Row>> readAll(supabase::Client* client, QString table, QString workspaceId) {
  auto query = client->from(table).select(QStringLiteral("*"));
  // The filters change `query` itself, so the result of the chain can be dropped.
  query.eq(QStringLiteral("workspace_id"), workspaceId).order(QStringLiteral("name"), supabase::Descending);
  const QJsonArray rows = co_await query.selectAll();
  QList<Row> out;
  for (const QJsonValue& row : rows) out.append(Row::fromJson(row.toObject()));
  co_return out;
}

// Returns the row as the server stored it, not the values sent. An error from single() leaves
// before the mark.
template <class Row>
QCoro::Task<Row> insertRow(supabase::Client* client, QString table, QJsonObject values) {
  const QJsonValue row = co_await client->from(table).insert(values).select(QStringLiteral("*")).single();
  // The new id is known only from the answer, which is why the insert selects its row back.
  markWritten(table, row.toObject().value(QStringLiteral("id")).toInteger());
  co_return Row::fromJson(row.toObject());
}

// Both id and workspace must match, so an id from another workspace changes nothing there.
// single() then turns the missing row into an error instead of a quiet success.
template <class Row>
QCoro::Task<Row> updateRow(supabase::Client* client, QString table, qint64 id, QString workspaceId,
                           QJsonObject values) {
  // `values` is this coroutine's own copy, so the caller's object stays as it was. The time is
  // this machine's clock in UTC, and replaces an `updated_at` already in the object.
  values.insert(QStringLiteral("updated_at"), finance_json::timestampText(QDateTime::currentDateTimeUtc()));
  auto query = client->from(table).update(values);
  query.eq(QStringLiteral("id"), id).eq(QStringLiteral("workspace_id"), workspaceId);
  const QJsonValue row = co_await query.select(QStringLiteral("*")).single();
  markWritten(table, id);
  co_return Row::fromJson(row.toObject());
}

// Asks for no row back, unlike updateRow: deleting an id that is already gone ends normally, and
// the id is marked all the same.
QCoro::Task<void> deleteRow(supabase::Client* client, QString table, qint64 id, QString workspaceId) {
  auto query = client->from(table).remove();
  query.eq(QStringLiteral("id"), id).eq(QStringLiteral("workspace_id"), workspaceId);
  co_await query.execute();
  markWritten(table, id);
}

}  // namespace

// The client is not owned. The QPointer turns null when the client is destroyed, so each method
// goes through requireClient instead of using the member directly.
FinancialCategoryService::FinancialCategoryService(supabase::Client* client) : m_client(client) {}

QCoro::Task<QList<SbCategory>> FinancialCategoryService::getCategories(QString workspaceId) {
  try {
    // The await has to stay inside the try: a failure of the request is rethrown at this point,
    // when the coroutine resumes.
    co_return co_await readAll<SbCategory>(requireClient(m_client), kCategories, workspaceId);
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

QCoro::Task<QList<SbSubcategory>> FinancialCategoryService::getSubcategories(QString workspaceId) {
  try {
    co_return co_await readAll<SbSubcategory>(requireClient(m_client), kSubcategories, workspaceId);
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

QCoro::Task<SbCategory> FinancialCategoryService::createCategory(SbCategory category) {
  try {
    co_return co_await insertRow<SbCategory>(requireClient(m_client), kCategories, category.toInsertJson());
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

QCoro::Task<SbCategory> FinancialCategoryService::updateCategory(SbCategory category) {
  try {
    // The id and workspace go along separately as the row filter; the body is the same JSON that
    // an insert sends.
    co_return co_await updateRow<SbCategory>(requireClient(m_client), kCategories, category.id, category.workspaceId,
                                             category.toInsertJson());
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

QCoro::Task<void> FinancialCategoryService::deleteCategory(qint64 categoryId, QString workspaceId) {
  try {
    // Sends one delete, on the categories table; no request for the subcategories is made here.
    co_await deleteRow(requireClient(m_client), kCategories, categoryId, workspaceId);
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

QCoro::Task<SbSubcategory> FinancialCategoryService::createSubcategory(SbSubcategory subcategory) {
  try {
    co_return co_await insertRow<SbSubcategory>(requireClient(m_client), kSubcategories, subcategory.toInsertJson());
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

QCoro::Task<SbSubcategory> FinancialCategoryService::updateSubcategory(SbSubcategory subcategory) {
  try {
    co_return co_await updateRow<SbSubcategory>(requireClient(m_client), kSubcategories, subcategory.id,
                                                subcategory.workspaceId, subcategory.toInsertJson());
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

QCoro::Task<void> FinancialCategoryService::deleteSubcategory(qint64 subcategoryId, QString workspaceId) {
  try {
    co_await deleteRow(requireClient(m_client), kSubcategories, subcategoryId, workspaceId);
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

QCoro::Task<void> FinancialCategoryService::seedDefaultCategories(QString workspaceId) {
  try {
    const QJsonObject args{{QStringLiteral("p_workspace_id"), workspaceId}};
    // Whether defaults already exist is decided by the database function, not here. Its result is
    // not used, so callers read the categories again to see them.
    co_await requireClient(m_client)->rpc(QStringLiteral("seed_default_financial_categories"), args).execute();
  } catch (const std::exception& e) {
    // A std::exception ends here in the log, so a caller awaiting the seeding carries on without
    // being told.
    qCWarning(lcCategories).noquote() << QStringLiteral("seedDefaultCategories: ") + QString::fromUtf8(e.what());
  }
}

}  // namespace brivanta
