#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "engine_library.h"

namespace brivanta::host {

// What the host hands the engine: where the assets and the application library lie and
// the arguments for the application's entry point.
struct Project {
  QString dataPath;
  QString assetsPath;
  QString appLibraryPath;
  QStringList arguments;

  static Project besideExecutable(const QString& executableDir, const QStringList& arguments);
};

// The host's main window: its content is the engine's view; it stays hidden until the
// engine has drawn its first frame and releases the engine when it is closed.
class HostWindow : public QWidget {
  Q_OBJECT
 public:
  HostWindow(EngineLibrary& engine, Project project);
  ~HostWindow() override;

  // Creates the window at a logical origin and size and starts the engine.
  bool create(const QString& title, QPoint origin, QSize size);
  bool hasEngine() const { return m_controller != nullptr; }

 signals:
  void engineReleased();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void releaseEngine();

  EngineLibrary& m_engine;
  Project m_project;
  BrivantaViewControllerRef m_controller = nullptr;
  QPointer<QWidget> m_view;
};

}  // namespace brivanta::host
