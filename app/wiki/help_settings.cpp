/*
 * Reads the tutorial video settings from environment variables and builds the watch and thumbnail
 * addresses from them. The readers look at the environment on each call and give empty text for an
 * unset variable. The two builders take their values as arguments and return an empty QUrl when
 * the host has the wrong form or the video id is empty.
 */
#include "wiki/help_settings.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace brivanta::wiki::settings {

using namespace Qt::StringLiterals;

namespace {

QString env(const char* name) { return QString::fromUtf8(qgetenv(name)).trimmed(); }

// A host name with an optional port, nothing that could smuggle a path, user or scheme.
bool plainHost(const QString& host) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
  return re.match(host).hasMatch();
}

QUrl base(const QString& host) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  const qsizetype colon = host.indexOf(u':');
  url.setHost(colon < 0 ? host : host.left(colon));
  if (colon >= 0) url.setPort(host.mid(colon + 1).toInt());
  return url;
}

}  // namespace

QString videoHost() { return env("BRIVANTA_TUTORIAL_VIDEO_HOST"); }
QString videoImageHost() { return env("BRIVANTA_TUTORIAL_IMAGE_HOST"); }
QString tutorialPlaylistId() { return env("BRIVANTA_TUTORIAL_PLAYLIST_ID"); }

QStringList tutorialVideoIds() {
  QStringList ids = env("BRIVANTA_TUTORIAL_VIDEO_IDS").split(u',');
  // Empty entries keep their place, so "a,,c" gives "a", "", "c", "": the list has exactly four
  // slots, and extra ids are dropped.
  for (QString& id : ids) id = id.trimmed();
  while (ids.size() < 4) ids << QString();
  return ids.mid(0, 4);
}

QUrl watchUrl(const QString& host, const QString& videoId, const QString& playlistId) {
  if (!plainHost(host) || videoId.isEmpty()) return {};
  QUrl url = base(host);
  url.setPath(QStringLiteral("/watch"));
  // Every character outside the unreserved set is encoded, so an id cannot add a parameter.
  const QString query = u"v="_s.append(QString::fromLatin1(QUrl::toPercentEncoding(videoId))) + u"&list="_s +
                        QString::fromLatin1(QUrl::toPercentEncoding(playlistId));
  url.setQuery(query, QUrl::StrictMode);
  return url;
}

QUrl thumbnailUrl(const QString& host, const QString& videoId) {
  if (!plainHost(host) || videoId.isEmpty()) return {};
  QUrl url = base(host);
  // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb".
  url.setPath(u"/vi/"_s + QString::fromLatin1(QUrl::toPercentEncoding(videoId)) + u"/hqdefault.jpg"_s,
              QUrl::StrictMode);
  return url;
}

}  // namespace brivanta::wiki::settings
