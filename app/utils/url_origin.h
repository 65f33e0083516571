#pragma once

#include <QUrl>

namespace brivanta {

// The port a scheme implies: 443 for https, else 80.
inline int schemePort(const QUrl& url) { return url.scheme() == QLatin1String("https") ? 443 : 80; }

// The port an address reaches: its own, or its scheme's.
inline int effectivePort(const QUrl& url) { return url.port(schemePort(url)); }

// Same scheme, host and port: the test for "an address of the configured backend".
inline bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.isValid() && b.isValid() && !a.host().isEmpty() &&
         a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

}  // namespace brivanta
