#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace brivanta {

// Opens web and e-mail links in the user's external applications, through the host's URL
// launcher when it has one, else through the desktop services of the toolkit.
class LinkOpener {
 public:
  static QCoro::Task<bool> open(QUrl url);
  // Shows a folder of this computer in the system's file manager, through the host's URL
  // launcher only (false without one, or when it fails).
  static QCoro::Task<bool> openFolder(QString path);
};

}  // namespace brivanta
