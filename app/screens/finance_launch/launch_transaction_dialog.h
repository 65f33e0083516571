#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <QCoroTask>

#include "screens/finance_launch/launch_transaction_state.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace brivanta::widgets {
class AppButton;
class CheckBox;
class ChoiceDropdown;
class InputField;
class SegmentedChoice;
class Switch;
class TransactionPickerField;
}  // namespace brivanta::widgets

namespace brivanta::finance_launch {

// A small "E" / "S" pill on a value line: tinted and bold when on, outlined when off.
class KindChip : public QAbstractButton {
  Q_OBJECT
 public:
  KindChip(const QString& text, QRgb colour, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(26, 22); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QRgb m_colour;
};

// "Lançamento Financeiro": launches a document's income, expenses and cost of goods.
class LaunchTransactionDialog : public QDialog {
  Q_OBJECT
 public:
  LaunchTransactionDialog(LaunchInputs inputs, AppServices* services, QWidget* parent = nullptr);

  // Opens the dialog over `parent`, loads, and completes with true when rows were launched.
  static QCoro::Task<bool> run(QWidget* parent, LaunchInputs inputs, AppServices* services);

  LaunchTransactionState* state() const { return m_state; }
  // Starts the load (the dialog shows its spinner until it ends).
  void start();
  // Runs the launch and closes with true when it stored the rows.
  QCoro::Task<void> confirm();
  // Each installment field shows the number the state took from it.
  void commitInstallmentFields();

  widgets::AppButton* confirmButton() const { return m_confirm; }

 private:
  void buildForm();
  QWidget* buildLeftColumn();
  QWidget* buildRightColumn();
  void buildDatesAndPayment(QWidget* content, QVBoxLayout* col);
  void buildStructure(QWidget* content, QVBoxLayout* col);
  QWidget* buildFooter();
  QWidget* buildPartialSection(QWidget* parent);
  void buildTiles();
  void refresh();
  void refreshSummary();
  void fitHeight();
  QCoro::Task<void> pickDate(int which);
  void openAccountPicker();

  LaunchTransactionState* m_state;
  QStackedWidget* m_pages = nullptr;
  QWidget* m_form = nullptr;

  // Left column.
  QVBoxLayout* m_tileColumn = nullptr;
  struct Tile {
    widgets::CheckBox* check;
    QLabel* label;
    QLabel* note;
    QLabel* amount;
    KindChip* income = nullptr;
    KindChip* expense = nullptr;
  };
  QList<Tile> m_tiles;
  QList<widgets::CheckBox*> m_feeChecks;
  QList<QLabel*> m_feeSubtitles;
  QWidget* m_summary = nullptr;

  // Right column.
  widgets::InputField* m_description = nullptr;
  widgets::TransactionPickerField* m_account = nullptr;
  widgets::TransactionPickerField* m_issue = nullptr;
  widgets::TransactionPickerField* m_due = nullptr;
  widgets::TransactionPickerField* m_dueFirst = nullptr;
  widgets::TransactionPickerField* m_payment = nullptr;
  widgets::ChoiceDropdown* m_method = nullptr;
  widgets::Switch* m_paid = nullptr;
  QLabel* m_paidTitle = nullptr;
  QWidget* m_paidBox = nullptr;
  widgets::SegmentedChoice* m_mode = nullptr;
  QWidget* m_installmentBox = nullptr;
  widgets::InputField* m_start = nullptr;
  widgets::InputField* m_total = nullptr;
  widgets::SegmentedChoice* m_divide = nullptr;
  widgets::Switch* m_grouped = nullptr;
  QWidget* m_partialSection = nullptr;
  QWidget* m_partialBox = nullptr;
  widgets::Switch* m_partialSwitch = nullptr;
  QWidget* m_partialFields = nullptr;
  widgets::InputField* m_partialValue = nullptr;
  widgets::InputField* m_partialPercent = nullptr;
  QLabel* m_partialTotal = nullptr;
  QLabel* m_partialLaunchedRow = nullptr;
  QLabel* m_partialLaunched = nullptr;
  QLabel* m_partialThis = nullptr;
  QLabel* m_partialRemaining = nullptr;
  QLabel* m_partialRemainingLabel = nullptr;

  // Footer.
  QLabel* m_banner = nullptr;
  QLabel* m_error = nullptr;
  QLabel* m_forecast = nullptr;
  QLabel* m_forecastYear = nullptr;
  QLabel* m_forecastRemaining = nullptr;
  QLabel* m_forecastExpense = nullptr;
  QLabel* m_forecastCost = nullptr;
  widgets::AppButton* m_cancel = nullptr;
  widgets::AppButton* m_confirm = nullptr;
  bool m_partialGuard = false;
};

}  // namespace brivanta::finance_launch
