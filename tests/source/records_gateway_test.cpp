// Each table group is read and written through one gateway, which alone names its tables in
// requests and holds their embed shapes: a change of a table's shape or of how it pages then lands
// in one place. The scans fail when another file of the application starts a request on a table
// of a group, or spells out an embed of one, outside the group's gateway. Lists of table names
// that are not requests (the realtime feed's, the data export's) do not count.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "cpp_source.h"
#include "source_scan.h"
#include "test_main.h"

namespace {

// Comments blanked (the table names stay in the strings, which is where requests carry them).
using source_scan::withoutComments;

// A table name of `tables` (an alternation) as a string literal in any of the house's spellings.
QString tableLiteral(const QString& tables) {
  return QStringLiteral("(?:u?\"(?:%1)\"(?:_s|_L1)?|(?:QStringLiteral|QLatin1String)\\s*\\(\\s*\"(?:%1)\"\\s*\\))")
      .arg(tables);
}

// Names bound to a table literal (`const QString kRecords = QStringLiteral("...")`).
QSet<QString> tableConstants(const QString& source, const QString& tables) {
  const QRegularExpression binding(QStringLiteral("\\b(\\w+)\\s*(?:=|\\{)\\s*") + tableLiteral(tables));
  QSet<QString> names;
  for (auto it = binding.globalMatch(withoutComments(source)); it.hasNext();) names.insert(it.next().captured(1));
  return names;
}

// Lines where a request starts on one of the tables: `from(<literal>)` or `from(<bound name>)`.
QList<int> requestLines(const QString& source, const QString& tables, const QSet<QString>& constants) {
  QString names;
  for (const QString& n : constants) names += (names.isEmpty() ? QString() : QStringLiteral("|")) + n;
  const QString literal = tableLiteral(tables);
  const QString target = names.isEmpty() ? literal : QStringLiteral("(?:%1|\\b(?:%2)\\b)").arg(literal, names);
  const QRegularExpression request(QStringLiteral("\\bfrom\\s*\\(\\s*") + target + QStringLiteral("\\s*\\)"));
  return source_scan::matchLines(withoutComments(source), request);
}

// Lines of string literals that embed one of the tables: `tags(*)`, `custom_entities!fk(id)`,
// `linked:custom_fields(...)`, or a literal that opens one and leaves the rest to a constant.
QList<int> embedLines(const QString& source, const QString& tables) {
  static const QRegularExpression literal(QStringLiteral("\"(?:[^\"\\\\\\n]|\\\\.)*\""));
  const QRegularExpression embed(QStringLiteral("(?:^|[\\s,:(\"])(?:%1)(?:![A-Za-z_]+)?\\(").arg(tables));
  // Raw strings hold text (help, style sheets), never an embed, and their quotes would throw
  // the literal scan out of step.
  static const QRegularExpression raw(QStringLiteral("R\"(\\w*)\\(.*?\\)\\1\""),
                                      QRegularExpression::DotMatchesEverythingOption);
  const QString code = source_scan::blanked(withoutComments(source), raw);
  QList<int> lines;
  for (auto it = literal.globalMatch(code); it.hasNext();) {
    const auto m = it.next();
    if (!embed.match(m.captured()).hasMatch()) continue;
    const int line = int(code.left(m.capturedStart()).count(u'\n')) + 1;
    if (!lines.contains(line)) lines << line;
  }
  return lines;
}

struct Group {
  QString gateway;              // what the failure tells the reader to use
  QString tables;               // regular-expression alternation of the group's tables
  QStringList gatewayFiles;     // path prefixes under app/ of the gateway's own files
  QStringList notMovedYet;      // files still reading the group themselves, to move next
};

const QList<Group>& groups() {
  static const QList<Group> all{
      {QStringLiteral("RecordsGateway"),
       QStringLiteral("entity_instances|custom_entities|custom_fields|tags"),
       {QStringLiteral("services/records/records_gateway")},
       {}},
      {QStringLiteral("WorkspaceGateway"),
       QStringLiteral("workspaces|company_profiles|workspace_fees"),
       {QStringLiteral("services/workspace/workspace_gateway")},
       {}},
      {QStringLiteral("TeamService"),
       QStringLiteral("workspace_members|workspace_invites"),
       {QStringLiteral("services/workspace/team_service")},
       {}},
      {QStringLiteral("WorkflowService"),
       QStringLiteral("workflows|workflow_executions"),
       {QStringLiteral("services/workflows/workflow_service")},
       {}},
      {QStringLiteral("CalendarService"),
       QStringLiteral("calendar_events|calendar_categories|calendar_recurrence_rules|calendar_event_attendees|"
                      "calendar_entity_sources"),
       {QStringLiteral("services/calendar/calendar_service")},
       {}},
      // The finance store keeps the service's rows for the screens and reloads them itself;
      // categories have a service of their own.
      {QStringLiteral("FinanceService"),
       QStringLiteral("financial_transactions|transaction_history|financial_accounts|financial_categories|"
                      "financial_subcategories|financial_settings"),
       {QStringLiteral("services/finance/finance_service"), QStringLiteral("services/finance/finance_store"),
        QStringLiteral("services/finance/financial_category_service")},
       {}},
  };
  return all;
}

// The embeds of record tables that callers outside the records gateway still spell out.
const QStringList& recordEmbedsNotMovedYet() {
  // Empty now; a file put here must still spell one out, or the scan fails.
  static const QStringList files{};
  return files;
}

// Lines that name one of the records gateway's free-form reads (a row of JSON in columns the
// caller chose) in any way, a call, a member pointer or an alias, or one of its column shapes:
// callers take a named read, which chooses its columns in the gateway and hands out typed rows.
QList<int> freeFormRowLines(const QString& source) {
  static const QSet<QString> reads{QStringLiteral("recordRowsByIds"), QStringLiteral("recordRow"),
                                   QStringLiteral("recordTypeRow"), QStringLiteral("recordRows"),
                                   QStringLiteral("recordTypeRowWhere")};
  const QList<cpp_source::Token> tokens = cpp_source::tokenize(source);
  QList<int> lines;
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    const cpp_source::Token& t = tokens[i];
    if (t.kind != cpp_source::Token::Word) continue;
    const bool shape = t.text == QLatin1String("record_shapes");
    // The tests' own helpers of the same names build rows; they are no gateway read.
    const bool testHelper =
        i >= 2 && tokens[i - 1].text == QLatin1String("::") && tokens[i - 2].text == QLatin1String("records_testing");
    if ((shape || reads.contains(t.text)) && !testHelper && !lines.contains(t.line)) lines << t.line;
  }
  return lines;
}

