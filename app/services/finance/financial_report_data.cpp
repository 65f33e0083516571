/*
 * Reads what the financial report works from: a period's rows, the balance before it and the
 * choices its filters offer. load starts the ledger-wide read of sources, reads the period
 * meanwhile, then has buildOptions resolve type names, clients and relationship fields, and
 * finally writes the resolved names over the rows. A failed read of the period throws, whereas a
 * failed lookup behind a filter adds its message to problems and the rest goes on. Once the user
 * has chosen values in the relationship fields, sourceDocumentFilter turns them into a set of
 * document ids.
 */
#include "services/finance/financial_report_data.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <functional>

#include "models/value_layout.h"
#include <supabase/client.h>

#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"
#include "services/finance/finance_service.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"

namespace brivanta {

using namespace Qt::StringLiterals;
using report::NamedRecord;
using report::RelField;
using report::ReportData;

namespace report {

QString displayName(const QStringList& fieldValues, qint64 id, const QString& fallbackPrefix) {
  for (const QString& value : fieldValues)
    if (!value.isEmpty()) return value;
  return fallbackPrefix + QString::number(id);
}

LedgerSources sourcesOf(const QList<TransactionRow>& ledger) {
  LedgerSources out;
  QSet<QString> seenDocuments;  // id and type text, a missing text apart from an empty one
  QSet<qint64> seenClients;
  for (const TransactionRow& t : ledger) {
    // Document 7 gives "7|NF" with the type text NF, "7|" with an empty text and "7#" with none,
    // so the three stay separate entries. A row without a source document gets an empty key and is
    // passed over below.
    const QString key = t.sourceDocumentId ? QString::number(*t.sourceDocumentId) +
                                                 (t.documentType ? u"|"_s + *t.documentType : u"#"_s)
                                           : QString();
    if (t.sourceDocumentId && !seenDocuments.contains(key)) {
      seenDocuments.insert(key);
      TransactionRow source;
      source.sourceDocumentId = t.sourceDocumentId;
      source.documentType = t.documentType;
      out.documents << source;
    }
    if (t.clientInstanceId && !seenClients.contains(*t.clientInstanceId)) {
      seenClients.insert(*t.clientInstanceId);
      out.clients << *t.clientInstanceId;
    }
  }
  return out;
}

}  // namespace report

namespace {

const QString kClientSystemCode = u"CLIENTE_PADRAO"_s;

// Drops repeats but keeps the first of each value in its place; a QSet alone would lose the
// first-seen order.
template <typename T>
QList<T> distinct(const QList<T>& values) {
  QList<T> out;
  QSet<T> seen;
  for (const T& v : values)
    if (!seen.contains(v)) {
      seen.insert(v);
      out << v;
    }
  return out;
}

// Rows without a source document are dropped before `keep` is asked, so a predicate may count on
// the id being there.
QList<qint64> sourceDocuments(const QList<TransactionRow>& transactions,
                              const std::function<bool(const TransactionRow&)>& keep) {
  QList<qint64> ids;
  for (const TransactionRow& t : transactions)
    if (t.sourceDocumentId && keep(t)) ids << *t.sourceDocumentId;
  return distinct(ids);
}

// The ids are taken by value and so live in the coroutine's own frame, but the gateway is a
// reference: it must outlive the task, which holds as long as callers await it at once.
QCoro::Task<QList<EntityInstanceRow>> recordsByIds(RecordsGateway& gateway, QList<qint64> ids) {
  co_return co_await gateway.fetchInstancesByIds(ids);
}

// QString's < compares code units, not the alphabet of a language: "Zeca" comes before "ana", and
// "Ágata" after both. Equal names keep the order they arrived in.
void sortByName(QList<NamedRecord>& records) {
  std::stable_sort(records.begin(), records.end(), [](const NamedRecord& a, const NamedRecord& b) { return a.name < b.name; });
}

// Each row's document type under the current name of its document's record type, where known.
void renameDocumentTypes(QList<TransactionRow>& rows, const QHash<qint64, QString>& names) {
  // With nothing resolved the rows stay as they are. Otherwise a row whose document is missing
  // from `names` keeps the text it came with.
  if (names.isEmpty()) return;
  for (TransactionRow& t : rows)
    if (t.sourceDocumentId)
      if (const auto name = names.constFind(*t.sourceDocumentId); name != names.cend()) t.documentType = *name;
}

// The whole number a single relationship's value holds, if any.
std::optional<qint64> referencedId(const EntityInstanceRow& record, int slot) {
  // A slot beyond the record's values counts as no reference, and so does text that is not a whole
  // number, the empty one included, because toLongLong then leaves `ok` false.
  if (slot < 0 || slot >= record.fieldValues.size()) return std::nullopt;
  bool ok = false;
  const qint64 id = record.fieldValues.at(slot).toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

// The QPointer reads null once the client is destroyed, which is why load, loadPeriod and
// readSources test it before they ask for anything.
FinancialReportDataService::FinancialReportDataService(supabase::Client* client) : m_client(client) {}

QCoro::Task<ReportData> FinancialReportDataService::load(QString workspaceId, QDate from, QDate to) {
  if (!m_client) throw AppError::notSignedIn();
  ReportData data;
  // The options' sources are asked for at once with the period: the two reads overlap.
  auto sourcesRead = readSources(workspaceId);
  // Awaited outside the try, so that a failure here reaches the caller. A failure of the sources
  // stays inside its own task until that one is awaited below.
  co_await loadPeriod(workspaceId, from, to, data);
  report::LedgerSources sources;
  try {
    sources = co_await std::move(sourcesRead);
  } catch (const std::exception& error) {
    // Without them the filters offer what the period's rows name.
    data.problems << QString::fromUtf8(error.what());
    // The rows still carry their stored type texts at this point; buildOptions then resolves the
    // current names for the copies in `sources`.
    sources = report::sourcesOf(data.transactions);
  }
  co_await buildOptions(workspaceId, std::move(sources), data);
  // While loadPeriod ran, documentTypeNames was still empty and renamed nothing. The rows get
  // their current names here, after buildOptions has filled the map, and so match the options
  // offered.
  renameDocumentTypes(data.transactions, data.documentTypeNames);
  co_return data;
}

// `data` is written after both reads have succeeded, so a failure leaves the earlier rows, dates
// and balance together as they were. The caller must keep `data` alive until the task ends.
QCoro::Task<void> FinancialReportDataService::loadPeriod(QString workspaceId, QDate from, QDate to, ReportData& data) {
  supabase::Client* client = m_client;
  if (!client) throw AppError::notSignedIn();
  FinanceService finance(client);
  const QJsonObject args{{u"p_workspace_id"_s, workspaceId}, {u"p_before"_s, from.toString(Qt::ISODate)}};
  QCoro::Task<QJsonValue> balanceRead = backend::execute(client->rpc(u"report_balance_before"_s, args));
  // The report shows neither accounts nor categories: the rows come without them.
  QList<TransactionRow> rows = co_await finance.getTransactionsBetween(workspaceId, from, to, false);
  const QJsonValue balance = co_await std::move(balanceRead);
  // toInteger would turn a reply that is not a number into 0, which reads like a real balance, so
  // such a reply is refused.
  if (!balance.isDouble())
    throw AppError(AppError::Kind::Backend, u"O servidor enviou um saldo anterior ilegível."_s);
  // When another period is read into the same `data`, the names resolved earlier apply to its rows
  // at once.
  renameDocumentTypes(rows, data.documentTypeNames);
  data.transactions = std::move(rows);
  data.from = from;
  data.to = to;
  data.balanceBeforeFrom = balance.toInteger();
}

QCoro::Task<report::LedgerSources> FinancialReportDataService::readSources(QString workspaceId) {
  supabase::Client* client = m_client;
  if (!client) throw AppError::notSignedIn();
  // Built outside the co_await: GCC 12 trips over brace-initialised literals inside one.
  const QJsonObject args{{u"p_workspace_id"_s, workspaceId}};
  auto request = client->rpc(u"report_ledger_sources"_s, args);
  const auto reply = co_await backend::execute(std::move(request));
  const QJsonObject o = reply.toObject();
  report::LedgerSources sources;
  // Each document comes as an array of id and type text. A type that is not a string, null for
  // instance, leaves documentType unset and thus apart from an empty text. An absent key gives an
  // empty list.
  for (const QJsonValue& pair : o.value(u"documents"_s).toArray()) {
    const QJsonArray a = pair.toArray();
    TransactionRow t;
    t.sourceDocumentId = a.at(0).toInteger();
    if (a.at(1).isString()) t.documentType = a.at(1).toString();
    sources.documents << t;
  }
  for (const QJsonValue& id : o.value(u"clients"_s).toArray()) sources.clients << id.toInteger();
  co_return sources;
}

// The order matters: loadRelationshipFields finds record types by the names in data.sources, which
// resolveDocumentTypes has just brought up to date. Each lookup has its own try, so one failing
// does not stop the next.
QCoro::Task<void> FinancialReportDataService::buildOptions(QString workspaceId, report::LedgerSources sources,
                                                           ReportData& data) {
  // Moves out the documents alone; sources.clients is still needed further down.
  data.sources = std::move(sources.documents);
  data.documentTypeNames.clear();
  // The lookups behind the filters: a failure leaves its filter with what the ledger says and
  // is reported, never taken for "nothing there".
  try {
    co_await resolveDocumentTypes(data);
  } catch (const std::exception& error) {
    data.problems << QString::fromUtf8(error.what());
    data.documentTypeOptions.clear();
    // With the map empty, later renames do nothing, so the rows keep the same stored texts that
    // are offered as options here.
    data.documentTypeNames.clear();
    for (const TransactionRow& t : data.sources)
      if (t.sourceDocumentId && t.documentType && !t.documentType->isEmpty() &&
          !data.documentTypeOptions.contains(*t.documentType))
        data.documentTypeOptions << *t.documentType;
  }
  try {
    co_await loadClients(std::move(sources.clients), data);
  } catch (const std::exception& error) {
    data.problems << QString::fromUtf8(error.what());
  }
  try {
    co_await loadRelationshipFields(workspaceId, data);
  } catch (const std::exception& error) {
    data.problems << QString::fromUtf8(error.what());
  }
}

QCoro::Task<void> FinancialReportDataService::resolveDocumentTypes(ReportData& data) {
  const QList<qint64> documents = sourceDocuments(data.sources, [](const TransactionRow&) { return true; });
  data.documentTypeOptions.clear();
  if (documents.isEmpty()) co_return;
  RecordsGateway gateway(m_client);
  // Names are reached in two steps, from document to type id and from type id to name. If document
  // 41 is of type 7 and type 7 is called "Nota", the sources of document 41 become "Nota".
  const QHash<qint64, qint64> typeOfDocument = co_await gateway.fetchInstanceTemplateIds(documents);
  if (typeOfDocument.isEmpty()) co_return;
  const QList<qint64> typeIds = distinct(typeOfDocument.values());
  const QList<CustomEntityRow> types = co_await gateway.fetchTemplatesByIds(typeIds);
  QHash<qint64, QString> typeNames;
  for (const CustomEntityRow& type : types)
    if (!type.name.isEmpty()) typeNames.insert(type.id, type.name);
  for (TransactionRow& t : data.sources) {
    if (!t.sourceDocumentId) continue;
    const auto type = typeOfDocument.constFind(*t.sourceDocumentId);
    // A document whose type or type name was not found keeps its stored text and adds no option.
    if (type == typeOfDocument.cend() || !typeNames.contains(*type)) continue;
    const QString name = typeNames.value(*type);
    if (!data.documentTypeOptions.contains(name)) data.documentTypeOptions << name;
    t.documentType = name;
    data.documentTypeNames.insert(*t.sourceDocumentId, name);
  }
}

// The list is built from the records that come back, not from the ids asked for, so an id without
// a record offers no choice. A record whose values are all empty shows as, say, "Cliente #12".
QCoro::Task<void> FinancialReportDataService::loadClients(QList<qint64> ids, ReportData& data) {
  ids = distinct(ids);
  if (ids.isEmpty()) co_return;
  RecordsGateway gateway(m_client);
  const QList<EntityInstanceRow> records = co_await recordsByIds(gateway, ids);
  QList<NamedRecord> clients;
  for (const EntityInstanceRow& r : records)
    clients << NamedRecord{r.id, report::displayName(r.fieldValues, r.id, u"Cliente #"_s)};
  sortByName(clients);
  data.clients = clients;
}

QCoro::Task<void> FinancialReportDataService::loadRelationshipFields(QString workspaceId, ReportData& data) {
  data.relFields.clear();
  QSet<QString> typeNames;
  for (const TransactionRow& t : data.sources)
    if (t.documentType && t.sourceDocumentId) typeNames.insert(*t.documentType);
  if (typeNames.isEmpty()) co_return;

  RecordsGateway gateway(m_client);
  // Every type of the workspace, matched here by name: names never go into a filter.
  QHash<qint64, QString> systemCodeOf;
  QList<qint64> documentTypeIds;
  const QList<CustomEntityRow> headers = co_await gateway.recordTypeHeaders(workspaceId);
  for (const CustomEntityRow& row : headers) {
    const QString code = row.systemCode.value_or(QString());
    systemCodeOf.insert(row.id, code);
    // The client type itself is left out here, and fields pointing to it are skipped below:
    // clients are offered separately in data.clients.
    if (typeNames.contains(row.name) && code != kClientSystemCode) documentTypeIds << row.id;
  }
  if (documentTypeIds.isEmpty()) co_return;

  const QList<CustomEntityRow> documentTypes = co_await gateway.fetchTemplatesByIds(documentTypeIds);
  for (const CustomEntityRow& type : documentTypes) {
    const QList<qint64> documents =
        sourceDocuments(data.sources, [&](const TransactionRow& t) { return t.documentType == type.name; });
    if (documents.isEmpty()) continue;
    // The layout gives the position of a field's value within fieldValues. A field without a slot
    // has nothing to read and is skipped.
    const ValueLayout layout = co_await gateway.readValueLayout(type.customFields);
    QList<EntityInstanceRow> documentRows;
    // The documents of a type are read once at most, when its first usable field turns up, and
    // then serve its other fields.
    bool documentsRead = false;
    for (const CustomFieldRow& field : type.customFields) {
      if (field.type != FieldType::relacionamento || field.isMultiple() || !field.referencedEntityId) continue;
      if (systemCodeOf.value(*field.referencedEntityId) == kClientSystemCode) continue;
      const auto slot = layout.slotOf(field.id);
      if (!slot) continue;
      if (!documentsRead) {
        documentRows = co_await recordsByIds(gateway, documents);
        documentsRead = true;
      }
      QList<qint64> referenced;
      for (const EntityInstanceRow& doc : documentRows)
        if (const auto id = referencedId(doc, *slot)) referenced << *id;
      // Documents pointing to records 9, 9 and 5 leave 9 and 5, so a record shared by many
      // documents is one option.
      referenced = distinct(referenced);
      if (referenced.isEmpty()) continue;
      const QList<EntityInstanceRow> optionRecords = co_await recordsByIds(gateway, referenced);
      QList<NamedRecord> options;
      for (const EntityInstanceRow& r : optionRecords)
        options << NamedRecord{r.id, report::displayName(r.fieldValues, r.id, u"#"_s)};
      if (options.isEmpty()) continue;
      sortByName(options);
      // A second field of the same name in the same type adds no filter, while the same name in
      // another type does.
      const bool seen = std::any_of(data.relFields.cbegin(), data.relFields.cend(), [&](const RelField& f) {
        return f.name == field.name && f.recordTypeId == type.id;
      });
      if (!seen) data.relFields << RelField{field.name, field.id, type.id, options, {}};
    }
  }
}

// Both lists are taken by value, so the caller may change its own while the reads are pending.
QCoro::Task<std::optional<QSet<qint64>>> FinancialReportDataService::sourceDocumentFilter(
    QList<TransactionRow> transactions, QList<RelField> fields) {
  std::optional<QSet<qint64>> result;
  RecordsGateway gateway(m_client);
  for (const RelField& field : fields) {
    if (field.selected.isEmpty()) continue;
    const QList<qint64> typeIds{field.recordTypeId};
    const QList<CustomEntityRow> types = co_await gateway.fetchTemplatesByIds(typeIds);
    const std::optional<QString> typeName = types.isEmpty() ? std::nullopt : std::optional<QString>(types.first().name);
    // Rows are matched by the type's current name, so `transactions` must already have been
    // renamed by load or loadPeriod.
    const QList<qint64> candidates =
        sourceDocuments(transactions, [&](const TransactionRow& t) { return t.documentType == typeName; });
    // A selection that no document can meet rules out everything. The empty set says so, whereas
    // nullopt would mean no restriction.
    if (candidates.isEmpty()) co_return QSet<qint64>{};
    if (types.isEmpty()) continue;
    const auto typeFields = types.first().customFields;
    const ValueLayout layout = co_await gateway.readValueLayout(typeFields);
    const auto slot = layout.slotOf(field.fieldId);
    if (!slot) continue;
    const QSet<qint64> wanted(field.selected.cbegin(), field.selected.cend());
    const QList<EntityInstanceRow> candidateRows = co_await recordsByIds(gateway, candidates);
    QSet<qint64> matching;
    for (const EntityInstanceRow& doc : candidateRows)
      if (const auto id = referencedId(doc, *slot); id && wanted.contains(*id)) matching.insert(doc.id);
    // The first field's matches are taken whole and later ones narrow them: {41, 42} and then {42,
    // 50} leave {42}.
    result = result ? result->intersect(matching) : matching;
  }
  co_return result;
}

}  // namespace brivanta
