#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/custom_field.h"
#include "models/stock_info.h"
#include "services/records/relations_service.h"
#include "widgets/figure_label.h"
#include "widgets/relations/relations_ui.h"
#include "widgets/relations/stockable_selection_dialog.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace brivanta {
class NotificationService;
}

namespace brivanta::widgets {

class AppButton;
class IconButton;
}  // namespace brivanta::widgets

namespace brivanta::relations {

// The items of a stockable relationship field and the records they come from. The records are
// read once for all items (and once per add), kept by id for the field's life; typing a
// quantity reads nothing.
class StockableItemsState : public QObject {
  Q_OBJECT
 public:
  StockableItemsState(RelationsService* service, QList<RelatedItemWithValue> items, QObject* parent = nullptr);
  void setService(RelationsService* service) { m_service = service; }

  const QList<RelatedItemWithValue>& items() const { return m_items; }
  // The record of an item, once read; none while reading or when it does not exist.
  const StockItemRecord* record(qint64 id) const;
  bool isMissing(qint64 id) const { return m_missing.contains(id); }
  bool isReading() const { return m_reading > 0; }

  QCoro::Task<void> readRecords(QList<qint64> ids);
  // Items for the picked records: quantity 1 at the sale value with fees.
  void addRecords(const QList<StockPickRecord>& records);
  // False when the text is a negative number (ignored).
  bool updateQuantity(int index, const QString& text);
  // The same for a quantity already read, such as the measure converter's.
  bool setQuantity(int index, double quantity);
  void removeItem(int index);
  // Reads the item's record again; the reply applies to the item with that id, if still here.
  QCoro::Task<void> refreshPrice(qint64 instanceId);

  QString displayName(qint64 id) const;
  QString shortUnitOf(qint64 id) const;
  bool isService(qint64 id) const;
  // The measure converter is offered once the record is read and its unit has others to
  // convert from.
  bool canConvert(qint64 id) const;
  static qint64 subtotalCents(const RelatedItemWithValue& item);
  qint64 totalCents() const;
  QList<qint64> itemIds() const;

 signals:
  // The list changed shape (add, remove, price, records read): redraw the rows.
  void rowsChanged();
  // Any change of the list, for the host.
  void itemsChanged(const QList<RelatedItemWithValue>& items);
  void toast(const QString& message);

 private:
  RelationsService* m_service;
  QList<RelatedItemWithValue> m_items;
  QHash<qint64, StockItemRecord> m_records;
  QSet<qint64> m_missing;
  int m_reading = 0;
};

// The stock items of a record: a table of item, quantity, unit price and subtotal with a total,
// the stock item picker to add, a price refresh and a remove button per row.
class StockableRelationshipFieldWidget : public RelationsControl {
  Q_OBJECT
 public:
  StockableRelationshipFieldWidget(CustomField field, QList<RelatedItemWithValue> initialItems,
                                   std::function<void(QList<RelatedItemWithValue>)> onItemsChanged,
                                   QWidget* parent = nullptr, RelationsService* service = nullptr,
                                   NotificationService* notifications = nullptr);

  StockableItemsState* state() const { return m_state; }
  QList<QLineEdit*> quantityInputs() const { return m_quantityInputs; }
  QList<QWidget*> rows() const { return m_rows; }
  widgets::AppButton* addButton() const { return m_add; }
  QLabel* totalChip() const { return m_totalChip; }
  QLabel* totalLabel() const { return m_totalValue; }
  QLabel* emptyLabel() const { return m_empty; }
  QWidget* columnHeader() const { return m_columns; }

  QCoro::Task<void> showItemSelectionDialog();
  // Asks the measure converter for the row's quantity and applies its answer as if typed.
  QCoro::Task<void> showQtyConverter(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildRows();
  void refreshTotals();
  QWidget* buildRow(int index);

  CustomField m_field;
  std::function<void(QList<RelatedItemWithValue>)> m_onItemsChanged;
  StockableItemsState* m_state;
  QPointer<NotificationService> m_notifications;
  QLabel* m_totalChip;
  QWidget* m_columns;
  QWidget* m_card;
  QWidget* m_rowsContainer;
  QVBoxLayout* m_rowsLayout;
  QWidget* m_emptyState;
  QLabel* m_empty;
  QWidget* m_totalsRow;
  widgets::FigureLabel* m_totalValue;
  widgets::AppButton* m_add;
  QList<QWidget*> m_rows;
  QList<QLineEdit*> m_quantityInputs;
  QStringList m_quantityTexts;  // as typed, index-aligned with the items
  QList<widgets::FigureLabel*> m_subtotals;
  bool m_compact = false;  // names above the numbers rather than beside them
};

}  // namespace brivanta::relations
