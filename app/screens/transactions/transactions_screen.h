#pragma once

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "screens/transactions/transactions_state.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTableView;
class QVBoxLayout;
class QAbstractScrollArea;
class QVariantAnimation;

namespace brivanta {
class AppServices;
}  // namespace brivanta

namespace brivanta::widgets {
class AppButton;
class CheckBox;
class IconButton;
class LinearProgress;
class OutlinedBox;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class LedgerModel;
class LedgerDelegate;
class TabCard;
class ExpectedBanner;
enum class RowAction;

// The workspace's monthly ledger: the month's figures as tab cards over an expected-balance
// banner, search, sort and filters, and the month's rows as a table (cards below 700 px).
class TransactionsScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kNarrowWidth = 700;
  static constexpr int kScrollTopThreshold = 240;
  static constexpr int kFabMargin = 20;

  struct Args {
    QString workspaceId;
    std::optional<QString> companyName;
    std::optional<QString> companyLogoUrl;
    std::function<void(qint64 executionId)> onOpenWorkflow;
    std::function<void(qint64 instanceId, qint64 templateId, QString templateName, QString templateType)>
        onOpenDocument;
    std::function<void()> onOpenReport;
  };

  TransactionsScreen(AppServices* services, Args args, QWidget* parent = nullptr, QDate today = QDate::currentDate());

  TransactionsScreenState* state() const { return m_state; }
  LedgerModel* model() const { return m_model; }
  QTableView* tableView() const { return m_table; }
  QListView* listView() const { return m_list; }
  QLineEdit* searchBox() const { return m_search; }
  bool isNarrow() const { return m_narrow; }
  bool showScrollToTop() const { return m_showScrollToTop; }
  // The view the rows are shown in now (table or cards).
  QAbstractScrollArea* activeView() const;
  const Args& args() const { return m_args; }

  void showTransactionTypeSelectorDialog();
  void showSortOptions();
  void showFilterOptions();
  void showMonthPicker();
  void showYearPicker();
  void showWorkspaceHistorySheet();
  void openFieldReport();
  QCoro::Task<> togglePaid(qint64 id);
  QCoro::Task<> showDeleteConfirmationDialog(qint64 id);
  QCoro::Task<> showBulkDeleteDialog();
  void scrollToTop();

 signals:
  // The per-field report was asked for (placeholder until that report exists).
  void fieldReportRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The wide header and tabs would hold the window at their own width; below 700 px the
  // screen turns to its narrow layout instead, so it asks only for what that one needs.
  QSize minimumSizeHint() const override { return {320, 0}; }
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The field report groups the whole ledger: it is read when the report is asked for.
  QCoro::Task<> openFieldReportOverLedger();
  void buildCards();
  // The filter sheet's sections.
  void addStatusFilters(QWidget* content, QVBoxLayout* inner);
  void addAccountFilters(QWidget* content, QVBoxLayout* inner);
  void addMethodFilter(QWidget* content, QVBoxLayout* inner);
  void addAmountFilters(QWidget* content, QVBoxLayout* inner);
  QStackedWidget* buildLedgerViews();
  QWidget* buildWideHeader();
  QWidget* buildNarrowHeader();
  void syncHeaderColours();
  QWidget* buildControls();
  QWidget* buildSelectionBar();
  void applyNarrow(bool narrow);
  void syncMonth();
  void syncFigures();
  void syncControls();
  void syncSelection();
  void syncColumns();
  void syncFabs();
  void refilterView();
  void onRowAction(qint64 id, RowAction action);
  void onScroll(int value);
  void placeFabs();

  Args m_args;
  QPointer<AppServices> m_services;
  TransactionsScreenState* m_state;
  LedgerModel* m_model;
  LedgerDelegate* m_tableDelegate;
  LedgerDelegate* m_cardDelegate;
  bool m_narrow = false;
  bool m_showScrollToTop = false;

  QWidget* m_wideHeader = nullptr;
  QWidget* m_narrowHeader = nullptr;
  QList<QAbstractButton*> m_monthButtons;
  QList<QAbstractButton*> m_yearButtons;
  QWidget* m_wideTabs = nullptr;
  QWidget* m_narrowTabs = nullptr;
  QList<TabCard*> m_cards;  // wide 0..3, narrow 4..7
  ExpectedBanner* m_banner = nullptr;
  QLineEdit* m_search = nullptr;
  widgets::AppButton* m_filterButton = nullptr;
  widgets::AppButton* m_sortButton = nullptr;
  widgets::AppButton* m_selectButton = nullptr;
  widgets::OutlinedBox* m_selectionBar = nullptr;
  widgets::CheckBox* m_selectAll = nullptr;
  QLabel* m_selectionText = nullptr;
  widgets::AppButton* m_bulkDelete = nullptr;
  widgets::LinearProgress* m_bulkProgress = nullptr;
  QStackedWidget* m_stack = nullptr;
  QTableView* m_table = nullptr;
  QListView* m_list = nullptr;
  QLabel* m_empty = nullptr;
  QAbstractButton* m_addFab = nullptr;
  QAbstractButton* m_topFab = nullptr;
  QVariantAnimation* m_scrollAnimation = nullptr;
};

}  // namespace brivanta::screens
