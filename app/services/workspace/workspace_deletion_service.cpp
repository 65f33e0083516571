/*
 * Deletes a workspace through a backend procedure and then clears the files it leaves in storage:
 * header and workspace logos, then record images. Logo addresses are read from the rows beforehand
 * and turned into bucket paths, and an address that does not clearly point into this backend's
 * logo bucket is skipped. Once the procedure has succeeded, a failed file removal is logged and
 * shows only in the result's flags, since the workspace is already gone.
 */
#include "services/backend/backend_request.h"
#include "services/workspace/workspace_deletion_service.h"

#include <QJsonArray>
#include <QJsonObject>

#include <supabase/client.h>
#include <supabase/storage.h>

#include "services/backend/service_errors.h"
#include "services/workspace/storage_cleanup.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

const QString kLogoBucket = u"company-logos"_s;
const QString kMarker = u"/object/public/company-logos/"_s;

// Refuses the percent sign even though callers pass decoded text: one that is left after decoding
// means the address was escaped twice. Letters outside ASCII are accepted.
bool isSafeObjectPath(const QString& path) {
  if (path.isEmpty()) return false;
  for (const QChar c : path)
    if (c.category() == QChar::Other_Control || c == u'\\' || c == u'%') return false;
  const QStringList segments = path.split(u'/');
  for (const QString& s : segments)
    if (s.isEmpty() || s == u"." || s == u"..") return false;
  return true;
}

}  // namespace

WorkspaceDeletionService::WorkspaceDeletionService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

// Gives the part after the bucket marker, decoded: a path ending in
// "/object/public/company-logos/u1/header-logos/17.png" gives "u1/header-logos/17.png". A query
// string is ignored, since only the URL's path is searched.
std::optional<QString> WorkspaceDeletionService::extractStoragePath(const std::optional<QString>& address,
                                                                    const QUrl& backend) {
  if (!address || address->isEmpty()) return std::nullopt;
  const QUrl url(*address, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return std::nullopt;
  // The logo must come from the same scheme, host and port as the backend. Default ports are
  // filled in, so an https address with ":443" written out matches a backend without a port. An
  // empty backend skips this comparison.
  if (!backend.isEmpty() &&
      (url.scheme() != backend.scheme() || url.host().compare(backend.host(), Qt::CaseInsensitive) != 0 ||
       url.port(url.scheme() == u"https" ? 443 : 80) != backend.port(backend.scheme() == u"https" ? 443 : 80)))
    return std::nullopt;
  // The encoded path first: an escaped "/" or "." must not build a marker or a segment.
  const QString encoded = url.path(QUrl::FullyEncoded);
  const qsizetype at = encoded.indexOf(kMarker);
  if (at < 0) return std::nullopt;
  const QString rest = encoded.mid(at + kMarker.size());
  // Split while still encoded, then decoded piece by piece: "a%2Fb.png" is one segment here but
  // decodes to "a/b.png", and the slash it gains gets it refused. Checking only the decoded whole
  // would take it for two ordinary segments.
  for (const QString& segment : rest.split(u'/'))
    if (!isSafeObjectPath(QUrl::fromPercentEncoding(segment.toUtf8())) ||
        QUrl::fromPercentEncoding(segment.toUtf8()).contains(u'/'))
      return std::nullopt;
  const QString path = QUrl::fromPercentEncoding(rest.toUtf8());
  if (!isSafeObjectPath(path)) return std::nullopt;
  return path;
}

QCoro::Task<QStringList> WorkspaceDeletionService::collectLogoPaths(QString workspaceId) {
  const QUrl backend = requireClient(m_client)->url();
  WorkspaceGateway gateway(m_client);
  const std::optional<WorkspaceRow> workspace = co_await gateway.findWorkspace(workspaceId);
  const QList<QJsonObject> headers =
      co_await gateway.companyProfileRows(workspaceId, WorkspaceGateway::HeaderOrder::ByNameDescending);
  QStringList paths;
  auto take = [&](const QString& address) {
    if (address.isEmpty()) return;
    // Headers may share a logo with each other or with the workspace, so each path is kept once.
    if (auto p = extractStoragePath(address, backend); p && !paths.contains(*p)) paths.append(*p);
  };
  if (workspace) take(workspace->logoUrl);
  for (const QJsonObject& h : headers) take(CompanyProfile::fromJson(h).logoAddress());
  co_return paths;
}

QCoro::Task<WorkspaceDeletionResult> WorkspaceDeletionService::deleteWorkspace(QString workspaceId) {
  WorkspaceDeletionResult result;
  // The clean-up must finish even if this service goes with its screen: only the client is used.
  const QPointer<supabase::Client> guardedClient = m_client;
  // The rows that name the logos are gone after the procedure: read them first. Without them
  // the deletion still goes on; the files are only left behind.
  try {
    result.logoPaths = co_await collectLogoPaths(workspaceId);
  } catch (const AppError& e) {
    qWarning().noquote() << u"[WorkspaceDeletion] logos não listados: "_s + e.message();
  }
  const QJsonObject args{{u"p_workspace_id"_s, workspaceId}};
  // Runs before any file is touched: if the procedure fails, its error leaves this method and the
  // files of the surviving workspace stay in place.
  auto request = requireClient(guardedClient)->rpc(u"delete_workspace"_s, args);
  co_await backend::execute(std::move(request));
  // The client may have been destroyed during the await, so the guard is read again. The deletion
  // itself stands; the flags just stay false.
  supabase::Client* client = guardedClient.data();
  if (!client) co_return result;
  if (!result.logoPaths.isEmpty()) {
    try {
      co_await client->storage().from(kLogoBucket).remove(result.logoPaths);
      result.logosRemoved = true;
    } catch (const supabase::BackendError& e) {
      qWarning().noquote() << u"[WorkspaceDeletion] logos não removidos: "_s + e.toString();
    }
  } else {
    result.logosRemoved = true;
  }
  // Awaited after the logos whether or not their removal worked, so one failure does not stop the
  // other clean-up.
  const StorageCleanupResult images =
      co_await StorageCleanupService::deleteRecordImagesForWorkspace(*client, workspaceId);
  result.recordImagesRemoved = images.completed;
  co_return result;
}

}  // namespace brivanta
