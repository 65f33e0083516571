#include <QLabel>

#include "screens/record_editor/neighbour_inputs.h"

namespace brivanta::record_editor {

// TODO: SearchableRelationshipField (record picker and label).
QWidget* createSearchableRelationshipField(const CustomField& field, std::optional<qint64>,
                                           std::function<void(std::optional<qint64>)>, QWidget* parent) {
  return new QLabel(field.name + QStringLiteral(": vínculo"), parent);
}

// TODO: SearchableMultipleRelationshipField (chips and multi-record picker).
QWidget* createSearchableMultipleRelationshipField(const CustomField& field, std::optional<QList<qint64>>,
                                                   std::function<void(QList<qint64>)>, QWidget* parent) {
  return new QLabel(field.name + QStringLiteral(": vínculos"), parent);
}

// TODO: StockableRelationshipFieldWidget (stock item picker, quantities and prices).
QWidget* createStockableRelationshipField(const CustomField& field, std::optional<QList<RelatedItemWithValue>>,
                                          std::function<void(QList<RelatedItemWithValue>)>, QWidget* parent) {
  return new QLabel(field.name + QStringLiteral(": itens de estoque"), parent);
}

}  // namespace brivanta::record_editor
