#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace supabase {
class Client;
}

namespace brivanta {

// What a clean-up did; the caller never sees a failure, but logs and tests can.
struct StorageCleanupResult {
  int listed = 0;
  int removed = 0;
  int refused = 0;         // paths outside the expected folder, never sent
  bool completed = false;  // every batch went through
};

// Empties storage folders when what owns them is deleted. Listings page until a short page, and
// only paths confined to the expected folder are ever removed.
class StorageCleanupService {
 public:
  static constexpr int kBatchSize = 100;
  static constexpr int kPageSize = 100;

  // Deletes every file under the workspace's folder of "record-images". Never throws.
  static QCoro::Task<StorageCleanupResult> deleteRecordImagesForWorkspace(supabase::Client& client,
                                                                          QString workspaceId);

  // Removes `paths` from `bucket` in batches of 100, each awaited before the next, sending only
  // paths confined to `folder` (a path taken from row contents may point anywhere). Stops at
  // the first failed batch. Never throws.
  static QCoro::Task<StorageCleanupResult> removeConfined(supabase::Client& client, QString bucket, QStringList paths,
                                                          QString folder);

  // Every file path under `folder` (recursively). Throws the listing's error.
  static QCoro::Task<QStringList> listAllPaths(supabase::Client& client, QString bucket, QString folder);

  // The path when it lies inside `folder` ("ws-1/records/..." under "ws-1"): no empty, "." or
  // ".." segment, no backslash, control character or percent-escape in it, the first
  // segments equal to the folder's. Nothing otherwise.
  static std::optional<QString> confinedPath(const QString& path, const QString& folder);

  // A single folder name (a workspace id): non-empty, no "/", not "." or "..", none of the
  // characters confinedPath refuses.
  static bool isSafeFolderName(const QString& name);
};

}  // namespace brivanta
