// Compiled with one layer's flags by layer_client_probe.cmake: builds only where the backend
// client's headers are on the include path.
#include <supabase/client.h>

supabase::Client* probe(supabase::Client* client) { return client; }
