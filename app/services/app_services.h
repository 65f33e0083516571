#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace supabase {
class Client;
}

namespace brivanta {

class AuthStateTracker;
class CalendarSupabaseService;
class NotificationService;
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

  // The service of type T, created with `new T(this)` on first lookup.
  template <class T>
  T* get() {
    const char* key = T::staticMetaObject.className();
    if (QObject* existing = m_services.value(key)) return static_cast<T*>(existing);
    auto factory = m_factories.value(key);
    T* created = factory ? static_cast<T*>(factory(this)) : new T(this);
    m_services.insert(key, created);
    return created;
  }

  // How to create T on its first lookup (tests put fakes in here; later subsystems their
  // services that need arguments).
  template <class T>
  void setFactory(std::function<T*(QObject* parent)> factory) {
    m_factories.insert(T::staticMetaObject.className(),
                       [factory](QObject* parent) -> QObject* { return factory(parent); });
  }

  NotificationService* notifications();
  ThemeService* theme();
  // The calendar store; made on first lookup over the backend set by then.
  CalendarSupabaseService* calendar();

  // The one backend client of the process and the tracker of its authentication states.
  void setBackend(supabase::Client* client, AuthStateTracker* authState);
  supabase::Client* backend() const;
  AuthStateTracker* authState() const;

 private:
  QPointer<supabase::Client> m_backend;
  QPointer<AuthStateTracker> m_authState;
  QHash<QByteArray, QObject*> m_services;
  QHash<QByteArray, std::function<QObject*(QObject*)>> m_factories;
};

}  // namespace brivanta
