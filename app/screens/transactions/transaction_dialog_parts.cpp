/*
 * Keeps the parts of the transaction dialog that depend on services: the category choice, the
 * client or payee link, and the origin of a row made from a document. Categories and links copy
 * their choices into one shared TransactionDraft through their own write() and then call the
 * notify callback, while the origin part only reads. The draft's type steers the work: entrada
 * loads clients, saida loads payee types, and a transfer loads neither. The object may be
 * destroyed while a coroutine is suspended, so a QPointer to it is checked after a co_await before
 * members are touched again.
 */
#include "screens/transactions/transaction_dialog_parts.h"

#include <QDebug>

#include <algorithm>

#include "screens/transaction_editor/transaction_draft.h"
#include "screens/transactions/transaction_dialog_host.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/finance/finance_service.h"
#include "services/finance/financial_category_service.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"

namespace brivanta {

namespace {

// Used in two opposite ways: income loads its client records by this code, and expenses leave the
// type carrying it out of the payee types.
const QString kClientSystemCode = QStringLiteral("CLIENTE_PADRAO");

// Without a category the result is empty, not the full list, so a subcategory is offered only
// under a chosen category. The order of the input is kept.
QList<SubcategoryRow> subcategoriesOf(const QList<SubcategoryRow>& all, const std::optional<CategoryRow>& category) {
  QList<SubcategoryRow> out;
  if (!category) return out;
  for (const SubcategoryRow& s : all)
    if (s.categoryId == category->id) out << s;
  return out;
}

}  // namespace

// --- categories --------------------------------------------------------------------------------

DialogCategories::DialogCategories(std::unique_ptr<FinancialCategoryService> service, TransactionDialogHost* host,
                                   TransactionDraft* draft, std::optional<TransactionRow> original,
                                   std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_service(std::move(service)),
      m_host(host),
      m_draft(draft),
      m_original(std::move(original)),
      m_notify(std::move(notify)) {}

// Defined here, where FinancialCategoryService is a complete type, because destroying the
// unique_ptr needs its destructor.
DialogCategories::~DialogCategories() = default;

// Setting m_touched stops a load() still under way from putting the original row's category back
// over this choice. The subcategory is always dropped, since it belonged to the previous category,
// and an empty argument clears both.
void DialogCategories::applyCategorySelection(const std::optional<CategoryRow>& category) {
  m_touched = true;
  m_chosenCategory = category;
  m_chosenSubcategory.reset();
  m_subcategoriesOfChosen = subcategoriesOf(m_allSubcategories, category);
  write();
  m_notify();
}

void DialogCategories::chooseSubcategory(const std::optional<SubcategoryRow>& subcategory) {
  m_touched = true;
  m_chosenSubcategory = subcategory;
  write();
  m_notify();
}

// Stores the category first and changes the local lists only after the service has answered, so a
// failed create throws to the caller and leaves the current selection as it was.
QCoro::Task<CategoryRow> DialogCategories::createQuickCategory(QString name, QString colour) {
  if (!m_service) throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Sem conexão."));
  QPointer<DialogCategories> self(this);
  CategoryRow category;
  category.workspaceId = m_host->workspaceId();
  category.name = name.trimmed();
  // Anything other than entrada becomes an expense category, the same mapping load() uses to
  // filter the list.
  category.type = m_draft->type == TransactionType::entrada ? QStringLiteral("income") : QStringLiteral("expense");
  category.color = colour;
  category.icon = QStringLiteral("category");
  category.createdAt = category.updatedAt = QDateTime::currentDateTime();
  // The action text names what is being created, for example "categoria:incomeVendas". done() is
  // reached only after a successful create, so a throw leaves the key for that action open.
  const QString action = QStringLiteral("categoria:") + category.type + category.name;
  const auto createKey = m_quickKeys.keyFor(action);
  const CategoryRow stored = co_await m_service->createCategory(category, createKey);
  // The category is already stored at this point, so the caller still gets it even though there
  // are no lists left to update.
  if (!self) co_return stored;
  m_quickKeys.done(action);
  m_categories.append(stored);
  // QString's operator< compares character codes, not the rules of a language, so "Zoo" comes
  // before "aluguel" and also before "Água".
  std::stable_sort(m_categories.begin(), m_categories.end(),
                   [](const CategoryRow& a, const CategoryRow& b) { return a.name < b.name; });
  // This also writes the draft and notifies, so nothing more is needed after it.
  applyCategorySelection(stored);
  co_return stored;
}

QCoro::Task<SubcategoryRow> DialogCategories::createQuickSubcategory(QString name) {
  if (!m_service || !m_chosenCategory)
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Nenhuma categoria escolhida."));
  QPointer<DialogCategories> self(this);
  SubcategoryRow subcategory;
  subcategory.workspaceId = m_host->workspaceId();
  subcategory.categoryId = m_chosenCategory->id;
  subcategory.name = name.trimmed();
  subcategory.createdAt = subcategory.updatedAt = QDateTime::currentDateTime();
  // The colon after the id keeps actions apart: category 1 with "2x" gives "subcategoria:1:2x",
  // and category 12 with "x" gives "subcategoria:12:x".
  const QString action = QStringLiteral("subcategoria:%1:").arg(subcategory.categoryId) + subcategory.name;
  const auto createKey = m_quickKeys.keyFor(action);
  const SubcategoryRow stored = co_await m_service->createSubcategory(subcategory, createKey);
  if (!self) co_return stored;
  m_quickKeys.done(action);
  m_allSubcategories.append(stored);
  // The user may have switched category during the call. The new row then joins only the full
  // list, and the current selection stays untouched.
  if (m_chosenCategory && m_chosenCategory->id == stored.categoryId) {
    m_subcategoriesOfChosen.append(stored);
    std::stable_sort(m_subcategoriesOfChosen.begin(), m_subcategoriesOfChosen.end(),
                     [](const SubcategoryRow& a, const SubcategoryRow& b) { return a.name < b.name; });
    m_chosenSubcategory = stored;
    m_touched = true;
    write();
  }
  m_notify();
  co_return stored;
}

// Fetches both lists before publishing either, so the dialog never sees new categories beside old
// subcategories. It does not call write(), so restoring the original's selection leaves the
// draft's ids as they were.
QCoro::Task<> DialogCategories::load() {
  if (!m_service) co_return;
  QPointer<DialogCategories> self(this);
  try {
    const QString ws = m_host->workspaceId();
    QList<CategoryRow> categories = co_await m_service->getCategories(ws);
    if (!self) co_return;
    const QList<SubcategoryRow> subcategories = co_await m_service->getSubcategories(ws);
    if (!self) co_return;
    // A transfer keeps categories of both kinds, while the other types keep only their own, so a
    // saida row sees just "expense" entries.
    if (m_draft->type != TransactionType::transferencia) {
      const QString kind =
          m_draft->type == TransactionType::entrada ? QStringLiteral("income") : QStringLiteral("expense");
      categories.removeIf([&](const CategoryRow& c) { return c.type != kind; });
    }
    m_categories = categories;
    m_allSubcategories = subcategories;
    // A choice the user made while the lists were on their way stays.
    if (!m_touched && m_original) {
      if (m_original->categoryId) {
        for (const CategoryRow& c : m_categories)
          if (c.id == *m_original->categoryId) {
            m_chosenCategory = c;
            break;
          }
      }
      // Searched in the full list, independently of whether the category above was found.
      if (m_original->subcategoryId) {
        for (const SubcategoryRow& s : m_allSubcategories)
          if (s.id == *m_original->subcategoryId) {
            m_chosenSubcategory = s;
            break;
          }
      }
    }
    m_subcategoriesOfChosen = subcategoriesOf(m_allSubcategories, m_chosenCategory);
    m_loaded = true;
    m_notify();
  } catch (const AppError& error) {
    if (!self) co_return;
    // m_loaded stays false after a failure, which tells a failed load from one that returned empty
    // lists.
    m_error = QStringLiteral("Erro ao carregar categorias: ") + errorText(error);
    m_notify();
  }
}

// Mirrors both choices into the draft, writing null for whatever is not chosen, so every change of
// a choice has to be followed by this call.
void DialogCategories::write() {
  m_draft->categoryId = m_chosenCategory ? std::optional(m_chosenCategory->id) : std::nullopt;
  m_draft->subcategoryId = m_chosenSubcategory ? std::optional(m_chosenSubcategory->id) : std::nullopt;
}

// --- links -------------------------------------------------------------------------------------

DialogLinks::DialogLinks(RecordsGateway* records, TransactionDialogHost* host, TransactionDraft* draft,
                         std::optional<TransactionRow> original, std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_records(records),
      m_host(host),
      m_draft(draft),
      m_original(std::move(original)),
      m_notify(std::move(notify)) {
  // Seeds the choices from the stored row so that a name shows before any list has arrived. Both
  // take the row's clientName as label, and load() may replace the client's with a fresher one.
  if (!m_original) return;
  const TransactionRow& t = *m_original;
  if (t.clientInstanceId) m_chosenClient = ChosenRecord{*t.clientInstanceId, t.clientName.value_or(QString())};
  if (t.sourceDocumentId) m_chosenPayee = ChosenRecord{*t.sourceDocumentId, t.clientName.value_or(QString())};
}

// The flag records that the user removed the link. Without it write() could not tell a removed
// client from one that was never there, and would fall back to the original's values.
void DialogLinks::clearClient() {
  m_chosenClient.reset();
  m_clientCleared = true;
  write();
  m_notify();
}

void DialogLinks::clearPayee() {
  m_chosenPayee.reset();
  m_payeeCleared = true;
  write();
  m_notify();
}

// Changing the type discards the payee and its records at once, then loads the new type's records.
// An empty type ends after the reset.
QCoro::Task<> DialogLinks::choosePayeeType(std::optional<qint64> typeId) {
  QPointer<DialogLinks> self(this);
  // Only a payee that was really chosen counts as cleared; merely browsing types on a row without
  // one leaves the original's name in place.
  if (m_chosenPayee) m_payeeCleared = true;
  m_chosenPayeeTypeId = typeId;
  m_chosenPayee.reset();
  m_payeeRecords.clear();
  m_loadingPayeeRecords = typeId.has_value();
  m_error.clear();
  write();
  m_notify();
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
  // Reached only if the type is still the one asked for: when the user goes from type 3 to type 5,
  // a late answer for 3 is dropped. After a failure the list is empty and the error text is set.
  m_payeeRecords = records;
  m_error = failure;
  m_loadingPayeeRecords = false;
  m_notify();
}

// The records are taken by value, so the coroutine keeps its own copy while the picker is open
// even if the member list is replaced. No picker, or a picker closed without a choice, gives an
// empty result.
QCoro::Task<std::optional<ChosenRecord>> DialogLinks::pickRecord(qint64 typeId, QList<LabelledRecord> records) {
  if (!recordPicker) co_return std::nullopt;
  QPointer<DialogLinks> self(this);
  const std::optional<qint64> id = co_await recordPicker(typeId);
  if (!self || !id) co_return std::nullopt;
  QString label;
  for (const LabelledRecord& r : records)
    if (r.row.id == *id) {
      label = r.label;
      break;
    }
  // The picked record may be absent from the loaded list or have an empty label there, so its name
  // is then asked from the finance service.
  if (label.isEmpty() && m_host->financialService()) {
    label = co_await m_host->financialService()->resolveInstanceName(*id);
    if (!self) co_return std::nullopt;
  }
  co_return ChosenRecord{*id, label};
}

// Cancelling the picker returns before anything is assigned, so the earlier client stays.
QCoro::Task<> DialogLinks::openClientePicker() {
  if (!m_clientTypeId) co_return;
  QPointer<DialogLinks> self(this);
  const std::optional<ChosenRecord> chosen = co_await pickRecord(*m_clientTypeId, m_clientRecords);
  if (!self || !chosen) co_return;
  m_chosenClient = chosen;
  write();
  m_notify();
}

QCoro::Task<> DialogLinks::openSaidaRecordPicker() {
  if (!m_chosenPayeeTypeId) co_return;
  QPointer<DialogLinks> self(this);
  const std::optional<ChosenRecord> chosen = co_await pickRecord(*m_chosenPayeeTypeId, m_payeeRecords);
  if (!self || !chosen) co_return;
  m_chosenPayee = chosen;
  write();
  m_notify();
}

// A failed list load is recorded in m_error and the work goes on, so m_ready is still set and the
// section can appear with its message.
QCoro::Task<> DialogLinks::load() {
  QPointer<DialogLinks> self(this);
  const QString ws = m_host->workspaceId();

  if (m_draft->type == TransactionType::entrada && m_records) {
    QList<LabelledRecord> records;
    try {
      records = co_await m_records->getRecordsBySystemCode(ws, kClientSystemCode);
    } catch (const AppError& error) {
      if (!self) co_return;
      m_error = QStringLiteral("Erro ao carregar clientes: ") + errorText(error);
    }
    if (!self) co_return;
    const std::optional<qint64> typeId = co_await m_records->getTemplateIdBySystemCode(ws, kClientSystemCode);
    if (!self) co_return;
    m_clientRecords = records;
    m_clientTypeId = typeId;
    // Refreshes the label only while the original client is still the chosen one, so a different
    // pick or a clear made during loading is respected. The write() then carries the new label
    // into the draft's clientName.
    if (m_original && m_original->clientInstanceId && m_chosenClient &&
        m_chosenClient->id == *m_original->clientInstanceId) {
      for (const LabelledRecord& r : m_clientRecords)
        if (r.row.id == *m_original->clientInstanceId) {
          m_chosenClient = ChosenRecord{*m_original->clientInstanceId, r.label};
          break;
        }
      write();
    }
  } else if (m_draft->type == TransactionType::saida && m_records) {
    QList<CustomEntityRow> types;
    try {
      const QList<CustomEntityRow> all = co_await m_records->recordTypesWithFields(ws);
      if (!self) co_return;
      // Keeps types of kind "documento" or "entidade" except the client type; a type without a
      // templateType counts as an empty kind and is left out.
      for (const CustomEntityRow& t : all) {
        const QString kind = t.templateType.value_or(QString());
        if ((kind == QStringLiteral("documento") || kind == QStringLiteral("entidade")) &&
            t.systemCode.value_or(QString()) != kClientSystemCode)
          types << t;
      }
    } catch (const AppError& error) {
      if (!self) co_return;
      m_error = QStringLiteral("Erro ao carregar tipos de registro: ") + errorText(error);
    }
    if (!self) co_return;
    m_payeeTypes = types;
  }
  m_ready = true;
  m_notify();
}

// Shows the type of the row's source document without resetting the chosen payee, which
// choosePayeeType() would do. It notifies when loading starts but not when it ends.
QCoro::Task<> DialogLinks::showSourceType(qint64 typeId) {
  if (!m_records) co_return;
  QPointer<DialogLinks> self(this);
  m_chosenPayeeTypeId = typeId;
  m_loadingPayeeRecords = true;
  m_notify();
  QList<LabelledRecord> records;
  QString failure;
  try {
    records = co_await m_records->getInstancesForTemplate(typeId);
  } catch (const AppError& error) {
    failure = QStringLiteral("Erro ao carregar registros: ") + errorText(error);
  }
  if (!self) co_return;
  // Results are stored only if the user has not moved to another type meanwhile.
  if (m_chosenPayeeTypeId == typeId) {
    m_payeeRecords = records;
    m_error = failure;
    m_loadingPayeeRecords = false;
  }
}

void DialogLinks::write() {
  TransactionDraft& d = *m_draft;
  // The client (income) or the payee record (expense) the row is linked to; what the user
  // cleared is written as null, what the dialog never showed is left alone.
  const bool income = d.type == TransactionType::entrada;
  // Income is named after its client and every other type after its payee, so the name and the
  // cleared flag have to come from the same side.
  const std::optional<ChosenRecord>& link = income ? m_chosenClient : m_chosenPayee;
  const bool cleared = income ? m_clientCleared : m_payeeCleared;
  d.clientInstanceId = m_chosenClient ? std::optional(m_chosenClient->id) : std::nullopt;
  if (income && !m_chosenClient && m_original && !m_clientCleared) d.clientInstanceId = m_original->clientInstanceId;
  // A source document already on the original row takes precedence over the picked payee; the
  // payee's id is used only when the row had none.
  d.sourceDocumentId = m_original && m_original->sourceDocumentId ? m_original->sourceDocumentId
                       : m_chosenPayee                            ? std::optional(m_chosenPayee->id)
                                                                  : std::nullopt;
  // With "Ana" on the original row, picking "Bia" writes "Bia", leaving the link alone keeps
  // "Ana", and clearing it writes null.
  d.clientName = link                     ? std::optional(link->headerValue)
                 : m_original && !cleared ? m_original->clientName
                                          : std::nullopt;
  // Rebuilt from nothing on each call, so choosing a record after clearing one withdraws the
  // earlier request to empty the columns.
  d.clearedLinks = {};
  if (m_original && !link && cleared)
    d.clearedLinks = income ? TxColumn::ClientName | TxColumn::ClientInstanceId : TxColumns(TxColumn::ClientName);
}

// --- origin ------------------------------------------------------------------------------------

DialogOrigin::DialogOrigin(std::unique_ptr<WorkflowService> workflows, TransactionDialogHost* host,
                           std::optional<TransactionRow> original, std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_workflows(std::move(workflows)),
      m_host(host),
      m_original(std::move(original)),
      m_notify(std::move(notify)),
      m_checking(m_original && m_original->sourceDocumentId) {}

DialogOrigin::~DialogOrigin() = default;

// A source document alone is not enough: the card also needs a document type, a number or a
// workflow run, and the run is known only after load().
bool DialogOrigin::cardApplies() const {
  if (!m_original || !m_original->sourceDocumentId) return false;
  return !m_original->documentType.value_or(QString()).isEmpty() ||
         !m_original->documentNumber.value_or(QString()).isEmpty() || m_runId.has_value();
}

// The row's own document type wins over the type name found by load(), with "Documento" as the
// last resort. Type "Contrato" and number "12" give "Contrato #12", and without a number the "#"
// part is left off.
QString DialogOrigin::title() const {
  if (!m_original) return QString();
  QString title = m_original->documentType.value_or(QString());
  if (title.isEmpty()) title = m_typeName.value_or(QString());
  if (title.isEmpty()) title = QStringLiteral("Documento");
  const QString number = m_original->documentNumber.value_or(QString());
  if (!number.isEmpty()) title += QStringLiteral(" #") + number;
  return title;
}

QString DialogOrigin::workflowButtonText() const {
  const QString name = m_workflowName.value_or(QString());
  return name.isEmpty() ? QStringLiteral("Ir para o Fluxo") : QStringLiteral("Fluxo: ") + name;
}

// Returns true only when both lookups finished, even if they found nothing. It does not notify or
// end the checking state; finishChecking() does both.
QCoro::Task<bool> DialogOrigin::load(qint64 sourceId) {
  if (!m_workflows) co_return false;
  QPointer<DialogOrigin> self(this);
  try {
    const std::optional<EntityInstanceRow> record = co_await m_workflows->getEntityInstance(sourceId);
    if (!self) co_return false;
    // A record without its type attached is skipped, leaving the type fields unset, and the
    // workflow lookup still runs.
    if (record && record->customEntity) {
      m_typeId = record->customEntity->id;
      m_typeName = record->customEntity->name;
      m_templateType = record->customEntity->templateType;
    }
    const auto workspaceId = m_host->workspaceId();
    const std::optional<WorkflowExecutionRow> run =
        co_await m_workflows->getExecutionForDocument(workspaceId, sourceId);
    if (!self) co_return false;
    // The run id is kept even when the workflow's name is missing, in which case the button falls
    // back to its general text.
    if (run) {
      m_runId = run->id;
      if (run->workflow) m_workflowName = run->workflow->name;
    }
    co_return true;
  } catch (const AppError& error) {
    // The origin card only decorates the dialog: without it the transaction still edits.
    qWarning().noquote() << "Erro ao carregar origem da transação: " + errorText(error);
  }
  co_return false;
}

// Checking starts as true only for a row with a source document, and this is the one place here
// that ends it, so it has to be called after a failed load too.
void DialogOrigin::finishChecking() {
  m_checking = false;
  m_notify();
}

}  // namespace brivanta
