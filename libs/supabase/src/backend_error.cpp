/*
 * Builds the one error type for both server replies and failures without an answer. fromReply()
 * lets fromBody() read the differing JSON shapes of the services into code, message, details and
 * hint, then may take a better code from the headers. The named constructors at the end use status
 * 0, since no HTTP answer stands behind them.
 */
#include "supabase/backend_error.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace supabase {

BackendError::BackendError(int status, QString code, QString message, QString details, QString hint)
    : m_status(status),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_details(std::move(details)),
      m_hint(std::move(hint)) {
  // what() is the text people may be shown: the code stays in code() and in toString().
  m_what = (m_message.isEmpty() ? toString() : m_message).toUtf8();
}

BackendError BackendError::fromBody(int status, const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject()) {
    const QString text = QString::fromUtf8(body).trimmed();
    // The status stands in as the code, which fromReply() recognises and may replace.
    return BackendError(status, QString::number(status), text.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : text);
  }
  const QJsonObject o = doc.object();
  auto text = [&o](const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    // Numbers become text, so 404 and "404" give the same code.
    if (v.isDouble()) return QString::number(v.toInteger());
    return QString();
  };
  // The order of the keys is their priority; empty values are passed over.
  auto first = [&text](std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
      const QString v = text(k);
      if (!v.isEmpty()) return v;
    }
    return QString();
  };

  // Storage: the HTTP status is 400 for nearly everything; statusCode carries the real one.
  if (o.contains(QLatin1String("statusCode")) && o.contains(QLatin1String("error"))) {
    // A 400 reply with statusCode "404" keeps 400 as its status and gets "404" as its code.
    return BackendError(status, text("statusCode"), first({"message", "error"}), first({"code", "error"}));
  }

  // Legacy auth bodies carry the HTTP status as a number in `code` and the name in error_code.
  QString code;
  // A textual code wins and a numeric one comes last: {"code":422,"error_code":"x"} gives "x",
  // while {"code":422} alone gives "422".
  if (o.value(QLatin1String("code")).isString()) code = text("code");
  if (code.isEmpty()) code = text("error_code");
  if (code.isEmpty()) code = text("error");
  if (code.isEmpty()) code = text("code");

  QString details = text("details");
  const QJsonValue weak = o.value(QLatin1String("weak_password"));
  // Joins the reasons for a refused password, such as "length,characters", unless the body has
  // details of its own.
  if (details.isEmpty() && weak.isObject()) {
    QStringList reasons;
    for (const QJsonValue r : weak.toObject().value(QLatin1String("reasons")).toArray()) reasons << r.toString();
    details = reasons.join(QLatin1Char(','));
  }
  QString message = first({"message", "msg", "error_description", "error"});
  if (message.isEmpty()) message = QStringLiteral("HTTP %1").arg(status);
  return BackendError(status, code, message, details, text("hint"));
}

BackendError BackendError::fromReply(int status, const QByteArray& body,
                                     const QList<QPair<QByteArray, QByteArray>>& headers) {
  BackendError e = fromBody(status, body);
  // A code that merely repeats the status says nothing new, so the header may replace it. A
  // storage code of "404" in a 400 reply differs from the status and stays.
  const bool numericCode = !e.m_code.isEmpty() && e.m_code == QString::number(status);
  if (e.m_code.isEmpty() || numericCode) {
    for (const auto& [name, value] : headers) {
      if (name.compare("x-sb-error-code", Qt::CaseInsensitive) == 0 && !value.isEmpty()) {
        e.m_code = QString::fromUtf8(value);
        e.m_what = e.toString().toUtf8();
        break;
      }
    }
  }
  return e;
}

// The connection failed without an answer, so the server may or may not have acted on the request.
BackendError BackendError::network(const QString& detail) {
  return BackendError(0, QStringLiteral("network_error"), QStringLiteral("Não foi possível conectar ao servidor"),
                      detail);
}

// Used when no connection was made. The request was never sent, so repeating it cannot do the work
// twice.
BackendError BackendError::unreachable(const QString& detail) {
  return BackendError(0, QStringLiteral("unreachable"), QStringLiteral("Não foi possível conectar ao servidor"),
                      detail);
}

BackendError BackendError::timeout() {
  return BackendError(0, QStringLiteral("timeout"), QStringLiteral("O servidor demorou demais para responder"));
}

BackendError BackendError::cancelled() {
  return BackendError(0, QStringLiteral("cancelled"), QStringLiteral("Operação cancelada"));
}

// "Not found" with code "404" gives "Not found (404)"; without a message, status 500 gives "HTTP
// 500" plus the code, if there is one.
QString BackendError::toString() const {
  QString s = m_message.isEmpty() ? QStringLiteral("HTTP %1").arg(m_status) : m_message;
  if (!m_code.isEmpty()) s += QStringLiteral(" (%1)").arg(m_code);
  return s;
}

}  // namespace supabase
