#include "services/theme_service.h"

#include <QSettings>

#include <memory>

namespace brivanta {

namespace {
constexpr auto kThemeKey = "theme_mode";

std::unique_ptr<QSettings> openSettings(const QString& file) {
  if (file.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}
}  // namespace

ThemeService::ThemeService(QObject* parent, const QString& settingsFile)
    : QObject(parent), m_settingsFile(settingsFile) {
  // The preference store is local and answers at once; reading it here shows a stored dark
  // choice from the very first frame.
  const auto settings = openSettings(m_settingsFile);
  m_mode = settings->value(QLatin1String(kThemeKey), false).toBool() ? Mode::Dark : Mode::Light;
}

void ThemeService::toggleTheme() {
  m_mode = m_mode == Mode::Dark ? Mode::Light : Mode::Dark;
  emit changed();
  const auto settings = openSettings(m_settingsFile);
  settings->setValue(QLatin1String(kThemeKey), m_mode == Mode::Dark);
  settings->sync();
}

}  // namespace brivanta
