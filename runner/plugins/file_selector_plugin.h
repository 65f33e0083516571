#pragma once

#include <QList>

#include "engine/native_channels.h"
#include "plugins/native_plugin.h"

namespace brivanta::host {

// The system's file open and save dialogs.
class FileSelectorPlugin : public NativePlugin {
 public:
  explicit FileSelectorPlugin(std::function<QWidget*()> window);
  QString Name() const override { return QStringLiteral("FileSelectorPlugin"); }
  QString Channel() const override { return QString::fromLatin1(engine::channels::kFileSelector); }
  void HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) override;

  // The dialog's filter for the accepted groups: "Imagens (*.png *.jpg)" lines.
  static QString NameFilter(const QList<engine::channels::FileTypeGroup>& groups);

 private:
  std::function<QWidget*()> m_window;
};

}  // namespace brivanta::host
