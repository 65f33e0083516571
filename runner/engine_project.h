#pragma once

#include <QString>

#include <string>
#include <vector>

#include "engine/brivanta_engine.h"

namespace brivanta::host {

// What the host tells the engine about the application; kept by the main window for its
// lifetime.
class EngineProject {
 public:
  // The project of a data folder; a relative folder is taken relative to the
  // executable's folder.
  explicit EngineProject(const QString& dataFolder);

  // The application library's path inside a data folder.
  static QString appLibraryPathIn(const QString& dataFolder);

  QString assetsPath() const { return m_assetsPath; }
  QString appLibraryPath() const { return m_appLibraryPath; }
  const std::vector<std::string>& arguments() const { return m_arguments; }
  void setArguments(std::vector<std::string> arguments);

  // The C description, valid while this object lives unchanged.
  const BrivantaEngineProject* description();

 private:
  QString m_assetsPath;
  QString m_appLibraryPath;
  std::vector<std::string> m_arguments;

  QByteArray m_assetsUtf8, m_libraryUtf8;
  std::vector<const char*> m_argv;
  BrivantaEngineProject m_description{};
};

}  // namespace brivanta::host
