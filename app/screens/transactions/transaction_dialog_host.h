#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include "models/rows/account.h"
#include "models/rows/transaction.h"

class QWidget;

namespace brivanta {

class FinanceService;

// What the add/edit transaction dialog needs of the ledger that opens it: the ledger's
// working fields outlive one opening of the dialog, and a save changes the ledger's rows in
// place or reloads them.
class TransactionDialogHost {
 public:
  enum class Recurrence { None, FixedMonthly, Installments };

  virtual ~TransactionDialogHost() = default;

  virtual QString workspaceId() const = 0;
  virtual int selectedYear() const = 0;
  virtual int selectedMonth() const = 0;  // 1..12
  virtual const QList<AccountRow>& accounts() const = 0;
  // An account created inside the dialog's picker joins the ledger's list without a reload.
  virtual void addAccount(const AccountRow& account) = 0;
  virtual FinanceService* financialService() = 0;

  // The working fields of the recurrence section; reset by the dialog at every opening.
  virtual Recurrence recurrence() const = 0;
  virtual void setRecurrence(Recurrence choice) = 0;
  virtual int installmentCount() const = 0;
  virtual void setInstallmentCount(int count) = 0;
  virtual int firstInstallment() const = 0;
  virtual void setFirstInstallment(int number) = 0;

  // Swaps a changed row into the ledger's lists (no reload).
  virtual void replaceTransaction(const TransactionRow& transaction) = 0;
  // Adds a stored new row to the ledger's lists (no reload).
  virtual void appendTransaction(const TransactionRow& transaction) = 0;
  virtual QCoro::Task<> loadData() = 0;
  // The origin card's navigation, called after the dialog has closed.
  virtual void openDocument(qint64 instanceId, qint64 templateId, const QString& templateName,
                            const QString& templateType) = 0;
  virtual void openWorkflow(qint64 executionId) = 0;
  // A short message on the ledger in the theme's error colour ("Erro ao salvar: ...").
  virtual void showError(const QString& message) = 0;
  // The widget the dialog is modal over; null in state-only tests.
  virtual QWidget* dialogParent() const = 0;
};

}  // namespace brivanta
