#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "services/backend/app_error.h"

namespace brivanta {

// A service that is not a QObject carries one of these: its token dies with the service.
// A copy of the service is another object, so a copy starts a token of its own.
class ServiceLifetime {
 public:
  ServiceLifetime() = default;
  ServiceLifetime(const ServiceLifetime&) {}
  ServiceLifetime& operator=(const ServiceLifetime&) { return *this; }

 private:
  friend class ServiceGuard;
  std::shared_ptr<char> m_token = std::make_shared<char>();
};

// Services are owned by screen states and die with them while the backend client lives on,
// so a screen that closes in the middle of a call destroys the service under its coroutine.
// A coroutine that uses its own service after an await takes a guard before the first await
// and calls check() after each one: once the service is gone the call stops with a Cancelled
// AppError instead of reading a destroyed object.
class ServiceGuard {
 public:
  explicit ServiceGuard(const QObject* service) : m_object(const_cast<QObject*>(service)), m_isObject(true) {}
  explicit ServiceGuard(const ServiceLifetime& lifetime) : m_token(lifetime.m_token) {}

  bool gone() const { return m_isObject ? m_object.isNull() : m_token.expired(); }
  void check() const {
    if (gone()) throw goneError();
  }

  static AppError goneError() {
    return AppError(AppError::Kind::Cancelled, QStringLiteral("Operação interrompida: a tela foi fechada."));
  }

 private:
  QPointer<QObject> m_object;
  std::weak_ptr<char> m_token;
  bool m_isObject = false;
};

}  // namespace brivanta
