/*
 * Gives the record editor awaitable calls for reading and writing records, stock, fees and field
 * options. Record work goes to one gateway kept for the life of the object, while workspace
 * settings, accounts and member roles go through a helper built over the same client for a single
 * call. Where a method does more than forward, it turns a missing row into an AppError or an empty
 * optional, fills in a default, or retries a read with fewer columns. No record data is kept
 * between calls. Parameters arrive by value because a coroutine may resume after the caller's own
 * variables are gone.
 */
#include "services/record_editor/record_editor_service.h"

#include <QDebug>

#include <supabase/client.h>

#include "models/custom_entity.h"
#include "models/json_read.h"
#include "models/workspace_fee.h"
#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/finance/finance_service.h"
#include "services/records/record_image_cache.h"
#include "services/records/signed_url_cache.h"
#include "services/workspace/team_service.h"
#include "services/workspace/workspace_gateway.h"
#include "utils/money_ops.h"

namespace brivanta {

using namespace Qt::StringLiterals;

RecordEditorService::RecordEditorService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client), m_gateway(new RecordsGateway(client, this)) {}

RecordEditorService::~RecordEditorService() = default;

QCoro::Task<CustomEntityRow> RecordEditorService::readRecordType(qint64 recordTypeId) {
  const std::optional<CustomEntityRow> row = co_await m_gateway->recordTypeWithFieldsAndTags(recordTypeId);
  if (!row) throw AppError(AppError::Kind::NotFound, u"Tipo de registro não encontrado."_s);
  // A row the editor cannot turn into a type (an unknown kind) is an unreadable reply too.
  backend::parse([&] { return CustomEntity::fromRow(*row); });
  // The converted type is discarded: the parse above only proves that the row converts, and the
  // caller receives the row itself.
  co_return *row;
}

// The answer has an entry for each asked id, not just for those the gateway returned. Asking for 3
// and 5 when only 3 has a row gives 3 its stored flag and 5 false, and an id asked twice still
// yields one entry.
QCoro::Task<QHash<qint64, bool>> RecordEditorService::readHasStock(QList<qint64> recordTypeIds) {
  QHash<qint64, bool> flags;
  // With no ids there is nothing to ask, so the empty map is returned without a request.
  if (recordTypeIds.isEmpty()) co_return flags;
  const QHash<qint64, bool> read = co_await m_gateway->readHasStock(recordTypeIds);
  for (qint64 id : recordTypeIds) flags.insert(id, read.value(id, false));
  co_return flags;
}

QCoro::Task<std::optional<CustomEntityRow>> RecordEditorService::readClientType(QString workspaceId) {
  const QString code = kClientSystemCode;
  co_return co_await m_gateway->getTemplateBySystemCode(workspaceId, code);
}

QCoro::Task<QJsonArray> RecordEditorService::readListPages(qint64 recordTypeId, bool reduced) {
  co_return co_await m_gateway->recordListRows(recordTypeId, reduced);
}

// Tries the full columns first and falls back at most once. The caller must look at `reduced`
// before relying on the finalised state of the rows.
QCoro::Task<RecordListRead> RecordEditorService::readRecordList(qint64 recordTypeId) {
  RecordListRead read;
  QJsonArray rows;
  try {
    rows = co_await readListPages(recordTypeId, false);
  } catch (const AppError& e) {
    // Only a backend without the finalising columns earns the reduced read; a time-out or a
    // refusal must not pass finalised records off as active ones.
    if (e.backendCode() != QLatin1String("42703")) throw;
    // The handler only sets a flag, because C++ does not allow co_await inside a catch block; the
    // second read has to happen after it.
    read.reduced = true;
  }
  // This read is outside the try, so an error here reaches the caller whatever its code.
  if (read.reduced) rows = co_await readListPages(recordTypeId, true);
  // One call fills both lists, which keeps the parsed rows and the stored rows in step.
  read.rows = parseRecordRows(rows, &read.storedRows);
  co_return read;
}

QCoro::Task<QHash<qint64, QString>> RecordEditorService::readClientNames(QList<qint64> clientIds) {
  QHash<qint64, QString> names;
  if (clientIds.isEmpty()) co_return names;
  const QList<EntityInstanceRow> clients = co_await m_gateway->recordValues(clientIds);
  for (const EntityInstanceRow& client : clients) {
    // value(0) gives an empty string for a client without any values, where at(0) would assert.
    // Such a client gets no entry, so callers need their own fallback for an absent id.
    const QString name = client.fieldValues.value(0);
    if (!name.isEmpty()) names.insert(client.id, name);
  }
  co_return names;
}

