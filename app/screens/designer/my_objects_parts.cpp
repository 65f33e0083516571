/*
 * Holds the editable draft of a record type in four independent parts: texts, canvas layout, tags
 * and document statuses. List edits change the data and then call the part's notify callback,
 * while load and clear methods stay silent, so the caller decides when the view redraws after
 * them. Ids of removed stored rows collect until clear(), and rows not yet saved are recognised by
 * isUnsavedId(). After a save, keepWrittenIds() gives those rows their real ids by position, so it
 * relies on the order the save listed them in. The callback is invoked without a check and must be
 * callable.
 */
#include "screens/designer/my_objects_parts.h"

#include <algorithm>

#include "models/ids.h"
#include "screens/designer/field_kinds.h"
#include "screens/designer/my_objects_state.h"
#include "theme/designer_colors.h"
#include "widgets/reorder.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------------------
// DesignerInputs

DesignerInputs::DesignerInputs(bool isDocument, std::function<void()> notify)
    : m_isDocument(isDocument), m_notify(std::move(notify)) {}

QString DesignerInputs::nameError() const { return m_name.isEmpty() ? u"Obrigatório"_s : QString(); }

// Only documents need an acronym, and one made of blanks counts as missing; other types pass
// whatever it holds.
QString DesignerInputs::siglaError() const {
  return m_isDocument && m_sigla.trimmed().isEmpty() ? u"Obrigatório"_s : QString();
}

void DesignerInputs::setIconName(const QString& name) {
  m_iconName = name;
  m_notify();
}

void DesignerInputs::load(const CustomEntityRow& row) {
  m_name = row.name;
  // A stored type without an icon falls back to the same default a new draft starts with.
  m_iconName = row.iconName.value_or(u"category"_s);
  m_description = row.description.value_or(QString());
  m_sigla = row.sigla.value_or(QString());
}

void DesignerInputs::clearTexts() {
  m_name.clear();
  m_description.clear();
  m_sigla.clear();
}

// ---------------------------------------------------------------------------------------
// DesignerCanvas

DesignerCanvas::DesignerCanvas(TemplateType templateType, std::function<void()> notify)
    : m_templateType(templateType), m_notify(std::move(notify)) {}

void DesignerCanvas::setFieldItems(const QList<CanvasItem>& items) {
  m_fieldItems = items;
  m_notify();
}

bool DesignerCanvas::hasStockBlock() const {
  return std::any_of(m_fieldItems.cbegin(), m_fieldItems.cend(),
                     [](const CanvasItem& item) { return std::holds_alternative<StockBlock>(item); });
}

void DesignerCanvas::setIsService(bool service) {
  m_isService = service;
  m_notify();
}

// Unsaved ids are skipped because they have no stored row to delete, and repeats are dropped. It
// notifies even when nothing was added, which removeItem() relies on.
void DesignerCanvas::addDeletedFieldIds(const QList<qint64>& ids) {
  for (qint64 id : ids)
    if (!isUnsavedId(id) && !m_deletedFieldIds.contains(id)) m_deletedFieldIds.append(id);
  m_notify();
}

void DesignerCanvas::addField(const CustomField& field) {
  m_fieldItems.append(field);
  m_notify();
}

// Calling this again with a block already present only switches it between stock and service, so
// the canvas does not gain a second one here.
void DesignerCanvas::addStockBlock(bool service) {
  m_isService = service;
  if (!hasStockBlock()) m_fieldItems.append(StockBlock{});
  m_notify();
}

bool DesignerCanvas::hasAddressBlock() const {
  return std::any_of(m_fieldItems.cbegin(), m_fieldItems.cend(),
                     [](const CanvasItem& item) { return std::holds_alternative<AddressBlock>(item); });
}

bool DesignerCanvas::hasImageField() const {
  return std::any_of(m_fieldItems.cbegin(), m_fieldItems.cend(), [](const CanvasItem& item) {
    const auto* f = std::get_if<CustomField>(&item);
    return f && f->type == FieldType::imagem;
  });
}

void DesignerCanvas::addAddressBlock() {
  m_fieldItems.append(AddressBlock{newAddressFields()});
  m_notify();
}

// Does nothing, and does not notify, for a document type or when an image field is already there.
void DesignerCanvas::addImageField() {
  if (m_templateType == TemplateType::documento || hasImageField()) return;
  m_fieldItems.append(newImageField());
  m_notify();
}

// Blocks are never locked, only single fields. The client type's id is part of the test, so the
// answer follows the last setClientEntity().
bool DesignerCanvas::isSystemLocked(const CanvasItem& item) const {
  const auto* field = std::get_if<CustomField>(&item);
  return field && isSystemLockedField(*field, m_templateType, m_clientEntityId);
}

