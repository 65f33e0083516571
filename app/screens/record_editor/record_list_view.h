#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

#include "models/entity_instance.h"

namespace brivanta {
class RecordEditorService;
class RecordInstanceScreenState;
}  // namespace brivanta

namespace brivanta::record_editor {

struct RecordTypeInfo;

// A document's title read on its own (a card the list's batch did not title): the label and,
// when its client is found, " — " and the client's first value. A failed read gives the
// label alone.
QCoro::Task<QString> documentDisplayName(std::shared_ptr<RecordEditorService> service, const RecordTypeInfo& info,
                                         const EntityInstance& record);

// The visible records of the editor's state, one row each; the delegate reads the record.
class RecordListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit RecordListModel(RecordInstanceScreenState* state, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The list was replaced as a whole.
  void refresh();

 private:
  QPointer<RecordInstanceScreenState> m_state;
  int m_rows = 0;
};

// Paints one record card: cover thumbnail, title, creation time, tag chip, stock badge,
// workflow and finalised lines; the selected record dark. Only painted cards ask for their
// thumbnail's signed address.
class RecordCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit RecordCardDelegate(RecordInstanceScreenState* state, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // A document card without a title yet; the screen reads it and repaints.
  std::function<void(const EntityInstance&)> onTitleMiss;

 private:
  QPointer<RecordInstanceScreenState> m_state;
};

// The list of record cards. The screen opens a card through the shared row activation (a
// click, Enter or Space on the current card, the accessible press of its item); the mouse and
// the arrow keys never select: the card shows the open record itself.
class RecordListWidget : public QListView {
  Q_OBJECT
 public:
  explicit RecordListWidget(QWidget* parent = nullptr);

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
};

// "Ativos" and "Arquivados" with their counts, for document types.
class ArchiveTabs : public QWidget {
  Q_OBJECT
 public:
  explicit ArchiveTabs(RecordInstanceScreenState* state, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(280, 40); }
  // Counts over every loaded record, before search and filters.
  int activeCount() const { return m_active; }
  int archivedCount() const { return m_archived; }
  void recount();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void choose(bool archived);
  QPointer<RecordInstanceScreenState> m_state;
  // One child per tab, over its half: what the keyboard and assistive technology press.
  QWidget* m_tabs[2] = {nullptr, nullptr};
  int m_active = 0;
  int m_archived = 0;
};

}  // namespace brivanta::record_editor
