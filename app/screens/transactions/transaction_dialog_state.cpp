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
#include "utils/transaction_series.h"

namespace brivanta {

namespace {

const QString kClientSystemCode = QStringLiteral("CLIENTE_PADRAO");


QList<SubcategoryRow> subcategoriesOf(const QList<SubcategoryRow>& all, const std::optional<CategoryRow>& category) {
  QList<SubcategoryRow> out;
  if (!category) return out;
  for (const SubcategoryRow& s : all)
    if (s.categoryId == category->id) out << s;
  return out;
}

// A stored date as the dialog holds it (the columns keep days only).
QDateTime atMidnight(QDate date) { return QDateTime(date, QTime(0, 0)); }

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
    TransactionRow stored = *original;
    stored.workspaceId = host->workspaceId();
    return TransactionDraft(stored, host->accounts(), TransactionDraft::ledgerFields(stored.type));
  }();
  d.followLedgerRules();
  return d;
}

// The rows of a new series as typed, all in one fresh series.
QList<TransactionRow> seriesInsertRows(const TransactionDraft& typed) {
  return typed.seriesRows(series::newRecurrenceId());
}

}  // namespace

QDateTime transactionDefaultDate(const QDateTime& now, int shownYear, int shownMonth) {
  const QDate today = now.date();
  if (today.year() == shownYear && today.month() == shownMonth) return now;
  const QDate first(shownYear, shownMonth, 1);
  const QDate day(shownYear, shownMonth, std::min(today.day(), first.daysInMonth()));
  return QDateTime(day, QTime(now.time().hour(), now.time().minute()));
}

