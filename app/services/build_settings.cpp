/*
 * Answers where the backend, the web pages and the local mail folder are, from environment
 * variables first and then from a setting file or built-in defaults. Nothing read is cached: each
 * call looks again, so a value changed while the process runs is seen by the next call. Saving the
 * backend setting relies on this: it writes the file and then sets the variables, which from then
 * on win over the file.
 */
#include "services/build_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtGlobal>

namespace brivanta::settings {

namespace {
// A variable that is set but empty counts as unset and gives the fallback.
QString env(const char* name, const QString& fallback) {
  const QByteArray value = qgetenv(name);
  return value.isEmpty() ? fallback : QString::fromUtf8(value);
}

// The value of `name` in the setting file: the last line naming it, as the launcher reads it.
QString settingValue(const QString& name) {
  QFile f(backendSettingPath());
  if (!f.open(QIODevice::ReadOnly)) return {};
  QString value;
  const QString prefix = name + QLatin1Char('=');
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    // No break here, so a later line overrides an earlier one. The rest of the line is taken as it
    // stands: quotes would become part of the value.
    if (line.startsWith(prefix)) value = line.mid(prefix.size());
  }
  return value;
}

}  // namespace

QString backendSettingPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("brivanta/backend.env"));
}

// The address and the key come as a pair: a key from the file never goes with an address from
// the environment.
QUrl backendUrl() {
  if (!qEnvironmentVariableIsEmpty("BRIVANTA_BACKEND_URL")) return QUrl(qEnvironmentVariable("BRIVANTA_BACKEND_URL"));
  const QString fromFile = settingValue(QStringLiteral("BRIVANTA_BACKEND_URL"));
  return QUrl(fromFile.isEmpty() ? QStringLiteral("http://127.0.0.1:54321") : fromFile);
}

QString backendKey() {
  // The test is on the address variable, not on the key's: with an address in the environment the
  // key comes from there too, even when that leaves it empty.
  if (!qEnvironmentVariableIsEmpty("BRIVANTA_BACKEND_URL")) return qEnvironmentVariable("BRIVANTA_BACKEND_KEY");
  return settingValue(QStringLiteral("BRIVANTA_BACKEND_KEY"));
}

QString saveBackendSetting(const QUrl& url, const QString& key) {
  const QString address = url.toString(QUrl::StripTrailingSlash);
  // One line each: nothing that could end a line or start another rides in.
  for (const QString& value : {address, key})
    for (QChar c : value)
      if (c.unicode() < 0x20 || c.unicode() == 0x7f) return QStringLiteral("O endereço ou a chave tem caracteres inválidos.");
  const QString path = backendSettingPath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    return QStringLiteral("Não foi possível criar a pasta %1.").arg(QFileInfo(path).absolutePath());
  // QSaveFile collects the text in a temporary file and replaces the real one only in commit(), so
  // a failed write leaves the previous setting whole.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    return QStringLiteral("Não foi possível gravar %1: %2").arg(path, f.errorString());
  // Narrowed before anything is written, so the key is never in a file with wider permissions.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write("# Servidor do Brivanta, gravado pelo aplicativo\n");
  f.write("BRIVANTA_BACKEND_URL=" + address.toUtf8() + "\n");
  f.write("BRIVANTA_BACKEND_KEY=" + key.toUtf8() + "\n");
  if (!f.commit()) return QStringLiteral("Não foi possível gravar %1: %2").arg(path, f.errorString());
  // Only after the commit, so a failed save leaves the process on its old setting. Both variables
  // are needed, since backendKey() ignores the file once the address is in the environment.
  qputenv("BRIVANTA_BACKEND_URL", address.toUtf8());
  qputenv("BRIVANTA_BACKEND_KEY", key.toUtf8());
  return {};
}

bool backendIsOnThisComputer() {
  const QString host = backendUrl().host();
  return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

QString localMailFolder() {
  QString folder = qEnvironmentVariable("LOCALBASE_OUTBOX_DIR");
  if (folder.isEmpty())
    folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                 .filePath(QStringLiteral("brivanta-localbase/outbox"));
  folder = QDir::cleanPath(folder);
  const QString home = QDir::homePath();
  // The slash in the test keeps a sibling such as /home/user2 from matching the home /home/user.
  // The cut leaves that slash in place: /home/user/mail becomes ~/mail.
  if (folder.startsWith(home + QLatin1Char('/'))) folder = QLatin1Char('~') + folder.mid(home.size());
  return folder;
}

QUrl passwordResetRedirect() {
  return backendIsOnThisComputer() ? QUrl(QStringLiteral("brivanta://auth/")) : webAppUrl();
}

QUrl appcastUrl() { return QUrl(env("BRIVANTA_APPCAST_URL", QStringLiteral(BRIVANTA_DEFAULT_APPCAST_URL))); }

QUrl siteUrl() { return QUrl(env("BRIVANTA_SITE_URL", QStringLiteral("https://brivanta.com.br"))); }

// The leading slash makes resolved() replace whatever path the site address has, not append to it.
QUrl termsOfUseUrl() { return siteUrl().resolved(QUrl(QStringLiteral("/termos-uso/"))); }

QUrl privacyPolicyUrl() { return siteUrl().resolved(QUrl(QStringLiteral("/politica-privacidade/"))); }

QUrl webAppUrl() { return QUrl(env("BRIVANTA_WEB_APP_URL", QStringLiteral("https://app.brivanta.com.br/"))); }

QString chatLinkHost() {
  static const QString kDefault = QStringLiteral("wa.me");
  const QString host = env("BRIVANTA_CHAT_LINK_HOST", kDefault).trimmed().toLower();
  // A host name only: no scheme, path, port, credentials or blanks can ride in on it.
  static const QRegularExpression hostName(QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$"));
  // The pattern wants at least one dot, so a single label such as "localhost" also gives the
  // default.
  return hostName.match(host).hasMatch() ? host : kDefault;
}

}  // namespace brivanta::settings
