#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "screens/annual_summary/annual_summary_state.h"

class QBoxLayout;
class QLayout;
class QButtonGroup;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta {
class AppServices;
}

namespace brivanta::screens {

// "Resumo": a year of realised and forecast figures, the monthly chart, balances by account,
// payment methods, the largest movements and the revenue goal; its second tab shows one month
// flowing through its categories.
class AnnualSummaryScreen : public QWidget {
  Q_OBJECT
 public:
  AnnualSummaryScreen(AppServices* services, QString workspaceId, QWidget* parent = nullptr);

  AnnualSummaryState* state() const { return m_state; }
  bool isNarrow() const;
  QButtonGroup* tabs() const { return m_tabs; }

  // Opens the goal dialog and saves a goal above 0.
  QCoro::Task<void> editGoalDialog();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void rebuild();
  void rebuildHeader();
  void rebuildYearly();
  // The year tab's parts.
  QLayout* yearlyKpis(QWidget* page);
  QList<QWidget*> accountBalanceRows();
  QList<QWidget*> paymentMethodRows(const MethodTotals& methods, qint64 total, const QColor& colour);
  QList<QWidget*> largestRows(const QList<TransactionRow>& top, const QColor& colour);
  void rebuildMonthly();
  // The month tab's parts, top to bottom.
  QWidget* monthSelector(QWidget* page);
  QBoxLayout* monthTotals(QWidget* page);
  QWidget* effectivatedNote(QWidget* page);
  // The paid figures of one side by category: the flow diagram over its legend.
  QWidget* categoryCard(QWidget* page, const QString& title, const QColor& colour,
                        const QList<CategoryRow>& sideCategories, const summary::SideFigures& side);
  void addCategoryLegend(QVBoxLayout* col, QWidget* body, const CategoryRow& c, const summary::SideFigures& side);
  void selectTab(int tab, bool animate);

  AnnualSummaryState* m_state;
  QStackedWidget* m_outer = nullptr;  // spinner or content
  QWidget* m_header = nullptr;
  QWidget* m_switch = nullptr;
  QButtonGroup* m_tabs = nullptr;
  QStackedWidget* m_tabArea = nullptr;
  QScrollArea* m_yearlyScroll = nullptr;
  QScrollArea* m_monthlyScroll = nullptr;
  bool m_builtNarrow = false;
};

}  // namespace brivanta::screens
