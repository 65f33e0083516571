#include "screens/record_editor/record_editor_saving.h"

#include <QCoroSignal>
#include <QDebug>
#include <QPointer>
#include <QUuid>

#include "screens/record_editor/record_instance_screen_state.h"
#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/backend/error_text.h"
#include "services/record_editor/record_editor_service.h"

namespace brivanta::record_editor {

namespace {

void logError(const QString& prefix, const AppError& e) { qWarning().noquote() << prefix + errorText(e); }

// A save whose answer was lost may or may not be stored: said plainly, with what to do (the
// save's key makes saving again safe). Other failures say they were not saved.
QString saveFailureText(const AppError& e) {
  if (dynamic_cast<const backend::CreateUnconfirmed*>(&e))
    return QStringLiteral("Talvez não tenha sido salvo: a conexão caiu antes da resposta. Salve de novo quando a "
                          "conexão voltar; se já tiver sido salvo, nada será gravado em dobro.");
  if (backend::saysWhetherSaved(e)) return errorText(e);
  return QStringLiteral("Erro ao salvar: ") + errorText(e);
}

QString newCreateKey() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

const QString kRecordDeleted = QStringLiteral("Este registro foi excluído por outra pessoa.");

}  // namespace

RecordSaving::RecordSaving(RecordInstanceScreenState* state) : QObject(state), m_state(state) {}

qint64 RecordSaving::subtotal() const {
  return m_state->form()->calculateTotalCents(m_state->info(), m_state->workspace()->workspaceFees());
}

RecordInstanceSave RecordSaving::formSave(const std::optional<EntityInstance>& selected) const {
  return buildRecordSave(m_state->info(), *m_state->form(), selected, m_state->args().recordType->nextDocumentNumber,
                         subtotal());
}

// --- what the form was loaded with -----------------------------------------------------------

void RecordSaving::rememberLoaded(const EntityInstance& record) {
  RecordFormModel* form = m_state->form();
  const quint64 revision = form->revision();
  const bool dirty = form->hasUnsavedChanges();
  const RecordInstanceSave loaded = formSave(record);
  // Reading the form back is no edit.
  if (form->revision() != revision || form->hasUnsavedChanges() != dirty) form->setUnsavedChanges(dirty);
  m_seen = RecordInstanceSave::Seen::of(loaded, record.fieldValues, record.updatedAt);
  m_clientKey.clear();
}

void RecordSaving::startNew() {
  m_seen.reset();
  m_clientKey = newCreateKey();
}

void RecordSaving::rememberFeeSelections(const QHash<qint64, std::optional<QString>>& fees) {
  if (m_seen) m_seen->setFeeSelections(fees);
}

void RecordSaving::setRemoteNotice(const QString& notice, bool gone) {
  if (m_remoteNotice == notice && m_recordGone == gone) return;
  m_remoteNotice = notice;
  m_recordGone = gone;
  if (!notice.isEmpty()) m_state->toast(notice);
  emit remoteNoticeChanged();
}

// --- changes made elsewhere ------------------------------------------------------------------

QCoro::Task<void> RecordSaving::mergeRemoteChange() {
  RecordInForm* selection = m_state->selection();
  if (!selection->record() || !m_seen || m_recordGone) co_return;
  QPointer self(this);
  auto service = m_state->service();
  const qint64 id = selection->record()->id;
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
  if (!self || !selection->holds(id) || !m_seen) co_return;
  if (gone) {
    setRemoteNotice(kRecordDeleted, true);
    co_await askAboutGoneRecord();
    co_return;
  }
  if (!stored || (!stored->updatedAt.isEmpty() && stored->updatedAt == m_seen->updatedAt)) co_return;

  // Untouched fields take the stored value; the seen value moves with them so a later save
  // neither writes them nor reports them. Touched ones keep the old seen value, so the save
  // finds a clash where the other person changed the same field.
  const RecordTypeInfo& info = m_state->info();
  RecordFormModel* form = m_state->form();
  const qint64 total = subtotal();
  const RecordInstanceSave now = formSave(selection->record());
  const bool dirty = form->hasUnsavedChanges();
  bool changed = false;
  for (qsizetype slot = 0; slot < info.slotFieldIds.size(); ++slot) {
    const QString theirs = stored->fieldValues.value(slot);
    if (theirs == m_seen->storedValues.value(slot)) continue;
    changed = true;
    const bool touched = slot < now.fieldValues.size() && now.fieldValues.at(slot) != m_seen->formValues.value(slot);
    if (touched) continue;
    const CustomField* field = info.field(info.slotFieldIds.at(slot));
    if (!field) continue;
    form->setFormValue(info, *field, theirs);
    while (m_seen->storedValues.size() <= slot) m_seen->storedValues << QString();
    while (m_seen->formValues.size() <= slot) m_seen->formValues << QString();
    m_seen->storedValues[slot] = theirs;
    m_seen->formValues[slot] = form->fieldValueText(info, *field, total);
    selection->record()->fieldValues = stored->fieldValues;
  }
  // Taking the other person's values is no edit of this user's.
  form->setUnsavedChanges(dirty);
  if (changed)
    setRemoteNotice(QStringLiteral("Este registro foi alterado por outra pessoa. Os campos que você não editou foram "
                                   "atualizados."),
                    false);
}

QCoro::Task<void> RecordSaving::askAboutGoneRecord() {
  if (!m_recordGone) co_return;
  QPointer self(this);
  bool saveAsNew = false;
  if (m_state->prompts.recordGone) saveAsNew = co_await m_state->prompts.recordGone();
  if (!self || !m_recordGone) co_return;
  if (saveAsNew) {
    // The form's values become a new record; the deleted one is not touched again.
    m_state->selection()->record().reset();
    startNew();
    setRemoteNotice(QString(), false);
    emit m_state->selectedRecordChanged();
    m_state->form()->setUnsavedChanges(true);
    co_await saveInstance();
    co_return;
  }
  m_state->form()->setUnsavedChanges(false);
  setRemoteNotice(QString(), false);
  if (m_state->args().dialog) {
    emit m_state->closeRequested(std::nullopt);
    co_return;
  }
  m_state->selectInstance(std::nullopt);
}

// --- the save --------------------------------------------------------------------------------

void RecordSaving::flushAutoSave() {
  if (!m_state->form()->hasUnsavedChanges()) return;
  [](QPointer<RecordSaving> self) -> QCoro::Task<void> {
    if (self) co_await self->saveInstance();
  }(this);
}

QCoro::Task<bool> RecordSaving::saveBeforeAction() {
  if (!m_state->form()->hasUnsavedChanges()) co_return true;
  const SaveResult result = co_await saveInstance();
  co_return result.outcome == SaveOutcome::Saved;
}

QCoro::Task<SaveOutcome> RecordSaving::saveData() {
  if (!m_state->form()->hasUnsavedChanges()) co_return SaveOutcome::NothingToSave;
  const SaveResult result = co_await saveInstance();
  co_return result.outcome;
}

QCoro::Task<SaveResult> RecordSaving::saveInstance() {
  QPointer self(this);
  if (m_saving) {
    // One save at a time: a second request waits and then saves on top of the record the
    // first produced, so a double press never inserts twice.
    while (m_saving) {
      co_await qCoro(this, &RecordSaving::saveFinished);
      if (!self) co_return SaveResult{};
    }
    if (m_lastSave.outcome == SaveOutcome::Saved && !m_state->form()->hasUnsavedChanges()) co_return m_lastSave;
  }
  co_return co_await runSave();
}

QCoro::Task<SaveResult> RecordSaving::runSave() {
  QPointer self(this);
  auto service = m_state->service();
  if (const std::optional<SaveResult> refused = refuseSave()) co_return *refused;

  RecordFormModel* form = m_state->form();
  const std::optional<EntityInstance> selected = m_state->selection()->record();
  RecordInstanceSave save = formSave(selected);
  if (selected) save.seen = m_seen;
  else {
    // Kept until the create succeeds: a retry after a lost answer finds the record it made.
    if (m_clientKey.isEmpty()) m_clientKey = newCreateKey();
    save.clientKey = m_clientKey;
  }
  const quint64 revision = form->revision();
  const QString unit = form->unit();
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
    if (gone) setRemoteNotice(kRecordDeleted, true);
    else m_state->toast(saveFailureText(e));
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
  m_state->toast(QStringLiteral("Registro salvo com sucesso!"));
  m_lastSave = SaveResult{SaveOutcome::Saved, id};

  if (m_state->args().dialog) {
    m_saving = false;
    emit saveFinished();
    // Closing may delete this state: nothing of it is touched afterwards.
    const SaveResult saved = m_lastSave;
    emit m_state->closeRequested(id);
    co_return saved;
  }
  // The saved id is the selection from here on, so a save queued meanwhile updates it even
  // when the reload below fails.
  selectSavedRecord(id, save.fieldValues);
  RecordInForm* selection = m_state->selection();
  // What was written is what a finalisation writes off, whether or not the reload works.
  if (selection->holds(id)) selection->record()->stockableRelationshipValues = save.stockableRelationshipValues;
  m_saving = false;
  emit saveFinished();

  RecordList* list = m_state->list();
  const bool reloaded = co_await list->loadInstances();
  if (!self) co_return SaveResult{SaveOutcome::Saved, id};
  if (!reloaded) m_state->toast(QStringLiteral("Registro salvo, mas não foi possível atualizar a lista."));
  std::optional<EntityInstance> stored = list->find(id);
  if (!stored && reloaded && selection->holds(id)) {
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
  if (stored && selection->holds(id)) adoptStored(*stored);
  if (!m_state->args().formOnly) list->setListPanelVisible(true);
  co_return SaveResult{SaveOutcome::Saved, id};
}

std::optional<SaveResult> RecordSaving::refuseSave() {
  const QString layoutError = m_state->type()->layoutError();
  if (!layoutError.isEmpty()) {
    m_state->toast(QStringLiteral("Erro ao salvar: ") + layoutError);
    return SaveResult{SaveOutcome::Failed, {}};
  }
  const std::optional<EntityInstance>& selected = m_state->selection()->record();
  if (selected && selected->fieldValues.size() > m_state->info().slotFieldIds.size()) {
    // Saving would cut the values the type no longer places.
    m_state->toast(QStringLiteral(
        "Erro ao salvar: o registro tem mais valores do que o tipo tem campos. Recarregue o tipo antes de salvar."));
    return SaveResult{SaveOutcome::Failed, {}};
  }
  const QList<qint64> invalid = m_state->form()->invalidFields(m_state->info());
  m_state->selection()->setInvalidFields(invalid);
  if (!invalid.isEmpty()) return SaveResult{SaveOutcome::Invalid, {}};
  return std::nullopt;
}

void RecordSaving::noteWritten(const RecordInstanceSave& save, bool created, qint64 id, const QString& unit,
                               quint64 revision) {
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

  m_state->list()->noteSaved(id, unit, save.fieldValues);
  if (created) m_state->type()->countDocument();
  // Edits typed while the save ran are not in it: they stay marked as unsaved.
  RecordFormModel* form = m_state->form();
  if (form->revision() == revision) form->setUnsavedChanges(false);
}

void RecordSaving::adoptStored(const EntityInstance& stored) {
  RecordFormModel* form = m_state->form();
  if (form->hasUnsavedChanges()) {
    m_state->selection()->record() = stored;  // keep what the user typed since
    if (m_seen) {
      m_seen->storedValues = stored.fieldValues;
      m_seen->updatedAt = stored.updatedAt;
    }
    emit m_state->selectedRecordChanged();
  } else {
    const auto fees = form->fieldFeeSelections();
    m_state->selectInstance(stored);
    form->setFieldFeeSelections(fees);
  }
}

QCoro::Task<SaveResult> RecordSaving::resolveConflict(RecordSaveConflict conflict, RecordInstanceSave save) {
  QPointer self(this);
  m_saving = false;
  const RecordTypeInfo& info = m_state->info();
  QList<FieldConflict> fields;
  for (const RecordSaveConflict::Slot& c : conflict.clashes()) {
    if (c.slot < 0 || c.slot >= info.slotFieldIds.size()) continue;
    const qint64 fieldId = info.slotFieldIds.at(c.slot);
    const CustomField* field = info.field(fieldId);
    fields.append({fieldId, field ? field->name : QString(), save.fieldValues.value(c.slot), c.theirs});
  }
  std::optional<bool> keepMine;
  if (m_state->prompts.resolveConflict) keepMine = co_await m_state->prompts.resolveConflict(fields);
  if (!self) co_return SaveResult{};
  if (!keepMine || !m_seen || !save.recordId || !m_state->selection()->holds(*save.recordId)) {
    m_state->toast(
        QStringLiteral("Registro não salvo: outra pessoa alterou os mesmos campos. Suas alterações continuam no "
                       "formulário."));
    m_lastSave = SaveResult{SaveOutcome::Failed, {}};
    emit saveFinished();
    co_return m_lastSave;
  }
  const RecordTypeInfo& current = m_state->info();
  RecordFormModel* form = m_state->form();
  const qint64 total = subtotal();
  for (const RecordSaveConflict::Slot& c : conflict.clashes()) {
    if (c.slot < 0 || c.slot >= current.slotFieldIds.size()) continue;
    // Either way the other person's value is now the one this form has seen.
    while (m_seen->storedValues.size() <= c.slot) m_seen->storedValues << QString();
    while (m_seen->formValues.size() <= c.slot) m_seen->formValues << QString();
    m_seen->storedValues[c.slot] = c.theirs;
    if (*keepMine) continue;
    const CustomField* field = current.field(current.slotFieldIds.at(c.slot));
    if (!field) continue;
    form->setFormValue(current, *field, c.theirs);
    m_seen->formValues[c.slot] = form->fieldValueText(current, *field, total);
  }
  if (!conflict.updatedAt().isEmpty()) m_seen->updatedAt = conflict.updatedAt();
  co_return co_await runSave();
}

QCoro::Task<void> RecordSaving::keepStoredStock(std::shared_ptr<RecordEditorService> service, EntityInstance selected,
                                                RecordInstanceSave& save) {
  // Movements change quantity and cost on the server at any time; the form's copy of them is
  // only written back when the user changed it.
  const RecordFormModel* form = m_state->form();
  const std::optional<StockInfo>& loaded = selected.stockInfo;
  const bool quantityKept =
      form->text(kQuantityKey) == stockNumberText(loaded ? loaded->quantityAvailable : std::nullopt);
  const bool costKept =
      !form->isKit &&
      form->amount(kCostKey) == (loaded ? loaded->acquisitionCost.value_or(money::Money()) : money::Money()).cents();
  if (!quantityKept && !costKept) co_return;
  const StoredRecord stored = co_await service->readRecord(selected.id);
  keepStoredStockFigures(save, stored.row.instance.stockInfo, quantityKept, costKept);
}

void RecordSaving::selectSavedRecord(qint64 id, const QStringList& savedValues) {
  std::optional<EntityInstance>& selected = m_state->selection()->record();
  if (selected && selected->id == id) return;
  EntityInstance saved = selected.value_or(EntityInstance{});
  saved.id = id;
  saved.fieldValues = savedValues;
  saved.tag = m_state->form()->tag();
  selected = saved;
  emit m_state->selectedRecordChanged();
}

QCoro::Task<void> RecordSaving::duplicateInstance() {
  std::optional<EntityInstance>& selected = m_state->selection()->record();
  if (!selected) co_return;
  QPointer self(this);
  const EntityInstance original = *selected;
  selected.reset();
  emit m_state->selectedRecordChanged();
  const SaveResult result = co_await saveInstance();
  if (!self) co_return;
  RecordInForm* selection = m_state->selection();
  if (result.outcome == SaveOutcome::Saved && result.id) {
    // The copy is selected by the id the save returned, whatever happened after it.
    if (!selection->holds(*result.id)) {
      if (const std::optional<EntityInstance> copy = m_state->list()->find(*result.id)) m_state->selectInstance(*copy);
      else selectSavedRecord(*result.id, original.fieldValues);
    }
    m_state->toast(QStringLiteral("Registro duplicado com sucesso!"));
  } else if (!selection->record()) {
    selection->record() = original;
    emit m_state->selectedRecordChanged();
  }
}

}  // namespace brivanta::record_editor
