/*
 * Declares the dashboard's dialogs: two that add a transaction or an event, one that settles a
 * pending transaction, one that lists pending ones, and a searchable chooser. Results leave a
 * dialog either through a callback handed to its constructor or as state the opener reads
 * afterwards, such as stored() or chosen(). The popup ties two of them together, since it opens
 * the detail dialog and folds the stored row back into its own list. Services are held as plain
 * pointers, so nothing here keeps them alive and they must outlast the dialogs.
 */
#pragma once

#include <QCoroTask>
#include <QColor>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QTime>

#include <functional>
#include <optional>

#include "services/backend/create_key.h"
#include "models/rows/account.h"
#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "models/rows/workflow.h"
#include "screens/transaction_editor/transaction_draft.h"
#include "widgets/dialog_host.h"

// Only pointers to these classes appear below, so incomplete types are enough; code that calls
// into a widget returned by an accessor must include that widget's own header.
class QLabel;
class QLineEdit;
class QListView;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace brivanta {

class DashboardService;
class FinanceService;
class NotificationService;
class TransactionEditorForm;

namespace widgets {
class AppButton;
class ChoiceDropdown;
class InputField;
class SegmentedChoice;
class Switch;
class TransactionPickerField;
}  // namespace widgets

// "Nova Transação Rápida": an income or expense in a few fields.
class QuickTransactionDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  QuickTransactionDialog(QString workspaceId, FinanceService* service, std::function<void()> onSaved,
                         QWidget* parent = nullptr);

  widgets::SegmentedChoice* typeChoice() const;
  widgets::InputField* amountField() const;
  widgets::InputField* descriptionField() const;
  widgets::ChoiceDropdown* accountField() const;
  QLabel* accountProblem() const;
  widgets::Switch* paidSwitch() const;
  widgets::AppButton* saveButton() const { return m_save; }
  // Refers to the dialog's own draft, so copy it if it has to outlive the dialog.
  const TransactionDraft& draft() const { return m_draft; }
  const QList<AccountRow>& accounts() const { return m_draft.accounts(); }
  bool accountsLoaded() const { return m_accountsLoaded; }
  void setDueDate(const QDate& date);
  bool saving() const { return m_saving; }

  // A QCoro task starts at the call and runs on even if the returned Task is dropped, so getting
  // control back does not mean the save has finished; co_await it for that. The coroutine holds
  // only a bare this, so after each suspension the dialog must still exist before a member is
  // touched.
  QCoro::Task<void> save();

 private:
  QCoro::Task<void> loadAccounts();
  void setSaving(bool saving);

  FinanceService* m_service;
  std::function<void()> m_onSaved;
  // Members are initialised in declaration order, so the draft exists before m_form is set.
  // QObject children are deleted by the base destructor, after these members are gone, so a
  // child's teardown must not reach into the draft.
  TransactionDraft m_draft;
  bool m_accountsLoaded = false;
  bool m_saving = false;
  // Drawn at construction, not in save(), where each press would get a new key.
  QString m_createKey = backend::newCreateKey();  // one dialog adds one row, however often Salvar is pressed
  TransactionEditorForm* m_form;
  widgets::AppButton* m_cancel;
  widgets::AppButton* m_save;
};

// "Novo Evento Rápido": a title, a date and a start and end time or the whole day.
class QuickEventDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  QuickEventDialog(QString workspaceId, DashboardService* service, std::function<void()> onSaved, QDateTime now,
                   QWidget* parent = nullptr);

  widgets::InputField* titleField() const { return m_title; }
  widgets::Switch* allDaySwitch() const { return m_allDay; }
  QLabel* endError() const { return m_endError; }
  widgets::AppButton* saveButton() const { return m_save; }
  void setDate(const QDate& date);
  void setStart(const QTime& time);
  void setEnd(const QTime& time);
  QDate date() const { return m_date; }
  QTime start() const { return m_start; }
  QTime end() const { return m_end; }
  // QTime carries no date, so an end of 00:30 after a start of 23:30 is ambiguous alone; with
  // date() on the 10th, true places that end on the 11th.
  bool endNextDay() const { return m_endNextDay; }

  QCoro::Task<void> save();

 private:
  void refresh();
  void setSaving(bool saving);

  QString m_workspaceId;
  DashboardService* m_service;
  std::function<void()> m_onSaved;
  QDate m_date;
  QTime m_start;
  QTime m_end;
  bool m_endNextDay = false;
  bool m_saving = false;
  QString m_createKey = backend::newCreateKey();  // one dialog adds one row, however often Salvar is pressed
  widgets::InputField* m_title;
  widgets::TransactionPickerField* m_dateField;
  widgets::Switch* m_allDay;
  QWidget* m_times;
  widgets::TransactionPickerField* m_startField;
  widgets::TransactionPickerField* m_endField;
  QLabel* m_endError;
  widgets::AppButton* m_cancel;
  widgets::AppButton* m_save;
};

