// A dialog may be deleted as it finishes (the in-window host deletes its dialog; a QDialog may
// delete itself on close). A coroutine awaiting the dialog's own `finished` signal then never
// resumes: the queued resume goes with the dialog. Every await of a dialog therefore goes through
// widgets::showAppDialog or widgets::showDialog, whose relay outlives the dialog; this scan holds
// the line.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "source_scan.h"
#include "test_main.h"

namespace {

// Comments and string literals blanked so their text cannot match.
QString stripped(const QString& source) {
  static const QRegularExpression noise(QStringLiteral("//[^\\n]*|/\\*.*?\\*/|\"(?:\\\\.|[^\"\\\\\\n])*\""),
                                        QRegularExpression::DotMatchesEverythingOption);
  return source_scan::blanked(source, noise);
}

// Lines that await a dialog's `finished` (or `accepted`, `rejected`) directly: a `qCoro` whose
// object names a dialog or whose signal belongs to a dialog class.
QList<int> directDialogAwaits(const QString& source) {
  static const QRegularExpression await(
      QStringLiteral("\\bqCoro\\s*\\(\\s*([^,;]*),\\s*&\\s*((?:\\w+::)*)(\\w+)::(finished|accepted|rejected)\\b"));
  QList<int> lines;
  const QString s = stripped(source);
  for (auto it = await.globalMatch(s); it.hasNext();) {
    const auto m = it.next();
    const bool dialogObject = m.captured(1).contains(QLatin1String("dialog"), Qt::CaseInsensitive);
    const bool dialogClass = m.captured(3).endsWith(QLatin1String("Dialog"));
    if (dialogObject || dialogClass) lines << int(s.left(m.capturedStart()).count(u'\n')) + 1;
  }
  return lines;
}

}  // namespace

class DialogAwaitsTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsDirectDialogAwaits_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("in-window dialog")
        << "x;\nconst int r = co_await qCoro(dialog.data(), &widgets::AppDialog::finished);" << QList<int>{2};
    QTest::newRow("plain dialog") << "co_await qCoro(d, &QDialog::finished);" << QList<int>{1};
    QTest::newRow("own dialog class") << "co_await qCoro(picker, &PickerDialog::accepted);" << QList<int>{1};
    QTest::newRow("named dialog, base signal") << "co_await qCoro(m_dialog, &QObject::destroyed);" << QList<int>{};
    QTest::newRow("split over lines") << "co_await qCoro(\n  editDialog,\n  &Editor::finished);" << QList<int>{1};
    QTest::newRow("the relay") << "co_await qCoro(done, &widgets::DialogResultRelay::finished);" << QList<int>{};
    QTest::newRow("other objects")
        << "co_await qCoro(reply.data()).waitForFinished(); co_await qCoro(t, &QTimer::timeout);" << QList<int>{};
    QTest::newRow("comment") << "// co_await qCoro(dialog, &QDialog::finished);" << QList<int>{};
  }
  void scannerFindsDirectDialogAwaits() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(directDialogAwaits(source), lines);
  }

  void everyDialogAwaitGoesThroughTheRelay() {
    QStringList found;
    int files = 0;
    QDirIterator it(QStringLiteral(BRIVANTA_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      // The one place that awaits dialogs, through its relay.
      if (path.endsWith(QLatin1String("/app/widgets/dialog_host.cpp"))) continue;
      QFile file(path);
      QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
      ++files;
      for (int line : directDialogAwaits(QString::fromUtf8(file.readAll())))
        found << QStringLiteral("%1:%2").arg(path.mid(qsizetype(strlen(BRIVANTA_SOURCE_DIR)) + 1)).arg(line);
    }
    QVERIFY(files > 100);  // the tree was found
    QVERIFY2(found.isEmpty(),
             qPrintable(QStringLiteral("await the dialog through widgets::showAppDialog or widgets::showDialog: ") +
                        found.join(QStringLiteral(", "))));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(DialogAwaitsTest)
#include "dialog_awaits_test.moc"
