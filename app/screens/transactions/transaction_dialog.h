/*
 * A dialog that edits one ledger transaction through a TransactionDialogState, together with the
 * two coroutines that open it. Amount, accounts, recurrence, status and dates belong to a nested
 * TransactionEditorForm, while the scope, link, origin, category and composition widgets are
 * members of the dialog itself. The public accessors hide that split by forwarding to m_form or
 * returning a member pointer. Those that forward dereference m_form, so they can be called only
 * once the form exists, whereas the others merely return null before their widget is built.
 */
#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <QCoroTask>

#include <optional>

#include "models/rows/transaction.h"
#include "screens/transaction_editor/ledger_controls.h"
#include "screens/transaction_editor/transaction_editor_form.h"
#include "screens/transactions/transaction_dialog_state.h"

// Forward declarations are enough for types used here only as pointers. The editor form's header
// is included in full because the inline accessors below call into TransactionEditorForm.
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace brivanta {
class AppServices;

class RecordsGateway;
class TransactionDialogHost;

namespace widgets {
class AppButton;
class InputField;
class Spinner;
class TransactionPickerField;
}  // namespace widgets

// The add/edit transaction dialog: a scrollable 450-pixel form over TransactionDialogState.
class TransactionDialog : public QDialog {
  Q_OBJECT
 public:
  // The state is kept as a plain pointer and handed out again by state(), so it has to stay alive
  // for as long as the dialog is used.
  TransactionDialog(TransactionDialogState* state, QWidget* parent);

  TransactionDialogState* state() const { return m_state; }

  QLabel* titleLabel() const { return m_title; }
  widgets::InputField* amountField() const { return m_form->amountField(); }
  widgets::InputField* descriptionField() const { return m_form->descriptionField(); }
  // The recurrence widgets are the form's series block, so changes to that block in the form also
  // change what this dialog shows under recurrence.
  QWidget* recurrenceSection() const { return m_form->seriesBlock(); }
  QComboBox* recurrenceChooser() const { return m_form->recurrenceComboBox(); }
  widgets::InputField* firstInstallmentField() const { return m_form->firstInstallmentField(); }
  widgets::InputField* installmentCountField() const { return m_form->installmentCountField(); }
  ChoiceBar* amountKindBar() const { return m_amountKind; }
  QWidget* scopeRow() const { return m_scopeRow; }
  ChoiceBar* scopeBar() const { return m_scope; }
  QWidget* linkSection() const { return m_link; }
  widgets::TransactionPickerField* clientField() const { return m_clientField; }
  QComboBox* payeeTypeChooser() const { return m_payeeType; }
  widgets::TransactionPickerField* payeeField() const { return m_payeeField; }
  QLabel* noPayeeTypesLabel() const { return m_noPayeeTypes; }
  QLabel* linkErrorLabel() const { return m_linkError; }
  QLabel* saveErrorLabel() const { return m_saveError; }
  QLabel* categoryErrorLabel() const { return m_categoryError; }
  QWidget* originCard() const { return m_originCard; }
  QLabel* originTitleLabel() const { return m_originTitle; }
  widgets::AppButton* openDocumentButton() const { return m_openDocument; }
  widgets::AppButton* openWorkflowButton() const { return m_openWorkflow; }
  QWidget* categoryRow() const { return m_categoryRow; }
  QComboBox* categoryChooser() const { return m_category; }
  widgets::AppButton* newCategoryButton() const { return m_newCategory; }
  QWidget* subcategoryRow() const { return m_subcategoryRow; }
  QComboBox* subcategoryChooser() const { return m_subcategory; }
  widgets::AppButton* newSubcategoryButton() const { return m_newSubcategory; }
  widgets::TransactionPickerField* fromAccountField() const { return m_form->accountPicker(); }
  widgets::TransactionPickerField* toAccountField() const { return m_form->toAccountPicker(); }
  QComboBox* paymentMethodChooser() const { return m_form->methodComboBox(); }
  ChoiceBar* statusBar() const { return m_form->statusBar(); }
  DateField* dueDateField() const { return m_form->dueDateBox(); }
  DateField* paymentDateField() const { return m_form->paymentDateBox(); }
  DateField* releaseDateField() const { return m_form->releaseDateBox(); }
  QWidget* compositionSection() const { return m_composition; }
  QAbstractButton* compositionHeader() const { return m_compositionHeader; }
  QWidget* compositionPanel() const { return m_compositionPanel; }
  widgets::AppButton* addCompositionButton() const { return m_addComposition; }
  // Built on request and returned by value, because the number of composition rows varies and no
  // single member stands for them. Ask again after the rows were rebuilt instead of keeping the
  // pointers.
  QList<QLineEdit*> compositionEdits() const;
  widgets::AppButton* advancedToggle() const { return m_form->releaseDateToggle(); }
  widgets::AppButton* saveButton() const { return m_save; }
  widgets::AppButton* cancelButton() const { return m_cancel; }
  QScrollArea* scrollArea() const { return m_scroll; }

  // The account picker for the origin (or destination) account.
  void pickAccount(bool destination);
  // As in pickAccount(), true means the destination account and false the origin account.
  void applyPickedAccount(bool destination, const AccountRow& picked);
  // Both quick-create calls are coroutines, so the dialog can be closed, or the category choice
  // changed, while one is suspended. Code after a co_await must not assume that either is as it
  // was.
  QCoro::Task<> createQuickCategory();
  QCoro::Task<> createQuickSubcategory();

 protected:
  // Qt sends a show event whenever the dialog becomes visible again, not just the first time, so
  // work meant to run once needs a guard such as m_started.
  void showEvent(QShowEvent* event) override;
  // QDialog's own handler rejects the dialog on Escape and presses the default button on Enter, so
  // keys that are not passed on to it lose that behaviour.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The form, top to bottom; each part creates its widgets in tab order.
  void build();
  // The ledger's own parts of the form, each in its place.
  void buildPart(DraftField part, QWidget* content, QVBoxLayout* column);
  // The ledger's rows in the form's series block.
  void buildAmountKind(QWidget* installments, QVBoxLayout* column);
  void buildScope(QWidget* block, QVBoxLayout* column);
  void buildLink(QWidget* content, QVBoxLayout* column);
  // Unlike the neighbouring builders it takes no layout and returns the card, which leaves the
  // caller to place it in the column.
  QWidget* buildOriginCard(QWidget* parent);
  void buildCategories(QWidget* content, QVBoxLayout* column);
  void buildComposition(QWidget* content, QVBoxLayout* column);
  void buildActions(QVBoxLayout* outer);
  void refresh();
  void refreshLink();
  void refreshCategories();
  void rebuildCompositionRows();
  void leaveFor(TransactionDialogState::Outcome outcome);

  TransactionDialogState* m_state;
  // QComboBox emits currentIndexChanged for changes made by code as well as by the user, so a
  // handler needs a flag like this to tell a refresh from a real choice.
  bool m_refreshing = false;
  bool m_started = false;
  // An empty optional already means that no category is chosen, so it cannot also mean that
  // nothing was shown yet.
  std::optional<qint64> m_shownCategoryId;
  // A list size is never negative, so -1 differs from every real count, even from 0 for an empty
  // list.
  int m_shownCategoryCount = -1;
  int m_shownSubcategoryCount = -1;
  std::optional<qint64> m_shownSubcategoryId;
  // Zero is a real result here, since DialogLinks may filter out every record type, hence the
  // start at -1.
  int m_shownPayeeTypeCount = -1;

  // The widget pointers start null and own nothing. Qt deletes a widget together with its parent,
  // so each needs a parent when it is created.
  QLabel* m_title = nullptr;
  QScrollArea* m_scroll = nullptr;
  TransactionEditorForm* m_form = nullptr;
  ChoiceBar* m_amountKind = nullptr;
  QWidget* m_scopeRow = nullptr;
  ChoiceBar* m_scope = nullptr;
  QWidget* m_link = nullptr;
  widgets::Spinner* m_linkSpinner = nullptr;
  widgets::TransactionPickerField* m_clientField = nullptr;
  QWidget* m_payeeTypeRow = nullptr;
  QComboBox* m_payeeType = nullptr;
  QWidget* m_payeeLoading = nullptr;
  widgets::TransactionPickerField* m_payeeField = nullptr;
  QLabel* m_noPayeeTypes = nullptr;
  QLabel* m_linkError = nullptr;
  QLabel* m_saveError = nullptr;
  QLabel* m_categoryError = nullptr;
  QWidget* m_originCard = nullptr;
  QWidget* m_originChecking = nullptr;
  QWidget* m_originBody = nullptr;
  QLabel* m_originIcon = nullptr;
  QLabel* m_originTitle = nullptr;
  QLabel* m_originClient = nullptr;
  widgets::AppButton* m_openDocument = nullptr;
  widgets::AppButton* m_openWorkflow = nullptr;
  QWidget* m_categoryRow = nullptr;
  QComboBox* m_category = nullptr;
  widgets::AppButton* m_newCategory = nullptr;
  QWidget* m_subcategoryRow = nullptr;
  QComboBox* m_subcategory = nullptr;
  widgets::AppButton* m_newSubcategory = nullptr;
  QWidget* m_composition = nullptr;
  QAbstractButton* m_compositionHeader = nullptr;
  QWidget* m_compositionPanel = nullptr;
  // A layout does not own the widgets placed in it. Taking a row out leaves its widgets alive
  // under their parent, so they have to be deleted separately.
  QVBoxLayout* m_compositionRows = nullptr;
  widgets::AppButton* m_addComposition = nullptr;
  widgets::AppButton* m_cancel = nullptr;
  widgets::AppButton* m_save = nullptr;
};

// Opens the add/edit dialog modal over the ledger and completes when it has closed. The
// origin card's buttons close it first, then call the ledger's navigation. Services come from
// the application's services above the ledger's widget.
QCoro::Task<> showAddEditTransactionDialog(TransactionDialogHost* host, QString typeTitle,
                                           std::optional<TransactionRow> transaction);
// The same with explicit services (tests, and a ledger that holds them).
QCoro::Task<> showAddEditTransactionDialog(TransactionDialogHost* host, AppServices* services, RecordsGateway* records,
                                           QString typeTitle, std::optional<TransactionRow> transaction);

}  // namespace brivanta
