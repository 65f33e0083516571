#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace brivanta::settings {

// Settings of the build, each overridable by an environment variable of the same name.
QUrl backendUrl();     // BRIVANTA_BACKEND_URL; default: localbase on this machine
QString backendKey();  // BRIVANTA_BACKEND_KEY: the publishable client key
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
