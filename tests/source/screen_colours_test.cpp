// Screens take their colours from the theme (app/theme), so that the dark scheme reaches every
// one of them. The literal colours still in app/screens are counted per file below; the scan
// fails when a file holds more than its count (a new file: any), so the list can only shrink.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include "source_scan.h"
#include "test_main.h"

namespace {

// Comments blanked (strings stay: style sheets hold colours too).
using source_scan::withoutComments;

// Where a colour is written out: QColor(r, g, b), QColor name{...} and QColor("..."), fromRgb(a), "#RRGGBB[AA]" or
// "#RGB" in style sheets, 0xAARRGGBB, Qt's named colours, and "white"/"black" after a colon.
QList<int> literalLines(const QString& source) {
  static const QRegularExpression literal(QStringLiteral(
      "QColor(?:\\s+\\w+)?\\s*[({]\\s*(?:0x|\\d|\")|QColor::fromRgba?\\s*\\(\\s*(?:0x|\\d)|#[0-9A-Fa-f]{6}(?:[0-9A-Fa-f]{2})?\\b|"
      "#[0-9A-Fa-f]{3}\\b|\\b0x[0-9A-Fa-f]{8}\\b|"
      "\\bQt::(?:white|black|red|green|blue|gray|darkGray|lightGray|yellow|cyan|magenta)\\b|:\\s*(?:white|black)\\b"));
  return source_scan::matchLines(withoutComments(source), literal);
}

// The literals each file held when the scan started; lower a count when a file loses some.
const QHash<QString, int>& allowed() {
  static const QHash<QString, int> counts{
      {"designer/field_card.cpp", 4},
      {"designer/field_dialogs.cpp", 1},
      {"designer/field_kinds.cpp", 47},
      {"designer/my_objects_state.cpp", 4},
      {"designer/tags_statuses.cpp", 1},
      {"document_studio/document_studio_screen.cpp", 4},
      {"document_studio/section_tile.cpp", 19},
      {"document_studio/studio_canvas.cpp", 6},
      {"document_studio/studio_left_panel.cpp", 2},
      {"document_studio/studio_right_panel.cpp", 3},
      {"document_studio/studio_toolbar.cpp", 10},
      {"document_studio/studio_widgets.cpp", 9},
      {"document_studio/studio_widgets.h", 4},
      {"forgot_password_screen.cpp", 1},
      {"login_screen.cpp", 7},
      {"main_layout.cpp", 2},
      {"main_layout_menu.cpp", 9},
      {"main_layout_menu.h", 1},
            {"onboarding_checklist_screen.cpp", 2},
      {"onboarding_menu_tile.h", 1},
      {"record_editor/calendar_link_dialog.cpp", 10},
      {"record_editor/record_action_bars.h", 1},
      {"record_editor/record_image_field.cpp", 4},
      {"record_editor/record_image_viewer.cpp", 5},
      {"record_editor/record_instance_screen.cpp", 4},
      {"record_editor/record_list_logic.cpp", 3},
      {"record_editor/stock_block.cpp", 1},
      {"records_hub_screen.cpp", 3},
      {"records_hub_state.cpp", 3},
      {"settings/user_settings_screen.cpp", 2},
      {"team_screen.cpp", 1},
      {"workspace_settings/general_tab.cpp", 1},
      {"workspace_settings/settings_dialogs.cpp", 1},
      {"workspace_settings/workspace_settings_screen.cpp", 1},
      {"workspace_setup_view.cpp", 6},
  };
  return counts;
}

}  // namespace

class ScreenColoursTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsLiteralColours_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("rgb") << "const QColor k(0x25, 0x63, 0xEB);" << QList<int>{1};
    QTest::newRow("argb") << "a;\nQColor::fromRgba(0xFF750037); b(0xFF1C1C1C);" << QList<int>{2, 2};
    QTest::newRow("style sheet") << "s(\"background: #F3F4F6; color: white;\");" << QList<int>{1, 1};
    QTest::newRow("named") << "p.setPen(Qt::black);" << QList<int>{1};
    QTest::newRow("theme roles") << "p.setPen(scheme.onSurface); QColor c = s.primary;" << QList<int>{};
    QTest::newRow("comments") << "// #FFFFFF\n/* QColor(1, 2, 3) */ x;" << QList<int>{};
    QTest::newRow("glyph codes") << "constexpr char32_t kSort = 0xE43A;" << QList<int>{};
  }
  void scannerFindsLiteralColours() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(literalLines(source), lines);
  }

  void noScreenAddsLiteralColours() {
    const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR "/app/screens/");
    QStringList over;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      const QList<int> lines = literalLines(QString::fromUtf8(file.readAll()));
      const QString name = path.mid(root.size());
      const int limit = allowed().value(name, 0);
      if (lines.size() <= limit) continue;
      QStringList at;
      for (int line : lines) at << QString::number(line);
      over << QStringLiteral("%1: %2 literal colours (at most %3), lines %4")
                  .arg(name)
                  .arg(lines.size())
                  .arg(limit)
                  .arg(at.join(QStringLiteral(", ")));
    }
    QVERIFY(files > 20);
    QVERIFY2(over.isEmpty(), qPrintable(QStringLiteral("use the theme's roles (app/theme) instead:\n") +
                                        over.join(QLatin1Char('\n'))));
  }
};

BRIVANTA_TEST_MAIN(ScreenColoursTest)
#include "screen_colours_test.moc"