// Files that still ask for free-form rows or shapes, each for a reason of its own: the record
// form and the document studio (moved by their owners), the record select the PDF shares with
// the studio, a run's duplicate and step copy (stored values handed on as they are) and a
// calendar source's entries (its type and records handed to the entry's details).
// Shrink-only: a file leaves once it no longer does.
const QStringList& freeFormRowsNotMovedYet() {
  static const QStringList files{
      QStringLiteral("services/calendar/calendar_service_sources.cpp"),
      QStringLiteral("services/pdf/pdf_generator_service.cpp"),
      QStringLiteral("services/pdf/studio_data_service.cpp"),
      QStringLiteral("services/workflows/workflow_service.cpp"),
      QStringLiteral("services/workflows/workflow_service_runs.cpp"),
  };
  return files;
}

bool startsWithAny(const QString& path, const QStringList& prefixes) {
  for (const QString& p : prefixes)
    if (path.startsWith(p)) return true;
  return false;
}

// The application's sources by path under app/.
QHash<QString, QString> appSources() {
  const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR "/app/");
  QHash<QString, QString> sources;
  QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    sources.insert(path.mid(root.size()), QString::fromUtf8(file.readAll()));
  }
  return sources;
}

QString report(const QString& file, const QList<int>& lines) {
  QStringList at;
  for (int line : lines) at << QString::number(line);
  return QStringLiteral("%1: lines %2").arg(file, at.join(QStringLiteral(", ")));
}

}  // namespace

class RecordsGatewayTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsRequests_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("tables");
    QTest::addColumn<QList<int>>("lines");
    const QString records = QStringLiteral("entity_instances|custom_entities|custom_fields");
    const QString workspace = QStringLiteral("workspaces|company_profiles|workspace_fees");
    QTest::newRow("literal") << "client->from(u\"entity_instances\"_s).select(x);" << records << QList<int>{1};
    QTest::newRow("string literal macro") << "a;\nm_client->from(QStringLiteral(\"custom_fields\"))" << records
                                          << QList<int>{2};
    QTest::newRow("bound name") << "const QString kTypes = QStringLiteral(\"custom_entities\");\nc->from(kTypes);"
                                << records << QList<int>{2};
    QTest::newRow("embed and value reads") << "select(\"*, custom_entities(id)\"); r.value(u\"custom_fields\"_s);"
                                           << records << QList<int>{};
    QTest::newRow("other tables") << "c->from(u\"workflows\"_s); c->from(kRuns);" << records << QList<int>{};
    QTest::newRow("comment") << "// c->from(u\"entity_instances\"_s)\nx;" << records << QList<int>{};
    QTest::newRow("workspace group") << "x;\nclient->from(u\"workspace_fees\"_s).insert(row);" << workspace
                                     << QList<int>{2};
    QTest::newRow("a name that only starts like a table") << "c->from(u\"workspaces_archive\"_s);" << workspace
                                                          << QList<int>{};
    QTest::newRow("realtime list") << "const QStringList watched{u\"workspaces\"_s, u\"company_profiles\"_s};"
                                   << workspace << QList<int>{};
  }
  void scannerFindsRequests() {
    QFETCH(QString, source);
    QFETCH(QString, tables);
    QFETCH(QList<int>, lines);
    QCOMPARE(requestLines(source, tables, tableConstants(source, tables)), lines);
  }

  void scannerFindsEmbeds_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("embed") << "a;\nselect(u\"*, tags(*)\"_s);" << QList<int>{2};
    QTest::newRow("embed through a key") << "RowsRead r(u\"id, custom_fields!custom_fields_entity_id_fkey(id)\"_s);"
                                         << QList<int>{1};
    QTest::newRow("aliased embed") << "\"*, linked:custom_entities!fk(id, has_stock)\"" << QList<int>{1};
    QTest::newRow("opened, the rest in a constant") << "u\"*, custom_entities(\"_s + kTypeColumns + u\")\"_s"
                                                    << QList<int>{1};
    QTest::newRow("plain columns") << "select(u\"id, template_id, field_values\"_s);" << QList<int>{};
    QTest::newRow("a key of a row") << "row.value(u\"custom_entities\"_s).toObject();" << QList<int>{};
    QTest::newRow("a longer name") << "select(u\"*, my_tags(*)\"_s);" << QList<int>{};
    QTest::newRow("comment") << "// select(\"*, tags(*)\")\nx;" << QList<int>{};
    QTest::newRow("after a raw string") << "R\"(a \" b)\";\nselect(u\"*, tags(*)\"_s);" << QList<int>{2};
    QTest::newRow("inside a raw string") << "R\"x(\"*, tags(*)\")x\";" << QList<int>{};
  }
  void scannerFindsEmbeds() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(embedLines(source, QStringLiteral("entity_instances|custom_entities|custom_fields|tags")), lines);
  }

  void scannerFindsFreeFormRows_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("a row by id") << "a;\nco_await gateway.recordRow(id, columns);" << QList<int>{2};
    QTest::newRow("through a pointer") << "m_gateway->recordRowsByIds(ids, u\"id\"_s);" << QList<int>{1};
    QTest::newRow("a type by filter") << "x;\ny;\ngateway.recordTypeRowWhere(std::move(read));" << QList<int>{3};
    QTest::newRow("a shape") << "RowsRead read(record_shapes::kStockItem);" << QList<int>{1};
    QTest::newRow("named reads") << "gateway.recordValues(ids); gateway.recordTypeHeader(id);" << QList<int>{};
    QTest::newRow("a test helper of the same name") << "records_testing::recordRow(ws, type, values);"
                                                    << QList<int>{};
    QTest::newRow("comment") << "// gateway.recordRows(read)\nx;" << QList<int>{};
    QTest::newRow("inside a string") << "log(u\"gateway.recordRow(\"_s);" << QList<int>{};
    QTest::newRow("a member pointer") << "auto read = &RecordsGateway::recordRows;\nco_await (gw.*read)(q);"
                                      << QList<int>{1};
    QTest::newRow("over a line break") << "gateway.\n  recordTypeRow\n  (id);" << QList<int>{2};
    QTest::newRow("an alias of a shape") << "namespace s = brivanta::record_shapes;\nRowsRead r(s::kStockItem);"
                                         << QList<int>{1};
  }
  void scannerFindsFreeFormRows() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(freeFormRowLines(source), lines);
  }

  void onlyTheGatewayHandsOutFreeFormRows() {
    const QHash<QString, QString> sources = appSources();
    const QStringList gatewayFiles{QStringLiteral("services/records/records_gateway")};
    QStringList outside;
    for (auto s = sources.cbegin(); s != sources.cend(); ++s) {
      if (startsWithAny(s.key(), gatewayFiles) || freeFormRowsNotMovedYet().contains(s.key())) continue;
      const QList<int> lines = freeFormRowLines(s.value());
      if (!lines.isEmpty()) outside << report(s.key(), lines);
    }
    outside.sort();
    QVERIFY2(outside.isEmpty(),
             qPrintable(QStringLiteral("read these through a named read of RecordsGateway instead:\n") +
                        outside.join(QLatin1Char('\n'))));
    for (const QString& file : freeFormRowsNotMovedYet())
      QVERIFY2(sources.contains(file) && !freeFormRowLines(sources.value(file)).isEmpty(),
               qPrintable(file + QStringLiteral(" no longer asks for free-form rows: take it off the list")));
  }

  void onlyTheGatewayQueriesItsTables_data() {
    QTest::addColumn<int>("group");
    for (int i = 0; i < groups().size(); ++i) QTest::newRow(qPrintable(groups().at(i).gateway)) << i;
  }
  void onlyTheGatewayQueriesItsTables() {
    QFETCH(int, group);
    const Group& g = groups().at(group);
    const QHash<QString, QString> sources = appSources();
    QVERIFY(sources.size() > 100);
    // A constant bound in a header may be used in any file; one bound in a source file only
    // there (a local `table` of one file says nothing of another's).
    QSet<QString> shared;
    for (auto s = sources.cbegin(); s != sources.cend(); ++s)
      if (s.key().endsWith(u".h") && !startsWithAny(s.key(), g.gatewayFiles))
        shared += tableConstants(s.value(), g.tables);
    auto linesOf = [&](const QString& file) {
      return requestLines(sources.value(file), g.tables, shared + tableConstants(sources.value(file), g.tables));
    };
    QStringList outside;
    for (auto s = sources.cbegin(); s != sources.cend(); ++s) {
      if (startsWithAny(s.key(), g.gatewayFiles) || g.notMovedYet.contains(s.key())) continue;
      const QList<int> lines = linesOf(s.key());
      if (!lines.isEmpty()) outside << report(s.key(), lines);
    }
    outside.sort();
    QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("query these tables through %1 instead:\n").arg(g.gateway) +
                                           outside.join(QLatin1Char('\n'))));
    // A file that has moved its reads leaves the list, so it cannot slip back.
    for (const QString& file : g.notMovedYet)
      QVERIFY2(sources.contains(file) && !linesOf(file).isEmpty(),
               qPrintable(file + QStringLiteral(" no longer reads the tables itself: take it off the list")));
  }

  void onlyTheGatewaysSpellOutEmbeds_data() {
    QTest::addColumn<int>("group");
    for (int i = 0; i < groups().size(); ++i) QTest::newRow(qPrintable(groups().at(i).gateway)) << i;
  }
  void onlyTheGatewaysSpellOutEmbeds() {
    QFETCH(int, group);
    const Group& g = groups().at(group);
    const bool records = g.gateway == u"RecordsGateway";
    const QHash<QString, QString> sources = appSources();
    QStringList outside;
    for (auto s = sources.cbegin(); s != sources.cend(); ++s) {
      if (startsWithAny(s.key(), g.gatewayFiles)) continue;
      if (records && recordEmbedsNotMovedYet().contains(s.key())) continue;
      const QList<int> lines = embedLines(s.value(), g.tables);
      if (!lines.isEmpty()) outside << report(s.key(), lines);
    }
    outside.sort();
    QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("take these embed shapes from %1 instead:\n").arg(g.gateway) +
                                           outside.join(QLatin1Char('\n'))));
    if (!records) return;
    for (const QString& file : recordEmbedsNotMovedYet())
      QVERIFY2(sources.contains(file) && !embedLines(sources.value(file), g.tables).isEmpty(),
               qPrintable(file + QStringLiteral(" no longer spells out record embeds: take it off the list")));
  }
};

BRIVANTA_TEST_MAIN(RecordsGatewayTest)
#include "records_gateway_test.moc"
