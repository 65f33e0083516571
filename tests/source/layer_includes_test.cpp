// The application's layers share one include root, so the compiler alone would let any file
// include any other: this check holds the include graph of app/ to its rungs, as the compiler
// resolves each include (beside the file first, then from the root; quoted or bracketed;
// `../finance/x.h` as much as `services/finance/x.h`).
//   1. No file includes one of a layer above its own: core < engine < services < widgets < screens
//      (the entry point, main.cpp, composes them all).
//   2. Inside services/ and screens/, the files at the top that include a feature folder compose
//      the folders (the registry, the main layout): no folder includes one of them back.
//   3. No include goes through a macro, which the check could not follow.
#include <QtTest>

#include "cpp_source.h"
#include "test_main.h"

using namespace Qt::StringLiterals;

namespace {

// The rung of each top folder of app/, lowest first; the files at the top of app/ are core.
const QHash<QString, int>& rungs() {
  static const QHash<QString, int> rungs{{u"models"_s, 0},    {u"utils"_s, 0},    {u"theme"_s, 0},   {u"support"_s, 0},
                                         {u"engine"_s, 1},    {u"services"_s, 2}, {u"widgets"_s, 3}, {u"screens"_s, 4},
                                         {u"templates"_s, 4}, {u"wiki"_s, 4},     {u"novelty"_s, 4}};
  return rungs;
}
const QString kEntry = u"main.cpp"_s;
const int kEntryRung = 9;

// -1 for a top folder that has no rung yet.
int rungOf(const QString& path) {
  if (path == kEntry) return kEntryRung;
  if (!path.contains(u'/')) return 0;
  return rungs().value(path.section(u'/', 0, 0), -1);
}

// Inside a composed layer folder (services, screens): the unit a file belongs to, its feature
// folder or, for a file at the top, its name without the extension; and whether it is at the top.
struct Unit {
  QString name;
  bool top = false;
};
Unit unitIn(const QString& layer, const QString& path) {
  const QString rest = path.mid(layer.size() + 1);
  if (rest.contains(u'/')) return {rest.section(u'/', 0, 0), false};
  return {rest.section(u'.', 0, 0), true};
}

// "path:line: what" for each include of `graph` that breaks a rule.
QStringList violations(const QHash<QString, QList<cpp_source::Include>>& graph) {
  QStringList found;
  for (auto g = graph.cbegin(); g != graph.cend(); ++g) {
    const int own = rungOf(g.key());
    for (const cpp_source::Include& inc : g.value()) {
      const QString where = u"app/%1:%2: "_s.arg(g.key()).arg(inc.line);
      if (inc.macro) {
        found << where + u"includes through the macro %1"_s.arg(inc.spelled);
        continue;
      }
      if (inc.resolved.isEmpty()) continue;
      if (rungOf(inc.resolved) > own) found << where + u"includes %1, of a layer above its own"_s.arg(inc.resolved);
    }
  }
  // Composers of services/ and screens/, then the folders that include one of them.
  for (const QString& layer : {u"services"_s, u"screens"_s}) {
    QSet<QString> composers;
    for (auto g = graph.cbegin(); g != graph.cend(); ++g) {
      if (!g.key().startsWith(layer + u'/') || !unitIn(layer, g.key()).top) continue;
      for (const cpp_source::Include& inc : g.value())
        if (inc.resolved.startsWith(layer + u'/') && !unitIn(layer, inc.resolved).top)
          composers << unitIn(layer, g.key()).name;
    }
    for (auto g = graph.cbegin(); g != graph.cend(); ++g) {
      if (!g.key().startsWith(layer + u'/') || unitIn(layer, g.key()).top) continue;
      for (const cpp_source::Include& inc : g.value()) {
        if (!inc.resolved.startsWith(layer + u'/')) continue;
        const Unit target = unitIn(layer, inc.resolved);
        if (target.top && composers.contains(target.name))
          found << u"app/%1:%2: includes %3, which composes the folders of %4/"_s.arg(g.key()).arg(inc.line).arg(
              inc.resolved, layer);
      }
    }
  }
  found.sort();
  return found;
}

// The graph of a small tree given as "path" -> source.
QHash<QString, QList<cpp_source::Include>> graphOf(const QHash<QString, QString>& tree) {
  return cpp_source::includeGraph(tree);
}

}  // namespace

class LayerIncludesTest : public QObject {
  Q_OBJECT

