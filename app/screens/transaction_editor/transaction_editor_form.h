#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "screens/transaction_editor/transaction_draft.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace brivanta::widgets {
class AppButton;
class CheckBox;
class ChoiceDropdown;
class InputField;
class SegmentedChoice;
class Switch;
class TransactionPickerField;
}  // namespace brivanta::widgets

namespace brivanta {

class ChoiceBar;
class DateField;

// The fields of one transaction row over a TransactionDraft: each caller says which rows show,
// in which order, with which captions and names, and how its small texts look, so the dialogs
// keep their own look while the values, checks and saves are the draft's.
class TransactionEditorForm : public QWidget {
  Q_OBJECT
 public:
  // How the paid state is chosen: a switch beside a line that says the state, a bordered box
  // with its title and switch, two segments under a heading, or the ledger's 45-pixel bar of
  // "paid" and "pending" under a caption, filled in the colour of the row's type.
  enum class PaidStyle { SwitchRow, Box, Segments, Bar };
  // How a date is picked: a field that opens the caller's calendar, or the ledger's fields
  // side by side, each with its own calendar, keeping the hour and minute of the date.
  enum class DateKind { PickerField, DateFields };
  // The small texts the caller styles: captions over drop-downs, messages under them, the line
  // beside a switch, headings over a choice.
  enum class TextRole { Caption, Message, SwitchText, Heading };

  // How the amount and description are typed: as the money rule reads them, checked by the
  // field; or the ledger's, a currency mask with icons, checked on save only.
  enum class AmountKind { Plain, CurrencyMask };
  enum class DescriptionKind { Plain, Capitalised };
  // How an account is chosen: a drop-down of the draft's accounts, or a field that opens the
  // caller's picker (the ledger's, which can also create an account).
  enum class AccountKind { Dropdown, Picker };
  // How the method is chosen: a drop-down that offers "not given", or the ledger's combo box
  // of the methods alone, which a transfer does not show.
  enum class MethodKind { Dropdown, ComboBox };
  // How a series is chosen: the section under its heading, with the fixed-charge note and the
  // box that carries a change to the later installments; or the ledger's block, a combo box of
  // the kinds over the first installment and the count, with the caller's own rows in it.
  enum class RecurrenceStyle { Section, InstallmentFields };

  struct Options {
    QList<DraftField> order;
    int spacing = 10;
    QMargins margins;
    AmountKind amountKind = AmountKind::Plain;
    DescriptionKind descriptionKind = DescriptionKind::Plain;
    AccountKind accountKind = AccountKind::Dropdown;
    MethodKind methodKind = MethodKind::Dropdown;
    RecurrenceStyle recurrenceStyle = RecurrenceStyle::Section;
    // The caller's rules when the ledger's block changes the kind or a number as typed.
    std::function<void(RecurrenceKind)> setRecurrence;
    std::function<void(const QString&)> setFirstInstallment, setInstallmentCount;
    // The release date waits behind an "advanced options" toggle; the caller says whether it
    // opens shown and remembers the toggle's state.
    bool releaseDateShown = false;
    std::function<void(bool shown)> showReleaseDate;
    // The caller's rows in the ledger's block: those shown with the installments, under the
    // numbers, then those of the whole block, at its end.
    std::function<void(QWidget* installments, QVBoxLayout* column)> addInstallmentRows;
    std::function<void(QWidget* block, QVBoxLayout* column)> addSeriesRows;
    QString toAccountCaption;
    // The picker of the origin (or, with ToAccount, the destination) account.
    std::function<void(DraftField)> pickAccount;
    // The parts the caller builds itself, in their place in the order (and so in the Tab
    // order), into the form's column.
    DraftFields callerParts;
    std::function<void(DraftField, QWidget* form, QVBoxLayout* column)> addCallerPart;
    // Captions; an empty account caption names the account by the row's type.
    QString amountCaption, descriptionCaption, accountCaption, dueCaption, methodCaption;
    QString paidCaption, pendingCaption, paidHeading, paymentDateCaption, paymentDateHeading;
    QString amountPlaceholder;
    PaidStyle paidStyle = PaidStyle::SwitchRow;
    DateKind dateKind = DateKind::PickerField;
    // The caller's rule for the payment date when the bar changes the paid state.
    std::function<void(bool paid)> setPaid;
    // The accounts arrive after the form is built: the account rows wait hidden.
    bool accountsLater = false;
    // Object names: the prefix and the part ("Type", "Amount", "Description", "Account",
    // "AccountProblem", "DueDate", "PaymentMethod", "PaidBox", "Paid", "PaymentDate", "Recurrence",
    // "CurrentInstallment", "FirstInstallment", "TotalInstallments", "ApplyFuture",
    // "ApplyFutureSubtitle"), unless `names` gives a part another name.
    QString namePrefix;
    QHash<QString, QString> names;
    std::function<QLabel*(TextRole, const QString&, QWidget*)> label;
    // The caller's calendar, over the caller's window.
    std::function<QCoro::Task<std::optional<QDate>>(QDate)> pickDate;
  };

  TransactionEditorForm(TransactionDraft* draft, Options options, QWidget* parent = nullptr);

  TransactionDraft* draft() const { return m_draft; }
  // Shows the values of the draft that the form does not type itself (dates, paid, series).
  void refresh();
  // Fills the account drop-down from the draft's accounts; none shows the problem message.
  void showAccounts();
  void showAccountProblem(const QString& message);
  // Runs the checks of the required fields and shows their messages; true when all pass.
  bool validate();

