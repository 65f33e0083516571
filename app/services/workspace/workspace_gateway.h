#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/rows/company_profile.h"
#include "models/workspace_fee.h"

namespace supabase {
class Client;
}

namespace brivanta {

// A `workspaces` row as the application reads it.
struct WorkspaceRow {
  QString id;
  QString ownerId;
  std::optional<QString> name;
  QString logoUrl;                  // empty without a logo
  QString acquisitionCostStrategy;  // empty when never chosen
  std::optional<QJsonObject> hourlyRateConfig;

  static WorkspaceRow fromJson(const QJsonObject& row);
};

// The columns of a workspace a writer changes; an unset member keeps its stored value.
struct WorkspaceChange {
  std::optional<QString> name;
  std::optional<std::optional<QString>> logoUrl;  // an empty inner value clears the logo
  std::optional<QString> acquisitionCostStrategy;
  std::optional<QJsonObject> hourlyRateConfig;

  QJsonObject toJson() const;
};


// The gateway to a workspace's own row and its settings tables: `workspaces` (identity, cost
// strategy and hourly-rate configuration), `company_profiles` (document headers) and
// `workspace_fees`. It alone names those tables and their columns; services above it hold the
// rules. Holds only the backend client, so copies are interchangeable. Every call throws
// AppError. Writes give whether a row was written: row-level security hides a row the caller
// may not change, and "nothing written" is then the only sign.
class WorkspaceGateway {
 public:
  explicit WorkspaceGateway(supabase::Client* client);

  // --- workspaces --------------------------------------------------------------------------

  // Exactly one row: a missing or hidden workspace is an error.
  QCoro::Task<WorkspaceRow> workspace(QString workspaceId);
  // The row, or nothing when it is missing or hidden.
  QCoro::Task<std::optional<WorkspaceRow>> findWorkspace(QString workspaceId);
  // Every workspace the user owns, whole rows as stored, oldest first.
  QCoro::Task<QJsonArray> ownedWorkspaceRows(QString ownerId);
  // Creates the workspace, once per `createKey` (a fresh one when empty); gives its id.
  QCoro::Task<QString> insertWorkspace(QString ownerId, QString name, std::optional<QString> logoUrl,
                                       QString createKey = {});
  QCoro::Task<bool> updateWorkspace(QString workspaceId, WorkspaceChange change);

  // How another table's read embeds the workspace, and the workspace it embedded (nothing
  // when the caller may no longer see it).
  static QString embedColumns();
  static std::optional<WorkspaceRow> embedded(const QJsonObject& row);

  // --- company_profiles --------------------------------------------------------------------

  enum class HeaderOrder { ByNameDescending, DefaultFirst };
  // Every header of the workspace; nameless headers last in either order.
  QCoro::Task<QList<QJsonObject>> companyProfileRows(QString workspaceId, HeaderOrder order);
  QCoro::Task<bool> hasCompanyProfile(QString workspaceId);
  // The stored header; a key clash (the one default per workspace) passes on as 23505.
  // Keyed by `createKey` (a fresh one when empty): see backend::insertOnce.
  QCoro::Task<CompanyProfile> insertCompanyProfile(CompanyProfile profile, bool isDefault, QString createKey = {});
  // The header as stored, or nothing when no row was written.
  QCoro::Task<std::optional<CompanyProfile>> updateCompanyProfile(CompanyProfile profile);
  QCoro::Task<bool> deleteCompanyProfile(QString profileId);
  // Makes the header the workspace's only default, in one transaction on the backend.
  QCoro::Task<void> makeDefaultCompanyProfile(QString profileId);

  // --- workspace_fees ----------------------------------------------------------------------

  // Every fee of the workspace, by name from Z to A. A row that does not read as a fee is
  // left out with a warning: the others still apply.
  QCoro::Task<QList<WorkspaceFee>> fees(QString workspaceId);
  // The fee as stored (with its id).
  // Made once per `createKey` (the user action's, kept across its retries; a fresh one when
  // empty): a retry answers what the first attempt made (see backend::insertOnce).
  QCoro::Task<WorkspaceFee> insertFee(WorkspaceFee fee, QString createKey = {});
  // Writes the fee's name, value and type over the row with its id.
  QCoro::Task<bool> updateFee(WorkspaceFee fee);
  QCoro::Task<bool> deleteFee(QString feeId);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
