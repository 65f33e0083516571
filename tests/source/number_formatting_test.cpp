// Money and numbers the user reads are written by the formatters of app/utils (money.h,
// number_input.h), one per kind, in pt-BR form. Outside app/utils no code writes a number in
// fixed notation (QString::number / QLocale::toString / arg with 'f' or 'e'), swaps a decimal
// point for a comma, or glues "R$" to a figure of its own making. Codecs that turn a stored JSON
// number into its stored text ('g' notation) are not user texts and are not matched.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include "source_scan.h"
#include "test_main.h"

namespace {

QList<int> formattingLines(const QString& source) {
  static const QRegularExpression formatting(QStringLiteral(
      "QString::number\\([^;]*?,\\s*'[fFeE]'|\\.toString\\([^;]*?,\\s*'[fFeE]'|\\.arg\\([^;]*?,\\"
      "s*-?\\d+\\s*,\\s*'[fFeE]'|replace\\(\\s*(?:u|QLatin1Char\\(|QChar\\()?'\\.'\\)?\\s*,\\s*(?"
      ":u|QLatin1Char\\(|QChar\\()?','|(?:u\"|QStringLiteral\\(u?\")R\\$[ \\\\u00A0]*\"(?:_s|\\))"
      "?\\s*\\+"));
  return source_scan::matchLines(source_scan::withoutComments(source), formatting);
}

// Files that keep such a line, and why.
const QHash<QString, QString>& kept() {
  static const QHash<QString, QString> files{
      {"theme/app_theme.cpp", "a colour's alpha in a style sheet, not a number the user reads"},
      {"wiki/wiki_content_renderer.cpp", "a colour's alpha in the help pages' CSS"},
  };
  return files;
}

}  // namespace

class NumberFormattingTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsFormatting_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("fixed notation") << "QString::number(v, 'f', 2)" << QList<int>{1};
    QTest::newRow("locale fixed notation") << "a;\nptBr().toString(x, 'f', 3);" << QList<int>{2};
    QTest::newRow("arg fixed notation") << "u\"%1\"_s.arg(x, 0, 'f', 1)" << QList<int>{1};
    QTest::newRow("point to comma") << "t.replace(u'.', u',');\nt.replace(QLatin1Char('.'), QLatin1Char(','));"
                                    << QList<int>{1, 2};
    QTest::newRow("a sign glued to a figure") << "QStringLiteral(\"R$ \") + QString::number(c / 100)" << QList<int>{1};
    QTest::newRow("a stored number's codec") << "QString::number(v.toDouble(), 'g', 17)" << QList<int>{};
    QTest::newRow("whole numbers and labels") << "QString::number(id); new QLabel(u\"R$\"_s);" << QList<int>{};
    QTest::newRow("comments") << "// QString::number(v, 'f', 2)" << QList<int>{};
  }
  void scannerFindsFormatting() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(formattingLines(source), lines);
  }

  void noFormattingOutsideUtils() {
    const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR "/app/");
    QStringList found;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString name = path.mid(root.size());
      if (name.startsWith(QLatin1String("utils/")) || kept().contains(name)) continue;
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      const QList<int> lines = formattingLines(QString::fromUtf8(file.readAll()));
      for (int line : lines) found << QStringLiteral("%1:%2").arg(name).arg(line);
    }
    QVERIFY(files > 100);
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("format money and numbers with app/utils (money.h, "
                                                        "number_input.h):\n") +
                                         found.join(QLatin1Char('\n'))));
  }
};

BRIVANTA_TEST_MAIN(NumberFormattingTest)
#include "number_formatting_test.moc"
