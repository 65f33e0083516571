/*
 * Turns a stored record type into the designer's editable parts and back into one save request.
 * Construction sets up a new type or starts loading a row, and either way fills the inputs,
 * canvas, tags and statuses, whose callbacks raise changed. Saving gathers the parts, takes back
 * the ids that were written, then runs an edited type's option renames field by field. The
 * coroutines share the busy flags, the generation counter and the create key, and after awaiting
 * the gateway they check that the object still exists before touching it.
 */
#include "screens/designer/my_objects_state.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>

#include "models/custom_entity.h"
#include "models/rows/record_rows.h"
#include "screens/designer/field_kinds.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "theme/app_icons.h"
#include "widgets/reorder.h"
#include "theme/designer_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

// Built once, on first use, so the returned reference stays valid. loadCanvasItems compares stored
// field names with these texts exactly, accents and case included; changing a spelling here would
// turn stored fields of the old name into plain fields on the canvas.
const QStringList& addressFieldNames() {
  static const QStringList names{u"Rua / Avenida"_s, u"Número"_s, u"Bairro"_s,     u"Cidade"_s,
                                 u"Estado"_s,        u"CEP"_s,    u"Complemento"_s};
  return names;
}

QList<DocumentStatus> defaultDocumentStatuses() {
  namespace designer = theme::designer;
  return {{u"Não iniciado"_s, statusColorToHex(QColor::fromRgba(designer::kNotStartedStatus)), std::nullopt},
          {u"Em andamento"_s, statusColorToHex(QColor::fromRgba(designer::kInProgressStatus)), std::nullopt},
          {u"Concluído"_s, statusColorToHex(QColor::fromRgba(designer::kDoneStatus)), std::nullopt}};
}

QList<DocumentStatus> readDocumentStatuses(const QList<DocumentStatusRow>& stored) {
  // Stable sort, so rows with equal order keep their stored sequence: orders 2, 0, 0 come out as
  // the second, third and first row.
  QList<DocumentStatusRow> sorted = stored;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const DocumentStatusRow& a, const DocumentStatusRow& b) { return a.order < b.order; });
  QList<DocumentStatus> out;
  for (const DocumentStatusRow& s : sorted)
    if (!s.name.isEmpty()) out.append({s.name, s.color, std::nullopt});
  return out.isEmpty() ? defaultDocumentStatuses() : out;
}

QList<DocumentStatus> readDocumentStatuses(const QJsonValue& stored) {
  return readDocumentStatuses(DocumentStatusRow::listFromJson(stored));
}

namespace {

// Canvas keys of the two blocks, as in a stored field order.
constexpr qint64 kStockKey = kStockBlockOrderId;
constexpr qint64 kAddressKey = kAddressBlockOrderId;

}  // namespace

// Splits address-named fields from plain ones, gives each block and field a key, then lays the
// keys out by the stored order. Example: plain fields 3, 5 and 7 with order 7, 99, 7, 3 give 7, 3,
// 5; the unknown 99 and the repeated 7 are skipped, and 5, which the order lacks, goes last.
LoadedLayout loadCanvasItems(const CustomEntityRow& row) {
  QList<CustomField> fields;
  for (const CustomFieldRow& f : row.customFields) fields.append(CustomField::fromRow(f));

  // Among fields sharing an address name the one with the highest id wins; the block keeps
  // the order in which the names were first created. Taken by id: an embed's rows come in no
  // set order, and under concurrent writes the backend returns them in another one.
  QStringList addressOrder;
  QHash<QString, CustomField> addressByName;
  QList<CustomField> plain;
  QList<CustomField> address;
  for (const CustomField& f : fields) (addressFieldNames().contains(f.name) ? address : plain).append(f);
  std::stable_sort(address.begin(), address.end(),
                   [](const CustomField& a, const CustomField& b) { return a.id < b.id; });
  // With CEP under ids 4 and 9 and Cidade under 6, the block order is CEP, Cidade, since 4 comes
  // before 6, and CEP holds field 9.
  for (const CustomField& f : address) {
    if (!addressByName.contains(f.name)) {
      addressOrder.append(f.name);
      addressByName.insert(f.name, f);
    } else if (f.id > addressByName.value(f.name).id) {
      addressByName.insert(f.name, f);
    }
  }

  LoadedLayout out;
  QList<qint64> keys;
  QHash<qint64, CanvasItem> byKey;
  // The keys start with the address block, then stock, then plain fields; items the stored order
  // does not name are appended in this sequence.
  if (!addressOrder.isEmpty()) {
    AddressBlock block;
    for (const QString& name : addressOrder) block.fields.append(addressByName.value(name));
    keys.append(kAddressKey);
    byKey.insert(kAddressKey, block);
  }
  if (row.hasStock) {
    keys.append(kStockKey);
    byKey.insert(kStockKey, StockBlock{});
    // Read only together with the stock block; saveArguments applies the same condition when
    // writing.
    out.isService = row.isService;
  }
  for (const CustomField& f : plain) {
    // A key already taken keeps its first holder, so a repeated field id, or one equal to a
    // block's key, adds no second item.
    if (byKey.contains(f.id)) continue;
    keys.append(f.id);
    byKey.insert(f.id, f);
  }

  QSet<qint64> placed;
  for (qint64 key : row.fieldOrder) {
    if (!byKey.contains(key) || placed.contains(key)) continue;
    placed.insert(key);
    out.items.append(byKey.value(key));
  }
  for (qint64 key : keys)
    if (!placed.contains(key)) out.items.append(byKey.value(key));
  return out;
}

