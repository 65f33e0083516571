/*
 * Holds the dialog's working values in plain public members, so a test sets them before the dialog
 * reads them and inspects them afterwards. Setters overwrite those members, while saves, reloads,
 * errors and navigation requests are also recorded in the order they arrive. An appended row lands
 * both in a record list and in rows, which a reload then overwrites from the service if one is
 * set.
 */
#pragma once

// A ledger stand-in for the transaction dialog's tests: the working fields, the lists a save
// changes, counts of reloads and the messages and navigation it was asked for.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "screens/transactions/transaction_dialog_host.h"
#include "services/finance/finance_service.h"

namespace txtest {

class FakeHost : public QObject, public brivanta::TransactionDialogHost {
 public:
  QString ws = QStringLiteral("w");
  int year = 2025, month = 3;
  QList<brivanta::AccountRow> accountList;
  brivanta::FinanceService* service = nullptr;
  Recurrence recurrenceChoice = Recurrence::None;
  int count = 2, first = 1;
  QList<brivanta::TransactionRow> rows;
  QList<brivanta::TransactionRow> replaced, appended;
  int loads = 0;
  QStringList errors;
  QStringList navigation;  // "document:<instance>:<type>:<name>:<kind>" or "workflow:<id>"
  QPointer<QWidget> parentWidget;
  // Whether the dialog was still open when the navigation was called.
  std::function<bool()> dialogOpen;
  // Gets an entry per navigation only while dialogOpen is set, so its indexes match navigation
  // only if the callback was set beforehand.
  QList<bool> openAtNavigation;

  QString workspaceId() const override { return ws; }
  int selectedYear() const override { return year; }
  int selectedMonth() const override { return month; }
  const QList<brivanta::AccountRow>& accounts() const override { return accountList; }
  void addAccount(const brivanta::AccountRow& account) override { accountList.append(account); }
  brivanta::FinanceService* financialService() override { return service; }
  Recurrence recurrence() const override { return recurrenceChoice; }
  void setRecurrence(Recurrence choice) override { recurrenceChoice = choice; }
  int installmentCount() const override { return count; }
  void setInstallmentCount(int n) override { count = n; }
  int firstInstallment() const override { return first; }
  void setFirstInstallment(int n) override { first = n; }
  void replaceTransaction(const brivanta::TransactionRow& t) override {
    replaced << t;
    // A row whose id is not listed stays out of rows, yet replaced still records the call.
    for (auto& r : rows)
      if (r.id == t.id) r = t;
  }
  void appendTransaction(const brivanta::TransactionRow& t) override {
    appended << t;
    rows << t;
  }
  QCoro::Task<> loadData() override {
    ++loads;
    // The coroutine writes to this object after the wait, so the host must outlive the load;
    // without a service the rows stay as they are.
    if (service) rows = co_await service->getTransactions(ws);
  }
  void openDocument(qint64 instanceId, qint64 templateId, const QString& templateName,
                    const QString& templateType) override {
    if (dialogOpen) openAtNavigation << dialogOpen();
    // Both texts go in through one arg call, so a name containing %4 is not taken for a
    // placeholder.
    navigation << QStringLiteral("document:%1:%2:%3:%4").arg(instanceId).arg(templateId).arg(templateName, templateType);
  }
  void openWorkflow(qint64 executionId) override {
    if (dialogOpen) openAtNavigation << dialogOpen();
    navigation << QStringLiteral("workflow:%1").arg(executionId);
  }
  void showError(const QString& message) override { errors << message; }
  QWidget* dialogParent() const override { return parentWidget; }
};

}  // namespace txtest
