#pragma once

// A record editor shown as the main layout shows it: the app's services over the same client
// (relationship fields read their labels through them), the light theme, a given size.

#include <memory>

#include "app_services_host.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/record_editor_service.h"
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

}  // namespace record_editor_testing
