#pragma once

#include <QList>

#include <memory>
#include <vector>

#include "models/workspace_fee.h"
#include "theme/app_theme.h"
#include "widgets/action_row_view.h"

namespace brivanta::screens {

// The workspace's fees as a list view: per row the "R$" or "%" chip, name and subtitle, and for
// an editor the edit and delete buttons (Enter and Delete on the current row).
class FeeList : public widgets::ActionRowView {
  Q_OBJECT
 public:
  explicit FeeList(QWidget* parent = nullptr);
  ~FeeList() override;

  // Rows for `fees`, with buttons when `editing`.
  void setFees(const QList<WorkspaceFee>& fees, bool editing, const theme::ColorScheme& scheme);
  const WorkspaceFee& fee(int index) const { return m_fees[index]; }
  bool editing() const { return m_editing; }

  QList<widgets::RowAction> rowActions(int row) const override;
  QList<QRect> actionRects(int row, const QRect& itemRect) const override;

  QSize sizeHint() const override { return QSize(0, m_height); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void editRequested(const brivanta::WorkspaceFee& fee);
  void deleteRequested(const brivanta::WorkspaceFee& fee);

 private:
  class Delegate;
  struct Row;
  // The row laid out at `rect` (laid out again only when it moved).
  Row& rowAt(int row, const QRect& rect) const;

  QList<WorkspaceFee> m_fees;
  bool m_editing = false;
  QList<QColor> m_colours;
  std::vector<std::unique_ptr<Row>> m_rows;
  int m_height = 0;
};

}  // namespace brivanta::screens
