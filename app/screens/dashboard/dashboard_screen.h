#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/rows/transaction.h"
#include "screens/dashboard/dashboard_state.h"
#include "services/backend/create_key.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace brivanta {
class AppServices;

class AppServices;

struct DashboardArgs {
  QString workspaceId;
  QString workspaceName;
  std::optional<QString> logoUrl;
  QString userFullName;
  int refreshTick = 0;
  std::function<void()> onOpenCalendar;
  std::function<void()> onOpenTransactions;
  std::function<void()> onOpenRecords;
  std::function<void()> onOpenFirstDocumentType;
  std::function<void(qint64)> onOpenWorkflows;
  std::function<void()> onOpenHelp;
  std::function<void()> onOpenTutorials;
};

// The workspace's start screen: the day's balance, pending payments, the agenda, the latest
// records and documents, the services in progress and the quick actions.
class DashboardScreen : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kNarrowBelow = 700;
  static constexpr int kCompactStatsBelow = 720;

  DashboardScreen(DashboardArgs args, AppServices* services, QWidget* parent = nullptr);
  ~DashboardScreen() override;

  // New arguments from the layout; a new refresh tick reloads everything.
  void setArguments(DashboardArgs args);
  DashboardState* state() const { return m_state; }
  const DashboardArgs& arguments() const { return m_args; }

  bool isNarrow() const { return width() < kNarrowBelow; }
  // The stat cards' row is compact below 720 px of content width.
  bool statsCompact() const;
  bool helpMenuOpen() const { return m_helpMenuOpen; }
  bool pullRefreshShown() const { return m_pullShown; }

  // --- actions ---------------------------------------------------------------------------------
  void toggleHideValues();
  void toggleHelpMenu();
  void refresh();
  QCoro::Task<void> showTransactionPopup(QList<TransactionRow> transactions, QString title, QColor accent);
  void showQuickTransactionDialog();
  void showQuickEventDialog();
  QCoro::Task<void> showNewExecutionFlow();
  void showQuickCreateRecordDialog(CustomEntityRow type);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void placeOverlays();
  AppServices* services() const;
  bool dark() const;

  QWidget* buildDesktopContent();
  QWidget* buildMobileContent();
  QWidget* buildHeader();
  QWidget* buildMobileGreeting();
  QWidget* buildAlertBanner();
  QWidget* buildStatsRow(int width);
  QWidget* buildQuickActions();
  QWidget* buildMobileQuickActions();
  QWidget* buildFinancialCard();
  QWidget* buildInstancesCard(bool documents);
  QWidget* buildAtendimentosCard();
  QWidget* buildCalendarCard();
  QWidget* buildTomorrowCard();
  QWidget* buildWeekCard();
  QWidget* buildHelpMenu();

  DashboardArgs m_args;
  // What it was made with: the services its record dialog and user lookup build theirs from.
  QPointer<AppServices> m_services;
  DashboardState* m_state;
  backend::PendingCreateKeys m_runKeys;  // a run started again after a failure is made once
  QStackedLayout* m_stack = nullptr;
  QWidget* m_spinnerPage = nullptr;
  // A read that failed: its reason and "Tentar novamente", in place of figures that would be zeros.
  QWidget* m_errorPage = nullptr;
  QLabel* m_errorText = nullptr;
  QScrollArea* m_scroll = nullptr;
  QPointer<QWidget> m_content;
  QWidget* m_helpFab = nullptr;
  QPointer<QWidget> m_helpMenu;
  QWidget* m_pullIndicator = nullptr;
  bool m_helpMenuOpen = false;
  bool m_builtNarrow = false;
  bool m_builtCompact = false;
  bool m_builtDark = false;
  bool m_rebuildQueued = false;
  // Pull to refresh.
  std::optional<QPoint> m_pullStart;
  bool m_pullShown = false;
  bool m_pullLoading = false;
};

}  // namespace brivanta
