// Screens and shared widgets reach the backend through app/services: they never take the raw
// client out of AppServices, never name any of the client's types or include its headers (they
// receive the services they use and the data layer's own types), nor drive its sign-in API
// themselves. This scan holds the line; the build refuses the client's headers as well.
// Nor do they see the backend's rows: no JSON row object and no table name in a screen or a shared
// widget, so a column's or a table's change stays in the gateway that reads it.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

#include "cpp_source.h"
#include "source_scan.h"
#include "test_main.h"

namespace {

// Comments and string literals blanked so their text cannot match.
QString stripped(const QString& source) {
  static const QRegularExpression noise(QStringLiteral("//[^\\n]*|/\\*.*?\\*/|\"(?:\\\\.|[^\"\\\\\\n])*\""),
                                        QRegularExpression::DotMatchesEverythingOption);
  return source_scan::blanked(source, noise);
}

// The lines that take the raw client (`backend()`), name anything of the client's
// (`supabase::Session`, `supabase::Client`, ...), call into it (`client->auth().user()`; the app's
// AuthService comes as a pointer, `services->auth()->...`) or include one of its headers.
QList<int> rawClientLines(const QString& source) {
  static const QRegularExpression raw(
      QStringLiteral("\\bbackend\\s*\\(\\s*\\)|(?<!\\w)supabase::|\\bauth\\s*\\(\\s*\\)\\s*\\."));
  static const QRegularExpression include(QStringLiteral("^[ \\t]*#[ \\t]*include[ \\t]*[<\"]supabase/"),
                                          QRegularExpression::MultilineOption);
  QList<int> lines = source_scan::matchLines(stripped(source), raw);
  // Before the blanking, which would hide the quoted form.
  for (int line : source_scan::matchLines(source, include))
    if (!lines.contains(line)) lines << line;
  // A line naming the client twice is reported once.
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// The lines that name a JSON object, the shape rows arrive in from the backend.
QList<int> jsonRowLines(const QString& source) {
  static const QRegularExpression row(QStringLiteral("\\bQJsonObject\\b"));
  return source_scan::matchLines(stripped(source), row);
}

// The public tables the migrations create, as a regular-expression alternation.
QString tableAlternation(const QStringList& migrations) {
  static const QRegularExpression create(
      QStringLiteral("\\bcreate\\s+table\\s+(?:if\\s+not\\s+exists\\s+)?(?:public\\.)?(\\w+)\\s*\\("),
      QRegularExpression::CaseInsensitiveOption);
  QStringList tables;
  for (const QString& sql : migrations)
    for (auto it = create.globalMatch(sql); it.hasNext();) {
      const QString table = it.next().captured(1).toLower();
      if (!tables.contains(table)) tables << table;
    }
  return tables.join(u'|');
}

// Text the compiler puts together from literals: adjacent literals, `+` between them, the
// house's wrappers (QStringLiteral, QLatin1String, QString, ...) and names bound to such text
// in the same file (`const QString k = u"entity_"_s;`).
class ConstantText {
 public:
  explicit ConstantText(const QList<cpp_source::Token>& tokens) : m_tokens(tokens) {
    // Twice, so a name bound to another bound name is known whichever comes first.
    for (int pass = 0; pass < 2; ++pass)
      for (qsizetype i = 2; i < m_tokens.size(); ++i) {
        // `name = text`, `name{text}`, and `Type name(text)` (not a call `f(text)`).
        const QString& opener = m_tokens[i - 1].text;
        if (m_tokens[i - 2].kind != cpp_source::Token::Word) continue;
        const bool declared =
            i >= 3 && (m_tokens[i - 3].kind == cpp_source::Token::Word || m_tokens[i - 3].text == QLatin1String(">") ||
                       m_tokens[i - 3].text == QLatin1String("&"));
        if (opener != QLatin1String("=") && opener != QLatin1String("{") && !(opener == QLatin1String("(") && declared))
          continue;
        qsizetype end = i;
        if (const auto value = expression(end)) m_bound.insert(m_tokens[i - 2].text, *value);
      }
  }

  // The text of the expression starting at `i`, which is left past it; nothing when it is not
  // text the compiler knows.
  std::optional<QString> expression(qsizetype& i) const {
    std::optional<QString> text = operand(i);
    while (text && i + 1 < m_tokens.size() && m_tokens[i].text == QLatin1String("+")) {
      qsizetype next = i + 1;
      const std::optional<QString> more = operand(next);
      if (!more) break;
      *text += *more;
      i = next;
    }
    return text;
  }

 private:
  std::optional<QString> operand(qsizetype& i) const {
    static const QSet<QString> wrappers{
        QStringLiteral("QStringLiteral"), QStringLiteral("QLatin1String"), QStringLiteral("QLatin1StringView"),
        QStringLiteral("QString"),        QStringLiteral("QStringView"),   QStringLiteral("QByteArrayLiteral"),
        QStringLiteral("fromUtf8"),       QStringLiteral("fromLatin1"),    QStringLiteral("QByteArray")};
    if (i >= m_tokens.size()) return std::nullopt;
    const cpp_source::Token& t = m_tokens[i];
    if (t.kind == cpp_source::Token::String) {
      QString text;
      while (i < m_tokens.size() && m_tokens[i].kind == cpp_source::Token::String) text += m_tokens[i++].text;
      return text;
    }
    if (t.kind == cpp_source::Token::Word && wrappers.contains(t.text) && i + 1 < m_tokens.size() &&
        m_tokens[i + 1].text == QLatin1String("(")) {
      qsizetype k = i + 2;
      const std::optional<QString> inner = expression(k);
      if (!inner || k >= m_tokens.size() || m_tokens[k].text != QLatin1String(")")) return std::nullopt;
      i = k + 1;
      return inner;
    }
    if (t.kind == cpp_source::Token::Punct && t.text == QLatin1String("(")) {
      qsizetype k = i + 1;
      const std::optional<QString> inner = expression(k);
      if (!inner || k >= m_tokens.size() || m_tokens[k].text != QLatin1String(")")) return std::nullopt;
      i = k + 1;
      return inner;
    }
    if (t.kind == cpp_source::Token::Word && m_bound.contains(t.text)) {
      ++i;
      return m_bound.value(t.text);
    }
    return std::nullopt;
  }

  const QList<cpp_source::Token>& m_tokens;
  QHash<QString, QString> m_bound;
};

// The lines of text the compiler puts together into a table's name (see ConstantText), and of
// the records gateway's select shapes (which name tables in their embeds).
QList<int> tableNameLines(const QString& source, const QString& tables) {
  const QSet<QString> names = [&] {
    const QStringList list = tables.split(u'|');
    return QSet<QString>(list.begin(), list.end());
  }();
  const QList<cpp_source::Token> tokens = cpp_source::tokenize(source);
  const ConstantText text(tokens);
  QList<int> lines;
  for (qsizetype i = 0; i < tokens.size();) {
    const int line = tokens[i].line;
    if (tokens[i].kind == cpp_source::Token::Word && tokens[i].text == QLatin1String("record_shapes")) {
      if (!lines.contains(line)) lines << line;
      ++i;
      continue;
    }
    qsizetype end = i;
    const std::optional<QString> value = text.expression(end);
    if (value && names.contains(*value) && !lines.contains(line)) lines << line;
    i = value ? std::max(end, i + 1) : i + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

const QStringList& sharedFolders() {
  static const QStringList folders{QStringLiteral("screens/"), QStringLiteral("widgets/")};
  return folders;
}

// The screens' and shared widgets' sources by path under app/.
QHash<QString, QString> screenSources() {
  const QString app = QStringLiteral(BRIVANTA_SOURCE_DIR "/app/");
  QHash<QString, QString> sources;
  for (const QString& folder : sharedFolders()) {
    QDirIterator it(app + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      if (file.open(QIODevice::ReadOnly)) sources.insert(path.mid(app.size()), QString::fromUtf8(file.readAll()));
    }
  }
  return sources;
}

// Fails for a file outside `pending` that `scan` finds something in, and for a file of `pending`
// that is clean by now (or gone): the list only shrinks.
void checkScreens(const std::function<QList<int>(const QString&)>& scan, const QStringList& pending,
                  const QString& advice) {
  const QHash<QString, QString> sources = screenSources();
  QVERIFY(sources.size() > 40);
  QStringList found;
  for (auto s = sources.cbegin(); s != sources.cend(); ++s) {
    if (pending.contains(s.key())) continue;
    QStringList at;
    for (int line : scan(s.value())) at << QString::number(line);
    if (!at.isEmpty()) found << QStringLiteral("%1: lines %2").arg(s.key(), at.join(QStringLiteral(", ")));
  }
  found.sort();
  QVERIFY2(found.isEmpty(), qPrintable(advice + u'\n' + found.join(u'\n')));
  for (const QString& file : pending)
    QVERIFY2(sources.contains(file) && !scan(sources.value(file)).isEmpty(),
             qPrintable(file + QStringLiteral(" is clean now: take it off the list")));
}

// Files that still take JSON rows from their services, to convert next.
const QStringList& jsonRowsNotTypedYet() {
  static const QStringList files{
  };
  return files;
}

// Files that still name a table, to convert next.
const QStringList& tableNamesNotMovedYet() {
  static const QStringList files{
  };
  return files;
}

QStringList migrations() {
  QStringList sql;
  QDirIterator it(QStringLiteral(BRIVANTA_SOURCE_DIR "/supabase/migrations"), {QStringLiteral("*.sql")}, QDir::Files);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly)) sql << QString::fromUtf8(file.readAll());
  }
  return sql;
}

}  // namespace

class ScreenBackendAccessTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsRawClientUse_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("backend call") << "auto* c = services ? services->backend() : nullptr;" << QList<int>{1};
    QTest::newRow("client auth") << "a;\nconst auto u = m_client->auth().user();" << QList<int>{2};
    QTest::newRow("auth type") << "supabase::Auth& a = x;" << QList<int>{1};
    QTest::newRow("auth service") << "new LoginState(services->auth(), this); s->auth()->currentUser();"
                                  << QList<int>{};
    QTest::newRow("auth event and session")
        << "a;\nvoid f(supabase::AuthEvent e, const supabase::Session& s);" << QList<int>{2};
    QTest::newRow("any client type")
        << "supabase::OtpType t;\nb;\nif (dynamic_cast<const ::supabase::BackendError*>(&e))" << QList<int>{1, 3};
    QTest::newRow("data-layer names") << "#include \"models/rows/record_rows.h\"\n#include "
                                         "\"services/finance/finance_service.h\"\nmy_supabase::X x; AuthSession s;"
                                      << QList<int>{};
    QTest::newRow("client type") << "a;\nWidget(supabase::Client* client);\nQPointer<supabase::Client> m;"
                                 << QList<int>{2, 3};
    QTest::newRow("client header") << "#include <supabase/client.h>\n#include \"supabase/auth.h\"\n#include "
                                      "<QWidget>\n\n  #include <supabase/realtime.h>"
                                   << QList<int>{1, 2, 5};
    QTest::newRow("services") << "new X(services, this); AppServices::create<TeamService>(services);" << QList<int>{};
    QTest::newRow("comments and text") << "// services->backend()\nq(\"auth().user\"); /* backend() */"
                                       << QList<int>{};
  }
  void scannerFindsRawClientUse() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(rawClientLines(source), lines);
  }

  void screensAndWidgetsUseServices() {
    QStringList found;
    int files = 0;
    for (const char* folder : {"/app/screens/", "/app/widgets/", "/app/templates/", "/app/wiki/", "/app/novelty/"}) {
      const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR) + QLatin1String(folder);
      QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ++files;
        for (int line : rawClientLines(QString::fromUtf8(file.readAll())))
          found << QStringLiteral("%1:%2").arg(path.mid(QStringLiteral(BRIVANTA_SOURCE_DIR).size() + 1)).arg(line);
      }
    }
    QVERIFY(files > 40);
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("reach the backend through a service in app/services:\n") +
                                         found.join(QLatin1Char('\n'))));
  }

  void scannerFindsJsonRows_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("parameter and include") << "#include <QJsonObject>\nvoid f(const QJsonObject& row);"
                                           << QList<int>{1, 2};
    QTest::newRow("list of rows") << "a;\nb;\nQList<QJsonObject> rows = co_await s->read();" << QList<int>{3};
    QTest::newRow("typed rows and arrays") << "QList<RecordRow> rows; QJsonArray a; MyQJsonObjectView v;"
                                           << QList<int>{};
    QTest::newRow("comments and text") << "// QJsonObject\nq(\"QJsonObject\"); /* QJsonObject */" << QList<int>{};
  }
  void scannerFindsJsonRows() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(jsonRowLines(source), lines);
  }

  void scannerFindsTableNames_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("subscription") << "new Refresh(this, {u\"entity_instances\"_s, u\"tags\"_s}, f);" << QList<int>{1};
    QTest::newRow("string literal macro") << "a;\nmark(QStringLiteral(\"custom_entities\"), {id});"
                                          << QList<int>{2};
    QTest::newRow("embed key") << "x;\ny;\nrow.value(QLatin1String(\"custom_fields\"));" << QList<int>{3};
    QTest::newRow("longer names and columns")
        << "v(u\"tags_count\"_s); v(u\"entity_instance_id\"_s); v(u\"my_tags\"_s);" << QList<int>{};
    QTest::newRow("select shape") << "a;\nread(ids, record_shapes::kDocumentNumberAndType);" << QList<int>{2};
    QTest::newRow("schema and text") << "v(u\"Tags\"_s); v(u\"tags \"_s); // \"tags\"" << QList<int>{};
    QTest::newRow("put together") << "a;\nv(u\"entity_\"_s + u\"instances\"_s);\nv(\"custom_\" \"fields\");"
                                  << QList<int>{2, 3};
    QTest::newRow("through names")
        << "const QString a = u\"entity_\"_s;\nconst QString b{a + QStringLiteral(\"instances\")};\n"
           "x;\nmark(b);"
        << QList<int>{2, 4};
    QTest::newRow("wrapped and bracketed") << "v(QString(QLatin1String(\"ta\") + (u\"gs\"_s)));" << QList<int>{1};
    QTest::newRow("raw text") << "v(R\"(tags)\");" << QList<int>{1};
    QTest::newRow("names that only start alike")
        << "const QString a = u\"entity_\"_s;\nv(a + u\"instances_x\"_s);" << QList<int>{};
  }
  void scannerFindsTableNames() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    const QString sql = QStringLiteral(
        "CREATE TABLE public.entity_instances (id bigint);\ncreate table if not exists tags(id int);\n"
        "CREATE TABLE private.profiles (id uuid);\nCREATE TABLE custom_entities (\n id bigint);\n"
        "create table custom_fields (id bigint);");
    QCOMPARE(tableNameLines(source, tableAlternation({sql})), lines);
  }

  void migrationsCreateTheTables() {
    const QStringList tables = tableAlternation(migrations()).split(u'|');
    for (const char* table : {"entity_instances", "custom_entities", "financial_transactions", "workspaces"})
      QVERIFY2(tables.contains(QLatin1String(table)), table);
    QVERIFY(!tables.contains(QStringLiteral("profiles")));
  }

  void screensAndWidgetsTakeTypedRows() {
    checkScreens(jsonRowLines, jsonRowsNotTypedYet(),
                 QStringLiteral("take row types or domain values from the gateway instead of JSON objects:"));
  }

  void screensAndWidgetsNameNoTable() {
    const QString tables = tableAlternation(migrations());
    checkScreens([&](const QString& source) { return tableNameLines(source, tables); }, tableNamesNotMovedYet(),
                 QStringLiteral("name kinds of data (DataKind) or ask the gateway instead of naming a table:"));
  }
};

BRIVANTA_TEST_MAIN(ScreenBackendAccessTest)
#include "screen_backend_access_test.moc"
