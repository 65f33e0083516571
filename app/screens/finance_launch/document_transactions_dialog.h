/*
 * Lets the user look over the transactions launched from one document and edit one of them in a
 * second dialog. The list dialog reads rows, accounts and footer figures from a
 * DocumentTransactionsState, whose changed() signal tells when they differ; the edit dialog works
 * on a draft held by a TransactionEditState. Both hand their work out as coroutines, so an action
 * may still be waiting on the service while the user goes on.
 */
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include <QCoroTask>

#include <optional>

#include "screens/finance_launch/document_transactions_state.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta {
class TransactionEditorForm;
}

namespace brivanta::widgets {
class AppButton;
class ChoiceDropdown;
class IconButton;
class InputField;
class SegmentedChoice;
class Switch;
class TransactionPickerField;
class CheckBox;
}  // namespace brivanta::widgets

namespace brivanta::finance_launch {

// "Transações — <documento>": the rows launched from one document, their paid state, edits
// and deletion, and how much of the document's total is still to be launched.
class DocumentTransactionsDialog : public QDialog {
  Q_OBJECT
 public:
  DocumentTransactionsDialog(qint64 documentId, QString workspaceId, QString label, qint64 documentTotalCents,
                             AppServices* services, QWidget* parent = nullptr);

  static QCoro::Task<void> run(QWidget* parent, qint64 documentId, QString workspaceId, QString label,
                               qint64 documentTotalCents, AppServices* services);

  DocumentTransactionsState* state() const { return m_state; }
  void start();

  // The row actions, as the row buttons run them.
  QCoro::Task<void> togglePaid(qint64 id);
  QCoro::Task<void> confirmDelete(qint64 id);
  QCoro::Task<void> edit(qint64 id);

 private:
  void buildHeader(QVBoxLayout* col, const QString& label);
  void buildBody(QVBoxLayout* col);
  void buildFooter(QVBoxLayout* col);
  void rebuild();
  QWidget* buildTile(const TransactionRow& row, QWidget* parent);
  // Returns a copy rather than a reference into the state's list, because a load that finishes
  // while a row action is suspended replaces that list.
  std::optional<TransactionRow> rowById(qint64 id) const;

  // This state owns the FinanceService, so a pointer taken from its service() is good only while
  // the state lives.
  DocumentTransactionsState* m_state;
  widgets::IconButton* m_reload = nullptr;
  QStackedWidget* m_body = nullptr;
  QWidget* m_list = nullptr;
  QVBoxLayout* m_rows = nullptr;
  QLabel* m_empty = nullptr;
  QLabel* m_error = nullptr;
  QWidget* m_footer = nullptr;
  QLabel* m_totalLine = nullptr;
  QLabel* m_remainingChip = nullptr;
  QLabel* m_countLine = nullptr;
  QLabel* m_incomeChip = nullptr;
  QLabel* m_expenseChip = nullptr;
  QWidget* m_totalRow = nullptr;
};

// "Editar Transação": one row of the document dialog.
class TransactionEditDialog : public QDialog {
  Q_OBJECT
 public:
  // The service is borrowed: TransactionEditState keeps a plain pointer to it, so it must stay
  // alive until a running save has finished.
  TransactionEditDialog(TransactionRow row, QList<AccountRow> accounts, FinanceService* service,
                        QWidget* parent = nullptr);

  // Completes with the stored row, or none when cancelled.
  static QCoro::Task<std::optional<TransactionRow>> run(QWidget* parent, TransactionRow row, QList<AccountRow> accounts,
                                                        FinanceService* service);

  TransactionEditState* state() const { return m_state; }
  std::optional<TransactionRow> stored() const { return m_stored; }
  QCoro::Task<void> save();

 private:
  void refresh();
  void buildActions(QVBoxLayout* outer);

  TransactionEditState* m_state;
  std::optional<TransactionRow> m_stored;
  TransactionEditorForm* m_form = nullptr;
  QLabel* m_error = nullptr;
  widgets::AppButton* m_cancel = nullptr;
  widgets::AppButton* m_save = nullptr;
};

}  // namespace brivanta::finance_launch
