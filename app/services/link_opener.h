#pragma once

#include <QUrl>

#include <QCoroTask>

namespace brivanta {

// Opens web and e-mail links in the user's external applications, through the host's URL
// launcher when it has one, else through the desktop services of the toolkit.
class LinkOpener {
 public:
  static QCoro::Task<bool> open(QUrl url);
};

}  // namespace brivanta
