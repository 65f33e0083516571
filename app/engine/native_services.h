// Typed calls to the host's native plugins. Each throws PlatformChannels::CallError when
// the host does not answer or the plugin fails.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>

#include <optional>

#include "engine/native_channels.h"
#include "engine/platform_channels.h"

namespace brivanta::engine {

namespace AppLinks {
QCoro::Task<std::optional<QString>> getInitialLink();
// The next link a later start of the app hands over: resumes only once there is one.
QCoro::Task<std::optional<QString>> nextLink();
}

namespace AutoUpdater {
QCoro::Task<> setFeedUrl(QString url);
QCoro::Task<> setScheduledCheckInterval(int seconds);
QCoro::Task<> checkForUpdates(bool inBackground = false);
}  // namespace AutoUpdater

namespace FileSelector {
// The chosen file's path, or nothing when the user cancelled.
QCoro::Task<std::optional<QString>> openFile(QList<channels::FileTypeGroup> acceptedTypeGroups,
                                             QString title = QString(), QString initialDirectory = QString());
// A picture file ("png", "jpg", "jpeg", "webp", "bmp", "gif"), or nothing when cancelled.
QCoro::Task<std::optional<QString>> openImage(QString title = QStringLiteral("Escolha uma imagem"));
// The path the user chose to save to, or nothing when the user cancelled.
QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QList<channels::FileTypeGroup> acceptedTypeGroups,
                                             QString title = QString());
}  // namespace FileSelector

namespace SecureStorage {
QCoro::Task<std::optional<QString>> read(QString key);
QCoro::Task<> write(QString key, QString value);
QCoro::Task<> remove(QString key);
}  // namespace SecureStorage

namespace ScreenRetriever {
QCoro::Task<QPoint> cursorScreenPoint();
QCoro::Task<channels::Display> primaryDisplay();
QCoro::Task<QList<channels::Display>> allDisplays();
}  // namespace ScreenRetriever

namespace UrlLauncher {
QCoro::Task<bool> canLaunch(QUrl url);
QCoro::Task<bool> launch(QUrl url);
}  // namespace UrlLauncher

namespace WindowManager {
struct WindowOptions {
  std::optional<QString> title;
  std::optional<QSize> minimumSize;
  bool center = false;
};
QCoro::Task<> ensureInitialized();
QCoro::Task<> waitUntilReadyToShow(WindowOptions options);
QCoro::Task<> show();
QCoro::Task<> focus();
QCoro::Task<> setMinimumSize(QSize size);
QCoro::Task<QSize> getSize();
QCoro::Task<> setPosition(QPoint position);
QCoro::Task<> setTitle(QString title);
QCoro::Task<> center();
}  // namespace WindowManager

}  // namespace brivanta::engine
