/*
 * Holds the record editor's state in parts for the type, the list, the workspace and the record in
 * the form. The type comes first: the list and the workspace read its id and slot info through a
 * plain pointer, so it must outlive them. Loads are coroutines that keep their own copy of the
 * service and test a QPointer after a wait, because the editor may close meanwhile. Results go
 * into the members after those tests, and signals tell the screen. Most backend failures are
 * logged or shown as a status while the values already held stay in use.
 */
#include "screens/record_editor/record_editor_parts.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

#include <algorithm>

#include "models/value_layout.h"
#include "models/value_text.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/backend/load_status.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/record_list_cache.h"
#include "support/search_normalization.h"

namespace brivanta::record_editor {

namespace {

void logError(const QString& prefix, const AppError& e) { qWarning().noquote() << prefix + errorText(e); }

// The first image path of a record's image fields, by the stored texts.
QString firstImagePath(const RecordTypeInfo& info, const QStringList& values) {
  // Fields are tried in the order of imageFieldIds. A record may hold fewer values than the type
  // has slots: with 4 values, a field in slot 5 is skipped instead of being read past the end. A
  // field whose first path is empty is passed over too, and the next one is tried.
  for (qint64 id : info.imageFieldIds) {
    const auto slot = info.slotOf(id);
    if (!slot || *slot >= values.size()) continue;
    const QStringList paths = value_text::parseImagePaths(values.at(*slot));
    if (!paths.isEmpty() && !paths.first().isEmpty()) return paths.first();
  }
  return {};
}

}  // namespace

// --- the type --------------------------------------------------------------------------------

EditorType::EditorType(std::shared_ptr<CustomEntity> type, QObject* parent) : QObject(parent), m_type(std::move(type)) {
  // Gives info() the host's type before anything is read; the row stays unset, so loaded() answers
  // false until load() has finished.
  m_info.type = *m_type;
}

void EditorType::setLayoutError(const QString& error) {
  // load() calls this each time, with an empty text when the flags were read. Listeners hear of it
  // only when the text differs, and the empty text is what lifts the block on saving.
  if (m_layoutError == error) return;
  m_layoutError = error;
  emit layoutErrorChanged(m_layoutError);
}

QCoro::Task<void> EditorType::load(std::shared_ptr<RecordEditorService> service) {
  QPointer self(this);
  CustomEntityRow stored = co_await service->readRecordType(m_type->id);
  // The QPointer turns null when this object is destroyed during the wait; from then on no member
  // may be touched.
  if (!self) co_return;
  const CustomEntity read = CustomEntity::fromRow(stored);
  // A reference into the object shared with the host, filled member by member so that its id stays
  // as given. The host sees the new fields from here on, while info() keeps answering with the
  // previous ones until the last read is done.
  CustomEntity& type = *m_type;
  type.name = read.name;
  type.templateType = read.templateType;
  type.hasStock = read.hasStock;
  type.isService = read.isService;
  type.fieldOrder = read.fieldOrder;
  type.sigla = read.sigla;
  type.nextDocumentNumber = read.nextDocumentNumber;
  type.systemCode = read.systemCode;
  type.fields = read.fields;
  type.tags = read.tags;

  RecordTypeInfo info;
  info.type = type;
  info.row = std::move(stored);
  info.fields = read.fields;
  info.tags = read.tags;
  // The stock flags decide which value sits in which slot: read them on every load, and
  // refuse to save when they cannot be read rather than write shifted values.
  QString layoutError;
  const QList<qint64> linked = referencedTypeIds(info.fields);
  try {
    info.referencedHasStock = co_await service->readHasStock(linked);
  } catch (const AppError& e) {
    // The load goes on without the flags, so the form can still open; only the error text set
    // below keeps a save from running.
    if (!self) co_return;
    logError(QStringLiteral("Erro ao ler estoque dos tipos relacionados: "), e);
    layoutError = QStringLiteral(
        "Não foi possível ler a configuração dos tipos relacionados. Salvar está bloqueado até que o "
        "tipo seja carregado novamente.");
  }
  if (!self) co_return;
  // Must follow the fields and the stock flags, since the slots depend on both.
  info.derive();

  if (type.isDocument()) {
    // The client field known so far is the fallback: it stays when there is no workspace id, when
    // the read fails and when no client type comes back.
    info.clientFieldId = m_info.clientFieldId;
    const QString workspaceId = info.workspaceId();
    if (!workspaceId.isEmpty()) {
      try {
        const auto clientType = co_await service->readClientType(workspaceId);
        if (!self) co_return;
        if (clientType) info.clientFieldId = clientFieldId(info.fields, clientType->id, clientType->name);
      } catch (const AppError& e) {
        // A background read while the editor opens: the form works without the client field.
        if (!self) co_return;
        logError(QStringLiteral("Erro ao resolver campo de cliente: "), e);
      }
    }
  }

  // Replaced in one step after the last wait, so info() does not show a half-read type. The layout
  // error is set before loadedChanged, so whoever reacts to that signal already finds saving
  // blocked or free.
  m_info = info;
  setLayoutError(layoutError);
  emit loadedChanged();
}

void EditorType::setOptions(qint64 fieldId, const QStringList& options) {
  // The field list exists three times: in the info, in the info's type and in the host's type. A
  // copy left out would go on offering the old options.
  auto setIn = [&](QList<CustomField>& fields) {
    for (CustomField& f : fields)
      if (f.id == fieldId) f.options = options;
  };
  setIn(m_info.fields);
  setIn(m_info.type.fields);
  setIn(m_type->fields);
}

void EditorType::countDocument() {
  // A local count that spares a read of the type: after document 41 is created the next one is
  // taken as 42. The next load() replaces it with the stored number.
  if (m_info.isDocument()) ++m_type->nextDocumentNumber;
}

// --- the list --------------------------------------------------------------------------------

struct RecordList::Prefetch {
  // A QCoro task starts running when it is made, so holding one here means the read is already
  // under way.
  QCoro::Task<RecordListRead> read;
};

RecordList::RecordList(std::shared_ptr<RecordEditorService> service, const EditorType* type, QString userId,
                       QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_type(type), m_userId(std::move(userId)) {
  m_status = new LoadStatus(QStringLiteral("os registros"), this);
  // The returned task is dropped on purpose: it runs on by itself, and loadInstances() catches an
  // AppError and reports it to the status.
  connect(m_status, &LoadStatus::retryRequested, this, [this] { loadInstances(); });
}

// Defined here because the unique_ptr needs the full Prefetch type to delete it, and the header
// only declares the name.
RecordList::~RecordList() = default;

// Does nothing once the backend has answered or while a read is already held, so repeated calls
// cost one read.
void RecordList::prefetch() {
  // The list needs only the type's id: its read runs while the type, its stock flags and the
  // client type are read one after another.
  if (!m_fromBackend && !m_prefetch) m_prefetch.reset(new Prefetch{m_service->readRecordList(m_type->id())});
}

// The next load then finds nothing held and starts a read of its own.
void RecordList::dropPrefetch() { m_prefetch.reset(); }

void RecordList::loadInstancesFromCache() {
  const RecordListCache cache(m_userId);
  const auto entry = cache.read(m_type->id());
  if (!entry) return;
  QList<ParsedRow> parsed = parseRecordRows(entry->rows);
  QList<EntityInstance> records;
  records.reserve(parsed.size());
  // Runs are replaced as a whole, while units are merged: a row without a unit leaves the one
  // noted earlier in place.
  m_workflowIds.clear();
  for (ParsedRow& row : parsed) {
    // The id has to be read before the instance is moved out of the row below.
    m_workflowIds.insert(row.instance.id, row.workflowExecutionId);
    if (row.unit) m_units.insert(row.instance.id, *row.unit);
    records << std::move(row.instance);
  }
  m_instances = std::move(records);
  m_displayNames = entry->displayNames;
  m_keys = ListKeys();
  filterInstances(m_search);
}

QCoro::Task<bool> RecordList::loadInstances() {
  QPointer self(this);
  auto service = m_service;
  const qint64 typeId = m_type->id();
  // Numbers this load so that it can tell after a wait whether it is still the latest. If load 4
  // is waiting when load 5 starts, load 4 finds 5 here and leaves the list alone.
  const quint64 generation = ++m_generation;
  // The read is under way before the cache is parsed, so the two overlap.
  std::unique_ptr<Prefetch> pending = std::move(m_prefetch);
  if (!pending) pending.reset(new Prefetch{service->readRecordList(typeId)});
  // The cache is only a first view: once the backend has answered it is never shown again.
  if (!m_fromBackend && m_instances.isEmpty()) loadInstancesFromCache();

  RecordListRead read;
  try {
    read = co_await std::move(pending->read);
  } catch (const AppError& e) {
    if (self) {
      logError(QStringLiteral("Erro no loadInstances: "), e);
      // An outdated load logs its failure but does not mark the list as failed, because the newer
      // load will report its own result.
      if (generation == m_generation) m_status->failed(e);
    }
    co_return false;
  }
  if (!self) co_return false;
  // A newer load started meanwhile: it sets the list.
  if (generation != m_generation) co_return true;
  // Set before the client names are read: if those fail, the labels lack the names, but the
  // records themselves did arrive.
  m_status->succeeded();

  QList<EntityInstance> records;
  QHash<qint64, std::optional<qint64>> workflowIds;
  records.reserve(read.rows.size());
  for (ParsedRow& row : read.rows) {
    workflowIds.insert(row.instance.id, row.workflowExecutionId);
    if (row.unit) m_units.insert(row.instance.id, *row.unit);
    records << std::move(row.instance);
  }

  const RecordTypeInfo& info = m_type->info();
  QHash<qint64, QString> clientNames;
  // Read once: the labels below use them too.
  const QHash<qint64, qint64> clients = info.isDocument() ? clientIdsOf(info, records) : QHash<qint64, qint64>();
  if (info.isDocument()) {
    if (!clients.isEmpty()) {
      // Several documents often share a client: ids 7, 3 and 7 become 3 and 7, so each name is
      // asked for once. Sorting gives the request a fixed order, which a hash does not.
      QSet<qint64> unique;
      for (qint64 c : clients) unique.insert(c);
      QList<qint64> distinct(unique.cbegin(), unique.cend());
      std::sort(distinct.begin(), distinct.end());
      try {
        clientNames = co_await service->readClientNames(distinct);
      } catch (const AppError& e) {
        if (self) logError(QStringLiteral("Erro no batch de nomes de clientes: "), e);
      }
      // Checked after the catch so that it covers success and failure alike; clientNames is simply
      // empty after a failure.
      if (!self) co_return false;
      if (generation != m_generation) co_return true;
    }
  }
  const RecordTypeInfo& current = m_type->info();
  // Nothing waits from here on, so names, runs and records change together before listChanged is
  // sent.
  m_displayNames = displayNames(current, records, clientNames, clients);
  m_workflowIds = std::move(workflowIds);
  // Has to run before the records are moved into the member below.
  if (!current.imageFieldIds.isEmpty())
    for (const EntityInstance& r : records) noteThumbnail(r.id, r.fieldValues);
  m_instances = std::move(records);
  m_fromBackend = true;
  // The search and name keys are made when a search or a name order first needs them.
  m_keys = ListKeys();
  filterInstances(m_search);

  // Rows read without the finalising columns would show finalised records as active on the
  // next first view: they are never cached.
  if (!read.reduced) RecordListCache(m_userId).writeInBackground(typeId, read.storedRows, m_displayNames);
  co_return true;
}

std::optional<EntityInstance> RecordList::find(qint64 id) const {
  // Searches all loaded records, including those the search or filters hide, and answers a copy:
  // changing it does not change the list.
  const auto it =
      std::find_if(m_instances.cbegin(), m_instances.cend(), [id](const EntityInstance& r) { return r.id == id; });
  if (it == m_instances.cend()) return std::nullopt;
  return *it;
}

QString RecordList::displayNameOf(const EntityInstance& record) const {
  const RecordTypeInfo& info = m_type->info();
  // A document's first field holds its client's id, not a name: its list label names it.
  if (info.isDocument()) {
    const QString label = m_displayNames.value(record.id);
    if (!label.isEmpty()) return label;
    // Reached when the list has no label for the document yet, or an empty one. An empty sigla is
    // passed on as none.
    const QString sigla = info.type.sigla.value_or(QString());
    return editorDocumentLabel(sigla.isEmpty() ? std::nullopt : std::optional(sigla), record.documentNumber);
  }
  return ownDisplayName(info, record);
}

void RecordList::setDocumentDisplayName(qint64 id, const QString& name) {
  m_displayNames.insert(id, name);
  // Patches the key in place if search keys exist; otherwise ensureFor() makes them later from the
  // names. The list shown is not filtered again here.
  if (m_keys.hasSearchKeys) m_keys.searchKey.insert(id, SearchNormalization::normalizeForSearch(name));
}

void RecordList::noteThumbnail(qint64 id, const QStringList& values) {
  const QString path = firstImagePath(m_type->info(), values);
  // Removing the entry matters when a record's picture was taken out: the old thumbnail would
  // otherwise stay.
  if (path.isEmpty()) m_thumbnails.remove(id);
  else m_thumbnails.insert(id, path);
}

void RecordList::noteSaved(qint64 id, const QString& unit, const QStringList& values) {
  // Stored even when empty, so that a unit the user cleared replaces the old one.
  m_units.insert(id, unit);
  if (!m_type->info().imageFieldIds.isEmpty()) noteThumbnail(id, values);
}

void RecordList::remove(qint64 id) {
  m_instances.erase(
      std::remove_if(m_instances.begin(), m_instances.end(), [id](const EntityInstance& r) { return r.id == id; }),
      m_instances.end());
  filterInstances(m_search);
}

void RecordList::markFinalized(qint64 id, const QDateTime& at) {
  for (EntityInstance& r : m_instances) {
    if (r.id != id) continue;
    r.isFinalized = true;
    r.finalizedAt = at;
  }
}

void RecordList::filterInstances(const QString& search) {
  const RecordTypeInfo& info = m_type->info();
  m_search = search;
  // The keys must be ready before filterRecords() uses them. The result is built from all records
  // and not from the last result, so shortening a search brings records back.
  m_keys.ensureFor(info, m_instances, m_displayNames, search, m_sort);
  m_filtered = filterRecords(info, m_instances, m_keys, m_showArchived, search, m_filters, m_sort);
  emit listChanged();
}

void RecordList::setShowArchived(bool archived) {
  if (m_showArchived == archived) return;
  m_showArchived = archived;
  filterInstances(m_search);
}

void RecordList::setFilters(const ListFilters& filters) {
  m_filters = filters;
  filterInstances(m_search);
}

void RecordList::setSortOption(SortOption sort) {
  m_sort = sort;
  // The new order may need keys the old one did not. A change of order does not alter which
  // records pass, so the filtered list is sorted in place.
  m_keys.ensureFor(m_type->info(), m_instances, m_displayNames, m_search, m_sort);
  sortRecords(m_filtered, m_keys, m_sort);
  emit listChanged();
}

void RecordList::setListPanelVisible(bool visible) {
  if (m_panelVisible == visible) return;
  m_panelVisible = visible;
  emit listPanelVisibleChanged(visible);
}

// --- the workspace ---------------------------------------------------------------------------

EditorWorkspace::EditorWorkspace(std::shared_ptr<RecordEditorService> service, const EditorType* type, QString userId,
                                 QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_type(type), m_userId(std::move(userId)) {}

QCoro::Task<void> EditorWorkspace::load() {
  const QString workspaceId = m_type->info().workspaceId();
  // Ends with fees, rate and role as held; the role starts as "employee", which may not manage
  // fees.
  if (workspaceId.isEmpty()) co_return;
  QPointer self(this);
  auto service = m_service;
  try {
    // The fees are stored and announced before the rate is asked for, so a failed rate read does
    // not lose them. A failed fee read skips the rate.
    auto fees = co_await service->readWorkspaceFees(workspaceId);
    if (!self) co_return;
    m_fees = fees;
    emit workspaceFeesChanged();
    auto config = co_await service->readHourlyRateConfig(workspaceId);
    if (!self) co_return;
    m_hourlyRateConfig = config;
  } catch (const AppError&) {
    // Fees and the hourly rate keep what is held.
  }
  if (!self) co_return;
  // Without a signed-in user there is no membership to read (a role asked for "" is refused).
  if (m_userId.isEmpty()) co_return;
  // A separate try, so the role is still read when the fees or the rate failed.
  try {
    const QString role = co_await service->readMemberRole(workspaceId, m_userId);
    if (!self) co_return;
    m_memberRole = role;
  } catch (const AppError& e) {
    // The role stays as held; the backend still refuses what the role may not do.
    if (!self) co_return;
    logError(QStringLiteral("Erro ao ler papel no workspace: "), e);
  }
}

QCoro::Task<void> EditorWorkspace::reloadWorkspaceFees() {
  const QString workspaceId = m_type->info().workspaceId();
  if (workspaceId.isEmpty()) co_return;
  QPointer self(this);
  auto service = m_service;
  try {
    auto fees = co_await service->readWorkspaceFees(workspaceId);
    if (!self) co_return;
    m_fees = fees;
    emit workspaceFeesChanged();
  } catch (const AppError& e) {
    if (self) logError(QStringLiteral("Erro ao recarregar taxas: "), e);
  }
}

// The arguments are taken by value because the coroutine uses them after it may have been
// suspended, when a caller's references could be gone.
QCoro::Task<WorkspaceFee> EditorWorkspace::createWorkspaceFee(WorkspaceFee fee, QString createKey) {
  const QString workspaceId = m_type->info().workspaceId();
  if (workspaceId.isEmpty())
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Workspace não identificado."));
  QPointer self(this);
  auto service = m_service;
  const WorkspaceFee row = co_await service->createWorkspaceFee(workspaceId, std::move(fee), std::move(createKey));
  // reloadWorkspaceFees() handles its own AppError, so a failed re-read does not make a successful
  // insert look failed. A failure of the insert itself reaches the caller.
  if (self) co_await reloadWorkspaceFees();
  co_return row;
}

// --- the record in the form ------------------------------------------------------------------

RecordInForm::RecordInForm(QObject* parent) : QObject(parent) {}

void RecordInForm::show(const EntityInstance& record, const QHash<qint64, std::optional<qint64>>& runs) {
  m_showForm = true;
  m_record = record;
  // Raised even when the same record is shown again, so that its inputs are rebuilt from the
  // stored values.
  ++m_generation;
  // A record the list knows to be outside a run clears the held run; one the list does not know
  // leaves it as it is.
  if (runs.contains(record.id)) m_workflowExecutionId = runs.value(record.id);
}

void RecordInForm::showNew() {
  // Without a record here, the next save creates one instead of updating.
  m_record.reset();
  m_workflowExecutionId.reset();
  ++m_generation;
  m_showForm = true;
}

void RecordInForm::hideForm() {
  m_showForm = false;
  emit showFormChanged(false);
}

void RecordInForm::setInvalidFields(const QList<qint64>& ids) {
  // Each save that gets as far as checking the fields calls this; an empty list clears the marks
  // of the attempt before.
  m_invalidFields = ids;
  emit invalidFieldsChanged();
}

QDateTime RecordInForm::markFinalized() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The time is answered even without a record. The caller can pass it to
  // RecordList::markFinalized(), so that form and list hold the same instant.
  if (!m_record) return now;
  m_record->isFinalized = true;
  m_record->finalizedAt = now;
  return now;
}

}  // namespace brivanta::record_editor