QString designerKindLabel(TemplateType type, EntityCategory category) {
  if (type == TemplateType::documento) return u"Documento"_s;
  switch (category) {
    case EntityCategory::contato:
      return u"Contato"_s;
    case EntityCategory::catalogo:
      return u"Item do Catálogo"_s;
    default:
      return u"Registro"_s;
  }
}

// ---------------------------------------------------------------------------------------

MyObjectsState::MyObjectsState(RecordsGateway* service, Args args, QObject* parent)
    : QObject(parent),
      m_service(service),
      m_args(std::move(args)),
      m_inputs(m_args.templateType == TemplateType::documento, [this] { emit changed(); }),
      m_canvas(m_args.templateType, [this] { emit changed(); }),
      m_tags([this] { emit changed(); }),
      m_statuses([this] { emit changed(); }) {
  // m_args is declared before the parts, so their initialisers can read it after the move. An
  // edited type is filled by a coroutine: isEditing is already true when the constructor returns,
  // but texts and canvas wait for the client type to be read.
  if (!m_args.templateRow) setupInitialFields();
  else populateFormForEdit(*m_args.templateRow);
}

bool MyObjectsState::canDelete() const { return m_editingTemplate && m_editingTemplate->isDeletable; }

std::optional<qint64> MyObjectsState::editingTypeId() const {
  // A row without an id was never stored.
  if (!m_editingTemplate || m_editingTemplate->id == 0) return std::nullopt;
  return m_editingTemplate->id;
}

EntityTemplateSave MyObjectsState::saveArguments() const {
  EntityTemplateSave s;
  s.workspaceId = m_args.workspaceId;
  s.name = m_inputs.name();
  s.description = m_inputs.description();
  s.iconName = m_inputs.iconName();
  s.templateType = m_args.templateType;
  s.hasStock = m_canvas.hasStockBlock();
  s.isService = s.hasStock && m_canvas.isService();
  if (isDocument()) {
    s.sigla = m_inputs.sigla().trimmed();
    s.entityCategory = EntityCategory::documento;
    s.documentStatuses = m_statuses.rows();
  } else {
    s.entityCategory = m_args.category;
  }
  // An edited type is written under its own id. A new type takes the id left by an earlier partial
  // save, so saving again updates that type instead of inserting a second one.
  if (m_editingTemplate) s.existingId = editingTypeId();
  else if (m_savedTypeId) s.existingId = *m_savedTypeId;
  s.layoutItems = m_canvas.fieldItems();
  s.fieldIdsToDelete = m_canvas.deletedFieldIds();
  s.tagIdsToDelete = m_tags.deletedIds();
  if (isDocument()) s.statusRenames = m_statuses.renames();
  s.tags = m_tags.list();
  s.clientKey = m_createKey;
  return s;
}

// Runs after a failed save too, so whatever was stored before the failure is known by id on the
// next attempt. Only a new type needs m_savedTypeId, as an edited one already has its row.
void MyObjectsState::keepWrittenIds(const EntityTemplateSaveProgress& progress) {
  if (!m_editingTemplate && progress.typeId) m_savedTypeId = progress.typeId;
  m_canvas.keepWrittenIds(progress.fieldIds);
  m_tags.keepWrittenIds(progress.tagIds);
}

void MyObjectsState::setBusy(bool& flag, bool value) {
  if (flag == value) return;
  flag = value;
  emit busyChanged();
}

