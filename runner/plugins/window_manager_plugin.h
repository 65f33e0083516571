#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

#include "engine/native_channels.h"
#include "plugins/native_plugin.h"

namespace brivanta::host {

// Desktop window management of the main window.
class WindowManagerPlugin : public NativePlugin {
 public:
  explicit WindowManagerPlugin(std::function<QWidget*()> window);
  QString Name() const override { return QStringLiteral("WindowManagerPlugin"); }
  QString Channel() const override { return QString::fromLatin1(engine::channels::kWindowManager); }
  void HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) override;

  // Where a window of `size` goes when centred in a display's visible area (the whole
  // display when it reports none).
  static QPoint CenteredPosition(const QSize& size, const QRect& visibleArea, const QRect& displayArea);
  // The largest window content that fits, frame included, in the area its screen leaves to
  // windows (the whole screen when it reports none).
  static QSize RoomOnScreen(const QWidget* window, const QScreen* screen);

 private:
  std::function<QWidget*()> m_window;
};

}  // namespace brivanta::host
