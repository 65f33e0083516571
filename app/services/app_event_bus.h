#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace brivanta {

// Base of everything that travels on the bus. Listeners of a type also get its subclasses.
class AppEvent {
 public:
  virtual ~AppEvent() = default;
};

// A record was saved. The gateway sets the record type id; the realtime sync leaves it empty.
class InstanceSavedEvent : public AppEvent {
 public:
  InstanceSavedEvent() = default;
  explicit InstanceSavedEvent(std::optional<qint64> recordTypeId) : recordTypeId(recordTypeId) {}
  std::optional<qint64> recordTypeId;
};

// A watched backend table changed on another client.
class RemoteDataChangedEvent : public AppEvent {
 public:
  RemoteDataChangedEvent() = default;
  explicit RemoteDataChangedEvent(QString table) : table(std::move(table)) {}
  QString table;
};

class AppEventBus;

// Handle of one listener. Destroying it (or calling cancel) stops further deliveries,
// including events already fired but not yet delivered. Move-only.
class AppEventSubscription {
 public:
  AppEventSubscription() = default;
  AppEventSubscription(AppEventSubscription&& other) noexcept;
  AppEventSubscription& operator=(AppEventSubscription&& other) noexcept;
  AppEventSubscription(const AppEventSubscription&) = delete;
  AppEventSubscription& operator=(const AppEventSubscription&) = delete;
  ~AppEventSubscription();

  void cancel();
  bool isActive() const;

 private:
  friend class AppEventBus;
  explicit AppEventSubscription(quint64 id) : m_id(id) {}
  quint64 m_id = 0;
};

// The process-wide broadcast stream of application events. UI thread only.
//
// fire() delivers asynchronously: every listener subscribed at the moment of the call gets the
// event once control returns to the event loop; later subscribers never see it.
class AppEventBus : public QObject {
  Q_OBJECT

 public:
  static AppEventBus& instance();

  template <typename E>
  void fire(E event) {
    static_assert(std::is_base_of_v<AppEvent, E>, "events derive from AppEvent");
    fireEvent(std::make_shared<const E>(std::move(event)));
  }

  // Listens to events of type E (and its subclasses) until the returned handle goes.
  template <typename E>
  [[nodiscard]] AppEventSubscription on(std::function<void(const E&)> listener) {
    return AppEventSubscription(addListener(typedListener<E>(std::move(listener)), nullptr));
  }

  // Listens until `context` is destroyed; the listener never runs after that.
  template <typename E>
  void on(QObject* context, std::function<void(const E&)> listener) {
    addListener(typedListener<E>(std::move(listener)), context);
  }

  int listenerCount() const { return int(m_listeners.size()); }

 private:
  struct Listener {
    quint64 id = 0;
    std::function<bool(const AppEvent&)> accepts;
    std::function<void(const AppEvent&)> deliver;
    QPointer<QObject> context;
    bool hasContext = false;
    bool active = true;
  };
  struct TypedListener {
    std::function<bool(const AppEvent&)> accepts;
    std::function<void(const AppEvent&)> deliver;
  };

  template <typename E>
  static TypedListener typedListener(std::function<void(const E&)> listener) {
    static_assert(std::is_base_of_v<AppEvent, E>, "events derive from AppEvent");
    return {[](const AppEvent& e) {
              if constexpr (std::is_same_v<E, AppEvent>) {
                Q_UNUSED(e);
                return true;
              } else {
                return dynamic_cast<const E*>(&e) != nullptr;
              }
            },
            [listener = std::move(listener)](const AppEvent& e) {
              if (auto* typed = dynamic_cast<const E*>(&e)) listener(*typed);
            }};
  }

  AppEventBus() = default;
  void fireEvent(std::shared_ptr<const AppEvent> event);
  quint64 addListener(TypedListener listener, QObject* context);
  void removeListener(quint64 id);
  friend class AppEventSubscription;

  std::vector<std::shared_ptr<Listener>> m_listeners;
  quint64 m_nextId = 1;
};

}  // namespace brivanta
