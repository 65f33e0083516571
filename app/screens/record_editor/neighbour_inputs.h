#pragma once

// The inputs the record form borrows from the relations and pricing tools. The form calls only
// these factories, so each tool can grow behind them without touching the form.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/custom_field.h"
#include "models/stock_info.h"

class QWidget;

namespace brivanta::record_editor {

// A link to one record of the field's referenced type; `onChanged` gets the new id or none.
QWidget* createSearchableRelationshipField(const CustomField& field, std::optional<qint64> currentId,
                                           std::function<void(std::optional<qint64>)> onChanged, QWidget* parent);

// Links to several records, shown as chips; `onChanged` gets the new id list.
QWidget* createSearchableMultipleRelationshipField(const CustomField& field, std::optional<QList<qint64>> currentIds,
                                                   std::function<void(QList<qint64>)> onChanged, QWidget* parent);

// Stock items with quantity and captured price, under the field's own title.
QWidget* createStockableRelationshipField(const CustomField& field,
                                          std::optional<QList<RelatedItemWithValue>> currentItems,
                                          std::function<void(QList<RelatedItemWithValue>)> onChanged, QWidget* parent);

// A multi-line text whose height the user drags between `minHeight` and `maxHeight`; accepts
// at most `maxLength` characters. `validator` returns an error text or none.
QWidget* createResizableTextField(const QString& text, std::function<void(QString)> onChanged,
                                  std::function<std::optional<QString>(const QString&)> validator, int initialHeight,
                                  int minHeight, int maxHeight, int maxLength, QWidget* parent);

// Edits a kit's components; reports the components, their total cost and the number of whole
// kits available (none while a component is not found). Money in this file is in cents.
using KitChangeHandler = std::function<void(QList<KitComponent>, qint64 totalCost, std::optional<int> kitCount)>;
QWidget* createKitCompositionWidget(std::optional<qint64> kitId, const QString& workspaceId,
                                    QList<KitComponent> components, KitChangeHandler onChanged, QWidget* parent);

// Fees applied to an item's price; reports the fees and the suggested price.
using FeesChangeHandler = std::function<void(QList<AppliedFeeSnapshot>, qint64 suggestedPrice)>;
QWidget* createAppliedFeesWidget(const QString& workspaceId, qint64 basePrice, QList<AppliedFeeSnapshot> fees,
                                 FeesChangeHandler onChanged, QWidget* parent);
// The fees widget made by createAppliedFeesWidget, given a new base price.
void setAppliedFeesBasePrice(QWidget* feesWidget, qint64 basePrice);

struct HourlyRateCalculatorResult {
  std::optional<qint64> total;        // none when the dialog only saved its configuration
  std::optional<QVariantMap> config;  // salary, hours_per_day, days_per_month, fixed_costs, margin
};

// Completes with none when dismissed.
QCoro::Task<std::optional<HourlyRateCalculatorResult>> showHourlyRateCalculatorDialog(QWidget* anchor,
                                                                                      std::optional<QVariantMap> config,
                                                                                      std::optional<QString> title,
                                                                                      QString workspaceId,
                                                                                      qint64 currentAmount);

}  // namespace brivanta::record_editor

namespace brivanta::record_editor {

// The quantity typed in another unit of the same measure, expressed in the stock unit (a
// label such as "Quilograma (kg)"); none when the unit is not convertible or the user cancels.
QCoro::Task<std::optional<double>> showMeasureConverterDialog(QWidget* anchor, std::optional<QString> unit,
                                                              double quantity);

}  // namespace brivanta::record_editor
