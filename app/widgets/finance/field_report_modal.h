#pragma once

#include <QWidget>

#include <optional>

#include "models/rows/transaction.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta {

class FieldReportState;
class RecordsGateway;

namespace widgets {

class AppButton;
class ChoiceDropdown;
class FieldReportCardsView;
class Switch;

// "Relatório por Campo": choose a document type and one of its selection or relationship
// fields, see the ledger's transactions grouped by what their documents hold there, and print
// the groups. The groups are expandable cards of one list view, painted by a delegate.
class FieldReportModal : public QWidget {
  Q_OBJECT
 public:
  FieldReportModal(QList<TransactionRow> transactions, QString companyName, std::optional<QString> companyLogoUrl,
                   RecordsGateway* records, QWidget* parent = nullptr);

  FieldReportState* state() const { return m_state; }

  // Opens the modal in a dialog over `anchor`'s window; it closes itself. `records` must outlive
  // it (give it the modal as parent).
  static FieldReportModal* open(QWidget* anchor, QList<TransactionRow> transactions, QString companyName,
                                std::optional<QString> companyLogoUrl, RecordsGateway* records);

 signals:
  void closeRequested();

 private:
  QWidget* buildConfig();
  QWidget* buildResults();
  void refresh();
  void refreshResults();
  void pickDate(bool from);

  FieldReportState* m_state;
  QStackedWidget* m_stack;
  ChoiceDropdown* m_types = nullptr;
  ChoiceDropdown* m_fields = nullptr;
  QLabel* m_typeInfo = nullptr;
  QLabel* m_fieldInfo = nullptr;
  AppButton* m_from = nullptr;
  AppButton* m_to = nullptr;
  AppButton* m_run = nullptr;
  QLabel* m_resultTitle = nullptr;
  QLabel* m_resultSubtitle = nullptr;
  QLabel* m_resultMessage = nullptr;
  FieldReportCardsView* m_cards = nullptr;
  int m_shownResult = -1;
  QWidget* m_footer = nullptr;
  Switch* m_includeTransactions = nullptr;
  AppButton* m_pdf = nullptr;
  int m_builtTypes = -1;
  qint64 m_builtFieldsFor = -2;
};

}  // namespace widgets
}  // namespace brivanta
