// GCC 12 destroys the class-type result of a conditional operator twice when the conditional
// sits in the same statement as a co_await (a QString's reference count drops once too often
// and the text is freed while still in use). Until the compiler is fixed the sources keep every
// conditional out of co_await statements; this scan holds the line.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "source_scan.h"
#include "test_main.h"

using namespace Qt::StringLiterals;

namespace {

// Comments, string and character literals blanked so their text cannot match.
QString stripped(const QString& source) {
  static const QRegularExpression noise(
      QStringLiteral("//[^\\n]*|/\\*.*?\\*/|R\"([^(\\s]*)\\(.*?\\)\\1\"|\"(?:\\\\.|[^\"\\\\\\n])*\"|"
                     "'(?:\\\\.|[^'\\\\\\n])*'"),
      QRegularExpression::DotMatchesEverythingOption);
  return source_scan::blanked(source, noise);
}

// A braced temporary in a co_await statement (`f(Input{a, b})`, `f({})`, `std::pair{...}`): GCC 12
// destroys such an aggregate twice as well. The awaiter itself (`co_await Turn{}`) is exempt: it
// is built in the coroutine frame, and the house's awaiters own nothing.
bool holdsBracedTemporary(const QString& statement) {
  static const QRegularExpression braced(QStringLiteral("[\\w>]\\{|[(,]\\s*\\{"));
  static const QRegularExpression awaiter(QStringLiteral("\\bco_await\\s+[\\w:]+\\s*\\{"));
  QString rest = statement;
  auto a = awaiter.globalMatch(statement);
  while (a.hasNext()) {
    const auto m = a.next();
    rest[m.capturedEnd() - 1] = u' ';
  }
  return braced.match(rest).hasMatch();
}

// Line numbers of co_await/co_yield statements that also hold a conditional operator or a
// braced temporary.
QList<int> offendingLines(const QString& source) {
  const QString s = stripped(source);
  static const QRegularExpression await(QStringLiteral("\\bco_(?:await|yield)\\b"));
  QList<int> lines;
  auto it = await.globalMatch(s);
  while (it.hasNext()) {
    const auto m = it.next();
    qsizetype begin = 0;
    for (QChar stop : {u';', u'{', u'}'}) begin = std::max(begin, s.lastIndexOf(stop, m.capturedStart()) + 1);
    qsizetype end = s.indexOf(u';', m.capturedEnd());
    if (end < 0) end = s.size();
    QString statement = s.mid(begin, end - begin);
    // Opened by a braced initialiser (`Type{co_await ...`) rather than a block (`) {`).
    const bool insideBraces = begin >= 2 && s[begin - 1] == u'{' && (s[begin - 2].isLetterOrNumber() ||
                                                                     s[begin - 2] == u'_' || s[begin - 2] == u'>');
    statement.replace(QStringLiteral("::"), QStringLiteral("  "));
    if (statement.contains(u'?') || insideBraces || holdsBracedTemporary(statement)) {
      const int line = int(s.left(m.capturedStart()).count(u'\n')) + 1;
      if (!lines.contains(line)) lines << line;
    }
  }
  return lines;
}

// Comments blanked, and the text of string and character literals (their quotes stay, so a
// literal still reads as one).
QString withoutLiteralText(const QString& source) {
  static const QRegularExpression comment(
      QStringLiteral("//[^\\n]*|/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression literal(
      QStringLiteral("R\"([^(\\s]*)\\(.*?\\)\\1\"|\"(?:\\\\.|[^\"\\\\\\n])*\"|'(?:\\\\.|[^'\\\\\\n])*'"),
      QRegularExpression::DotMatchesEverythingOption);
  QString out = source_scan::blanked(source, comment);
  for (auto it = literal.globalMatch(out); it.hasNext();) {
    const auto m = it.next();
    const QChar quote = m.captured(0).endsWith(u'\'') ? u'\'' : u'"';
    for (qsizetype i = m.capturedStart() + 1; i < m.capturedEnd() - 1; ++i)
      if (out[i] != u'\n') out[i] = u' ';
    out[m.capturedStart()] = quote;
    out[m.capturedEnd() - 1] = quote;
  }
  return out;
}

// The arguments of `list` (the text between a call's parentheses), split at its top-level commas.
QStringList topLevelArguments(const QString& list) {
  QStringList out;
  int depth = 0;
  qsizetype from = 0;
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QChar c = list[i];
    if (c == u'(' || c == u'[' || c == u'{') ++depth;
    if (c == u')' || c == u']' || c == u'}') --depth;
    if (c == u',' && depth == 0) {
      out << list.mid(from, i - from).trimmed();
      from = i + 1;
    }
  }
  if (!list.trimmed().isEmpty()) out << list.mid(from).trimmed();
  return out;
}

// An argument that builds nothing: a name (a member, an element, a dereference), a number, an
// enumerator, std::move of a name, or text the compiler keeps static (u""_s, ""_L1,
// QStringLiteral). A call, a constructor, an operator or a braced list makes a temporary.
bool buildsNothing(const QString& argument) {
  static const QRegularExpression plain(QStringLiteral(
      "^(?:std\\s*::\\s*move\\s*\\(\\s*NAME\\s*\\)|[*&!-]?\\s*NAME|-?\\d[\\w.']*|u\"\\s*\"_s|\"\\s*\"_L1|"
      "QStringLiteral\\s*\\(\\s*\"\\s*\"\\s*\\)|QLatin1String\\s*\\(\\s*\"\\s*\"\\s*\\)|'\\s*')$")
                                                .replace(u"NAME"_s, u"(?:::)?\\w+(?:\\s*\\[\\s*\\w+\\s*\\])?(?:\\s*(?:::|\\.|->)"
                                                                   "\\s*\\w+(?:\\s*\\[\\s*\\w+\\s*\\])?)*"_s));
  return plain.match(argument.simplified()).hasMatch();
}

// The index just past the group opened at `open` (a parenthesis, bracket, brace or angle), or -1.
qsizetype pastGroup(const QString& s, qsizetype open) {
  const QChar first = s[open];
  const QChar last = first == u'(' ? u')' : first == u'[' ? u']' : first == u'{' ? u'}' : u'>';
  int depth = 0;
  for (qsizetype i = open; i < s.size(); ++i) {
    if (s[i] == first) ++depth;
    if (s[i] == last && --depth == 0) return i + 1;
  }
  return -1;
}

// The awaited expression starting at `from` (just past `co_await`): a chain of names, `::`,
// `.`, `->`, template arguments and calls. Returns its end and, in `calls`, the argument
// lists of its calls.
qsizetype awaitedChain(const QString& s, qsizetype from, QStringList* calls) {
  qsizetype i = from;
  auto skipSpace = [&] {
    while (i < s.size() && s[i].isSpace()) ++i;
  };
  skipSpace();
  if (i < s.size() && s[i] == u'(') {  // (this->*read)() or (co_await x)
    i = pastGroup(s, i);
    if (i < 0) return s.size();
  }
  while (i < s.size()) {
    skipSpace();
    if (i >= s.size()) break;
    const QChar c = s[i];
    if (c.isLetterOrNumber() || c == u'_') {
      while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == u'_')) ++i;
    } else if (s.mid(i, 2) == u"::"_s || s.mid(i, 2) == u"->"_s) {
      i += 2;
      if (i < s.size() && s[i] == u'*') ++i;
    } else if (c == u'.' || c == u'*' || c == u'&') {
      ++i;
    } else if (c == u'<' && i > from && (s[i - 1].isLetterOrNumber() || s[i - 1] == u'_')) {
      const qsizetype end = pastGroup(s, i);
      if (end < 0 || s.mid(i, end - i).contains(u';')) break;
      i = end;
    } else if (c == u'(') {
      const qsizetype end = pastGroup(s, i);
      if (end < 0) return s.size();
      *calls << s.mid(i + 1, end - i - 2);
      i = end;
    } else if (c == u'[') {
      const qsizetype end = pastGroup(s, i);
      if (end < 0) return s.size();
      *calls << s.mid(i + 1, end - i - 2);  // an index is read as an argument is
      i = end;
    } else {
      break;
    }
  }
  return i;
}

