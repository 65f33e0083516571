#pragma once

#include <QString>

namespace brivanta::theme {

// The folder of the application's assets (fonts, images, templates), set once at start.
void setAssetsRoot(const QString& path);
QString assetsRoot();
// `relative` inside the assets folder, e.g. "Brivanta_LockupPrincipal_White.svg".
QString assetPath(const QString& relative);

}  // namespace brivanta::theme