QCoro::Task<std::optional<qint64>> MyObjectsState::recordCount() {
  if (!m_editingTemplate) co_return 0;
  if (!m_service) co_return std::nullopt;
  const qint64 typeId = editingTypeId().value_or(kUnsavedId);
  try {
    co_return co_await m_service->getInstanceCountForTemplate(typeId);
  } catch (const AppError&) {
    co_return std::nullopt;  // logged by the service
  }
}

// A field without a stored id cannot have stored values yet, so it answers false with no call. A
// missing service answers true, like a failed read.
QCoro::Task<bool> MyObjectsState::fieldHasData(qint64 fieldId) {
  if (!m_editingTemplate || isUnsavedId(fieldId)) co_return false;
  if (!m_service) co_return true;
  const qint64 typeId = editingTypeId().value_or(kUnsavedId);
  try {
    co_return co_await m_service->fieldHasData(typeId, fieldId);
  } catch (const AppError& error) {
    // Unknown is taken as holding data, the safe answer: the removal then asks first.
    qWarning().noquote() << u"Erro ao verificar dados do campo: "_s + errorText(error);
    co_return true;
  }
}

// Counts by the stored name, because a rename made here has not reached the documents yet. A
// status stored as "Em andamento" and renamed to "Fazendo" is still counted as "Em andamento".
QCoro::Task<std::optional<qint64>> MyObjectsState::documentsWithStatus(int index) {
  if (!m_editingTemplate || index < 0 || index >= m_statuses.list().size()) co_return 0;
  const std::optional<QString> stored = m_statuses.list().at(index).storedName;
  if (!stored) co_return 0;
  if (!m_service) co_return std::nullopt;
  const qint64 typeId = editingTypeId().value_or(kUnsavedId);
  try {
    co_return co_await m_service->countInstancesWithStatus(typeId, *stored);
  } catch (const AppError& error) {
    // None: the caller asks anyway, saying the documents could not be counted.
    qWarning().noquote() << u"Erro ao contar documentos do status: "_s + errorText(error);
    co_return std::nullopt;
  }
}

// The type is written first and the option renames follow, so a failed rename is reported as
// partiallySaved and not as a failed save. The busy flag is cleared before each closing signal, so
// listeners find the state idle.
QCoro::Task<void> MyObjectsState::save() {
  if (m_saving || m_deleting || !m_service) co_return;
  if (!m_inputs.nameError().isEmpty() || !m_inputs.siglaError().isEmpty()) co_return;
  QPointer<MyObjectsState> self(this);
  // Taken before the first await, as the name, the mode and the generation may all change while
  // the request runs.
  const QString savedName = m_inputs.name();
  const bool editing = isEditing();
  const int generation = m_generation;
  setBusy(m_saving, true);

  EntityTemplateSaveProgress written;
  qint64 typeId = 0;
  std::optional<QString> failure;
  try {
    const auto save = saveArguments();
    typeId = co_await m_service->saveOrUpdateEntityTemplate(save, &written);
  } catch (const EntityTemplateSaveError& error) {
    written = error.progress();
    failure = error.message();
  } catch (const AppError& error) {
    failure = errorText(error);
  }
  if (!self) co_return;
  // A reset during the save has started another new type, which must not inherit these ids.
  if (generation == m_generation) keepWrittenIds(written);
  if (failure) {
    setBusy(m_saving, false);
    emit saveFailed(*failure);
    co_return;
  }
  // Seen through: the next save is another action, whose new fields are keyed afresh.
  m_createKey = backend::newCreateKey();

  // Each field's renames run in a transaction of their own; a field that fails keeps its
  // entry (and those after it) so that saving again retries them.
  if (editing) {
    // A copy, because settling or dropping an entry changes the canvas's own renames during the
    // loop.
    const QMap<qint64, QMap<QString, QString>> pending = m_canvas.optionRenames();
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
      // A field marked for deletion needs no migrated values, so its renames are discarded.
      if (m_canvas.deletedFieldIds().contains(it.key())) {
        m_canvas.dropOptionRenames(it.key());
        continue;
      }
      std::optional<QString> renameFailure;
      try {
        const auto key = it.key();
        const auto value = it.value();
        co_await m_service->renameFieldOptions(key, value);
      } catch (const AppError& error) {
        renameFailure = errorText(error);
      }
      if (!self) co_return;
      if (renameFailure) {
        qWarning().noquote() << u"Erro na migração de opções: "_s + *renameFailure;
        setBusy(m_saving, false);
        emit partiallySaved(typeId, savedName, m_canvas.fieldName(it.key()), *renameFailure);
        co_return;
      }
      m_canvas.settleOptionRenames(it.key(), it.value());
    }
  }
  setBusy(m_saving, false);
  emit saved(typeId, savedName);
}