  widgets::SegmentedChoice* typeChoice() const { return m_type; }
  widgets::InputField* amountField() const { return m_amount; }
  widgets::InputField* descriptionField() const { return m_description; }
  widgets::ChoiceDropdown* accountField() const { return m_account; }
  widgets::TransactionPickerField* accountPicker() const { return m_accountPicker; }
  widgets::TransactionPickerField* toAccountPicker() const { return m_toAccountPicker; }
  QLabel* accountProblem() const { return m_accountProblem; }
  widgets::TransactionPickerField* dueField() const { return m_due; }
  widgets::ChoiceDropdown* methodField() const { return m_method; }
  QComboBox* methodComboBox() const { return m_methodCombo; }
  widgets::Switch* paidSwitch() const { return m_paid; }
  widgets::SegmentedChoice* statusChoice() const { return m_status; }
  widgets::TransactionPickerField* paymentDateField() const { return m_paymentDate; }
  widgets::ChoiceDropdown* recurrenceField() const { return m_recurrence; }
  widgets::InputField* totalInstallmentsField() const { return m_total; }
  widgets::CheckBox* applyFutureBox() const { return m_future; }
  QWidget* seriesBlock() const { return m_seriesBlock; }
  QComboBox* recurrenceComboBox() const { return m_recurrenceCombo; }
  widgets::InputField* firstInstallmentField() const { return m_firstInstallment; }
  widgets::InputField* installmentCountField() const { return m_installmentCount; }
  ChoiceBar* statusBar() const { return m_statusBar; }
  DateField* dueDateBox() const { return m_dueDateBox; }
  DateField* paymentDateBox() const { return m_paymentDateBox; }
  widgets::AppButton* releaseDateToggle() const { return m_releaseToggle; }
  DateField* releaseDateBox() const { return m_releaseDateBox; }

 signals:
  // A field changed the draft.
  void edited();

 private:
  void addType();
  void addAmount();
  void addPlainAmount();
  void addMaskedAmount();
  void addDescription();
  void addPlainDescription();
  void addCapitalisedDescription();
  void addAccount();
  void addAccountDropdown();
  widgets::TransactionPickerField* addAccountPicker(DraftField which, const QString& caption);
  void addDue();
  void addMethod();
  void addMethodDropdown();
  void addMethodComboBox();
  void addPaid();
  void addPaidSwitchRow();
  void addPaidBox();
  void addPaidSegments();
  void addPaidBar();
  void addDuePicker();
  void addPaymentDatePicker();
  DateField* addDateField(const QString& caption, std::function<void(QDate)> pick);
  void addPaymentDate();
  void addReleaseDate();
  void addRecurrence();
  void addRecurrenceSection();
  void addRecurrenceChoice();
  void addSeriesBlock();
  void addFutureBox();
  QLabel* label(TextRole role, const QString& text, QWidget* parent) const;
  QString name(const QString& part) const { return m_options.names.value(part, m_options.namePrefix + part); }
  // Opens the caller's date picker over the form and hands the picked day to `apply`.
  void pickInto(QDate initial, std::function<void(QDate)> apply);

  TransactionDraft* m_draft;
  Options m_options;
  QVBoxLayout* m_column = nullptr;
  widgets::SegmentedChoice* m_type = nullptr;
  widgets::InputField* m_amount = nullptr;
  widgets::InputField* m_description = nullptr;
  QLabel* m_accountLabel = nullptr;
  widgets::ChoiceDropdown* m_account = nullptr;
  QLabel* m_accountProblem = nullptr;
  widgets::TransactionPickerField* m_accountPicker = nullptr;
  widgets::TransactionPickerField* m_toAccountPicker = nullptr;
  widgets::TransactionPickerField* m_due = nullptr;
  widgets::ChoiceDropdown* m_method = nullptr;
  QComboBox* m_methodCombo = nullptr;
  QWidget* m_methodRow = nullptr;
  QWidget* m_paidBox = nullptr;
  QLabel* m_paidText = nullptr;
  widgets::Switch* m_paid = nullptr;
  widgets::SegmentedChoice* m_status = nullptr;
  QWidget* m_paymentDateBlock = nullptr;
  widgets::TransactionPickerField* m_paymentDate = nullptr;
  ChoiceBar* m_statusBar = nullptr;
  QHBoxLayout* m_dateRow = nullptr;
  DateField* m_dueDateBox = nullptr;
  DateField* m_paymentDateBox = nullptr;
  widgets::ChoiceDropdown* m_recurrence = nullptr;
  QWidget* m_installments = nullptr;
  QLabel* m_current = nullptr;
  widgets::InputField* m_total = nullptr;
  QLabel* m_fixedNote = nullptr;
  QWidget* m_futureBox = nullptr;
  widgets::CheckBox* m_future = nullptr;
  QLabel* m_futureSubtitle = nullptr;
  bool m_releaseShown = false;
  widgets::AppButton* m_releaseToggle = nullptr;
  DateField* m_releaseDateBox = nullptr;
  QWidget* m_seriesBlock = nullptr;
  QComboBox* m_recurrenceCombo = nullptr;
  QWidget* m_seriesInstallments = nullptr;
  widgets::InputField* m_firstInstallment = nullptr;
  widgets::InputField* m_installmentCount = nullptr;
};

}  // namespace brivanta
