#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace brivanta::settings {

// Settings of the build, each overridable by an environment variable of the same name.
// BRIVANTA_BACKEND_URL, else the backend setting file, else localbase's usual address on this
// machine (nothing may answer there: the sign-in page then says so).
QUrl backendUrl();
QString backendKey();  // BRIVANTA_BACKEND_KEY, else the setting file: the publishable client key
// The backend setting, ${XDG_CONFIG_HOME:-~/.config}/brivanta/backend.env: lines
// BRIVANTA_BACKEND_URL= and BRIVANTA_BACKEND_KEY=, read and never run. brivanta-localbase
// writes it when its first line is its marker; the "Servidor" page writes one of the user's own.
QString backendSettingPath();
// Writes the user's own backend setting (owner-only) and makes it this process's backend
// setting too, for what it starts. Empty when written, else why not.
QString saveBackendSetting(const QUrl& url, const QString& key);
// The backend runs on this computer (a loopback address): its accounts exist nowhere else.
bool backendIsOnThisComputer();
// The folder where the local backend writes the mails it would send (it sends none):
// LOCALBASE_OUTBOX_DIR where a development run took localbase's settings, else the local
// backend package's, ${XDG_DATA_HOME:-~/.local/share}/brivanta-localbase/outbox. As the user
// reads it: the home folder shown as "~".
QString localMailFolder();
// Where a password-reset mail's link leads: into the app (brivanta://auth/) for an account of
// this computer's backend, which no web page can serve; else the maker's web application.
QUrl passwordResetRedirect();
// BRIVANTA_APPCAST_URL: the release feed of the updater. Empty unless the build option of the
// same name or the variable sets it; empty means no update check ever runs.
QUrl appcastUrl();
QUrl siteUrl();           // BRIVANTA_SITE_URL: the maker's web site (terms, privacy)
QUrl termsOfUseUrl();     // site + "/termos-uso/"
QUrl privacyPolicyUrl();  // site + "/politica-privacidade/"
// BRIVANTA_WEB_APP_URL: the root of the maker's web application, where the password-reset
// mail's link leads.
QUrl webAppUrl();
// BRIVANTA_CHAT_LINK_HOST: the host of the messaging service's click-to-chat links (a bare
// host name; anything else falls back to the default).
QString chatLinkHost();

}  // namespace brivanta::settings
