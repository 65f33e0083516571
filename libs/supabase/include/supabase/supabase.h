#pragma once

// Everything of the backend client in one include.
#include "supabase/auth.h"
#include "supabase/backend_error.h"
#include "supabase/client.h"
#include "supabase/functions.h"
#include "supabase/http.h"
#include "supabase/query.h"
#include "supabase/realtime.h"
#include "supabase/session_storage.h"
#include "supabase/storage.h"
