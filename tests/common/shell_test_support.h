#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "theme/app_fonts.h"
#include "theme/app_theme.h"

namespace shelltest {

inline void loadFonts() { brivanta::theme::registerApplicationFonts(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets")); }

// Writes the widget as it is drawn now to build/screenshots/<name>.png.
inline bool saveShot(QWidget* widget, const QString& name) {
  QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR));
  const QString path = QDir(QStringLiteral(BRIVANTA_SCREENSHOT_DIR)).filePath(name + QStringLiteral(".png"));
  return widget->grab().save(path);
}

}  // namespace shelltest
