#include "screens/document_studio/studio_state.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/pdf/pdf_generator_service.h"
#include "services/pdf/pdf_logo_cache_service.h"
#include "services/pdf/pdf_settings_service.h"
#include "services/pdf/studio_data_service.h"

namespace brivanta {

namespace {

const QString kClientSystemCode = QStringLiteral("CLIENTE_PADRAO");

std::optional<qint64> readId(const QString& text) {
  bool ok = false;
  const qint64 id = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

QString loadStatusName(StudioLoadStatus status) {
  switch (status) {
    case StudioLoadStatus::idle:
      return QStringLiteral("idle");
    case StudioLoadStatus::loading:
      return QStringLiteral("loading");
    case StudioLoadStatus::ready:
      return QStringLiteral("ready");
    case StudioLoadStatus::error:
      break;
  }
  return QStringLiteral("error");
}

StudioState::StudioState(EntityInstanceRow record, QString workspace, AppServices* services, QObject* parent)
    : QObject(parent),
      instance(std::move(record)),
      workspaceId(std::move(workspace)),
      m_services(services),
      m_settingsService(AppServices::create<PdfSettingsService>(services)),
      m_pdfService(std::make_unique<PdfGeneratorService>()),
      m_data(AppServices::create<StudioDataService>(services)) {
  settings.sections.clear();  // the load puts the stored or the default sections in
}

StudioState::~StudioState() = default;

// ---- loading ---------------------------------------------------------------------------------

QList<qint64> StudioState::referencedIds(const CustomFieldRow& field, const QString& stored) {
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
    const QJsonDocument single = QJsonDocument::fromJson("[" + stored.toUtf8() + "]", &wrapped);
    if (wrapped.error == QJsonParseError::NoError && single.array().size() == 1) return ids;
    for (const QString& piece : stored.split(QLatin1Char(',')))
      if (const auto id = readId(piece)) ids << *id;
    return ids;
  }
  for (const QJsonValue& v : doc.array()) {
    const QString text = v.isDouble() ? QString::number(v.toInteger()) : v.toString();
    if (const auto id = readId(text)) ids << *id;
  }
  return ids;
}

QList<std::pair<CustomFieldRow, QList<qint64>>> StudioState::documentReferences() const {
  QList<std::pair<CustomFieldRow, QList<qint64>>> out;
  if (!instance.customEntity) return out;
  const QSet<qint64> stockable = pdf::DocumentValues::stockableIds(instance);
  for (const CustomFieldRow& f : instance.customEntity->customFields) {
    if (f.type != FieldType::relacionamento || stockable.contains(f.id)) continue;
    const QString stored = m_values.valueForField(instance, f, true);
    if (stored.isEmpty()) continue;
    out.append({f, referencedIds(f, stored)});
  }
  return out;
}

std::optional<std::pair<CustomFieldRow, qint64>> StudioState::findClient(std::optional<qint64> clientTypeId) const {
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

QList<qint64> StudioState::clientReferences(const EntityInstanceRow& client) const {
  QList<qint64> ids;
  if (!client.customEntity) return ids;
  const QSet<qint64> stockable = pdf::DocumentValues::stockableIds(client);
  for (const CustomFieldRow& f : client.customEntity->customFields) {
    if (f.type != FieldType::relacionamento || f.isMultiple() || stockable.contains(f.id)) continue;
    if (const auto id = readId(m_values.valueForField(client, f, true))) ids << *id;
  }
  return ids;
}

QList<qint64> StudioState::stockItemIds() const {
  QList<qint64> ids;
  for (const StockableRelationshipValue& v : instance.stockableRelationshipValues)
    for (const RelatedItemWithValue& item : v.items)
      if (item.instanceId) ids << *item.instanceId;
  return ids;
}

QCoro::Task<void> StudioState::loadRecords(QList<qint64> ids, QString what) {
  QList<qint64> missing;
  for (qint64 id : ids)
    if (!m_values.isCached(id) && !missing.contains(id)) missing << id;
  if (missing.isEmpty()) co_return;
  QPointer<StudioState> self(this);
  QList<EntityInstanceRow> rows;
  try {
    rows = co_await m_data->fetchRecords(missing);
  } catch (const AppError& e) {
    QStringList names;
    for (qint64 id : missing) names << QString::number(id);
    qWarning().noquote() << QStringLiteral("[StudioState] Erro ao carregar %1 %2: %3")
                                .arg(what, names.join(QStringLiteral(", ")), errorText(e));
  }
  if (!self) co_return;
  for (const EntityInstanceRow& row : rows) {
    m_values.cacheRecord(row);
    m_loadOrder << row.id;
  }
}

QCoro::Task<void> StudioState::init() {
  QPointer<StudioState> self(this);
  status = StudioLoadStatus::loading;
  notify();
  try {
    if (!instance.customEntity) throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Template nulo"));
    StudioLoad load;
    load.settings = co_await m_settingsService->loadSettings(instance.customEntity->id);
    if (!self) co_return;
    try {
      load.profiles = co_await m_data->loadProfiles(workspaceId);
    } catch (const AppError& e) {
      // Optional for the document: it is laid out without the members' names.
      qWarning().noquote() << "[StudioState] Erro ao carregar perfis: " + errorText(e);
    }
    if (!self) co_return;
    try {
      load.workspaceFees = co_await m_data->loadWorkspaceFees(workspaceId);
    } catch (const AppError& e) {
      // Optional for the document: it is laid out without the workspace's fee names.
      qWarning().noquote() << "[StudioState] Erro ao carregar workspace_fees: " + errorText(e);
    }
    if (!self) co_return;
    try {
      load.clientTypeId = co_await m_data->clientTypeId(workspaceId);
    } catch (const AppError& e) {
      // Optional for the document: it is laid out without the client's own fields.
      qWarning().noquote() << "[StudioState] Erro ao buscar CLIENTE_PADRAO: " + errorText(e);
    }
    if (!self) co_return;
    // The document's references, then the client's own, then the stock items: one read each.
    // Arguments are locals: GCC 12 mishandles temporaries inside a co_await.
    QList<qint64> ids;
    for (const auto& ref : documentReferences()) ids << ref.second;
    const QString documentWhat = QStringLiteral("instância");
    co_await loadRecords(ids, documentWhat);
    if (!self) co_return;
    if (const auto client = findClient(load.clientTypeId)) {
      const QList<qint64> clientIds = clientReferences(*m_values.cachedRecord(client->second));
      const QString clientWhat = QStringLiteral("sub-relacionamento do cliente");
      co_await loadRecords(clientIds, clientWhat);
    }
    if (!self) co_return;
    const QList<qint64> stockIds = stockItemIds();
    const QString stockWhat = QStringLiteral("item de estoque");
    co_await loadRecords(stockIds, stockWhat);
    if (!self) co_return;
    // The logo after the letterheads: the layout's stored choice decides which one.
    profiles = load.profiles;
    if (load.settings) settings = *load.settings;
    else settings = PdfSettingsRow();
    // Computed outside the co_await: GCC 12 mishandles a conditional's temporary inside one.
    const std::optional<QString> logoUrl = logoUrlOfSelectedProfile();
    co_await PdfLogoCacheService::instance().preload(logoUrl);
    if (!self) co_return;
    applyLoad(std::move(load));
  } catch (const AppError& e) {
    const QString message =
        e.message() == QLatin1String("Template nulo") ? QStringLiteral("Exception: Template nulo") : e.message();
    qWarning().noquote() << "[StudioState] Erro no init: " + message;
    errorMessage = message;
    status = StudioLoadStatus::error;
  } catch (const AppError& e) {
    qWarning().noquote() << "[StudioState] Erro no init: " + errorText(e);
    errorMessage = errorText(e);
    status = StudioLoadStatus::error;
  }
  if (self) notify();
}

void StudioState::applyLoad(StudioLoad load) {
  settings = load.settings.value_or(PdfSettingsRow());
  profiles = std::move(load.profiles);
  workspaceFees = std::move(load.workspaceFees);
  for (const EntityInstanceRow& record : std::as_const(load.records)) {
    if (m_values.isCached(record.id)) continue;
    m_values.cacheRecord(record);
    m_loadOrder << record.id;
  }
  // A stored letterhead that still exists stays; otherwise the default (or the first) one.
  if (!profiles.isEmpty()) {
    const bool known = settings.selectedProfileId &&
                       std::any_of(profiles.cbegin(), profiles.cend(),
                                   [&](const CompanyProfile& p) { return p.id == *settings.selectedProfileId; });
    if (!known) {
      const auto def = std::find_if(profiles.cbegin(), profiles.cend(), [](const auto& p) { return p.isDefault; });
      settings.selectedProfileId = def != profiles.cend() ? def->id : profiles.first().id;
    }
  }

  relatedItems.clear();
  relatedSelections.clear();
  clientInstance.reset();
  clientLinkField.reset();
  const auto client = findClient(load.clientTypeId);
  if (client) {
    clientLinkField = client->first;
    clientInstance = *m_values.cachedRecord(client->second);
    if (clientInstance->customEntity) {
      QSet<qint64> typeIds;
      for (const CustomFieldRow& f : clientInstance->customEntity->customFields) typeIds << f.id;
      if (!settings.visibleClientFieldIds.intersects(typeIds)) settings.visibleClientFieldIds = typeIds;
    }
  }
  for (const auto& [field, ids] : documentReferences()) {
    if (ids.isEmpty() || (clientLinkField && clientLinkField->id == field.id)) continue;
    const EntityInstanceRow* first = m_values.cachedRecord(ids.first());
    if (!first || !first->customEntity) continue;
    relatedItems << RelatedItemData{field, *first, first->customEntity->customFields};
    relatedSelections.insert(field.id, settings.relatedFieldSelections.value(QString::number(field.id)));
  }
  resolveAllValues();
  resolveClientFields();
  status = StudioLoadStatus::ready;
  errorMessage.reset();
}

// ---- values ------------------------------------------------------------------------------------

QString StudioState::formatValue(const EntityInstanceRow& record, const CustomFieldRow& field) const {
  const QString raw = m_values.valueForField(record, field, true);
  if (raw.isEmpty()) return QString();
  if (field.type == FieldType::booleano)
    return raw.toLower() == QLatin1String("true") ? QStringLiteral("Sim") : QStringLiteral("Não");
  return m_values.fieldDisplay(record, field);
}

void StudioState::resolveAllValues() {
  if (!instance.customEntity) return;
  // In the type's order, as the page shows them (the backend returns them in none in
  // particular); fields the order leaves out follow by id.
  const CustomEntityRow& type = *instance.customEntity;
  QList<CustomFieldRow> fields = type.customFields;
  std::stable_sort(fields.begin(), fields.end(), [&type](const CustomFieldRow& a, const CustomFieldRow& b) {
    const qsizetype ia = type.fieldOrder.indexOf(a.id), ib = type.fieldOrder.indexOf(b.id);
    if ((ia < 0) != (ib < 0)) return ia >= 0;
    return ia >= 0 ? ia < ib : a.id < b.id;
  });
  dateFields.clear();
  for (const CustomFieldRow& f : fields)
    if (f.type == FieldType::data) dateFields << f;
  // An emptied list refills: the document header always shows its dates.
  if (settings.headerDateFieldIds.isEmpty())
    for (int i = 0; i < dateFields.size() && i < 3; ++i) settings.headerDateFieldIds << dateFields[i].id;
  resolvedFields.clear();
  for (const CustomFieldRow& f : fields)
    resolvedFields << ResolvedField{f, formatValue(instance, f), m_values.valueForField(instance, f, true),
                                    settings.fieldLabel(f.id, f.name)};
}

void StudioState::resolveClientFields() {
  if (!clientInstance || !clientInstance->customEntity) return;
  QList<CustomFieldRow> chosen;
  for (const CustomFieldRow& f : clientInstance->customEntity->customFields)
    if (settings.visibleClientFieldIds.contains(f.id)) chosen << f;
  const auto identifier = std::find_if(chosen.begin(), chosen.end(), [](const auto& f) { return f.isIdentifier; });
  if (identifier != chosen.end() && identifier != chosen.begin()) {
    const CustomFieldRow moved = *identifier;
    chosen.erase(identifier);
    chosen.prepend(moved);
  }
  clientResolvedFields.clear();
  for (const CustomFieldRow& f : chosen)
    clientResolvedFields << ResolvedField{f, formatValue(*clientInstance, f),
                                          m_values.valueForField(*clientInstance, f, true),
                                          settings.fieldLabel(f.id, f.name)};
}

std::optional<CompanyProfile> StudioState::selectedProfile() const {
  if (profiles.isEmpty()) return std::nullopt;
  for (const CompanyProfile& p : profiles)
    if (settings.selectedProfileId && p.id == *settings.selectedProfileId) return p;
  return profiles.first();
}

QList<pdf::RelatedItemForPdf> StudioState::relatedItemsForPdf() const {
  QList<pdf::RelatedItemForPdf> out;
  for (const RelatedItemData& item : relatedItems) {
    const QList<qint64> chosen = relatedSelections.value(item.field.id);
    if (chosen.isEmpty()) continue;
    // Every record the field's own value names, in its order (not only the first).
    for (qint64 id : referencedIds(item.field, m_values.valueForField(instance, item.field, true))) {
      const EntityInstanceRow* record = m_values.cachedRecord(id);
      if (!record || !record->customEntity) continue;
      QList<CustomFieldRow> fields;
      for (const CustomFieldRow& f : record->customEntity->customFields)
        if (chosen.contains(f.id)) fields << f;
      if (fields.isEmpty()) continue;
      out << pdf::RelatedItemForPdf{
          item.field.id, item.field.name.toUpper() + QStringLiteral(": ") + getDisplayName(*record), *record, fields};
    }
  }
  return out;
}

pdf::DocumentInput StudioState::documentInput() const {
  QList<CustomFieldRow> clientFields;
  for (const ResolvedField& f : clientResolvedFields) clientFields << f.field;
  return pdf::DocumentInput{clientInstance,
                            clientLinkField ? std::optional<qint64>(clientLinkField->id) : std::nullopt,
                            selectedProfile(),
                            instance,
                            relatedItemsForPdf(),
                            clientFields,
                            settings,
                            workspaceFees};
}

// ---- editing -----------------------------------------------------------------------------------

void StudioState::markDirty() {
  isDirty = true;
  notify();
}

void StudioState::setFieldConfig(qint64 fieldId, const std::function<FieldConfig(const FieldConfig&)>& change) {
  PdfSettingsRow next = settings;
  FieldConfig current = next.fieldConfigs.value(fieldId, FieldConfig{fieldId, true, std::nullopt, true});
  next.fieldConfigs.insert(fieldId, change(current));
  settings = next;
}

void StudioState::reorderSections(int source, int target) {
  QList<SectionConfig> list = settings.orderedSections();
  if (source < 0 || source >= list.size()) return;
  const SectionConfig moved = list.takeAt(source);
  const int at = std::clamp(target > source ? target - 1 : target, 0, int(list.size()));
  list.insert(at, moved);
  for (int i = 0; i < list.size(); ++i) list[i].order = i;
  PdfSettingsRow next = settings;
  next.sections = list;
  settings = next;
  markDirty();
}

void StudioState::toggleFieldVisibility(qint64 fieldId) {
  setFieldConfig(fieldId, [](const FieldConfig& c) {
    FieldConfig n = c;
    n.visible = !c.visible;
    return n;
  });
  resolveAllValues();
  markDirty();
}

void StudioState::setFieldCustomLabel(qint64 fieldId, const std::optional<QString>& label) {
  const QString trimmed = label.value_or(QString()).trimmed();
  setFieldConfig(fieldId, [&](const FieldConfig& c) {
    return trimmed.isEmpty() ? c.withLabel(std::nullopt, true) : c.withLabel(trimmed);
  });
  resolveAllValues();
  resolveClientFields();
  markDirty();
}

void StudioState::setFieldShowQuantity(qint64 fieldId, bool show) {
  setFieldConfig(fieldId, [show](const FieldConfig& c) {
    FieldConfig n = c;
    n.showQuantity = show;
    return n;
  });
  markDirty();
}

void StudioState::toggleClientFieldVisibility(qint64 fieldId) {
  PdfSettingsRow next = settings;
  if (!next.visibleClientFieldIds.remove(fieldId)) next.visibleClientFieldIds.insert(fieldId);
  settings = next;
  resolveClientFields();
  markDirty();
}

void StudioState::toggleHeaderDateField(qint64 fieldId) {
  PdfSettingsRow next = settings;
  if (!next.headerDateFieldIds.removeOne(fieldId) && next.headerDateFieldIds.size() < 3)
    next.headerDateFieldIds << fieldId;
  settings = next;
  markDirty();
}

void StudioState::updateTotals(const TotalsConfig& totals) {
  PdfSettingsRow next = settings;
  next.totals = totals;
  settings = next;
  markDirty();
}

void StudioState::toggleRelatedField(qint64 relationFieldId, qint64 subFieldId, bool selected) {
  QList<qint64>& chosen = relatedSelections[relationFieldId];
  if (selected && !chosen.contains(subFieldId)) chosen << subFieldId;
  if (!selected) chosen.removeAll(subFieldId);
  PdfSettingsRow next = settings;
  next.relatedFieldSelections.insert(QString::number(relationFieldId), chosen);
  settings = next;
  markDirty();
}

std::optional<QString> StudioState::logoUrlOfSelectedProfile() const {
  const auto profile = selectedProfile();
  return profile ? profile->logoUrl : std::nullopt;
}

void StudioState::startLogoPreload() {
  QPointer<StudioState> self(this);
  [](QPointer<StudioState> self, std::optional<QString> url) -> QCoro::Task<void> {
    co_await PdfLogoCacheService::instance().preload(url);
    if (self) self->notify();  // the canvas's hash now sees the logo
  }(self, logoUrlOfSelectedProfile());
}

void StudioState::setSelectedProfile(const QString& profileId) {
  PdfSettingsRow next = settings;
  next.selectedProfileId = profileId;
  settings = next;
  startLogoPreload();
  markDirty();
}

void StudioState::setPaperSize(StudioPaperSize size) {
  settings.paperSize = size;
  markDirty();
}

void StudioState::setOrientation(StudioOrientation orientation) {
  settings.orientation = orientation;
  markDirty();
}

void StudioState::setMargin(std::optional<double> top, std::optional<double> bottom, std::optional<double> left,
                            std::optional<double> right) {
  if (top) settings.marginTop = *top;
  if (bottom) settings.marginBottom = *bottom;
  if (left) settings.marginLeft = *left;
  if (right) settings.marginRight = *right;
  markDirty();
}

void StudioState::setContentSpacing(double spacing) {
  settings.contentSpacing = spacing;
  markDirty();
}

void StudioState::setFontScale(double scale) {
  settings.fontScale = std::clamp(scale, 0.7, 1.3);
  markDirty();
}

void StudioState::setLogoSize(double size) {
  settings.logoSize = std::clamp(size, 32.0, 160.0);
  markDirty();
}

void StudioState::toggleSectionVisibility(const QString& sectionId) {
  PdfSettingsRow next = settings;
  for (SectionConfig& s : next.sections) {
    if (s.sectionId != sectionId) continue;
    s.visible = !s.visible;
    settings = next;
    markDirty();
    return;
  }
}

void StudioState::setNotesText(const QString& text) {
  settings.notesText = text;
  markDirty();
}

void StudioState::setSignatureFields(const QList<SignatureField>& fields) {
  settings.signatureFields = fields;
  markDirty();
}

void StudioState::setSignaturesOnAllPages(bool onAll) {
  settings.signaturesOnAllPages = onAll;
  markDirty();
}

void StudioState::selectBlock(const QString& sectionId, std::optional<qint64> fieldId) {
  if (selectedSectionId == sectionId && selectedFieldId == fieldId) {
    selectedSectionId.reset();
    selectedFieldId.reset();
  } else {
    selectedSectionId = sectionId;
    selectedFieldId = fieldId;
  }
  notify();
}

void StudioState::setZoom(double factor) {
  zoom = std::clamp(factor, 0.3, 1.5);
  notify();
}

void StudioState::setOverflowFlags(const QSet<QString>& sections, const QSet<qint64>& fields) {
  if (sections == overflowSectionIds && fields == overflowFieldIds) return;
  overflowSectionIds = sections;
  overflowFieldIds = fields;
  notify();
}

// ---- saving and exporting ------------------------------------------------------------------------

QCoro::Task<void> StudioState::saveSettings() {
  if (!isDirty) co_return;
  QPointer<StudioState> self(this);
  isSaving = true;
  notify();
  const PdfSettingsRow saved = settings;
  std::optional<AppError> failure;
  try {
    if (!instance.customEntity)
      throw AppError(AppError::Kind::InvalidInput, QStringLiteral("O documento não traz o seu tipo de registro."));
    co_await m_settingsService->saveSettings(instance.customEntity->id, saved);
  } catch (const AppError& e) {
    failure = e;
  }
  if (!self) co_return;
  isSaving = false;
  if (!failure && settings == saved) isDirty = false;
  notify();
  if (failure) throw *failure;
}

QCoro::Task<QString> StudioState::exportPdf() {
  QPointer<StudioState> self(this);
  isExporting = true;
  notify();
  std::optional<AppError> failure;
  QString path;
  try {
    const std::optional<QString> logoUrl = logoUrlOfSelectedProfile();
    co_await PdfLogoCacheService::instance().preload(logoUrl);
    if (!self) co_return QString();
    const pdf::DocumentInput in = documentInput();
    QList<EntityInstanceRow> known;
    for (qint64 id : std::as_const(m_loadOrder))
      if (const EntityInstanceRow* r = m_values.cachedRecord(id)) known << *r;
    m_pdfService->setKnownRecords(known);
    const QByteArray bytes = co_await m_pdfService->generateDocumentPdf(
        in.client, in.clientFieldId, in.profile, in.document, layoutPages, in.relatedItems, in.clientFields,
        in.settings, m_services, in.workspaceFees);
    if (!self) co_return QString();
    path = co_await m_pdfService->saveAndOpen(bytes, clientInstance, instance, m_documentsDir);
  } catch (const AppError& e) {
    failure = e;
  } catch (const AppError& e) {
    failure = AppError(AppError::Kind::InvalidInput, errorText(e));
  }
  if (!self) co_return QString();
  isExporting = false;
  notify();
  if (failure) throw *failure;
  co_return path;
}

}  // namespace brivanta
