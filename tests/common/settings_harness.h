#pragma once

// A window with the app's services over one user's client and a page stack, for the settings
// and screen-lock UI tests; the host's dialogs and browser are fakes the tests answer.

#include <QJsonArray>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "backend_fixture.h"
#include "engine/native_channels.h"
#include "engine/platform_channels.h"
#include "services/app_services.h"
#include "services/theme_service.h"
#include "shell_test_support.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace settingstest {

struct Window {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  brivanta::AppServices* services = nullptr;
  brivanta::widgets::Navigator* navigator = nullptr;

  Window(sync_test::User& user, const QString& prefs, bool dark, QSize size) {
    using namespace brivanta;
    auto* box = new QVBoxLayout(root.get());
    box->setContentsMargins(0, 0, 0, 0);
    services = new AppServices(root.get());
    services->setFactory<ThemeService>([prefs](QObject* parent) { return new ThemeService(parent, prefs); });
    services->setBackend(user.client.get(), nullptr);
    services->attachTo(root.get());
    if (dark != services->theme()->isDark()) services->theme()->toggleTheme();
    navigator = new widgets::Navigator(root.get());
    box->addWidget(navigator);
    theme::AppTheme::applyTo(root.get(), theme::AppTheme::of(dark), true);
    root->resize(size);
  }
  void show() {
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
  }
  bool shot(const QString& name) { return shelltest::saveShot(root.get(), name); }
  QString snack() const {
    auto* bar = brivanta::widgets::SnackBar::current(root.get());
    return bar ? bar->text() : QString();
  }
};

// The host's file dialogs, answered by `answer` (method, arguments) -> path or null.
inline void fileDialogsAnswer(std::function<QJsonValue(const QString&, const QJsonValue&)> answer) {
  brivanta::engine::PlatformChannels::instance().setSyncHandler(brivanta::engine::channels::kFileSelector,
                                                                std::move(answer));
}

// The host's browser: opens nothing when `works` is false.
inline void browserWorks(bool works, QStringList* opened = nullptr) {
  brivanta::engine::PlatformChannels::instance().setSyncHandler(
      brivanta::engine::channels::kUrlLauncher, [works, opened](const QString&, const QJsonValue& args) {
        if (opened) opened->append(args[QStringLiteral("url")].toString());
        return QJsonValue(works);
      });
}

inline void click(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

}  // namespace settingstest
