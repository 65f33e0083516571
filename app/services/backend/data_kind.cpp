/*
 * Turns kinds of data into the names of the backend tables that store them, so a screen's
 * interests can be compared with change events that carry a table name. The single-kind overload
 * holds the mapping, and the list overload joins its answers; RealtimeRefreshMixin's constructor
 * for kinds gets its table list from the latter.
 */
#include "services/backend/data_kind.h"

namespace brivanta {

namespace {

QStringList tablesOf(DataKind kind) {
  // Without a default case, a compiler that warns about unhandled enumerators can point out a new
  // kind that has no tables yet.
  switch (kind) {
    case DataKind::Records:
      return {QStringLiteral("entity_instances")};
    case DataKind::RecordTypes:
      return {QStringLiteral("custom_entities")};
    case DataKind::Tags:
      return {QStringLiteral("tags")};
    case DataKind::Transactions:
      return {QStringLiteral("financial_transactions")};
    case DataKind::Accounts:
      return {QStringLiteral("financial_accounts")};
    case DataKind::FinanceCategories:
      return {QStringLiteral("financial_categories"), QStringLiteral("financial_subcategories")};
    case DataKind::FinanceSettings:
      return {QStringLiteral("financial_settings")};
    case DataKind::Workflows:
      return {QStringLiteral("workflows")};
    case DataKind::WorkflowRuns:
      return {QStringLiteral("workflow_executions")};
    case DataKind::CalendarEvents:
      return {QStringLiteral("calendar_events")};
    case DataKind::CalendarCategories:
      return {QStringLiteral("calendar_categories")};
    case DataKind::CalendarSources:
      return {QStringLiteral("calendar_entity_sources")};
    case DataKind::Workspace:
      return {QStringLiteral("workspaces"), QStringLiteral("company_profiles"), QStringLiteral("workspace_fees")};
    case DataKind::Members:
      return {QStringLiteral("workspace_members")};
  }
  return {};
}

}  // namespace

QStringList tablesOf(const QList<DataKind>& kinds) {
  QStringList tables;
  // For {FinanceCategories, Tags, FinanceCategories} this gives financial_categories,
  // financial_subcategories, tags: the repeated kind adds nothing.
  for (const DataKind kind : kinds)
    for (const QString& table : tablesOf(kind))
      if (!tables.contains(table)) tables << table;
  return tables;
}

}  // namespace brivanta
