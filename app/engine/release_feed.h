// The release feed as both the host's updater and the application's launch check read it:
// one reading of the feed, one version comparison, one rule for acceptable addresses.
// Header-only, so that the host and the application agree without sharing code.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <optional>

namespace brivanta::engine::feed {

// The newest release a feed offers.
struct Offer {
  QString version;         // compared with the installed one
  QString displayVersion;  // what the user is shown
  QUrl downloadUrl;        // a web page or file, opened in the browser
};

// Four numbers: "+" reads as ".", a piece that is not a decimal integer counts 0, missing
// pieces are 0 and pieces after the fourth are ignored.
inline std::array<qint64, 4> versionParts(const QString& text) {
  std::array<qint64, 4> parts{0, 0, 0, 0};
  QString normalised = text.trimmed();
  normalised.replace(QLatin1Char('+'), QLatin1Char('.'));
  const QStringList pieces = normalised.split(QLatin1Char('.'));
  for (int i = 0; i < 4 && i < pieces.size(); ++i) {
    bool ok = false;
    const qint64 n = pieces[i].toLongLong(&ok, 10);
    parts[size_t(i)] = ok ? n : 0;
  }
  return parts;
}

inline bool isRemoteNewer(const QString& remote, const QString& installed) {
  const auto r = versionParts(remote);
  const auto l = versionParts(installed);
  for (size_t i = 0; i < 4; ++i)
    if (r[i] != l[i]) return r[i] > l[i];
  return false;
}

// The value of the first sparkle:version="..." anywhere in the feed's text.
inline std::optional<QString> firstSparkleVersion(const QByteArray& feed) {
  static const QRegularExpression re(QStringLiteral("sparkle:version=\"([^\"]+)\""));
  const auto match = re.match(QString::fromUtf8(feed));
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1);
}

// A feed is only ever fetched over HTTPS; plain HTTP is allowed to a loopback address alone
// (a feed served on this machine).
inline bool isAcceptedFeedUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host().toLower();
  if (host == QLatin1String("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

namespace detail {
inline QString attribute(const QString& tag, const QString& name) {
  const QRegularExpression re(QStringLiteral("\\s%1\\s*=\\s*\"([^\"]*)\"").arg(QRegularExpression::escape(name)));
  const auto m = re.match(tag);
  return m.hasMatch() ? m.captured(1) : QString();
}
inline bool isWeb(const QUrl& u) {
  const QString scheme = u.scheme().toLower();
  return u.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !u.host().isEmpty();
}
}  // namespace detail

// The first item's offer: the version as firstSparkleVersion finds it, the download from the
// item's enclosure or else its link. Nothing when either is missing or the download is not a
// web address.
inline std::optional<Offer> firstOffer(const QByteArray& feed) {
  const auto version = firstSparkleVersion(feed);
  if (!version) return std::nullopt;
  const QString text = QString::fromUtf8(feed);
  const int start = text.indexOf(QLatin1String("<item"));
  if (start < 0) return std::nullopt;
  const int end = text.indexOf(QLatin1String("</item>"), start);
  const QString item = text.mid(start, end < 0 ? -1 : end - start);

  Offer offer;
  offer.version = *version;
  const int enclosure = item.indexOf(QLatin1String("<enclosure"));
  if (enclosure >= 0) {
    const QString tag = item.mid(enclosure, item.indexOf(QLatin1Char('>'), enclosure) - enclosure);
    offer.downloadUrl = QUrl(detail::attribute(tag, QStringLiteral("url")));
    offer.displayVersion = detail::attribute(tag, QStringLiteral("sparkle:shortVersionString"));
  }
  if (!detail::isWeb(offer.downloadUrl)) {
    static const QRegularExpression link(QStringLiteral("<link>\\s*([^<]*?)\\s*</link>"));
    const auto m = link.match(item);
    offer.downloadUrl = m.hasMatch() ? QUrl(m.captured(1)) : QUrl();
  }
  if (!detail::isWeb(offer.downloadUrl)) return std::nullopt;
  if (offer.displayVersion.isEmpty()) offer.displayVersion = offer.version;
  return offer;
}

}  // namespace brivanta::engine::feed
