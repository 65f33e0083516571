// A screen's state class holds one concern: no `*State` class in app/screens declares more than
// 60 members (data members and member functions, signals and statics included). A larger one is
// split by concern into parts its owner holds.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include "source_scan.h"
#include "test_main.h"

namespace {

constexpr int kMaxMembers = 60;

// Comments and string literals blanked.
QString stripped(const QString& source) {
  static const QRegularExpression noise(QStringLiteral("//[^\\n]*|/\\*.*?\\*/|\"(?:\\\\.|[^\"\\\\\\n])*\""),
                                        QRegularExpression::DotMatchesEverythingOption);
  return source_scan::blanked(source, noise);
}

// The members one declaration declares: `int a, b, c;` is three, a function or a template
// argument list (`std::map<int, int> m;`) one.
// A declaration whose first declarator had a braced initialiser reaches here as its rest
// (`, t` of `QString s{x}, t;`): the first one is counted already.
int declarators(const QString& declaration) {
  int depth = 0;
  int count = declaration.startsWith(u',') ? 0 : 1;
  for (const QChar c : declaration) {
    if (c == u'(' || c == u'[' || c == u'{' || c == u'<') ++depth;
    else if (c == u')' || c == u']' || c == u'}' || c == u'>') --depth;
    else if (c == u',' && depth == 0) ++count;
  }
  return count;
}

// Each class or struct defined in `source` with its member count: the declarations at the top level of
// its body (a data member, a member function, a signal), leaving out access labels, macros,
// nested types, aliases and friends.
QHash<QString, int> memberCounts(const QString& source) {
  static const QRegularExpression head(
      QStringLiteral("(?<!enum\\s)\\b(?:class|struct)\\s+(\\w+)\\s*(?:final\\s*)?(?::[^{;]*)?\\{"));
  static const QRegularExpression label(
      QStringLiteral("\\b(?:public|private|protected)(?:\\s+slots)?\\s*:|\\bsignals\\s*:|\\bQ_OBJECT\\b"));
  static const QRegularExpression notMember(
      QStringLiteral("^(?:using|friend|enum|struct|class|union|typedef)\\b"));
  // A macro line (Q_PROPERTY(...), Q_DISABLE_COPY(...)) ends without a semicolon.
  static const QRegularExpression macro(QStringLiteral("\\bQ_[A-Z_]+\\s*\\([^()]*\\)"));
  const QString code = stripped(source);
  QHash<QString, int> counts;
  for (auto it = head.globalMatch(code); it.hasNext();) {
    const auto m = it.next();
    int depth = 1;
    QString current;
    QStringList declarations;
    for (qsizetype i = m.capturedEnd(); i < code.size() && depth > 0; ++i) {
      const QChar c = code.at(i);
      if (c == u'{') {
        if (depth == 1) {
          declarations << current;
          current.clear();
        }
        ++depth;
      } else if (c == u'}') {
        --depth;
        if (depth == 1) current.clear();  // the end of an inline body or a nested type
      } else if (depth == 1) {
        if (c == u';') {
          declarations << current;
          current.clear();
        } else {
          current += c;
        }
      }
    }
    int members = 0;
    for (QString d : declarations) {
      d = d.replace(label, QString()).replace(macro, QString()).trimmed();
      if (!d.isEmpty() && !notMember.match(d).hasMatch()) members += declarators(d);
    }
    counts.insert(m.captured(1), members);
  }
  return counts;
}

// Every `*State` class of app/screens with its member count and file.
QHash<QString, std::pair<int, QString>> screenStates() {
  const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR "/app/screens/");
  QHash<QString, std::pair<int, QString>> states;
  QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QHash<QString, int> counts = memberCounts(QString::fromUtf8(file.readAll()));
    for (auto c = counts.cbegin(); c != counts.cend(); ++c)
      if (c.key().endsWith(QStringLiteral("State"))) states.insert(c.key(), {c.value(), path.mid(root.size())});
  }
  return states;
}

}  // namespace

class StateSizesTest : public QObject {
  Q_OBJECT

 private slots:
  void countsMembers_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("members");
    QTest::newRow("fields, functions, signals and statics")
        << "class AState : public QObject {\n  Q_OBJECT\n public:\n  static constexpr int kA = 1;\n"
           "  AState(QObject* parent = nullptr);\n  int a() const { return m_a; }\n  void f();\n signals:\n"
           "  void changed();\n private slots:\n  void g() {}\n private:\n  int m_a = 0;\n  QString m_b{\"x\"};\n};"
        << 8;
    QTest::newRow("nested types, aliases, friends and macros left out")
        << "class BState {\n public:\n  enum View { A, B };\n  enum class K { x };\n  struct Row { int a; int b; };\n"
           "  using enum View;\n  using List = QList<int>;\n  friend class X;\n  Q_DISABLE_COPY(BState)\n  int m;\n};"
        << 1;
    QTest::newRow("comments and text do not count")
        << "class CState {\n  // void f();\n  /* int g; */\n  QString m = \"a; b; c\";\n};" << 1;
    QTest::newRow("a struct") << "struct EState {\n  int a;\n  QString b;\n  void f();\n};" << 3;
    QTest::newRow("many in one declaration") << "class FState {\n  int a, b, c;\n  std::map<int, int> m;\n  void f(int "
                                                "x, int y);\n  QString s{\"a, b\"}, t;\n};"
                                             << 7;
    QTest::newRow("one declaration over lines") << "class DState {\n  QCoro::Task<void> load(QString id,\n             "
                                                   "            int n);\n  std::function<void(int)>\n"
                                                   "      m_f;\n};"
                                                << 2;
  }
  void countsMembers() {
    QFETCH(QString, source);
    QFETCH(int, members);
    const QHash<QString, int> counts = memberCounts(source);
    QStringList states;
    for (auto c = counts.cbegin(); c != counts.cend(); ++c)
      if (c.key().endsWith(QLatin1String("State"))) states << c.key();
    QCOMPARE(states.size(), 1);
    QCOMPARE(counts.value(states.first()), members);
  }

  void screenStatesStaySmall() {
    const QHash<QString, std::pair<int, QString>> states = screenStates();
    QVERIFY(states.size() > 20);
    QStringList found;
    for (auto s = states.cbegin(); s != states.cend(); ++s) {
      const auto [members, file] = s.value();
      if (members > kMaxMembers)
        found << QStringLiteral("%1 (%2): %3 members; split it by concern").arg(s.key(), file).arg(members);
    }
    found.sort();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
  }
};

BRIVANTA_TEST_MAIN(StateSizesTest)
#include "state_sizes_test.moc"
