/*
 * Creates the form's three relation controls under the given parent and returns them as plain
 * widgets, so the form never depends on their classes. Starting values arrive as optionals: the
 * single link takes its optional unchanged, while the two list controls get a real list in its
 * place. Later changes come back through the onChanged handler moved into each control.
 */
#include "screens/record_editor/neighbour_inputs.h"

#include "widgets/relations/searchable_multiple_relationship_field.h"
#include "widgets/relations/searchable_relationship_field.h"
#include "widgets/relations/stockable_relationship_field.h"

namespace brivanta::record_editor {

// The controls find the backend and the toasts through the app's services above `parent`.

QWidget* createSearchableRelationshipField(const CustomField& field, std::optional<qint64> currentId,
                                           std::function<void(std::optional<qint64>)> onChanged, QWidget* parent) {
  return new relations::SearchableRelationshipField(field, currentId, std::move(onChanged), parent);
}

QWidget* createSearchableMultipleRelationshipField(const CustomField& field, std::optional<QList<qint64>> currentIds,
                                                   std::function<void(QList<qint64>)> onChanged, QWidget* parent) {
  // From here on no stored value and an empty list are the same: both start the control without
  // links.
  return new relations::SearchableMultipleRelationshipField(field, currentIds.value_or(QList<qint64>{}),
                                                            std::move(onChanged), parent);
}

QWidget* createStockableRelationshipField(const CustomField& field,
                                          std::optional<QList<RelatedItemWithValue>> currentItems,
                                          std::function<void(QList<RelatedItemWithValue>)> onChanged, QWidget* parent) {
  return new relations::StockableRelationshipFieldWidget(field, currentItems.value_or(QList<RelatedItemWithValue>{}),
                                                         std::move(onChanged), parent);
}

}  // namespace brivanta::record_editor
