/*
 * Reads a workspace's settings with defaults filled in, and writes its name, logo and cost
 * strategy one at a time. Each write validates its input, fills a WorkspaceChange with just the
 * column it means to change, and passes it to updateColumns, which turns an update that reached no
 * row into NotFound. Reads go through WorkspaceGateway, except the user's list, which starts from
 * TeamService.
 */
#include "services/workspace/workspace_settings_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <supabase/client.h>

#include "services/workspace/team_service.h"
#include "services/backend/public_image_upload.h"
#include "services/backend/service_errors.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {

using namespace Qt::StringLiterals;

WorkspaceSettingsService::WorkspaceSettingsService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

// The accepted values, built once on first use. loadWorkspace falls back to "weighted_average", so
// that entry has to stay in the list for the default to be saved again.
const QStringList& WorkspaceSettingsService::costStrategies() {
  static const QStringList s{u"weighted_average"_s, u"last_price"_s, u"manual"_s};
  return s;
}

QCoro::Task<WorkspaceSettingsRow> WorkspaceSettingsService::loadWorkspace(QString workspaceId) {
  WorkspaceGateway workspaces(m_client);
  const WorkspaceRow row = co_await workspaces.workspace(workspaceId);
  WorkspaceSettingsRow out;
  // The fallback covers only a null name; a stored empty string is shown as it is.
  out.name = row.name.value_or(u"Workspace"_s);
  out.logoUrl = row.logoUrl;
  out.acquisitionCostStrategy = row.acquisitionCostStrategy.isEmpty() ? u"weighted_average"_s : row.acquisitionCostStrategy;
  if (row.hourlyRateConfig) out.hourlyRateConfig = row.hourlyRateConfig->toVariantMap();
  co_return out;
}

// Gives nothing both for an unreadable row and for a row whose name is null. No "Workspace"
// placeholder is put in, so a caller can tell a stored name from a default.
QCoro::Task<std::optional<QString>> WorkspaceSettingsService::storedName(QString workspaceId) {
  WorkspaceGateway workspaces(m_client);
  const std::optional<WorkspaceRow> row = co_await workspaces.findWorkspace(workspaceId);
  if (!row) co_return std::nullopt;
  co_return row->name;
}

QCoro::Task<QList<WorkspaceTile>> WorkspaceSettingsService::listUserWorkspaces(QString userId) {
  TeamService memberships(requireClient(m_client));
  const QList<WorkspaceRow> workspaces = co_await memberships.getMemberships(userId);
  QList<WorkspaceTile> tiles;
  for (const WorkspaceRow& workspace : workspaces)
    tiles.append(WorkspaceTile{workspace.id, workspace.name.value_or(u"Workspace"_s), workspace.logoUrl});
  co_return tiles;
}

QCoro::Task<void> WorkspaceSettingsService::updateColumns(QString workspaceId, WorkspaceChange change) {
  // Row-level security hides a workspace the user may not change: no row is no success.
  WorkspaceGateway workspaces(m_client);
  const bool done = co_await workspaces.updateWorkspace(workspaceId, change);
  if (!done)
    throw AppError(AppError::Kind::NotFound, u"O workspace não existe mais ou você não pode alterá-lo."_s);
}

QCoro::Task<void> WorkspaceSettingsService::updateName(QString workspaceId, QString name) {
  // Trimming serves the check only: "   " is refused, while " Acme " is stored with its spaces.
  if (name.trimmed().isEmpty()) throw AppError(AppError::Kind::InvalidInput, u"Informe o nome da empresa."_s);
  WorkspaceChange change;
  change.name = name;
  co_await updateColumns(workspaceId, change);
}

// The upload finishes before the row is written, so the row never points to an address that has no
// image yet. A bad picture or a missing user stops the call before anything is sent.
QCoro::Task<QString> WorkspaceSettingsService::updateLogo(QString workspaceId, QString userId, QByteArray picked) {
  if (userId.isEmpty()) throw AppError::notSignedIn();
  const QByteArray png = requireUploadPng(picked);
  QString url;
  // The time in milliseconds gives a new logo its own path, for example
  // "u1/logos/w1_1700000000000.png" for user u1 and workspace w1.
  const QString path = u"%1/logos/%2_%3.png"_s.arg(userId, workspaceId).arg(QDateTime::currentMSecsSinceEpoch());
  const auto client = requireClient(m_client);
  url = co_await uploadPublicPng(client, u"company-logos"_s, path, png);
  WorkspaceChange change;
  // emplace fills the outer optional with a set inner value; an empty inner value would clear the
  // logo.
  change.logoUrl.emplace(url);
  co_await updateColumns(workspaceId, change);
  co_return url;
}

QCoro::Task<void> WorkspaceSettingsService::saveCostStrategy(QString workspaceId, QString strategy) {
  // The match is exact and case-sensitive, so an empty string or "Manual" is refused.
  if (!costStrategies().contains(strategy))
    throw AppError(AppError::Kind::InvalidInput, u"Estratégia de custo desconhecida."_s);
  WorkspaceChange change;
  change.acquisitionCostStrategy = strategy;
  co_await updateColumns(workspaceId, change);
}

}  // namespace brivanta