std::optional<Breakdown> gatherBreakdown(const QList<CompositionRow>& rows) {
  Breakdown out;
  for (const CompositionRow& row : rows) {
    const QString label = row.label.trimmed();
    if (label.isEmpty()) continue;
    const std::optional<money::Money> amount = money::Money::fromText(row.value);
    if (!amount) continue;
    const qint64 cents = amount->cents();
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
      m_records(records),
      m_typeTitle(std::move(typeTitle)),
      m_original(std::move(transaction)),
      m_openedAt(now),
      m_draft(openingDraft(host, m_typeTitle, m_original, now.date())) {
  if (auto* object = dynamic_cast<QObject*>(host)) {
    m_hostObject = object;
    m_hostWatched = true;
  }
  if (AppServices::hasBackend(services)) {
    m_categoryService.reset(AppServices::create<FinancialCategoryService>(services));
    m_workflows.reset(AppServices::create<WorkflowService>(services));
  }

  // The ledger's working fields start over at every opening.
  m_host->setRecurrence(TransactionDialogHost::Recurrence::None);
  m_host->setInstallmentCount(2);
  m_host->setFirstInstallment(1);

  const QDateTime fallback = defaultDate();
  TransactionDraft& d = m_draft;
  if (m_original) {
    const TransactionRow& t = *m_original;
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
    d.setPaymentAt(t.paymentDate && t.paymentDate->isValid() ? atMidnight(*t.paymentDate) : fallback);
    advancedShown = true;
    if (t.fieldBreakdown && !t.fieldBreakdown->isEmpty()) {
      compositionShown = true;
      for (const BreakdownEntry& e : *t.fieldBreakdown) composition.append({e.first, money::formatAmount(e.second)});
    }
    if (t.clientInstanceId) m_chosenClient = ChosenRecord{*t.clientInstanceId, t.clientName.value_or(QString())};
    if (t.sourceDocumentId) {
      m_chosenPayee = ChosenRecord{*t.sourceDocumentId, t.clientName.value_or(QString())};
      m_checkingOrigin = true;
    }
  } else {
    d.setReleaseAt(fallback);
    d.setDueAt(fallback);
    d.setPaymentAt(fallback);
  }
  d.firstInstallmentText = QString::number(m_host->firstInstallment());
  d.installmentCountText = QString::number(m_host->installmentCount());
  writeLinks();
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
  m_draft.firstInstallmentText = text;
  bool ok = false;
  const int n = text.toInt(&ok);
  m_host->setFirstInstallment(ok ? n : 1);
  writePlanAndComposition();
}

void TransactionDialogState::setInstallmentCountText(const QString& text) {
  m_draft.installmentCountText = text;
  bool ok = false;
  const int n = text.toInt(&ok);
  m_host->setInstallmentCount(ok ? n : 2);
  writePlanAndComposition();
}

QDate TransactionDialogState::pickerInitialDate(const QDateTime& value) { return pickerInitialDay(value); }

QDateTime TransactionDialogState::withPickedDate(const QDateTime& value, QDate picked) {
  return withPickedDay(value, picked);
}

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

// --- categories --------------------------------------------------------------------------------

void TransactionDialogState::applyCategorySelection(const std::optional<CategoryRow>& category) {
  m_categoryTouched = true;
  m_chosenCategory = category;
  m_chosenSubcategory.reset();
  m_subcategoriesOfChosen = subcategoriesOf(m_allSubcategories, category);
  writeCategory();
  emit changed();
}

void TransactionDialogState::chooseSubcategory(const std::optional<SubcategoryRow>& subcategory) {
  m_categoryTouched = true;
  m_chosenSubcategory = subcategory;
  writeCategory();
  emit changed();
}

QCoro::Task<CategoryRow> TransactionDialogState::createQuickCategory(QString name, QString colour) {
  if (!m_categoryService) throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Sem conexão."));
  QPointer<TransactionDialogState> self(this);
  CategoryRow category;
  category.workspaceId = m_host->workspaceId();
  category.name = name.trimmed();
  category.type = m_draft.type == TransactionType::entrada ? QStringLiteral("income") : QStringLiteral("expense");
  category.color = colour;
  category.icon = QStringLiteral("category");
  category.createdAt = category.updatedAt = QDateTime::currentDateTime();
  const QString action = QStringLiteral("categoria:") + category.type + category.name;
  const auto createKey = m_quickKeys.keyFor(action);
  const CategoryRow stored = co_await m_categoryService->createCategory(category, createKey);
  if (!self) co_return stored;
  m_quickKeys.done(action);
  m_categories.append(stored);
  std::stable_sort(m_categories.begin(), m_categories.end(),
                   [](const CategoryRow& a, const CategoryRow& b) { return a.name < b.name; });
  applyCategorySelection(stored);
  co_return stored;
}

QCoro::Task<SubcategoryRow> TransactionDialogState::createQuickSubcategory(QString name) {
  if (!m_categoryService || !m_chosenCategory)
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Nenhuma categoria escolhida."));
  QPointer<TransactionDialogState> self(this);
  SubcategoryRow subcategory;
  subcategory.workspaceId = m_host->workspaceId();
  subcategory.categoryId = m_chosenCategory->id;
  subcategory.name = name.trimmed();
  subcategory.createdAt = subcategory.updatedAt = QDateTime::currentDateTime();
  const QString action = QStringLiteral("subcategoria:%1:").arg(subcategory.categoryId) + subcategory.name;
  const auto createKey = m_quickKeys.keyFor(action);
  const SubcategoryRow stored = co_await m_categoryService->createSubcategory(subcategory, createKey);
  if (!self) co_return stored;
  m_quickKeys.done(action);
  m_allSubcategories.append(stored);
  if (m_chosenCategory && m_chosenCategory->id == stored.categoryId) {
    m_subcategoriesOfChosen.append(stored);
    std::stable_sort(m_subcategoriesOfChosen.begin(), m_subcategoriesOfChosen.end(),
                     [](const SubcategoryRow& a, const SubcategoryRow& b) { return a.name < b.name; });
    m_chosenSubcategory = stored;
    m_categoryTouched = true;
    writeCategory();
  }
  emit changed();
  co_return stored;
}

QCoro::Task<> TransactionDialogState::loadCategories() {
  if (!m_categoryService) co_return;
  QPointer<TransactionDialogState> self(this);
  try {
    const QString ws = m_host->workspaceId();
    QList<CategoryRow> categories = co_await m_categoryService->getCategories(ws);
    if (!self) co_return;
    const QList<SubcategoryRow> subcategories = co_await m_categoryService->getSubcategories(ws);
    if (!self) co_return;
    if (!isTransfer()) {
      const QString kind = m_draft.type == TransactionType::entrada ? QStringLiteral("income") : QStringLiteral("expense");
      categories.removeIf([&](const CategoryRow& c) { return c.type != kind; });
    }
    m_categories = categories;
    m_allSubcategories = subcategories;
    // A choice the user made while the lists were on their way stays.
    if (!m_categoryTouched && m_original) {
      if (m_original->categoryId) {
        for (const CategoryRow& c : m_categories)
          if (c.id == *m_original->categoryId) {
            m_chosenCategory = c;
            break;
          }
      }
      if (m_original->subcategoryId) {
        for (const SubcategoryRow& s : m_allSubcategories)
          if (s.id == *m_original->subcategoryId) {
            m_chosenSubcategory = s;
            break;
          }
      }
    }
    m_subcategoriesOfChosen = subcategoriesOf(m_allSubcategories, m_chosenCategory);
    m_categoriesLoaded = true;
    emit changed();
  } catch (const AppError& error) {
    if (!self) co_return;
    m_categoryError = QStringLiteral("Erro ao carregar categorias: ") + errorText(error);
    emit changed();
  }
}

// --- links and origin --------------------------------------------------------------------------

void TransactionDialogState::clearClient() {
  m_chosenClient.reset();
  m_clientCleared = true;
  writeLinks();
  emit changed();
}

void TransactionDialogState::clearPayee() {
  m_chosenPayee.reset();
  m_payeeCleared = true;
  writeLinks();
  emit changed();
}

QCoro::Task<> TransactionDialogState::choosePayeeType(std::optional<qint64> typeId) {
  QPointer<TransactionDialogState> self(this);
  if (m_chosenPayee) m_payeeCleared = true;
  m_chosenPayeeTypeId = typeId;
  m_chosenPayee.reset();
  m_payeeRecords.clear();
  m_loadingPayeeRecords = typeId.has_value();
  m_linkError.clear();
  writeLinks();
  emit changed();
  if (!typeId || !m_records) co_return;
  std::optional<CustomEntityRow> typeData;
  for (const CustomEntityRow& t : m_payeeTypes)
    if (t.id == *typeId) typeData = t;
  QList<LabelledRecord> records;
  QString failure;
  try {
    records = co_await m_records->getInstancesForTemplate(*typeId, typeData);
  } catch (const AppError& error) {
    failure = QStringLiteral("Erro ao carregar registros: ") + errorText(error);
  }
  // A list for a type the user has since changed is not shown.
  if (!self || m_chosenPayeeTypeId != typeId) co_return;
  m_payeeRecords = records;
  m_linkError = failure;
  m_loadingPayeeRecords = false;
  emit changed();
}

QCoro::Task<std::optional<ChosenRecord>> TransactionDialogState::pickRecord(qint64 typeId,
                                                                           QList<LabelledRecord> records) {
  if (!recordPicker) co_return std::nullopt;
  QPointer<TransactionDialogState> self(this);
  const std::optional<qint64> id = co_await recordPicker(typeId);
  if (!self || !id) co_return std::nullopt;
  QString label;
  for (const LabelledRecord& r : records)
    if (r.row.id == *id) {
      label = r.label;
      break;
    }
  if (label.isEmpty() && m_host->financialService()) {
    label = co_await m_host->financialService()->resolveInstanceName(*id);
    if (!self) co_return std::nullopt;
  }
  co_return ChosenRecord{*id, label};
}

QCoro::Task<> TransactionDialogState::openClientePicker() {
  if (!m_clientTypeId) co_return;
  QPointer<TransactionDialogState> self(this);
  const std::optional<ChosenRecord> chosen = co_await pickRecord(*m_clientTypeId, m_clientRecords);
  if (!self || !chosen) co_return;
  m_chosenClient = chosen;
  writeLinks();
  emit changed();
}

QCoro::Task<> TransactionDialogState::openSaidaRecordPicker() {
  if (!m_chosenPayeeTypeId) co_return;
  QPointer<TransactionDialogState> self(this);
  const std::optional<ChosenRecord> chosen = co_await pickRecord(*m_chosenPayeeTypeId, m_payeeRecords);
  if (!self || !chosen) co_return;
  m_chosenPayee = chosen;
  writeLinks();
  emit changed();
}

bool TransactionDialogState::originCardApplies() const {
  if (!m_original || !m_original->sourceDocumentId) return false;
  return !m_original->documentType.value_or(QString()).isEmpty() ||
         !m_original->documentNumber.value_or(QString()).isEmpty() || m_originRunId.has_value();
}

QString TransactionDialogState::originTitle() const {
  if (!m_original) return QString();
  QString title = m_original->documentType.value_or(QString());
  if (title.isEmpty()) title = m_originTypeName.value_or(QString());
  if (title.isEmpty()) title = QStringLiteral("Documento");
  const QString number = m_original->documentNumber.value_or(QString());
  if (!number.isEmpty()) title += QStringLiteral(" #") + number;
  return title;
}

QString TransactionDialogState::workflowButtonText() const {
  const QString name = m_originWorkflowName.value_or(QString());
  return name.isEmpty() ? QStringLiteral("Ir para o Fluxo") : QStringLiteral("Fluxo: ") + name;
}

QCoro::Task<> TransactionDialogState::loadLinkData() {
  if (m_linkLoadStarted) co_return;
  m_linkLoadStarted = true;
  QPointer<TransactionDialogState> self(this);
  const QString ws = m_host->workspaceId();

  if (m_draft.type == TransactionType::entrada && m_records) {
    QList<LabelledRecord> records;
    try {
      records = co_await m_records->getRecordsBySystemCode(ws, kClientSystemCode);
    } catch (const AppError& error) {
      if (!self) co_return;
      m_linkError = QStringLiteral("Erro ao carregar clientes: ") + errorText(error);
    }
    if (!self) co_return;
    const std::optional<qint64> typeId = co_await m_records->getTemplateIdBySystemCode(ws, kClientSystemCode);
    if (!self) co_return;
    m_clientRecords = records;
    m_clientTypeId = typeId;
    if (m_original && m_original->clientInstanceId && m_chosenClient &&
        m_chosenClient->id == *m_original->clientInstanceId) {
      for (const LabelledRecord& r : m_clientRecords)
        if (r.row.id == *m_original->clientInstanceId) {
          m_chosenClient = ChosenRecord{*m_original->clientInstanceId, r.label};
          break;
        }
      writeLinks();
    }
  } else if (m_draft.type == TransactionType::saida && m_records) {
    QList<CustomEntityRow> types;
    try {
      const QList<CustomEntityRow> all = co_await m_records->recordTypesWithFields(ws);
      if (!self) co_return;
      for (const CustomEntityRow& t : all) {
        const QString kind = t.templateType.value_or(QString());
        if ((kind == QStringLiteral("documento") || kind == QStringLiteral("entidade")) &&
            t.systemCode.value_or(QString()) != kClientSystemCode)
          types << t;
      }
    } catch (const AppError& error) {
      if (!self) co_return;
      m_linkError = QStringLiteral("Erro ao carregar tipos de registro: ") + errorText(error);
    }
    if (!self) co_return;
    m_payeeTypes = types;
  }
  m_linkDataReady = true;
  emit changed();

  if (m_original && m_original->sourceDocumentId) {
    co_await loadOrigin(*m_original->sourceDocumentId);
    if (!self) co_return;
    m_checkingOrigin = false;
    emit changed();
  }

  co_await loadCategories();
}

QCoro::Task<> TransactionDialogState::loadOrigin(qint64 sourceId) {
  if (!m_workflows) co_return;
  QPointer<TransactionDialogState> self(this);
  try {
    const std::optional<EntityInstanceRow> record = co_await m_workflows->getEntityInstance(sourceId);
    if (!self) co_return;
    if (record && record->customEntity) {
      m_originTypeId = record->customEntity->id;
      m_originTypeName = record->customEntity->name;
      m_originTemplateType = record->customEntity->templateType;
    }
    const auto workspaceId = m_host->workspaceId();
    const std::optional<WorkflowExecutionRow> run =
        co_await m_workflows->getExecutionForDocument(workspaceId, sourceId);
    if (!self) co_return;
    if (run) {
      m_originRunId = run->id;
      if (run->workflow) m_originWorkflowName = run->workflow->name;
    }
    const TransactionRow& t = *m_original;
    if (m_draft.type == TransactionType::saida && t.documentType.value_or(QString()).isEmpty() &&
        t.documentNumber.value_or(QString()).isEmpty() && !m_originRunId && m_originTypeId && m_records) {
      const qint64 typeId = *m_originTypeId;
      m_chosenPayeeTypeId = typeId;
      m_loadingPayeeRecords = true;
      emit changed();
      QList<LabelledRecord> records;
      QString failure;
      try {
        records = co_await m_records->getInstancesForTemplate(typeId);
      } catch (const AppError& error) {
        failure = QStringLiteral("Erro ao carregar registros: ") + errorText(error);
      }
      if (!self) co_return;
      if (m_chosenPayeeTypeId == typeId) {
        m_payeeRecords = records;
        m_linkError = failure;
        m_loadingPayeeRecords = false;
      }
    }
  } catch (const AppError& error) {
    // The origin card only decorates the dialog: without it the transaction still edits.
    qWarning().noquote() << "Erro ao carregar origem da transação: " + errorText(error);
  }
}

// --- saving ------------------------------------------------------------------------------------

void TransactionDialogState::writeLinks() {
  TransactionDraft& d = m_draft;
  // The client (income) or the payee record (expense) the row is linked to; what the user
  // cleared is written as null, what the dialog never showed is left alone.
  const bool income = m_draft.type == TransactionType::entrada;
  const std::optional<ChosenRecord>& link = income ? m_chosenClient : m_chosenPayee;
  const bool cleared = income ? m_clientCleared : m_payeeCleared;
  d.clientInstanceId = m_chosenClient ? std::optional(m_chosenClient->id) : std::nullopt;
  if (income && !m_chosenClient && m_original && !m_clientCleared) d.clientInstanceId = m_original->clientInstanceId;
  d.sourceDocumentId = m_original && m_original->sourceDocumentId ? m_original->sourceDocumentId
                       : m_chosenPayee                            ? std::optional(m_chosenPayee->id)
                                                                  : std::nullopt;
  d.clientName = link ? std::optional(link->headerValue)
                 : m_original && !cleared ? m_original->clientName
                                          : std::nullopt;
  d.clearedLinks = {};
  if (m_original && !link && cleared)
    d.clearedLinks = income ? TxColumn::ClientName | TxColumn::ClientInstanceId : TxColumns(TxColumn::ClientName);
}

void TransactionDialogState::writeCategory() {
  m_draft.categoryId = m_chosenCategory ? std::optional(m_chosenCategory->id) : std::nullopt;
  m_draft.subcategoryId = m_chosenSubcategory ? std::optional(m_chosenSubcategory->id) : std::nullopt;
}

void TransactionDialogState::writePlanAndComposition() {
  TransactionDraft& d = m_draft;
  d.breakdown = compositionShown ? gatherBreakdown(composition) : std::nullopt;
  switch (m_host->recurrence()) {
    case TransactionDialogHost::Recurrence::None: d.recurrence = RecurrenceKind::None; break;
    case TransactionDialogHost::Recurrence::Installments: d.recurrence = RecurrenceKind::Installments; break;
    case TransactionDialogHost::Recurrence::FixedMonthly: d.recurrence = RecurrenceKind::Fixed; break;
  }
  d.plan.reset();
  if (!isTransfer() && d.recurrence != RecurrenceKind::None)
    d.plan = SeriesPlan{d.recurrence == RecurrenceKind::Fixed, m_host->firstInstallment(), m_host->installmentCount(),
                        amountIsTotal};
}

QCoro::Task<> TransactionDialogState::save() {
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
  if (m_createKey.isEmpty()) m_createKey = backend::newCreateKey();
  try {
    TransactionDraft typed = m_draft;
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
  if (!ok) emit changed();
  emit saveEnded();
}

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
      if (typed.dueDate != t.dueDate) rows = co_await service->getTransactionsByRecurrence(*t.recurrenceId, t.workspaceId);
      const SeriesRewrite rewrite = *typed.seriesRewrite(scope, rows);
      co_await service->updateTransactionSeries(*t.recurrenceId, rewrite.changes, rewrite.fromInstallment,
                                                rewrite.fromDueDate, rewrite.shifts);
    } catch (const AppError& error) {
      throw AppError(AppError::Kind::Backend,
                     QStringLiteral("a transação foi salva, mas as demais da série não foram alteradas (") +
                         errorText(error) + QStringLiteral(")"));
    }
  }
  if (hostAlive()) co_await m_host->loadData();
  (void)self;
}

QList<TransactionRow> TransactionDialogState::seriesRows(const QDateTime& now) {
  Q_UNUSED(now);
  writePlanAndComposition();
  return seriesInsertRows(m_draft);
}

QCoro::Task<> TransactionDialogState::saveSeries(TransactionDraft typed) {
  const auto rows = seriesInsertRows(typed);
  co_await m_host->financialService()->createTransactions(rows, m_createKey);
  if (hostAlive()) co_await m_host->loadData();
}

QCoro::Task<> TransactionDialogState::saveSingle(TransactionDraft typed) {
  const auto transaction = typed.insertRow(QDateTime::currentDateTimeUtc());
  const TransactionRow stored = co_await m_host->financialService()->createTransaction(transaction, m_createKey);
  if (hostAlive()) m_host->appendTransaction(stored);
}

}  // namespace brivanta
