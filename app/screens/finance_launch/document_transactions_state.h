#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "models/rows/account.h"
#include "models/rows/transaction.h"
#include "screens/transaction_editor/transaction_draft.h"

namespace brivanta {
class AppServices;

class FinanceService;

namespace finance_launch {

// The figures of the document dialog's footer, over every row listed.
struct DocumentFooter {
  qint64 incomeCents = 0;
  qint64 expenseCents = 0;
  int count = 0;
  int paidCount = 0;
  // Document total minus income; only meaningful when the document has a total.
  qint64 remainingCents = 0;
  bool hasDocumentTotal = false;
  bool settled() const { return remainingCents <= 0; }
};

// The transactions launched from one document and the actions on them. Loads that overlap
// apply only the newest; failures are kept as texts for the dialog to show.
class DocumentTransactionsState : public QObject {
  Q_OBJECT
 public:
  DocumentTransactionsState(qint64 documentId, QString workspaceId, qint64 documentTotalCents, AppServices* services,
                            QObject* parent = nullptr);
  ~DocumentTransactionsState() override;

  FinanceService* service() const { return m_service.get(); }
  qint64 documentId() const { return m_documentId; }
  QString workspaceId() const { return m_workspaceId; }
  qint64 documentTotalCents() const { return m_totalCents; }

  // Rows and accounts together; a failure keeps the previous lists and sets error().
  QCoro::Task<void> load();
  // Shows the spinner, then loads.
  QCoro::Task<void> refresh();
  bool isLoading() const { return m_loading; }
  const QList<TransactionRow>& transactions() const { return m_rows; }
  const QList<AccountRow>& accounts() const { return m_accounts; }
  // The last failure ("Erro ao carregar: ...", "Erro ao salvar: ...", "Erro ao excluir: ..."),
  // cleared by the next success.
  QString error() const { return m_error; }

  // A paid row becomes pending; a pending one becomes paid on `paymentDate`.
  QCoro::Task<bool> setPaid(TransactionRow row, bool paid, std::optional<QDate> paymentDate);
  QCoro::Task<bool> remove(TransactionRow row);
  void replace(const TransactionRow& row);

  DocumentFooter footer() const;

 signals:
  void changed();

 private:
  qint64 m_documentId;
  QString m_workspaceId;
  qint64 m_totalCents;
  std::unique_ptr<FinanceService> m_service;
  QList<TransactionRow> m_rows;
  QList<AccountRow> m_accounts;
  bool m_loading = true;
  quint64 m_generation = 0;
  QString m_error;
};

using brivanta::RecurrenceKind;
using brivanta::recurrenceKindText;

// The edit dialog's state: one stored row as a draft with every field shown, and the save that
// writes it (and, when asked, new installments or the later rows of its series).
class TransactionEditState : public QObject, public TransactionDraft {
  Q_OBJECT
 public:
  TransactionEditState(TransactionRow row, QList<AccountRow> accounts, FinanceService* service,
                       QObject* parent = nullptr);

  // The fields the edit dialog shows.
  static DraftFields editFields();

  // The draft's setters, announced.
  void setPaid(bool paid);
  void setRecurrence(RecurrenceKind kind);
  void setTotalInstallmentsText(const QString& text);

  bool isSaving() const { return m_saving; }
  QString error() const { return m_error; }
  // Writes the row and what the recurrence asks; the stored row, or none after a failure
  // (error() then says why).
  QCoro::Task<std::optional<TransactionRow>> save();

 signals:
  void changed();

 private:
  FinanceService* m_service;
  bool m_saving = false;
  QString m_error;
  QString m_addKey;  // the installments this edit adds, made once however often it is saved
};

}  // namespace finance_launch
}  // namespace brivanta
