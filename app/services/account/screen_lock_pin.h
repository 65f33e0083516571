#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace brivanta {

// The screen-lock PIN as the profile keeps it: "pbkdf2-sha256$<iterations>$<b64 salt>$<b64 digest>",
// never the digits. Older clients stored one to six plain digits (the legacy form); those still
// unlock and are replaced by the hashed form on a match.
namespace ScreenLockPin {

// About 0.3 s of processor time per derivation on the development machine (about 2 µs an
// iteration there), inside the 0.2-0.5 s a PIN check may take; stored in each value, so
// raising it later keeps old values readable.
inline constexpr int kIterations = 150000;
inline constexpr int kSaltBytes = 16;
inline constexpr int kDigestBytes = 32;

struct Stored {
  int iterations = 0;
  QByteArray salt;
  QByteArray digest;
};

enum class Form { Empty, Legacy, Hashed, Corrupt };

Form formOf(const QString& stored);
// The parts of a hashed value; nothing when the text is not one.
std::optional<Stored> parse(const QString& stored);

// The hashed form of `pin` with the given salt and cost (blocking; tests and the workers).
QString deriveWith(const QString& pin, const QByteArray& salt, int iterations = kIterations);
// The hashed form with a fresh salt from the system's generator (blocking).
QString hashBlocking(const QString& pin);
// Whether `typed` opens `stored` (blocking): the legacy form is compared exactly, the hashed
// form by deriving with its own salt and cost and comparing digests in constant time. Empty
// or corrupt values open nothing.
bool verifyBlocking(const QString& typed, const QString& stored);

// The same, derived on a worker thread so the UI keeps turning.
QCoro::Task<QString> hash(QString pin);
QCoro::Task<bool> verify(QString typed, QString stored);

// Equal bytes, in a time that depends only on the lengths.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

}  // namespace ScreenLockPin

// Wrong PINs counted per user in the local preferences, so a restart does not reset them.
// After kFreeAttempts failures each further try waits 5 s, doubling, at most 5 min.
class PinAttempts {
 public:
  static constexpr int kFreeAttempts = 5;
  static constexpr std::chrono::seconds kFirstWait{5};
  static constexpr std::chrono::seconds kMaxWait{300};

  // The wait imposed after `failures` wrong PINs.
  static std::chrono::seconds waitAfter(int failures);

  // `settingsFile` empty: the application's preference store.
  PinAttempts(QString userId, QString settingsFile = QString());

  int failures() const;
  // Milliseconds still to wait before the next try (0: may try now), at `nowMs` since the epoch.
  qint64 remainingMs(qint64 nowMs) const;
  void recordFailure(qint64 nowMs);
  void reset();

 private:
  QString key(const char* what) const;
  QString m_userId;
  QString m_settingsFile;
};

}  // namespace brivanta
