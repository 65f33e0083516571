#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace supabase {
class Client;
}

namespace brivanta {

// What a deletion removed from storage besides the rows; the caller never sees a clean-up
// failure, but logs and tests can.
struct WorkspaceDeletionResult {
  QStringList logoPaths;  // the logo objects asked for removal
  bool logosRemoved = false;
  bool recordImagesRemoved = false;
};

// Deletes a workspace with its files. The backend procedure runs first (only the owner may,
// and a refusal leaves every file in place); its purge grants then let the files named by the
// deleted rows go.
class WorkspaceDeletionService : public QObject {
  Q_OBJECT
 public:
  explicit WorkspaceDeletionService(supabase::Client* client, QObject* parent = nullptr);

  // The object path of a logo inside its public address on `backend` (scheme, host and port
  // must match when given): the part after "/object/public/company-logos/", percent-decoded.
  // Nothing for another host or bucket, an empty path, or one with "..", ".", empty segments,
  // backslashes or control characters.
  static std::optional<QString> extractStoragePath(const std::optional<QString>& address, const QUrl& backend = {});

  // The logo objects the workspace's row and its headers name. Throws AppError.
  QCoro::Task<QStringList> collectLogoPaths(QString workspaceId);

  // Runs `delete_workspace`, then removes the logos collected before it and the record images.
  // Throws AppError when the procedure fails (then nothing was removed).
  QCoro::Task<WorkspaceDeletionResult> deleteWorkspace(QString workspaceId);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