QCoro::Task<StoredRecord> RecordEditorService::readRecord(qint64 recordId) {
  std::optional<StoredRecord> stored = co_await m_gateway->recordWithTags(recordId);
  if (!stored) throw AppError(AppError::Kind::NotFound, u"Registro não encontrado."_s);
  co_return std::move(*stored);
}

QCoro::Task<QList<WorkspaceFee>> RecordEditorService::readWorkspaceFees(QString workspaceId) {
  WorkspaceGateway workspaces(m_client);
  co_return co_await workspaces.fees(workspaceId);
}

// A workspace that is not found and one without a rate configuration both give an empty optional;
// the caller cannot tell them apart.
QCoro::Task<std::optional<QVariantMap>> RecordEditorService::readHourlyRateConfig(QString workspaceId) {
  WorkspaceGateway workspaces(m_client);
  const std::optional<WorkspaceRow> row = co_await workspaces.findWorkspace(workspaceId);
  if (!row || !row->hourlyRateConfig) co_return std::nullopt;
  co_return row->hourlyRateConfig->toVariantMap();
}

// Both caches are single instances shared by the whole process, so the last service to call this
// decides the backend for everyone. Client and allowed origin are set together so that pictures
// are signed by and fetched from the same backend.
void RecordEditorService::takePicturesFromThisBackend() const {
  if (!m_client) return;
  SignedUrlCache::instance().setClient(m_client);
  RecordImageCache::instance().setAllowedOrigin(m_client->url());
}

QCoro::Task<qint64> RecordEditorService::saveRecord(RecordInstanceSave save) {
  co_return co_await m_gateway->saveRecordInstance(std::move(save));
}

QCoro::Task<void> RecordEditorService::recordStockMovement(StockMovement movement) {
  co_await m_gateway->recordStockMovement(std::move(movement));
}

QCoro::Task<QString> RecordEditorService::readCostStrategy(QString workspaceId) {
  // This helper lives in the coroutine's frame, so it stays alive until the awaited read has
  // finished.
  WorkspaceGateway workspaces(m_client);
  const WorkspaceRow row = co_await workspaces.workspace(workspaceId);
  co_return row.acquisitionCostStrategy.isEmpty() ? u"weighted_average"_s : row.acquisitionCostStrategy;
}

QCoro::Task<QList<AccountRow>> RecordEditorService::readActiveAccounts(QString workspaceId) {
  FinanceService finance(m_client);
  co_return co_await finance.getAccounts(workspaceId);
}

QCoro::Task<QString> RecordEditorService::readMemberRole(QString workspaceId, QString userId) {
  TeamService team(m_client);
  co_return co_await team.memberRole(workspaceId, userId);
}

// The `workspaceId` argument overwrites whatever workspace the given fee carried, so a fee copied
// from elsewhere is still filed under the asked workspace.
QCoro::Task<WorkspaceFee> RecordEditorService::createWorkspaceFee(QString workspaceId, WorkspaceFee fee,
                                                                 QString createKey) {
  // A fixed fee is stored to the cent.
  fee.workspaceId = workspaceId;
  WorkspaceGateway workspaces(m_client);
  co_return co_await workspaces.insertFee(fee, createKey);
}

QCoro::Task<int> RecordEditorService::changeFieldOption(qint64 fieldId, QStringList options,
                                                        std::optional<QString> oldText,
                                                        std::optional<QString> newText) {
  co_return co_await m_gateway->changeFieldOption(fieldId, std::move(options), std::move(oldText),
                                                 std::move(newText));
}

QCoro::Task<void> RecordEditorService::finalizeRecord(qint64 recordId) {
  co_await m_gateway->finalizeInstance(recordId);
}

QCoro::Task<StockWriteOff> RecordEditorService::writeOffStock(
    QList<StockableRelationshipValue> stockableRelationshipValues) {
  co_return co_await m_gateway->writeOffStockItems(std::move(stockableRelationshipValues));
}

QCoro::Task<void> RecordEditorService::deleteRecord(qint64 recordId) {
  co_await m_gateway->deleteRecordInstance(recordId);
}

// Unlike readRecord, a record that is gone is an empty optional here and not an AppError, so
// callers must test the result.
QCoro::Task<std::optional<EntityInstanceRow>> RecordEditorService::readDocumentForStudio(qint64 recordId) {
  co_return co_await m_gateway->recordWithTypeAndFields(recordId);
}

}  // namespace brivanta
