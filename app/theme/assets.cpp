/*
 * Keeps one folder path in a function-local static, which the setter overwrites and the lookups
 * join relative names to.
 */
#include "theme/assets.h"

#include <QDir>

namespace brivanta::theme {

namespace {
QString& root() {
  static QString path;
  return path;
}
}  // namespace

void setAssetsRoot(const QString& path) { root() = path; }
QString assetsRoot() { return root(); }
QString assetPath(const QString& relative) { return QDir(root()).filePath(relative); }

}  // namespace brivanta::theme
