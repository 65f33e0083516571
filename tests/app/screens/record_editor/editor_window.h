#pragma once

// A record editor shown as the main layout shows it: the app's services over the same client
// (relationship fields read their labels through them), the light theme, a given size.

#include <QApplication>
#include <QNetworkAccessManager>
#include <QTest>

#include <initializer_list>
#include <memory>

#include "app_services_host.h"
#include "network_idle.h"
#include "shell_test_support.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/record_editor/record_editor_service.h"
#include "theme/app_theme.h"

namespace record_editor_testing {

inline std::unique_ptr<brivanta::RecordInstanceScreen> showEditor(
    brivanta::RecordEditorArgs args, std::shared_ptr<brivanta::RecordEditorService> service,
    brivanta::NotificationService* notifications, supabase::Client* client, const QString& userId, int width,
    int height) {
  auto screen = std::make_unique<brivanta::RecordInstanceScreen>(std::move(args), std::move(service), notifications,
                                                                 userId);
  testing::attachAppServices(screen.get(), client);
  brivanta::theme::AppTheme::applyTo(screen.get(), brivanta::theme::AppTheme::light());
  screen->resize(width, height);
  screen->show();
  return screen;
}

// Waits until every request on `networks` has answered and no finite animation of a shown
// window runs, then runs the layouts that queued: what a screenshot or a check after an action
// waits for.
inline bool settle(std::initializer_list<const QNetworkAccessManager*> networks, int timeoutMs = 10000) {
  const bool idle = QTest::qWaitFor(
      [&] {
        for (const QNetworkAccessManager* n : networks)
          if (n && !testing::networkIdle(n)) return false;
        for (const QWidget* w : QApplication::topLevelWidgets())
          if (w->isVisible() && !shelltest::animationsStopped(w)) return false;
        return true;
      },
      timeoutMs);
  shelltest::flushLayouts();
  return idle;
}

}  // namespace record_editor_testing
