#pragma once

#include <QUrl>

#include <utility>

#include "services/app_services.h"

namespace brivanta {

// Marks where the backend client goes among a constructor's arguments, for makeWithBackend.
struct BackendArgument {};
inline constexpr BackendArgument kBackend{};

namespace detail {
template <class A>
A&& backendOr(A&& argument, supabase::Client*) {
  return std::forward<A>(argument);
}
inline supabase::Client* backendOr(BackendArgument, supabase::Client* client) { return client; }
}  // namespace detail

// A new T over the backend client of `services` (none without them), with the client put where
// kBackend stands among `args`: the screens and states that build their services over the
// client are made here, so no screen handles the client itself.
template <class T, class... Args>
T* makeWithBackend(AppServices* services, Args&&... args) {
  supabase::Client* client = services ? services->backend() : nullptr;
  return new T(detail::backendOr(std::forward<Args>(args), client)...);
}

// The backend's address, the one origin that pictures may be fetched from; empty without a
// backend.
QUrl backendOrigin(const AppServices* services);

}  // namespace brivanta
