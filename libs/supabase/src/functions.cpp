/*
 * Calls a named server function over HTTP through the client and turns its reply into JSON. The
 * lower call builds the request from the body's JSON type and hands back status, headers and bytes
 * without judging them. invoke sits on top of it, throws a BackendError for a status outside 200
 * to 299, and otherwise decodes the body by its content type.
 */
#include "supabase/functions.h"

#include "json_util.h"
#include "supabase/backend_error.h"
#include "supabase/client.h"

namespace supabase {

QJsonValue FunctionResponse::data() const {
  QByteArray type;
  for (const auto& [name, value] : headers)
    if (name.compare("content-type", Qt::CaseInsensitive) == 0) type = value.toLower();
  if (type.contains("json")) {
    // A body labelled JSON that does not parse falls through and is returned as plain text.
    if (const std::optional<QJsonValue> v = json::parse(body)) return *v;
  }
  if (body.isEmpty()) return QJsonValue(QJsonValue::Null);
  return QString::fromUtf8(body);
}

QCoro::Task<FunctionResponse> Functions::invokeRaw(const QString& name, const QJsonValue& body,
                                                   const QHash<QByteArray, QByteArray>& headers, CallOptions call,
                                                   const QByteArray& method) const {
  HttpRequest r;
  r.method = method;
  r.url =
      m_client->serviceUrl(QStringLiteral("functions/v1/") + QString::fromLatin1(QUrl::toPercentEncoding(name, "/")));
  // A null or undefined body matches no branch, so the request carries neither body nor
  // Content-Type.
  if (body.isObject() || body.isArray()) {
    r.setHeader("Content-Type", "application/json");
    r.body = json::compactBytes(body);
  } else if (body.isString()) {
    r.setHeader("Content-Type", "text/plain;charset=UTF-8");
    r.body = body.toString().toUtf8();
  } else if (body.isBool() || body.isDouble()) {
    r.setHeader("Content-Type", "application/json");
    r.body = json::compactBytes(body);
  }
  // Applied last, so a caller's Content-Type replaces the one chosen above.
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) r.setHeader(it.key(), it.value());
  const HttpResponse response = co_await m_client->send(std::move(r), call);
  FunctionResponse out;
  out.status = response.status;
  out.headers = response.headers;
  out.body = response.body;
  co_return out;
}

QCoro::Task<QJsonValue> Functions::invoke(const QString& name, const QJsonValue& body,
                                          const QHash<QByteArray, QByteArray>& headers, CallOptions call) const {
  const FunctionResponse r = co_await invokeRaw(name, body, headers, call);
  if (r.status < 200 || r.status >= 300) throw BackendError::fromReply(r.status, r.body, r.headers);
  co_return r.data();
}

}  // namespace supabase
