/*
 * Declares the statement page: a widget holding one AccountDetailsState for its figures, and a
 * list view with its own model for the rows. The content is built in parts that each take the
 * narrow flag, while the top bar is rebuilt on its own. Editing the balance runs as coroutines, so
 * a step can still be waiting when the page is gone.
 */
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

#include "screens/accounts/account_details_state.h"

class QLabel;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta {
class AppServices;
}

namespace brivanta::widgets {
class AppButton;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class StatementRowsModel;

// One account's statement month by month, a full page over the main layout. It also edits
// the account's initial balance. "Voltar" or Escape closes it.
class AccountDetailsScreen : public QWidget {
  Q_OBJECT
 public:
  AccountDetailsScreen(AppServices* services, AccountRow account, QString workspaceId, QWidget* parent = nullptr);

  AccountDetailsState* state() const { return m_state; }
  bool isNarrow() const;
  QListView* rowsView() const { return m_rows; }

  QCoro::Task<void> editInitialBalance();
  void close();

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void rebuild();
  void clearContent();
  void addMonthBar(bool narrow);
  void addFigureCards(bool narrow);
  void addStatement(bool narrow);
  void rebuildTopBar();
  // The widgets come as QPointer, which turns null if one is destroyed while the coroutine waits.
  // The shared function can be filled in after it has been handed out.
  QCoro::Task<void> submitInitialBalance(QPointer<widgets::InputField> field, QPointer<widgets::AppButton> save,
                                         std::shared_ptr<std::function<void()>> closer);

  AccountDetailsState* m_state;
  QWidget* m_topBar = nullptr;
  QStackedWidget* m_stack = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_contentColumn = nullptr;
  QListView* m_rows = nullptr;
  StatementRowsModel* m_model = nullptr;
  bool m_builtNarrow = false;
};

}  // namespace brivanta::screens
