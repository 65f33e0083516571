#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/rows/record_rows.h"
#include "models/stock_info.h"

namespace supabase {
class Client;
}

namespace brivanta {

// What the kit views need of one stock record.
struct StockItemFacts {
  qint64 id = 0;
  QStringList fieldValues;
  std::optional<StockInfo> stockInfo;
  QString name;          // first non-empty value, else "Registro #<id>"
  qint64 saleValueCents = 0;  // the sale value with the record's own fees
  double stock = 0;      // quantity available
  std::optional<QString> unit;
  bool isService = false;
  std::optional<qint64> templateId;
  std::optional<QString> templateName;

  // Throws ModelError when `stock_info` holds a value of the wrong type.
  static StockItemFacts fromRow(const EntityInstanceRow& row);
};

// Reads of stock records for kits: the components of one kit and the records a kit may take.
// Failures reach the caller as AppError, a row that does not read too; a record whose stock
// figures do not read is logged and left out.
class StockItemService : public QObject {
  Q_OBJECT
 public:
  explicit StockItemService(supabase::Client* client, QObject* parent = nullptr);

  // The records with these ids that still exist, by id; one `in` read per 200 ids.
  QCoro::Task<QHash<qint64, StockItemFacts>> readItems(QList<qint64> ids);
  // Every record of the workspace that has stock information, of any record type, read page
  // by page past the backend's row cap.
  QCoro::Task<QList<StockItemFacts>> readCandidates(QString workspaceId);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
