/*
 * Reads the client's URL, tolerating both null services and a missing client.
 */
#include "services/backend/backend_factory.h"

#include "supabase/client.h"

namespace brivanta {

QUrl backendOrigin(const AppServices* services) {
  supabase::Client* client = services ? services->backend() : nullptr;
  return client ? client->url() : QUrl();
}

}  // namespace brivanta
