// Inside the data layer and inside the screens layer, the feature folders form a tree: a folder
// that includes another never gets included back, directly or through others. A loop makes two
// features one in all but name (neither builds, tests or moves without the other); the shared piece
// moves down, or the lower side takes a small interface the upper one installs. The files at the
// top of services/ and screens/ (the registry, the main layout) compose the folders and are no
// folder of their own.
#include <QtTest>

#include <QDirIterator>
#include <QFile>

#include <functional>

#include "cpp_source.h"
#include "test_main.h"

using namespace Qt::StringLiterals;

namespace {

// from folder -> to folder -> the "file:line" of each include that makes the edge.
using Edges = QMap<QString, QMap<QString, QStringList>>;

// The includes of `file` (under app/, in a folder of `layer`) that name another folder of the
// same layer, as the compiler resolves them (`../records/a.h` as much as `services/records/a.h`).
void addEdges(Edges& edges, const QString& layer, const QString& file, const QList<cpp_source::Include>& includes) {
  const QString from = file.section(u'/', 1, 1);
  for (const cpp_source::Include& inc : includes) {
    if (!inc.resolved.startsWith(layer + u'/')) continue;
    const QString rest = inc.resolved.mid(layer.size() + 1);
    if (!rest.contains(u'/')) continue;  // a file at the top composes the folders
    const QString to = rest.section(u'/', 0, 0);
    if (to != from) edges[from][to] << u"%1:%2"_s.arg(file).arg(inc.line);
  }
}

// Every edge that lies on a loop, as "from -> to (where)", sorted: the edges inside the strongly
// connected groups of more than one folder.
QStringList edgesOnLoops(const Edges& edges) {
  QSet<QString> nodes;
  for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
    nodes << it.key();
    for (const QString& to : it.value().keys()) nodes << to;
  }
  // Tarjan's algorithm; the graphs are a few dozen folders, so recursion is fine.
  QHash<QString, int> index;
  QHash<QString, int> low;
  QHash<QString, int> group;
  QStringList stack;
  int next = 0;
  int groups = 0;
  std::function<void(const QString&)> visit = [&](const QString& v) {
    index[v] = low[v] = next++;
    stack << v;
    for (const QString& w : edges.value(v).keys()) {
      if (!index.contains(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (stack.contains(w)) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] != index[v]) return;
    QString w;
    do {
      w = stack.takeLast();
      group[w] = groups;
    } while (w != v);
    ++groups;
  };
  QStringList sorted(nodes.begin(), nodes.end());
  sorted.sort();
  for (const QString& v : sorted)
    if (!index.contains(v)) visit(v);

  QStringList found;
  for (auto from = edges.cbegin(); from != edges.cend(); ++from)
    for (auto to = from.value().cbegin(); to != from.value().cend(); ++to)
      if (group[from.key()] == group[to.key()])
        found << u"%1 -> %2 (%3)"_s.arg(from.key(), to.key(), to.value().join(u", "_s));
  found.sort();
  return found;
}

}  // namespace

class FolderLoopsTest : public QObject {
  Q_OBJECT

 private slots:
  void loopsAreFound_data() {
    QTest::addColumn<QStringList>("includes");  // "from to" pairs
    QTest::addColumn<QStringList>("found");
    QTest::newRow("a chain") << QStringList{u"records backend"_s, u"finance records"_s, u"finance backend"_s}
                             << QStringList{};
    QTest::newRow("two folders") << QStringList{u"records finance"_s, u"finance records"_s, u"records backend"_s}
                                 << QStringList{u"finance -> records (f)"_s, u"records -> finance (f)"_s};
    QTest::newRow("round three, with a way out")
        << QStringList{u"a b"_s, u"b c"_s, u"c a"_s, u"c d"_s, u"d e"_s}
        << QStringList{u"a -> b (f)"_s, u"b -> c (f)"_s, u"c -> a (f)"_s};
    QTest::newRow("two separate loops") << QStringList{u"a b"_s, u"b a"_s, u"c d"_s, u"d c"_s, u"b c"_s}
                                        << QStringList{u"a -> b (f)"_s, u"b -> a (f)"_s, u"c -> d (f)"_s,
                                                       u"d -> c (f)"_s};
  }
  void loopsAreFound() {
    QFETCH(QStringList, includes);
    QFETCH(QStringList, found);
    Edges edges;
    for (const QString& pair : includes) edges[pair.section(u' ', 0, 0)][pair.section(u' ', 1, 1)] << u"f"_s;
    QCOMPARE(edgesOnLoops(edges), found);
  }

  void includesBecomeEdges_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("other folders of the layer")
        << "#include \"services/records/a.h\"\n#include \"services/backend/b.h\"" << QStringList{u"records"_s, u"backend"_s};
    QTest::newRow("beside the file, bracketed, spaced")
        << "#include \"../records/a.h\"\n  #  include <services/backend/b.h>"
        << QStringList{u"records"_s, u"backend"_s};
    QTest::newRow("own folder, top files, other layers, comments, text")
        << "#include \"services/finance/a.h\"\n#include \"a.h\"\n#include \"services/app_services.h\"\n"
           "#include \"models/x/y.h\"\n// #include \"services/records/a.h\"\nq(\"#include \\\"../records/a.h\\\"\");"
        << QStringList{};
  }
  void includesBecomeEdges() {
    QFETCH(QString, source);
    QFETCH(QStringList, found);
    const QHash<QString, QString> tree{
        {u"services/finance/f.cpp"_s, source},     {u"services/finance/a.h"_s, QString()},
        {u"services/records/a.h"_s, QString()},    {u"services/backend/b.h"_s, QString()},
        {u"services/app_services.h"_s, QString()}, {u"models/x/y.h"_s, QString()}};
    Edges edges;
    const auto graph = cpp_source::includeGraph(tree);
    addEdges(edges, u"services"_s, u"services/finance/f.cpp"_s, graph.value(u"services/finance/f.cpp"_s));
    QStringList to = edges.value(u"finance"_s).keys();
    QStringList expected = found;
    expected.sort();
    QCOMPARE(to, expected);
  }

  void featureFoldersFormATree_data() {
    QTest::addColumn<QString>("layer");
    QTest::newRow("services") << u"services"_s;
    QTest::newRow("screens") << u"screens"_s;
  }
  void featureFoldersFormATree() {
    QFETCH(QString, layer);
    static const auto graph =
        cpp_source::includeGraph(cpp_source::appSources(QStringLiteral(BRIVANTA_SOURCE_DIR "/app/")));
    Edges edges;
    for (auto g = graph.cbegin(); g != graph.cend(); ++g)
      if (g.key().startsWith(layer + u'/') && g.key().count(u'/') > 1) addEdges(edges, layer, g.key(), g.value());
    QVERIFY2(edges.size() > 3, "the folders were found and include each other");
    const QStringList loops = edgesOnLoops(edges);
    QVERIFY2(loops.isEmpty(), qPrintable(u"folders of app/%1 include each other in a loop (move the shared piece "
                                         "down, or let the upper folder install it):\n"_s.arg(layer) +
                                         loops.join(u'\n')));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(FolderLoopsTest)
#include "folder_loops_test.moc"
