#include "services/app_services.h"

#include "services/auth_state.h"
#include "services/calendar_supabase_service.h"
#include "services/notification_service.h"
#include "services/theme_service.h"
#include "supabase/client.h"

namespace brivanta {

namespace {
const char* kServicesProperty = "brivantaAppServices";
}

AppServices::AppServices(QObject* parent) : QObject(parent) {}

AppServices::~AppServices() = default;

void AppServices::attachTo(QWidget* root) { root->setProperty(kServicesProperty, QVariant::fromValue<QObject*>(this)); }

AppServices* AppServices::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant v = w->property(kServicesProperty);
    if (v.isValid()) return qobject_cast<AppServices*>(v.value<QObject*>());
  }
  return nullptr;
}

NotificationService* AppServices::notifications() { return get<NotificationService>(); }
ThemeService* AppServices::theme() { return get<ThemeService>(); }
CalendarSupabaseService* AppServices::calendar() { return get<CalendarSupabaseService>(); }

}  // namespace brivanta

namespace brivanta {

supabase::Client* AppServices::backend() const { return m_backend.data(); }
AuthStateTracker* AppServices::authState() const { return m_authState.data(); }

void AppServices::setBackend(supabase::Client* client, AuthStateTracker* authState) {
  m_backend = client;
  m_authState = authState;
}

}  // namespace brivanta