// Changes the fields in place without notifying. The std::get cannot throw, since isSystemLocked()
// is true only for an item holding a CustomField.
void DesignerCanvas::lockSystemFields() {
  for (CanvasItem& item : m_fieldItems) {
    if (!isSystemLocked(item)) continue;
    auto& field = std::get<CustomField>(item);
    field.isRequired = true;
    field.isIdentifier = true;
  }
}

bool DesignerCanvas::moveItem(int from, int to) {
  // `to` may equal the size, meaning a drop after the last item: with three items, positions 0 to
  // 3 are valid, while `from` must be 0 to 2.
  if (from < 0 || from >= m_fieldItems.size() || to < 0 || to > m_fieldItems.size()) return false;
  if (isSystemLocked(m_fieldItems.at(from))) return false;
  if (to == 0) {
    // The list cannot be empty here, because `from` has already been checked against its size. A
    // leading block gives null and does not stop the drop.
    const auto* first = std::get_if<CustomField>(&m_fieldItems.first());
    if (first && (first->isIdentifier || first->name == QLatin1String("Cliente"))) return false;
  }
  widgets::reorderList(m_fieldItems, from, to);
  m_notify();
  return true;
}

void DesignerCanvas::removeItem(int index) {
  if (index < 0 || index >= m_fieldItems.size()) return;
  // The item is taken out by value so its ids can still be read after it has left the list. An
  // address block gives up the ids of all its fields, and a stock block has none.
  const CanvasItem item = m_fieldItems.takeAt(index);
  QList<qint64> ids;
  if (const auto* field = std::get_if<CustomField>(&item)) ids << field->id;
  else if (const auto* block = std::get_if<AddressBlock>(&item))
    for (const CustomField& f : block->fields) ids << f.id;
  addDeletedFieldIds(ids);  // notifies
}

// The pointer leads into the list itself, so it must not be kept across a call that adds, removes,
// moves or reloads items. Null means a bad index or an item that is a block.
CustomField* DesignerCanvas::fieldAt(int index) {
  if (index < 0 || index >= m_fieldItems.size()) return nullptr;
  return std::get_if<CustomField>(&m_fieldItems[index]);
}

QString DesignerCanvas::fieldName(qint64 fieldId) const {
  for (const CanvasItem& item : m_fieldItems)
    if (const auto* f = std::get_if<CustomField>(&item); f && f->id == fieldId) return f->name;
  return QString::number(fieldId);
}

// Keeps each entry keyed by the text in storage, however often the option is renamed. Renaming A
// to B and then B to C finds B as a current value and leaves the single entry A to C; renaming C
// back to A removes it. Unsaved fields are ignored, as no stored text exists for them.
void DesignerCanvas::reportOptionRename(qint64 fieldId, const QString& oldText, const QString& newText) {
  if (isUnsavedId(fieldId) || oldText == newText) return;
  QMap<QString, QString>& renames = m_optionRenames[fieldId];
  QString stored = oldText;
  for (auto it = renames.cbegin(); it != renames.cend(); ++it) {
    if (it.value() == oldText) {
      stored = it.key();
      break;
    }
  }
  // Back at the stored text there is nothing left to write, so the entry goes.
  if (stored == newText) renames.remove(stored);
  else renames.insert(stored, newText);
  // Fields with no renames left are dropped from the outer map, so a field listed there has at
  // least one. `renames` refers into that map and must not be used after this.
  if (renames.isEmpty()) m_optionRenames.remove(fieldId);
}

// Compares the whole map, so a rename made while the save ran makes the two differ and keeps all
// of the field's entries pending.
void DesignerCanvas::settleOptionRenames(qint64 fieldId, const QMap<QString, QString>& written) {
  if (m_optionRenames.value(fieldId) == written) m_optionRenames.remove(fieldId);
}

void DesignerCanvas::setClientEntity(qint64 id, const QString& name) {
  m_clientEntityId = id;
  m_clientEntityName = name;
}

void DesignerCanvas::load(const QList<CanvasItem>& items, bool isService) {
  m_fieldItems = items;
  // Without a stock block the argument is ignored and the flag keeps its earlier value. Ids
  // already marked for deletion are not touched by a load.
  if (hasStockBlock()) m_isService = isService;
}

void DesignerCanvas::clear() {
  m_fieldItems.clear();
  m_deletedFieldIds.clear();
  m_isService = false;
}

void DesignerCanvas::keepWrittenIds(const QList<qint64>& fieldIds) {
  // The service walks the layout as the save's arguments list it; the canvas cannot change
  // shape while a save runs without the walk going stale, so ids are matched only to unsaved
  // rows.
  int next = 0;
  auto take = [&](CustomField& f) {
    if (next >= fieldIds.size()) return;
    // The position advances for saved fields too, which keeps the two lists in step. With canvas
    // ids 7, unsaved, 9 and written ids 7, 12, 9, only the middle field changes, to 12.
    const qint64 id = fieldIds.at(next++);
    if (isUnsavedId(f.id)) f.id = id;
  };
  for (CanvasItem& item : m_fieldItems) {
    if (auto* field = std::get_if<CustomField>(&item)) take(*field);
    else if (auto* block = std::get_if<AddressBlock>(&item))
      for (CustomField& f : block->fields) take(f);
  }
}

