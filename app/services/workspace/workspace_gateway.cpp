/*
 * Turns calls about workspaces, headers and fees into table queries, and the JSON that comes back
 * into typed rows. Each query method first gets a usable client through requireClient, since the
 * QPointer turns null once the client is destroyed, then builds a request and hands it to a
 * backend helper that fits the expected answer: one row, an optional row, all rows or a keyed
 * insert. Updates and deletes ask for rows back, and an empty array means that nothing matched.
 * Coroutine arguments are taken by value, so they outlive the caller's own variables across a
 * suspension.
 */
#include "services/workspace/workspace_gateway.h"

#include <QDebug>
#include <QJsonDocument>

#include <supabase/client.h>

#include "models/model_error.h"

#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/backend/service_errors.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

const QString kWorkspaces = u"workspaces"_s;
const QString kHeaders = u"company_profiles"_s;
const QString kFees = u"workspace_fees"_s;

const QString kId = u"id"_s;
const QString kWorkspaceId = u"workspace_id"_s;
const QString kAll = u"*"_s;

// A default QJsonValue is JSON null, so the key stays in the object and the column is written as
// null instead of being left out.
QJsonValue textOrNull(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }

// Keeps the count and order of the rows; an element that is not an object becomes an empty object.
QList<QJsonObject> objects(const QJsonArray& rows) {
  QList<QJsonObject> out;
  for (const QJsonValue& row : rows) out << row.toObject();
  return out;
}

}  // namespace

// Missing and null columns read as empty strings, so a partial row such as the one embedColumns
// asks for also parses, with ownerId and the strategy left empty. The name alone keeps the
// difference: null gives no value, while a stored "" gives an empty name.
WorkspaceRow WorkspaceRow::fromJson(const QJsonObject& row) {
  WorkspaceRow w;
  w.id = row.value(u"id"_s).toString();
  w.ownerId = row.value(u"owner_id"_s).toString();
  if (row.value(u"name"_s).isString()) w.name = row.value(u"name"_s).toString();
  w.logoUrl = row.value(u"logo_url"_s).toString();
  w.acquisitionCostStrategy = row.value(u"acquisition_cost_strategy"_s).toString();
  const QJsonValue config = row.value(u"hourly_rate_config"_s);
  // Any other JSON kind, null included, leaves the configuration unset.
  if (config.isObject()) w.hourlyRateConfig = config.toObject();
  return w;
}

// Only set members become keys, which is what keeps the other columns untouched in an update. A
// change with name "A" and a logoUrl holding an empty inner value gives {"name": "A", "logo_url":
// null}; with logoUrl unset it gives {"name": "A"}.
QJsonObject WorkspaceChange::toJson() const {
  QJsonObject columns;
  if (name) columns.insert(u"name"_s, *name);
  // The outer optional decides whether the column is written at all, the inner one whether it gets
  // text or null.
  if (logoUrl) columns.insert(u"logo_url"_s, textOrNull(*logoUrl));
  if (acquisitionCostStrategy) columns.insert(u"acquisition_cost_strategy"_s, *acquisitionCostStrategy);
  if (hourlyRateConfig) columns.insert(u"hourly_rate_config"_s, *hourlyRateConfig);
  return columns;
}

WorkspaceGateway::WorkspaceGateway(supabase::Client* client) : m_client(client) {}

// --- workspaces ------------------------------------------------------------------------------

QCoro::Task<WorkspaceRow> WorkspaceGateway::workspace(QString workspaceId) {
  supabase::Client* client = requireClient(m_client);
  auto request = client->from(kWorkspaces).select(kAll).eq(kId, workspaceId);
  const QJsonValue row = co_await backend::single(std::move(request));
  co_return backend::parse([&row] { return WorkspaceRow::fromJson(row.toObject()); });
}

QCoro::Task<std::optional<WorkspaceRow>> WorkspaceGateway::findWorkspace(QString workspaceId) {
  supabase::Client* client = requireClient(m_client);
  auto request = client->from(kWorkspaces).select(kAll).eq(kId, workspaceId);
  const QJsonValue row = co_await backend::maybeSingle(std::move(request));
  // No row arrives as something other than an object, which is an ordinary answer here and not an
  // error.
  if (!row.isObject()) co_return std::nullopt;
  co_return backend::parse([&row] { return WorkspaceRow::fromJson(row.toObject()); });
}

