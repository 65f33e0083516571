#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/field_type.h"
#include "models/rows/record_rows.h"

namespace brivanta {
class LoadStatus;
class RecordsGateway;
}

namespace brivanta::screens {

// Presentation of a category of the hub.
struct CatMeta {
  QString label;
  char32_t glyph;
  QColor color;
};

// "contato", "catalogo", "geral", "documento": the sections in display order.
const QStringList& hubCategoryOrder();
// A key outside the table is presented like "geral".
const CatMeta& hubCategoryMeta(const QString& key);
// "documento" for a document type whatever its category; else its category, "geral" when it
// has none.
QString hubCategoryKey(const CustomEntityRow& row);
// "1 registro", "N registros" or "Nenhum registro".
QString recordCountText(qint64 count);

// The records hub's state: the workspace's types grouped by category with their record
// counts, and the search.
class RecordsHubState : public QObject {
  Q_OBJECT
 public:
  RecordsHubState(RecordsGateway* service, QString workspaceId, QObject* parent = nullptr);

  const QString& workspaceId() const { return m_workspaceId; }
  bool isLoading() const { return m_loading; }
  // Whether the types shown are current; a failed read shows there, never as no types.
  LoadStatus* loadStatus() const { return m_status; }

  // Reloads types and counts: one read of the types, then one exact count per type, all
  // counts in flight at once. A failure keeps what the last good load showed.
  // Quietly: what is shown stays until the new load replaces it (a remote change).
  QCoro::Task<void> load(bool quietly = false);

  QString query() const { return m_query; }
  void setSearchText(const QString& text);

  // The rows of one category matching the search, in load order.
  QList<CustomEntityRow> filtered(const QString& key) const;
  // The matching rows of the four sections in section order (the new-record picker).
  QList<CustomEntityRow> pickerRows() const;
  bool hasVisibleRows() const { return !pickerRows().isEmpty(); }
  qint64 countOf(qint64 typeId) const { return m_recordCounts.value(typeId, 0); }

 signals:
  void changed();

 private:
  QPointer<RecordsGateway> m_service;
  QString m_workspaceId;
  LoadStatus* m_status = nullptr;
  bool m_loading = true;
  QString m_query;
  QMap<QString, QList<CustomEntityRow>> m_templatesByCategory;
  QHash<qint64, qint64> m_recordCounts;
};

}  // namespace brivanta::screens
