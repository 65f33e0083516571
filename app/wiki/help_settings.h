#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Settings of the build for the video tutorials, each overridable by an environment variable.
// All are empty by default: then no picture is fetched and no video address is built, so the
// help centre contacts nothing.
namespace brivanta::wiki::settings {

QString videoHost();         // BRIVANTA_TUTORIAL_VIDEO_HOST: host of the watch pages
QString videoImageHost();    // BRIVANTA_TUTORIAL_IMAGE_HOST: host of the thumbnails
QString tutorialPlaylistId();  // BRIVANTA_TUTORIAL_PLAYLIST_ID
QStringList tutorialVideoIds();  // BRIVANTA_TUTORIAL_VIDEO_IDS: four ids, comma-separated

// "https://<host>/watch?v=<id>&list=<playlist>", the ids percent-encoded; empty when the host
// or the video id is missing or the host is not a plain host name.
QUrl watchUrl(const QString& host, const QString& videoId, const QString& playlistId);
// "https://<host>/vi/<id>/hqdefault.jpg" under the same rules.
QUrl thumbnailUrl(const QString& host, const QString& videoId);

}  // namespace brivanta::wiki::settings
