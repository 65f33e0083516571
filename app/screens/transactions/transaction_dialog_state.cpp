/*
 * Runs the add/edit transaction form: it builds a draft from a stored row or a blank one, keeps it
 * in step with what is typed, loads the lists around it and saves the result. The constructor
 * hands the three parts a pointer to one shared draft, while the recurrence choice and installment
 * numbers live in the host and are copied into the draft by writePlanAndComposition(). Validation,
 * series building and saving depend on that copy being fresh. save() validates, then takes one of
 * three routes: update, series insert or single insert. The coroutines hold a QPointer to the
 * state, since the dialog can go away while they wait.
 */
#include "screens/transactions/transaction_dialog_state.h"

#include <QDebug>
#include <QJsonArray>
#include <QLocale>

#include <algorithm>

#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "services/finance/financial_category_service.h"
#include "services/finance/finance_service.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"
#include "utils/money.h"
#include "utils/number_input.h"
#include "utils/transaction_series.h"

namespace brivanta {

namespace {

// A stored date as the dialog holds it (the columns keep days only).
QDateTime atMidnight(QDate date) { return QDateTime(date, QTime(0, 0)); }

// Every title other than the two compared here, an empty one included, gives a transfer.
TransactionType typeOfTitle(const QString& typeTitle) {
  if (typeTitle == QStringLiteral("Entradas")) return TransactionType::entrada;
  if (typeTitle == QStringLiteral("Saídas")) return TransactionType::saida;
  return TransactionType::transferencia;
}

// The draft the dialog opens on: the stored row with the ledger's accounts, or a new row of
// the ledger's type; its dates are set by the dialog.
TransactionDraft openingDraft(TransactionDialogHost* host, const QString& typeTitle,
                              const std::optional<TransactionRow>& original, QDate today) {
  TransactionDraft d = [&] {
    if (!original) {
      const TransactionType type = typeOfTitle(typeTitle);
      return TransactionDraft(host->workspaceId(), type, TransactionDraft::ledgerFields(type), today);
    }
    // Changed on a copy: the draft takes the host's workspace, while the original keeps the one it
    // was stored with, which saveEdit() later uses to read the series.
    TransactionRow stored = *original;
    stored.workspaceId = host->workspaceId();
    return TransactionDraft(stored, host->accounts(), TransactionDraft::ledgerFields(stored.type));
  }();
  d.followLedgerRules();
  return d;
}

// The rows of a new series as typed, all in one fresh series.
QList<TransactionRow> seriesInsertRows(const TransactionDraft& typed) {
  // The id is made anew on each call, so rows built by two calls never belong to the same series.
  return typed.seriesRows(series::newRecurrenceId());
}

}  // namespace

// The date a new entry starts with: the present moment when the ledger shows the current month,
// otherwise the same day and time (to the minute) in the month shown. The day is cut to the
// month's length: opened on 31 January with February 2025 shown, it gives min(31, 28), so 28
// February.
QDateTime transactionDefaultDate(const QDateTime& now, int shownYear, int shownMonth) {
  const QDate today = now.date();
  if (today.year() == shownYear && today.month() == shownMonth) return now;
  const QDate first(shownYear, shownMonth, 1);
  const QDate day(shownYear, shownMonth, std::min(today.day(), first.daysInMonth()));
  return QDateTime(day, QTime(now.time().hour(), now.time().minute()));
}

// Turns the typed composition rows into label and cents pairs. Rows with a blank label, an
// unreadable amount or an amount of zero or less are left out without an error. Labels are
// compared after trimming, and a repeated one keeps its first place but takes the last amount:
// "Frete" with 1000 cents and later "Frete" with 2500 gives one entry of 2500. No usable row at
// all gives nullopt, not an empty list.
std::optional<Breakdown> gatherBreakdown(const QList<CompositionRow>& rows) {
  Breakdown out;
  for (const CompositionRow& row : rows) {
    const QString label = row.label.trimmed();
    if (label.isEmpty()) continue;
    const std::optional<qint64> amount = numbers::readTypedUnits(numbers::Kind::Money, row.value);
    if (!amount) continue;
    const qint64 cents = *amount;
    if (cents <= 0) continue;
    auto same = std::find_if(out.begin(), out.end(), [&](const BreakdownEntry& e) { return e.first == label; });
    if (same != out.end()) same->second = cents;
    else out.append({label, cents});
  }
  if (out.isEmpty()) return std::nullopt;
  return out;
}

// --- state -----------------------------------------------------------------------------------

TransactionDialogState::TransactionDialogState(TransactionDialogHost* host, AppServices* services,
                                               RecordsGateway* records, QString typeTitle,
                                               std::optional<TransactionRow> transaction, const QDateTime& now,
                                               QObject* parent)
    : QObject(parent),
      m_host(host),
      m_typeTitle(std::move(typeTitle)),
      m_original(std::move(transaction)),
      m_openedAt(now),
      m_draft(openingDraft(host, m_typeTitle, m_original, now.date())) {
  // The host interface need not be a QObject; the flag records that this one is, so its lifetime
  // can be followed.
  if (auto* object = dynamic_cast<QObject*>(host)) {
    m_hostObject = object;
    m_hostWatched = true;
  }
  const bool backend = AppServices::hasBackend(services);
  auto notify = [this] { emit changed(); };
  // The parts keep the address of m_draft, so the draft has to be built before them and stay in
  // place while they exist. They get no QObject parent because the unique_ptr already owns them; a
  // parent would be a second owner.
  m_categories = std::make_unique<DialogCategories>(
      std::unique_ptr<FinancialCategoryService>(backend ? AppServices::create<FinancialCategoryService>(services)
                                                        : nullptr),
      host, &m_draft, m_original, notify, nullptr);
  m_links = std::make_unique<DialogLinks>(records, host, &m_draft, m_original, notify, nullptr);
  m_origin = std::make_unique<DialogOrigin>(
      std::unique_ptr<WorkflowService>(backend ? AppServices::create<WorkflowService>(services) : nullptr), host,
      m_original, notify, nullptr);

  // The ledger's working fields start over at every opening.
  m_host->setRecurrence(TransactionDialogHost::Recurrence::None);
  // The same 2 and 1 are what the text setters fall back to when a typed count can't be read.
  m_host->setInstallmentCount(2);
  m_host->setFirstInstallment(1);

  const QDateTime fallback = defaultDate();
  TransactionDraft& d = m_draft;
  if (m_original) {
    const TransactionRow& t = *m_original;
    // Fixed is tested before the installment count, so a fixed row stays monthly even if it
    // carries a total. A series row with no total, or a total of 1, opens with no recurrence.
    if (t.recurrenceId) {
      if (t.isFixed) {
        m_host->setRecurrence(TransactionDialogHost::Recurrence::FixedMonthly);
      } else if (t.totalInstallments.value_or(0) > 1) {
        m_host->setRecurrence(TransactionDialogHost::Recurrence::Installments);
        m_host->setInstallmentCount(*t.totalInstallments);
        m_host->setFirstInstallment(t.currentInstallment.value_or(1));
      }
    }
    d.amountText = money::formatCurrency(t.amountCents);
    d.paymentMethod = canonicalPaymentMethod(t.paymentMethod);
    // Stored dates are kept whatever their year; only the picker limits its range.
    d.setReleaseAt(t.releaseDate.isValid() ? atMidnight(t.releaseDate) : fallback);
    d.setDueAt(t.dueDate.isValid() ? atMidnight(t.dueDate) : fallback);
    // An unpaid row has no payment date, so the draft holds the fallback, ready for when it is
    // marked paid.
    d.setPaymentAt(t.paymentDate && t.paymentDate->isValid() ? atMidnight(*t.paymentDate) : fallback);
    advancedShown = true;
    if (t.fieldBreakdown && !t.fieldBreakdown->isEmpty()) {
      compositionShown = true;
      for (const BreakdownEntry& e : *t.fieldBreakdown) composition.append({e.first, money::formatAmount(e.second)});
    }
  } else {
    d.setReleaseAt(fallback);
    d.setDueAt(fallback);
    d.setPaymentAt(fallback);
  }
  // Read back from the host only after a stored series has been restored into it, so the fields
  // open on the numbers the host holds.
  d.firstInstallmentText = QString::number(m_host->firstInstallment());
  d.installmentCountText = QString::number(m_host->installmentCount());
  m_links->write();
  // Needs the composition rows and the recurrence filled in above; run earlier, it would write an
  // empty breakdown and no plan.
  writePlanAndComposition();
}

TransactionDialogState::~TransactionDialogState() = default;

QString TransactionDialogState::title() const {
  if (isEdit()) return QStringLiteral("Editar Transação");
  return QStringLiteral("Lançar ") + (m_typeTitle.isEmpty() ? QStringLiteral("Transação") : m_typeTitle);
}

QDateTime TransactionDialogState::defaultDate() const {
  return transactionDefaultDate(m_openedAt, m_host->selectedYear(), m_host->selectedMonth());
}

void TransactionDialogState::setPaid(bool paid) {
  // A payment date before 2000 counts as not set and is replaced before the row is marked paid.
  // Unmarking leaves the date alone, so marking again brings it back.
  if (paid && m_draft.paymentAt().date().year() < 2000) m_draft.setPaymentAt(defaultDate());
  m_draft.isPaid = paid;
  emit changed();
}

void TransactionDialogState::setRecurrence(TransactionDialogHost::Recurrence choice) {
  m_host->setRecurrence(choice);
  writePlanAndComposition();
  emit changed();
}

void TransactionDialogState::setFirstInstallmentText(const QString& text) {
  // The draft keeps the text exactly as typed, for validate() to judge, while the host gets a
  // usable number, 1 when the text is no count. The plan therefore always has a number, even while
  // the field is in error.
  m_draft.firstInstallmentText = text;
  m_host->setFirstInstallment(numbers::readTypedCount(text).value_or(1));
  writePlanAndComposition();
}

void TransactionDialogState::setInstallmentCountText(const QString& text) {
  m_draft.installmentCountText = text;
  m_host->setInstallmentCount(numbers::readTypedCount(text).value_or(2));
  writePlanAndComposition();
}

QDate TransactionDialogState::pickerInitialDate(const QDateTime& value) { return pickerInitialDay(value); }

QDateTime TransactionDialogState::withPickedDate(const QDateTime& value, QDate picked) {
  return withPickedDay(value, picked);
}

// Copies the host's plan into the draft first, so the checks see the current choices. The account
// problem is not part of the result; save() asks for it separately.
bool TransactionDialogState::validate() {
  writePlanAndComposition();
  m_draft.validate();
  amountError = m_draft.amountError;
  descriptionError = m_draft.descriptionError;
  firstInstallmentError = m_draft.firstInstallmentError;
  installmentCountError = m_draft.installmentCountError;
  emit changed();
  return amountError.isEmpty() && descriptionError.isEmpty() && firstInstallmentError.isEmpty() &&
         installmentCountError.isEmpty();
}

QString TransactionDialogState::accountProblem() const { return m_draft.accountProblem(); }

// --- the background load ----------------------------------------------------------------------

QCoro::Task<> TransactionDialogState::loadLinkData() {
  if (m_linkLoadStarted) co_return;
  // Set before the first wait, so a second call made while the lists are still loading returns at
  // once.
  m_linkLoadStarted = true;
  QPointer<TransactionDialogState> self(this);
  co_await m_links->load();
  if (!self) co_return;

  if (m_original && m_original->sourceDocumentId) {
    const bool read = co_await m_origin->load(*m_original->sourceDocumentId);
    if (!self) co_return;
    // An expense from a record that names no document nor workflow: its type is chosen, so the
    // record shows as the payee it is.
    const TransactionRow& t = *m_original;
    const std::optional<qint64> sourceType = m_origin->typeId();
    // `read` matters here: a failed read also leaves the run id empty, and without the test the
    // row would pass for one with no workflow.
    if (read && m_draft.type == TransactionType::saida && t.documentType.value_or(QString()).isEmpty() &&
        t.documentNumber.value_or(QString()).isEmpty() && !m_origin->runId() && sourceType) {
      co_await m_links->showSourceType(*sourceType);
      if (!self) co_return;
    }
    // Comes after the payee type is shown, so checking() stays true until it is settled which of
    // the two the row gets.
    m_origin->finishChecking();
  }

  // Nothing of this object is touched after the last wait, so no check of `self` follows.
  co_await m_categories->load();
}

// --- saving ------------------------------------------------------------------------------------

void TransactionDialogState::writePlanAndComposition() {
  TransactionDraft& d = m_draft;
  // Hiding the composition drops the breakdown from the draft but keeps the typed rows, which
  // count again once it is shown.
  d.breakdown = compositionShown ? gatherBreakdown(composition) : std::nullopt;
  switch (m_host->recurrence()) {
    case TransactionDialogHost::Recurrence::None: d.recurrence = RecurrenceKind::None; break;
    case TransactionDialogHost::Recurrence::Installments: d.recurrence = RecurrenceKind::Installments; break;
    case TransactionDialogHost::Recurrence::FixedMonthly: d.recurrence = RecurrenceKind::Fixed; break;
  }
  // Cleared first so that a plan from an earlier choice can't linger. A transfer never gets one,
  // whatever recurrence the host holds, and save() inserts a series only when a plan is present.
  d.plan.reset();
  if (!isTransfer() && d.recurrence != RecurrenceKind::None)
    d.plan = SeriesPlan{d.recurrence == RecurrenceKind::Fixed, m_host->firstInstallment(), m_host->installmentCount(),
                        amountIsTotal};
}

QCoro::Task<> TransactionDialogState::save() {
  // A second press while a save is running does nothing.
  if (m_saving) co_return;
  if (!validate()) co_return;
  const QString problem = accountProblem();
  if (!problem.isEmpty()) {
    m_saveError = problem;
    emit changed();
    co_return;
  }
  QPointer<TransactionDialogState> self(this);
  m_saving = true;
  m_saveError.clear();
  emit changed();
  bool ok = false;
  bool failureSaysWhetherSaved = false;
  QString failure;
  // Made once and kept after a failure, so pressing save again sends the same key as the first
  // try. Both insert routes pass it on; an edit doesn't use it.
  if (m_createKey.isEmpty()) m_createKey = backend::newCreateKey();
  try {
    // A copy, so typing during the save can't change what is being sent.
    TransactionDraft typed = m_draft;
    // The edit test has to come first: an edit of an installment row carries a plan too, and would
    // otherwise be inserted as a new series.
    if (isEdit()) co_await saveEdit(std::move(typed));
    else if (typed.plan) co_await saveSeries(std::move(typed));
    else co_await saveSingle(std::move(typed));
    ok = true;
  } catch (const AppError& error) {
    failure = errorText(error);
    failureSaysWhetherSaved = backend::saysWhetherSaved(error);
  }
  if (!self) co_return;
  if (ok) {
    if (hostAlive()) emit finished(Outcome::Saved);
  } else {
    // After a lost answer the words say whether the row is stored; "Erro ao salvar" would not.
    m_saveError = failureSaysWhetherSaved ? failure : QStringLiteral("Erro ao salvar: ") + failure;
  }
  // Ended either way: a dialog closed by the save deletes its state on this only while it runs.
  m_saving = false;
  // On success `finished` has already told the dialog; `saveEnded` goes out last in both cases,
  // when m_saving is false.
  if (!ok) emit changed();
  emit saveEnded();
}

// Saves the edited row first and then, if the scope reaches further, the rest of its series. The
// two are separate requests, so the first can stand while the second fails.
QCoro::Task<> TransactionDialogState::saveEdit(TransactionDraft typed) {
  QPointer<TransactionDialogState> self(this);
  const TransactionRow t = *m_original;
  FinanceService* service = m_host->financialService();
  const DraftChange change = typed.change();
  const TransactionRow stored = co_await service->updateTransaction(change.row, t, change.cleared);
  if (hostAlive()) m_host->replaceTransaction(stored);

  if (t.recurrenceId && scope != Scope::Single) {
    try {
      // The other rows are read only when they have dates to move.
      QList<TransactionRow> rows;
      // With the due date unchanged, the rewrite is worked out from an empty list.
      if (typed.dueDate != t.dueDate) rows = co_await service->getTransactionsByRecurrence(*t.recurrenceId, t.workspaceId);
      const SeriesRewrite rewrite = *typed.seriesRewrite(scope, rows);
      co_await service->updateTransactionSeries(*t.recurrenceId, rewrite.changes, rewrite.fromInstallment,
                                                rewrite.fromDueDate, rewrite.shifts);
    } catch (const AppError& error) {
      // The edited row is already stored and shown in the host by now, so the failure is reworded
      // to say that only the others were left as they were.
      throw AppError(AppError::Kind::Backend,
                     QStringLiteral("a transação foi salva, mas as demais da série não foram alteradas (") +
                         errorText(error) + QStringLiteral(")"));
    }
  }
  if (hostAlive()) co_await m_host->loadData();
  (void)self;
}

// Gives the rows a series save would insert for the current form, without storing them; `now` has
// no effect on the result.
QList<TransactionRow> TransactionDialogState::seriesRows(const QDateTime& now) {
  Q_UNUSED(now);
  writePlanAndComposition();
  return seriesInsertRows(m_draft);
}

QCoro::Task<> TransactionDialogState::saveSeries(TransactionDraft typed) {
  const auto rows = seriesInsertRows(typed);
  // The whole series goes in one call under one key. The rows it stored are not taken from the
  // answer, so the ledger is read again.
  co_await m_host->financialService()->createTransactions(rows, m_createKey);
  if (hostAlive()) co_await m_host->loadData();
}

QCoro::Task<> TransactionDialogState::saveSingle(TransactionDraft typed) {
  const auto transaction = typed.insertRow(QDateTime::currentDateTimeUtc());
  const TransactionRow stored = co_await m_host->financialService()->createTransaction(transaction, m_createKey);
  // One row needs no reload: the stored version returned by the service is added to the ledger
  // directly.
  if (hostAlive()) m_host->appendTransaction(stored);
}

}  // namespace brivanta
