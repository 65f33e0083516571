// The channels of the host's native plugins: names, methods and the JSON they carry.
// Header-only, so that the host and the application agree on them without sharing code.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

namespace brivanta::engine::channels {

// Incoming application links. "getInitialLink" () -> text | null: the link the process
// was started with (an argument whose scheme is kAppLinkScheme). "nextLink" () -> text | null:
// answers once a later start of the app hands a link over to this one (null: a newer call took
// its place); the application calls it again for the next.
inline constexpr char kAppLinks[] = "brivanta/app_links";
inline constexpr char kAppLinkScheme[] = "brivanta";

// Auto-update from a release feed. "setFeedURL" {"url"}; "setScheduledCheckInterval"
// {"seconds"} (0 stops scheduled checks); "checkForUpdates" {"inBackground": bool}: the
// foreground check shows its own dialogs. All reply null.
inline constexpr char kUpdater[] = "brivanta/updater";

// File open dialogs. "openFile" {"title"?, "initialDirectory"?, "acceptedTypeGroups":
// [{"label", "extensions": ["png", ...]}]} -> path | null when cancelled. "saveFile" {"title"?,
// "suggestedName", "acceptedTypeGroups"} -> the path to write | null when cancelled.
inline constexpr char kFileSelector[] = "brivanta/file_selector";

// Secure credential storage. "read" {"key"} -> text | null; "write" {"key", "value"};
// "delete" {"key"}. Fails when the system's store cannot be reached.
inline constexpr char kSecureStorage[] = "brivanta/secure_storage";

// Screen information in logical pixels. "getCursorScreenPoint" -> {"x", "y"};
// "getPrimaryDisplay" -> display; "getAllDisplays" -> [display]; a display is
// {"id", "name", "size": {"width", "height"}, "visiblePosition": {"x", "y"},
// "visibleSize": {"width", "height"}, "scaleFactor"}.
inline constexpr char kScreen[] = "brivanta/screen";

// URL launching in an external application. "canLaunch" {"url"} -> bool; "launch"
// {"url"} -> bool (false when nothing opened it). Only web, e-mail, phone and messaging
// addresses are opened.
inline constexpr char kUrlLauncher[] = "brivanta/url_launcher";

// The main window. "ensureInitialized"; "waitUntilReadyToShow" {"title"?, "minimumSize"?:
// {"width", "height"}, "center"?: bool} replies once the window can be shown, after
// restoring it to its normal state and applying the options; "show" (restores and
// activates); "focus"; "setMinimumSize" {"width", "height"}; "getSize" -> {"width",
// "height"}; "setPosition" {"x", "y"}; "setTitle" {"title"}; "center" (on the display
// under the pointer). Sizes and positions in logical pixels; all reply null but getSize.
inline constexpr char kWindowManager[] = "brivanta/window_manager";

inline QJsonObject sizeToJson(QSize s) {
  return QJsonObject{{QStringLiteral("width"), s.width()}, {QStringLiteral("height"), s.height()}};
}
inline QSize sizeFromJson(const QJsonValue& v) {
  return QSize(v[QStringLiteral("width")].toInt(), v[QStringLiteral("height")].toInt());
}
inline QJsonObject pointToJson(QPoint p) {
  return QJsonObject{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}};
}
inline QPoint pointFromJson(const QJsonValue& v) {
  return QPoint(v[QStringLiteral("x")].toInt(), v[QStringLiteral("y")].toInt());
}

struct Display {
  QString id;
  QString name;
  QSize size;
  QPoint visiblePosition;
  QSize visibleSize;
  double scaleFactor = 1.0;

  QJsonObject toJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("size"), sizeToJson(size)},
                       {QStringLiteral("visiblePosition"), pointToJson(visiblePosition)},
                       {QStringLiteral("visibleSize"), sizeToJson(visibleSize)},
                       {QStringLiteral("scaleFactor"), scaleFactor}};
  }
  static Display fromJson(const QJsonValue& v) {
    Display d;
    d.id = v[QStringLiteral("id")].toString();
    d.name = v[QStringLiteral("name")].toString();
    d.size = sizeFromJson(v[QStringLiteral("size")]);
    d.visiblePosition = pointFromJson(v[QStringLiteral("visiblePosition")]);
    d.visibleSize = sizeFromJson(v[QStringLiteral("visibleSize")]);
    d.scaleFactor = v[QStringLiteral("scaleFactor")].toDouble(1.0);
    return d;
  }
};

struct FileTypeGroup {
  QString label;
  QStringList extensions;  // without dots: "png", "jpg"

  QJsonObject toJson() const {
    return QJsonObject{{QStringLiteral("label"), label},
                       {QStringLiteral("extensions"), QJsonArray::fromStringList(extensions)}};
  }
  static FileTypeGroup fromJson(const QJsonValue& v) {
    FileTypeGroup g;
    g.label = v[QStringLiteral("label")].toString();
    for (const QJsonValue& e : v[QStringLiteral("extensions")].toArray()) g.extensions << e.toString();
    return g;
  }
};

}  // namespace brivanta::engine::channels
