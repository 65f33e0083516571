#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace brivanta::host::platform {

// The desktop's colour-scheme setting (as `gsettings get org.gnome.desktop.interface
// color-scheme` prints it) in the terms of "AppsUseLightTheme": 0 dark, 1 light.
std::optional<std::uint32_t> LightThemeFromColorScheme(const QString& setting);

}  // namespace brivanta::host::platform
