#pragma once

#include <QList>

#include <memory>
#include <vector>

#include "theme/app_theme.h"
#include "widgets/action_row_view.h"

namespace brivanta::screens {

// The cost strategies as a list view of radio-like cards: per card the radio mark, icon, title
// (the first with a "PADRÃO" chip) and what it does; the chosen one outlined in the primary
// colour. An editor chooses one with a click anywhere on its card, or Space or Enter on the
// current card; the arrows move between cards.
class StrategyList : public widgets::ActionRowView {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 16;

  explicit StrategyList(QWidget* parent = nullptr);
  ~StrategyList() override;

  // The cards for `strategies` with `chosen` marked, chosen from when `editing`.
  void setStrategies(const QStringList& strategies, const QString& chosen, bool editing,
                     const theme::ColorScheme& scheme);
  // The chosen card's row, or -1.
  int chosenRow() const { return int(m_strategies.indexOf(m_chosen)); }
  bool editing() const { return m_editing; }
  static QString title(const QString& strategy);
  static QString description(const QString& strategy);

  QList<widgets::RowAction> rowActions(int row) const override;
  QList<QRect> actionRects(int row, const QRect& itemRect) const override;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width())); }

 signals:
  void chooseRequested(const QString& strategy);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Delegate;
  struct Card;
  Card& cardAt(int row, const QRect& rect) const;
  int cardHeight(int row, int width) const;

  QStringList m_strategies;
  QString m_chosen;
  bool m_editing = false;
  QList<QColor> m_colours;
  std::vector<std::unique_ptr<Card>> m_cards;
};

}  // namespace brivanta::screens
