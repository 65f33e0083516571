// The saved accounts list written by several processes of the app at once: each one's saves,
// token updates and removals survive the others', the stored list stays whole, and a lock left
// by a process that died does not keep the others out.
//
// The processes are this test program started again in writer mode over a store kept in
// files, as the credential store is shared by every process of the user.
#include <QtTest>

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "services/account/multi_account_service.h"
#include "task_wait.h"

using namespace brivanta;

namespace {

constexpr int kWriters = 3;
constexpr int kAccountsPerWriter = 8;

// One file per key, replaced whole on write. A read takes a moment, as a keychain's does, so
// a read-modify-write of one process spans the others' writes unless they are kept out.
class FileStore : public SecureStore {
 public:
  explicit FileStore(QString dir) : m_dir(std::move(dir)) {}
  QCoro::Task<std::optional<QString>> read(QString key) override {
    const auto delay = std::chrono::milliseconds(15);
    co_await QCoro::sleepFor(delay);
    QFile file(path(key));
    if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
    co_return QString::fromUtf8(file.readAll());
  }
  QCoro::Task<void> write(QString key, QString value) override {
    QSaveFile file(path(key));
    if (!file.open(QIODevice::WriteOnly) || file.write(value.toUtf8()) < 0 || !file.commit())
      throw SecureStoreError(QStringLiteral("gravação falhou"));
    co_return;
  }
  QCoro::Task<void> remove(QString key) override {
    QFile::remove(path(key));
    co_return;
  }

 private:
  QString path(const QString& key) const {
    return m_dir + QLatin1Char('/') + QString::fromLatin1(key.toUtf8().toHex());
  }
  QString m_dir;
};

QString emailOf(int writer, int n) { return QStringLiteral("w%1-%2@exemplo.com.br").arg(writer).arg(n); }

// Writer mode: saves its accounts one by one, then rewrites the tokens of its first and removes
// its last, all through the list the other writers are changing.
int runWriter(const QString& dir, const QString& lockPath, int writer) {
  MultiAccountService::setStore(std::make_shared<FileStore>(dir));
  MultiAccountService::setLockFilePath(lockPath);
  try {
    for (int n = 0; n < kAccountsPerWriter; ++n) {
      SavedAccount account;
      account.email = emailOf(writer, n);
      account.name = QStringLiteral("Conta %1.%2").arg(writer).arg(n);
      account.sessionJson = SavedAccount::sessionText(QStringLiteral("a"), QStringLiteral("r"));
      testing::wait(MultiAccountService::saveAccount(account));
    }
    if (!testing::wait(MultiAccountService::updateTokens(emailOf(writer, 0), QStringLiteral("a2"),
                                                         QStringLiteral("r2"))))
      return 3;
    testing::wait(MultiAccountService::removeAccount(emailOf(writer, kAccountsPerWriter - 1)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "writer %d: %s\n", writer, e.what());
    return 2;
  }
  return 0;
}

// Holder mode: takes the lock file, says so, and waits to be killed.
int runHolder(const QString& lockPath) {
  QLockFile lock(lockPath);
  if (!lock.tryLock(0)) return 2;
  std::printf("held\n");
  std::fflush(stdout);
  QEventLoop().exec();
  return 0;
}

}  // namespace

class MultiAccountServiceTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;

  QString lockPath() const { return m_dir.filePath(QStringLiteral("saved_accounts.lock")); }
  QString storeDir() const { return m_dir.filePath(QStringLiteral("store")); }

 private slots:
  void init() {
    QVERIFY(m_dir.isValid());
    QDir(storeDir()).removeRecursively();
    QVERIFY(QDir().mkpath(storeDir()));
    QFile::remove(lockPath());
    MultiAccountService::setStore(std::make_shared<FileStore>(storeDir()));
    MultiAccountService::setLockFilePath(lockPath());
  }

  void processesWritingAtOnceLoseNothing() {
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
      auto process = std::make_unique<QProcess>();
      process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      process->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--writer"), storeDir(), lockPath(), QString::number(w)});
      writers.push_back(std::move(process));
    }
    // This process writes too, meanwhile.
    SavedAccount mine;
    mine.email = QStringLiteral("principal@exemplo.com.br");
    mine.name = QStringLiteral("Principal");
    for (int n = 0; n < 4; ++n) testing::wait(MultiAccountService::saveAccount(mine));
    for (const auto& process : writers) {
      // A writer may have ended while this process was saving.
      if (process->state() != QProcess::NotRunning) QVERIFY2(process->waitForFinished(60000), "a writer did not finish");
      QCOMPARE(process->exitStatus(), QProcess::NormalExit);
      QCOMPARE(process->exitCode(), 0);
    }

    QFile stored(QDir(storeDir()).filePath(QString::fromLatin1(QByteArray(MultiAccountService::kStorageKey).toHex())));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QJsonDocument doc = QJsonDocument::fromJson(stored.readAll());
    QVERIFY2(doc.isArray(), "the stored list is not whole");
    const QList<SavedAccount> accounts = testing::wait(MultiAccountService::getSavedAccounts());
    QCOMPARE(accounts.size(), doc.array().size());  // no entry unreadable
    QHash<QString, SavedAccount> byEmail;
    for (const SavedAccount& a : accounts) {
      QVERIFY2(!byEmail.contains(a.email), qPrintable(a.email + QStringLiteral(" twice")));
      byEmail.insert(a.email, a);
    }
    QVERIFY(byEmail.contains(mine.email));
    for (int w = 0; w < kWriters; ++w) {
      for (int n = 0; n < kAccountsPerWriter - 1; ++n)
        QVERIFY2(byEmail.contains(emailOf(w, n)), qPrintable(emailOf(w, n) + QStringLiteral(" was lost")));
      QVERIFY2(!byEmail.contains(emailOf(w, kAccountsPerWriter - 1)), "a removed account came back");
      QCOMPARE(byEmail.value(emailOf(w, 0)).sessionJson,
               SavedAccount::sessionText(QStringLiteral("a2"), QStringLiteral("r2")));
    }
    QCOMPARE(accounts.size(), 1 + kWriters * (kAccountsPerWriter - 1));
  }

  // A process killed while it held the list leaves its lock file behind: the next write takes
  // it over rather than waiting on a process that is gone.
  void lockOfADeadProcessIsTakenOver() {
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), lockPath()});
    QVERIFY(holder.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("held"), 20000);
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QVERIFY(QFile::exists(lockPath()));

    SavedAccount account;
    account.email = QStringLiteral("depois@exemplo.com.br");
    account.name = QStringLiteral("Depois");
    testing::wait(MultiAccountService::saveAccount(account));
    const QList<SavedAccount> accounts = testing::wait(MultiAccountService::getSavedAccounts());
    QCOMPARE(accounts.size(), 1);
    QCOMPARE(accounts.first().email, account.email);
    QVERIFY2(!QFile::exists(lockPath()), "the lock stays held after the write");
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 5 && args.at(1) == QLatin1String("--writer"))
    return runWriter(args.at(2), args.at(3), args.at(4).toInt());
  if (args.size() == 3 && args.at(1) == QLatin1String("--hold")) return runHolder(args.at(2));
  MultiAccountServiceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "multi_account_service_test.moc"
