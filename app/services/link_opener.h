#pragma once

#include <QUrl>

namespace brivanta {

// Opens web and e-mail links in the user's external applications, through the host's URL
// launcher when it has one, else through the desktop services of the toolkit.
class LinkOpener {
 public:
  static bool open(const QUrl& url);
};

}  // namespace brivanta
