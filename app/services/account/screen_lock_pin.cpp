/*
 * Turns a PIN into a salted PBKDF2 text, checks typed digits against such a text or an older plain
 * one, and counts wrong tries per user in QSettings. The awaitable calls hand the blocking ones to
 * the thread pool through onWorker, and a check first settles the stored text's form, then takes
 * salt, cost and digest from it. Checking and counting don't call each other: the caller asks for
 * the remaining wait before a try and records a failure or resets the count after it.
 */
#include "services/account/screen_lock_pin.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QPointer>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <QCoroSignal>

#include <memory>
#include <optional>

namespace brivanta {

namespace ScreenLockPin {

namespace {

// First field of each stored text. parse compares it exactly, so after a change here the values
// already stored read as Corrupt and open nothing.
const QString kScheme = QStringLiteral("pbkdf2-sha256");
// Above this a stored value is refused rather than hold the UI's worker for minutes.
constexpr int kMaxIterations = 10'000'000;

// Accepts ASCII digits only, not other Unicode digits. "1234" is legacy, while "1234567" goes on
// to parse and ends as Corrupt.
bool isLegacyDigits(const QString& s) {
  if (s.isEmpty() || s.size() > 6) return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The UTF-8 encoding and the digest length are part of the stored format: changing either makes
// existing digests stop matching.
QByteArray digestOf(const QString& pin, const QByteArray& salt, int iterations) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), salt, iterations, kDigestBytes);
}

// Runs `work` on the thread pool and resumes on this thread with its result. The worker posts
// to the application object and reaches the timer only through a guard checked on this thread,
// so an awaiting frame destroyed meanwhile (its dialog closed) leaves nothing dangling.
template <typename T, typename F>
QCoro::Task<T> onWorker(F work) {
  // Owned jointly by the worker's closures and the awaiting frame, so a worker that outlives the
  // frame still has somewhere to put its result.
  struct Shared {
    std::optional<T> result;
    QPointer<QTimer> done;
  };
  auto shared = std::make_shared<Shared>();
  // Lives in the coroutine frame, so destroying the frame destroys the timer and clears the guard
  // in Shared.
  QTimer done;
  done.setSingleShot(true);
  shared->done = &done;
  QThreadPool::globalInstance()->start([shared, work]() mutable {
    // The result is stored before the wake-up is posted; the resumed coroutine dereferences it
    // without a check.
    shared->result.emplace(work());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared] {
          if (shared->done) shared->done->start(0);
        },
        Qt::QueuedConnection);
  });
  co_await qCoro(&done, &QTimer::timeout);
  co_return std::move(*shared->result);
}

}  // namespace

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  // Differences are gathered without an early exit, so the time taken doesn't show where the first
  // mismatch lies.
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::optional<Stored> parse(const QString& stored) {
  const QStringList parts = stored.split(u'$');
  // '$' is not in the Base64 alphabet, so salt and digest can't add fields of their own.
  if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  if (!ok || iterations < 1 || iterations > kMaxIterations) return std::nullopt;
  // The default decoding skips invalid characters, which would turn a damaged text into other
  // bytes instead of a refusal.
  const auto strict = QByteArray::AbortOnBase64DecodingErrors;
  const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), strict);
  const auto digest = QByteArray::fromBase64Encoding(parts[3].toLatin1(), strict);
  // A longer salt is accepted, but the digest must have exactly the length digestOf produces.
  if (!salt || !digest || salt.decoded.size() < kSaltBytes || digest.decoded.size() != kDigestBytes)
    return std::nullopt;
  return Stored{iterations, salt.decoded, digest.decoded};
}

Form formOf(const QString& stored) {
  if (stored.isEmpty()) return Form::Empty;
  if (isLegacyDigits(stored)) return Form::Legacy;
  return parse(stored) ? Form::Hashed : Form::Corrupt;
}

QString deriveWith(const QString& pin, const QByteArray& salt, int iterations) {
  return QStringLiteral("%1$%2$%3$%4")
      .arg(kScheme)
      .arg(iterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(digestOf(pin, salt, iterations).toBase64()));
}

