#pragma once
// Realtime over WebSocket at /realtime/v1/websocket: Phoenix channels carrying
// postgres_changes of the tables in the publication supabase_realtime.
#include "../router.h"

namespace lb::realtime {

// Installs the change triggers, starts the feed and registers the WebSocket route.
void registerRealtimeRoutes(Router& router, Services& services);

}  // namespace lb::realtime
