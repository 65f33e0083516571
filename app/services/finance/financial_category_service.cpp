/*
 * Reads and writes category and subcategory rows through the backend client, using coroutine
 * helpers shared by both tables. Public methods get the client from requireClient() and pick the
 * table and row type; the helpers build the query, await it and parse the answer. The insert,
 * update and delete helpers mark the row as written only after the backend has answered, so a
 * failed write marks nothing. Seeding goes its own way: it calls a database function, marks
 * nothing itself and turns exceptions into a log line.
 */
#include "services/finance/financial_category_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLoggingCategory>

#include <supabase/client.h>

#include "models/model_error.h"
#include "models/rows/finance_json.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/backend/realtime_sync_service.h"
#include "services/backend/service_errors.h"

namespace brivanta {

namespace {

Q_LOGGING_CATEGORY(lcCategories, "FinancialCategoryService")

const QString kCategories = QStringLiteral("financial_categories");
const QString kSubcategories = QStringLiteral("financial_subcategories");

// Categories are not in the change feed: marked once written, so that what keeps reads between
// visits (rows carry their categories) forgets them.
void markWritten(const QString& table, qint64 id) { RealtimeSyncService::instance().markLocalWrite(table, {id}); }

// The strings are taken by value because a coroutine outlives the call that started it: a
// reference to a caller's temporary could dangle once the query suspends.
template <class Row>
QCoro::Task<QList<Row>> readAll(supabase::Client* client, QString table, QString workspaceId) {
  auto query = client->from(table).select(QStringLiteral("*"));
  query.eq(QStringLiteral("workspace_id"), workspaceId).order(QStringLiteral("name"), supabase::Descending);
  const QJsonArray rows = co_await backend::selectAll(query);
  co_return backend::parse([&] {
    QList<Row> out;
    for (const QJsonValue& row : rows) out.append(Row::fromJson(row.toObject()));
    return out;
  });
}

template <class Row>
QCoro::Task<Row> insertRow(supabase::Client* client, QString table, QJsonObject values, QString createKey) {
  const QJsonValue row = co_await backend::insertOneOnce(client, table, values, createKey, QStringLiteral("*"));
  // The id comes from the returned row, as the caller has none before the insert. Marking comes
  // before parsing: the row is already stored, so kept data has to be dropped even if the answer
  // can't be parsed.
  markWritten(table, row.toObject().value(QStringLiteral("id")).toInteger());
  co_return backend::parse([&] { return Row::fromJson(row.toObject()); });
}

template <class Row>
QCoro::Task<Row> updateRow(supabase::Client* client, QString table, qint64 id, QString workspaceId,
                           QJsonObject values) {
  // Replaces any updated_at already in the values with this machine's clock in UTC.
  values.insert(QStringLiteral("updated_at"), finance_json::timestampText(QDateTime::currentDateTimeUtc()));
  auto query = client->from(table).update(values);
  // Both filters must match, so an id paired with another workspace's id selects no row.
  query.eq(QStringLiteral("id"), id).eq(QStringLiteral("workspace_id"), workspaceId);
  const auto read = query.select(QStringLiteral("*"));
  const QJsonValue row = co_await backend::single(read);
  markWritten(table, id);
  co_return backend::parse([&] { return Row::fromJson(row.toObject()); });
}

// Asks for no row back, so callers learn only that the request went through, not whether a row
// matched.
QCoro::Task<void> deleteRow(supabase::Client* client, QString table, qint64 id, QString workspaceId) {
  auto query = client->from(table).remove();
  query.eq(QStringLiteral("id"), id).eq(QStringLiteral("workspace_id"), workspaceId);
  co_await backend::execute(query);
  markWritten(table, id);
}

}  // namespace

FinancialCategoryService::FinancialCategoryService(supabase::Client* client) : m_client(client) {}

QCoro::Task<QList<CategoryRow>> FinancialCategoryService::getCategories(QString workspaceId) {
  // The member is read once, before suspending, and nothing after the co_await uses this object.
  const auto client = requireClient(m_client);
  co_return co_await readAll<CategoryRow>(client, kCategories, workspaceId);
}

QCoro::Task<QList<SubcategoryRow>> FinancialCategoryService::getSubcategories(QString workspaceId) {
  const auto client = requireClient(m_client);
  co_return co_await readAll<SubcategoryRow>(client, kSubcategories, workspaceId);
}

QCoro::Task<CategoryRow> FinancialCategoryService::createCategory(CategoryRow category, QString createKey) {
  const auto client = requireClient(m_client);
  const auto values = category.toInsertJson();
  co_return co_await insertRow<CategoryRow>(client, kCategories, values, createKey);
}

QCoro::Task<CategoryRow> FinancialCategoryService::updateCategory(CategoryRow category) {
  const auto client = requireClient(m_client);
  // The update sends the same values as an insert, so every column toInsertJson() writes is
  // overwritten. Pass a complete row, not just the changed fields.
  const auto values = category.toInsertJson();
  co_return co_await updateRow<CategoryRow>(client, kCategories, category.id, category.workspaceId, values);
}

// Only the category itself is deleted and marked here. That mark is enough for FinanceStore, which
// drops kept months and years on a category change, and a kept year holds the subcategories too.
QCoro::Task<void> FinancialCategoryService::deleteCategory(qint64 categoryId, QString workspaceId) {
  const auto client = requireClient(m_client);
  co_await deleteRow(client, kCategories, categoryId, workspaceId);
}

QCoro::Task<SubcategoryRow> FinancialCategoryService::createSubcategory(SubcategoryRow subcategory, QString createKey) {
  const auto client = requireClient(m_client);
  const auto values = subcategory.toInsertJson();
  co_return co_await insertRow<SubcategoryRow>(client, kSubcategories, values, createKey);
}

QCoro::Task<SubcategoryRow> FinancialCategoryService::updateSubcategory(SubcategoryRow subcategory) {
  const auto client = requireClient(m_client);
  // The id and workspace go separately, as filters that choose the row; `values` holds what is
  // written to it.
  const auto values = subcategory.toInsertJson();
  co_return co_await updateRow<SubcategoryRow>(client, kSubcategories, subcategory.id, subcategory.workspaceId, values);
}

QCoro::Task<void> FinancialCategoryService::deleteSubcategory(qint64 subcategoryId, QString workspaceId) {
  const auto client = requireClient(m_client);
  co_await deleteRow(client, kSubcategories, subcategoryId, workspaceId);
}

// The client check sits inside the try block, so an exception from it is logged like a failed
// request. Callers get no sign of failure and should read the categories afterwards to see what
// exists.
QCoro::Task<void> FinancialCategoryService::seedDefaultCategories(QString workspaceId) {
  try {
    const QJsonObject args{{QStringLiteral("p_workspace_id"), workspaceId}};
    auto request = requireClient(m_client)->rpc(QStringLiteral("seed_default_financial_categories"), args);
    co_await backend::execute(std::move(request));
  } catch (const std::exception& e) {
    qCWarning(lcCategories).noquote() << QStringLiteral("seedDefaultCategories: ") + QString::fromUtf8(e.what());
  }
}

}  // namespace brivanta
