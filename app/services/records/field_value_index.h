#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/rows/record_rows.h"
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
  // the record gateway (a failed read is ignored), then builds.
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

  static double parsePercent(const QString& text);

  // The sum of the `valor` fields plus quantity x captured price of every picked stock item
  // (a missing quantity or price counts as 0), each line rounded to the cent as a till does.
  // Discounts, surcharges and fees are not applied.
  qint64 documentTotalCents() const;

  const CustomEntityRow& entity() const { return m_entity; }
  const EntityInstanceRow& instance() const { return m_instance; }

 private:
  FieldValueIndex() = default;

  CustomEntityRow m_entity;
  EntityInstanceRow m_instance;
  ValueLayout m_layout;
};

}  // namespace brivanta