// Line numbers of co_await statements that build a temporary: an argument of the awaited call
// that is not a name, or an awaited result handed on in the same statement (`f(co_await g())`,
// `(co_await g()).toObject()`) instead of named.
QList<int> temporaryLines(const QString& source) {
  const QString s = withoutLiteralText(source);
  static const QRegularExpression await(QStringLiteral("(?<!operator )\\bco_await\\b"));
  static const QRegularExpression label(QStringLiteral("^\\s*(?:case\\b[^;]*[^:]|default\\s*):(?!:)"));
  static const QRegularExpression namedBefore(
      QStringLiteral("(?:^|[^=!<>+\\-*/%&|^]=|\\bco_return|\\b(?:if|while)\\s*\\(\\s*!?|\\(\\s*void\\s*\\))\\s*$"));
  QList<int> lines;
  for (auto it = await.globalMatch(s); it.hasNext();) {
    const auto m = it.next();
    qsizetype begin = 0;
    for (QChar stop : {u';', u'{', u'}'}) begin = std::max(begin, s.lastIndexOf(stop, m.capturedStart()) + 1);
    QString before = s.mid(begin, m.capturedStart() - begin);
    // A statement under an unbraced if/else/for keeps its own text only.
    static const QRegularExpression head(QStringLiteral("^\\s*(?:else\\b|(?:if|for|while)\\s*\\()"));
    for (auto h = head.match(before); h.hasMatch(); h = head.match(before)) {
      const qsizetype open = h.captured(0).endsWith(u'(') ? h.capturedEnd() - 1 : -1;
      const qsizetype close = open < 0 ? -1 : pastGroup(before, open);
      if (open >= 0 && close < 0) break;  // the await is in the condition itself
      before = before.mid(open < 0 ? h.capturedEnd() : close);
    }
    if (const auto l = label.match(before); l.hasMatch()) before = before.mid(l.capturedEnd());
    QStringList calls;
    qsizetype end = awaitedChain(s, m.capturedEnd(), &calls);
    // An awaiter built in place (`co_await Turn{}`) lives in the coroutine frame, and the house's
    // awaiters own nothing.
    if (end < s.size() && s[end] == u'{' && calls.isEmpty()) end = std::max(end, pastGroup(s, end));
    qsizetype after = end;
    while (after < s.size() && s[after].isSpace()) ++after;
    const bool conditionClosed = after < s.size() && s[after] == u')' && before.contains(u'(');
    const bool named = namedBefore.match(before).hasMatch() && after < s.size() &&
                       (s[after] == u';' || conditionClosed);
    bool temporary = !named;
    for (const QString& list : std::as_const(calls))
      for (const QString& argument : topLevelArguments(list))
        if (!buildsNothing(argument)) temporary = true;
    if (temporary) {
      const int line = int(s.left(m.capturedStart()).count(u'\n')) + 1;
      if (!lines.contains(line)) lines << line;
    }
  }
  return lines;
}

}  // namespace

class CoawaitConditionalsTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFlagsOnlyConditionalsBesideAnAwait_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("argument") << "void f() {\n  co_await g(a ? b : QString());\n}" << QList<int>{2};
    QTest::newRow("split over lines") << "x = co_await g(\n  a,\n  c ? d : e);" << QList<int>{1};
    QTest::newRow("initialiser of the if") << "if (auto h = p ? q() : std::nullopt) co_await r(*h);" << QList<int>{1};
    QTest::newRow("hoisted") << "const QString id = u ? u->id : QString();\nco_await g(id);" << QList<int>{};
    QTest::newRow("scope and strings") << "co_await a::b(\"why?\", 'x', c); // really?" << QList<int>{};
    QTest::newRow("raw string") << "co_await f(R\"(a ? b : c)\");" << QList<int>{};
    QTest::newRow("block comment") << "co_await f(/* a ? b : c */ d);" << QList<int>{};
    QTest::newRow("aggregate argument") << "void f() {\n  id = co_await join(Input{a, b}, code);\n}"
                                        << QList<int>{2};
    QTest::newRow("empty braced argument") << "co_await call(x, {}, q);" << QList<int>{1};
    QTest::newRow("braced result around an await") << "co_return std::pair{co_await r(), QString()};"
                                                   << QList<int>{1};
    QTest::newRow("named first") << "const Input in{a, b};\nid = co_await join(in, code);" << QList<int>{};
    QTest::newRow("awaiter built in place") << "if (!d) co_await Turn{};\nco_await Reply{&d, &w};" << QList<int>{};
    QTest::newRow("call after a block") << "if (x) {\n  y();\n}\nco_await g(a);" << QList<int>{};
  }
  void scannerFlagsOnlyConditionalsBesideAnAwait() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(offendingLines(source), lines);
  }

  void noConditionalSharesAStatementWithAnAwait() {
    const QStringList found = scanTree(offendingLines);
    QVERIFY2(found.isEmpty(),
             qPrintable(u"name the conditional or braced temporary before the co_await statement: "_s +
                        found.join(QStringLiteral(", "))));
  }

  void scannerFlagsTemporaries_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("names, members, numbers, static text")
        << "x = co_await svc->load(id, row.id, *start, m_ids[i], std::move(keys), 3, u\"a\"_s, \"b\"_L1);\n"
           "co_return co_await f(QStringLiteral(\"c\"), Ns::Value, -1, nullptr);"
        << QList<int>{};
    QTest::newRow("a call's result") << "void g() {\n  x = co_await load(row.id());\n}" << QList<int>{2};
    QTest::newRow("a constructor, over lines") << "co_await fetch(a,\n  QUrl(*url));" << QList<int>{1};
    QTest::newRow("an operator") << "co_await show(u\"a\"_s + text);" << QList<int>{1};
    QTest::newRow("plain text becomes a string") << "co_await show(\"a\");" << QList<int>{1};
    QTest::newRow("a request built in place")
        << "const QJsonValue v = co_await backend::execute(m_client->from(kTable).select(kAll));" << QList<int>{1};
    QTest::newRow("a call along the chain") << "co_await qCoro(reply.data()).waitForFinished();" << QList<int>{1};
    QTest::newRow("a chain of names") << "co_await AppServices::of(this)->records()->load(id);\n"
                                         "co_await insertRow<CategoryRow>(client, kTable);\nco_await (this->*read)();"
                                      << QList<int>{};
    QTest::newRow("the result handed on") << "a = (co_await f(x)).toObject();\nout << g(co_await h());\n"
                                             "n += co_await count();"
                                          << QList<int>{1, 2, 3};
    QTest::newRow("the result as a condition or under one")
        << "if (co_await confirm(p)) {\n}\nwhile (!co_await next(q)) {\n}\nif (x) co_await f(y);\nelse co_await g(z);\n"
           "(void)co_await h(w);\nif (a) co_await f(y);\nelse if (b) co_await g(std::move(z));"
        << QList<int>{};
    QTest::newRow("under a label")
        << "switch (t) {\n  case Kind::A:\n    co_await load(a);\n  default:\n    co_await g(b);\n}" << QList<int>{};
    QTest::newRow("an awaiter of our own")
        << "auto operator co_await() { return a.operator co_await(); }" << QList<int>{};
    QTest::newRow("an awaiter built in place") << "co_await Turn{};\nco_await Reply{&d, &w};" << QList<int>{};
    QTest::newRow("an index built in place")
        << "co_await t[next(i)];\nco_await tasks[i];\nco_await m->runs[k].done();" << QList<int>{1};
    QTest::newRow("a loop's step before it") << "for (int i = 0; i < n; ++i) co_await write(part(i));" << QList<int>{1};
    QTest::newRow("named first") << "const QUrl url(*raw);\nauto request = m_client->from(kTable);\n"
                                    "co_await fetch(url, std::move(request));"
                                 << QList<int>{};
  }
  void scannerFlagsTemporaries() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(temporaryLines(source), lines);
  }

  void noTemporaryInAnAwaitStatement() {
    const QStringList found = scanTree(temporaryLines);
    if (!found.isEmpty()) qInfo().noquote() << found.join(u'\n');
    QVERIFY2(found.isEmpty(), qPrintable(u"name the awaited call's arguments and its result before and after the "
                                         "co_await statement:\n"_s + found.join(u'\n')));
  }

 private:
  // "path:line" of every hit of `scan` in the sources.
  static QStringList scanTree(QList<int> (*scan)(const QString&)) {
    QStringList found;
    int files = 0;
    for (const char* dir : {"app", "libs", "runner", "localbase", "bench", "tests"}) {
      QDirIterator it(QStringLiteral(BRIVANTA_SOURCE_DIR "/") + QLatin1String(dir),
                      {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/node_modules/")) ||
            path.endsWith(QLatin1String("coawait_conditionals_test.cpp")))
          continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {path + u": unreadable"_s};
        ++files;
        for (int line : scan(QString::fromUtf8(file.readAll())))
          found << QStringLiteral("%1:%2").arg(path.mid(qsizetype(strlen(BRIVANTA_SOURCE_DIR)) + 1)).arg(line);
      }
    }
    if (files < 100) return {u"the source tree was not found"_s};
    return found;
  }
};

BRIVANTA_TEST_GUILESS_MAIN(CoawaitConditionalsTest)
#include "coawait_conditionals_test.moc"
