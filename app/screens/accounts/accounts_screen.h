#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "screens/accounts/accounts_state.h"

class QLabel;
class QStackedWidget;
class QScrollArea;

namespace brivanta {
class AppServices;
}

namespace brivanta::widgets {
class AppButton;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta::screens {

// The add/edit account form: name and initial balance. The same widget sits in the wide
// dialog and in the narrow bottom sheet; `kind` picks the wording and rules. A failed save
// shows its error and leaves the form open with what was typed.
class AccountForm : public QWidget {
  Q_OBJECT
 public:
  AccountForm(AccountsScreenState* state, std::optional<AccountRow> account, AccountFormKind kind,
              std::function<void()> onClose, QWidget* parent = nullptr);

  AccountFormKind kind() const { return m_kind; }
  widgets::InputField* nameField() const { return m_name; }
  widgets::InputField* balanceField() const { return m_balance; }
  widgets::AppButton* saveButton() const { return m_save; }
  bool saving() const { return m_saving; }

  QCoro::Task<void> save();

 private:
  QPointer<AccountsScreenState> m_state;
  std::optional<AccountRow> m_account;
  AccountFormKind m_kind;
  std::function<void()> m_onClose;
  widgets::InputField* m_name;
  widgets::InputField* m_balance;
  widgets::AppButton* m_save;
  bool m_saving = false;
  // This form's create: saved again after a lost answer, the same account takes the changes.
  const QString m_createKey = backend::newCreateKey();
};

// "Contas & Carteiras": the workspace's active accounts as cards with their balances. A card
// opens the account's statement over the main layout; closing it reloads the cards.
class AccountsScreen : public QWidget {
  Q_OBJECT
 public:
  AccountsScreen(AppServices* services, QString workspaceId, QWidget* parent = nullptr);

  AccountsScreenState* state() const { return m_state; }
  bool isNarrow() const;

  // Opens the add form (no account) or the edit form; completes when it closes.
  QCoro::Task<void> showAddEditAccountDialog(std::optional<AccountRow> account = std::nullopt);
  QCoro::Task<void> confirmDelete(AccountRow account);
  // Pushes the statement page; the cards reload when it closes.
  void openStatement(const AccountRow& account);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void placeGrid();
  void placeFab();
  QWidget* buildAccountCard(const AccountRow& account, bool narrow, qint64 balance, QWidget* parent);
  QWidget* buildAddAccountCard(QWidget* parent);
  QWidget* buildEmptyState(bool narrow, QWidget* parent);

  QPointer<AppServices> m_services;
  AccountsScreenState* m_state;
  QStackedWidget* m_stack = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_grid = nullptr;
  QWidget* m_empty = nullptr;
  QList<QWidget*> m_cells;
  widgets::AppButton* m_fab = nullptr;
  bool m_builtNarrow = false;
};

}  // namespace brivanta::screens
