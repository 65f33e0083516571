#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/stock_info.h"
#include "services/records/stock_item_service.h"

namespace brivanta::pricing {

// What the kit view knows of one component's record.
struct KitItemInfo {
  QString name;
  qint64 saleValueCents = 0;
  double stock = 0;
  std::optional<QString> unit;
  bool isService = false;

  static KitItemInfo fromFacts(const StockItemFacts& facts);
};

// The needed quantity of a component: 1 when it was stored without one.
double neededQuantity(const KitComponent& component);
// The kit's value in cents: each component's needed quantity times its captured cost, to the cent.
qint64 kitValue(const QList<KitComponent>& components);
// Whole kits the components' stock allows: 0 with no components; nothing while a component
// has no known record; services and components needing 0 or less do not limit it.
std::optional<double> computeKitQuantity(const QList<KitComponent>& components,
                                         const QHash<qint64, KitItemInfo>& cache);
// The availability chip's text.
QString availabilityText(std::optional<double> kitQuantity, bool componentMissing);

// The kit composition without its widgets: the components, what is known of their records,
// the quantity texts by row, and the report to the record editor after every change.
class KitCompositionState : public QObject {
  Q_OBJECT
 public:
  // The kit's cost in cents.
  using ChangeHandler = std::function<void(QList<KitComponent>, qint64 totalCost, std::optional<double> kitCount)>;

  KitCompositionState(std::optional<qint64> kitInstanceId, QString workspaceId, QList<KitComponent> components,
                      ChangeHandler onChanged, StockItemService* service, QObject* parent = nullptr);

  std::optional<qint64> kitInstanceId() const { return m_kitId; }
  const QString& workspaceId() const { return m_workspaceId; }
  StockItemService* service() const { return m_service; }
  const QList<KitComponent>& components() const { return m_components; }
  const QStringList& quantityTexts() const { return m_qtyTexts; }
  std::optional<KitItemInfo> info(int index) const;
  // The component's record was read and no longer exists.
  bool isMissing(int index) const;
  bool anyMissing() const;
  bool isLoading() const { return m_loading; }

  qint64 value() const { return kitValue(m_components); }
  std::optional<double> kitQuantity() const;
  QString chipText() const { return availabilityText(kitQuantity(), anyMissing()); }
  bool rowHasEnoughStock(int index) const;
  bool canConvert(int index) const;
  // The ids the picker must not offer: the components and the kit itself.
  QSet<qint64> excludedIds() const;

  // Reads every component not known yet in one request, then reports once.
  QCoro::Task<void> loadAll();
  void addComponent(const StockItemFacts& item);
  // A typed quantity; a negative one is ignored. The field keeps what was typed.
  void updateQuantity(int index, const QString& text);
  // A converted quantity: stored exactly, the field rewritten.
  void applyConverted(int index, double quantity);
  void remove(int index);
  QCoro::Task<void> refreshRow(int index);
  QCoro::Task<void> refreshAll();

 signals:
  // Rows were added, removed or re-read: redraw everything.
  void changed();
  // Only figures changed (a quantity typed): redraw figures, keep the fields.
  void figuresChanged();

 private:
  void notify();
  void syncText(int index);
  void applyFacts(const QHash<qint64, StockItemFacts>& facts, const QList<qint64>& asked);

  std::optional<qint64> m_kitId;
  QString m_workspaceId;
  QList<KitComponent> m_components;
  QStringList m_qtyTexts;
  QHash<qint64, KitItemInfo> m_infoCache;
  QSet<qint64> m_missing;
  bool m_loading = false;
  ChangeHandler m_onChanged;
  QPointer<StockItemService> m_service;
};

}  // namespace brivanta::pricing
