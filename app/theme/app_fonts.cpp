#include "theme/app_fonts.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>

namespace brivanta::theme {

QStringList registerApplicationFonts(const QString& assetsPath) {
  static QStringList registered;
  static bool done = false;
  if (done) return registered;
  done = true;

  const QDir dir(QDir(assetsPath).filePath(QStringLiteral("fonts")));
  const auto files = dir.entryInfoList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
  for (const QFileInfo& file : files) {
    const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
    if (id < 0) {
      qWarning().noquote() << "[AppFonts] could not load" << file.fileName();
      continue;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (file.baseName() == QLatin1String(kIconFamily) && !families.isEmpty() &&
        !families.contains(QLatin1String(kIconFamily)))
      QFont::insertSubstitution(QLatin1String(kIconFamily), families.first());
    for (const QString& family : families)
      if (!registered.contains(family)) registered << family;
  }
  return registered;
}

}  // namespace brivanta::theme
