/*
 * Works out where the application's assets and library lie and packs them, with the arguments,
 * into the C structure the engine takes.
 */
#include "engine_project.h"

#include <QCoreApplication>
#include <QDir>

namespace brivanta::host {

EngineProject::EngineProject(const QString& dataFolder) {
  QDir data(dataFolder);
  if (data.isRelative()) data.setPath(QDir(QCoreApplication::applicationDirPath()).filePath(dataFolder));
  m_assetsPath = data.filePath(QStringLiteral("assets"));
  m_appLibraryPath = appLibraryPathIn(data.path());
}

QString EngineProject::appLibraryPathIn(const QString& dataFolder) {
#if defined(Q_OS_WIN)
  return QDir(dataFolder).filePath(QStringLiteral("app.dll"));
#else
  return QDir(dataFolder).filePath(QStringLiteral("app.so"));
#endif
}

void EngineProject::setArguments(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }

// The structure only borrows pointers into members, so each call rebuilds them from the current
// strings. An earlier result must not be used after another call or a change of the arguments.
const BrivantaEngineProject* EngineProject::description() {
  m_assetsUtf8 = m_assetsPath.toUtf8();
  m_libraryUtf8 = m_appLibraryPath.toUtf8();
  m_argv.clear();
  for (const std::string& a : m_arguments) m_argv.push_back(a.c_str());
  m_description = BrivantaEngineProject{m_assetsUtf8.constData(), m_libraryUtf8.constData(), "",
                                        static_cast<int>(m_argv.size()), m_argv.data()};
  return &m_description;
}

}  // namespace brivanta::host
