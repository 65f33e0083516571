/*
 * Holds the studio's data in three parts: the editable print settings, the document with the
 * records it refers to, and the view's selection, zoom and overflow marks. Setters on the settings
 * end in edited(), which marks them unsaved and reports the kind of change; the view calls its own
 * notifier. The document side works in stages: collect referenced ids, add the records that are
 * missing, link the client and the related items, then resolve fields into display text. Linking
 * and resolving read only records already in the value cache, so they have to run after
 * addRecords().
 */
#include "screens/document_studio/studio_parts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace brivanta {

namespace {

const QString kClientSystemCode = QStringLiteral("CLIENTE_PADRAO");

// Accepts a whole decimal number with optional spaces around it: " 12 " gives 12, while "12a" and
// an empty text give none.
std::optional<qint64> readId(const QString& text) {
  bool ok = false;
  const qint64 id = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

// ---- StudioLayout ------------------------------------------------------------------------------

StudioLayout::StudioLayout(std::function<void(LayoutEdit)> edited) : m_edited(std::move(edited)) {
  m_settings.sections.clear();  // the load puts the stored or the default sections in
}

// The flag is set before the callback, so a listener already sees the settings as unsaved.
void StudioLayout::edited(LayoutEdit what) {
  m_dirty = true;
  m_edited(what);
}

// Replaces the settings as a whole, with the defaults when nothing is stored. Loading is not an
// edit, so neither the unsaved flag nor the callback is touched.
void StudioLayout::load(std::optional<PdfSettingsRow> stored) { m_settings = stored.value_or(PdfSettingsRow()); }

// Makes sure the selected profile is one of the given ones, falling back to the one marked default
// and then to the first. An empty list leaves the selection alone. This is an adjustment, not an
// edit, so nothing is reported.
void StudioLayout::keepKnownLetterhead(const QList<CompanyProfile>& profiles) {
  if (profiles.isEmpty()) return;
  const bool known = m_settings.selectedProfileId &&
                     std::any_of(profiles.cbegin(), profiles.cend(),
                                 [&](const CompanyProfile& p) { return p.id == *m_settings.selectedProfileId; });
  if (known) return;
  const auto def = std::find_if(profiles.cbegin(), profiles.cend(), [](const auto& p) { return p.isDefault; });
  m_settings.selectedProfileId = def != profiles.cend() ? def->id : profiles.first().id;
}

// Keeps the chosen fields if at least one belongs to the client's type; otherwise chooses all of
// that type's fields. With type fields {10, 11}, a choice of {3, 4} becomes {10, 11}, but {3, 10}
// stays as it is. An empty choice shares nothing with the type, so it is filled too.
void StudioLayout::adoptClientFields(const QSet<qint64>& typeFieldIds) {
  if (!m_settings.visibleClientFieldIds.intersects(typeFieldIds)) m_settings.visibleClientFieldIds = typeFieldIds;
}

// Rebuilds the working selections from the settings, whose keys are the field ids as text. A field
// with no stored choice gets an empty list. It has to follow load() to pick up the stored choices.
void StudioLayout::trackRelatedFields(const QList<qint64>& relationFieldIds) {
  m_relatedSelections.clear();
  for (qint64 id : relationFieldIds)
    m_relatedSelections.insert(id, m_settings.relatedFieldSelections.value(QString::number(id)));
}

// Fills in only when no date is chosen, with the first three in the given order;
// toggleHeaderDateField() keeps to the same limit of three.
void StudioLayout::refillHeaderDates(const QList<CustomFieldRow>& dateFields) {
  if (!m_settings.headerDateFieldIds.isEmpty()) return;
  for (int i = 0; i < dateFields.size() && i < 3; ++i) m_settings.headerDateFieldIds << dateFields[i].id;
}

// Compares with what was written: if the settings were edited while the save was running, they
// differ and stay marked as unsaved.
void StudioLayout::markSaved(const PdfSettingsRow& saved) {
  if (m_settings == saved) m_dirty = false;
}

// Applies a change to one field's config, starting from a default config when the field has none.
// It reports nothing itself; the callers follow it with edited() and their own kind of change.
void StudioLayout::setFieldConfig(qint64 fieldId, const std::function<FieldConfig(const FieldConfig&)>& change) {
  PdfSettingsRow next = m_settings;
  FieldConfig current = next.fieldConfigs.value(fieldId, FieldConfig{fieldId, true, std::nullopt, true});
  next.fieldConfigs.insert(fieldId, change(current));
  m_settings = next;
}

// The target counts gaps in the list before the section is taken out, so a move down loses one
// position. From A B C D, source 0 and target 3 insert at 2 and give B C A D; source 3 and target
// 1 give A D B C. A source out of range changes nothing.
void StudioLayout::reorderSections(int source, int target) {
  QList<SectionConfig> list = m_settings.orderedSections();
  if (source < 0 || source >= list.size()) return;
  const SectionConfig moved = list.takeAt(source);
  const int at = std::clamp(target > source ? target - 1 : target, 0, int(list.size()));
  list.insert(at, moved);
  // Renumbered from 0 so that the stored order values match the new positions, without gaps or
  // ties.
  for (int i = 0; i < list.size(); ++i) list[i].order = i;
  PdfSettingsRow next = m_settings;
  next.sections = list;
  m_settings = next;
  edited(LayoutEdit::layout);
}

void StudioLayout::toggleFieldVisibility(qint64 fieldId) {
  setFieldConfig(fieldId, [](const FieldConfig& c) {
    FieldConfig n = c;
    n.visible = !c.visible;
    return n;
  });
  edited(LayoutEdit::fields);
}

void StudioLayout::setFieldCustomLabel(qint64 fieldId, const std::optional<QString>& label) {
  // A label that is blank after trimming is passed on as no label, so spaces alone do not count as
  // one.
  const QString trimmed = label.value_or(QString()).trimmed();
  setFieldConfig(fieldId, [&](const FieldConfig& c) {
    return trimmed.isEmpty() ? c.withLabel(std::nullopt, true) : c.withLabel(trimmed);
  });
  edited(LayoutEdit::labels);
}

void StudioLayout::setFieldShowQuantity(qint64 fieldId, bool show) {
  setFieldConfig(fieldId, [show](const FieldConfig& c) {
    FieldConfig n = c;
    n.showQuantity = show;
    return n;
  });
  edited(LayoutEdit::layout);
}

void StudioLayout::toggleClientFieldVisibility(qint64 fieldId) {
  PdfSettingsRow next = m_settings;
  // remove() tells whether the id was in the set, so one call both tests for it and takes it out.
  if (!next.visibleClientFieldIds.remove(fieldId)) next.visibleClientFieldIds.insert(fieldId);
  m_settings = next;
  edited(LayoutEdit::clientFields);
}

void StudioLayout::toggleHeaderDateField(qint64 fieldId) {
  PdfSettingsRow next = m_settings;
  // Removing works at any count, adding only below three: with 1, 2, 3 chosen, toggling 2 leaves
  // 1, 3, while toggling 4 leaves the list unchanged.
  if (!next.headerDateFieldIds.removeOne(fieldId) && next.headerDateFieldIds.size() < 3)
    next.headerDateFieldIds << fieldId;
  m_settings = next;
  edited(LayoutEdit::layout);
}

void StudioLayout::updateTotals(const TotalsConfig& totals) {
  PdfSettingsRow next = m_settings;
  next.totals = totals;
  m_settings = next;
  edited(LayoutEdit::layout);
}

// Updates the working selection and its copy in the settings together, since trackRelatedFields()
// rebuilds the first from the second. Selecting a field twice keeps one entry.
void StudioLayout::toggleRelatedField(qint64 relationFieldId, qint64 subFieldId, bool selected) {
  QList<qint64>& chosen = m_relatedSelections[relationFieldId];
  if (selected && !chosen.contains(subFieldId)) chosen << subFieldId;
  if (!selected) chosen.removeAll(subFieldId);
  PdfSettingsRow next = m_settings;
  next.relatedFieldSelections.insert(QString::number(relationFieldId), chosen);
  m_settings = next;
  edited(LayoutEdit::layout);
}

void StudioLayout::setSelectedProfile(const QString& profileId) {
  PdfSettingsRow next = m_settings;
  next.selectedProfileId = profileId;
  m_settings = next;
  edited(LayoutEdit::letterhead);
}

void StudioLayout::setPaperSize(StudioPaperSize size) {
  m_settings.paperSize = size;
  edited(LayoutEdit::layout);
}

void StudioLayout::setOrientation(StudioOrientation orientation) {
  m_settings.orientation = orientation;
  edited(LayoutEdit::layout);
}

// A side passed as none keeps its margin, and the sides given are reported as a single edit.
void StudioLayout::setMargin(std::optional<double> top, std::optional<double> bottom, std::optional<double> left,
                             std::optional<double> right) {
  if (top) m_settings.marginTop = *top;
  if (bottom) m_settings.marginBottom = *bottom;
  if (left) m_settings.marginLeft = *left;
  if (right) m_settings.marginRight = *right;
  edited(LayoutEdit::layout);
}

void StudioLayout::setContentSpacing(double spacing) {
  m_settings.contentSpacing = spacing;
  edited(LayoutEdit::layout);
}

void StudioLayout::setFontScale(double scale) {
  // Out-of-range values are pulled to the nearest limit: 2.0 becomes 1.3.
  m_settings.fontScale = std::clamp(scale, 0.7, 1.3);
  edited(LayoutEdit::layout);
}

void StudioLayout::setLogoSize(double size) {
  m_settings.logoSize = std::clamp(size, 32.0, 160.0);
  edited(LayoutEdit::layout);
}

void StudioLayout::toggleSectionVisibility(const QString& sectionId) {
  // The flag is flipped in a copy and stored only when the section is found, so an unknown id
  // changes and reports nothing.
  PdfSettingsRow next = m_settings;
  for (SectionConfig& s : next.sections) {
    if (s.sectionId != sectionId) continue;
    s.visible = !s.visible;
    m_settings = next;
    edited(LayoutEdit::layout);
    return;
  }
}

void StudioLayout::setNotesText(const QString& text) {
  m_settings.notesText = text;
  edited(LayoutEdit::layout);
}

void StudioLayout::setSignatureFields(const QList<SignatureField>& fields) {
  m_settings.signatureFields = fields;
  edited(LayoutEdit::layout);
}

void StudioLayout::setSignaturesOnAllPages(bool onAll) {
  m_settings.signaturesOnAllPages = onAll;
  edited(LayoutEdit::layout);
}

// ---- StudioDocument ----------------------------------------------------------------------------

QList<qint64> StudioDocument::referencedIds(const CustomFieldRow& field, const QString& stored) {
  // A single field holds one plain id. A multiple field holds a JSON array such as [3, "5"] or a
  // comma list such as 3,5, and both give 3 and 5. Pieces that are not ids are left out, and order
  // and duplicates are kept.
  QList<qint64> ids;
  if (!field.isMultiple()) {
    if (const auto id = readId(stored)) ids << *id;
    return ids;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) {
    // A JSON value other than an array (a bare number, a text) names nothing.
    QJsonParseError wrapped;
    // Wrapping in brackets tells one bare JSON value from a list: "7" parses to one element and
    // names nothing, while "3,5" parses to two and goes on to the split.
    const QJsonDocument single = QJsonDocument::fromJson("[" + stored.toUtf8() + "]", &wrapped);
    if (wrapped.error == QJsonParseError::NoError && single.array().size() == 1) return ids;
    for (const QString& piece : stored.split(QLatin1Char(',')))
      if (const auto id = readId(piece)) ids << *id;
    return ids;
  }
  for (const QJsonValue& v : doc.array()) {
    // isDouble() is true for whole numbers too; toInteger() keeps large ids exact, which a
    // conversion through double would not. Text elements go through readId() as they are.
    const QString text = v.isDouble() ? QString::number(v.toInteger()) : v.toString();
    if (const auto id = readId(text)) ids << *id;
  }
  return ids;
}

void StudioDocument::setWorkspaceData(QList<CompanyProfile> profiles, QList<WorkspaceFee> fees) {
  m_profiles = std::move(profiles);
  m_workspaceFees = std::move(fees);
}

// Returns the ids still to be loaded, each once and in the order first met, so callers may pass
// lists with repeats.
QList<qint64> StudioDocument::missingRecords(const QList<qint64>& ids) const {
  QList<qint64> missing;
  for (qint64 id : ids)
    if (!m_values.isCached(id) && !missing.contains(id)) missing << id;
  return missing;
}

void StudioDocument::addRecords(const QList<EntityInstanceRow>& records) {
  for (const EntityInstanceRow& record : records) {
    // The record cached first wins; skipping repeats also keeps each id from entering the load
    // order twice here.
    if (m_values.isCached(record.id)) continue;
    m_values.cacheRecord(record);
    m_loadOrder << record.id;
  }
}

QList<EntityInstanceRow> StudioDocument::loadedRecords() const {
  QList<EntityInstanceRow> known;
  for (qint64 id : m_loadOrder)
    if (const EntityInstanceRow* r = m_values.cachedRecord(id)) known << *r;
  return known;
}

// Pairs each filled relation field of the document with the ids it names, leaving out stockable
// relations. The id list can be empty when the stored text holds no readable id, so callers check
// it before taking the first.
QList<std::pair<CustomFieldRow, QList<qint64>>> StudioDocument::documentReferences() const {
  QList<std::pair<CustomFieldRow, QList<qint64>>> out;
  if (!m_instance.customEntity) return out;
  const QSet<qint64> stockable = pdf::DocumentValues::stockableIds(m_instance);
  for (const CustomFieldRow& f : m_instance.customEntity->customFields) {
    if (f.type != FieldType::relacionamento || stockable.contains(f.id)) continue;
    const QString stored = m_values.valueForField(m_instance, f, true);
    if (stored.isEmpty()) continue;
    out.append({f, referencedIds(f, stored)});
  }
  return out;
}

QList<qint64> StudioDocument::documentReferenceIds() const {
  QList<qint64> ids;
  for (const auto& ref : documentReferences()) ids << ref.second;
  return ids;
}

// Takes the first single-record relation whose record is cached and fits the client type. The type
// may match through the record's template, its own type, the field's target or the system code.
// With no client type given, the first cached single relation is taken.
std::optional<std::pair<CustomFieldRow, qint64>> StudioDocument::findClient(std::optional<qint64> clientTypeId) const {
  for (const auto& [field, ids] : documentReferences()) {
    if (ids.isEmpty() || field.isMultiple()) continue;
    const EntityInstanceRow* first = m_values.cachedRecord(ids.first());
    if (!first) continue;
    const auto& type = first->customEntity;
    if (!clientTypeId || (first->templateId && *first->templateId == *clientTypeId) ||
        (type && type->id == *clientTypeId) || field.referencedEntityId == clientTypeId ||
        (type && type->systemCode == kClientSystemCode))
      return std::pair{field, first->id};
  }
  return std::nullopt;
}

QList<qint64> StudioDocument::clientReferenceIds(std::optional<qint64> clientTypeId) const {
  QList<qint64> ids;
  const auto client = findClient(clientTypeId);
  if (!client) return ids;
  // The dereference relies on findClient() returning only ids it has just found in the cache.
  const EntityInstanceRow& record = *m_values.cachedRecord(client->second);
  if (!record.customEntity) return ids;
  const QSet<qint64> stockable = pdf::DocumentValues::stockableIds(record);
  for (const CustomFieldRow& f : record.customEntity->customFields) {
    if (f.type != FieldType::relacionamento || f.isMultiple() || stockable.contains(f.id)) continue;
    if (const auto id = readId(m_values.valueForField(record, f, true))) ids << *id;
  }
  return ids;
}

// Lists the records behind the stock items; items without a record are passed over. Repeats stay
// in, and missingRecords() drops them.
QList<qint64> StudioDocument::stockItemIds() const {
  QList<qint64> ids;
  for (const StockableRelationshipValue& v : m_instance.stockableRelationshipValues)
    for (const RelatedItemWithValue& item : v.items)
      if (item.instanceId) ids << *item.instanceId;
  return ids;
}

// Rebuilds the links from scratch, so it can run again after more records arrive. The client's
// field is kept out of the related items, which would otherwise hold it a second time.
void StudioDocument::linkReferences(std::optional<qint64> clientTypeId) {
  m_relatedItems.clear();
  m_clientInstance.reset();
  m_clientLinkField.reset();
  if (const auto client = findClient(clientTypeId)) {
    m_clientLinkField = client->first;
    m_clientInstance = *m_values.cachedRecord(client->second);
  }
  for (const auto& [field, ids] : documentReferences()) {
    if (ids.isEmpty() || (m_clientLinkField && m_clientLinkField->id == field.id)) continue;
    const EntityInstanceRow* first = m_values.cachedRecord(ids.first());
    if (!first || !first->customEntity) continue;
    // Only the first record is kept here, to stand for the field; relatedItemsForPdf() reads the
    // full list of ids again.
    m_relatedItems << RelatedItemData{field, *first, first->customEntity->customFields};
  }
}

// An empty value stays empty, so an unanswered yes/no field does not show as "Não". A filled one
// shows "Sim" for "true" in any letter case and "Não" for anything else.
QString StudioDocument::formatValue(const EntityInstanceRow& record, const CustomFieldRow& field) const {
  const QString raw = m_values.valueForField(record, field, true);
  if (raw.isEmpty()) return QString();
  if (field.type == FieldType::booleano)
    return raw.toLower() == QLatin1String("true") ? QStringLiteral("Sim") : QStringLiteral("Não");
  return m_values.fieldDisplay(record, field);
}

void StudioDocument::resolveFields(const PdfSettingsRow& settings) {
  if (!m_instance.customEntity) return;
  // In the type's order, as the page shows them (the backend returns them in none in
  // particular); fields the order leaves out follow by id.
  const CustomEntityRow& type = *m_instance.customEntity;
  QList<CustomFieldRow> fields = type.customFields;
  std::stable_sort(fields.begin(), fields.end(), [&type](const CustomFieldRow& a, const CustomFieldRow& b) {
    const qsizetype ia = type.fieldOrder.indexOf(a.id), ib = type.fieldOrder.indexOf(b.id);
    // When only one of the two is in the order, that one comes first. With the order 7, 3, the
    // fields 1, 3, 5, 7 come out as 7, 3, 1, 5.
    if ((ia < 0) != (ib < 0)) return ia >= 0;
    return ia >= 0 ? ia < ib : a.id < b.id;
  });
  m_dateFields.clear();
  for (const CustomFieldRow& f : fields)
    if (f.type == FieldType::data) m_dateFields << f;
  m_resolvedFields.clear();
  for (const CustomFieldRow& f : fields)
    m_resolvedFields << ResolvedField{f, formatValue(m_instance, f), m_values.valueForField(m_instance, f, true),
                                      settings.fieldLabel(f.id, f.name)};
}

void StudioDocument::resolveClientFields(const PdfSettingsRow& settings) {
  if (!m_clientInstance || !m_clientInstance->customEntity) return;
  QList<CustomFieldRow> chosen;
  for (const CustomFieldRow& f : m_clientInstance->customEntity->customFields)
    if (settings.visibleClientFieldIds.contains(f.id)) chosen << f;
  // The identifier field leads and the others keep their order: phone, identifier, city becomes
  // identifier, phone, city. It is copied before the erase, which invalidates the iterator.
  const auto identifier = std::find_if(chosen.begin(), chosen.end(), [](const auto& f) { return f.isIdentifier; });
  if (identifier != chosen.end() && identifier != chosen.begin()) {
    const CustomFieldRow moved = *identifier;
    chosen.erase(identifier);
    chosen.prepend(moved);
  }
  m_clientResolvedFields.clear();
  for (const CustomFieldRow& f : chosen)
    m_clientResolvedFields << ResolvedField{f, formatValue(*m_clientInstance, f),
                                            m_values.valueForField(*m_clientInstance, f, true),
                                            settings.fieldLabel(f.id, f.name)};
}

// Falls back to the first profile when the id is missing or unknown, so the result is none only
// for an empty list.
std::optional<CompanyProfile> StudioDocument::letterheadOf(const QList<CompanyProfile>& profiles,
                                                           const std::optional<QString>& profileId) {
  if (profiles.isEmpty()) return std::nullopt;
  for (const CompanyProfile& p : profiles)
    if (profileId && p.id == *profileId) return p;
  return profiles.first();
}

std::optional<CompanyProfile> StudioDocument::letterhead(const std::optional<QString>& profileId) const {
  return letterheadOf(m_profiles, profileId);
}

// Gives one entry per cached record that has at least one chosen field, so a field naming three
// records can yield three entries. Fields with nothing chosen are passed over.
QList<pdf::RelatedItemForPdf> StudioDocument::relatedItemsForPdf(const QMap<qint64, QList<qint64>>& selections) const {
  QList<pdf::RelatedItemForPdf> out;
  for (const RelatedItemData& item : m_relatedItems) {
    const QList<qint64> chosen = selections.value(item.field.id);
    if (chosen.isEmpty()) continue;
    // Every record the field's own value names, in its order (not only the first).
    for (qint64 id : referencedIds(item.field, m_values.valueForField(m_instance, item.field, true))) {
      const EntityInstanceRow* record = m_values.cachedRecord(id);
      if (!record || !record->customEntity) continue;
      QList<CustomFieldRow> fields;
      // Walking the record's own type puts the fields in that type's order rather than the order
      // they were picked, and drops chosen ids the type does not have.
      for (const CustomFieldRow& f : record->customEntity->customFields)
        if (chosen.contains(f.id)) fields << f;
      if (fields.isEmpty()) continue;
      out << pdf::RelatedItemForPdf{
          item.field.id, item.field.name.toUpper() + QStringLiteral(": ") + displayName(*record), *record, fields};
    }
  }
  return out;
}

// ---- StudioView --------------------------------------------------------------------------------

void StudioView::selectBlock(const QString& sectionId, std::optional<qint64> fieldId) {
  // Selecting the selected block again clears the selection. Section and field must both match, so
  // going from a field to its whole section moves the selection instead.
  if (m_selectedSectionId == sectionId && m_selectedFieldId == fieldId) {
    m_selectedSectionId.reset();
    m_selectedFieldId.reset();
  } else {
    m_selectedSectionId = sectionId;
    m_selectedFieldId = fieldId;
  }
  m_notify();
}

void StudioView::setZoom(double factor) {
  m_zoom = std::clamp(factor, 0.3, 1.5);
  m_notify();
}

void StudioView::setOverflowFlags(const QSet<QString>& sections, const QSet<qint64>& fields) {
  // Equal sets return without a notification, so a layout pass that finds the same overflow sets
  // off no further updates.
  if (sections == m_overflowSectionIds && fields == m_overflowFieldIds) return;
  m_overflowSectionIds = sections;
  m_overflowFieldIds = fields;
  m_notify();
}

}  // namespace brivanta
