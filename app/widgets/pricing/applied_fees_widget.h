/*
 * Declares the two Qt widgets through which a user sees and adds fees, while the data stays in
 * separate state objects that each widget reaches through a plain pointer. AppliedFeesWidget opens
 * the dialog from a coroutine, so its caller can wait for the closing. AddFeeDialog reports its
 * outcome through two callbacks given to its constructor: a plain one for a picked fee and an
 * awaitable one for a new fee.
 */
#pragma once

#include <QFrame>
#include <QPointer>

#include <QCoroTask>

#include <functional>

#include "widgets/dialog_host.h"
#include "widgets/pricing/applied_fees_state.h"

class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta::widgets {
class AppButton;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta::pricing {

// The fees applied to an item's sale, the price that covers them, and the add-fee dialog.
class AppliedFeesWidget : public QFrame {
  Q_OBJECT
 public:
  // Takes ownership of `state`.
  explicit AppliedFeesWidget(AppliedFeesState* state, QWidget* parent = nullptr);

  AppliedFeesState* state() const { return m_state; }
  widgets::AppButton* addButton() const { return m_add; }
  // Opens the add-fee dialog and completes when it closes.
  QCoro::Task<void> showAddFeeDialog();

 private:
  void rebuild();
  QWidget* buildFeeRow(int index, QWidget* parent);
  QWidget* buildSummary(QWidget* parent);

  // The pointers here without an initialiser hold garbage until the constructor sets them, so
  // nothing may read them before that; m_body is the one that starts as null.
  AppliedFeesState* m_state;
  QVBoxLayout* m_rows;
  QWidget* m_body = nullptr;
  QWidget* m_spinner;
  widgets::AppButton* m_add;
};

// Chooses one of the offered fees, or (owners and admins) creates a new workspace fee.
class AddFeeDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  using FeeSelected = std::function<void(const WorkspaceFee&)>;
  using FeeCreated = std::function<QCoro::Task<void>(const WorkspaceFee&)>;

  // Both callbacks are kept in members, so whatever they capture must stay valid as long as the
  // dialog can call them.
  AddFeeDialog(QString workspaceId, AddFeeDialogState* state, WorkspaceFeeService* service, FeeSelected onFeeSelected,
               FeeCreated onFeeCreated, QWidget* parent = nullptr);

  AddFeeDialogState* state() const { return m_state; }
  widgets::AppButton* modeButton() const { return m_mode; }
  widgets::AppButton* confirmButton() const { return m_confirm; }
  widgets::AppButton* cancelButton() const { return m_cancel; }
  widgets::InputField* nameField() const { return m_name; }
  widgets::InputField* valueField() const { return m_value; }
  QComboBox* feeList() const { return m_list; }
  QLabel* previewChip() const { return m_preview; }
  widgets::AppButton* percentSegment() const { return m_percent; }
  widgets::AppButton* fixedSegment() const { return m_fixed; }

  QCoro::Task<void> saveNewAndAdd();

 private:
  void confirm();
  void refresh();

  QString m_workspaceId;
  AddFeeDialogState* m_state;
  // Turns null when the service is destroyed, so test it again after every suspension before using
  // it.
  QPointer<WorkspaceFeeService> m_service;
  FeeSelected m_onFeeSelected;
  FeeCreated m_onFeeCreated;
  QLabel* m_title = nullptr;
  widgets::AppButton* m_mode = nullptr;
  QStackedWidget* m_forms = nullptr;
  QComboBox* m_list = nullptr;
  QLabel* m_preview = nullptr;
  widgets::InputField* m_name = nullptr;
  widgets::InputField* m_value = nullptr;
  widgets::AppButton* m_percent = nullptr;
  widgets::AppButton* m_fixed = nullptr;
  widgets::AppButton* m_cancel = nullptr;
  widgets::AppButton* m_confirm = nullptr;
};

}  // namespace brivanta::pricing
