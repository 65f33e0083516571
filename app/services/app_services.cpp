/*
 * Keeps services in a table keyed by class name and lets widgets find it through a property set on
 * an ancestor. The service accessors go through get<T>(), which returns the stored instance or
 * builds and stores one. setBackend() supplies the factories that need the client or its
 * authentication state, so it has to run before those services are looked up. A lookup that yields
 * nullptr stores nothing and is tried afresh next time.
 */
#include "services/backend/connectivity.h"
#include "services/app_services.h"

#include "services/account/auth_service.h"
#include "services/account/auth_state.h"
#include "services/calendar/calendar_service.h"
#include "services/notification_service.h"
#include "services/novelty_provider.h"
#include "services/account/profile_service.h"
#include "services/records/record_list_cache.h"
#include "services/account/saved_accounts_service.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"
#include "services/theme_service.h"
#include "supabase/client.h"

namespace brivanta {

namespace {
const char* kServicesProperty = "brivantaAppServices";
}

AppServices::AppServices(QObject* parent) : QObject(parent) {}

AppServices::~AppServices() = default;

// The property holds a bare pointer and owns nothing, so this object must outlive lookups made
// below `root`.
void AppServices::attachTo(QWidget* root) { root->setProperty(kServicesProperty, QVariant::fromValue<QObject*>(this)); }

AppServices* AppServices::of(const QWidget* widget) {
  // Starts at `widget` itself, so the root finds its own services; the first valid property ends
  // the walk.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant v = w->property(kServicesProperty);
    if (v.isValid()) return qobject_cast<AppServices*>(v.value<QObject*>());
  }
  return nullptr;
}

// Fixes only the position: after reserving A then B, setting A's factory leaves the order A, B.
void AppServices::reserve(const QByteArray& className) {
  if (!m_order.contains(className)) m_order.append(className);
}

bool AppServices::isRegistered(const QByteArray& className) const { return m_order.contains(className); }

NotificationService* AppServices::notifications() { return get<NotificationService>(); }
ThemeService* AppServices::theme() { return get<ThemeService>(); }
RecordsGateway* AppServices::records() { return get<RecordsGateway>(); }
ProfileService* AppServices::profiles() { return get<ProfileService>(); }
SavedAccountsService* AppServices::savedAccounts() { return get<SavedAccountsService>(); }
CalendarService* AppServices::calendar() { return get<CalendarService>(); }
NoveltyProvider* AppServices::novelty() { return get<NoveltyProvider>(); }
AuthService* AppServices::auth() { return get<AuthService>(); }

// m_backend is a QPointer, so this turns false again once the client is destroyed.
bool AppServices::hasBackend(const AppServices* services) { return services && services->m_backend; }

void AppServices::requireBackend(const AppServices* services) {
  if (!hasBackend(services)) requireClient(nullptr);
}

supabase::Client* AppServices::backend() const { return m_backend.data(); }
AuthStateTracker* AppServices::authState() const { return m_authState.data(); }

void AppServices::setBackend(supabase::Client* client, AuthStateTracker* authState) {
  m_backend = client;
  m_authState = authState;
  Connectivity::instance().watch(client);
  // The factories read m_backend when they run, not here. A service that already exists stays as
  // it is, since get() checks m_services first.
  setFactory<RecordsGateway>([this](QObject* parent) { return new RecordsGateway(m_backend, parent); });
  setFactory<ProfileService>([this](QObject* parent) { return new ProfileService(m_backend, parent); });
  // profiles() creates the profile service on the way, so its factory must be set before
  // savedAccounts() runs below.
  setFactory<SavedAccountsService>(
      [this](QObject* parent) { return new SavedAccountsService(m_authState, profiles(), parent); });
  setFactory<AuthService>([this](QObject* parent) { return new AuthService(m_backend, parent); });
  // Created now, not on first lookup: token refreshes must be saved from the first event on.
  savedAccounts();
  // Cached record lists hold customers' data: they go when their user signs out.
  if (authState) new RecordListCacheJanitor(authState, RecordListCache::defaultRoot(), this);
}

}  // namespace brivanta
