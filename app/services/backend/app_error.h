// The error the services throw lives in the core, so that the engine below them can raise it too;
// the data layer, the only one that sees the backend client, defines its conversions from the
// client's error (app_error.cpp).
#pragma once

#include "support/app_error.h"
