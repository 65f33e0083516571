#include <QApplication>
#include <QTextStream>

#include "host_window.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brivanta"));
  QApplication::setOrganizationName(QStringLiteral("Brivanta"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.21+21"));

  QStringList arguments = QApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();  // the program path

  using namespace brivanta::host;
  const Project project = Project::besideExecutable(QApplication::applicationDirPath(), arguments);
  EngineLibrary engine;
  QString error;
  if (!engine.load(project.appLibraryPath, &error)) {
    QTextStream(stderr) << "Brivanta: cannot load the application library: " << error << '\n';
    return 1;
  }
  HostWindow window(engine, project);
  if (!window.create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(1280, 720))) {
    QTextStream(stderr) << "Brivanta: the application could not start\n";
    return 1;
  }
  return QApplication::exec();
}
