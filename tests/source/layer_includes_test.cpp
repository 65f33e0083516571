// The application's layers (core, data, widgets, screens) are separate libraries, but they share
// one include root: this scan keeps every folder's includes pointing at its own layer or below.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "source_scan.h"
#include "test_main.h"

using namespace Qt::StringLiterals;

namespace {

// The layer of each top folder of app/, lowest first; a folder not named here (an include of a
// library's header) belongs to no layer and is not checked.
const QHash<QString, int>& layers() {
  static const QHash<QString, int> layers{
      {QStringLiteral("models"), 0},   {QStringLiteral("utils"), 0},   {QStringLiteral("theme"), 0},
      {QStringLiteral("support"), 0},  {QStringLiteral("services"), 1}, {QStringLiteral("engine"), 1},
      {QStringLiteral("widgets"), 2},  {QStringLiteral("screens"), 3}, {QStringLiteral("templates"), 3},
      {QStringLiteral("wiki"), 3},     {QStringLiteral("novelty"), 3}};
  return layers;
}

int layerOf(const QString& folder) { return layers().value(folder, -1); }

// "line: folder" for each include in `source` that names a folder of a layer above `layer`.
QStringList upwardIncludes(const QString& source, int layer) {
  static const QRegularExpression include(QStringLiteral("^[ \\t]*#[ \\t]*include[ \\t]*\"([A-Za-z0-9_]+)/"),
                                          QRegularExpression::MultilineOption);
  const QString code = source_scan::withoutComments(source);
  QStringList found;
  for (auto it = include.globalMatch(code); it.hasNext();) {
    const auto m = it.next();
    if (layerOf(m.captured(1)) > layer)
      found << QStringLiteral("%1: %2").arg(code.left(m.capturedStart()).count(u'\n') + 1).arg(m.captured(1));
  }
  return found;
}

}  // namespace

class LayerIncludesTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsUpwardIncludes_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("layer");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("own and lower layers") << "#include \"widgets/a.h\"\n#include \"services/b.h\"\n#include \"models/c.h\""
                                          << 2 << QStringList{};
    QTest::newRow("widget includes a screen") << "#include \"widgets/a.h\"\n#include \"screens/x/y.h\"" << 2
                                              << QStringList{u"2: screens"_s};
    QTest::newRow("service includes templates and widgets")
        << "#include \"templates/t.h\"\n\n  #  include \"widgets/w.h\"" << 1
        << QStringList{u"1: templates"_s, u"3: widgets"_s};
    QTest::newRow("core includes a service") << "#include \"utils/money.h\"\n#include \"services/backend/app_error.h\"" << 0
                                             << QStringList{u"2: services"_s};
    QTest::newRow("library headers and plain files") << "#include <supabase/client.h>\n#include \"task_wait.h\"\n"
                                                        "#include \"supabase/client.h\""
                                                     << 0 << QStringList{};
    QTest::newRow("commented out") << "// #include \"screens/a.h\"\n/* #include \"widgets/b.h\" */" << 0
                                   << QStringList{};
  }
  void scannerFindsUpwardIncludes() {
    QFETCH(QString, source);
    QFETCH(int, layer);
    QFETCH(QStringList, found);
    QCOMPARE(upwardIncludes(source, layer), found);
  }

  void everyFolderIncludesOnlyItsLayerAndBelow() {
    const QString app = QStringLiteral(BRIVANTA_SOURCE_DIR "/app/");
    QStringList found;
    QSet<QString> folders;
    QDirIterator it(app, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next().mid(app.size());
      // The entry point composes every layer; the other files beside it are core.
      if (path == "main.cpp"_L1 || path == "app_main.h"_L1) continue;
      const QString folder = path.contains(u'/') ? path.section(u'/', 0, 0) : QString();
      const int layer = folder.isEmpty() ? 0 : layerOf(folder);
      QVERIFY2(layer >= 0, qPrintable(u"app/%1 is in no layer: give its folder one"_s.arg(path)));
      folders << folder;
      QFile file(app + path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      for (const QString& hit : upwardIncludes(QString::fromUtf8(file.readAll()), layer))
        found << u"app/%1:%2"_s.arg(path, hit);
    }
    for (const QString& folder : layers().keys())
      QVERIFY2(folders.contains(folder), qPrintable(u"no file scanned in app/"_s + folder));
    QVERIFY2(found.isEmpty(),
             qPrintable(u"an include points at a higher layer (move the shared piece down, or let the higher "
                        "layer install it):\n"_s + found.join(u'\n')));
  }
};

BRIVANTA_TEST_MAIN(LayerIncludesTest)
#include "layer_includes_test.moc"
