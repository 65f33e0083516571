#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/stock_info.h"
#include "models/workspace_fee.h"
#include "services/workspace/workspace_fee_service.h"
#include "services/workspace/team_service.h"

namespace brivanta::pricing {

// Fees are a share of the final price: (base + fixed) / (1 - percentages / 100). The divisor
// stays 1 once the percentages reach 100; stored prices were computed that way, so the
// formula is kept and the panel warns instead. Amounts are in cents.
qint64 suggestedPrice(qint64 basePrice, const QList<AppliedFeeSnapshot>& fees);
// What one applied fee adds at the suggested price.
qint64 feeRowAmount(const AppliedFeeSnapshot& fee, qint64 suggested);
// "3.50% do preço final" or "Valor fixo".
QString feeRowSubtitle(const AppliedFeeSnapshot& fee);
// A workspace fee's value in the fee list: "12.50%" or the amount in money form.
QString feeValueText(const WorkspaceFee& fee);
// The effect of one fee alone on the base price (cents).
QString previewChipText(const WorkspaceFee& fee, qint64 basePrice);
AppliedFeeSnapshot snapshotOf(const WorkspaceFee& fee);

// The applied-fees panel without its widgets: the workspace's fees, the fees applied to the
// item, and the report to the record editor after each change. Prices are in cents.
class AppliedFeesState : public QObject {
  Q_OBJECT
 public:
  using ChangeHandler = std::function<void(QList<AppliedFeeSnapshot>, qint64 suggestedPrice)>;

  AppliedFeesState(QString workspaceId, qint64 basePrice, QList<AppliedFeeSnapshot> initialFees,
                   ChangeHandler onFeesChanged, WorkspaceFeeService* fees, TeamService* roles,
                   QObject* parent = nullptr);

  const QString& workspaceId() const { return m_workspaceId; }
  qint64 basePrice() const { return m_basePrice; }
  const QList<WorkspaceFee>& workspaceFees() const { return m_workspaceFees; }
  const QList<AppliedFeeSnapshot>& appliedFees() const { return m_appliedFees; }
  bool isLoading() const { return m_isLoading; }
  // Only owners and admins are offered to create fees; false until the role is known.
  bool canManageFees() const { return m_canManageFees; }
  WorkspaceFeeService* feeService() const { return m_fees; }

  qint64 totalFixo() const { return fixedFeesCents(m_appliedFees); }
  double totalPercentual() const { return percentageFeesTotal(m_appliedFees); }
  qint64 suggestedPrice() const { return pricing::suggestedPrice(m_basePrice, m_appliedFees); }
  qint64 totalFeesAmount() const { return suggestedPrice() - m_basePrice; }
  bool percentagesReachHundred() const { return totalPercentual() >= 100; }
  // The workspace's fees not applied yet, in list order.
  QList<WorkspaceFee> offeredFees() const;

  // Reads the workspace's fees (and, once, the user's role). A failed read keeps the list.
  QCoro::Task<void> loadFees();
  void addFee(const WorkspaceFee& fee);
  void removeFee(int index);
  // A new target price; with fees applied the new suggestion is reported after this frame.
  void setBasePrice(qint64 basePrice);

 signals:
  void changed();

 private:
  void notify();

  QString m_workspaceId;
  qint64 m_basePrice;
  QList<WorkspaceFee> m_workspaceFees;
  QList<AppliedFeeSnapshot> m_appliedFees;
  bool m_isLoading = true;
  bool m_canManageFees = false;
  bool m_roleKnown = false;
  ChangeHandler m_onFeesChanged;
  QPointer<WorkspaceFeeService> m_fees;
  QPointer<TeamService> m_roles;
};

// The add-fee dialog without its widgets.
class AddFeeDialogState : public QObject {
  Q_OBJECT
 public:
  AddFeeDialogState(QList<WorkspaceFee> availableFees, qint64 basePrice, bool canCreate, QObject* parent = nullptr);

  const QList<WorkspaceFee>& availableFees() const { return m_available; }
  qint64 basePrice() const { return m_basePrice; }
  bool canCreate() const { return m_canCreate; }
  bool isCreating() const { return m_isCreating; }
  bool isSaving() const { return m_isSaving; }
  std::optional<WorkspaceFee> selectedFee() const;
  int selectedIndex() const { return m_selected; }
  FeeType newFeeType() const { return m_newFeeType; }

  void setCreating(bool creating);
  void setSaving(bool saving);
  void select(int index);
  void setNewFeeType(FeeType type);
  // The fee the create form describes, or the message that tells what is wrong with it.
  struct NewFee {
    std::optional<WorkspaceFee> fee;
    QString error;
  };
  NewFee readNewFee(const QString& workspaceId, const QString& name, const QString& valueText) const;

 signals:
  void changed();

 private:
  QList<WorkspaceFee> m_available;
  qint64 m_basePrice;
  bool m_canCreate;
  bool m_isCreating = false;
  bool m_isSaving = false;
  int m_selected;
  FeeType m_newFeeType = FeeType::percentual;
};

}  // namespace brivanta::pricing
