#pragma once

#include <QList>
#include <QStringList>

namespace brivanta {

// What a screen shows, as the change feed tells it apart: a screen subscribes to kinds of data
// and the data layer alone knows which tables hold each.
enum class DataKind {
  Records,             // records of every type, stock and documents included
  RecordTypes,         // record types and their fields
  Tags,                // the tags and statuses of record types
  Transactions,        // financial transactions
  Accounts,            // financial accounts
  FinanceCategories,   // financial categories and subcategories
  FinanceSettings,     // the workspace's finance settings
  Workflows,           // workflow definitions
  WorkflowRuns,        // workflow executions
  CalendarEvents,      // calendar events
  CalendarCategories,  // calendar categories
  CalendarSources,     // record types shown on the calendar
  Workspace,           // the workspace, its company profile and its fees
  Members,             // the workspace's members
};

// The tables that hold the kinds, each once, in the order of the kinds.
QStringList tablesOf(const QList<DataKind>& kinds);

}  // namespace brivanta
