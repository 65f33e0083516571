/*
 * Joins a record type, one record of it and the workspace's fees into an object that answers
 * lookups by field and computes the document total. Loading gathers the stock flags and fees from
 * the backend, then hands over to the synchronous build, which works out the slot of each field.
 * Lookups afterwards use only the data held here.
 */
#include "services/records/field_value_index.h"

#include "models/stored_document.h"
#include "services/records/records_gateway.h"
#include "services/workspace/workspace_gateway.h"
#include "utils/money.h"
#include "utils/money_ops.h"

namespace brivanta {

QCoro::Task<FieldValueIndex> FieldValueIndex::load(supabase::Client& client, CustomEntityRow entity,
                                                   EntityInstanceRow instance) {
  RecordsGateway gateway(&client);
  // Without the flags, only the record's own stockable values mark fields as stockable.
  const auto recordTypeIds = ValueLayout::linkedTypesToCheck(entity.customFields).values();
  const QHash<qint64, bool> hasStock = co_await gateway.getStockFlags(recordTypeIds);
  QList<WorkspaceFee> fees;
  // This check and the fee read must come before build, which moves the instance away.
  if (!instance.fieldFeeSelections.isEmpty() && instance.workspaceId)
    fees = co_await WorkspaceGateway(&client).fees(*instance.workspaceId);
  FieldValueIndex index = build(std::move(entity), std::move(instance), hasStock);
  index.setWorkspaceFees(std::move(fees));
  co_return index;
}

FieldValueIndex FieldValueIndex::build(CustomEntityRow entity, EntityInstanceRow instance,
                                       const QHash<qint64, bool>& hasStockByTypeId) {
  FieldValueIndex index;
  index.m_entity = std::move(entity);
  index.m_instance = std::move(instance);
  // Fields for which the record already holds stockable values are passed to the layout as well,
  // so they count even when the type's stock flag is absent. Values without a field id are
  // skipped.
  QSet<qint64> stored;
  for (const auto& value : index.m_instance.stockableRelationshipValues)
    if (value.fieldId) stored.insert(*value.fieldId);
  index.m_layout = ValueLayout::build(index.m_entity.customFields, hasStockByTypeId, stored);
  return index;
}

QString FieldValueIndex::rawValueById(qint64 fieldId) const {
  return m_layout.valueOf(m_instance.fieldValues, fieldId);
}

std::optional<CustomFieldRow> FieldValueIndex::fieldByName(const QString& name) const {
  const QString wanted = name.trimmed().toLower();
  for (const CustomFieldRow& field : m_entity.customFields) {
    if (field.name.trimmed().toLower() == wanted) return field;
  }
  return std::nullopt;
}

// After a plain build the fee list is empty, so setWorkspaceFees must be called first if the
// record chose fees.
qint64 FieldValueIndex::documentTotalCents() const {
  const money::DocumentInput in =
      storedDocumentInput(m_entity, m_instance, [this](const CustomFieldRow& f) { return rawValue(f); }, m_fees);
  return money::documentFigures(in).total.cents();
}

}  // namespace brivanta
