#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <type_traits>
#include <utility>

namespace supabase {
class Client;
}

namespace brivanta {

class AuthService;
class AuthStateTracker;
class CalendarService;
class NoveltyProvider;
class NotificationService;
class ProfileService;
class SavedAccountsService;
class RecordsGateway;
class ThemeService;

// The app-wide services of one root view: each is created on its first lookup and kept for
// the whole run. Views below the root reach them with AppServices::of(this).
class AppServices : public QObject {
  Q_OBJECT
 public:
  explicit AppServices(QObject* parent = nullptr);
  ~AppServices() override;

  // Registers these services at `root`, so every widget below it finds them.
  void attachTo(QWidget* root);
  // The services of the nearest root above `widget`, or nullptr.
  static AppServices* of(const QWidget* widget);

  // The service of type T, created on first lookup by its factory, else with `new T(this)`;
  // nullptr for a service that needs arguments and has no factory yet.
  template <class T>
  T* get() {
    const char* key = T::staticMetaObject.className();
    if (QObject* existing = m_services.value(key)) return static_cast<T*>(existing);
    T* created = nullptr;
    if (auto factory = m_factories.value(key)) created = static_cast<T*>(factory(this));
    else if constexpr (std::is_constructible_v<T, QObject*>) created = new T(this);
    if (created) m_services.insert(key, created);
    return created;
  }

  // How to create T on its first lookup (tests put fakes in here; later subsystems their
  // services that need arguments).
  template <class T>
  void setFactory(std::function<T*(QObject* parent)> factory) {
    const QByteArray key = T::staticMetaObject.className();
    if (!m_order.contains(key)) m_order.append(key);
    m_factories.insert(key, [factory](QObject* parent) -> QObject* { return factory(parent); });
  }

  // Names a service that a later part of the app provides: registered now so the order of
  // the app-wide services is fixed, created once its factory is set.
  void reserve(const QByteArray& className);
  bool isRegistered(const QByteArray& className) const;
  // The app-wide services in the order they were registered.
  const QList<QByteArray>& registered() const { return m_order; }

  NotificationService* notifications();
  ThemeService* theme();
  RecordsGateway* records();
  ProfileService* profiles();
  SavedAccountsService* savedAccounts();
  // The calendar store; made on first lookup over the backend set by then.
  CalendarService* calendar();
  // What's new of the installed release (the application's preference store).
  NoveltyProvider* novelty();
  // Sign-in, sign-up, password resets, e-mail links and sign-out.
  AuthService* auth();

  // A fresh service S over the backend client of `services` (none without them), built as
  // `S(client, args...)`: the services a screen or state keeps for itself and drops with it.
  // Only services take the client, so nothing else can be made here.
  template <class S, class... Args>
  requires std::is_constructible_v<S, supabase::Client*, Args&&...>
  static S* create(const AppServices* services, Args&&... args) {
    return new S(services ? services->backend() : nullptr, std::forward<Args>(args)...);
  }

  // Whether `services` have a backend client to build services over; requireBackend throws
  // AppError NotSignedIn when they have none.
  static bool hasBackend(const AppServices* services);
  static void requireBackend(const AppServices* services);

  // The one backend client of the process and the tracker of its authentication states.
  // Registers the services over them; the saved accounts start following the client at once.
  void setBackend(supabase::Client* client, AuthStateTracker* authState);
  supabase::Client* backend() const;
  AuthStateTracker* authState() const;

 private:
  QPointer<supabase::Client> m_backend;
  QPointer<AuthStateTracker> m_authState;
  QHash<QByteArray, QObject*> m_services;
  QHash<QByteArray, std::function<QObject*(QObject*)>> m_factories;
  QList<QByteArray> m_order;
};

}  // namespace brivanta
