#pragma once

#include <QString>

namespace brivanta {

// One catalogue item lowered by a document's finalisation.
struct StockWriteOffResult {
  qint64 instanceId = 0;
  QString itemName;
  double requestedQuantity = 0.0;
  double writtenOffQuantity = 0.0;

  bool isShort() const { return writtenOffQuantity < requestedQuantity; }
};

// What a write-off did: the items lowered, in the order first met in the document, and the
// ids of items that could not be written off (missing record, refused or failed write).
struct StockWriteOff {
  QList<StockWriteOffResult> results;
  QList<qint64> failedInstanceIds;

  bool anyShort() const {
    for (const auto& r : results)
      if (r.isShort()) return true;
    return false;
  }
};

}  // namespace brivanta
