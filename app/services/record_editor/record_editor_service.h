#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "models/rows/account.h"
#include "models/workspace_fee.h"
#include "services/records/record_list_rows.h"
#include "services/records/records_gateway.h"

namespace supabase {
class Client;
}

namespace brivanta {

// The record list as read: every readable record of the type, the same rows as stored (what the
// list cache keeps), and whether the backend lacked the finalising and workflow columns (such
// rows show every record as active and are never cached). Rows that cannot be read are left
// out of both, with a warning.
struct RecordListRead {
  QList<ParsedRow> rows;
  QJsonArray storedRows;
  bool reduced = false;
};

// The record editor's own backend reads, and its save through the record gateway. Every
// failure reaches the caller as AppError. The methods are virtual so tests can make one of
// them fail against a real backend.
class RecordEditorService : public QObject {
  Q_OBJECT

 public:
  explicit RecordEditorService(supabase::Client* client, QObject* parent = nullptr);
  ~RecordEditorService() override;

  supabase::Client* client() const { return m_client; }
  // A fresh service S over this one's backend, for the editor's parts that read beside it.
  template <class S, class... Args>
  S* createBeside(Args&&... args) const {
    return new S(m_client, std::forward<Args>(args)...);
  }
  // Record pictures come from this service's backend: signed by its storage, fetched only from
  // its address. Nothing without a backend.
  void takePicturesFromThisBackend() const;

  // The type with its fields and tags; AppError when the row does not read as a type.
  virtual QCoro::Task<CustomEntityRow> readRecordType(qint64 recordTypeId);
  // `has_stock` of each asked type; a type without a row keeps no stock.
  virtual QCoro::Task<QHash<qint64, bool>> readHasStock(QList<qint64> recordTypeIds);
  // The workspace's client type, its id and name only, if it has one.
  virtual QCoro::Task<std::optional<CustomEntityRow>> readClientType(QString workspaceId);
  // Every record of the type, paged past the row cap, newest first. Retried with the reduced
  // columns only when the backend lacks a column.
  virtual QCoro::Task<RecordListRead> readRecordList(qint64 recordTypeId);
  // The first value of each client record, when not empty.
  virtual QCoro::Task<QHash<qint64, QString>> readClientNames(QList<qint64> clientIds);
  // One record with its tag; AppError NotFound when it is gone, InvalidInput when it cannot be read.
  virtual QCoro::Task<StoredRecord> readRecord(qint64 recordId);
  virtual QCoro::Task<QList<WorkspaceFee>> readWorkspaceFees(QString workspaceId);
  virtual QCoro::Task<std::optional<QVariantMap>> readHourlyRateConfig(QString workspaceId);
  virtual QCoro::Task<qint64> saveRecord(RecordInstanceSave save);

  // --- stock movements, fees, options --------------------------------------------------------
  // One movement through the records gateway (see RecordsGateway::recordStockMovement).
  using StockMovement = RecordStockMovement;
  virtual QCoro::Task<void> recordStockMovement(StockMovement movement);
  // "weighted_average" when the workspace names none.
  virtual QCoro::Task<QString> readCostStrategy(QString workspaceId);
  // Active accounts, by name descending.
  virtual QCoro::Task<QList<AccountRow>> readActiveAccounts(QString workspaceId);
  // "owner", "admin" or "employee" (also when the row has none).
  virtual QCoro::Task<QString> readMemberRole(QString workspaceId, QString userId);
  // The stored fee, made once per `createKey`.
  virtual QCoro::Task<WorkspaceFee> createWorkspaceFee(QString workspaceId, WorkspaceFee fee, QString createKey = {});
  // Replaces the field's options and renames (or, with no new text, clears) the old option in
  // every record of the type, in one transaction. Answers how many records were rewritten.
  virtual QCoro::Task<int> changeFieldOption(qint64 fieldId, QStringList options, std::optional<QString> oldText,
                                             std::optional<QString> newText);

  // --- finalising, deleting, the document studio ---------------------------------------------
  virtual QCoro::Task<void> finalizeRecord(qint64 recordId);
  // Never throws: the items that could not be written off are listed in the outcome.
  virtual QCoro::Task<StockWriteOff> writeOffStock(QList<StockableRelationshipValue> stockableRelationshipValues);
  // Only the record's row: the backend's foreign keys take care of what refers to it.
  virtual QCoro::Task<void> deleteRecord(qint64 recordId);
  // The record with its type and the type's fields, as stored; none when the row is gone.
  virtual QCoro::Task<std::optional<EntityInstanceRow>> readDocumentForStudio(qint64 recordId);

 protected:
  // One full read of the list, paged; `reduced` without the finalising and run columns.
  virtual QCoro::Task<QJsonArray> readListPages(qint64 recordTypeId, bool reduced);

 private:
  supabase::Client* m_client;
  RecordsGateway* m_gateway;
};

}  // namespace brivanta
