#pragma once

#include <QList>

#include <memory>
#include <vector>

#include "services/workspace/company_profile_service.h"
#include "theme/app_theme.h"
#include "widgets/action_row_view.h"

namespace brivanta::screens {

// The document headers as a wrapping list view of cards: as many columns as fit cards at most
// 380 px wide, each 210 px tall, recomputed on resize; per card its logo, names, "PADRÃO"
// badge, details and for an editor the default, edit and delete buttons (Ctrl+D, Enter and
// Delete on the current card).
class HeaderGrid : public widgets::ActionRowView {
  Q_OBJECT
 public:
  static constexpr int kMaxCardWidth = 380, kCardHeight = 210, kSpacing = 16;

  explicit HeaderGrid(QWidget* parent = nullptr);
  ~HeaderGrid() override;

  void setHeaders(const QList<CompanyProfile>& headers, bool editing, const theme::ColorScheme& scheme);
  const CompanyProfile& header(int index) const { return m_headers[index]; }
  // Whether the card shows the "PADRÃO" badge.
  bool showsBadge(int index) const;
  int columnsFor(int width) const;
  // The width of each card at the grid's width.
  int cardWidth() const;

  QList<widgets::RowAction> rowActions(int row) const override;
  QList<QRect> actionRects(int row, const QRect& itemRect) const override;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width())); }

 signals:
  void setDefaultRequested(const QString& id);
  void editRequested(const brivanta::CompanyProfile& profile);
  void deleteRequested(const QString& id, const QString& name);

 protected:
  void updateGeometries() override;

 private:
  class Delegate;
  struct Card;
  // The card laid out with its top left at `topLeft` (laid out again only when it moved).
  Card& cardAt(int index, const QPoint& topLeft) const;

  QList<CompanyProfile> m_headers;
  bool m_editing = false;
  QList<QColor> m_colours;
  std::vector<std::unique_ptr<Card>> m_cards;
};

}  // namespace brivanta::screens
