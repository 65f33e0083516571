#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/stock_info.h"
#include "models/stock_write_off_result.h"

namespace brivanta::record_editor {

// Who asks to finalise: the editor's own menus, a workflow run concluding a step that leaves it
// open, or one concluding the run itself (its last step, or ending it early), which archives it.
enum class FinalizeVariant { Editor, Workflow, WorkflowEnd };

struct FinalizeTexts {
  QString title;
  QString information;
  QString heading;
  QString stockLeadIn;
  QString confirm;
};
const FinalizeTexts& finalizeTexts(FinalizeVariant variant);

// What the finalise dialog offers and what the user chose; made afresh for every dialog.
struct FinalizeRequest {
  FinalizeVariant variant = FinalizeVariant::Editor;
  bool hasStockItems = false;
  QString itemsSummary;
};
struct FinalizeOptions {
  bool launchTransaction = true;
  bool writeOffStock = false;
};

// Whether any item has a quantity above 0 (an item without one counts as 0).
bool hasStockItems(const QList<StockableRelationshipValue>& values);
// "2 un, 1 un, 3 un…": the rounded quantities of the first three items, always with the ellipsis.
QString stockItemsSummary(const QList<StockableRelationshipValue>& values);
// A whole quantity without decimals, otherwise two decimals with a point.
QString fmtQuantity(double quantity);

// The rich toast that reports a write-off. Items that could not be written off are named in
// lines of their own, so a failure never passes for a success.
struct WriteOffNotice {
  QString title;
  QStringList lines;
  bool warning = false;
};
// None when there is nothing to report. `names` gives the failed items' names; an id without
// one is shown as "Item #" and the id.
std::optional<WriteOffNotice> writeOffNotice(const StockWriteOff& outcome, const QHash<qint64, QString>& names);

// The title of a document's transactions: the label the list cached for it, else the prefix
// ("DOC" without one), "-" and the number padded to 4 digits ("????" without a number).
QString documentTransactionsTitle(const std::optional<QString>& cachedLabel, const std::optional<QString>& sigla,
                                  std::optional<qint64> number);

}  // namespace brivanta::record_editor
