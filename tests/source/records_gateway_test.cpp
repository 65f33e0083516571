// Records, record types and fields (`entity_instances`, `custom_entities`, `custom_fields`) are
// read and written through one gateway, RecordsGateway (app/services/records_gateway*): a
// change of their shape or of how they page then lands in one place. This scan fails when any
// other file of the application names one of those tables in a request of its own.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "source_scan.h"
#include "test_main.h"

namespace {

const QString kTables = QStringLiteral("entity_instances|custom_entities|custom_fields");

// Comments blanked (the table names stay in the strings, which is where requests carry them).
using source_scan::withoutComments;

// A records-table name as a string literal in any of the house's spellings.
QString tableLiteral() {
  return QStringLiteral("(?:u?\"(?:%1)\"(?:_s|_L1)?|(?:QStringLiteral|QLatin1String)\\s*\\(\\s*\"(?:%1)\"\\s*\\))")
      .arg(kTables);
}

// Names bound to a records-table literal (`const QString kRecords = QStringLiteral("...")`).
QSet<QString> tableConstants(const QString& source) {
  static const QRegularExpression binding(
      QStringLiteral("\\b(\\w+)\\s*(?:=|\\{)\\s*") + tableLiteral());
  QSet<QString> names;
  for (auto it = binding.globalMatch(withoutComments(source)); it.hasNext();) names.insert(it.next().captured(1));
  return names;
}

// Lines where a request starts on a records table: `from(<literal>)` or `from(<bound name>)`.
QList<int> requestLines(const QString& source, const QSet<QString>& constants) {
  QString names;
  for (const QString& n : constants) names += (names.isEmpty() ? QString() : QStringLiteral("|")) + n;
  const QString target = names.isEmpty() ? tableLiteral() : QStringLiteral("(?:%1|\\b(?:%2)\\b)").arg(tableLiteral(), names);
  const QRegularExpression request(QStringLiteral("\\bfrom\\s*\\(\\s*") + target + QStringLiteral("\\s*\\)"));
  return source_scan::matchLines(withoutComments(source), request);
}

bool isGateway(const QString& relative) {
  return relative.startsWith(QStringLiteral("services/records_gateway"));
}

}  // namespace

class RecordsGatewayTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsRequests_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("literal") << "client->from(u\"entity_instances\"_s).select(x);" << QList<int>{1};
    QTest::newRow("string literal macro") << "a;\nm_client->from(QStringLiteral(\"custom_fields\"))" << QList<int>{2};
    QTest::newRow("bound name") << "const QString kTypes = QStringLiteral(\"custom_entities\");\nc->from(kTypes);"
                                << QList<int>{2};
    QTest::newRow("embed and value reads") << "select(\"*, custom_entities(id)\"); r.value(u\"custom_fields\"_s);"
                                           << QList<int>{};
    QTest::newRow("other tables") << "c->from(u\"workflows\"_s); c->from(kRuns);" << QList<int>{};
    QTest::newRow("comment") << "// c->from(u\"entity_instances\"_s)\nx;" << QList<int>{};
  }
  void scannerFindsRequests() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(requestLines(source, tableConstants(source)), lines);
  }

  void onlyTheGatewayQueriesRecordsTables() {
    const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR "/app/");
    QHash<QString, QString> sources;
    QSet<QString> constants;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QString relative = path.mid(root.size());
      sources.insert(relative, QString::fromUtf8(file.readAll()));
      // A constant may be bound in a header and used in another file.
      if (!isGateway(relative)) constants += tableConstants(sources.value(relative));
    }
    QVERIFY(sources.size() > 100);
    QStringList outside;
    for (auto s = sources.cbegin(); s != sources.cend(); ++s) {
      if (isGateway(s.key())) continue;
      const QList<int> lines = requestLines(s.value(), constants);
      if (lines.isEmpty()) continue;
      QStringList at;
      for (int line : lines) at << QString::number(line);
      outside << QStringLiteral("%1: lines %2").arg(s.key(), at.join(QStringLiteral(", ")));
    }
    outside.sort();
    QVERIFY2(outside.isEmpty(),
             qPrintable(QStringLiteral("query records, record types and fields through RecordsGateway instead:\n") +
                        outside.join(QLatin1Char('\n'))));
  }
};

BRIVANTA_TEST_MAIN(RecordsGatewayTest)
#include "records_gateway_test.moc"
