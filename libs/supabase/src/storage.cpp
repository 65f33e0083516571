/*
 * Turns operations on one storage bucket into HTTP requests and unpacks the replies. URLs come
 * from objectUrl, which cleans and encodes the path; requests then go through the client's
 * sendChecked, and JSON replies through parseOrThrow. A bucket holds just a client pointer and a
 * name, so the client must outlive it and its running coroutines. Paths inside JSON bodies are
 * cleaned but not percent-encoded, as they are not part of a URL.
 */
#include "supabase/storage.h"

#include "json_util.h"
#include "supabase/backend_error.h"
#include "supabase/client.h"

#include <QJsonDocument>

namespace supabase {

namespace {

// Encodes segment by segment so that the slashes survive: "a b/c?.txt" becomes "a%20b/c%3F.txt".
QString encodePath(const QString& path) {
  QStringList segments;
  for (const QString& s : path.split(QLatin1Char('/'))) segments << QString::fromLatin1(QUrl::toPercentEncoding(s));
  return segments.join(QLatin1Char('/'));
}

// Throws only for a body that cannot be parsed. Valid JSON of another kind passes, and the
// callers' toObject or toArray then makes it empty.
QJsonValue parseOrThrow(const HttpResponse& r) {
  const std::optional<QJsonValue> v = json::parse(r.body);
  if (!v)
    throw BackendError(r.status, QStringLiteral("invalid_response"),
                       QStringLiteral("Resposta inválida do armazenamento"));
  return *v;
}

HttpRequest jsonRequest(const QByteArray& method, const QUrl& url, const QJsonObject& body) {
  HttpRequest r;
  r.method = method;
  r.url = url;
  r.setHeader("Content-Type", "application/json");
  r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  return r;
}

}  // namespace

StorageBucket::StorageBucket(Client* client, QString bucket) : m_client(client), m_bucket(std::move(bucket)) {}

// Drops leading, trailing and doubled slashes: "/a//b/" becomes "a/b", and "/" becomes empty.
QString StorageBucket::cleanPath(const QString& path) {
  QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return parts.join(QLatin1Char('/'));
}

// A prefix brings its own trailing slash. An empty path addresses the bucket itself, with no slash
// at the end: "list/" and bucket "photos" give storage/v1/object/list/photos.
QUrl StorageBucket::objectUrl(const QString& prefix, const QString& path) const {
  QString p = QStringLiteral("storage/v1/object/") + prefix + encodePath(m_bucket);
  const QString clean = cleanPath(path);
  if (!clean.isEmpty()) p += QLatin1Char('/') + encodePath(clean);
  return m_client->serviceUrl(p);
}

QCoro::Task<QString> StorageBucket::upload(const QString& path, const QByteArray& data, const UploadOptions& options,
                                           CallOptions call) const {
  HttpRequest r;
  r.method = "POST";
  r.url = objectUrl({}, path);
  r.setHeader("Content-Type", options.contentType.toUtf8());
  r.setHeader("cache-control", "max-age=" + options.cacheControl.toUtf8());
  r.setHeader("x-upsert", options.upsert ? "true" : "false");
  r.body = data;
  const HttpResponse response = co_await m_client->sendChecked(std::move(r), call);
  const QJsonObject o = parseOrThrow(response).toObject();
  // If the reply has no Key string, the result is built here as bucket, slash and cleaned path.
  co_return o.value(QLatin1String("Key")).toString(m_bucket + QLatin1Char('/') + cleanPath(path));
}

QCoro::Task<QByteArray> StorageBucket::download(const QString& path, CallOptions call) const {
  HttpRequest r;
  r.url = objectUrl({}, path);
  const HttpResponse response = co_await m_client->sendChecked(std::move(r), call);
  co_return response.body;
}

// Removes all paths in one request: the URL names just the bucket, and the objects travel in the
// body.
QCoro::Task<QJsonArray> StorageBucket::remove(const QStringList& paths, CallOptions call) const {
  QJsonArray prefixes;
  for (const QString& p : paths) prefixes.append(cleanPath(p));
  HttpRequest request = jsonRequest("DELETE", objectUrl({}, {}), QJsonObject{{QStringLiteral("prefixes"), prefixes}});
  const HttpResponse response = co_await m_client->sendChecked(std::move(request), call);
  co_return parseOrThrow(response).toArray();
}

QCoro::Task<QJsonArray> StorageBucket::list(const QString& prefix, const ListOptions& options, CallOptions call) const {
  QJsonObject body{
      {QStringLiteral("prefix"), cleanPath(prefix)},
      {QStringLiteral("limit"), options.limit},
      {QStringLiteral("offset"), options.offset},
      {QStringLiteral("sortBy"),
       QJsonObject{{QStringLiteral("column"), options.sortColumn},
                   {QStringLiteral("order"), options.ascending ? QStringLiteral("asc") : QStringLiteral("desc")}}}};
  if (!options.search.isEmpty()) body.insert(QStringLiteral("search"), options.search);
  HttpRequest request = jsonRequest("POST", objectUrl(QStringLiteral("list/"), {}), body);
  const HttpResponse response = co_await m_client->sendChecked(std::move(request), call);
  co_return parseOrThrow(response).toArray();
}

QCoro::Task<QString> StorageBucket::createSignedUrl(const QString& path, int expiresInSeconds, CallOptions call) const {
  HttpRequest request = jsonRequest("POST", objectUrl(QStringLiteral("sign/"), path),
                                    QJsonObject{{QStringLiteral("expiresIn"), expiresInSeconds}});
  const HttpResponse response = co_await m_client->sendChecked(std::move(request), call);
  const QString signedPath = parseOrThrow(response).toObject().value(QLatin1String("signedURL")).toString();
  // Without this check, a reply lacking signedURL would return the bare storage address as if it
  // were a signed link.
  if (signedPath.isEmpty())
    throw BackendError(response.status, QStringLiteral("invalid_response"),
                       QStringLiteral("Resposta inválida do armazenamento"));
  // The server's path may hold characters a URL must carry encoded.
  const QUrl full(m_client->serviceUrl(QStringLiteral("storage/v1")).toString() + signedPath, QUrl::TolerantMode);
  co_return full.toString(QUrl::FullyEncoded);
}

// Only builds the address: no request is sent, so a missing object or a bucket that is not public
// goes unnoticed here.
QString StorageBucket::getPublicUrl(const QString& path) const {
  return objectUrl(QStringLiteral("public/"), path).toString(QUrl::FullyEncoded);
}

}  // namespace supabase