// Gives the raw JSON and not WorkspaceRow, so columns that the struct does not carry reach the
// caller too.
QCoro::Task<QJsonArray> WorkspaceGateway::ownedWorkspaceRows(QString ownerId) {
  supabase::Client* client = requireClient(m_client);
  auto request =
      client->from(kWorkspaces).select(kAll).eq(u"owner_id"_s, ownerId).order(u"created_at"_s, supabase::Ascending);
  co_return co_await backend::selectAll(std::move(request));
}

QCoro::Task<QString> WorkspaceGateway::insertWorkspace(QString ownerId, QString name, std::optional<QString> logoUrl,
                                                       QString createKey) {
  supabase::Client* client = requireClient(m_client);
  const QJsonObject row{{u"owner_id"_s, ownerId}, {u"name"_s, name}, {u"logo_url"_s, textOrNull(logoUrl)}};
  // Found again, the workspace is answered as stored: its owner changes it through the
  // workspace's own update (the creation run brings it up to the user's choices).
  const QJsonValue inserted =
      co_await backend::insertOneOnce(client, kWorkspaces, row, createKey, kId, backend::OnRetry::AnswerStored);
  // An answer that is not an object, or has no text id, falls through these conversions as an
  // empty string, so the one check below covers each of those cases.
  const QString id = inserted.toObject().value(kId).toString();
  if (id.isEmpty()) throw AppError(AppError::Kind::Backend, u"O servidor não devolveu o workspace."_s);
  co_return id;
}

QCoro::Task<bool> WorkspaceGateway::updateWorkspace(QString workspaceId, WorkspaceChange change) {
  supabase::Client* client = requireClient(m_client);
  const QJsonObject columns = change.toJson();
  // Selecting the id makes the update answer with the rows it changed. Without it, an update that
  // matched nothing would look the same as one that worked.
  auto request = client->from(kWorkspaces).update(columns).eq(kId, workspaceId).select(kId);
  const QJsonValue rows = co_await backend::execute(std::move(request));
  co_return !rows.toArray().isEmpty();
}

// The embedded object comes back under the table's name, the key that embedded() reads, so the two
// must change together. Columns not listed here are empty in the resulting WorkspaceRow.
QString WorkspaceGateway::embedColumns() { return u"workspaces(id, name, logo_url)"_s; }

std::optional<WorkspaceRow> WorkspaceGateway::embedded(const QJsonObject& row) {
  const QJsonValue workspace = row.value(kWorkspaces);
  if (!workspace.isObject()) return std::nullopt;
  return WorkspaceRow::fromJson(workspace.toObject());
}

// --- company_profiles ------------------------------------------------------------------------

QCoro::Task<QList<QJsonObject>> WorkspaceGateway::companyProfileRows(QString workspaceId, HeaderOrder order) {
  supabase::Client* client = requireClient(m_client);
  // Both orders sort descending: for the boolean is_default, true ranks above false, so the
  // default header comes first.
  const QString column = order == HeaderOrder::DefaultFirst ? u"is_default"_s : u"header_name"_s;
  auto request = client->from(kHeaders)
                     .select(kAll)
                     .eq(kWorkspaceId, workspaceId)
                     .order(column, supabase::Descending, supabase::NullsLast);
  const QJsonArray rows = co_await backend::selectAll(std::move(request));
  co_return objects(rows);
}

QCoro::Task<bool> WorkspaceGateway::hasCompanyProfile(QString workspaceId) {
  supabase::Client* client = requireClient(m_client);
  // One id is enough to answer the question, so the read stops at the first match.
  auto request = client->from(kHeaders).select(kId).eq(kWorkspaceId, workspaceId).limit(1);
  const QJsonValue rows = co_await backend::execute(std::move(request));
  co_return !rows.toArray().isEmpty();
}

QCoro::Task<CompanyProfile> WorkspaceGateway::insertCompanyProfile(CompanyProfile profile, bool isDefault,
                                                                   QString createKey) {
  supabase::Client* client = requireClient(m_client);
  QJsonObject values = profile.saveColumns();
  // insert replaces an existing key, so the argument decides the flag whatever saveColumns gave.
  values.insert(u"is_default"_s, isDefault);
  const QJsonValue row = co_await backend::insertOneOnce(client, kHeaders, values, createKey, kAll);
  co_return backend::parse([&] { return CompanyProfile::fromJson(row.toObject()); });
}

