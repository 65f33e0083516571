/*
 * Holds the logic of an item's fee panel and its add-fee dialog, and builds the short texts they
 * show. AppliedFeesState keeps a copy of the workspace's fees beside the fees applied to the item;
 * loadFees() fills the first, addFee() and removeFee() edit the second, and the suggested price is
 * worked out afresh from the base on each request. A change to the applied fees emits changed()
 * for the view, then passes the fees and price to the handler. AddFeeDialogState tracks the choice
 * or the form and checks what was typed.
 */
#include "widgets/pricing/applied_fees_state.h"

#include <QTimer>

#include "services/backend/app_error.h"
#include "services/workspace/workspace_fee_service.h"
#include "services/workspace/team_service.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "widgets/pricing/pricing_text.h"

namespace brivanta::pricing {

using namespace Qt::StringLiterals;

// With a base of 9000, a fixed fee of 500 and one of 5%, the price is 9500 / 0.95 = 10000.
qint64 suggestedPrice(qint64 basePrice, const QList<AppliedFeeSnapshot>& fees) {
  return priceWithFeesCents(basePrice, fees);
}

qint64 feeRowAmount(const AppliedFeeSnapshot& fee, qint64 suggested) { return feeShareCents(fee, suggested); }

QString feeRowSubtitle(const AppliedFeeSnapshot& fee) {
  if (fee.feeType() == FeeType::fixo) return u"Valor fixo"_s;
  return twoDecimals(fee.feeValue.value_or(0)) + u"% do preço final"_s;
}

QString feeValueText(const WorkspaceFee& fee) {
  return fee.feeType == FeeType::fixo ? currencyText(fee.fixedCents) : twoDecimals(fee.percent) + u"%"_s;
}

QString previewChipText(const WorkspaceFee& fee, qint64 basePrice) {
  if (fee.feeType == FeeType::fixo) {
    const qint64 fixed = fee.fixedCents;
    return u"Fixo "_s + money::formatCurrency(fixed) + u" → preço: "_s +
           money::formatCurrency(money::addCents(basePrice, fixed));
  }
  // Only this fee counts, not those already applied: 10% on a base of 9000 gives 10000, shown with
  // a gain of 1000.
  const qint64 price = money::priceWithFeesCents(basePrice, 0, fee.percent);
  return twoDecimals(fee.percent) + u"% → preço: "_s + money::formatCurrency(price) + u" (+"_s +
         money::formatCurrency(price - basePrice) + u")"_s;
}

AppliedFeeSnapshot snapshotOf(const WorkspaceFee& fee) {
  // The snapshot keeps the fee's value as the row stores it.
  return AppliedFeeSnapshot{fee.id, fee.name, fee.valueJson().toDouble(), feeTypeName(fee.feeType)};
}

// Reads nothing yet: the loading flag starts true and stays so until loadFees() has run.
AppliedFeesState::AppliedFeesState(QString workspaceId, qint64 basePrice, QList<AppliedFeeSnapshot> initialFees,
                                   ChangeHandler onFeesChanged, WorkspaceFeeService* fees, TeamService* roles,
                                   QObject* parent)
    : QObject(parent),
      m_workspaceId(std::move(workspaceId)),
      m_basePrice(basePrice),
      m_appliedFees(std::move(initialFees)),
      m_onFeesChanged(std::move(onFeesChanged)),
      m_fees(fees),
      m_roles(roles) {}

QList<WorkspaceFee> AppliedFeesState::offeredFees() const {
  QList<WorkspaceFee> out;
  for (const WorkspaceFee& fee : m_workspaceFees) {
    const bool applied = std::any_of(m_appliedFees.begin(), m_appliedFees.end(),
                                     [&](const AppliedFeeSnapshot& a) { return a.feeId == fee.id; });
    if (!applied) out.append(fee);
  }
  return out;
}

QCoro::Task<void> AppliedFeesState::loadFees() {
  // The object can be destroyed during either wait; this pointer then turns null and the coroutine
  // leaves without touching members.
  QPointer<AppliedFeesState> self(this);
  m_isLoading = true;
  emit changed();
  if (m_roles && !m_roleKnown) {
    try {
      const QString role = co_await m_roles->currentRole(m_workspaceId);
      if (!self) co_return;
      m_canManageFees = TeamService::canManageSettings(role);
      // Set on success alone, so a failed read is tried again by the next loadFees().
      m_roleKnown = true;
    } catch (const AppError& e) {
      // Managing fees stays off until the role is known; the fees applied still show.
      qWarning().noquote() << u"[AppliedFeesWidget] papel no workspace: "_s + e.message();
    }
    if (!self) co_return;
  }
  if (m_fees) {
    try {
      QList<WorkspaceFee> fees = co_await m_fees->listFees(m_workspaceId);
      if (!self) co_return;
      m_workspaceFees = std::move(fees);
    } catch (const AppError& e) {
      // The fees applied to the record still show; only the workspace's list to add from is missing.
      if (!self) co_return;
      qWarning().noquote() << u"[AppliedFeesWidget] taxas do workspace: "_s + e.message();
    }
  }
  m_isLoading = false;
  emit changed();
}

void AppliedFeesState::addFee(const WorkspaceFee& fee) {
  m_appliedFees.append(snapshotOf(fee));
  // Keeps a fee the list lacks, such as one created while the reload failed, so that offeredFees()
  // can offer it again after removal.
  if (std::none_of(m_workspaceFees.begin(), m_workspaceFees.end(),
                   [&](const WorkspaceFee& f) { return f.id == fee.id; }))
    m_workspaceFees.append(fee);
  emit changed();
  notify();
}

void AppliedFeesState::removeFee(int index) {
  if (index < 0 || index >= m_appliedFees.size()) return;
  m_appliedFees.removeAt(index);
  emit changed();
  notify();
}

void AppliedFeesState::setBasePrice(qint64 basePrice) {
  if (basePrice == m_basePrice) return;
  m_basePrice = basePrice;
  // No fees, no report: the new base is stored and read when the next fee is added.
  if (m_appliedFees.isEmpty()) return;
  // The editor is mid-redraw when it hands over a new base; report once it has finished.
  QTimer::singleShot(0, this, [this] {
    // Reads the state at run time, so two quick changes both report the later base; the timer is
    // dropped if this object goes first.
    emit changed();
    notify();
  });
}

void AppliedFeesState::notify() {
  if (m_onFeesChanged) m_onFeesChanged(m_appliedFees, suggestedPrice());
}

// m_selected is set from m_available, which must stay declared before it in the class; an empty
// list starts with -1, no choice.
AddFeeDialogState::AddFeeDialogState(QList<WorkspaceFee> availableFees, qint64 basePrice, bool canCreate,
                                     QObject* parent)
    : QObject(parent),
      m_available(std::move(availableFees)),
      m_basePrice(basePrice),
      m_canCreate(canCreate),
      m_selected(m_available.isEmpty() ? -1 : 0) {}

std::optional<WorkspaceFee> AddFeeDialogState::selectedFee() const {
  if (m_selected < 0 || m_selected >= m_available.size()) return std::nullopt;
  return m_available.at(m_selected);
}

void AddFeeDialogState::setCreating(bool creating) {
  // Refused while a save runs, so the form cannot change under it, and for users who may not
  // create fees.
  if (m_isSaving || (creating && !m_canCreate) || creating == m_isCreating) return;
  m_isCreating = creating;
  emit changed();
}

void AddFeeDialogState::setSaving(bool saving) {
  m_isSaving = saving;
  emit changed();
}

void AddFeeDialogState::select(int index) {
  m_selected = (index >= 0 && index < m_available.size()) ? index : -1;
  emit changed();
}

void AddFeeDialogState::setNewFeeType(FeeType type) {
  m_newFeeType = type;
  emit changed();
}

AddFeeDialogState::NewFee AddFeeDialogState::readNewFee(const QString& workspaceId, const QString& name,
                                                        const QString& valueText) const {
  const QString trimmed = name.trimmed();
  WorkspaceFee fee;
  // setTypedValue() reads the text by the chosen type and fills the fee, so the percentage check
  // after it has a value to test.
  if (trimmed.isEmpty() || !fee.setTypedValue(m_newFeeType, valueText))
    return {std::nullopt, u"Preencha nome e valor válidos."_s};
  if (m_newFeeType == FeeType::percentual && !WorkspaceFeeService::isValidPercentage(fee.percent))
    return {std::nullopt, u"Uma taxa percentual deve ser menor que 100%."_s};
  fee.workspaceId = workspaceId;
  fee.name = trimmed;
  return {fee, QString()};
}

}  // namespace brivanta::pricing
