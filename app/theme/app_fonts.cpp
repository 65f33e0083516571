#include "theme/app_fonts.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>

#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace brivanta::theme {

namespace {

struct Added {
  QStringList families;
  // The family the icon font file declares, when it is not the one the theme addresses.
  QString iconFamily;
};

// Reads the font files into the font database: safe off the GUI thread, the database locks
// itself. Substitutions are left to the GUI thread, which reads them without a lock.
Added addFonts(const QString& assetsPath) {
  Added added;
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
      added.iconFamily = families.first();
    for (const QString& family : families)
      if (!added.families.contains(family)) added.families << family;
  }
  return added;
}

struct Registration {
  std::mutex mutex;
  std::thread worker;
  bool started = false;
  bool finished = false;
  Added added;
  // Set when the worker could not be started: the folder the wait reads itself.
  std::optional<QString> readInline;
  // A process that ends before anyone waited still lets the worker finish.
  ~Registration() {
    if (worker.joinable()) worker.join();
  }
};

Registration& registration() {
  static Registration r;
  return r;
}

}  // namespace

void startRegisteringApplicationFonts(const QString& assetsPath) {
  Registration& r = registration();
  const std::lock_guard lock(r.mutex);
  if (r.started) return;
  r.started = true;
  try {
    r.worker = std::thread([&r, assetsPath] {
      Added added = addFonts(assetsPath);
      const std::lock_guard done(r.mutex);
      r.added = std::move(added);
    });
  } catch (const std::system_error&) {
    // No thread to spare: the fonts are read on the GUI thread when first waited for.
    r.readInline = assetsPath;
  }
}

QStringList waitForApplicationFonts() {
  Registration& r = registration();
  std::thread worker;
  {
    const std::lock_guard lock(r.mutex);
    worker = std::move(r.worker);
  }
  if (worker.joinable()) worker.join();
  const std::lock_guard lock(r.mutex);
  if (r.readInline) r.added = addFonts(*std::exchange(r.readInline, std::nullopt));
  if (r.started && !r.finished) {
    r.finished = true;
    if (!r.added.iconFamily.isEmpty()) QFont::insertSubstitution(QLatin1String(kIconFamily), r.added.iconFamily);
  }
  return r.added.families;
}

QStringList registerApplicationFonts(const QString& assetsPath) {
  startRegisteringApplicationFonts(assetsPath);
  return waitForApplicationFonts();
}

}  // namespace brivanta::theme
