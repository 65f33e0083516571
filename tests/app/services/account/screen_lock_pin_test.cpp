// The PIN's stored form (hashed, legacy and damaged values), the waits after wrong PINs and
// their count kept across restarts.
#include <QtTest>

#include <QTemporaryDir>

#include "services/account/screen_lock_pin.h"
#include "task_wait.h"
#include "test_main.h"

using namespace brivanta;
using Form = ScreenLockPin::Form;

namespace {
// A known salt and a small cost keep the table fast; the cost travels in the text.
const QByteArray kSalt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
// Fixed salt and cost make the result the same on every call, so rows can call it again to cut out
// or replace a part of the same text. Its parts, split by '$', are scheme, iterations, salt and
// digest.
QString hashed(const QString& pin) { return ScreenLockPin::deriveWith(pin, kSalt, 1000); }
}  // namespace

// Covers the stored text, the check of a typed PIN against it, and the counting of wrong PINs. The
// attempt tests hand the time in as a number, so waits of minutes are checked without sleeping.
class ScreenLockPinTest : public QObject {
  Q_OBJECT

 private slots:
  // Most corrupt rows start from a valid hashed text and spoil one part, so each shows that this
  // part alone is enough for a refusal.
  void forms_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("form");
    QTest::newRow("empty") << QString() << int(Form::Empty);
    QTest::newRow("legacy 4") << "1234" << int(Form::Legacy);
    QTest::newRow("legacy 1") << "7" << int(Form::Legacy);
    QTest::newRow("legacy 6") << "000000" << int(Form::Legacy);
    // Legacy values are one to six plain digits; seven is the first length refused.
    QTest::newRow("seven digits") << "1234567" << int(Form::Corrupt);
    // QChar::isDigit accepts these digits, so the form check has to compare with '0' to '9'
    // instead.
    QTest::newRow("non-ascii digits") << QString::fromUtf8("١٢٣٤") << int(Form::Corrupt);
    QTest::newRow("hashed") << hashed("1234") << int(Form::Hashed);
    QTest::newRow("other scheme") << QString(hashed("1234")).replace("pbkdf2-sha256", "md5") << int(Form::Corrupt);
    // The '$' signs in the pattern limit the replacement to the iterations field, since Base64
    // text contains no '$'.
    QTest::newRow("iterations zero") << QString(hashed("1234")).replace("$1000$", "$0$") << int(Form::Corrupt);
    // Verifying takes its cost from the stored text, so an unbounded count could keep the app busy
    // for a very long time.
    QTest::newRow("iterations huge") << QString(hashed("1234")).replace("$1000$", "$999999999$") << int(Form::Corrupt);
    // "AAAA" decodes to 3 bytes, against the 16 of the salt used elsewhere in this table.
    QTest::newRow("short salt") << "pbkdf2-sha256$1000$AAAA$" + hashed("1").section('$', 3) << int(Form::Corrupt);
    // By default QByteArray::fromBase64 skips invalid characters, so only strict decoding notices
    // this one.
    QTest::newRow("bad base64") << QString(hashed("1234")).replace(hashed("1234").section('$', 3), "!!!!")
                                << int(Form::Corrupt);
    QTest::newRow("missing part") << hashed("1234").section('$', 0, 2) << int(Form::Corrupt);
  }
  void forms() {
    QFETCH(QString, stored);
    QFETCH(int, form);
    QCOMPARE(int(ScreenLockPin::formOf(stored)), form);
  }

  void verify_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("opens");
    QTest::newRow("hashed match") << "1234" << hashed("1234") << true;
    QTest::newRow("hashed wrong") << "1235" << hashed("1234") << false;
    QTest::newRow("hashed prefix") << "123" << hashed("1234") << false;
    QTest::newRow("hashed with blank") << "1234 " << hashed("1234") << false;
    QTest::newRow("legacy match") << "4321"
                                  << "4321" << true;
    QTest::newRow("legacy wrong") << "4322"
                                  << "4321" << false;
    QTest::newRow("legacy longer") << "43210"
                                   << "4321" << false;
    // The two texts are equal, yet nothing may open: with no PIN stored, plain equality is not
    // enough.
    QTest::newRow("empty stored") << ""
                                  << "" << false;
    // Knowing the stored text must not be a way in, so a hashed value may never be compared
    // directly as a legacy one is.
    QTest::newRow("typed the digest text") << hashed("1") << hashed("1") << false;
    QTest::newRow("corrupt stored") << "1234"
                                    << "pbkdf2-sha256$x$y$z" << false;
  }
  void verify() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, opens);
    QCOMPARE(ScreenLockPin::verifyBlocking(typed, stored), opens);
  }

  void freshHashesAreSaltedAndVerifyOffTheUiThread() {
    const QString a = testing::wait(ScreenLockPin::hash("2468"));
    const QString b = testing::wait(ScreenLockPin::hash("2468"));
    QVERIFY(a != b);  // a fresh salt each time
    QVERIFY(!a.contains("2468"));
    const auto parsed = ScreenLockPin::parse(a);
    QVERIFY(parsed);
    // The real cost applies here, unlike the 1000 of the table helper.
    QCOMPARE(parsed->iterations, ScreenLockPin::kIterations);
    QCOMPARE(parsed->salt.size(), ScreenLockPin::kSaltBytes);
    QVERIFY(testing::wait(ScreenLockPin::verify("2468", a)));
    QVERIFY(!testing::wait(ScreenLockPin::verify("2469", b)));
  }

  void constantTimeEquals() {
    QVERIFY(ScreenLockPin::constantTimeEquals("abc", "abc"));
    QVERIFY(!ScreenLockPin::constantTimeEquals("abc", "abd"));
    QVERIFY(!ScreenLockPin::constantTimeEquals("abc", "ab"));
    QVERIFY(ScreenLockPin::constantTimeEquals("", ""));
  }

  // The wait starts at the fifth failure with 5 seconds and doubles: 5 * 2^(n-5). Ten failures
  // give 5 * 32 = 160; eleven would give 320 and are held at 300. At 1000 failures the doubling
  // would overflow, so the cap has to apply before it.
  void waitSchedule_data() {
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("seconds");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("four") << 4 << 0;
    QTest::newRow("five") << 5 << 5;
    QTest::newRow("six") << 6 << 10;
    QTest::newRow("seven") << 7 << 20;
    QTest::newRow("ten") << 10 << 160;
    QTest::newRow("eleven: capped") << 11 << 300;
    QTest::newRow("many") << 1000 << 300;
  }
  void waitSchedule() {
    QFETCH(int, failures);
    QFETCH(int, seconds);
    QCOMPARE(PinAttempts::waitAfter(failures).count(), qint64(seconds));
  }

  void attemptsSurviveARestartAndArePerUser() {
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    const qint64 t0 = 1'800'000'000'000;
    {
      PinAttempts ana("ana", file);
      for (int i = 0; i < 5; ++i) {
        // Checked before each failure, so zero to four failures must leave no wait; the fifth
        // starts it.
        QCOMPARE(ana.remainingMs(t0), qint64(0));
        ana.recordFailure(t0);
      }
      QCOMPARE(ana.remainingMs(t0), qint64(5000));
      QCOMPARE(ana.remainingMs(t0 + 4000), qint64(1000));
      QCOMPARE(ana.remainingMs(t0 + 5000), qint64(0));
    }
    // A new object over the same file is a restart of the application.
    PinAttempts again("ana", file);
    QCOMPARE(again.failures(), 5);
    // The wait had run out but the count had not, so this is the sixth failure and costs 10
    // seconds from this moment.
    again.recordFailure(t0 + 6000);
    QCOMPARE(again.remainingMs(t0 + 6000), qint64(10000));
    // A clock set back never shortens the wait.
    QCOMPARE(again.remainingMs(t0), qint64(10000));
    QCOMPARE(PinAttempts("bia", file).failures(), 0);
    again.reset();
    // Read through a new object while the old one still exists, so the reset must already be
    // visible outside it.
    QCOMPARE(PinAttempts("ana", file).remainingMs(t0 + 6000), qint64(0));
    QCOMPARE(PinAttempts("ana", file).failures(), 0);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(ScreenLockPinTest)
#include "screen_lock_pin_test.moc"