QCoro::Task<std::optional<CompanyProfile>> WorkspaceGateway::updateCompanyProfile(CompanyProfile profile) {
  supabase::Client* client = requireClient(m_client);
  const QJsonObject values = profile.saveColumns();
  // The row is found by the profile's id alone. The full row is selected, so the caller gets the
  // stored values and not an echo of what it sent.
  auto request = client->from(kHeaders).update(values).eq(kId, profile.id).select(kAll);
  const QJsonValue rows = co_await backend::execute(std::move(request));
  if (rows.toArray().isEmpty()) co_return std::nullopt;
  co_return backend::parse([&] { return CompanyProfile::fromJson(rows.toArray().first().toObject()); });
}

QCoro::Task<bool> WorkspaceGateway::deleteCompanyProfile(QString profileId) {
  supabase::Client* client = requireClient(m_client);
  auto request = client->from(kHeaders).remove().eq(kId, profileId).select(kId);
  const QJsonValue rows = co_await backend::execute(std::move(request));
  co_return !rows.toArray().isEmpty();
}

// The procedure's answer is dropped, so unlike the other writes this one gives no sign of whether
// a row changed; a failure shows only as an exception.
QCoro::Task<void> WorkspaceGateway::makeDefaultCompanyProfile(QString profileId) {
  supabase::Client* client = requireClient(m_client);
  const QJsonObject args{{u"p_profile_id"_s, profileId}};
  auto request = client->rpc(u"set_default_company_profile"_s, args);
  co_await backend::execute(std::move(request));
}

// --- workspace_fees --------------------------------------------------------------------------

QCoro::Task<QList<WorkspaceFee>> WorkspaceGateway::fees(QString workspaceId) {
  supabase::Client* client = requireClient(m_client);
  // A workspace keeps a handful of fees, but the read still pages past the row cap.
  auto request = client->from(kFees)
                     .select(kAll)
                     .eq(kWorkspaceId, workspaceId)
                     .order(u"name"_s, supabase::Descending, supabase::NullsLast);
  const QJsonArray rows = co_await backend::selectAll(std::move(request));
  QList<WorkspaceFee> fees;
  for (const QJsonValue& row : rows) {
    // The try sits inside the loop so that a ModelError costs one row: of three rows with a bad
    // second, the first and third are returned in order. Another kind of exception still ends the
    // whole read.
    try {
      fees.append(WorkspaceFee::fromJson(row.toObject()));
    } catch (const ModelError& e) {
      qWarning().noquote() << u"[WorkspaceGateway] taxa ignorada: "_s + e.message() << ":"
                           << QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact);
    }
  }
  co_return fees;
}

QCoro::Task<WorkspaceFee> WorkspaceGateway::insertFee(WorkspaceFee fee, QString createKey) {
  supabase::Client* client = requireClient(m_client);
  // The workspace id has to come from the fee itself, as nothing is added to the row here.
  const QJsonObject row = fee.toJson();
  const QJsonValue stored = co_await backend::insertOneOnce(client, kFees, row, createKey, kAll);
  co_return backend::parse([&] { return WorkspaceFee::fromJson(stored.toObject()); });
}

QCoro::Task<bool> WorkspaceGateway::updateFee(WorkspaceFee fee) {
  supabase::Client* client = requireClient(m_client);
  QJsonObject values = fee.toJson();
  // Taken out so that an edit cannot move a stored fee to another workspace, whatever id the
  // caller's copy carries.
  values.remove(kWorkspaceId);
  auto request = client->from(kFees).update(values).eq(kId, fee.id).select(kId);
  const QJsonValue rows = co_await backend::execute(std::move(request));
  co_return !rows.toArray().isEmpty();
}

QCoro::Task<bool> WorkspaceGateway::deleteFee(QString feeId) {
  supabase::Client* client = requireClient(m_client);
  // As with updates, the ids of the deleted rows come back, so deleting the same fee a second time
  // gives false.
  auto request = client->from(kFees).remove().eq(kId, feeId).select(kId);
  const QJsonValue rows = co_await backend::execute(std::move(request));
  co_return !rows.toArray().isEmpty();
}

}  // namespace brivanta
