/*
 * Drives a report that groups transactions by a field of the documents they came from. initData()
 * finds the document types, selectTemplate() and then selectField() narrow the choice, run()
 * filters, fetches and groups into m_result, and generatePdf() writes that stored result out. The
 * coroutines hold a QPointer to this object and test it after a co_await, since the state may be
 * destroyed while a request is out. Every visible change ends in changed(), from which a view
 * reads the getters again.
 */
#include "widgets/finance/field_report_state.h"

#include <QDebug>

#include <algorithm>

#include "models/value_layout.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/finance/field_report_pdf_service.h"
#include "services/records/records_gateway.h"

namespace brivanta {

using namespace Qt::StringLiterals;

FieldReportState::FieldReportState(QList<TransactionRow> transactions, QString companyName,
                                   std::optional<QString> companyLogoUrl, RecordsGateway* records, QObject* parent)
    : QObject(parent),
      m_transactions(std::move(transactions)),
      m_companyName(std::move(companyName)),
      m_companyLogoUrl(std::move(companyLogoUrl)),
      m_records(records) {}

// Works in two lookups: document ids to type ids, then type ids to the types themselves. Documents
// 5, 6 and 7 mapped to types 1, 1 and 2 lead to a second request for just 1 and 2.
QCoro::Task<void> FieldReportState::initData() {
  QPointer<FieldReportState> self(this);
  QList<qint64> documents;
  for (const TransactionRow& t : m_transactions)
    if (t.sourceDocumentId && !documents.contains(*t.sourceDocumentId)) documents << *t.sourceDocumentId;
  try {
    if (!documents.isEmpty() && m_records) {
      RecordsGateway& gateway = *m_records;
      const QHash<qint64, qint64> typeOfDocument = co_await gateway.fetchInstanceTemplateIds(documents);
      if (!self) co_return;
      QList<qint64> typeIds;
      for (qint64 type : typeOfDocument)
        if (!typeIds.contains(type)) typeIds << type;
      QList<CustomEntityRow> types = co_await gateway.fetchTemplatesByIds(typeIds);
      if (!self) co_return;
      // The map's iteration order is arbitrary, so the list is sorted by name before a view
      // indexes into it.
      std::stable_sort(types.begin(), types.end(),
                       [](const CustomEntityRow& a, const CustomEntityRow& b) { return a.name < b.name; });
      // Stored only after both fetches succeed: an AppError leaves the map and the list as they
      // were.
      m_typeOfDocument = typeOfDocument;
      m_templates = types;
    }
  } catch (const AppError& e) {
    if (!self) co_return;
    m_error = u"Erro ao carregar dados: "_s + brivanta::errorText(e);
  }
  // Also reached with no source documents and after an AppError, so the loading flag is cleared in
  // those cases too.
  m_loadingTemplates = false;
  emit changed();
}

QList<CustomFieldRow> FieldReportState::groupableFields() const {
  QList<CustomFieldRow> fields;
  if (!m_selectedTemplate) return fields;
  for (const CustomFieldRow& f : m_selectedTemplate->customFields)
    if (f.type == FieldType::selecao || f.type == FieldType::relacionamento) fields << f;
  return fields;
}

// An index outside the list is ignored without a signal. The chosen field is dropped because it
// belongs to the previous type; canRun() is then false until selectField() finds a new one.
void FieldReportState::selectTemplate(int index) {
  if (index < 0 || index >= m_templates.size()) return;
  m_selectedTemplate = m_templates[index];
  m_selectedField.reset();
  emit changed();
}

// The id is looked up among groupableFields() only, so an unknown id, or a field of another kind,
// leaves the earlier choice standing.
void FieldReportState::selectField(qint64 fieldId) {
  for (const CustomFieldRow& f : groupableFields())
    if (f.id == fieldId) m_selectedField = f;
  emit changed();
}

void FieldReportState::setDateFrom(std::optional<QDate> date) {
  m_dateFrom = date;
  emit changed();
}
void FieldReportState::setDateTo(std::optional<QDate> date) {
  m_dateTo = date;
  emit changed();
}
void FieldReportState::setIncludeTransactions(bool on) {
  m_includeTransactions = on;
  emit changed();
}
void FieldReportState::back() {
  m_step = Step::Config;
  emit changed();
}

// Moves from Loading to Results, and an AppError takes the same way with an empty result and
// m_error set.
QCoro::Task<void> FieldReportState::run() {
  if (!canRun()) co_return;
  QPointer<FieldReportState> self(this);
  m_step = Step::Loading;
  m_error.clear();
  emit changed();
  // Copies, because the selection can change while the requests below are awaited; the whole run
  // must filter and group by the same type and field.
  const CustomEntityRow type = *m_selectedTemplate;
  const CustomFieldRow field = *m_selectedField;
  report::FieldReportResult result;
  try {
    const QList<TransactionRow> kept =
        report::fieldReportTransactions(m_transactions, m_typeOfDocument, type.id, m_dateFrom, m_dateTo);
    // With no transaction left after the type and date filter nothing is fetched, and the default,
    // empty result is shown.
    if (!kept.isEmpty()) {
      if (!m_records) throw AppError::notSignedIn();
      RecordsGateway& gateway = *m_records;
      QList<qint64> documentIds;
      // Several transactions may share a document, so each id is requested once. The id is
      // dereferenced unchecked: the filter above must keep only rows that have one.
      for (const TransactionRow& t : kept)
        if (!documentIds.contains(*t.sourceDocumentId)) documentIds << *t.sourceDocumentId;
      const QList<EntityInstanceRow> documents = co_await gateway.fetchInstancesByIds(documentIds);
      if (!self) co_return;
      const QList<qint64> linkedTypes = ValueLayout::linkedTypesToCheck(type.customFields).values();
      const QHash<qint64, bool> hasStock = co_await gateway.readHasStock(linkedTypes);
      if (!self) co_return;
      const report::DocumentShape shape{type, hasStock};
      QHash<qint64, EntityInstanceRow> byId;
      for (const EntityInstanceRow& d : documents) byId.insert(d.id, d);
      QHash<qint64, EntityInstanceRow> referenced;
      // Ids of the records the chosen field points to. They need a second fetch, as they are known
      // only once the documents have arrived; an empty set skips it.
      const QSet<qint64> refIds = report::referencedIds(documents, field, shape);
      if (!refIds.isEmpty()) {
        const QList<qint64> ids = refIds.values();
        const QList<EntityInstanceRow> records = co_await gateway.fetchInstancesByIds(ids);
        if (!self) co_return;
        for (const EntityInstanceRow& r : records) referenced.insert(r.id, r);
      }
      result = report::groupByField(kept, byId, field, shape, referenced);
    }
  } catch (const AppError& e) {
    if (!self) co_return;
    m_error = u"Erro ao processar: "_s + brivanta::errorText(e);
    result = {};
  }
  m_result = result;
  // Raised before changed() is emitted, so a view that reacts to the signal already sees the new
  // serial.
  ++m_resultSerial;
  m_step = Step::Results;
  emit changed();
}

QCoro::Task<void> FieldReportState::generatePdf() {
  // One export at a time: a second call while the first is awaited returns at once.
  if (m_generatingPdf || !m_selectedTemplate || !m_selectedField) co_return;
  QPointer<FieldReportState> self(this);
  m_generatingPdf = true;
  emit changed();
  // Gathered by value before the wait, so later changes to the choices or the result do not reach
  // the PDF being written.
  FieldReportDocument document{
      m_selectedField->name, m_selectedTemplate->name, m_dateFrom, m_dateTo, m_result, m_includeTransactions,
      m_companyName,         m_companyLogoUrl};
  try {
    FieldReportPdfService service;
    const QString path = co_await service.generate(std::move(document), m_documentsDir);
    if (!self) co_return;
    m_lastWritten = path;
  } catch (const AppError& e) {
    if (!self) co_return;
    qWarning().noquote() << "FieldReport._generatePdf:" << brivanta::errorText(e);
    emit pdfFailed(u"Erro ao gerar PDF: "_s + brivanta::errorText(e));
  }
  m_generatingPdf = false;
  emit changed();
}

}  // namespace brivanta
