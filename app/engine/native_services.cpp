/*
 * Turns typed arguments into JSON method calls on the host's plugin channels and the JSON replies
 * back into typed values. Apart from openImage, which builds on openFile, every public function
 * goes through the local call helper to the single PlatformChannels instance, awaits the reply and
 * converts it. No state is kept here, so any ordering between calls is up to the caller. A
 * CallError passes through uncaught, which keeps a failed call distinct from an empty or negative
 * answer.
 */
#include "engine/native_services.h"

#include <QJsonArray>
#include <QJsonObject>

namespace brivanta::engine {

namespace {

// Not a coroutine itself: it hands back the channel's task. QCoro tasks start eagerly, so a
// registered handler is invoked before this returns, while a failure surfaces only when the task
// is awaited.
QCoro::Task<QJsonValue> call(const char* channel, const char* method, QJsonValue args = QJsonValue()) {
  return PlatformChannels::instance().call(QString::fromLatin1(channel), QString::fromLatin1(method), std::move(args));
}

// Only a JSON string counts as text: null or any other type gives nullopt, while "" gives a
// present, empty string.
std::optional<QString> optionalText(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

}  // namespace

QCoro::Task<std::optional<QString>> AppLinks::getInitialLink() {
  auto pending = call(channels::kAppLinks, "getInitialLink");
  auto result = co_await std::move(pending);
  co_return optionalText(std::move(result));
}

// May stay suspended for as long as the application runs. A caller looping on it should stop at
// nullopt, since calling again would displace the newer call that took its place.
QCoro::Task<std::optional<QString>> AppLinks::nextLink() {
  auto pending = call(channels::kAppLinks, "nextLink");
  auto result = co_await std::move(pending);
  co_return optionalText(std::move(result));
}

QCoro::Task<> AutoUpdater::setFeedUrl(QString url) {
  // The task is kept in a local so that the braced list stays out of the co_await, for the
  // compiler reason given in openImage.
  auto pending = call(channels::kUpdater, "setFeedURL", QJsonObject{{QStringLiteral("url"), url}});
  co_await std::move(pending);
}

QCoro::Task<> AutoUpdater::setScheduledCheckInterval(int seconds) {
  auto pending =
      call(channels::kUpdater, "setScheduledCheckInterval", QJsonObject{{QStringLiteral("seconds"), seconds}});
  co_await std::move(pending);
}

// The flag is always sent, so a call without arguments asks for the foreground check with its
// dialogs; a silent check has to pass true.
QCoro::Task<> AutoUpdater::checkForUpdates(bool inBackground) {
  auto pending =
      call(channels::kUpdater, "checkForUpdates", QJsonObject{{QStringLiteral("inBackground"), inBackground}});
  co_await std::move(pending);
}

QCoro::Task<std::optional<QString>> FileSelector::openFile(QList<channels::FileTypeGroup> groups, QString title,
                                                           QString initialDirectory) {
  QJsonArray jsonGroups;
  for (const auto& g : groups) jsonGroups.append(g.toJson());
  QJsonObject args{{QStringLiteral("acceptedTypeGroups"), jsonGroups}};
  // Empty texts are left out rather than sent as "", so the host sees the key as absent. With no
  // title or directory, the arguments hold just acceptedTypeGroups.
  if (!title.isEmpty()) args.insert(QStringLiteral("title"), title);
  if (!initialDirectory.isEmpty()) args.insert(QStringLiteral("initialDirectory"), initialDirectory);
  auto pending = call(channels::kFileSelector, "openFile", args);
  auto result = co_await std::move(pending);
  co_return optionalText(std::move(result));
}

QCoro::Task<std::optional<QString>> FileSelector::openImage(QString title) {
  channels::FileTypeGroup images;
  images.label = QStringLiteral("Imagens");
  images.extensions = QStringList{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("gif")};
  // Built outside the co_await: GCC 12 trips over braced lists inside one.
  QList<channels::FileTypeGroup> groups{images};
  co_return co_await openFile(groups, title);
}

// Yields only a path; writing the file is left to the caller. Unlike the title, suggestedName is
// sent even when empty.
QCoro::Task<std::optional<QString>> FileSelector::saveFile(QString suggestedName, QList<channels::FileTypeGroup> groups,
                                                           QString title) {
  QJsonArray jsonGroups;
  for (const auto& g : groups) jsonGroups.append(g.toJson());
  QJsonObject args{{QStringLiteral("acceptedTypeGroups"), jsonGroups},
                   {QStringLiteral("suggestedName"), suggestedName}};
  if (!title.isEmpty()) args.insert(QStringLiteral("title"), title);
  auto pending = call(channels::kFileSelector, "saveFile", args);
  auto result = co_await std::move(pending);
  co_return optionalText(std::move(result));
}

// Nullopt means no text is stored under the key; an unreachable store throws instead, so the two
// must not be handled alike.
QCoro::Task<std::optional<QString>> SecureStorage::read(QString key) {
  auto pending = call(channels::kSecureStorage, "read", QJsonObject{{QStringLiteral("key"), key}});
  auto result = co_await std::move(pending);
  co_return optionalText(std::move(result));
}

QCoro::Task<> SecureStorage::write(QString key, QString value) {
  auto pending = call(channels::kSecureStorage, "write",
                      QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
  co_await std::move(pending);
}

// Named remove because delete is a C++ keyword; the channel's method is still "delete".
QCoro::Task<> SecureStorage::remove(QString key) {
  auto pending = call(channels::kSecureStorage, "delete", QJsonObject{{QStringLiteral("key"), key}});
  co_await std::move(pending);
}

QCoro::Task<QPoint> ScreenRetriever::cursorScreenPoint() {
  auto pending = call(channels::kScreen, "getCursorScreenPoint");
  auto result = co_await std::move(pending);
  // toInt yields 0 for a missing or fractional number, so the host must send whole pixels: {"x":
  // 12.5, "y": 40} reads as (0, 40).
  co_return channels::pointFromJson(std::move(result));
}

QCoro::Task<channels::Display> ScreenRetriever::primaryDisplay() {
  auto pending = call(channels::kScreen, "getPrimaryDisplay");
  auto result = co_await std::move(pending);
  co_return channels::Display::fromJson(std::move(result));
}

QCoro::Task<QList<channels::Display>> ScreenRetriever::allDisplays() {
  QList<channels::Display> out;
  auto pending = call(channels::kScreen, "getAllDisplays");
  const QJsonValue displays = co_await std::move(pending);
  // A reply that is not an array reads as an empty list, so callers cannot count on a first
  // element.
  for (const QJsonValue& d : displays.toArray()) out << channels::Display::fromJson(d);
  co_return out;
}

// The address travels percent-encoded, so "/a b" is sent as "/a%20b". A reply that is not a
// boolean counts as false.
QCoro::Task<bool> UrlLauncher::canLaunch(QUrl url) {
  auto pending =
      call(channels::kUrlLauncher, "canLaunch", QJsonObject{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}});
  const QJsonValue r = co_await std::move(pending);
  co_return r.toBool();
}

QCoro::Task<bool> UrlLauncher::launch(QUrl url) {
  auto pending =
      call(channels::kUrlLauncher, "launch", QJsonObject{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}});
  const QJsonValue r = co_await std::move(pending);
  co_return r.toBool();
}

QCoro::Task<> WindowManager::ensureInitialized() {
  auto pending = call(channels::kWindowManager, "ensureInitialized");
  co_await std::move(pending);
}

QCoro::Task<> WindowManager::waitUntilReadyToShow(WindowOptions options) {
  // center is always sent, the other options only when set. A minimum size of 800 by 600 alone
  // gives {"center": false, "minimumSize": {"width": 800, "height": 600}}; a title set to "" is
  // still sent.
  QJsonObject args{{QStringLiteral("center"), options.center}};
  if (options.title) args.insert(QStringLiteral("title"), *options.title);
  if (options.minimumSize) args.insert(QStringLiteral("minimumSize"), channels::sizeToJson(*options.minimumSize));
  auto pending = call(channels::kWindowManager, "waitUntilReadyToShow", args);
  co_await std::move(pending);
}

// A separate step from waitUntilReadyToShow, which only prepares the window; awaiting that one
// first has the options applied before the window appears.
QCoro::Task<> WindowManager::show() {
  auto pending = call(channels::kWindowManager, "show");
  co_await std::move(pending);
}

QCoro::Task<> WindowManager::focus() {
  auto pending = call(channels::kWindowManager, "focus");
  co_await std::move(pending);
}

QCoro::Task<> WindowManager::setMinimumSize(QSize size) {
  auto pending = call(channels::kWindowManager, "setMinimumSize", channels::sizeToJson(size));
  co_await std::move(pending);
}

QCoro::Task<QSize> WindowManager::getSize() {
  auto pending = call(channels::kWindowManager, "getSize");
  auto result = co_await std::move(pending);
  // A reply without the numbers gives QSize(0, 0), for which isValid() is still true; isEmpty()
  // detects it.
  co_return channels::sizeFromJson(std::move(result));
}

QCoro::Task<> WindowManager::setPosition(QPoint position) {
  auto pending = call(channels::kWindowManager, "setPosition", channels::pointToJson(position));
  co_await std::move(pending);
}

QCoro::Task<> WindowManager::setTitle(QString title) {
  auto pending = call(channels::kWindowManager, "setTitle", QJsonObject{{QStringLiteral("title"), title}});
  co_await std::move(pending);
}

QCoro::Task<> WindowManager::center() {
  auto pending = call(channels::kWindowManager, "center");
  co_await std::move(pending);
}

}  // namespace brivanta::engine
