#pragma once

#include "supabase/http.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace supabase {

class Client;

struct UploadOptions {
  QString contentType = QStringLiteral("application/octet-stream");
  QString cacheControl = QStringLiteral("3600");  // seconds
  bool upsert = false;                            // replace an existing object
};

struct ListOptions {
  int limit = 100;
  int offset = 0;
  QString sortColumn = QStringLiteral("name");
  bool ascending = true;
  QString search;
};

// Object storage of one bucket: `client.storage().from("avatars")`. Paths are relative to the
// bucket; leading/trailing slashes and doubled slashes are dropped. Errors are BackendError
// with the storage server's statusCode as code ("404", "409", "403"...).
class StorageBucket {
 public:
  StorageBucket(Client* client, QString bucket);

  // Gives the object key ("bucket/path").
  QCoro::Task<QString> upload(const QString& path, const QByteArray& data, const UploadOptions& options = {},
                              CallOptions call = {}) const;
  QCoro::Task<QByteArray> download(const QString& path, CallOptions call = {}) const;
  // Removes the objects; missing ones are skipped. Gives the removed objects' rows.
  QCoro::Task<QJsonArray> remove(const QStringList& paths, CallOptions call = {}) const;
  // Entries directly under `prefix` (folders appear with a null id).
  QCoro::Task<QJsonArray> list(const QString& prefix = {}, const ListOptions& options = {},
                               CallOptions call = {}) const;
  // A time-limited address anyone can fetch, for an object the caller may read.
  QCoro::Task<QString> createSignedUrl(const QString& path, int expiresInSeconds, CallOptions call = {}) const;
  // The address of an object in a public bucket (no request is made).
  QString getPublicUrl(const QString& path) const;

  QString bucket() const { return m_bucket; }
  static QString cleanPath(const QString& path);

 private:
  QUrl objectUrl(const QString& prefix, const QString& path) const;
  Client* m_client;
  QString m_bucket;
};

class Storage {
 public:
  explicit Storage(Client* client) : m_client(client) {}
  StorageBucket from(const QString& bucket) const { return StorageBucket(m_client, bucket); }

 private:
  Client* m_client;
};

}  // namespace supabase
