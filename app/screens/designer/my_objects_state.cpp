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
  if (!addressOrder.isEmpty()) {
    AddressBlock block;
    for (const QString& name : addressOrder) block.fields.append(addressByName.value(name));
    keys.append(kAddressKey);
    byKey.insert(kAddressKey, block);
  }
  if (row.hasStock) {
    keys.append(kStockKey);
    byKey.insert(kStockKey, StockBlock{});
    out.isService = row.isService;
  }
  for (const CustomField& f : plain) {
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
    : QObject(parent), m_service(service), m_args(std::move(args)) {
  if (!m_args.templateRow) setupInitialFields();
  else populateFormForEdit(*m_args.templateRow);
}

QString MyObjectsState::nameError() const { return m_name.isEmpty() ? u"Obrigatório"_s : QString(); }

QString MyObjectsState::siglaError() const {
  return isDocument() && m_sigla.trimmed().isEmpty() ? u"Obrigatório"_s : QString();
}

void MyObjectsState::setIconName(const QString& name) {
  m_iconName = name;
  emit changed();
}

void MyObjectsState::setFieldItems(const QList<CanvasItem>& items) {
  m_fieldItems = items;
  emit changed();
}

bool MyObjectsState::hasStockBlock() const {
  return std::any_of(m_fieldItems.cbegin(), m_fieldItems.cend(),
                     [](const CanvasItem& item) { return std::holds_alternative<StockBlock>(item); });
}

void MyObjectsState::setIsService(bool service) {
  m_isService = service;
  emit changed();
}

void MyObjectsState::addDeletedFieldIds(const QList<qint64>& ids) {
  for (qint64 id : ids)
    if (!isUnsavedId(id) && !m_deletedFieldIds.contains(id)) m_deletedFieldIds.append(id);
  emit changed();
}

void MyObjectsState::setTags(const QList<Tag>& tags) {
  m_tags = tags;
  emit changed();
}

void MyObjectsState::addTag(const Tag& tag) {
  m_tags.append(tag);
  emit changed();
}

void MyObjectsState::updateTag(int index, const Tag& tag) {
  if (index < 0 || index >= m_tags.size()) return;
  m_tags[index] = tag;
  emit changed();
}

void MyObjectsState::removeTag(int index) {
  if (index < 0 || index >= m_tags.size()) return;
  const Tag removed = m_tags.takeAt(index);
  if (!isUnsavedId(removed.id) && !m_deletedTagIds.contains(removed.id)) m_deletedTagIds.append(removed.id);
  emit changed();
}

void MyObjectsState::addField(const CustomField& field) {
  m_fieldItems.append(field);
  emit changed();
}

void MyObjectsState::addStockBlock(bool service) {
  m_isService = service;
  if (!hasStockBlock()) m_fieldItems.append(StockBlock{});
  emit changed();
}

bool MyObjectsState::hasAddressBlock() const {
  return std::any_of(m_fieldItems.cbegin(), m_fieldItems.cend(),
                     [](const CanvasItem& item) { return std::holds_alternative<AddressBlock>(item); });
}

bool MyObjectsState::hasImageField() const {
  return std::any_of(m_fieldItems.cbegin(), m_fieldItems.cend(), [](const CanvasItem& item) {
    const auto* f = std::get_if<CustomField>(&item);
    return f && f->type == FieldType::imagem;
  });
}

void MyObjectsState::addAddressBlock() {
  m_fieldItems.append(AddressBlock{newAddressFields()});
  emit changed();
}

void MyObjectsState::addImageField() {
  if (isDocument() || hasImageField()) return;
  m_fieldItems.append(newImageField());
  emit changed();
}

bool MyObjectsState::isSystemLocked(const CanvasItem& item) const {
  const auto* field = std::get_if<CustomField>(&item);
  return field && isSystemLockedField(*field, m_args.templateType, m_clientEntityId);
}

void MyObjectsState::lockSystemFields() {
  for (CanvasItem& item : m_fieldItems) {
    if (!isSystemLocked(item)) continue;
    auto& field = std::get<CustomField>(item);
    field.isRequired = true;
    field.isIdentifier = true;
  }
}

bool MyObjectsState::moveItem(int from, int to) {
  if (from < 0 || from >= m_fieldItems.size() || to < 0 || to > m_fieldItems.size()) return false;
  if (isSystemLocked(m_fieldItems.at(from))) return false;
  if (to == 0) {
    const auto* first = std::get_if<CustomField>(&m_fieldItems.first());
    if (first && (first->isIdentifier || first->name == QLatin1String("Cliente"))) return false;
  }
  widgets::reorderList(m_fieldItems, from, to);
  emit changed();
  return true;
}

void MyObjectsState::removeItem(int index) {
  if (index < 0 || index >= m_fieldItems.size()) return;
  const CanvasItem item = m_fieldItems.takeAt(index);
  QList<qint64> ids;
  if (const auto* field = std::get_if<CustomField>(&item)) ids << field->id;
  else if (const auto* block = std::get_if<AddressBlock>(&item))
    for (const CustomField& f : block->fields) ids << f.id;
  addDeletedFieldIds(ids);  // emits changed
}

CustomField* MyObjectsState::fieldAt(int index) {
  if (index < 0 || index >= m_fieldItems.size()) return nullptr;
  return std::get_if<CustomField>(&m_fieldItems[index]);
}

QString MyObjectsState::statusNameError(const QString& name, std::optional<int> editIndex) const {
  const QString wanted = name.trimmed();
  for (int i = 0; i < m_documentStatuses.size(); ++i)
    if (i != editIndex && m_documentStatuses.at(i).name.compare(wanted, Qt::CaseInsensitive) == 0)
      return u"Já existe um status com esse nome."_s;
  return QString();
}

bool MyObjectsState::saveStatusName(const QString& name, std::optional<int> editIndex) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || !statusNameError(trimmed, editIndex).isEmpty()) return false;
  if (editIndex) {
    if (*editIndex < 0 || *editIndex >= m_documentStatuses.size()) return false;
    m_documentStatuses[*editIndex].name = trimmed;
  } else {
    m_documentStatuses.append(
        {trimmed, statusColorToHex(QColor::fromRgba(theme::designer::kNotStartedStatus)), std::nullopt});
  }
  emit changed();
  return true;
}

