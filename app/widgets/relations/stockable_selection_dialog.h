#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QSet>

#include <optional>

#include <QCoroTask>

#include "models/custom_entity.h"
#include "models/stock_info.h"
#include "services/records/relations_service.h"
#include "widgets/relations/relations_ui.h"

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace brivanta::widgets {
class AppButton;
}

namespace brivanta::relations {

// A catalogue record as the stock item picker lists it.
struct StockPickRecord {
  qint64 id = 0;
  QStringList fieldValues;
  std::optional<StockInfo> stockInfo;
  QString searchKey;

  // The first value when not empty, else "Registro #" and the id.
  QString displayName() const;
  // The sale price with the record's own fees, in cents.
  qint64 priceCents() const { return stockInfo ? stockInfo->computedSaleValueCents() : 0; }
  double stock() const { return stockInfo ? stockInfo->quantityAvailable.value_or(0.0) : 0.0; }
  static StockPickRecord fromRecord(const PickableRecord& record);
};

// The stock item picker's state: the type's records, the search, the ticked records in ticking
// order and the records already in the field (shown ticked, locked).
class StockPickerState : public QObject {
  Q_OBJECT
 public:
  StockPickerState(RelationsService* service, qint64 typeId, QList<qint64> alreadyAdded, QObject* parent = nullptr);

  QCoro::Task<void> load(bool showProgress = true);
  void setRecords(const QList<StockPickRecord>& records);
  void setSearch(const QString& text);
  void toggle(qint64 id);
  void select(qint64 id);

  bool isLoading() const { return m_loading; }
  // The last load's failure ("Erro ao carregar dados: ..."), shown in place of the list.
  const std::optional<QString>& loadError() const { return m_loadError; }
  const std::optional<CustomEntity>& entity() const { return m_entity; }
  const QList<StockPickRecord>& filtered() const { return m_filtered; }
  const QList<StockPickRecord>& selected() const { return m_selected; }
  bool isTicked(qint64 id) const { return isLocked(id) || isSelected(id); }
  bool isLocked(qint64 id) const { return m_alreadyAdded.contains(id); }
  bool isSelected(qint64 id) const;
  bool hasRecord(qint64 id) const;
  QString title() const;
  QString footerText() const;

 signals:
  void changed();

 private:
  void refilter();

  RelationsService* m_service;
  qint64 m_typeId;
  QSet<qint64> m_alreadyAdded;
  std::optional<CustomEntity> m_entity;
  std::optional<QString> m_loadError;
  QList<StockPickRecord> m_all;
  QList<StockPickRecord> m_filtered;
  QList<StockPickRecord> m_selected;
  QString m_search;
  bool m_loading = true;
};

class StockPickerModel : public PickerRowsModel {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1, PriceRole, StockRole, TickedRole, LockedRole };
  explicit StockPickerModel(StockPickerState* state, QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  StockPickerState* m_state;
};

// "Adicionar <tipo>": tick records of a stock-keeping type; completes with the ticked records.
class StockableSelectionDialog : public RoundedDialog {
  Q_OBJECT
 public:
  StockableSelectionDialog(qint64 entityId, QList<qint64> alreadyAddedIds, QWidget* parent,
                           RelationsService* service = nullptr);

  StockPickerState* state() const { return m_state; }
  QLineEdit* searchEdit() const { return m_search; }
  QListView* listView() const { return m_list; }
  QLabel* titleLabel() const { return m_title; }
  QLabel* footerLabel() const { return m_footer; }
  QLabel* emptyLabel() const { return m_empty; }
  widgets::AppButton* newButton() const { return m_new; }
  widgets::AppButton* addButton() const { return m_add; }
  std::optional<QList<StockPickRecord>> result() const { return m_result; }

  QCoro::Task<void> createNewInstance();
  void activateRow(int row);

  static QCoro::Task<std::optional<QList<StockPickRecord>>> pick(QWidget* parent, qint64 entityId,
                                                                 QList<qint64> alreadyAddedIds);

 private:
  void refresh();

  StockPickerState* m_state;
  StockPickerModel* m_model;
  QLabel* m_title = nullptr;
  QLineEdit* m_search = nullptr;
  widgets::AppButton* m_new = nullptr;
  QStackedWidget* m_body = nullptr;
  QListView* m_list = nullptr;
  QLabel* m_empty = nullptr;
  QLabel* m_footer = nullptr;
  widgets::AppButton* m_add = nullptr;
  std::optional<QList<StockPickRecord>> m_result;
};

}  // namespace brivanta::relations