// ---------------------------------------------------------------------------------------
// DesignerTags

DesignerTags::DesignerTags(std::function<void()> notify) : m_notify(std::move(notify)) {}

void DesignerTags::setList(const QList<Tag>& tags) {
  m_tags = tags;
  m_notify();
}

void DesignerTags::add(const Tag& tag) {
  m_tags.append(tag);
  m_notify();
}

void DesignerTags::update(int index, const Tag& tag) {
  if (index < 0 || index >= m_tags.size()) return;
  m_tags[index] = tag;
  m_notify();
}

// An unsaved tag just disappears, while a stored one also leaves its id behind for deletion.
void DesignerTags::remove(int index) {
  if (index < 0 || index >= m_tags.size()) return;
  const Tag removed = m_tags.takeAt(index);
  if (!isUnsavedId(removed.id) && !m_deletedTagIds.contains(removed.id)) m_deletedTagIds.append(removed.id);
  m_notify();
}

void DesignerTags::clear() {
  m_tags.clear();
  m_deletedTagIds.clear();
}

void DesignerTags::keepWrittenIds(const QList<qint64>& tagIds) {
  // Pairs by index and stops at the shorter list, so surplus tags keep their unsaved ids.
  for (int i = 0; i < m_tags.size() && i < tagIds.size(); ++i)
    if (isUnsavedId(m_tags[i].id)) m_tags[i].id = tagIds.at(i);
}

// ---------------------------------------------------------------------------------------
// DesignerStatuses

DesignerStatuses::DesignerStatuses(std::function<void()> notify) : m_notify(std::move(notify)) {}

void DesignerStatuses::setList(const QList<DocumentStatus>& statuses) {
  m_statuses = statuses;
  m_notify();
}

// Without an edit index every status is compared, since an empty optional differs from any number.
// With one, that status is skipped, so a name can be saved again unchanged or with other letter
// case.
QString DesignerStatuses::nameError(const QString& name, std::optional<int> editIndex) const {
  const QString wanted = name.trimmed();
  for (int i = 0; i < m_statuses.size(); ++i)
    if (i != editIndex && m_statuses.at(i).name.compare(wanted, Qt::CaseInsensitive) == 0)
      return u"Já existe um status com esse nome."_s;
  return QString();
}

bool DesignerStatuses::saveName(const QString& name, std::optional<int> editIndex) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || !nameError(trimmed, editIndex).isEmpty()) return false;
  if (editIndex) {
    if (*editIndex < 0 || *editIndex >= m_statuses.size()) return false;
    // Only the visible name changes; storedName stays, and renames() compares the two later.
    m_statuses[*editIndex].name = trimmed;
  } else {
    // A new status has no stored name, so renaming it before the first save never shows up as a
    // rename.
    m_statuses.append({trimmed, statusColorToHex(QColor::fromRgba(theme::designer::kNotStartedStatus)), std::nullopt});
  }
  m_notify();
  return true;
}

void DesignerStatuses::setColor(int index, const std::optional<QString>& color) {
  if (index < 0 || index >= m_statuses.size()) return;
  m_statuses[index].color = color;
  m_notify();
}

void DesignerStatuses::move(int from, int to) {
  widgets::reorderList(m_statuses, from, to);
  m_notify();
}

// Ignores the request when one status is left, so removal cannot empty the list.
void DesignerStatuses::remove(int index) {
  if (m_statuses.size() <= 1 || index < 0 || index >= m_statuses.size()) return;
  m_statuses.removeAt(index);
  m_notify();
}

// Stored "Aberto" now named "Novo" gives the pair ("Aberto", "Novo"). The comparison is exact, so
// a change of letter case counts, while reordering does not.
QList<std::pair<QString, QString>> DesignerStatuses::renames() const {
  QList<std::pair<QString, QString>> out;
  for (const DocumentStatus& s : m_statuses)
    if (s.storedName && *s.storedName != s.name) out.append({*s.storedName, s.name});
  return out;
}

// The position comes from the list index, starting at 0, so a move is saved through the new
// numbering.
QList<DocumentStatusRow> DesignerStatuses::rows() const {
  QList<DocumentStatusRow> out;
  for (int i = 0; i < m_statuses.size(); ++i) out.append(DocumentStatusRow{m_statuses[i].name, i, m_statuses[i].color});
  return out;
}

void DesignerStatuses::loadStored(const QList<DocumentStatusRow>& stored) {
  // Documents hold a status by name (the defaults too, when nothing was stored).
  m_statuses = readDocumentStatuses(stored);
  // Records the loaded names as the baseline, so renames() is empty until a name is edited.
  for (DocumentStatus& status : m_statuses) status.storedName = status.name;
}

}  // namespace brivanta::screens
