/*
 * Answers the application's questions about the pointer and the displays by reading the toolkit's
 * current screen state on each call, so nothing is cached and screen changes need no tracking.
 */
#include "plugins/screen_plugin.h"

#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>

namespace brivanta::host {

// The screen must not be null. With a 40 pixel bar along the top of a 1920x1080 screen, size stays
// 1920x1080 while the visible area starts at (0, 40) and measures 1920x1040.
engine::channels::Display ScreenPlugin::DisplayOf(const QScreen* screen) {
  engine::channels::Display d;
  d.id = screen->name();
  d.name = screen->model().isEmpty() ? screen->name() : screen->model();
  d.size = screen->geometry().size();
  d.visiblePosition = screen->availableGeometry().topLeft();
  d.visibleSize = screen->availableGeometry().size();
  d.scaleFactor = screen->devicePixelRatio();
  return d;
}

// A screen 1920 wide starting at 0 holds x from 0 to 1919, so x = 1920 falls to its right-hand
// neighbour.
QScreen* ScreenPlugin::ScreenUnder(const QPoint& point) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().contains(point)) return screen;
  }
  return QGuiApplication::primaryScreen();
}

void ScreenPlugin::HandleMethodCall(const QString& method, const QJsonValue&, MethodResult result) {
  if (method == QLatin1String("getCursorScreenPoint")) {
    result.Success(engine::channels::pointToJson(QCursor::pos()));
  } else if (method == QLatin1String("getPrimaryDisplay")) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
      result.Error(QStringLiteral("Nenhuma tela disponível"));
      return;
    }
    result.Success(DisplayOf(primary).toJson());
  } else if (method == QLatin1String("getAllDisplays")) {
    // Without screens this succeeds with an empty list, whereas getPrimaryDisplay fails.
    QJsonArray displays;
    for (const QScreen* screen : QGuiApplication::screens()) displays.append(DisplayOf(screen).toJson());
    result.Success(displays);
  } else {
    UnknownMethod(method, result);
  }
}

}  // namespace brivanta::host
