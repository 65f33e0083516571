// The sanitized build run as scripts/test runs it: our own faults stop the program with the
// sanitizer's report, and the toolkit's findings that the suppression files name do not.
// In a build without sanitizers only the rows that must pass anyway run.
#include <QProcess>
#include <QTest>

class SanitizerReportsTest : public QObject {
  Q_OBJECT

  static bool sanitized() { return !QByteArrayLiteral(BRIVANTA_SANITIZE_LIST).isEmpty(); }

 private slots:
  void actions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("stops");      // must the sanitized program end with a report?
    QTest::addColumn<QByteArray>("report");

    // The toolkit's awaiter binds Qt's private-signal tag to a null reference: suppressed.
    QTest::newRow("QCoro awaits a timer") << "qcoro-timer" << false << QByteArray();
    // Our own awaiter takes no signal arguments, so it binds nothing to begin with.
    QTest::newRow("nextSignal awaits a timer") << "next-signal-timer" << false << QByteArray();
    QTest::newRow("our lambda takes a timer's private tag")
        << "own-lambda-timer" << true << QByteArray("reference binding to null pointer");
    QTest::newRow("null reference in our code")
        << "null-reference" << true << QByteArray("reference binding to null pointer");
    QTest::newRow("leak in our code") << "leak" << true << QByteArray("detected memory leaks");
    QTest::newRow("use after free") << "use-after-free" << true << QByteArray("heap-use-after-free");
  }

  void actions() {
    QFETCH(QString, action);
    QFETCH(bool, stops);
    QFETCH(QByteArray, report);
    if (stops && !sanitized()) QSKIP("the fault is only caught in a sanitized build (--preset asan)");

    QProcess probe;
    probe.start(QStringLiteral(SANITIZER_PROBE), {action});
    QVERIFY(probe.waitForStarted());
    QVERIFY(probe.waitForFinished(60000));
    const QByteArray err = probe.readAllStandardError();
    const QByteArray out = probe.readAllStandardOutput();
    if (stops) {
      QVERIFY2(probe.exitCode() != 0, out + err);
      QVERIFY2(err.contains(report), err.constData());
    } else {
      QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, out + err);
      QCOMPARE(out.trimmed(), QByteArray("resumed"));
      QVERIFY2(!err.contains("runtime error") && !err.contains("Sanitizer"), err.constData());
    }
  }
};

QTEST_GUILESS_MAIN(SanitizerReportsTest)
#include "reports_test.moc"
