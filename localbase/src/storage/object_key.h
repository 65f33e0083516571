#pragma once
// Object keys and bucket names as a hosted project accepts them, plus the folder-safety
// rules the on-disk layout needs (no "..", no absolute or empty segments).
#include <optional>
#include <string>
#include <string_view>

namespace lb::storage {

// Collapses runs of '/' and strips leading/trailing ones, as the client libraries do.
std::string normalizeKey(std::string_view key);

// True when `key` may name an object: the hosted character set only (accented letters
// and control characters refused), at most 1024 bytes, no empty, "." or ".." segment.
bool isValidObjectKey(std::string_view key);

// Bucket ids: the hosted character set without '/', at most 100 bytes, not starting with
// '.' (the storage folder keeps its own entries there).
bool isValidBucketName(std::string_view name);

}  // namespace lb::storage
