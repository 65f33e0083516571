#pragma once

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <optional>

#include "engine/native_channels.h"
#include "engine/release_feed.h"
#include "plugins/native_plugin.h"

class QNetworkAccessManager;

namespace brivanta::host {

// Nothing is downloaded or run here: a newer release is offered as its download page.
using AppcastItem = engine::feed::Offer;

// Auto-update from a release feed: scheduled checks in the background, a check in the
// foreground on request, each offering the download page of a newer release.
class UpdaterPlugin : public NativePlugin {
 public:
  enum class Outcome { NewerAvailable, UpToDate, Failed };
  // Presents a check's outcome; the default shows dialogs (silent in the background
  // unless a newer release exists).
  using Presenter = std::function<void(Outcome, const AppcastItem&, bool inBackground)>;

  explicit UpdaterPlugin(std::function<QWidget*()> window, Presenter presenter = {});
  ~UpdaterPlugin() override;
  QString Name() const override { return QStringLiteral("UpdaterPlugin"); }
  QString Channel() const override { return QString::fromLatin1(engine::channels::kUpdater); }
  void HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) override;

  QUrl feedUrl() const { return m_feedUrl; }
  int scheduledIntervalSeconds() const;

 private:
  void check(bool inBackground);
  void present(Outcome outcome, const AppcastItem& item, bool inBackground);

  std::function<QWidget*()> m_window;
  Presenter m_presenter;
  QUrl m_feedUrl;
  QTimer m_timer;
  QNetworkAccessManager* m_network = nullptr;
};

}  // namespace brivanta::host
