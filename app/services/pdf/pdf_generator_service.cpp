/*
 * Gathers the records a document refers to and draws the document into PDF bytes held in memory.
 * An export first fills m_values from what the caller holds, then fetches the ids still absent,
 * and only then draws, because drawing reads m_values and never fetches. The reads are coroutines
 * during which the service may be destroyed, so a lifetime guard is checked before members are
 * used again. Drawing itself runs without suspension and can be used alone, as the sample document
 * does.
 */
#include "services/pdf/pdf_generator_service.h"

#include <QBuffer>
#include <QDebug>
#include <QJsonArray>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <supabase/client.h>

#include "models/record_label.h"
#include "services/backend/app_error.h"
#include "services/pdf/pdf_file_output.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_logo_cache_service.h"
#include "services/pdf/studio_data_service.h"
#include "services/records/records_gateway.h"
#include "services/records/records_gateway_shapes.h"

namespace brivanta {

const QString PdfGeneratorService::kRecordSelect = record_shapes::kRecordWithTypeAndFields;

namespace {

QPageSize::PageSizeId pageSizeId(StudioPaperSize size) {
  switch (size) {
    case StudioPaperSize::a3:
      return QPageSize::A3;
    case StudioPaperSize::letter:
      return QPageSize::Letter;
    case StudioPaperSize::a4:
      break;
  }
  return QPageSize::A4;
}

// Keeps the first occurrence of each id that m_values does not hold yet. With 9 already cached,
// [7, 9, 7] becomes [7].
QList<qint64> unique(const QList<qint64>& ids, const pdf::DocumentValues& values) {
  QList<qint64> out;
  for (qint64 id : ids)
    if (!values.isCached(id) && !out.contains(id)) out << id;
  return out;
}

}  // namespace

QCoro::Task<QByteArray> PdfGeneratorService::generateDocumentPdf(
    std::optional<EntityInstanceRow> client, std::optional<qint64> clientFieldId,
    std::optional<CompanyProfile> profile, EntityInstanceRow document, std::optional<QList<LayoutPage>> pages,
    QList<pdf::RelatedItemForPdf> relatedItems, QList<CustomFieldRow> clientFields, PdfSettingsRow settings,
    supabase::Client* backend, QList<WorkspaceFee> workspaceFees) {
  // Checked before any state changes, so records given through setKnownRecords are still there for
  // the next call after this error.
  if (!document.customEntity)
    throw AppError(AppError::Kind::InvalidInput,
                   QStringLiteral("O documento não traz o seu tipo de registro; reabra-o e tente de novo."));
  m_backend = backend;
  m_queries = 0;
  m_values.clear();
  // The cache is filled before any id is collected, because unique() leaves out what is cached and
  // so decides what gets fetched.
  for (const EntityInstanceRow& record : std::as_const(m_known)) m_values.cacheRecord(record);
  m_known.clear();
  for (const pdf::RelatedItemForPdf& item : std::as_const(relatedItems)) m_values.cacheRecord(item.instance);
  pdf::registerDocumentFonts();

  const ServiceGuard alive(m_lifetime);
  co_await cacheAllRelatedInstances(document);
  alive.check();
  if (client) {
    // Runs after the document's own references, so records both of them name are not requested
    // twice.
    co_await cacheClientSubRelations(*client);
    alive.check();
  }

  // The moves wait until the reads are over, since those work on references to document and
  // client. The values follow the member order of DocumentInput, and preview keeps its default of
  // false.
  pdf::DocumentInput input{std::move(client),   clientFieldId,           std::move(profile),
                           std::move(document), std::move(relatedItems), std::move(clientFields),
                           std::move(settings), std::move(workspaceFees)};
  co_return writePdf(input, pages);
}

QCoro::Task<void> PdfGeneratorService::fetchInto(QList<qint64> ids) {
  const ServiceGuard alive(m_lifetime);
  StudioDataService data(m_backend);
  std::optional<AppError> failure;
  QList<EntityInstanceRow> records;
  try {
    records = co_await data.fetchRecords(ids);
  } catch (const AppError& e) {
    // The error is held back so that the requests made are still counted below. No row is cached
    // in that case, as records is assigned only when the whole read succeeds.
    failure = e;
  }
  // Must come before m_values and m_queries are touched, as the service may have gone during the
  // read.
  alive.check();
  for (const EntityInstanceRow& record : std::as_const(records)) m_values.cacheRecord(record);
  m_queries += data.queryCount();
  if (failure) throw *failure;
}

QCoro::Task<void> PdfGeneratorService::cacheAllRelatedInstances(const EntityInstanceRow& document) {
  QList<qint64> ids = m_values.referencedIds(document, true);
  // Item lines name their records in instanceId, apart from the ids referencedIds returns; a line
  // without one has nothing to fetch.
  for (const StockableRelationshipValue& v : document.stockableRelationshipValues)
    for (const RelatedItemWithValue& item : v.items)
      if (item.instanceId) ids << *item.instanceId;
  ids = unique(ids, m_values);
  if (ids.isEmpty() || !m_backend) co_return;
  const ServiceGuard alive(m_lifetime);
  bool batched = true;
  try {
    co_await fetchInto(ids);
  } catch (const std::exception& e) {
    // A destroyed service cannot fall back to single reads, so the exception goes on to the caller
    // before any member is used.
    if (alive.gone()) throw;
    qWarning().noquote() << "[PdfGeneratorService] Leitura em lote falhou, lendo um a um: " << e.what();
    // C++ forbids co_await inside a catch block, so the handler only sets this flag and the single
    // reads run after it.
    batched = false;
  }
  if (batched) co_return;
  for (qint64 id : unique(ids, m_values)) {
    // Stands outside the try so that a destroyed service ends the loop here; the catch below would
    // swallow a std::exception and carry on.
    alive.check();
    try {
      // Counted before the await, so a read that fails is included.
      ++m_queries;
      RecordsGateway gateway(m_backend);
      const std::optional<EntityInstanceRow> row = co_await gateway.recordWithTypeAndFields(id);
      alive.check();
      if (row) m_values.cacheRecord(*row);
    } catch (const std::exception&) {
      // Not fetched: printed as "#" and its id. Each record is read alone here only after the
      // batch failed, so that one unreadable reference does not stop the whole document.
    }
  }
}

QCoro::Task<void> PdfGeneratorService::cacheClientSubRelations(const EntityInstanceRow& client) {
  const QList<qint64> ids = unique(m_values.referencedIds(client, false), m_values);
  if (ids.isEmpty() || !m_backend) co_return;
  try {
    // One batch with no single reads after it, so a failure leaves all these ids unresolved. The
    // catch also takes the error of a destroyed service, which is why the caller checks its own
    // guard right after.
    co_await fetchInto(ids);
  } catch (const std::exception&) {
    // The client's relationships then print as "#" and their id.
  }
}

// Needs m_values filled beforehand, because the layout keeps a reference to it and looks records
// up while measuring and painting.
QByteArray PdfGeneratorService::writePdf(const pdf::DocumentInput& input,
                                         const std::optional<QList<LayoutPage>>& givenPages, int* pageCount) const {
  pdf::registerDocumentFonts();
  const PdfSettingsRow& s = input.settings;
  const std::optional<QByteArray> logo =
      input.profile ? PdfLogoCacheService::instance().getCachedBytes(input.profile->logoUrl) : std::nullopt;
  const pdf::DocumentLayout layout(input, m_values, logo);
  // An empty list counts as no pages and is paginated here.
  QList<LayoutPage> pages = givenPages && !givenPages->isEmpty() ? *givenPages : layout.paginate();
  if (pages.isEmpty()) pages << LayoutPage();  // a document that prints nothing is one blank page

  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner scope destroys the painter before the writer, and both before bytes is returned.
    QPdfWriter writer(&buffer);
    // At 96 dpi an A4 width of 210 mm is about 794 units, the width the layout uses, so no scaling
    // is needed.
    writer.setResolution(96);  // device units are studio pixels
    writer.setCreator(QString());
    QPageLayout pageLayout(
        QPageSize(pageSizeId(s.paperSize)),
        s.orientation == StudioOrientation::landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(s.marginLeft, s.marginTop, s.marginRight, s.marginBottom), QPageLayout::Millimeter,
        QMarginsF(0, 0, 0, 0));
    // The layout places its content inside the margins itself: paint from the paper's corner.
    pageLayout.setMode(QPageLayout::FullPageMode);
    // Set before the painter starts, because the first page takes its size from it.
    writer.setPageLayout(pageLayout);
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < pages.size(); ++i) {
      // The painter opens the first page itself, so three pages need two calls; one more would
      // leave a blank sheet.
      if (i > 0) writer.newPage();
      layout.paintPage(painter, pages[i]);
    }
    painter.end();
  }
  if (pageCount) *pageCount = int(pages.size());
  return bytes;
}

