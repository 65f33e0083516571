#include "supabase/backend_error.h"

#include <QJsonDocument>

namespace supabase {

BackendError::BackendError(int status, QString code, QString message, QString details,
                           QString hint)
    : m_status(status),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_details(std::move(details)),
      m_hint(std::move(hint)) {
  m_what = toString().toUtf8();
}

BackendError BackendError::fromBody(int status, const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject()) {
    const QString text = QString::fromUtf8(body).trimmed();
    return BackendError(status, QString::number(status),
                        text.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : text);
  }
  const QJsonObject o = doc.object();
  auto text = [&o](const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toInteger());
    return QString();
  };
  QString code = text("code");
  if (code.isEmpty()) code = text("error_code");
  if (code.isEmpty()) code = text("error");
  QString message = text("message");
  if (message.isEmpty()) message = text("msg");
  if (message.isEmpty()) message = text("error_description");
  if (message.isEmpty()) message = text("error");
  return BackendError(status, code, message, text("details"), text("hint"));
}

QString BackendError::toString() const {
  QString s = m_message.isEmpty() ? QStringLiteral("HTTP %1").arg(m_status) : m_message;
  if (!m_code.isEmpty()) s += QStringLiteral(" (%1)").arg(m_code);
  return s;
}

}  // namespace supabase
