#pragma once

#include <QList>

#include <memory>
#include <vector>

#include "services/company_profile_service.h"
#include "theme/app_theme.h"
#include "widgets/action_surface.h"

namespace brivanta::screens {

// The document headers as one painted grid of cards: as many columns as fit cards at most
// 380 px wide, each 210 px tall, recomputed on resize; per card its logo, names, "PADRÃO"
// badge, details and for an editor the default, edit and delete buttons.
class HeaderGrid : public widgets::ActionSurface {
  Q_OBJECT
 public:
  static constexpr int kMaxCardWidth = 380, kCardHeight = 210, kSpacing = 16;

  explicit HeaderGrid(QWidget* parent = nullptr);
  ~HeaderGrid() override;

  void setHeaders(const QList<CompanyProfile>& headers, bool editing, const theme::ColorScheme& scheme);
  const CompanyProfile& header(int index) const { return m_source.rows[index]; }
  // Whether the card shows the "PADRÃO" badge.
  bool showsBadge(int index) const;
  int columnsFor(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width())); }

 signals:
  void setDefaultRequested(const QString& id);
  void editRequested(const brivanta::CompanyProfile& profile);
  void deleteRequested(const QString& id, const QString& name);

 protected:
  void layoutItems(int width) override;
  void paintItem(QPainter& painter, int index) override;

 private:
  struct Card;
  widgets::SurfaceSource<CompanyProfile> m_source;
  std::vector<std::unique_ptr<Card>> m_cards;
};

}  // namespace brivanta::screens
