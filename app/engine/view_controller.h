#pragma once

#include <QHash>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "engine/brivanta_engine.h"

namespace brivanta::engine {

// The application's side of the embedding: owns the root view, runs the entry point and
// fires the first-frame callback once the view's frame is ready to be shown.
class ViewController {
 public:
  struct Project {
    QString assetsPath;
    QString appLibraryPath;
    QString entrypoint;
    QStringList arguments;
  };

  ViewController(QSize size, Project project);
  ~ViewController();

  bool start();
  QWidget* view() const { return m_view; }
  const Project& project() const { return m_project; }

  void setNextFrameCallback(std::function<void()> callback);
  void forceRedraw();
  void reloadSystemFonts();

 private:
  void frameReady();

  Project m_project;
  QPointer<QWidget> m_view;
  std::function<void()> m_nextFrame;
  bool m_frameScheduled = false;
};

}  // namespace brivanta::engine