 private slots:
  // Trees the check must refuse, and the sound ones it must let be: each row is one file added
  // to a small tree of every layer, and what the check says of it.
  void checkReadsIncludesAsTheCompiler_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("own and lower layers")
        << u"widgets/b.cpp"_s
        << u"#include \"widgets/a.h\"\n#include \"services/finance/store.h\"\n#include \"models/m.h\""_s
        << QStringList{};
    QTest::newRow("a widget includes a screen")
        << u"widgets/b.cpp"_s << u"#include \"widgets/a.h\"\n#include \"screens/x/y.h\""_s
        << QStringList{u"app/widgets/b.cpp:2: includes screens/x/y.h, of a layer above its own"_s};
    QTest::newRow("spaced, bracketed")
        << u"models/b.cpp"_s << u"\n  #  include <services/finance/store.h>"_s
        << QStringList{u"app/models/b.cpp:2: includes services/finance/store.h, of a layer above its own"_s};
    QTest::newRow("a path beside the file")
        << u"engine/b.cpp"_s << u"#include \"../services/finance/store.h\""_s
        << QStringList{u"app/engine/b.cpp:1: includes services/finance/store.h, of a layer above its own"_s};
    QTest::newRow("the engine includes the services' error")
        << u"engine/b.h"_s << u"#include \"services/backend/app_error.h\""_s
        << QStringList{u"app/engine/b.h:1: includes services/backend/app_error.h, of a layer above its own"_s};
    QTest::newRow("over a line continuation and a comment")
        << u"utils/b.cpp"_s << u"#include /* x */ \\\n \"widgets/a.h\""_s
        << QStringList{u"app/utils/b.cpp:1: includes widgets/a.h, of a layer above its own"_s};
    QTest::newRow("through a macro") << u"utils/b.cpp"_s << u"#define H \"widgets/a.h\"\n#include H"_s
                                     << QStringList{u"app/utils/b.cpp:2: includes through the macro H"_s};
    QTest::newRow("a folder includes the registry")
        << u"services/finance/b.cpp"_s << u"#include \"services/app_services.h\""_s
        << QStringList{
               u"app/services/finance/b.cpp:1: includes services/app_services.h, which composes the folders "
               "of services/"_s};
    QTest::newRow("the registry beside the folder")
        << u"services/finance/b.cpp"_s << u"#include \"../app_services.h\""_s
        << QStringList{
               u"app/services/finance/b.cpp:1: includes services/app_services.h, which composes the folders "
               "of services/"_s};
    QTest::newRow("a folder uses a plain service at the top")
        << u"services/finance/b.cpp"_s << u"#include \"services/bus.h\"\n#include \"store.h\""_s << QStringList{};
    QTest::newRow("a screen folder includes the main layout")
        << u"screens/x/b.cpp"_s << u"#include \"screens/main_layout.h\""_s
        << QStringList{
               u"app/screens/x/b.cpp:1: includes screens/main_layout.h, which composes the folders of "
               "screens/"_s};
    QTest::newRow("library headers, files not of app, comments and text")
        << u"models/b.cpp"_s
        << u"#include <supabase/client.h>\n#include \"task_wait.h\"\n// #include \"screens/x/y.h\"\n"
           "/* #include \"widgets/a.h\" */\nconst char* s = \"#include \\\"widgets/a.h\\\"\";"_s
        << QStringList{};
  }
  void checkReadsIncludesAsTheCompiler() {
    QFETCH(QString, path);
    QFETCH(QString, source);
    QFETCH(QStringList, found);
    QHash<QString, QString> tree{
        {u"models/m.h"_s, QString()},
        {u"widgets/a.h"_s, QString()},
        {u"screens/x/y.h"_s, QString()},
        {u"screens/main_layout.h"_s, QString()},
        {u"screens/main_layout.cpp"_s, u"#include \"screens/x/y.h\""_s},
        {u"services/finance/store.h"_s, QString()},
        {u"services/backend/app_error.h"_s, QString()},
        {u"services/bus.h"_s, QString()},
        {u"services/app_services.h"_s, QString()},
        {u"services/app_services.cpp"_s, u"#include \"services/app_services.h\"\n#include \"finance/store.h\""_s},
    };
    tree.insert(path, source);
    QCOMPARE(violations(graphOf(tree)), found);
  }

  void everyIncludeStaysOnItsRung() {
    const QHash<QString, QString> sources = cpp_source::appSources(QStringLiteral(BRIVANTA_SOURCE_DIR "/app/"));
    QVERIFY(sources.size() > 300);
    QStringList unplaced;
    QSet<QString> folders;
    for (auto s = sources.cbegin(); s != sources.cend(); ++s) {
      if (rungOf(s.key()) < 0) unplaced << s.key();
      if (s.key().contains(u'/')) folders << s.key().section(u'/', 0, 0);
    }
    QVERIFY2(unplaced.isEmpty(), qPrintable(u"in no layer (give the folder a rung): "_s + unplaced.join(u", "_s)));
    for (const QString& folder : rungs().keys())
      QVERIFY2(folders.contains(folder), qPrintable(u"no file read in app/"_s + folder));
    const QStringList found = violations(cpp_source::includeGraph(sources));
    QVERIFY2(found.isEmpty(),
             qPrintable(u"move the shared piece down, or let the higher side hand it over:\n"_s + found.join(u'\n')));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(LayerIncludesTest)
#include "layer_includes_test.moc"
