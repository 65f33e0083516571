/*
 * Carries out window requests on the widget that m_window returns, looked up anew on each call
 * rather than stored. Centring and fitting share the same helpers: the window is first bounded to
 * its screen and then placed, since the position follows from its frame size. Apart from
 * ensureInitialized, a call made while there is no window is answered with an error.
 */
#include "plugins/window_manager_plugin.h"

#include <QCursor>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "plugins/screen_plugin.h"

namespace brivanta::host {

namespace {

void restoreNormal(QWidget* window) {
  // Only these three bits are cleared; others, such as the active one, are kept. A window in none
  // of these states is left untouched.
  const Qt::WindowStates state = window->windowState();
  if (state & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized))
    window->setWindowState(state & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
}

// A window larger than its screen shrinks to it, as does the smallest size it may take.
void fitOnScreen(QWidget* window, const QScreen* screen) {
  if (!screen) return;
  const QSize room = WindowManagerPlugin::RoomOnScreen(window, screen);
  // The minimum is lowered first: a widget cannot be resized below its minimum size, so the resize
  // would otherwise stop short.
  window->setMinimumSize(window->minimumSize().boundedTo(room));
  if (window->width() > room.width() || window->height() > room.height()) window->resize(window->size().boundedTo(room));
}

void centerOnPointerDisplay(QWidget* window) {
  const QScreen* screen = ScreenPlugin::ScreenUnder(QCursor::pos());
  if (!screen) return;
  fitOnScreen(window, screen);
  window->move(WindowManagerPlugin::CenteredPosition(window->frameGeometry().size(), screen->availableGeometry(),
                                                     screen->geometry()));
}

}  // namespace

WindowManagerPlugin::WindowManagerPlugin(std::function<QWidget*()> window) : m_window(std::move(window)) {}

QPoint WindowManagerPlugin::CenteredPosition(const QSize& size, const QRect& visibleArea, const QRect& displayArea) {
  const QRect area = visibleArea.isEmpty() ? displayArea : visibleArea;
  // An 800x600 window in a 1920x1040 area at (0, 40) goes to x = 1120 / 2 = 560 and y = 40 + 440 /
  // 2 = 260. A window larger than the area sticks out equally on both sides.
  return QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

QSize WindowManagerPlugin::RoomOnScreen(const QWidget* window, const QScreen* screen) {
  const QRect area = screen->availableGeometry().isEmpty() ? screen->geometry() : screen->availableGeometry();
  // Before the native window exists its frame is unknown and counts as zero. The result is at
  // least 1x1, even when the frame takes up the whole area.
  const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
  return area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
}

void WindowManagerPlugin::HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) {
  QWidget* window = m_window ? m_window() : nullptr;
  if (method == QLatin1String("ensureInitialized")) {
    result.Success();
    return;
  }
  if (!window) {
    result.Error(QStringLiteral("A janela principal não existe"));
    return;
  }
  if (method == QLatin1String("waitUntilReadyToShow")) {
    // The window exists and holds the application's view once plugins are called.
    restoreNormal(window);
    // Raising the minimum can enlarge the window, so it comes before the centring or fitting,
    // which bounds both sizes to the screen.
    if (args[QStringLiteral("minimumSize")].isObject())
      window->setMinimumSize(engine::channels::sizeFromJson(args[QStringLiteral("minimumSize")]));
    if (args[QStringLiteral("center")].toBool()) centerOnPointerDisplay(window);
    else fitOnScreen(window, window->screen());
    if (args[QStringLiteral("title")].isString()) window->setWindowTitle(args[QStringLiteral("title")].toString());
    result.Success();
  } else if (method == QLatin1String("show")) {
    // show() alone would leave a minimized window minimized. Only that bit is cleared, so a
    // maximized window comes back maximized.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    result.Success();
  } else if (method == QLatin1String("focus")) {
    window->activateWindow();
    if (QWidget* focus = window->focusWidget()) focus->setFocus(Qt::ActiveWindowFocusReason);
    result.Success();
  } else if (method == QLatin1String("setMinimumSize")) {
    // Here the arguments are the size itself, not an object with a minimumSize member.
    window->setMinimumSize(engine::channels::sizeFromJson(args));
    fitOnScreen(window, window->screen());
    result.Success();
  } else if (method == QLatin1String("getSize")) {
    // The reported size includes the title bar and borders, while setMinimumSize limits the
    // content without them.
    result.Success(engine::channels::sizeToJson(window->frameGeometry().size()));
  } else if (method == QLatin1String("setPosition")) {
    window->move(engine::channels::pointFromJson(args));
    result.Success();
  } else if (method == QLatin1String("setTitle")) {
    window->setWindowTitle(args[QStringLiteral("title")].toString());
    result.Success();
  } else if (method == QLatin1String("center")) {
    centerOnPointerDisplay(window);
    result.Success();
  } else {
    UnknownMethod(method, result);
  }
}

}  // namespace brivanta::host