// The detail of a pending transaction: mark it paid with a date, or leave it pending.
class TransactionDetailDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  TransactionDetailDialog(TransactionRow transaction, FinanceService* service, bool dark,
                          QWidget* parent = nullptr);

  widgets::SegmentedChoice* statusChoice() const;
  widgets::AppButton* saveButton() const { return m_save; }
  void setPaymentDate(const QDate& date);
  // With no payment date in the draft this gives a null QDate, whose isValid() is false, so check
  // it before formatting or comparing.
  QDate paymentDate() const { return m_draft.paymentDate.value_or(QDate()); }
  const TransactionDraft& draft() const { return m_draft; }
  std::optional<TransactionRow> stored() const { return m_stored; }

  QCoro::Task<void> save();

 private:
  QWidget* buildSummary(bool dark, QWidget* parent);

  TransactionRow m_transaction;
  FinanceService* m_service;
  TransactionDraft m_draft;
  bool m_saving = false;
  // Empty until a row is put here, which lets the opener tell a dialog closed without a result
  // from one that has a row to apply.
  std::optional<TransactionRow> m_stored;
  TransactionEditorForm* m_form;
  widgets::AppButton* m_cancel;
  widgets::AppButton* m_save;
};

// The pending payments of one kind; a row opens its detail.
class TransactionPopup : public widgets::AppDialog {
  Q_OBJECT
 public:
  // Both functions are kept for the dialog's lifetime, so whatever they capture by reference or
  // pointer must live at least as long.
  TransactionPopup(QList<TransactionRow> transactions, QString title, QColor accent,
                   std::function<bool(qint64)> isOverdue, std::function<void(const TransactionRow&)> onChanged,
                   FinanceService* service, bool dark, QWidget* parent = nullptr);

  // Exposes the live list, so don't keep references to its elements while openDetail() is
  // suspended, as applying a result may change them.
  const QList<TransactionRow>& transactions() const { return m_transactions; }
  // Opens the detail of the row and applies what it stored.
  QCoro::Task<void> openDetail(qint64 transactionId);

 private:
  void rebuildRows();

  QList<TransactionRow> m_transactions;
  QColor m_accent;
  std::function<bool(qint64)> m_isOverdue;
  std::function<void(const TransactionRow&)> m_onChanged;
  FinanceService* m_service;
  bool m_dark;
  QWidget* m_rows;
};

// A chooser of one row in a searchable list (workflows, clients).
class ChooserDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  struct Row {
    QString title;
    QString subtitle;
  };
  // The icon is a full 32-bit code point; one above U+FFFF does not fit a single QChar and takes a
  // surrogate pair in a QString.
  ChooserDialog(const QString& title, QList<Row> rows, char32_t icon, QColor iconColour, QColor circle,
                QWidget* parent = nullptr);
  QListView* list() const { return m_list; }
  QLineEdit* search() const { return m_search; }
  // The chosen row's index in the rows given, or none.
  std::optional<int> chosen() const { return m_chosen; }
  // Takes an index into the rows given to the constructor, not a position in the filtered view. If
  // a search over three rows leaves only the last, the view shows it at 0 but the argument must be
  // 2, so map a view index through the proxy first.
  void chooseRow(int sourceRow);

 private:
  QListView* m_list;
  QLineEdit* m_search;
  QStandardItemModel* m_model;
  QSortFilterProxyModel* m_proxy;
  // Index 0 is a real choice, so test for a value, not for a non-zero number.
  std::optional<int> m_chosen;
};

}  // namespace brivanta
