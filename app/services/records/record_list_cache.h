#pragma once

#include <QHash>
#include <QJsonArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace brivanta {

class AuthStateTracker;

// The record editor's last list of each record type, kept so a reopened type shows at once.
// The rows hold customers' names, tax numbers, phones and addresses, so they live in files of
// the per-user application-data folder (owner-only permissions), keyed by user and type, and
// are removed when the user signs out.
class RecordListCache {
 public:
  struct Entry {
    QJsonArray rows;
    QHash<qint64, QString> displayNames;
  };

  // `root` is the folder that holds one folder per user.
  RecordListCache(QString userId, QString root = defaultRoot());

  static QString defaultRoot();

  bool isUsable() const { return !m_userDir.isEmpty(); }
  // Nothing when absent or unreadable (an unreadable file is removed).
  std::optional<Entry> read(qint64 recordTypeId) const;
  // Written whole or not at all; gives false on failure.
  bool write(qint64 recordTypeId, const QJsonArray& rows, const QHash<qint64, QString>& displayNames) const;
  // The same on a background thread, in the order asked, so a large list never holds up the
  // screen; a failure is logged.
  void writeInBackground(qint64 recordTypeId, const QJsonArray& rows, const QHash<qint64, QString>& displayNames) const;

  // Removes a user's cached lists, after any background write already asked for.
  static void clearUser(const QString& userId, const QString& root = defaultRoot());
  // Waits for the background writes and removals (tests, shutdown).
  static void waitForBackgroundWork();
  static QString userFolder(const QString& userId, const QString& root = defaultRoot());

 private:
  QString filePath(qint64 recordTypeId) const;
  QString m_userDir;
};

// Removes the signed-in user's cached lists when that user signs out (account deletion ends
// in a sign-out too).
class RecordListCacheJanitor : public QObject {
  Q_OBJECT
 public:
  RecordListCacheJanitor(AuthStateTracker* tracker, QString root = RecordListCache::defaultRoot(),
                         QObject* parent = nullptr);

 private:
  QString m_root;
  QString m_userId;
};

}  // namespace brivanta
