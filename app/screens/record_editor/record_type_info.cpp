/*
 * Turns one load's type, fields and linked-type stock flags into the lists and lookup tables that
 * the list and form read. derive() has to run once those inputs are set, and again after a change
 * to them, since field() and slotOf() answer from the tables it fills.
 */
#include "screens/record_editor/record_type_info.h"

#include <QSet>

#include <algorithm>

namespace brivanta::record_editor {

bool isAddressFieldName(const QString& name) {
  static const QSet<QString> names{QStringLiteral("Rua / Avenida"), QStringLiteral("Número"), QStringLiteral("Bairro"),
                                   QStringLiteral("Cidade"),        QStringLiteral("Estado"), QStringLiteral("CEP"),
                                   QStringLiteral("Complemento")};
  return names.contains(name);
}

QList<qint64> referencedTypeIds(const QList<CustomField>& fields) {
  QList<qint64> ids;
  for (const CustomField& f : fields)
    if (f.type == FieldType::relacionamento && f.referencedEntityId && !ids.contains(*f.referencedEntityId))
      ids << *f.referencedEntityId;
  return ids;
}

// A linked type with no entry in referencedHasStock counts as having no stock.
bool RecordTypeInfo::isFieldStockable(const CustomField& f) const {
  return f.type == FieldType::relacionamento && f.isMultiple() && f.referencedEntityId &&
         referencedHasStock.value(*f.referencedEntityId, false);
}

void RecordTypeInfo::derive() {
  // Sorted before indexing, because m_fieldIndex stores positions in `fields`.
  std::sort(fields.begin(), fields.end(), [](const CustomField& a, const CustomField& b) { return a.id < b.id; });
  m_fieldIndex.clear();
  m_slotIndex.clear();
  sortedFieldIds.clear();
  slotFieldIds.clear();
  displayOrderFieldIds.clear();
  imageFieldIds.clear();
  filterableFields.clear();
  for (int i = 0; i < fields.size(); ++i) {
    const CustomField& f = fields.at(i);
    m_fieldIndex.insert(f.id, i);
    sortedFieldIds << f.id;
    // Slots run without gaps: with ids 3, 5 and 8, and 5 stockable, 3 gets slot 0, 8 gets slot 1
    // and slotOf(5) is empty.
    if (!isFieldStockable(f)) {
      m_slotIndex.insert(f.id, static_cast<int>(slotFieldIds.size()));
      slotFieldIds << f.id;
    }
    if (f.type == FieldType::imagem) imageFieldIds << f.id;
    if (f.type == FieldType::selecao || (f.type == FieldType::relacionamento && !f.isMultiple())) filterableFields << f;
  }
  QList<qint64> addressIds;
  for (const CustomField& f : fields)
    if (isAddressFieldName(f.name)) addressIds << f.id;
  for (qint64 id : type.fieldOrder) {
    if (id >= 0) {
      // An ordered id that matches no loaded field is dropped.
      if (m_fieldIndex.contains(id)) displayOrderFieldIds << id;
    } else if (id == kAddressBlockOrderId) {
      displayOrderFieldIds << addressIds;
    }
  }
}

// The pointer refers into `fields`, so changing that list can invalidate it.
const CustomField* RecordTypeInfo::field(qint64 id) const {
  const auto it = m_fieldIndex.constFind(id);
  return it == m_fieldIndex.cend() ? nullptr : &fields.at(*it);
}

std::optional<int> RecordTypeInfo::slotOf(qint64 fieldId) const {
  const auto it = m_slotIndex.constFind(fieldId);
  if (it == m_slotIndex.cend()) return std::nullopt;
  return *it;
}

}  // namespace brivanta::record_editor