// The id is read before the await, since a reset may drop the edited row meanwhile, and the result
// is signalled after the busy flag is cleared.
QCoro::Task<void> MyObjectsState::deleteTemplate() {
  if (m_saving || m_deleting || !m_service || !canDelete()) co_return;
  QPointer<MyObjectsState> self(this);
  const qint64 typeId = editingTypeId().value_or(kUnsavedId);
  setBusy(m_deleting, true);
  std::optional<QString> failure;
  try {
    co_await m_service->deleteEntityTemplate(typeId);
  } catch (const AppError& error) {
    failure = error.message();
  }
  if (!self) co_return;
  setBusy(m_deleting, false);
  if (failure) emit deleteFailed(*failure);
  else emit deleted(typeId);
}

// The generation rises first so that a client field or a save still in flight is recognised as
// belonging to the old form. The statuses emptied here are filled again by setupInitialFields for
// a document, and inputsReplaced waits until texts and icon are set.
void MyObjectsState::reset() {
  ++m_generation;
  m_inputs.clearTexts();
  m_canvas.clear();
  m_tags.clear();
  m_editingTemplate.reset();
  m_savedTypeId.reset();
  m_statuses.load({});
  setupInitialFields();
  emit inputsReplaced();
  emit changed();
}

void MyObjectsState::setupInitialFields() {
  if (isDocument()) {
    m_inputs.setInitialIcon(u"article"_s);
    m_statuses.load(defaultDocumentStatuses());
    // Not awaited: the form can be used while the client type is read, and the client field joins
    // the canvas afterwards.
    fetchAndSetClientField();
    return;
  }
  switch (m_args.category) {
    case EntityCategory::contato:
      m_inputs.setInitialIcon(u"person"_s);
      break;
    case EntityCategory::catalogo:
      m_inputs.setInitialIcon(u"inventory_2"_s);
      break;
    default:
      m_inputs.setInitialIcon(u"category"_s);
  }
  CustomField name;
  name.name = u"Nome"_s;
  name.type = FieldType::texto;
  name.isRequired = true;
  name.isIdentifier = true;
  name.isLongText = false;
  m_canvas.load({name}, false);
}

QCoro::Task<void> MyObjectsState::loadClientEntityInfo() {
  if (!m_service) co_return;
  QPointer<MyObjectsState> self(this);
  std::optional<CustomEntityRow> row;
  try {
    row = co_await m_service->getTemplateBySystemCode(m_args.workspaceId, kClientSystemCode);
  } catch (const AppError& error) {
    // A background read behind the form: without it the form offers no client link.
    qWarning().noquote() << u"Erro ao ler o tipo Cliente: "_s + errorText(error);
  }
  if (!self || !row) co_return;
  m_canvas.setClientEntity(row->id, row->name.isEmpty() ? u"Cliente"_s : row->name);
}

// The generation is compared after the await because reset starts a fetch of its own; without the
// check, a document form reset during the first fetch would receive two client fields.
QCoro::Task<void> MyObjectsState::fetchAndSetClientField() {
  QPointer<MyObjectsState> self(this);
  const int generation = m_generation;
  co_await loadClientEntityInfo();
  if (!self || generation != m_generation) co_return;
  CustomField client;
  client.name = m_canvas.clientEntityName();
  client.type = FieldType::relacionamento;
  client.referencedEntityId = m_canvas.clientEntityId();
  client.referencedEntity = m_canvas.clientEntityName();
  client.selectionType = u"unica"_s;
  client.isRequired = true;
  m_canvas.addField(client);  // notifies
}

// The row is taken by value so that it outlives the caller across the await. The client type is
// read before the row is applied, so the canvas already knows the client entity when the fields
// arrive.
QCoro::Task<void> MyObjectsState::populateFormForEdit(CustomEntityRow row) {
  QPointer<MyObjectsState> self(this);
  m_editingTemplate = row;
  co_await loadClientEntityInfo();
  if (!self) co_return;
  applyRow(row);
  emit inputsReplaced();
  emit changed();
}

void MyObjectsState::applyRow(const CustomEntityRow& row) {
  m_inputs.load(row);
  if (isDocument()) m_statuses.loadStored(row.documentStatuses);
  m_tags.load(row.tags);
  const LoadedLayout layout = loadCanvasItems(row);
  m_canvas.load(layout.items, layout.isService);
}

}  // namespace brivanta::screens
