#pragma once

#include <QList>
#include <QPoint>

#include "engine/native_channels.h"
#include "plugins/native_plugin.h"

class QScreen;

namespace brivanta::host {

// Screen information: the displays and the pointer's position, in logical pixels.
class ScreenPlugin : public NativePlugin {
 public:
  QString Name() const override { return QStringLiteral("ScreenPlugin"); }
  QString Channel() const override { return QString::fromLatin1(engine::channels::kScreen); }
  void HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) override;

  static engine::channels::Display DisplayOf(const QScreen* screen);
  // The display whose rectangle holds the point, else the primary one; null without screens.
  static QScreen* ScreenUnder(const QPoint& point);
};

}  // namespace brivanta::host
