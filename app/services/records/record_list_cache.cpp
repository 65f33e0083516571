#include "services/records/record_list_cache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

#include "services/account/auth_state.h"

namespace brivanta {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// One thread, so writes and removals happen in the order they were asked for: a removal at
// sign-out can never be undone by a write queued before it.
QThreadPool& backgroundQueue() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    if (QCoreApplication::instance())
      QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [p] { p->waitForDone(); });
    return p;
  }();
  return *pool;
}

// Only a next first view waits for the copy: it yields the processors to the screen that just
// opened and is building its list, without being starved (an idle-class thread on a busy
// machine would hold up quitting, which waits for it).
void lowerThisThreadsPriority() {
#ifdef Q_OS_LINUX
  setpriority(PRIO_PROCESS, 0, 10);  // the calling thread only: Linux keeps a nice value per thread
#else
  QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

}  // namespace

QString RecordListCache::defaultRoot() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QStringLiteral("record_lists"));
}

QString RecordListCache::userFolder(const QString& userId, const QString& root) {
  if (userId.isEmpty()) return {};
  // A hash keeps any id text out of the path.
  const QByteArray key = QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  return QDir(root).filePath(QString::fromLatin1(key));
}

RecordListCache::RecordListCache(QString userId, QString root) : m_userDir(userFolder(userId, root)) {}

QString RecordListCache::filePath(qint64 recordTypeId) const {
  return QDir(m_userDir).filePath(QStringLiteral("type_%1.json").arg(recordTypeId));
}

std::optional<RecordListCache::Entry> RecordListCache::read(qint64 recordTypeId) const {
  if (!isUsable()) return std::nullopt;
  QFile file(filePath(recordTypeId));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
  file.close();
  const QJsonObject root = doc.object();
  const QJsonValue rows = root.value(QStringLiteral("rows"));
  const QJsonValue names = root.value(QStringLiteral("display_names"));
  if (!rows.isArray() || !names.isObject()) {
    qWarning().noquote() << "Erro ao carregar cache de instâncias: arquivo ilegível";
    QFile::remove(file.fileName());
    return std::nullopt;
  }
  Entry entry;
  entry.rows = rows.toArray();
  const QJsonObject nameObject = names.toObject();
  for (auto it = nameObject.begin(); it != nameObject.end(); ++it) {
    bool ok = false;
    const qint64 id = it.key().toLongLong(&ok);
    if (ok) entry.displayNames.insert(id, it.value().toString());
  }
  return entry;
}

bool RecordListCache::write(qint64 recordTypeId, const QJsonArray& rows,
                            const QHash<qint64, QString>& displayNames) const {
  if (!isUsable()) return false;
  if (!QDir().mkpath(m_userDir)) return false;
  QFile::setPermissions(m_userDir, kOwnerOnly | QFileDevice::ExeOwner);
  // A JSON object keeps its keys sorted and inserts each in place: keys given in their own
  // order land at the end, where taken in hash order each insert shifted the ones after it
  // (seconds of copying for 100,000 names).
  QList<std::pair<QString, qint64>> keys;
  keys.reserve(displayNames.size());
  for (auto it = displayNames.cbegin(); it != displayNames.cend(); ++it) keys.append({QString::number(it.key()), it.key()});
  std::sort(keys.begin(), keys.end());
  QJsonObject names;
  for (const auto& [key, id] : keys) names.insert(key, displayNames.value(id));
  QSaveFile file(filePath(recordTypeId));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.setPermissions(kOwnerOnly);
  file.write(QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("display_names"), names}})
                 .toJson(QJsonDocument::Compact));
  return file.commit();
}

void RecordListCache::writeInBackground(qint64 recordTypeId, const QJsonArray& rows,
                                        const QHash<qint64, QString>& displayNames) const {
  if (!isUsable()) return;
  const RecordListCache self = *this;
  backgroundQueue().start([self, recordTypeId, rows, displayNames] {
    lowerThisThreadsPriority();
    if (!self.write(recordTypeId, rows, displayNames))
      qWarning().noquote() << "Erro ao salvar cache de instâncias: gravação falhou";
  });
}

void RecordListCache::clearUser(const QString& userId, const QString& root) {
  const QString folder = userFolder(userId, root);
  if (folder.isEmpty()) return;
  QDir(folder).removeRecursively();
  // And once more after the writes already queued, which would bring the folder back.
  backgroundQueue().start([folder] { QDir(folder).removeRecursively(); });
}

void RecordListCache::waitForBackgroundWork() { backgroundQueue().waitForDone(); }

RecordListCacheJanitor::RecordListCacheJanitor(AuthStateTracker* tracker, QString root, QObject* parent)
    : QObject(parent), m_root(std::move(root)) {
  if (!tracker) return;
  m_userId = tracker->lastSession().user.id;
  connect(tracker, &AuthStateTracker::stateChanged, this, [this](AuthChange event, const AuthSession& session) {
    if (event == AuthChange::SignedOut) {
      RecordListCache::clearUser(m_userId, m_root);
      m_userId.clear();
    } else if (!session.user.id.isEmpty()) {
      m_userId = session.user.id;
    }
  });
}

}  // namespace brivanta