void MyObjectsState::setStatusColor(int index, const std::optional<QString>& color) {
  if (index < 0 || index >= m_documentStatuses.size()) return;
  m_documentStatuses[index].color = color;
  emit changed();
}

void MyObjectsState::moveStatus(int from, int to) {
  widgets::reorderList(m_documentStatuses, from, to);
  emit changed();
}

void MyObjectsState::removeStatus(int index) {
  if (m_documentStatuses.size() <= 1 || index < 0 || index >= m_documentStatuses.size()) return;
  m_documentStatuses.removeAt(index);
  emit changed();
}

QList<std::pair<QString, QString>> MyObjectsState::statusRenames() const {
  QList<std::pair<QString, QString>> out;
  for (const DocumentStatus& s : m_documentStatuses)
    if (s.storedName && *s.storedName != s.name) out.append({*s.storedName, s.name});
  return out;
}

void MyObjectsState::setDocumentStatuses(const QList<DocumentStatus>& statuses) {
  m_documentStatuses = statuses;
  emit changed();
}

void MyObjectsState::reportOptionRename(qint64 fieldId, const QString& oldText, const QString& newText) {
  if (isUnsavedId(fieldId) || oldText == newText) return;
  QMap<QString, QString>& renames = m_optionRenames[fieldId];
  QString stored = oldText;
  for (auto it = renames.cbegin(); it != renames.cend(); ++it) {
    if (it.value() == oldText) {
      stored = it.key();
      break;
    }
  }
  if (stored == newText) renames.remove(stored);
  else renames.insert(stored, newText);
  if (renames.isEmpty()) m_optionRenames.remove(fieldId);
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
  s.name = m_name;
  s.description = m_description;
  s.iconName = m_iconName;
  s.templateType = m_args.templateType;
  s.hasStock = hasStockBlock();
  s.isService = s.hasStock && m_isService;
  if (isDocument()) {
    s.sigla = m_sigla.trimmed();
    s.entityCategory = EntityCategory::documento;
    QList<DocumentStatusRow> statuses;
    for (int i = 0; i < m_documentStatuses.size(); ++i)
      statuses.append(DocumentStatusRow{m_documentStatuses[i].name, i, m_documentStatuses[i].color});
    s.documentStatuses = statuses;
  } else {
    s.entityCategory = m_args.category;
  }
  if (m_editingTemplate) s.existingId = editingTypeId();
  else if (m_savedTypeId) s.existingId = *m_savedTypeId;
  s.layoutItems = m_fieldItems;
  s.fieldIdsToDelete = m_deletedFieldIds;
  s.tagIdsToDelete = m_deletedTagIds;
  if (isDocument()) s.statusRenames = statusRenames();
  s.tags = m_tags;
  return s;
}

void MyObjectsState::keepWrittenIds(const EntityTemplateSaveProgress& progress) {
  if (!m_editingTemplate && progress.typeId) m_savedTypeId = progress.typeId;
  // The service walks the layout as saveArguments lists it; the canvas cannot change shape
  // while a save runs without the walk going stale, so ids are matched only to unsaved rows.
  int next = 0;
  auto take = [&](CustomField& f) {
    if (next >= progress.fieldIds.size()) return;
    const qint64 id = progress.fieldIds.at(next++);
    if (isUnsavedId(f.id)) f.id = id;
  };
  for (CanvasItem& item : m_fieldItems) {
    if (auto* field = std::get_if<CustomField>(&item)) take(*field);
    else if (auto* block = std::get_if<AddressBlock>(&item))
      for (CustomField& f : block->fields) take(f);
  }
  for (int i = 0; i < m_tags.size() && i < progress.tagIds.size(); ++i)
    if (isUnsavedId(m_tags[i].id)) m_tags[i].id = progress.tagIds.at(i);
}