void PdfGeneratorService::writeSampleDocument() {
  auto field = [](qint64 id, const QString& name, FieldType type, std::optional<QString> selection = {}) {
    CustomFieldRow f;
    f.id = id;
    f.name = name;
    f.type = type;
    f.isIdentifier = id == 1;
    f.selectionType = std::move(selection);
    return f;
  };
  // Values are given by position, in the order of the type's fields.
  auto recordOf = [](qint64 id, const CustomEntityRow& type, QStringList values) {
    EntityInstanceRow r;
    r.id = id;
    r.customEntity = type;
    r.fieldValues = std::move(values);
    return r;
  };
  CustomEntityRow clients;
  clients.id = 2;
  clients.name = QStringLiteral("Clientes");
  clients.customFields = {field(1, QStringLiteral("Nome"), FieldType::texto),
                          field(2, QStringLiteral("Telefone"), FieldType::telefone),
                          field(3, QStringLiteral("Cidade"), FieldType::texto)};
  CustomEntityRow products;
  products.id = 3;
  products.name = QStringLiteral("Produtos");
  products.customFields = {field(1, QStringLiteral("Produto"), FieldType::texto)};
  CustomEntityRow documents;
  documents.id = 1;
  documents.name = QStringLiteral("Orçamento");
  documents.sigla = QStringLiteral("ORC");
  documents.customFields = {
      field(10, QStringLiteral("Cliente"), FieldType::relacionamento, QStringLiteral("unica")),
      field(11, QStringLiteral("Descrição"), FieldType::texto),
      field(12, QStringLiteral("Data"), FieldType::data),
      field(13, QStringLiteral("Mão de obra"), FieldType::valor),
      field(14, QStringLiteral("Desconto"), FieldType::desconto),
      field(15, QStringLiteral("Itens"), FieldType::relacionamento, QStringLiteral("multipla"))};
  // Done before recordOf puts a type into a record, so that the records carry the field order too.
  for (CustomEntityRow* t : {&clients, &products, &documents})
    for (const CustomFieldRow& f : t->customFields) t->fieldOrder << f.id;
  const EntityInstanceRow client = recordOf(
      500, clients, {QStringLiteral("Maria da Silva"), QStringLiteral("(81) 99999-0000"), QStringLiteral("Recife")});
  StockableRelationshipValue lines;
  lines.fieldId = 15;
  // A local service with its own cache: the sample needs no backend and leaves no records in a
  // service used for exports.
  PdfGeneratorService service;
  // A page of item lines, as a typical quote prints.
  for (int i = 1; i <= 12; ++i) {
    service.m_values.cacheRecord(recordOf(1000 + i, products, {QStringLiteral("Produto %1").arg(i)}));
    RelatedItemWithValue item;
    item.instanceId = 1000 + i;
    item.capturedPrice = money::Money::fromCents(1050 * i);
    item.quantity = i;
    lines.items << item;
  }
  // "500" is the id of the sample client, stored in relationship field 10. The sixth field, the
  // items, has no text here, as its lines are attached below.
  EntityInstanceRow document =
      recordOf(77, documents,
               {QStringLiteral("500"), QStringLiteral("Revisão completa, peças e mão de obra — ação nº 1"),
                QStringLiteral("2026-01-15"), QStringLiteral("1.500,00"), QStringLiteral("5%")});
  document.stockableRelationshipValues = {lines};
  document.documentNumber = 1234;
  CompanyProfile profile;
  profile.companyName = QStringLiteral("Oficina Silva & Filhos");
  profile.city = QStringLiteral("Recife");
  profile.state = QStringLiteral("PE");
  PdfSettingsRow settings;
  settings.visibleClientFieldIds = {1, 2, 3};
  // Lets the reference "500" resolve to the client; uncached, it would print as "#500".
  service.m_values.cacheRecord(client);
  const pdf::DocumentInput input{client, 10, profile, document, {}, clients.customFields, settings, {}};
  // The returned bytes are dropped, since only running the code matters.
  service.writePdf(input, std::nullopt);
}

QString PdfGeneratorService::generatePdfFileName(const std::optional<EntityInstanceRow>& client,
                                                 const EntityInstanceRow& document) const {
  const auto& type = document.customEntity;
  const std::optional<QString> prefix =
      type ? std::optional(documentPrefix(type->sigla.value_or(QString()), type->name)) : std::nullopt;
  // The client's name is read through m_values. Without a client the name is empty and pdfFileName
  // leaves that part out.
  return pdf::pdfFileName(type.has_value(), prefix, document.documentNumber,
                          client ? m_values.displayName(*client) : QString());
}

QCoro::Task<QString> PdfGeneratorService::saveAndOpen(QByteArray bytes, std::optional<EntityInstanceRow> client,
                                                      EntityInstanceRow document, QString documentsDir) {
  // The name is built before the await, so no member is used after the coroutine resumes and no
  // guard is needed.
  const QString name = generatePdfFileName(client, document);
  co_return co_await pdf::downloadOrOpenPdf(std::move(bytes), name, std::move(documentsDir));
}

}  // namespace brivanta
