#pragma once
// The storage API under /storage/v1: buckets, objects (bytes on disk, rows in
// storage.objects decided by its row-level security as the caller), signed URLs.
#include "../router.h"

namespace lb::storage {

void registerStorageRoutes(Router& router, Services& services);

}  // namespace lb::storage
