#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include "services/finance/field_report.h"

namespace brivanta::widgets {

// The results of the report by document field as rows of one list: the summary card, the
// multiple-key note, and per group its card and, while the card is expanded, one row per
// transaction. Cards open collapsed each time a result is set.
class FieldReportCardsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum class Kind { Summary, Note, Group, Transaction };
  enum Role { KindRole = Qt::UserRole + 1, GroupRole, ExpandedRole };
  struct Row {
    Kind kind;
    int group = -1;        // Group, Transaction
    int transaction = -1;  // Transaction: its index in the group
  };

  explicit FieldReportCardsModel(QObject* parent = nullptr);

  void setResult(report::FieldReportResult result);
  const report::FieldReportResult& result() const { return m_result; }
  Row rowAt(int row) const { return m_rows.value(row, Row{Kind::Summary}); }
  // The row of a group's card, -1 when there is none.
  int rowOfGroup(int group) const;
  bool isExpanded(int group) const { return m_expanded.contains(group); }
  // Shows or hides a group's transactions under its card.
  void toggle(int group);
  // The last row a group's card spans (its card, or its last transaction while expanded).
  bool endsCard(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  report::FieldReportResult m_result;
  QList<Row> m_rows;
  QSet<int> m_expanded;
};

// Paints the rows of FieldReportCardsModel as cards in the view's theme.
class FieldReportCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit FieldReportCardDelegate(QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Where a group card's "Ver transações" row lies inside its row's rectangle.
  static QRect toggleRect(const QRect& rowRect, const report::ReportGroup& group);
};

// The list of cards: a click on a card's toggle row, or Enter or Space on a card, expands or
// collapses it.
class FieldReportCardsView : public QListView {
  Q_OBJECT
 public:
  explicit FieldReportCardsView(QWidget* parent = nullptr);
  FieldReportCardsModel* cards() const { return m_model; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  FieldReportCardsModel* m_model;
};

}  // namespace brivanta::widgets
