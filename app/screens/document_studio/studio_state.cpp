/*
 * Runs an open document studio: fetches what a document needs, feeds it to the layout, document
 * and view parts, then saves or exports the result. During a load most reads gather in a local
 * StudioLoad, and applyLoad moves them into the parts in a fixed order. Later edits come back
 * through the layout's callback, layoutEdited, which resolves the affected fields again and emits
 * changed(). Each coroutine tests a QPointer to this after an await, because the studio can be
 * closed while a call is pending.
 */
#include "screens/document_studio/studio_state.h"

#include <QDebug>
#include <QPointer>

#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/pdf/pdf_generator_service.h"
#include "services/pdf/pdf_logo_cache_service.h"
#include "services/pdf/pdf_settings_service.h"
#include "services/pdf/studio_data_service.h"

namespace brivanta {

// The switch has no default, so a compiler can warn when a new status is not handled; until then
// it would be named "error".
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

// Nothing is read here: status stays idle until init() runs. The two callbacks capture this, which
// is sound because the parts are owned here. layoutEdited uses m_document, created after m_layout,
// so edits may be reported only once construction is done.
StudioState::StudioState(EntityInstanceRow record, QString workspace, AppServices* services, QObject* parent)
    : QObject(parent),
      m_workspaceId(std::move(workspace)),
      m_services(services),
      m_settingsService(AppServices::create<PdfSettingsService>(services)),
      m_pdfService(std::make_unique<PdfGeneratorService>()),
      m_data(AppServices::create<StudioDataService>(services)),
      m_layout(std::make_unique<StudioLayout>([this](LayoutEdit what) { layoutEdited(what); })),
      m_document(std::make_unique<StudioDocument>(std::move(record))),
      m_view(std::make_unique<StudioView>([this] { notify(); })) {}

// Defined here because the unique_ptr members hold types that the header only forward-declares.
StudioState::~StudioState() = default;

// ---- loading ---------------------------------------------------------------------------------

QCoro::Task<void> StudioState::loadRecords(QList<qint64> ids) {
  // With ids 4, 7, 9 and record 4 already loaded, only 7 and 9 are fetched; with none missing, the
  // backend is not called.
  const QList<qint64> missing = m_document->missingRecords(ids);
  if (missing.isEmpty()) co_return;
  QPointer<StudioState> self(this);
  const QList<EntityInstanceRow> rows = co_await m_data->fetchRecords(missing);
  if (!self) co_return;
  m_document->addRecords(rows);
}

QCoro::Task<void> StudioState::init() {
  QPointer<StudioState> self(this);
  status = StudioLoadStatus::loading;
  notify();
  // The failure is kept and handled after the try block, so success and failure share the liveness
  // check and the final notify().
  std::optional<AppError> failure;
  try {
    const EntityInstanceRow& instance = m_document->instance();
    if (!instance.customEntity) throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Template nulo"));
    StudioLoad load;
    // The reads run one after another. If one throws, applyLoad is skipped and the layout keeps
    // its previous settings, though records already fetched by loadRecords stay in the document.
    load.settings = co_await m_settingsService->loadSettings(instance.customEntity->id);
    if (!self) co_return;
    load.profiles = co_await m_data->loadProfiles(m_workspaceId);
    if (!self) co_return;
    load.workspaceFees = co_await m_data->loadWorkspaceFees(m_workspaceId);
    if (!self) co_return;
    load.clientTypeId = co_await m_data->clientTypeId(m_workspaceId);
    if (!self) co_return;
    // The document's references, then the client's own, then the stock items: one read each.
    // Arguments are locals: GCC 12 mishandles temporaries inside a co_await.
    const QList<qint64> ids = m_document->documentReferenceIds();
    // Each id list is computed after the previous read has reached the document, so
    // clientReferenceIds can use the records that this first read brought in.
    co_await loadRecords(ids);
    if (!self) co_return;
    const QList<qint64> clientIds = m_document->clientReferenceIds(load.clientTypeId);
    co_await loadRecords(clientIds);
    if (!self) co_return;
    const QList<qint64> stockIds = m_document->stockItemIds();
    co_await loadRecords(stockIds);
    if (!self) co_return;
    // The logo after the letterheads: the layout's stored choice decides which one. Computed
    // outside the co_await: GCC 12 mishandles a conditional's temporary inside one.
    const std::optional<CompanyProfile> letterhead =
        StudioDocument::letterheadOf(load.profiles, load.settings ? load.settings->selectedProfileId : std::nullopt);
    // Taken from the local load, because selectedProfile() would still consult the layout and
    // profiles from before applyLoad.
    const std::optional<QString> logoUrl = letterhead ? letterhead->logoUrl : std::nullopt;
    co_await PdfLogoCacheService::instance().preload(logoUrl);
    if (!self) co_return;
    applyLoad(std::move(load));
  } catch (const AppError& e) {
    failure = e;
  }
  if (!self) co_return;
  if (failure) {
    const QString message = failure->message() == QLatin1String("Template nulo")
                                ? QStringLiteral("Exception: Template nulo")
                                : failure->message();
    qWarning().noquote() << "[StudioState] Erro no init: " + message;
    errorMessage = message;
    status = StudioLoadStatus::error;
  }
  notify();
}

// Order matters: settings and profiles go in before the letterhead check, records before
// references are linked, and client fields are adopted before they are resolved. It has no
// notify() of its own; init() emits once after it.
void StudioState::applyLoad(StudioLoad load) {
  m_layout->load(std::move(load.settings));
  m_document->setWorkspaceData(std::move(load.profiles), std::move(load.workspaceFees));
  // Empty when called from init(), whose records were already added by loadRecords; a caller that
  // supplies its own StudioLoad passes them here.
  m_document->addRecords(load.records);
  m_layout->keepKnownLetterhead(m_document->profiles());
  m_document->linkReferences(load.clientTypeId);
  const auto& client = m_document->clientInstance();
  if (client && client->customEntity) {
    QSet<qint64> typeIds;
    for (const CustomFieldRow& f : client->customEntity->customFields) typeIds << f.id;
    m_layout->adoptClientFields(typeIds);
  }
  QList<qint64> related;
  for (const RelatedItemData& item : m_document->relatedItems()) related << item.field.id;
  m_layout->trackRelatedFields(related);
  resolveFields();
  m_document->resolveClientFields(m_layout->settings());
  status = StudioLoadStatus::ready;
  // Clears the message left by an earlier failed load.
  errorMessage.reset();
}

// ---- across the parts --------------------------------------------------------------------------

void StudioState::resolveFields() {
  // Must come before the refill, which takes the date fields that this call resolves.
  m_document->resolveFields(m_layout->settings());
  m_layout->refillHeaderDates(m_document->dateFields());
}

// A label edit touches both the document's and the client's fields, so it resolves both; a plain
// layout edit needs only the notification. A letterhead edit emits changed() at once and again
// when the logo preload ends.
void StudioState::layoutEdited(LayoutEdit what) {
  switch (what) {
    case LayoutEdit::layout:
      break;
    case LayoutEdit::fields:
      resolveFields();
      break;
    case LayoutEdit::labels:
      resolveFields();
      m_document->resolveClientFields(m_layout->settings());
      break;
    case LayoutEdit::clientFields:
      m_document->resolveClientFields(m_layout->settings());
      break;
    case LayoutEdit::letterhead:
      startLogoPreload();
      break;
  }
  notify();
}

std::optional<CompanyProfile> StudioState::selectedProfile() const {
  return m_document->letterhead(m_layout->settings().selectedProfileId);
}

QList<pdf::RelatedItemForPdf> StudioState::relatedItemsForPdf() const {
  return m_document->relatedItemsForPdf(m_layout->relatedSelections());
}

pdf::DocumentInput StudioState::documentInput() const {
  const StudioDocument& d = *m_document;
  QList<CustomFieldRow> clientFields;
  for (const ResolvedField& f : d.clientResolvedFields()) clientFields << f.field;
  const std::optional<qint64> clientFieldId =
      d.clientLinkField() ? std::optional<qint64>(d.clientLinkField()->id) : std::nullopt;
  // The values are positional, so their order must follow the members of pdf::DocumentInput.
  return pdf::DocumentInput{d.clientInstance(),   clientFieldId, selectedProfile(),    d.instance(),
                            relatedItemsForPdf(), clientFields,  m_layout->settings(), d.workspaceFees()};
}

std::optional<QString> StudioState::logoUrlOfSelectedProfile() const {
  const auto profile = selectedProfile();
  return profile ? profile->logoUrl : std::nullopt;
}

void StudioState::startLogoPreload() {
  QPointer<StudioState> self(this);
  // The lambda captures nothing on purpose: parameters are kept in the coroutine frame, while
  // captures would die with the temporary lambda at the first suspension.
  [](QPointer<StudioState> self, std::optional<QString> url) -> QCoro::Task<void> {
    co_await PdfLogoCacheService::instance().preload(url);
    if (self) self->notify();  // the canvas's hash now sees the logo
  }(self, logoUrlOfSelectedProfile());
}

// ---- saving and exporting ------------------------------------------------------------------------

QCoro::Task<void> StudioState::saveSettings() {
  if (!m_layout->isDirty()) co_return;
  QPointer<StudioState> self(this);
  isSaving = true;
  notify();
  // This snapshot is both what is sent and what markSaved receives, so an edit made during the
  // await is not taken for saved.
  const PdfSettingsRow saved = m_layout->settings();
  std::optional<AppError> failure;
  try {
    const std::optional<CustomEntityRow>& type = m_document->instance().customEntity;
    if (!type)
      throw AppError(AppError::Kind::InvalidInput, QStringLiteral("O documento não traz o seu tipo de registro."));
    const qint64 typeId = type->id;
    co_await m_settingsService->saveSettings(typeId, saved);
  } catch (const AppError& e) {
    failure = e;
  }
  if (!self) co_return;
  // The flag is reset and announced before the failure is rethrown, so views leave the saving
  // state either way.
  isSaving = false;
  if (!failure) m_layout->markSaved(saved);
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
    // Built after the preload, so it includes edits made during that wait; later edits do not
    // alter these local copies.
    const pdf::DocumentInput in = documentInput();
    m_pdfService->setKnownRecords(m_document->loadedRecords());
    const std::optional<QList<LayoutPage>> pages = m_view->layoutPages();
    const QByteArray bytes = co_await m_pdfService->generateDocumentPdf(
        in.client, in.clientFieldId, in.profile, in.document, pages, in.relatedItems, in.clientFields, in.settings,
        m_services, in.workspaceFees);
    if (!self) co_return QString();
    const std::optional<EntityInstanceRow> client = m_document->clientInstance();
    const EntityInstanceRow document = m_document->instance();
    path = co_await m_pdfService->saveAndOpen(bytes, client, document, m_documentsDir);
  } catch (const AppError& e) {
    failure = e;
  }
  // An empty path tells the caller that the studio was closed during the export.
  if (!self) co_return QString();
  isExporting = false;
  notify();
  if (failure) throw *failure;
  co_return path;
}

}  // namespace brivanta
