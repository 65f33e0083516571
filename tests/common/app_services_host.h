#pragma once

// Gives a widget the app's services over a signed-in client, as the main layout gives its
// content: screens and fields under it reach the backend through them.

#include <QWidget>

#include <supabase/client.h>

#include "services/app_services.h"

namespace testing {

// The app's services over `client`, owned by `owner`: what a screen under test receives.
inline brivanta::AppServices* servicesOver(supabase::Client* client, QObject* owner) {
  auto* services = new brivanta::AppServices(owner);
  services->setBackend(client, nullptr);
  return services;
}

inline void attachAppServices(QWidget* widget, supabase::Client* client) {
  auto* services = new brivanta::AppServices(widget);
  services->setBackend(client, nullptr);
  services->attachTo(widget);
}

}  // namespace testing
