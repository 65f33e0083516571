// What a person types or pastes is read as a number by one rule only (utils/number_input:
// numbers::readTyped and its wrappers). The scan follows typed text through the code: from a
// field's text() (or displayText(), toPlainText(), currentText()) and from the text a
// textChanged / textEdited connection hands over, into the locals made of it, the parameters of
// the functions and lambdas it is passed to, and the members it is stored in. No text so
// reached may meet another parser: Qt's conversions (QString / QLocale / QVariant toDouble,
// toInt...), the C and C++ ones (stod, strtod, atoi, from_chars...), or the retired readers of
// the app; the readers of stored texts (readStored..., fromStoredText) may not take text typed
// in the same function. A pointer to a conversion member (&QString::toDouble) or a macro naming
// one is refused wherever it stands, as it hides the call from the scan.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "source_scan.h"
#include "test_main.h"

namespace {

// Comments, string and character literals blanked: neither can call or name anything.
QString code(const QString& source) {
  static const QRegularExpression noise(
      QStringLiteral(
          "//[^\\n]*|/\\*.*?\\*/|R\"([^(\\s]*)\\(.*?\\)\\1\"|\"(?:[^\"\\\\\\n]|\\\\.)*\"|'(?:[^'\\\\\\n]|\\\\.)+'"),
      QRegularExpression::DotMatchesEverythingOption);
  return source_scan::blanked(source, noise);
}

const QRegularExpression& typedRoot() {
  static const QRegularExpression re(
      QStringLiteral("(?:\\.|->)\\s*(?:text|displayText|toPlainText|currentText|selectedText)\\s*\\(\\s*\\)"));
  return re;
}

// Conversions of text to a number that are not the rule's.
const QRegularExpression& foreignParser() {
  static const QRegularExpression re(QStringLiteral(
      "(?:\\.|->)\\s*(?:toDouble|toFloat|toInt|toUInt|toLong|toULong|toLongLong|toULongLong|toShort|toUShort)\\s*\\(|"
      "\\b(?:stod|stof|stold|stoi|stol|stoll|stoul|stoull|strtod|strtof|strtold|strtol|strtoll|strtoul|strtoull|"
      "atof|atoi|atol|atoll|sscanf|from_chars|readNumber|readPercent|parsePercent|parseMoneyCents|tryReadDecimal|"
      "readDecimal|fromText|valueFromText)\\s*\\("));
  return re;
}

const QRegularExpression& storedReader() {
  static const QRegularExpression re(QStringLiteral("\\b(?:readStored\\w*|fromStoredText)\\s*\\("));
  return re;
}

// Spellings that hide a conversion from the scan.
const QRegularExpression& hiddenParser() {
  static const QRegularExpression re(
      QStringLiteral("&\\s*(?:QString|QStringView|QByteArray|QLocale|QVariant|QLatin1String)\\s*::\\s*to[A-Z]\\w*|"
                     "#\\s*define\\b[^\\n]*\\b(?:toDouble|toFloat|toInt|toLongLong|toUInt|stod|strtod|atof|atoi)\\b"));
  return re;
}

struct Flow {
  QString name, value;  // name = value, or a range-for's name : value
};
struct Call {
  QString callee;
  QStringList args;
};

// A function or lambda: its parameters, the span of its body, what its body assigns and calls.
struct Region {
  QString name;  // a function's name, a named lambda's, "" for an unnamed one
  QStringList params;
  qsizetype begin = 0, end = 0;
  bool textSlot = false;  // a lambda connected to a text signal: its parameters are typed text
  QList<Flow> flows;
  QList<Call> calls;
  QList<int> outers;  // the regions around it
};

qsizetype matchingClose(const QString& s, qsizetype open) {
  const QChar o = s[open];
  const QChar c = o == u'(' ? u')' : o == u'{' ? u'}' : u']';
  int depth = 0;
  for (qsizetype i = open; i < s.size(); ++i) {
    if (s[i] == o) ++depth;
    else if (s[i] == c && --depth == 0) return i;
  }
  return s.size() - 1;
}

// Top-level pieces of an argument or parameter list.
QStringList splitTopLevel(const QString& list) {
  QStringList parts;
  int depth = 0;
  QString current;
  for (const QChar ch : list) {
    if (ch == u'(' || ch == u'<' || ch == u'[' || ch == u'{') ++depth;
    if (ch == u')' || ch == u'>' || ch == u']' || ch == u'}') --depth;
    if (ch == u',' && depth == 0) {
      parts << current;
      current.clear();
    } else {
      current += ch;
    }
  }
  if (!current.trimmed().isEmpty()) parts << current;
  return parts;
}

QStringList paramNames(const QString& list) {
  static const QRegularExpression last(QStringLiteral("(\\w+)\\s*(?:\\[[^\\]]*\\])?\\s*$"));
  QStringList names;
  for (QString p : splitTopLevel(list)) {
    p = p.section(u'=', 0, 0);
    const auto m = last.match(p);
    names << (m.hasMatch() ? m.captured(1) : QString());
  }
  return names;
}

QList<Region> regions(const QString& s) {
  static const QRegularExpression function(QStringLiteral(
      "\\b([A-Za-z_]\\w*)\\s*\\(([^()]*(?:\\([^()]*\\)[^()]*)*)\\)\\s*(?:const\\s*)?(?:override\\s*)?(?:noexcept\\s*)?"
      "(?:->\\s*[\\w:<>,\\s*&]+?)?\\s*(?::\\s*[^{;]*?)?\\{"));
  static const QRegularExpression lambda(
      QStringLiteral("\\[[^\\[\\]]*\\]\\s*\\(([^()]*(?:\\([^()]*\\)[^()]*)*)\\)\\s*(?:mutable\\s*)?(?:->\\s*[\\w:<>,"
                     "\\s*&]+?)?\\s*\\{"));
  static const QRegularExpression lambdaName(QStringLiteral("\\b(\\w+)\\s*=\\s*$"));
  static const QRegularExpression textSignal(QStringLiteral("::\\s*(?:textChanged|textEdited|currentTextChanged)\\b"));
  static const QSet<QString> keywords{"if",     "for",    "while",    "switch", "catch",
                                      "return", "sizeof", "decltype", "connect"};
  QList<Region> out;
  for (auto it = function.globalMatch(s); it.hasNext();) {
    const auto m = it.next();
    if (keywords.contains(m.captured(1))) continue;
    const qsizetype open = m.capturedEnd() - 1;
    Region r;
    r.name = m.captured(1);
    r.params = paramNames(m.captured(2));
    r.begin = open;
    r.end = matchingClose(s, open);
    out << r;
  }
  for (auto it = lambda.globalMatch(s); it.hasNext();) {
    const auto m = it.next();
    const qsizetype open = m.capturedEnd() - 1;
    Region r;
    r.params = paramNames(m.captured(1));
    r.begin = open;
    r.end = matchingClose(s, open);
    const QString before =
        s.mid(std::max<qsizetype>(0, m.capturedStart() - 200), std::min<qsizetype>(200, m.capturedStart()));
    if (const auto n = lambdaName.match(before); n.hasMatch()) r.name = n.captured(1);
    // Inside a connect(...) to a text signal: the statement so far names the signal.
    const qsizetype statement = std::max(before.lastIndexOf(u';'), before.lastIndexOf(u'}'));
    r.textSlot = textSignal.match(before.mid(statement + 1)).hasMatch();
    out << r;
  }
  // What each body assigns and calls, read once.
  static const QRegularExpression assign(QStringLiteral(
      "\\b(\\w+)\\s*(?:\\[[^\\]]*\\]\\s*)?=(?!=)([^;]*);|"
      "\\b(?:QString|QStringView|QByteArray|QStringList|auto|std::string)\\s*[&*]?\\s*(\\w+)\\s*[({]([^;]*);"));
  static const QRegularExpression rangeFor(QStringLiteral("\\bfor\\s*\\([^;:]*?\\b(\\w+)\\s*:\\s*([^)]*)\\)"));
  static const QRegularExpression call(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*\\("));
  for (int i = 0; i < out.size(); ++i) {
    Region& r = out[i];
    const QString body = s.mid(r.begin, r.end - r.begin + 1);
    for (auto it = assign.globalMatch(body); it.hasNext();) {
      const auto m = it.next();
      if (m.hasCaptured(1)) r.flows << Flow{m.captured(1), m.captured(2)};
      else r.flows << Flow{m.captured(3), m.captured(4)};
    }
    for (auto it = rangeFor.globalMatch(body); it.hasNext();) {
      const auto m = it.next();
      r.flows << Flow{m.captured(1), m.captured(2)};
    }
    for (auto it = call.globalMatch(body); it.hasNext();) {
      const auto m = it.next();
      const qsizetype open = r.begin + m.capturedEnd() - 1;
      r.calls << Call{m.captured(1), splitTopLevel(s.mid(open + 1, matchingClose(s, open) - open - 1))};
    }
    for (int j = 0; j < out.size(); ++j)
      if (j != i && out[j].begin < r.begin && r.end <= out[j].end) r.outers << j;
  }
  return out;
}

struct Source {
  QString name, text;
  QStringList includes;  // the app's headers it includes, without ".h"
  QList<Region> regions;
};

QStringList includesOf(const QString& source) {
  static const QRegularExpression include(QStringLiteral("#\\s*include\\s*\"([^\"]+)\\.h\""));
  QStringList out;
  for (auto it = include.globalMatch(source); it.hasNext();) out << it.next().captured(1);
  return out;
}

struct Finding {
  QString file;
  int line;
  QString what;
};

class TypedFlow {
 public:
  explicit TypedFlow(QList<Source> sources) : m_sources(std::move(sources)) {
    QHash<QString, QStringList> direct;
    for (Source& s : m_sources) {
      s.regions = regions(s.text);
      direct[classOf(s)] += s.includes;
    }
    // A function may be declared in a header that comes in through another.
    for (const Source& s : m_sources) {
      QStringList& seen = m_seen[classOf(s)];
      seen = QStringList{classOf(s)} + direct.value(classOf(s));
      for (int depth = 0; depth < 3; ++depth)
        for (const QString& header : QStringList(seen))
          for (const QString& next : direct.value(header))
            if (!seen.contains(next)) seen << next;
    }
    static const QRegularExpression slot(QStringLiteral(
        "::\\s*(?:textChanged|textEdited|currentTextChanged)\\s*,\\s*[^,;]+,\\s*&\\s*\\w+::(\\w+)\\s*\\)"));
    for (const Source& s : m_sources)
      for (auto it = slot.globalMatch(s.text); it.hasNext();) {
        const QString callee = it.next().captured(1);
        for (const QString& place : placesSeenFrom(s)) m_typedParams[place + u':' + callee].insert(0);
      }
    // Typed text spreads through calls and members: a few rounds reach what the code reaches.
    for (int round = 0; round < 6; ++round) {
      const auto params = m_typedParams;
      const auto members = m_members;
      for (const Source& s : m_sources)
        for (const Region& r : s.regions) spread(s, r);
      if (params == m_typedParams && members == m_members) break;
    }
  }

  QList<Finding> findings() const {
    QList<Finding> out;
    for (const Source& s : m_sources) {
      auto lineOf = [&](qsizetype at) { return int(s.text.left(at).count(u'\n')) + 1; };
      for (auto it = hiddenParser().globalMatch(s.text); it.hasNext();) {
        const auto m = it.next();
        out << Finding{s.name, lineOf(m.capturedStart()), m.captured().simplified()};
      }
      for (const auto* parser : {&foreignParser(), &storedReader()}) {
        const bool foreign = parser == &foreignParser();
        for (auto it = parser->globalMatch(s.text); it.hasNext();) {
          const auto m = it.next();
          const qsizetype open = m.capturedEnd() - 1;
          const QString args = s.text.mid(open + 1, matchingClose(s.text, open) - open - 1);
          QString receiver;
          if (s.text.mid(m.capturedStart()).startsWith(u'.') || s.text.mid(m.capturedStart()).startsWith(u'-'))
            receiver = receiverOf(s.text, m.capturedStart());
          if (inTextReader(s, m.capturedStart())) continue;
          const QSet<QString> direct = namesAt(s, m.capturedStart(), false);
          const QSet<QString> carried = foreign ? namesAt(s, m.capturedStart(), true) : direct;
          if (reaches(receiver + u' ' + args, carried))
            out << Finding{s.name, lineOf(m.capturedStart()), (receiver + m.captured() + args + u')').simplified()};
        }
      }
    }
    return out;
  }

 private:
  // The postfix expression a member call is made on: "m_edit->text().trimmed()" of
  // "m_edit->text().trimmed().toDouble(".
  static QString receiverOf(const QString& s, qsizetype at) {
    qsizetype i = at - 1;
    while (i >= 0) {
      const QChar c = s[i];
      if (c == u')' || c == u']') {
        int depth = 0;
        const QChar close = c, open = c == u')' ? u'(' : u'[';
        for (; i >= 0; --i) {
          if (s[i] == close) ++depth;
          else if (s[i] == open && --depth == 0) break;
        }
        --i;
      } else if (c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u':' || c == u'>' ||
                 (c == u'-' && i + 1 < s.size() && s[i + 1] == u'>') || c.isSpace()) {
        if (c == u'>' && (i == 0 || s[i - 1] != u'-')) break;
        --i;
      } else {
        break;
      }
    }
    return s.mid(i + 1, at - i - 1);
  }

  // The expression with what no text comes out of blanked: the arguments of a call that gives a
  // number or anything else but text (parseBox(m_boxes[b]) is a figure, the reading done).
  static QString textual(const QString& expression) {
    static const QSet<QString> keepText{
        "trimmed",       "simplified",  "mid",         "left",          "right",       "chopped",   "first",
        "last",          "sliced",      "section",     "remove",        "replace",     "toUpper",   "toLower",
        "toString",      "toStdString", "toUtf8",      "toLatin1",      "toLocal8Bit", "fromUtf8",  "fromLatin1",
        "fromStdString", "arg",         "append",      "prepend",       "split",       "join",      "at",
        "value",         "QString",     "QStringView", "QLatin1String", "QByteArray",  "QVariant",  "string",
        "normalized",    "front",       "back",        "move",          "data",        "constData", "utf16",
        "c_str"};
    QString out = expression;
    for (qsizetype i = 0; i < out.size(); ++i) {
      if (out[i] != u'(' || i == 0) continue;
      qsizetype start = i;
      while (start > 0 && (out[start - 1].isLetterOrNumber() || out[start - 1] == u'_')) --start;
      const QString callee = out.mid(start, i - start);
      if (callee.isEmpty() || keepText.contains(callee)) continue;
      const qsizetype close = matchingClose(out, i);
      for (qsizetype k = i + 1; k < close; ++k) out[k] = u' ';
      i = close;
    }
    return out;
  }

  static bool reaches(const QString& whole, const QSet<QString>& typed) {
    const QString expression = textual(whole);
    auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    for (const QString& name : typed)
      for (qsizetype at = expression.indexOf(name); at >= 0; at = expression.indexOf(name, at + 1)) {
        const qsizetype after = at + name.size();
        if ((at == 0 || !word(expression[at - 1])) && (after >= expression.size() || !word(expression[after])))
          return true;
      }
    return expression.contains(QLatin1String("text(")) || expression.contains(QLatin1String("Text("))
               ? typedRoot().match(expression).hasMatch()
               : false;
  }

  // Readers of typed text that is not a number, and why.
  static bool inTextReader(const Source& s, qsizetype at) {
    static const QHash<QString, QString> readers{
        {"readTimeText", "a time of day (\"14:30\"): hours and minutes, not a figure"},
    };
    for (const Region& r : s.regions)
      if (r.begin <= at && at <= r.end && readers.contains(r.name)) return true;
    return false;
  }

  // Names that hold typed text at `at`: those of every region around it, and with `carried`
  // those that got it through a call or a member.
  QSet<QString> namesAt(const Source& s, qsizetype at, bool carried) const {
    QSet<QString> names;
    for (const Region& r : s.regions)
      if (r.begin <= at && at <= r.end) names += m_typed.value(key(s, r)).value(carried);
    if (carried) names += m_members.value(classOf(s));
    return names;
  }

  static QString key(const Source& s, const Region& r) { return s.name + u'@' + QString::number(r.begin); }

  void spread(const Source& s, const Region& r) {
    QSet<QString> direct, carried;
    const QSet<int> typedParams = m_typedParams.value(classOf(s) + u':' + r.name);
    for (int i = 0; i < r.params.size(); ++i) {
      if (r.params[i].isEmpty()) continue;
      if (r.textSlot) direct << r.params[i];
      else if (typedParams.contains(i)) carried << r.params[i];
    }
    // The names around it reach in (a lambda sees its function's locals).
    for (int outer : r.outers) {
      const auto names = m_typed.value(key(s, s.regions[outer]));
      direct += names.value(false);
      carried += names.value(true);
    }
    const QSet<QString> members = m_members.value(classOf(s));
    for (int pass = 0; pass < 3; ++pass)
      for (const Flow& f : r.flows) {
        if (direct.contains(f.name)) continue;
        if (reaches(f.value, direct)) direct << f.name;
        else if (!carried.contains(f.name) && reaches(f.value, carried + members)) carried << f.name;
        else continue;
        if (f.name.startsWith(QLatin1String("m_"))) m_members[classOf(s)] << f.name;
      }
    m_typed[key(s, r)] = {{false, direct}, {true, direct + carried}};
    // Calls that pass typed text mark the callee's parameter.
    const QSet<QString> all = direct + carried + members;
    if (all.isEmpty() && !s.text.mid(r.begin, r.end - r.begin).contains(QLatin1String("ext("))) return;
    static const QRegularExpression storedReaderName(QStringLiteral("^(?:readStored\\w*|fromStoredText)$"));
    for (const Call& c : r.calls) {
      // The readers of stored text are not followed into: typed text meets them only by way of
      // something stored (checked where it is typed, above).
      if (storedReaderName.match(c.callee).hasMatch()) continue;
      for (int i = 0; i < c.args.size(); ++i)
        if (reaches(c.args[i], all))
          for (const QString& place : placesSeenFrom(s)) m_typedParams[place + u':' + c.callee].insert(i);
    }
  }

  // A class's members and functions are those of its .cpp and .h.
  static QString classOf(const Source& s) { return s.name.section(u'.', 0, 0); }
  // Where a function called from `s` may be defined: its own place and the headers it includes,
  // themselves or through others.
  QStringList placesSeenFrom(const Source& s) const {
    return m_seen.contains(classOf(s)) ? m_seen.value(classOf(s)) : QStringList{classOf(s)};
  }

  QList<Source> m_sources;
  QHash<QString, QStringList> m_seen;                  // by place: the places whose functions it can call
  QHash<QString, QSet<int>> m_typedParams;             // by "place:function" (lambdas too)
  QHash<QString, QHash<bool, QSet<QString>>> m_typed;  // by region: direct (false), all (true)
  QHash<QString, QSet<QString>> m_members;             // by class: members holding typed text
};

QStringList describe(const QList<Finding>& findings) {
  QStringList out;
  for (const Finding& f : findings) out << QStringLiteral("%1:%2: %3").arg(f.file).arg(f.line).arg(f.what);
  return out;
}

QList<int> linesOf(const QString& fixture) {
  QList<int> lines;
  for (const Finding& f : TypedFlow({{QStringLiteral("fixture.cpp"), code(fixture), {}, {}}}).findings())
    lines << f.line;
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

}  // namespace

class TypedNumbersTest : public QObject {
  Q_OBJECT

 private slots:
  // The check itself, on the evasions it must see through and the code it must leave alone.
  void checkSeesThroughEvasions_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("straight") << "void f() {\n  double v = m_edit->text().toDouble();\n}" << QList<int>{2};
    QTest::newRow("through a local and an alias")
        << "void f() {\n  const QString t = m_edit->text();\n  const QString& a = t;\n  bool ok;\n"
           "  int n = a.trimmed().toInt(&ok);\n}"
        << QList<int>{5};
    QTest::newRow("a locale's conversion")
        << "void f() {\n  QLocale().toDouble(field->lineEdit()->text());\n}" << QList<int>{2};
    QTest::newRow("a variant's conversion") << "void f() {\n  QVariant(m_edit->text()).toDouble();\n}" << QList<int>{2};
    QTest::newRow("through a lambda") << "void f() {\n  auto read = [](const QString& s) {\n    return s.toDouble();\n "
                                         " };\n  read(m_edit->text());\n}"
                                      << QList<int>{3};
    QTest::newRow("through a function of another place")
        << "double parse(const QString& s) {\n  return std::stod(s.toStdString());\n}\n"
           "void f() {\n  parse(edit->displayText());\n}"
        << QList<int>{2};
    QTest::newRow("a text signal's lambda")
        << "void f() {\n  connect(e, &QLineEdit::textChanged, this, [this](const QString& t) {\n"
           "    m_value = t.toDouble();\n  });\n}"
        << QList<int>{3};
    QTest::newRow("a text signal's slot, through a member")
        << "void F::build() {\n  connect(e, &QLineEdit::textEdited, this, &F::take);\n}\n"
           "void F::take(const QString& text) {\n  m_typed = text;\n}\n"
           "double F::value() const {\n  return m_typed.toDouble();\n}"
        << QList<int>{8};
    QTest::newRow("a range over typed texts") << "void f() {\n  const QStringList all{a->text(), b->text()};\n"
                                                 "  for (const QString& t : all) sum += t.toInt();\n}"
                                              << QList<int>{3};
    QTest::newRow("a retired reader") << "void f() {\n  money::readNumber(m_edit->text());\n}" << QList<int>{2};
    QTest::newRow("a stored reader on typed text")
        << "void f() {\n  numbers::readStoredNumber(m_edit->text());\n}" << QList<int>{2};
    QTest::newRow("a member pointer") << "auto p = &QString::toDouble;" << QList<int>{1};
    QTest::newRow("a macro") << "#define NUM(x) (x).toDouble()" << QList<int>{1};
    // Left alone: the rule, stored values, ids, and words in comments or strings.
    QTest::newRow("the rule") << "void f() {\n  numbers::readTyped(numbers::Kind::Money, m_edit->text());\n}"
                              << QList<int>{};
    QTest::newRow("a stored id")
        << "void f(const QJsonObject& o) {\n  bool ok;\n  o.value(u\"id\"_s).toString().toLongLong(&ok);\n}"
        << QList<int>{};
    QTest::newRow("stored text kept apart")
        << "void f(const QString& stored) {\n  const QString typed = m_edit->text();\n  stored.toDouble();\n}"
        << QList<int>{};
    QTest::newRow("comments and strings")
        << "// m_edit->text().toDouble()\nconst char* s = \"e->text().toInt()\";" << QList<int>{};
  }
  void checkSeesThroughEvasions() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(linesOf(source), lines);
  }

  void noFieldReadsTypedTextButByTheRule() {
    const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR "/app/");
    QList<Source> sources;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString name = path.mid(root.size());
      // The rule itself.
      if (name.startsWith(QLatin1String("utils/number_input."))) continue;
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(file.readAll());
      sources << Source{name, code(text), includesOf(text), {}};
    }
    QVERIFY(sources.size() > 100);
    const QStringList found = describe(TypedFlow(sources).findings());
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("typed text read by a parser other than numbers::readTyped "
                                                        "(utils/number_input.h):\n") +
                                         found.join(QLatin1Char('\n'))));
  }
};

BRIVANTA_TEST_MAIN(TypedNumbersTest)
#include "typed_numbers_test.moc"
