#pragma once

// The window the workflow UI tests open their screens in: shown and carrying the app's services
// for the signed-in user, as the main layout's content area does.

#include <QWidget>

#include <memory>

#include "app_services_host.h"

namespace workflow_testing {

inline std::unique_ptr<QWidget> servicedHost(supabase::Client* client) {
  auto host = std::make_unique<QWidget>();
  testing::attachAppServices(host.get(), client);
  host->show();
  return host;
}

}  // namespace workflow_testing
