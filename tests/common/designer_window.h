#pragma once

// A window for the records screens' UI tests: the app services over the test's client, a
// page stack and the toast layer, in the light theme.

#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "services/app_services.h"
#include "services/notification_service.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/navigator.h"
#include "widgets/notification_container.h"

namespace records_testing {

struct ScreenWindow {
  std::unique_ptr<QWidget> root;
  brivanta::AppServices* services;
  brivanta::widgets::Navigator* navigator;

  ScreenWindow(supabase::Client* client, int width, int height = 760) {
    root = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    services = new brivanta::AppServices(root.get());
    services->setBackend(client, nullptr);
    services->attachTo(root.get());
    navigator = new brivanta::widgets::Navigator(root.get());
    layout->addWidget(navigator);
    new brivanta::widgets::NotificationContainer(services->notifications(), root.get());
    brivanta::theme::AppTheme::applyTo(root.get(), brivanta::theme::AppTheme::light());
    root->resize(width, height);
    root->show();
  }

  QStringList toasts() const {
    QStringList out;
    for (const brivanta::ToastInfo& t : services->notifications()->toasts()) out << t.message;
    return out;
  }
};

// The whole window under build/screenshots, after the sheets' and dialogs' animations (the
// designer keeps some widgets faded on purpose, so it cannot wait for "nothing faded").
inline void windowShot(QWidget* widget, const QString& name) {
  QVERIFY(QTest::qWaitFor([widget] { return shelltest::animationsStopped(widget->window()); }, 3000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR));
  QVERIFY(widget->window()->grab().save(QDir(QStringLiteral(BRIVANTA_SCREENSHOT_DIR)).filePath(name + ".png")));
}

}  // namespace records_testing
