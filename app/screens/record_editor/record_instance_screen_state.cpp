#include "screens/record_editor/record_instance_screen_state.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoroSignal>
#include <QDebug>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <QUuid>

#include "services/backend/create_key.h"
#include "models/json_read.h"
#include "models/value_layout.h"
#include "models/value_text.h"
#include "services/backend/load_status.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/notification_service.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/record_list_cache.h"
#include "services/backend/service_errors.h"
#include "support/search_normalization.h"
#include "utils/money.h"

namespace brivanta {

using namespace record_editor;

namespace {

void logError(const QString& prefix, const AppError& e) { qWarning().noquote() << prefix + errorText(e); }

// The first image path of a record's image fields, by the stored texts.
QString firstImagePath(const RecordTypeInfo& info, const QStringList& values) {
  for (qint64 id : info.imageFieldIds) {
    const auto slot = info.slotOf(id);
    if (!slot || *slot >= values.size()) continue;
    const QStringList paths = value_text::parseImagePaths(values.at(*slot));
    if (!paths.isEmpty() && !paths.first().isEmpty()) return paths.first();
  }
  return {};
}

}  // namespace

RecordInstanceScreenState::RecordInstanceScreenState(RecordEditorArgs args,
                                                     std::shared_ptr<RecordEditorService> service,
                                                     NotificationService* notifications, QString userId,
                                                     QObject* parent)
    : QObject(parent),
      m_args(std::move(args)),
      m_service(std::move(service)),
      m_notifications(notifications),
      m_userId(std::move(userId)),
      m_form(new RecordFormModel(this)) {
  if (!m_args.recordType) m_args.recordType = std::make_shared<CustomEntity>();
  m_info.type = *m_args.recordType;
  hasKeyboardFocus = [this] { return focusInTextInput(); };
  m_refresh = new RealtimeRefreshMixin(this, QList<DataKind>{DataKind::Records, DataKind::Tags},
                                       [self = QPointer(this)]() -> QCoro::Task<void> {
                                         if (self) co_await self->onRealtimeRefresh();
                                       });
  m_listStatus = new LoadStatus(QStringLiteral("os registros"), this);
  connect(m_listStatus, &LoadStatus::retryRequested, this, [this] { loadInstances(); });
}

struct RecordInstanceScreenState::ListPrefetch {
  QCoro::Task<RecordListRead> read;
};

RecordInstanceScreenState::~RecordInstanceScreenState() = default;

// Each message tells the outcome of the latest action: it takes the place of the editor's
// previous one rather than stacking over the screen (two saves made two toasts).
void RecordInstanceScreenState::toast(const QString& message) {
  if (!m_notifications) return;
  if (!m_lastToastId.isEmpty()) m_notifications->removeToast(m_lastToastId);
  m_notifications->showToast(message);
  m_lastToastId = m_notifications->toasts().isEmpty() ? QString() : m_notifications->toasts().last().id;
}

NotificationService* RecordInstanceScreenState::notifications() const { return m_notifications; }

bool RecordInstanceScreenState::hasUnsavedChanges() const { return m_form->hasUnsavedChanges(); }

bool RecordInstanceScreenState::focusInTextInput() const {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QWidget* focus = QApplication::focusWidget();
  return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
         qobject_cast<QAbstractSpinBox*>(focus);
}

void RecordInstanceScreenState::start() {
  [](QPointer<RecordInstanceScreenState> self) -> QCoro::Task<void> {
    if (self) co_await self->loadInitialData();
  }(this);
}

// --- loading -------------------------------------------------------------------------------

QCoro::Task<void> RecordInstanceScreenState::loadInitialData() {
  QPointer self(this);
  auto service = m_service;
  m_loading = true;
  emit loadingChanged(true);
  // The list needs only the type's id: its read runs while the type, its stock flags and the
  // client type are read one after another.
  if (!m_listFromBackend && !m_listPrefetch)
    m_listPrefetch.reset(new ListPrefetch{service->readRecordList(m_args.recordType->id)});
  try {
    CustomEntityRow stored = co_await service->readRecordType(m_args.recordType->id);
    if (!self) co_return;
    const CustomEntity read = CustomEntity::fromRow(stored);
    CustomEntity& type = *m_args.recordType;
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
      if (!self) co_return;
      logError(QStringLiteral("Erro ao ler estoque dos tipos relacionados: "), e);
      layoutError = QStringLiteral(
          "Não foi possível ler a configuração dos tipos relacionados. Salvar está bloqueado até que o "
          "tipo seja carregado novamente.");
    }
    if (!self) co_return;
    info.derive();

    if (type.isDocument()) {
      info.clientFieldId = m_info.clientFieldId;
      const QString workspaceId = info.workspaceId();
      if (!workspaceId.isEmpty()) {
        try {
          const auto clientType = co_await service->readClientType(workspaceId);
          if (!self) co_return;
          if (clientType)
            info.clientFieldId = clientFieldId(info.fields, clientType->id, clientType->name);
        } catch (const AppError& e) {
          // A background read while the editor opens: the form works without the client field.
          if (!self) co_return;
          logError(QStringLiteral("Erro ao resolver campo de cliente: "), e);
        }
      }
    }

    m_info = info;
    if (m_layoutError != layoutError) {
      m_layoutError = layoutError;
      emit layoutErrorChanged(m_layoutError);
    }
    emit typeLoadedChanged();
    m_form->reset(m_info, m_info.type.hasStock);
    if (m_args.formOnly) setListPanelVisible(false);
    if (m_selected || m_args.recordId) co_await reloadCurrentInstance();
    if (!self) co_return;
    co_await loadInstances();
    if (!self) co_return;

    const QString workspaceId = m_info.workspaceId();
    if (!workspaceId.isEmpty()) {
      try {
        auto fees = co_await service->readWorkspaceFees(workspaceId);
        if (!self) co_return;
        m_workspaceFees = fees;
        emit workspaceFeesChanged();
        auto config = co_await service->readHourlyRateConfig(workspaceId);
        if (!self) co_return;
        m_hourlyRateConfig = config;
      } catch (const AppError&) {
        // Fees and the hourly rate keep what is held.
      }
      // Without a signed-in user there is no membership to read (a role asked for "" is refused).
      if (!m_userId.isEmpty()) {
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
    }
  } catch (const AppError& e) {
    logError(QStringLiteral("Erro no loadInitialData: "), e);
    if (!self) co_return;
    m_listPrefetch.reset();  // a later load reads afresh
    // Shown where the editor reports its type's problems, and saving stays blocked: an empty
    // editor would pass for a type without records.
    m_layoutError = QStringLiteral("Não foi possível carregar os registros: ") + errorText(e);
    emit layoutErrorChanged(m_layoutError);
  }
  if (!self) co_return;
  m_loading = false;
  emit loadingChanged(false);
}

QCoro::Task<void> RecordInstanceScreenState::reloadCurrentInstance() {
  const std::optional<qint64> id = m_selected ? std::optional<qint64>(m_selected->id) : m_args.recordId;
  if (!id) co_return;
  QPointer self(this);
  auto service = m_service;
  try {
    const StoredRecord stored = co_await service->readRecord(*id);
    if (!self) co_return;
    const ParsedRow& parsed = stored.row;
    if (parsed.unit) m_units.insert(parsed.instance.id, *parsed.unit);
    selectInstance(parsed.instance);
    m_form->setFieldFeeSelections(stored.feeSelections);
    if (m_seen) m_seen->setFeeSelections(stored.feeSelections);
    m_workflowExecutionId = parsed.workflowExecutionId;
    emit selectedRecordChanged();
  } catch (const AppError& e) {
    // A background refresh of the record shown: it stays as it was; the next change reads again.
    logError(QStringLiteral("Erro ao recarregar instância atual: "), e);
  }
}

QCoro::Task<void> RecordInstanceScreenState::onRealtimeRefresh() {
  QPointer self(this);
  co_await loadInstances();
  if (!self) co_return;
  // Never overwrite what the user is typing: untouched fields follow, typed ones stay.
  if (!m_form->hasUnsavedChanges() && !(hasKeyboardFocus && hasKeyboardFocus())) co_await reloadCurrentInstance();
  else co_await mergeRemoteChange();
}

void RecordInstanceScreenState::rememberLoaded(const EntityInstance& record) {
  const qint64 subtotal = m_form->calculateTotalCents(m_info, m_workspaceFees);
  const quint64 revision = m_form->revision();
  const bool dirty = m_form->hasUnsavedChanges();
  const RecordInstanceSave loaded =
      buildRecordSave(m_info, *m_form, record, m_args.recordType->nextDocumentNumber, subtotal);
  // Reading the form back is no edit.
  if (m_form->revision() != revision || m_form->hasUnsavedChanges() != dirty) m_form->setUnsavedChanges(dirty);
  m_seen = RecordInstanceSave::Seen::of(loaded, record.fieldValues, record.updatedAt);
  m_clientKey.clear();
}

void RecordInstanceScreenState::setRemoteNotice(const QString& notice, bool gone) {
  if (m_remoteNotice == notice && m_recordGone == gone) return;
  m_remoteNotice = notice;
  m_recordGone = gone;
  if (!notice.isEmpty()) toast(notice);
  emit remoteNoticeChanged();
}

QCoro::Task<void> RecordInstanceScreenState::mergeRemoteChange() {
  if (!m_selected || !m_seen || m_recordGone) co_return;
  QPointer self(this);
  auto service = m_service;
  const qint64 id = m_selected->id;
  std::optional<EntityInstance> stored;
  bool gone = false;
  try {
    const StoredRecord read = co_await service->readRecord(id);
    if (!self) co_return;
    stored = read.row.instance;
  } catch (const AppError& e) {
    // A remote change is background news: the form keeps what it shows, and the next change or
    // save reads the record again.
    gone = e.kind() == AppError::Kind::NotFound;
    if (!gone) logError(QStringLiteral("Erro ao ler alteração remota: "), e);
  }
  if (!self || !m_selected || m_selected->id != id || !m_seen) co_return;
  if (gone) {
    setRemoteNotice(QStringLiteral("Este registro foi excluído por outra pessoa."), true);
    co_await askAboutGoneRecord();
    co_return;
  }
  if (!stored || (!stored->updatedAt.isEmpty() && stored->updatedAt == m_seen->updatedAt)) co_return;

  // Untouched fields take the stored value; the seen value moves with them so a later save
  // neither writes them nor reports them. Touched ones keep the old seen value, so the save
  // finds a clash where the other person changed the same field.
  const qint64 subtotal = m_form->calculateTotalCents(m_info, m_workspaceFees);
  const RecordInstanceSave now =
      buildRecordSave(m_info, *m_form, m_selected, m_args.recordType->nextDocumentNumber, subtotal);
  const bool dirty = m_form->hasUnsavedChanges();
  bool changed = false;
  for (qsizetype slot = 0; slot < m_info.slotFieldIds.size(); ++slot) {
    const QString theirs = stored->fieldValues.value(slot);
    if (theirs == m_seen->storedValues.value(slot)) continue;
    changed = true;
    const bool touched = slot < now.fieldValues.size() && now.fieldValues.at(slot) != m_seen->formValues.value(slot);
    if (touched) continue;
    const CustomField* field = m_info.field(m_info.slotFieldIds.at(slot));
    if (!field) continue;
    m_form->setFormValue(m_info, *field, theirs);
    while (m_seen->storedValues.size() <= slot) m_seen->storedValues << QString();
    while (m_seen->formValues.size() <= slot) m_seen->formValues << QString();
    m_seen->storedValues[slot] = theirs;
    m_seen->formValues[slot] = m_form->fieldValueText(m_info, *field, subtotal);
    m_selected->fieldValues = stored->fieldValues;
  }
  // Taking the other person's values is no edit of this user's.
  m_form->setUnsavedChanges(dirty);
  if (changed)
    setRemoteNotice(QStringLiteral("Este registro foi alterado por outra pessoa. Os campos que você não editou foram "
                                   "atualizados."),
                    false);
}

QCoro::Task<void> RecordInstanceScreenState::askAboutGoneRecord() {
  if (!m_recordGone) co_return;
  QPointer self(this);
  bool saveAsNew = false;
  if (prompts.recordGone) saveAsNew = co_await prompts.recordGone();
  if (!self || !m_recordGone) co_return;
  if (saveAsNew) {
    // The form's values become a new record; the deleted one is not touched again.
    m_selected.reset();
    m_seen.reset();
    m_clientKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    setRemoteNotice(QString(), false);
    emit selectedRecordChanged();
    m_form->setUnsavedChanges(true);
    co_await saveInstance();
    co_return;
  }
  m_form->setUnsavedChanges(false);
  setRemoteNotice(QString(), false);
  if (m_args.dialog) {
    emit closeRequested(std::nullopt);
    co_return;
  }
  selectInstance(std::nullopt);
}

void RecordInstanceScreenState::loadInstancesFromCache() {
  const RecordListCache cache(m_userId);
  const auto entry = cache.read(m_args.recordType->id);
  if (!entry) return;
  QList<ParsedRow> parsed = parseRecordRows(entry->rows);
  QList<EntityInstance> records;
  records.reserve(parsed.size());
  m_workflowIds.clear();
  for (ParsedRow& row : parsed) {
    m_workflowIds.insert(row.instance.id, row.workflowExecutionId);
    if (row.unit) m_units.insert(row.instance.id, *row.unit);
    records << std::move(row.instance);
  }
  m_instances = std::move(records);
  m_displayNames = entry->displayNames;
  m_keys = ListKeys();
  filterInstances(m_search);
}

QCoro::Task<bool> RecordInstanceScreenState::loadInstances() {
  QPointer self(this);
  auto service = m_service;
  const quint64 generation = ++m_listGeneration;
  // The read is under way before the cache is parsed, so the two overlap.
  std::unique_ptr<ListPrefetch> pending = std::move(m_listPrefetch);
  if (!pending) pending.reset(new ListPrefetch{service->readRecordList(m_args.recordType->id)});
  // The cache is only a first view: once the backend has answered it is never shown again.
  if (!m_listFromBackend && m_instances.isEmpty()) loadInstancesFromCache();

  RecordListRead read;
  try {
    read = co_await std::move(pending->read);
  } catch (const AppError& e) {
    if (self) {
      logError(QStringLiteral("Erro no loadInstances: "), e);
      if (generation == m_listGeneration) m_listStatus->failed(e);
    }
    co_return false;
  }
  if (!self) co_return false;
  // A newer load started meanwhile: it sets the list.
  if (generation != m_listGeneration) co_return true;
  m_listStatus->succeeded();

  QList<EntityInstance> records;
  QHash<qint64, std::optional<qint64>> workflowIds;
  records.reserve(read.rows.size());
  for (ParsedRow& row : read.rows) {
    workflowIds.insert(row.instance.id, row.workflowExecutionId);
    if (row.unit) m_units.insert(row.instance.id, *row.unit);
    records << std::move(row.instance);
  }

  QHash<qint64, QString> clientNames;
  // Read once: the labels below use them too.
  const QHash<qint64, qint64> clients = m_info.isDocument() ? clientIdsOf(m_info, records) : QHash<qint64, qint64>();
  if (m_info.isDocument()) {
    if (!clients.isEmpty()) {
      QSet<qint64> unique;
      for (qint64 c : clients) unique.insert(c);
      QList<qint64> distinct(unique.cbegin(), unique.cend());
      std::sort(distinct.begin(), distinct.end());
      try {
        clientNames = co_await service->readClientNames(distinct);
      } catch (const AppError& e) {
        if (self) logError(QStringLiteral("Erro no batch de nomes de clientes: "), e);
      }
      if (!self) co_return false;
      if (generation != m_listGeneration) co_return true;
    }
  }
  m_displayNames = displayNames(m_info, records, clientNames, clients);
  m_workflowIds = std::move(workflowIds);
  if (!m_info.imageFieldIds.isEmpty()) {
    for (const EntityInstance& r : records) {
      const QString path = firstImagePath(m_info, r.fieldValues);
      if (path.isEmpty()) m_thumbnails.remove(r.id);
      else m_thumbnails.insert(r.id, path);
    }
  }
  m_instances = std::move(records);
  m_listFromBackend = true;
  // The search and name keys are made when a search or a name order first needs them.
  m_keys = ListKeys();
  filterInstances(m_search);

  // Rows read without the finalising columns would show finalised records as active on the
  // next first view: they are never cached.
  if (!read.reduced)
    RecordListCache(m_userId).writeInBackground(m_args.recordType->id, read.storedRows, m_displayNames);
  co_return true;
}

QCoro::Task<void> RecordInstanceScreenState::editTemplate() {
  if (!typeLoaded() || (!m_args.editTemplate && !prompts.editTemplate)) co_return;
  QPointer self(this);
  if (m_args.editTemplate) co_await m_args.editTemplate();
  else co_await prompts.editTemplate(*m_info.row);
  if (!self) co_return;
  m_info.referencedHasStock.clear();
  m_displayNames.clear();
  if (m_args.onTypeChanged) m_args.onTypeChanged();
  co_await loadInitialData();
}

// --- list ------------------------------------------------------------------------------------

void RecordInstanceScreenState::filterInstances(const QString& search) {
  m_search = search;
  m_keys.ensureFor(m_info, m_instances, m_displayNames, search, m_sort);
  m_filtered = filterRecords(m_info, m_instances, m_keys, m_showArchived, search, m_filters, m_sort);
  emit listChanged();
}

void RecordInstanceScreenState::setShowArchived(bool archived) {
  if (m_showArchived == archived) return;
  m_showArchived = archived;
  filterInstances(m_search);
}

void RecordInstanceScreenState::setFilters(const ListFilters& filters) {
  m_filters = filters;
  filterInstances(m_search);
}

void RecordInstanceScreenState::setSortOption(SortOption sort) {
  m_sort = sort;
  m_keys.ensureFor(m_info, m_instances, m_displayNames, m_search, m_sort);
  sortRecords(m_filtered, m_keys, m_sort);
  emit listChanged();
}

void RecordInstanceScreenState::setDocumentDisplayName(qint64 id, const QString& name) {
  m_displayNames.insert(id, name);
  if (m_keys.hasSearchKeys) m_keys.searchKey.insert(id, SearchNormalization::normalizeForSearch(name));
}

void RecordInstanceScreenState::setListPanelVisible(bool visible) {
  if (m_listPanelVisible == visible) return;
  m_listPanelVisible = visible;
  emit listPanelVisibleChanged(visible);
}

// --- form ------------------------------------------------------------------------------------

void RecordInstanceScreenState::selectInstance(const std::optional<EntityInstance>& record) {
  m_invalidFields.clear();
  emit invalidFieldsChanged();
  if (record) {
    m_showForm = true;
    m_selected = record;
    ++m_formGeneration;
    if (m_workflowIds.contains(record->id)) m_workflowExecutionId = m_workflowIds.value(record->id);
    m_form->reset(m_info, m_info.type.hasStock);
    m_form->load(m_info, *record, m_units.value(record->id));
    rememberLoaded(*record);
    setRemoteNotice(QString(), false);
    emit selectionChanged();
    return;
  }
  // A new record: the inputs go for one frame so none holds a model being reset.
  m_showForm = false;
  emit showFormChanged(false);
  QTimer::singleShot(0, this, [this] {
    m_selected.reset();
    m_workflowExecutionId.reset();
    m_form->reset(m_info, m_info.type.hasStock);
    m_seen.reset();
    m_clientKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    setRemoteNotice(QString(), false);
    ++m_formGeneration;
    m_showForm = true;
    emit selectionChanged();
    emit showFormChanged(true);
  });
}

QCoro::Task<void> RecordInstanceScreenState::selectInstanceWithAutosave(EntityInstance record) {
  if (m_selected && m_selected->id == record.id) co_return;
  QPointer self(this);
  if (m_form->hasUnsavedChanges()) {
    const SaveResult result = co_await saveInstance();
    if (!self) co_return;
    // A rejected form or a failed save keeps the user on the record with the edits.
    if (result.outcome != SaveOutcome::Saved) co_return;
  }
  const auto it = std::find_if(m_instances.cbegin(), m_instances.cend(),
                               [&](const EntityInstance& r) { return r.id == record.id; });
  selectInstance(it == m_instances.cend() ? record : *it);
  // The list does not carry fee links; without them the next save would drop them.
  co_await readFeeSelections(record.id);
}

QCoro::Task<void> RecordInstanceScreenState::readFeeSelections(qint64 recordId) {
  QPointer self(this);
  auto service = m_service;
  try {
    const StoredRecord stored = co_await service->readRecord(recordId);
    if (!self || !m_selected || m_selected->id != recordId) co_return;
    if (m_form->fieldFeeSelections().isEmpty()) {
      m_form->setFieldFeeSelections(stored.feeSelections);
      if (m_seen) m_seen->setFeeSelections(stored.feeSelections);
    }
  } catch (const AppError& e) {
    // The form keeps the fee choices it holds; with none, it would show the fields as without a
    // fee, which is not what is stored: the user is told the links were not read.
    logError(QStringLiteral("Erro ao ler taxas do registro: "), e);
    if (self && m_selected && m_selected->id == recordId)
      toast(QStringLiteral("Não foi possível carregar as taxas vinculadas deste registro: ") + errorText(e));
  }
}

void RecordInstanceScreenState::flushAutoSave() {
  if (!m_form->hasUnsavedChanges()) return;
  [](QPointer<RecordInstanceScreenState> self) -> QCoro::Task<void> {
    if (self) co_await self->saveInstance();
  }(this);
}

QCoro::Task<RecordInstanceScreenState::SaveResult> RecordInstanceScreenState::saveInstance() {
  QPointer self(this);
  if (m_saving) {
    // One save at a time: a second request waits and then saves on top of the record the
    // first produced, so a double press never inserts twice.
    while (m_saving) {
      co_await qCoro(this, &RecordInstanceScreenState::saveFinished);
      if (!self) co_return SaveResult{};
    }
    if (m_lastSave.outcome == SaveOutcome::Saved && !m_form->hasUnsavedChanges()) co_return m_lastSave;
  }
  co_return co_await runSave();
}

QCoro::Task<RecordInstanceScreenState::SaveResult> RecordInstanceScreenState::runSave() {
  QPointer self(this);
  auto service = m_service;
  if (const std::optional<SaveResult> refused = refuseSave()) co_return *refused;

  const std::optional<EntityInstance> selected = m_selected;
  const qint64 subtotal = m_form->calculateTotalCents(m_info, m_workspaceFees);
  RecordInstanceSave save = buildRecordSave(m_info, *m_form, selected, m_args.recordType->nextDocumentNumber, subtotal);
  if (selected) save.seen = m_seen;
  else {
    // Kept until the create succeeds: a retry after a lost answer finds the record it made.
    if (m_clientKey.isEmpty()) m_clientKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    save.clientKey = m_clientKey;
  }
  const quint64 revision = m_form->revision();
  const QString unit = m_form->unit();
  m_saving = true;

  qint64 id = 0;
  std::optional<RecordSaveConflict> clash;
  bool gone = false;
  try {
    if (selected && save.stockInfo) co_await keepStoredStock(service, *selected, save);
    if (!self) co_return SaveResult{};
    id = co_await service->saveRecord(save);
  } catch (const RecordSaveConflict& conflict) {
    if (!self) co_return SaveResult{};
    clash = conflict;
  } catch (const AppError& e) {
    if (!self) co_return SaveResult{};
    m_saving = false;
    gone = selected && e.kind() == AppError::Kind::NotFound;
    if (gone) setRemoteNotice(QStringLiteral("Este registro foi excluído por outra pessoa."), true);
    else toast(QStringLiteral("Erro ao salvar: ") + errorText(e));
    m_lastSave = SaveResult{SaveOutcome::Failed, {}};
    emit saveFinished();
    if (!gone) co_return m_lastSave;
  }
  if (gone) {
    // Offered at once: save the form as a new record, or close it.
    co_await askAboutGoneRecord();
    co_return self ? m_lastSave : SaveResult{};
  }
  if (clash) co_return co_await resolveConflict(*clash, save);
  if (!self) co_return SaveResult{SaveOutcome::Saved, id};

  noteWritten(save, !selected, id, unit, revision);
  toast(QStringLiteral("Registro salvo com sucesso!"));
  m_lastSave = SaveResult{SaveOutcome::Saved, id};

  if (m_args.dialog) {
    m_saving = false;
    emit saveFinished();
    // Closing may delete this state: nothing of it is touched afterwards.
    const SaveResult saved = m_lastSave;
    emit closeRequested(id);
    co_return saved;
  }
  // The saved id is the selection from here on, so a save queued meanwhile updates it even
  // when the reload below fails.
  selectSavedRecord(id, save.fieldValues);
  // What was written is what a finalisation writes off, whether or not the reload works.
  if (m_selected && m_selected->id == id) m_selected->stockableRelationshipValues = save.stockableRelationshipValues;
  m_saving = false;
  emit saveFinished();

  const bool reloaded = co_await loadInstances();
  if (!self) co_return SaveResult{SaveOutcome::Saved, id};
  if (!reloaded) toast(QStringLiteral("Registro salvo, mas não foi possível atualizar a lista."));
  std::optional<EntityInstance> stored;
  const auto it =
      std::find_if(m_instances.cbegin(), m_instances.cend(), [id](const EntityInstance& r) { return r.id == id; });
  if (it != m_instances.cend()) {
    stored = *it;
  } else if (reloaded && m_selected && m_selected->id == id) {
    // A list read started meanwhile (a refresh) took over from this one and has not answered:
    // the list still lacks the record. What the server gave it (its document number) is read
    // on its own, or the form would show the record without it until reopened.
    try {
      const StoredRecord read = co_await service->readRecord(id);
      stored = read.row.instance;
    } catch (const AppError& e) {
      // The save itself succeeded and was told; only its echo into the form is missing, which
      // the next list read brings.
      logError(QStringLiteral("Erro ao ler o registro salvo: "), e);
    }
    if (!self) co_return SaveResult{SaveOutcome::Saved, id};
  }
  if (stored && m_selected && m_selected->id == id) adoptStored(*stored);
  if (!m_args.formOnly) setListPanelVisible(true);
  co_return SaveResult{SaveOutcome::Saved, id};
}

std::optional<RecordInstanceScreenState::SaveResult> RecordInstanceScreenState::refuseSave() {
  if (!m_layoutError.isEmpty()) {
    toast(QStringLiteral("Erro ao salvar: ") + m_layoutError);
    return SaveResult{SaveOutcome::Failed, {}};
  }
  if (m_selected && m_selected->fieldValues.size() > m_info.slotFieldIds.size()) {
    // Saving would cut the values the type no longer places.
    toast(QStringLiteral(
        "Erro ao salvar: o registro tem mais valores do que o tipo tem campos. Recarregue o tipo antes de salvar."));
    return SaveResult{SaveOutcome::Failed, {}};
  }
  m_invalidFields = m_form->invalidFields(m_info);
  emit invalidFieldsChanged();
  if (!m_invalidFields.isEmpty()) return SaveResult{SaveOutcome::Invalid, {}};
  return std::nullopt;
}

void RecordInstanceScreenState::noteWritten(const RecordInstanceSave& save, bool created, qint64 id,
                                            const QString& unit, quint64 revision) {
  if (save.seen && m_seen) {
    // What this save wrote is what the server holds for those fields now.
    for (qsizetype i = 0; i < save.fieldValues.size(); ++i) {
      if (i < save.seen->formValues.size() && save.fieldValues.at(i) == save.seen->formValues.at(i)) continue;
      while (m_seen->storedValues.size() <= i) m_seen->storedValues << QString();
      m_seen->storedValues[i] = save.fieldValues.at(i);
    }
    m_seen->takeWritten(save);
  } else if (created) {
    // The new record as written: its next save merges like any other.
    m_seen = RecordInstanceSave::Seen::of(save, save.fieldValues, QString());
  }
  m_clientKey.clear();

  m_units.insert(id, unit);
  if (!m_info.imageFieldIds.isEmpty()) {
    const QString path = firstImagePath(m_info, save.fieldValues);
    if (path.isEmpty()) m_thumbnails.remove(id);
    else m_thumbnails.insert(id, path);
  }
  if (created && m_info.isDocument()) ++m_args.recordType->nextDocumentNumber;
  // Edits typed while the save ran are not in it: they stay marked as unsaved.
  if (m_form->revision() == revision) m_form->setUnsavedChanges(false);
}

void RecordInstanceScreenState::adoptStored(const EntityInstance& stored) {
  if (m_form->hasUnsavedChanges()) {
    m_selected = stored;  // keep what the user typed since
    if (m_seen) {
      m_seen->storedValues = stored.fieldValues;
      m_seen->updatedAt = stored.updatedAt;
    }
    emit selectedRecordChanged();
  } else {
    const auto fees = m_form->fieldFeeSelections();
    selectInstance(stored);
    m_form->setFieldFeeSelections(fees);
  }
}

QCoro::Task<RecordInstanceScreenState::SaveResult> RecordInstanceScreenState::resolveConflict(
    RecordSaveConflict conflict, RecordInstanceSave save) {
  QPointer self(this);
  m_saving = false;
  QList<FieldConflict> fields;
  for (const RecordSaveConflict::Slot& c : conflict.clashes()) {
    if (c.slot < 0 || c.slot >= m_info.slotFieldIds.size()) continue;
    const qint64 fieldId = m_info.slotFieldIds.at(c.slot);
    const CustomField* field = m_info.field(fieldId);
    fields.append({fieldId, field ? field->name : QString(), save.fieldValues.value(c.slot), c.theirs});
  }
  std::optional<bool> keepMine;
  if (prompts.resolveConflict) keepMine = co_await prompts.resolveConflict(fields);
  if (!self) co_return SaveResult{};
  if (!keepMine || !m_seen || !m_selected || !save.recordId || m_selected->id != *save.recordId) {
    toast(
        QStringLiteral("Registro não salvo: outra pessoa alterou os mesmos campos. Suas alterações continuam no "
                       "formulário."));
    m_lastSave = SaveResult{SaveOutcome::Failed, {}};
    emit saveFinished();
    co_return m_lastSave;
  }
  const qint64 subtotal = m_form->calculateTotalCents(m_info, m_workspaceFees);
  for (const RecordSaveConflict::Slot& c : conflict.clashes()) {
    if (c.slot < 0 || c.slot >= m_info.slotFieldIds.size()) continue;
    // Either way the other person's value is now the one this form has seen.
    while (m_seen->storedValues.size() <= c.slot) m_seen->storedValues << QString();
    while (m_seen->formValues.size() <= c.slot) m_seen->formValues << QString();
    m_seen->storedValues[c.slot] = c.theirs;
    if (*keepMine) continue;
    const CustomField* field = m_info.field(m_info.slotFieldIds.at(c.slot));
    if (!field) continue;
    m_form->setFormValue(m_info, *field, c.theirs);
    m_seen->formValues[c.slot] = m_form->fieldValueText(m_info, *field, subtotal);
  }
  if (!conflict.updatedAt().isEmpty()) m_seen->updatedAt = conflict.updatedAt();
  co_return co_await runSave();
}

QCoro::Task<void> RecordInstanceScreenState::keepStoredStock(std::shared_ptr<RecordEditorService> service,
                                                             EntityInstance selected, RecordInstanceSave& save) {
  // Movements change quantity and cost on the server at any time; the form's copy of them is
  // only written back when the user changed it.
  const std::optional<StockInfo>& loaded = selected.stockInfo;
  const bool quantityKept =
      m_form->text(kQuantityKey) == stockNumberText(loaded ? loaded->quantityAvailable : std::nullopt);
  const bool costKept = !m_form->isKit && m_form->amount(kCostKey) ==
                                              (loaded ? loaded->acquisitionCost.value_or(money::Money()) : money::Money()).cents();
  if (!quantityKept && !costKept) co_return;
  const StoredRecord stored = co_await service->readRecord(selected.id);
  keepStoredStockFigures(save, stored.row.instance.stockInfo, quantityKept, costKept);
}

void RecordInstanceScreenState::selectSavedRecord(qint64 id, const QStringList& savedValues) {
  if (m_selected && m_selected->id == id) return;
  EntityInstance saved = m_selected.value_or(EntityInstance{});
  saved.id = id;
  saved.fieldValues = savedValues;
  saved.tag = m_form->tag();
  m_selected = saved;
  emit selectedRecordChanged();
}

QCoro::Task<void> RecordInstanceScreenState::duplicateInstance() {
  if (!m_selected) co_return;
  QPointer self(this);
  const EntityInstance original = *m_selected;
  m_selected.reset();
  emit selectedRecordChanged();
  const SaveResult result = co_await saveInstance();
  if (!self) co_return;
  if (result.outcome == SaveOutcome::Saved && result.id) {
    // The copy is selected by the id the save returned, whatever happened after it.
    if (!m_selected || m_selected->id != *result.id) {
      const auto it = std::find_if(m_instances.cbegin(), m_instances.cend(),
                                   [&](const EntityInstance& r) { return r.id == *result.id; });
      if (it != m_instances.cend()) selectInstance(*it);
      else selectSavedRecord(*result.id, original.fieldValues);
    }
    toast(QStringLiteral("Registro duplicado com sucesso!"));
  } else if (!m_selected) {
    m_selected = original;
    emit selectedRecordChanged();
  }
}

QCoro::Task<bool> RecordInstanceScreenState::showPostTransactionDialog() {
  if (!m_selected) co_return false;
  QPointer self(this);
  const auto saved = co_await saveBeforeAction();
  if (!saved || !self || !m_selected) co_return false;
  if (!prompts.launchTransaction) co_return false;
  const bool launched = co_await prompts.launchTransaction();
  co_return self&& launched;
}

// --- totals, fees, options, stock ------------------------------------------------------------

qint64 RecordInstanceScreenState::calculateTotal() const {
  return documentTotalCents(m_info, *m_form, m_workspaceFees);
}

SummaryFigures RecordInstanceScreenState::summary() const { return formSummary(m_info, *m_form, m_workspaceFees); }

QCoro::Task<void> RecordInstanceScreenState::reloadWorkspaceFees() {
  const QString workspaceId = m_info.workspaceId();
  if (workspaceId.isEmpty()) co_return;
  QPointer self(this);
  auto service = m_service;
  try {
    auto fees = co_await service->readWorkspaceFees(workspaceId);
    if (!self) co_return;
    m_workspaceFees = fees;
    emit workspaceFeesChanged();
  } catch (const AppError& e) {
    if (self) logError(QStringLiteral("Erro ao recarregar taxas: "), e);
  }
}

QCoro::Task<WorkspaceFee> RecordInstanceScreenState::createWorkspaceFee(WorkspaceFee fee, QString createKey) {
  const QString workspaceId = m_info.workspaceId();
  if (workspaceId.isEmpty())
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Workspace não identificado."));
  QPointer self(this);
  auto service = m_service;
  const WorkspaceFee row = co_await service->createWorkspaceFee(workspaceId, std::move(fee), std::move(createKey));
  if (self) co_await reloadWorkspaceFees();
  co_return row;
}

QCoro::Task<QString> RecordInstanceScreenState::changeFieldOption(qint64 fieldId, QStringList options,
                                                                  std::optional<QString> oldText,
                                                                  std::optional<QString> newText) {
  QPointer self(this);
  auto service = m_service;
  try {
    co_await service->changeFieldOption(fieldId, options, oldText, newText);
  } catch (const AppError& e) {
    co_return errorText(e);
  }
  if (!self) co_return QString();
  auto setOptions = [&](QList<CustomField>& fields) {
    for (CustomField& f : fields)
      if (f.id == fieldId) f.options = options;
  };
  setOptions(m_info.fields);
  setOptions(m_info.type.fields);
  setOptions(m_args.recordType->fields);
  const CustomField* field = m_info.field(fieldId);
  if (field && oldText) {
    const auto next = applyOptionChangeToFormValue(m_form->value(fieldId), *oldText, newText, field->isMultiple());
    // The stored records changed the same way: the form stays as clean as it was.
    if (next) {
      const bool dirty = m_form->hasUnsavedChanges();
      m_form->setValue(fieldId, *next);
      m_form->setUnsavedChanges(dirty);
    }
  }
  emit fieldOptionsChanged(fieldId);
  co_return QString();
}

QCoro::Task<std::optional<RecordInstanceScreenState::StockDialogContext>>
RecordInstanceScreenState::prepareStockMovement() {
  const QString workspaceId = m_info.workspaceId();
  if (workspaceId.isEmpty() || !m_selected) co_return std::nullopt;
  QPointer self(this);
  auto service = m_service;
  StockDialogContext context;
  context.stock = decimalOrZero(m_form->text(kQuantityKey));
  context.cost = m_form->amount(kCostKey);
  context.unit = m_form->unit();
  try {
    context.strategy = co_await service->readCostStrategy(workspaceId);
    if (!self) co_return std::nullopt;
    context.accounts = co_await service->readActiveAccounts(workspaceId);
  } catch (const AppError& e) {
    if (self) logError(QStringLiteral("Erro ao preparar movimentação de estoque: "), e);
  }
  if (!self) co_return std::nullopt;
  co_return context;
}

QCoro::Task<QString> RecordInstanceScreenState::confirmStockMovement(bool entry, double quantity,
                                                                     std::optional<qint64> unitCost, QString note,
                                                                     std::optional<qint64> expenseAccountId) {
  if (!m_selected) co_return QStringLiteral("Nenhum registro selecionado.");
  QPointer self(this);
  auto service = m_service;
  if (m_form->hasUnsavedChanges()) {
    const SaveResult saved = co_await saveInstance();
    if (!self) co_return QString();
    if (saved.outcome != SaveOutcome::Saved)
      co_return QStringLiteral("as alterações do registro não foram salvas; nada foi movimentado.");
  }
  if (!m_selected) co_return QStringLiteral("Nenhum registro selecionado.");
  RecordEditorService::StockMovement movement;
  movement.recordId = m_selected->id;
  movement.entry = entry;
  movement.quantity = quantity;
  movement.unitCost = unitCost;
  movement.note = note;
  movement.expenseAccountId = expenseAccountId;
  const QString action = QStringLiteral("%1|%2|%3|%4|%5|%6")
                             .arg(movement.recordId)
                             .arg(entry)
                             .arg(quantity, 0, 'g', 17)
                             .arg(unitCost.value_or(-1))
                             .arg(note)
                             .arg(expenseAccountId.value_or(-1));
  movement.createKey = m_stockKeys.keyFor(action);
  try {
    co_await service->recordStockMovement(movement);
  } catch (const AppError& e) {
    co_return errorText(e);
  }
  if (self) m_stockKeys.done(action);
  if (!self) co_return QString();
  // The server holds the new quantity and cost: the form takes them from there.
  co_await loadInstances();
  if (!self) co_return QString();
  co_await reloadCurrentInstance();
  co_return QString();
}

// --- host hooks and actions ------------------------------------------------------------------

QString RecordInstanceScreenState::displayNameOf(const EntityInstance& record) const {
  // A document's first field holds its client's id, not a name: its list label names it.
  if (m_info.isDocument()) {
    const QString label = m_displayNames.value(record.id);
    if (!label.isEmpty()) return label;
    const QString sigla = m_info.type.sigla.value_or(QString());
    return editorDocumentLabel(sigla.isEmpty() ? std::nullopt : std::optional(sigla), record.documentNumber);
  }
  return ownDisplayName(m_info, record);
}

bool RecordInstanceScreenState::canFinalize() const {
  return m_selected && m_info.isDocument() && !m_selected->isFinalized && !m_workflowExecutionId;
}

bool RecordInstanceScreenState::offersStockMovement() const {
  return m_selected && !m_info.isDocument() && m_info.type.hasStock && !m_info.type.isService;
}

bool RecordInstanceScreenState::selectedIsKit() const { return m_form->isKit; }

QCoro::Task<bool> RecordInstanceScreenState::saveBeforeAction() {
  if (!m_form->hasUnsavedChanges()) co_return true;
  const SaveResult result = co_await saveInstance();
  co_return result.outcome == SaveOutcome::Saved;
}

QCoro::Task<RecordInstanceScreenState::SaveOutcome> RecordInstanceScreenState::saveData() {
  if (!m_form->hasUnsavedChanges()) co_return SaveOutcome::NothingToSave;
  const SaveResult result = co_await saveInstance();
  co_return result.outcome;
}

void RecordInstanceScreenState::markSelectedFinalized() {
  if (!m_selected) return;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  m_selected->isFinalized = true;
  m_selected->finalizedAt = now;
  for (EntityInstance& r : m_instances) {
    if (r.id != m_selected->id) continue;
    r.isFinalized = true;
    r.finalizedAt = now;
  }
  emit selectedRecordChanged();
}

QCoro::Task<void> RecordInstanceScreenState::writeOffSelected() {
  if (!m_selected) co_return;
  QPointer self(this);
  auto service = m_service;
  const QList<StockableRelationshipValue> values = m_selected->stockableRelationshipValues;
  StockWriteOff outcome;
  try {
    outcome = co_await service->writeOffStock(values);
  } catch (const AppError& e) {
    // Called once the document is finalised: that stands, the stock is untouched.
    if (self) toast(QStringLiteral("Documento finalizado, mas a baixa de estoque falhou: ") + errorText(e));
    co_return;
  }
  if (!self) co_return;
  QHash<qint64, QString> names;
  if (!outcome.failedInstanceIds.isEmpty()) {
    try {
      names = co_await service->readClientNames(outcome.failedInstanceIds);
    } catch (const AppError& e) {
      // The items not written off are still reported below, by number instead of name.
      logError(QStringLiteral("Erro ao ler nomes dos itens não baixados: "), e);
    }
    if (!self) co_return;
  }
  notifyStockWriteOff(outcome, names);
}

void RecordInstanceScreenState::notifyStockWriteOff(const StockWriteOff& outcome,
                                                    const QHash<qint64, QString>& failedNames) {
  const auto notice = writeOffNotice(outcome, failedNames);
  if (!notice || !m_notifications) return;
  m_notifications->showRichToast(notice->title, notice->lines, notice->warning);
}

QCoro::Task<void> RecordInstanceScreenState::showFinalizeDialog() {
  if (!m_selected) co_return;
  QPointer self(this);
  // Finalising works on the stored record: edits are saved first, or nothing happens.
  const auto saved = co_await saveBeforeAction();
  if (!saved || !self || !m_selected) co_return;
  const bool stock = hasStockItems(m_selected->stockableRelationshipValues);
  FinalizeRequest request{FinalizeVariant::Editor, stock, stockItemsSummary(m_selected->stockableRelationshipValues)};
  if (!prompts.askFinalize) co_return;
  const std::optional<FinalizeOptions> options = co_await prompts.askFinalize(request);
  if (!self || !options || !m_selected) co_return;

  auto service = m_service;
  const qint64 recordId = m_selected->id;
  try {
    co_await service->finalizeRecord(recordId);
  } catch (const AppError& e) {
    if (self) toast(QStringLiteral("Erro ao finalizar: ") + errorText(e));
    co_return;
  }
  if (!self) co_return;
  markSelectedFinalized();
  if (options->writeOffStock && stock) {
    co_await writeOffSelected();
    if (!self) co_return;
  }
  const bool reloaded = co_await loadInstances();
  if (!self) co_return;
  m_showArchived = true;
  filterInstances(m_search);
  // The document is finalised whatever failed after it: the message says so.
  toast(reloaded ? QStringLiteral("Documento finalizado e arquivado.")
                 : QStringLiteral("Documento finalizado e arquivado, mas não foi possível atualizar a lista."));
  if (!options->launchTransaction) {
    selectInstance(std::nullopt);
    co_return;
  }
  co_await showPostTransactionDialog();
}

QCoro::Task<bool> RecordInstanceScreenState::showFinalizeForWorkflow() {
  if (!m_selected) co_return false;
  QPointer self(this);
  const auto saved = co_await saveBeforeAction();
  if (!saved || !self || !m_selected) co_return false;
  const bool stock = hasStockItems(m_selected->stockableRelationshipValues);
  FinalizeRequest request{FinalizeVariant::Workflow, stock, stockItemsSummary(m_selected->stockableRelationshipValues)};
  if (!prompts.askFinalize) co_return false;
  const std::optional<FinalizeOptions> options = co_await prompts.askFinalize(request);
  if (!self || !options || !m_selected) co_return false;
  if (options->launchTransaction) {
    // Cancelling the launch cancels the finalisation.
    const bool launched = co_await showPostTransactionDialog();
    if (!self || !launched || !m_selected) co_return false;
  }
  auto service = m_service;
  const qint64 recordId = m_selected->id;
  try {
    co_await service->finalizeRecord(recordId);
  } catch (const AppError& e) {
    // The step stays open; a launch made just before is kept and said to be.
    if (self)
      toast(QStringLiteral("Erro ao finalizar: ") + errorText(e) +
            (options->launchTransaction ? QStringLiteral(" O lançamento foi salvo, mas o documento não foi finalizado.")
                                        : QStringLiteral(" O documento não foi finalizado.")));
    co_return false;
  }
  if (!self) co_return true;
  markSelectedFinalized();
  if (options->writeOffStock && stock) co_await writeOffSelected();
  co_return true;
}

QCoro::Task<void> RecordInstanceScreenState::showDeleteConfirmationDialog() {
  if (!m_selected) co_return;
  if (m_workflowExecutionId) {
    co_await showWorkflowBlockedDialog();
    co_return;
  }
  if (!prompts.confirmDelete) co_return;
  QPointer self(this);
  const auto recordName = displayNameOf(*m_selected);
  const bool confirmed = co_await prompts.confirmDelete(recordName);
  // The dialog is modal: the selection is still the record it named.
  if (!self || !confirmed || !m_selected) co_return;
  co_await deleteInstance(m_selected->id);
}

QCoro::Task<void> RecordInstanceScreenState::deleteInstance(qint64 recordId) {
  QPointer self(this);
  auto service = m_service;
  try {
    co_await service->deleteRecord(recordId);
  } catch (const AppError& e) {
    if (self) toast(QStringLiteral("Erro ao apagar: ") + errorText(e));
    co_return;
  }
  if (!self) co_return;
  toast(QStringLiteral("Registro apagado."));
  m_instances.erase(std::remove_if(m_instances.begin(), m_instances.end(),
                                   [recordId](const EntityInstance& r) { return r.id == recordId; }),
                    m_instances.end());
  filterInstances(m_search);
  [](QPointer<RecordInstanceScreenState> state) -> QCoro::Task<void> {
    if (state) co_await state->loadInstances();
  }(this);
  selectInstance(std::nullopt);
}

QCoro::Task<void> RecordInstanceScreenState::showWorkflowBlockedDialog() {
  const std::optional<qint64> runId = m_workflowExecutionId;
  const bool canOpen = runId.has_value() && static_cast<bool>(m_args.onOpenWorkflow);
  if (!prompts.showWorkflowBlocked) co_return;
  QPointer self(this);
  const bool open = co_await prompts.showWorkflowBlocked(runId, canOpen);
  if (self && open && canOpen) m_args.onOpenWorkflow(*runId);
}

QCoro::Task<void> RecordInstanceScreenState::showDocumentTransactionsDialog() {
  if (!m_selected) co_return;
  const qint64 id = m_selected->id;
  std::optional<QString> cached;
  if (m_displayNames.contains(id) && m_info.isDocument()) cached = m_displayNames.value(id);
  const QString sigla = m_info.type.sigla.value_or(QString());
  const QString title = documentTransactionsTitle(cached, sigla.isEmpty() ? std::nullopt : std::optional(sigla),
                                                  m_selected->documentNumber);
  if (!prompts.showDocumentTransactions) co_return;
  const auto workspaceId = m_info.workspaceId();
  const auto total = calculateTotal();
  co_await prompts.showDocumentTransactions(id, workspaceId, title, total);
}

QCoro::Task<void> RecordInstanceScreenState::openPdfPreview() {
  if (!m_selected) co_return;
  QPointer self(this);
  auto service = m_service;
  std::optional<EntityInstanceRow> row;
  try {
    row = co_await service->readDocumentForStudio(m_selected->id);
  } catch (const AppError& e) {
    if (self) toast(QStringLiteral("Erro ao abrir o PDF: ") + errorText(e));
    co_return;
  }
  if (!self) co_return;
  if (!row) {
    toast(QStringLiteral("Documento não encontrado. Ele pode ter sido apagado."));
    co_return;
  }
  if (prompts.openStudio) prompts.openStudio(*row, m_info.workspaceId());
}

}  // namespace brivanta
