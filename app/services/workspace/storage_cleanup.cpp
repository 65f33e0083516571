/*
 * Deletes the stored files below one folder by walking the folder tree, keeping only the paths
 * that lie inside that folder and removing them in batches. The workspace clean-up chains these
 * steps: it checks the folder name, lists recursively, then passes the result to removeConfined,
 * which checks each path again. Listing errors travel as exceptions up to the clean-up, which logs
 * them and reports them through `completed`.
 */
#include "services/workspace/storage_cleanup.h"
#include "services/backend/app_error.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

#include <supabase/client.h>
#include <supabase/storage.h>

namespace brivanta {

namespace {

const QString kRecordImages = QStringLiteral("record-images");
// Listings never go deeper than the record image layout needs, with room to spare; a deeper
// tree (or a server that lists a folder inside itself) cannot make the walk run forever.
constexpr int kMaxDepth = 16;

// The characters the storage service accepts in an object key. Anything else (a percent
// escape, a backslash, a control character) cannot name a real object and is refused.
bool isKeyCharacter(QChar c) {
  // Must come first: isLetterOrNumber also accepts letters and digits beyond ASCII, such as "é".
  if (c.unicode() >= 0x80) return false;
  if (c.isLetterOrNumber()) return true;
  static const QString allowed = QStringLiteral("_/!.*'() &$=@;:+,?-");
  return allowed.contains(c);
}

bool isSafeSegment(QStringView segment) {
  if (segment.isEmpty() || segment == u"." || segment == u"..") return false;
  for (QChar c : segment) {
    // isKeyCharacter accepts "/" because a whole key may contain it, so a single segment has to
    // refuse it separately.
    if (c == QLatin1Char('/') || !isKeyCharacter(c)) return false;
  }
  return true;
}

QCoro::Task<void> listInto(supabase::Client& client, QString bucket, QString folder, int depth, QStringList& out) {
  // The starting folder is depth 0, so folders down to depth 16 are listed and one at depth 17
  // ends the whole walk with an error.
  if (depth > kMaxDepth)
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("storage folder nested too deeply"));
  supabase::ListOptions options;
  options.limit = StorageCleanupService::kPageSize;
  // With 250 entries the offsets are 0, 100 and 200, and the last page of 50 ends the loop. With
  // exactly 200, a third, empty page is needed to see the end.
  for (int offset = 0;; offset += options.limit) {
    options.offset = offset;
    const QJsonArray page = co_await client.storage().from(bucket).list(folder, options);
    for (const QJsonValue& entry : page) {
      const QJsonObject o = entry.toObject();
      const QString name = o.value(QStringLiteral("name")).toString();
      if (name.isEmpty()) continue;
      const QString path = folder + QLatin1Char('/') + name;
      // The listing gives folders as entries without an id; those are walked in turn, and only
      // entries with an id are added as files.
      if (o.value(QStringLiteral("id")).isNull() || o.value(QStringLiteral("id")).isUndefined()) {
        const auto nextDepth = depth + 1;
        co_await listInto(client, bucket, path, nextDepth, out);
      } else {
        out << path;
      }
    }
    if (page.size() < options.limit) break;
  }
}

}  // namespace

bool StorageCleanupService::isSafeFolderName(const QString& name) { return isSafeSegment(name); }

// Compares whole segments, not a text prefix: "ws-1/records/a.png" lies under "ws-1", while
// "ws-10/a.png" does not, although its text begins the same way. An unsafe folder confines
// nothing, so every path is then refused.
std::optional<QString> StorageCleanupService::confinedPath(const QString& path, const QString& folder) {
  const QStringList folderSegments = folder.split(QLatin1Char('/'));
  for (const QString& s : folderSegments) {
    if (!isSafeSegment(s)) return std::nullopt;
  }
  const QStringList segments = path.split(QLatin1Char('/'));
  // The path needs at least one segment more than the folder, so the folder itself is refused.
  if (segments.size() <= folderSegments.size()) return std::nullopt;
  for (const QString& s : segments) {
    if (!isSafeSegment(s)) return std::nullopt;
  }
  for (int i = 0; i < folderSegments.size(); ++i) {
    if (segments[i] != folderSegments[i]) return std::nullopt;
  }
  return path;
}

QCoro::Task<QStringList> StorageCleanupService::listAllPaths(supabase::Client& client, QString bucket,
                                                              QString folder) {
  QStringList paths;
  co_await listInto(client, bucket, folder, 0, paths);
  co_return paths;
}

QCoro::Task<StorageCleanupResult> StorageCleanupService::removeConfined(supabase::Client& client, QString bucket,
                                                                        QStringList paths, QString folder) {
  StorageCleanupResult result;
  // Counted before filtering, so refused and repeated paths are included.
  result.listed = int(paths.size());
  QStringList confined;
  for (const QString& path : paths) {
    if (auto safe = confinedPath(path, folder)) {
      confined << *safe;
    } else {
      ++result.refused;
      qWarning().noquote() << "[StorageCleanupService] refused path outside" << folder << ":" << path;
    }
  }
  confined.removeDuplicates();
  // 250 confined paths go out as 100, 100 and 50, as mid() stops at the end of the list. When
  // nothing is left after filtering, the loop does not run and the result still counts as
  // completed.
  for (qsizetype i = 0; i < confined.size(); i += kBatchSize) {
    const QStringList batch = confined.mid(i, kBatchSize);
    try {
      const QJsonArray removed = co_await client.storage().from(bucket).remove(batch);
      result.removed += int(removed.size());
    } catch (const std::exception& e) {
      qWarning().noquote() << "[StorageCleanupService] removal failed:" << e.what();
      // Leaves `completed` false, while `removed` keeps the count from the batches before this
      // one.
      co_return result;
    }
  }
  result.completed = true;
  co_return result;
}

QCoro::Task<StorageCleanupResult> StorageCleanupService::deleteRecordImagesForWorkspace(supabase::Client& client,
                                                                                        QString workspaceId) {
  if (!isSafeFolderName(workspaceId)) {
    qWarning().noquote() << "[StorageCleanupService] refused workspace folder:" << workspaceId;
    co_return StorageCleanupResult{};
  }
  QStringList paths;
  try {
    paths = co_await listAllPaths(client, kRecordImages, workspaceId);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[StorageCleanupService] listing failed:" << e.what();
    co_return StorageCleanupResult{};
  }
  // An empty folder is a success, unlike the two early returns above, which leave `completed`
  // false.
  if (paths.isEmpty()) {
    StorageCleanupResult nothing;
    nothing.completed = true;
    co_return nothing;
  }
  co_return co_await removeConfined(client, kRecordImages, paths, workspaceId);
}

}  // namespace brivanta