QString hashBlocking(const QString& pin) {
  QByteArray salt(kSaltBytes, Qt::Uninitialized);
  // fillRange counts 32-bit words, here 16 / 4 = 4. kSaltBytes must stay a multiple of 4, or the
  // last bytes of the salt would remain uninitialized.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
  return deriveWith(pin, salt);
}

bool verifyBlocking(const QString& typed, const QString& stored) {
  switch (formOf(stored)) {
    case Form::Legacy:
      return constantTimeEquals(typed.toUtf8(), stored.toUtf8());
    case Form::Hashed: {
      // Dereferencing is fine because formOf answers Hashed only after parse succeeded on this
      // same text.
      const Stored s = *parse(stored);
      return constantTimeEquals(digestOf(typed, s.salt, s.iterations), s.digest);
    }
    case Form::Empty:
    case Form::Corrupt:
      break;
  }
  return false;
}

QCoro::Task<QString> hash(QString pin) {
  // The PIN is captured by copy, so the worker reads nothing from this frame, which may be gone
  // before it runs.
  auto work = [pin] { return hashBlocking(pin); };
  co_return co_await onWorker<QString>(work);
}

QCoro::Task<bool> verify(QString typed, QString stored) {
  auto work = [typed, stored] { return verifyBlocking(typed, stored); };
  co_return co_await onWorker<bool>(work);
}

}  // namespace ScreenLockPin

// --- attempts ------------------------------------------------------------------------------

namespace {
std::unique_ptr<QSettings> openPrefs(const QString& file) {
  if (file.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}
}  // namespace

// Four failures cost nothing, the fifth 5 s, the seventh 5 * 2^2 = 20 s, the tenth 160 s, and from
// the eleventh on it is kMaxWait.
std::chrono::seconds PinAttempts::waitAfter(int failures) {
  if (failures < kFreeAttempts) return std::chrono::seconds(0);
  const int doublings = failures - kFreeAttempts;
  // 5 s * 2^6 already passes the cap; stop shifting before it overflows.
  if (doublings >= 6) return kMaxWait;
  return std::min(kFirstWait * (1 << doublings), kMaxWait);
}

PinAttempts::PinAttempts(QString userId, QString settingsFile)
    : m_userId(std::move(userId)), m_settingsFile(std::move(settingsFile)) {}

// Without a user id the counters go under "anon", as in "screen_lock/failures_anon", so callers
// with no id share one count.
QString PinAttempts::key(const char* what) const {
  return QStringLiteral("screen_lock/%1_%2")
      .arg(QLatin1String(what), m_userId.isEmpty() ? QStringLiteral("anon") : m_userId);
}

int PinAttempts::failures() const { return qMax(0, openPrefs(m_settingsFile)->value(key("failures"), 0).toInt()); }

qint64 PinAttempts::remainingMs(qint64 nowMs) const {
  auto prefs = openPrefs(m_settingsFile);
  const int count = prefs->value(key("failures"), 0).toInt();
  const qint64 last = prefs->value(key("last_failure_ms"), 0).toLongLong();
  const qint64 wait = std::chrono::milliseconds(waitAfter(count)).count();
  // A clock set back leaves at most one full wait.
  const qint64 elapsed = qMax<qint64>(0, nowMs - last);
  // With six failures the wait is 10 s; if the last was 4 s ago, 6000 ms remain. Without failures
  // the wait is 0, so the default time of 0 doesn't matter.
  return qMax<qint64>(0, wait - elapsed);
}

void PinAttempts::recordFailure(qint64 nowMs) {
  auto prefs = openPrefs(m_settingsFile);
  // Count and time are written together: the count sets the length of the wait and the time its
  // start, so each failure starts a new wait.
  prefs->setValue(key("failures"), prefs->value(key("failures"), 0).toInt() + 1);
  prefs->setValue(key("last_failure_ms"), nowMs);
}

void PinAttempts::reset() {
  auto prefs = openPrefs(m_settingsFile);
  prefs->remove(key("failures"));
  prefs->remove(key("last_failure_ms"));
}

}  // namespace brivanta
