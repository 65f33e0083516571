#pragma once

#include <QList>

#include <memory>
#include <vector>

#include "models/workspace_fee.h"
#include "theme/app_theme.h"
#include "widgets/action_surface.h"
#include "widgets/text_item.h"

namespace brivanta::screens {

// The workspace's fees as one painted list: per row the "R$" or "%" chip, name and subtitle,
// and for an editor the edit and delete buttons.
class FeeList : public widgets::ActionSurface {
  Q_OBJECT
 public:
  explicit FeeList(QWidget* parent = nullptr);
  ~FeeList() override;

  // Rows for `fees`, with buttons when `editing`.
  void setFees(const QList<WorkspaceFee>& fees, bool editing, const theme::ColorScheme& scheme);
  const WorkspaceFee& fee(int index) const { return m_source.rows[index]; }

  QSize sizeHint() const override { return QSize(0, m_height); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void editRequested(const brivanta::WorkspaceFee& fee);
  void deleteRequested(const brivanta::WorkspaceFee& fee);

 protected:
  void layoutItems(int width) override;
  void paintItem(QPainter& painter, int index) override;

 private:
  struct Row;
  widgets::SurfaceSource<WorkspaceFee> m_source;
  std::vector<std::unique_ptr<Row>> m_rows;
  int m_height = 0;
};

}  // namespace brivanta::screens
