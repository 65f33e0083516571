/*
 * A plain Qt window around the engine's view. create passes the project's paths and arguments to
 * the engine, puts the returned view in the layout and leaves showing to the frame callback;
 * closing or destroying the window releases the engine.
 */
#include "host_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QVBoxLayout>

#include <vector>

namespace brivanta::host {

Project Project::besideExecutable(const QString& executableDir, const QStringList& arguments) {
  Project p;
  const QDir dir(executableDir);
  p.dataPath = dir.filePath(QStringLiteral("data"));
  p.assetsPath = QDir(p.dataPath).filePath(QStringLiteral("assets"));
#if defined(Q_OS_WIN)
  p.appLibraryPath = QDir(p.dataPath).filePath(QStringLiteral("app.dll"));
#else
  p.appLibraryPath = QDir(p.dataPath).filePath(QStringLiteral("app.so"));
#endif
  p.arguments = arguments;
  return p;
}

HostWindow::HostWindow(EngineLibrary& engine, Project project)
    : m_engine(engine), m_project(std::move(project)) {
  // Closing releases the engine but leaves the object itself for its owner to delete.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

HostWindow::~HostWindow() { releaseEngine(); }

bool HostWindow::create(const QString& title, QPoint origin, QSize size) {
  setWindowTitle(title);
  // Qt's geometry is in logical pixels; the platform scales it by the screen's ratio.
  setGeometry(QRect(origin, size));

  const QByteArray assets = m_project.assetsPath.toUtf8();
  const QByteArray library = m_project.appLibraryPath.toUtf8();
  // These byte arrays own the text that argv points into, so they must live through the engine's
  // create call.
  std::vector<QByteArray> args;
  std::vector<const char*> argv;
  for (const QString& a : m_project.arguments) args.push_back(a.toUtf8());
  for (const QByteArray& a : args) argv.push_back(a.constData());
  const BrivantaEngineProject project{assets.constData(), "", library.constData(), "",
                                      static_cast<int>(argv.size()), argv.data()};

  m_controller = m_engine.create(size.width(), size.height(), &project);
  if (!m_controller) return false;
  m_view = static_cast<QWidget*>(m_engine.getView(m_controller));
  // A controller without a view is released at once, which also emits engineReleased.
  if (!m_view) {
    releaseEngine();
    return false;
  }
  layout()->addWidget(m_view);
  m_view->setFocus();
  m_engine.setNextFrameCallback(
      m_controller, [](void* self) { static_cast<HostWindow*>(self)->showNormal(); }, this);
  m_engine.forceRedraw(m_controller);
  return true;
}

// After the release the controller is null, so later font changes skip the engine and the
// destructor has nothing left to release.
void HostWindow::closeEvent(QCloseEvent* event) {
  releaseEngine();
  QWidget::closeEvent(event);
}

void HostWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ApplicationFontChange && m_controller)
    m_engine.reloadSystemFonts(m_controller);
  QWidget::changeEvent(event);
}

// The signal is sent only if there was a controller, so repeated calls emit it once for each
// engine started.
void HostWindow::releaseEngine() {
  if (!m_controller) return;
  if (m_view) {
    layout()->removeWidget(m_view);
    m_view->setParent(nullptr);  // the engine owns and deletes its view
  }
  m_engine.destroy(std::exchange(m_controller, nullptr));
  emit engineReleased();
}

}  // namespace brivanta::host
