/*
 * Reads and changes rows of the `workspaces` table and lists a user's workspaces through
 * TeamService. The setters for name, logo and cost strategy check their input first and then write
 * through updateColumns, which tells a write that matched nothing from one that took effect. A
 * logo is uploaded before its URL is stored, so a failed upload leaves the row as it was.
 */
#include "services/workspace_settings_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <supabase/client.h>

#include "services/team_service.h"
#include "services/public_image_upload.h"
#include "services/service_errors.h"

namespace brivanta {

using namespace Qt::StringLiterals;

WorkspaceSettingsService::WorkspaceSettingsService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

// The values saveCostStrategy accepts, compared exactly. loadWorkspace falls back to the first
// one, so a change here has to keep the two in step.
const QStringList& WorkspaceSettingsService::costStrategies() {
  static const QStringList s{u"weighted_average"_s, u"last_price"_s, u"manual"_s};
  return s;
}

QCoro::Task<WorkspaceSettingsRow> WorkspaceSettingsService::loadWorkspace(QString workspaceId) {
  QJsonObject row;
  try {
    supabase::Client* client = requireClient(m_client);
    // single() makes a missing row an error, whereas storedName uses maybeSingle() and gives no
    // value for it.
    row = (co_await client->from(u"workspaces"_s).select(u"*"_s).eq(u"id"_s, workspaceId).single()).toObject();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  WorkspaceSettingsRow out;
  const QJsonValue name = row.value(u"name"_s);
  // The fallback covers a missing or null name only; an empty string in the row is kept as it is.
  out.name = name.isString() ? name.toString() : u"Workspace"_s;
  out.logoUrl = row.value(u"logo_url"_s).toString();
  const QString strategy = row.value(u"acquisition_cost_strategy"_s).toString();
  out.acquisitionCostStrategy = strategy.isEmpty() ? u"weighted_average"_s : strategy;
  const QJsonValue config = row.value(u"hourly_rate_config"_s);
  // When the column is null or holds something other than an object, the map is left as the row
  // type creates it.
  if (config.isObject()) out.hourlyRateConfig = config.toObject().toVariantMap();
  co_return out;
}

// Gives no value both when the row is not found and when its name is null. Unlike loadWorkspace it
// puts no "Workspace" in place of a missing name, so a caller can tell a stored name from a
// default.
QCoro::Task<std::optional<QString>> WorkspaceSettingsService::storedName(QString workspaceId) {
  QJsonValue row;
  try {
    supabase::Client* client = requireClient(m_client);
    row = co_await client->from(u"workspaces"_s).select(u"name"_s).eq(u"id"_s, workspaceId).maybeSingle();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  const QJsonValue name = row.toObject().value(u"name"_s);
  if (!name.isString()) co_return std::nullopt;
  co_return name.toString();
}

QCoro::Task<QList<WorkspaceTile>> WorkspaceSettingsService::listUserWorkspaces(QString userId) {
  // A local of the coroutine, so the service stays alive in its frame until the awaited read is
  // done.
  TeamService memberships(requireClient(m_client));
  const QList<QJsonObject> rows = co_await memberships.getMemberships(userId);
  QList<WorkspaceTile> tiles;
  for (const QJsonObject& row : rows) {
    const QJsonObject o = row.value(u"workspaces"_s).toObject();
    WorkspaceTile tile;
    tile.id = o.value(u"id"_s).toString();
    tile.name = o.value(u"name"_s).isString() ? o.value(u"name"_s).toString() : u"Workspace"_s;
    tile.logoUrl = o.value(u"logo_url"_s).toString();
    tiles.append(tile);
  }
  co_return tiles;
}

QCoro::Task<void> WorkspaceSettingsService::updateColumns(QString workspaceId, QJsonObject columns) {
  QJsonArray rows;
  try {
    supabase::Client* client = requireClient(m_client);
    // Asking for the id back is what makes the touched rows countable below.
    rows = (co_await client->from(u"workspaces"_s).update(columns).eq(u"id"_s, workspaceId).select(u"id"_s).execute())
               .toArray();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  // Row-level security hides a workspace the user may not change: no row is no success.
  if (rows.isEmpty())
    throw AppError(AppError::Kind::NotFound, u"O workspace não existe mais ou você não pode alterá-lo."_s);
}

QCoro::Task<void> WorkspaceSettingsService::updateName(QString workspaceId, QString name) {
  // Trimming serves the check alone: "   " is refused, while " Acme " is stored with its blanks.
  if (name.trimmed().isEmpty()) throw AppError(AppError::Kind::InvalidInput, u"Informe o nome da empresa."_s);
  const QJsonObject columns{{u"name"_s, name}};
  co_await updateColumns(workspaceId, columns);
}

QCoro::Task<QString> WorkspaceSettingsService::updateLogo(QString workspaceId, QString userId, QByteArray picked) {
  if (userId.isEmpty()) throw AppError::notSignedIn();
  // Done ahead of the upload, so a picture that is refused here leaves nothing in storage and the
  // row unchanged.
  const QByteArray png = requireUploadPng(picked);
  QString url;
  try {
    // The time in milliseconds gives a new logo a path of its own, and so a new URL, which keeps a
    // cached copy of the old picture from showing in its place. User u1 and workspace w1 at
    // 1700000000000 give "u1/logos/w1_1700000000000.png".
    const QString path = u"%1/logos/%2_%3.png"_s.arg(userId, workspaceId).arg(QDateTime::currentMSecsSinceEpoch());
    url = co_await uploadPublicPng(requireClient(m_client), u"company-logos"_s, path, png);
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  const QJsonObject columns{{u"logo_url"_s, url}};
  co_await updateColumns(workspaceId, columns);
  co_return url;
}

QCoro::Task<void> WorkspaceSettingsService::saveCostStrategy(QString workspaceId, QString strategy) {
  if (!costStrategies().contains(strategy))
    throw AppError(AppError::Kind::InvalidInput, u"Estratégia de custo desconhecida."_s);
  const QJsonObject columns{{u"acquisition_cost_strategy"_s, strategy}};
  co_await updateColumns(workspaceId, columns);
}

}  // namespace brivanta
