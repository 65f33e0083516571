#include "services/build_settings.h"

#include <QRegularExpression>
#include <QtGlobal>

namespace brivanta::settings {

namespace {
QString env(const char* name, const QString& fallback) {
  const QByteArray value = qgetenv(name);
  return value.isEmpty() ? fallback : QString::fromUtf8(value);
}
}  // namespace

QUrl backendUrl() { return QUrl(env("BRIVANTA_BACKEND_URL", QStringLiteral("http://127.0.0.1:54321"))); }

QString backendKey() { return env("BRIVANTA_BACKEND_KEY", QString()); }

QUrl appcastUrl() { return QUrl(env("BRIVANTA_APPCAST_URL", QStringLiteral(BRIVANTA_DEFAULT_APPCAST_URL))); }

QUrl siteUrl() { return QUrl(env("BRIVANTA_SITE_URL", QStringLiteral("https://brivanta.com.br"))); }

QUrl termsOfUseUrl() { return siteUrl().resolved(QUrl(QStringLiteral("/termos-uso/"))); }

QUrl privacyPolicyUrl() { return siteUrl().resolved(QUrl(QStringLiteral("/politica-privacidade/"))); }

QUrl webAppUrl() { return QUrl(env("BRIVANTA_WEB_APP_URL", QStringLiteral("https://app.brivanta.com.br/"))); }

QString chatLinkHost() {
  static const QString kDefault = QStringLiteral("wa.me");
  const QString host = env("BRIVANTA_CHAT_LINK_HOST", kDefault).trimmed().toLower();
  // A host name only: no scheme, path, port, credentials or blanks can ride in on it.
  static const QRegularExpression hostName(QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$"));
  return hostName.match(host).hasMatch() ? host : kDefault;
}

}  // namespace brivanta::settings
