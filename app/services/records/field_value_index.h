#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/rows/record_rows.h"
#include "models/workspace_fee.h"
#include "models/value_layout.h"

namespace supabase {
class Client;
}

namespace brivanta {

// Reads the values of one backend record by field id or name, following the positional value
// layout (ValueLayout), and adds up a document's total.
class FieldValueIndex {
 public:
  // Reads the stock flag of the types that the multiple relationship fields link to through
  // the record gateway (a failed read is ignored) and, when the record chose fees for its
  // amounts, the workspace's fees (a failed read fails the load), then builds.
  static QCoro::Task<FieldValueIndex> load(supabase::Client& client, CustomEntityRow entity, EntityInstanceRow instance);
  // Without any backend read: `hasStockByTypeId` maps a record type id to its has_stock.
  static FieldValueIndex build(CustomEntityRow entity, EntityInstanceRow instance,
                               const QHash<qint64, bool>& hasStockByTypeId);

  // The stored text at the field's slot; empty when the field has no slot (stockable, or not
  // a field of this type) or the record's list is too short.
  QString rawValueById(qint64 fieldId) const;
  QString rawValue(const CustomFieldRow& field) const { return rawValueById(field.id); }
  std::optional<int> slotOf(qint64 fieldId) const { return m_layout.slotOf(fieldId); }
  bool isStockable(const CustomFieldRow& field) const { return m_layout.isStockable(field.id); }
  const ValueLayout& layout() const { return m_layout; }

  // The first field, in the type's field order, whose trimmed, lower-cased name equals the
  // given one trimmed and lower-cased.
  std::optional<CustomFieldRow> fieldByName(const QString& name) const;

  // The workspace fees the record's amounts may have chosen (JSON rows of workspace_fees).
  void setWorkspaceFees(QList<WorkspaceFee> fees) { m_fees = std::move(fees); }

  // What the client pays for the document: money::documentFigures of the stored document
  // (its amounts with their fees, its stock lines, its surcharge and its discount), the same
  // figure as the editor, the PDF and the launch.
  qint64 documentTotalCents() const;

  const CustomEntityRow& entity() const { return m_entity; }
  const EntityInstanceRow& instance() const { return m_instance; }

 private:
  FieldValueIndex() = default;

  CustomEntityRow m_entity;
  EntityInstanceRow m_instance;
  ValueLayout m_layout;
  QList<WorkspaceFee> m_fees;
};

}  // namespace brivanta