QString MyObjectsState::fieldName(qint64 fieldId) const {
  for (const CanvasItem& item : m_fieldItems)
    if (const auto* f = std::get_if<CustomField>(&item); f && f->id == fieldId) return f->name;
  return QString::number(fieldId);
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

QCoro::Task<std::optional<qint64>> MyObjectsState::documentsWithStatus(int index) {
  if (!m_editingTemplate || index < 0 || index >= m_documentStatuses.size()) co_return 0;
  const std::optional<QString> stored = m_documentStatuses.at(index).storedName;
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

QCoro::Task<void> MyObjectsState::save() {
  if (m_saving || m_deleting || !m_service) co_return;
  if (!nameError().isEmpty() || !siglaError().isEmpty()) co_return;
  QPointer<MyObjectsState> self(this);
  const QString savedName = m_name;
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
  if (generation == m_generation) keepWrittenIds(written);
  if (failure) {
    setBusy(m_saving, false);
    emit saveFailed(*failure);
    co_return;
  }

  // Each field's renames run in a transaction of their own; a field that fails keeps its
  // entry (and those after it) so that saving again retries them.
  if (editing) {
    const QMap<qint64, QMap<QString, QString>> pending = m_optionRenames;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
      if (m_deletedFieldIds.contains(it.key())) {
        m_optionRenames.remove(it.key());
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
        emit partiallySaved(typeId, savedName, fieldName(it.key()), *renameFailure);
        co_return;
      }
      if (m_optionRenames.value(it.key()) == it.value()) m_optionRenames.remove(it.key());
    }
  }
  setBusy(m_saving, false);
  emit saved(typeId, savedName);
}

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
  } catch (const AppError& error) {
    failure = errorText(error);
  }
  if (!self) co_return;
  setBusy(m_deleting, false);
  if (failure) emit deleteFailed(*failure);
  else emit deleted(typeId);
}

void MyObjectsState::reset() {
  ++m_generation;
  m_name.clear();
  m_description.clear();
  m_sigla.clear();
  m_fieldItems.clear();
  m_tags.clear();
  m_deletedFieldIds.clear();
  m_deletedTagIds.clear();
  m_editingTemplate.reset();
  m_savedTypeId.reset();
  m_isService = false;
  m_documentStatuses.clear();
  setupInitialFields();
  emit inputsReplaced();
  emit changed();
}

void MyObjectsState::setupInitialFields() {
  if (isDocument()) {
    m_iconName = u"article"_s;
    m_documentStatuses = defaultDocumentStatuses();
    fetchAndSetClientField();
    return;
  }
  switch (m_args.category) {
    case EntityCategory::contato:
      m_iconName = u"person"_s;
      break;
    case EntityCategory::catalogo:
      m_iconName = u"inventory_2"_s;
      break;
    default:
      m_iconName = u"category"_s;
  }
  CustomField name;
  name.name = u"Nome"_s;
  name.type = FieldType::texto;
  name.isRequired = true;
  name.isIdentifier = true;
  name.isLongText = false;
  m_fieldItems.append(name);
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
  m_clientEntityId = row->id;
  m_clientEntityName = row->name.isEmpty() ? u"Cliente"_s : row->name;
}

QCoro::Task<void> MyObjectsState::fetchAndSetClientField() {
  QPointer<MyObjectsState> self(this);
  const int generation = m_generation;
  co_await loadClientEntityInfo();
  if (!self || generation != m_generation) co_return;
  CustomField client;
  client.name = m_clientEntityName;
  client.type = FieldType::relacionamento;
  client.referencedEntityId = m_clientEntityId;
  client.referencedEntity = m_clientEntityName;
  client.selectionType = u"unica"_s;
  client.isRequired = true;
  m_fieldItems.append(client);
  emit changed();
}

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
  m_name = row.name;
  m_iconName = row.iconName.value_or(u"category"_s);
  m_description = row.description.value_or(QString());
  m_sigla = row.sigla.value_or(QString());
  if (isDocument()) {
    // Documents hold a status by name (the defaults too, when nothing was stored).
    m_documentStatuses = readDocumentStatuses(row.documentStatuses);
    for (DocumentStatus& status : m_documentStatuses) status.storedName = status.name;
  }
  m_tags = row.tags;
  const LoadedLayout layout = loadCanvasItems(row);
  m_fieldItems = layout.items;
  if (hasStockBlock()) m_isService = layout.isService;
}

}  // namespace brivanta::screens
