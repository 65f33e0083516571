#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "models/custom_entity.h"
#include "models/rows/record_rows.h"
#include "models/stock_info.h"
#include "services/backend/app_error.h"
#include "services/app_event_bus.h"

namespace supabase {
class Client;
}

class QWidget;

namespace brivanta {

class RecordsGateway;

// A field of a record type as the pickers read it ("id, name, type, referenced_entity_id,
// selection_type").
struct PickerField {
  qint64 id = 0;
  QString name;
  QString type;
  std::optional<qint64> referencedEntityId;
  std::optional<QString> selectionType;
};

// A record as the pickers and relationship fields list it.
struct PickableRecord {
  qint64 id = 0;
  QStringList values;  // its field values as text, in slot order (relations::entryText)
  QString label;       // a document's label ("ORC-001 — João"); empty for other records
  std::optional<StockInfo> stockInfo;  // its stock figures, when stored and readable
  QString stockError;                  // why stored figures could not be read
};

// One catalogue record as the stock items field shows it.
struct StockItemRecord {
  qint64 id = 0;
  QStringList fieldValues;
  std::optional<QJsonObject> stockInfo;  // the `stock_info` column, when set
  std::optional<QString> unit;           // its `unit` key
  bool isService = false;                // `is_service` of the record's type
};

// The labels and rows the relationship fields show, shared by every field of the process so a
// form rebuilt on each change reads nothing twice. Dropped whole when records change (a save
// here or another member's change), since any label may name a client that changed.
class RelationReadCache : public QObject {
  Q_OBJECT
 public:
  static RelationReadCache& instance();

  std::optional<QString> label(qint64 recordId) const;
  void setLabel(qint64 recordId, const QString& label) { m_labels.insert(recordId, label); }
  void dropLabel(qint64 recordId) { m_labels.remove(recordId); }
  // The workspace's client type: absent when unknown, an inner none when it has none.
  std::optional<std::optional<qint64>> clientType(const QString& workspaceId) const;
  void setClientType(const QString& workspaceId, std::optional<qint64> typeId) {
    m_clientTypes.insert(workspaceId, typeId);
  }
  void clear();

 private:
  RelationReadCache();
  QHash<qint64, QString> m_labels;
  QHash<QString, std::optional<qint64>> m_clientTypes;
};

// The backend reads of the record pickers and the relationship and stock fields. Every
// failure reaches the caller as AppError unless a method says otherwise.
class RelationsService : public QObject {
  Q_OBJECT
 public:
  explicit RelationsService(supabase::Client* client, QObject* parent = nullptr);

  // The service of the app's services above `widget` (made there on first use), or nullptr.
  static RelationsService* of(QWidget* widget);

  supabase::Client* client() const { return m_client; }

  // "id, name, template_type, sigla" of the type: exactly one row, a known template type.
  virtual QCoro::Task<CustomEntity> readPickerType(qint64 typeId);
  // The type's fields, ascending id.
  virtual QCoro::Task<QList<PickerField>> readPickerFields(qint64 typeId);
  // `has_stock` of the given types; unreadable flags count as no stock (logged).
  virtual QCoro::Task<QHash<qint64, bool>> readStockFlags(QList<qint64> typeIds);
  // Every record of the type with its label, newest first. Throws AppError.
  virtual QCoro::Task<QList<PickableRecord>> readRecordsOfType(qint64 typeId);
  // The ids and values of the given records, in the backend's order; missing ones are absent.
  virtual QCoro::Task<QList<PickableRecord>> readRecordValues(QList<qint64> ids);
  // The label a single relationship field shows for the record (cached). "#" and the id for a
  // record that does not exist.
  virtual QCoro::Task<QString> readLinkLabel(qint64 recordId);
  // Catalogue records for the stock items field, read in pages of ids.
  virtual QCoro::Task<QList<StockItemRecord>> readStockItems(QList<qint64> ids);

 private:
  QCoro::Task<QString> documentLabelOf(EntityInstanceRow record, CustomEntityRow type);
  QCoro::Task<std::optional<qint64>> clientTypeOf(const QString& workspaceId);

  supabase::Client* m_client;
  RecordsGateway* m_gateway;
};

}  // namespace brivanta
