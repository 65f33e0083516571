#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "services/records/stock_item_service.h"
#include "widgets/dialog_host.h"

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta::widgets {
class AppButton;
}

namespace brivanta::pricing {

struct KitItemGroup {
  qint64 templateId = 0;
  QString name;
  QList<StockItemFacts> items;
};

// The kit item picker without its widgets: the workspace's stock records by record type,
// and the flat list a search shows.
class KitItemPickerState : public QObject {
  Q_OBJECT
 public:
  KitItemPickerState(QSet<qint64> excludedIds, QString workspaceId, StockItemService* service,
                     QObject* parent = nullptr);

  bool isLoading() const { return m_loading; }
  // The read failed: the dialog says so and offers to try again.
  bool loadFailed() const { return m_failed; }
  const QList<KitItemGroup>& groups() const { return m_groups; }
  const QList<StockItemFacts>& allItems() const { return m_allItems; }
  const QList<StockItemFacts>& filtered() const { return m_filtered; }
  const QString& query() const { return m_query; }
  bool searching() const { return !m_query.trimmed().isEmpty(); }

  QCoro::Task<void> load();
  void setQuery(const QString& text);
  // Groups and items by name in code-unit order (capitals before small letters).
  void setItems(QList<StockItemFacts> rows);

 signals:
  void changed();

 private:
  QSet<qint64> m_excluded;
  QString m_workspaceId;
  QPointer<StockItemService> m_service;
  bool m_loading = true;
  bool m_failed = false;
  QList<KitItemGroup> m_groups;
  QList<StockItemFacts> m_allItems;
  QList<StockItemFacts> m_filtered;
  QString m_query;
};

// The picker's rows: group headers and items (grouped), or items with their type (flat).
class KitItemListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { IsHeaderRole = Qt::UserRole + 1, SubtitleRole, IsServiceRole, TypeNameRole };
  using QAbstractListModel::QAbstractListModel;

  // The rows point into these lists: show them again whenever the lists change.
  void showGrouped(const QList<KitItemGroup>& groups);
  void showFlat(const QList<StockItemFacts>& items);
  bool isFlat() const { return m_flat; }
  // The item of a row; nothing for a header.
  const StockItemFacts* itemAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Row {
    QString header;  // empty for an item
    int count = 0;
    const StockItemFacts* item = nullptr;  // in the picker state's lists, which outlive a reset
  };
  QList<Row> m_rows;
  bool m_flat = false;
};

class KitItemPickerDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  explicit KitItemPickerDialog(KitItemPickerState* state, QWidget* parent = nullptr);

  KitItemPickerState* state() const { return m_state; }
  QLineEdit* searchBox() const { return m_search; }
  QListView* list() const { return m_list; }
  KitItemListModel* model() const { return m_model; }
  // The message shown instead of the list (loading, empty, failed), empty while the list shows.
  QString message() const;
  // The item chosen, once the dialog closed with one.
  const std::optional<StockItemFacts>& picked() const { return m_picked; }
  void pick(const StockItemFacts& item);

 private:
  void rebuild();

  KitItemPickerState* m_state;
  QLineEdit* m_search;
  QStackedWidget* m_pages;
  QListView* m_list;
  KitItemListModel* m_model;
  QLabel* m_message;
  QWidget* m_spinner;
  widgets::AppButton* m_retry;
  std::optional<StockItemFacts> m_picked;
};

// Completes with the chosen record, or nothing when closed without a choice.
QCoro::Task<std::optional<StockItemFacts>> showKitItemPicker(QWidget* anchor, QSet<qint64> excludedIds,
                                                             QString workspaceId, StockItemService* service);

}  // namespace brivanta::pricing
