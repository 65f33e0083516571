#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>

#include "services/account/multi_account_service.h"
#include "widgets/dialog_host.h"

namespace brivanta {
class AppServices;
}

namespace brivanta::widgets {
class IconButton;
class Navigator;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class AccountSwitcherState;
class AppRoot;

// One tappable row of the switcher: an account, or one of its two actions.
class SwitcherRow : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SwitcherRow(QWidget* parent = nullptr) : QAbstractButton(parent) {}
  void setCurrent(bool current) { m_current = current; }
  bool isCurrent() const { return m_current; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  bool m_current = false;
  bool m_hovered = false;
};

// The saved accounts of this computer: switch to one without its password, add another,
// forget one or sign out. The main layout's user menu opens it with AccountSwitcherDialog::open.
class AccountSwitcherDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;

  // Opens the switcher in the window's modal host of `anchor` for the signed-in user (the
  // e-mail and full name as the caller has loaded them; empty while unknown). The dialog
  // deletes itself when it closes.
  static AccountSwitcherDialog* open(QWidget* anchor, AppServices* services, const QString& currentEmail,
                                     const QString& currentFullName);
  // The same over a state of the caller's (tests give it a switch service of their own).
  static AccountSwitcherDialog* open(QWidget* anchor, AccountSwitcherState* state);

  AccountSwitcherState* state() const { return m_state; }
  QList<SwitcherRow*> accountRows() const { return m_rows; }
  SwitcherRow* addAccountRow() const { return m_addRow; }
  SwitcherRow* signOutRow() const { return m_signOutRow; }
  widgets::IconButton* closeButton() const { return m_close; }
  QWidget* busyLayer() const { return m_busyLayer; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  // Rows of fixed height: the dialog is as tall as its rows (up to the host's limit).
  bool hasHeightForWidth() const override { return false; }
  int heightForWidth(int) const override { return -1; }

 private:
  AccountSwitcherDialog(AccountSwitcherState* state, AppRoot* app, widgets::Navigator* navigator);
  void rebuildList();
  void applyBusy();
  void showError(const QString& text);
  SwitcherRow* accountRow(const SavedAccount& account);
  SwitcherRow* actionRow(char32_t glyph, const QString& text, bool danger);

  AccountSwitcherState* m_state;
  QPointer<AppRoot> m_app;
  QPointer<widgets::Navigator> m_navigator;
  widgets::IconButton* m_close;
  QWidget* m_listHolder;
  class QVBoxLayout* m_list;
  QList<SwitcherRow*> m_rows;
  // What the rows show now: rebuilt only when the list or loading changes, not on busy.
  bool m_shownLoading = true;
  QList<SavedAccount> m_shownAccounts;
  QString m_shownError;
  SwitcherRow* m_addRow;
  SwitcherRow* m_signOutRow;
  QWidget* m_busyLayer;
};

}  // namespace brivanta::screens
