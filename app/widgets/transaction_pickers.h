#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/rows/account.h"

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QStandardItemModel;

namespace brivanta {

class FinanceService;

namespace widgets {

class AppButton;
class IconButton;
class InputField;

// A field that looks like an outlined text input and opens a picker: one focusable control
// (a click, Enter or Space runs onTap). With a chosen value and an onClear it offers a clear
// button; otherwise a small list indicator.
class TransactionPickerField : public QWidget {
  Q_OBJECT
 public:
  TransactionPickerField(const QString& label, char32_t icon, const QString& placeholder, QWidget* parent = nullptr);

  void setValue(const std::optional<QString>& value);
  std::optional<QString> value() const { return m_value; }
  void setHelperText(const QString& text);
  void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
  // Without one, no clear button is shown.
  void setOnClear(std::function<void()> onClear);

  // A value that is present and not blank.
  bool hasChosenValue() const;
  // What the field shows: the value or the placeholder.
  QString displayText() const;
  bool showsClearButton() const;
  IconButton* clearButton() const { return m_clear; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void refresh();
  QRectF boxRect() const;

  QString m_label;
  char32_t m_icon;
  QString m_placeholder;
  QString m_helper;
  std::optional<QString> m_value;
  std::function<void()> m_onTap;
  std::function<void()> m_onClear;
  IconButton* m_clear;
  bool m_hovered = false;
};

// The account picker's state, apart from its widgets: the accounts copied when it opened and
// the search over their names (case and accents ignored).
class AccountPickerState {
 public:
  explicit AccountPickerState(QList<AccountRow> accounts) : m_all(std::move(accounts)) {}

  void setSearch(const QString& text) { m_search = text; }
  QString search() const { return m_search; }
  QList<AccountRow> filtered() const;
  // The text shown when nothing is listed.
  QString emptyText() const;

 private:
  QList<AccountRow> m_all;
  QString m_search;
};

// The new-account form's reading of the initial balance, by the typing rule: "1.234,56" ->
// 123456, "1.5" -> 150, "1.000" -> 100000, empty -> 0; nothing for refused text.
std::optional<qint64> parseInitialBalance(const QString& text);

// "Nova Conta": name and initial balance; saving creates the account and closes with it.
class NewAccountForm : public QDialog {
  Q_OBJECT
 public:
  NewAccountForm(QString workspaceId, FinanceService* service, QWidget* parent = nullptr);

  InputField* nameField() const { return m_name; }
  InputField* balanceField() const { return m_balance; }
  AppButton* saveButton() const { return m_save; }
  AppButton* cancelButton() const { return m_cancel; }
  bool isSaving() const { return m_saving; }
  std::optional<AccountRow> createdAccount() const { return m_created; }

  // Validates, creates the account and accepts; on failure shows "Erro ao criar conta: ...".
  QCoro::Task<void> save();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setSaving(bool saving);

  QString m_workspaceId;
  FinanceService* m_service;
  QString m_createKey;  // the account this form saves, however often "Salvar" is pressed
  InputField* m_name;
  InputField* m_balance;
  AppButton* m_cancel;
  AppButton* m_save;
  bool m_saving = false;
  std::optional<AccountRow> m_created;
};

// 520×480: a title with a close button, a search line with "Nova conta", and the accounts.
class AccountPickerDialog : public QDialog {
  Q_OBJECT
 public:
  AccountPickerDialog(QList<AccountRow> accounts, FinanceService* service, QString workspaceId,
                      const QString& title, QWidget* parent = nullptr);

  QLineEdit* searchEdit() const { return m_search; }
  QListView* listView() const { return m_list; }
  QLabel* emptyLabel() const { return m_emptyText; }
  AppButton* newAccountButton() const { return m_newAccount; }
  IconButton* closeButton() const { return m_close; }
  const AccountPickerState& state() const { return m_state; }
  bool showsEmptyText() const;
  std::optional<AccountRow> chosen() const { return m_chosen; }

 signals:
  // Emitted once, while the picker is still open, just before it accepts.
  void accountChosen(const brivanta::AccountRow& account);

 public:
  // Opens the new-account form; a created account closes the picker with it.
  void openNewAccountForm();
  NewAccountForm* newAccountForm() const { return m_form; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void choose(const AccountRow& account);

  AccountPickerState m_state;
  QList<AccountRow> m_shown;
  FinanceService* m_service;
  QString m_workspaceId;
  QLineEdit* m_search;
  QListView* m_list;
  QStandardItemModel* m_model;
  QStackedWidget* m_stack;
  QLabel* m_emptyText;
  AppButton* m_newAccount;
  IconButton* m_close;
  QPointer<NewAccountForm> m_form;
  std::optional<AccountRow> m_chosen;
};

// Opens the account picker over `parent` and hands the chosen or newly created account to
// onChosen before the picker closes, so whatever the user does next already sees it (awaiting
// the picker's `finished` resumes a turn of the event loop later, after its window is gone).
// onChosen is dropped once `context` is gone; the picker deletes itself when it closes. The
// caller adds a new account to its own list.
AccountPickerDialog* openAccountPicker(QList<AccountRow> accounts, QWidget* parent, FinanceService* service,
                                       QString workspaceId, QObject* context,
                                       std::function<void(const AccountRow&)> onChosen,
                                       const QString& title = QStringLiteral("Selecionar conta"));

}  // namespace widgets
}  // namespace brivanta
