// The application style: the theme's look without a style sheet on the window.
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <memory>

#include "theme/app_style.h"
#include "theme/app_theme.h"

using brivanta::theme::AppStyle;
using brivanta::theme::AppTheme;

namespace {

bool underStyleSheetStyle(const QWidget* w) { return w->style()->inherits("QStyleSheetStyle"); }

// A window painted in a colour no theme uses, so what lets it show through is seen.
class Backdrop : public QWidget {
 public:
  static constexpr QRgb kColour = 0xFFFF00FF;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kColour));
  }
};

// A themed window with a scroll area holding a tall column, a menu and a text field.
struct Window {
  std::unique_ptr<QWidget> root = std::make_unique<Backdrop>();
  QScrollArea* scroll = new QScrollArea(root.get());
  QWidget* column = new QWidget;
  QLabel* label = new QLabel(QStringLiteral("Texto"), column);
  QPlainTextEdit* text = new QPlainTextEdit(root.get());
  QMenu* menu = new QMenu(root.get());

  explicit Window(bool dark) {
    AppTheme::applyTo(root.get(), AppTheme::of(dark));
    auto* row = new QHBoxLayout(root.get());
    column->setMinimumHeight(2000);
    scroll->setWidget(column);
    scroll->setWidgetResizable(true);
    row->addWidget(scroll);
    row->addWidget(text);
    menu->addAction(QStringLiteral("Abrir"));
    root->resize(400, 300);
    root->show();
    menu->ensurePolished();
  }
};

// The rows of a test run in the light and in the dark theme.
void bothThemes() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

}  // namespace

class AppStyleTest : public QObject {
  Q_OBJECT

 private slots:
  // Only the widgets that need a sheet carry one: the rest, the page itself, stay under the
  // plain style, which polishes, measures and paints them at a fraction of the cost.
  void sheetsOnlyWhereNeeded() {
    Window w(false);
    QVERIFY(QTest::qWaitForWindowExposed(w.root.get()));
    QVERIFY(qobject_cast<AppStyle*>(QApplication::style()));
    QVERIFY(w.root->styleSheet().isEmpty());
    for (QWidget* plain : {static_cast<QWidget*>(w.scroll), w.column, static_cast<QWidget*>(w.label),
                           static_cast<QWidget*>(w.scroll->verticalScrollBar())})
      QVERIFY2(!underStyleSheetStyle(plain), plain->metaObject()->className());
    QCOMPARE(w.menu->styleSheet(), AppTheme::light().menuSheet);
    QCOMPARE(w.text->styleSheet(), AppTheme::light().textEditSheet);

    // A widget's own sheet is left as its code set it.
    auto* own = new QPlainTextEdit(w.root.get());
    own->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; }"));
    own->ensurePolished();
    QCOMPARE(own->styleSheet(), QStringLiteral("QPlainTextEdit { border: none; }"));
  }

  // A tooltip is filled in the theme's inverse surface with rounded corners, its text in the
  // inverse primary colour, eight pixels from its sides.
  void tooltipsTakeTheTheme_data() { bothThemes(); }
  void tooltipsTakeTheTheme() {
    QFETCH(bool, dark);
    Window w(dark);
    QVERIFY(QTest::qWaitForWindowExposed(w.root.get()));
    QToolTip::showText(w.root->mapToGlobal(QPoint(10, 10)), QStringLiteral("Excluir"), w.label);
    QWidget* tip = nullptr;
    QTRY_VERIFY((tip = [] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible()) return top;
      return static_cast<QWidget*>(nullptr);
    }()));
    auto* label = qobject_cast<QLabel*>(tip);
    QVERIFY(label);
    const auto& scheme = AppTheme::of(dark).scheme;
    QCOMPARE(label->palette().color(QPalette::ToolTipBase), scheme.inverseSurface);
    QCOMPARE(label->palette().color(QPalette::ToolTipText), scheme.inversePrimary);
    QCOMPARE(label->font().pixelSize(), 12);
    const QImage image = tip->grab().toImage();
    QCOMPARE(QColor(image.pixel(image.width() / 2, 1)), scheme.inverseSurface);
    QCOMPARE(QColor(image.pixel(2, image.height() / 2)), scheme.inverseSurface);
    // The text starts eight pixels in.
    const int textLeft = label->contentsRect().left() + label->margin();
    QCOMPARE(textLeft, 8);
    QToolTip::hideText();
  }

  // A new theme reaches the sheets already set, not the widgets' own.
  void themeChangeRestyles() {
    Window w(false);
    auto* own = new QMenu(w.root.get());
    own->setStyleSheet(QStringLiteral("QMenu { padding: 0; }"));
    AppTheme::applyTo(w.root.get(), AppTheme::dark());
    QCOMPARE(w.menu->styleSheet(), AppTheme::dark().menuSheet);
    QCOMPARE(w.text->styleSheet(), AppTheme::dark().textEditSheet);
    QCOMPARE(own->styleSheet(), QStringLiteral("QMenu { padding: 0; }"));
  }

  // Scroll areas let the window show through, frameless, and their bar is thin with a handle in
  // the theme's text colour; a bar with nothing to scroll draws nothing.
  void scrollAreasAndBars_data() { bothThemes(); }
  void scrollAreasAndBars() {
    QFETCH(bool, dark);
    Window w(dark);
    QVERIFY(QTest::qWaitForWindowExposed(w.root.get()));
    QCOMPARE(w.scroll->frameWidth(), 0);
    QScrollBar* bar = w.scroll->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->width(), 10);

    const QImage image = w.root->grab().toImage();
    const QRgb window = Backdrop::kColour;
    // The column's empty space and the bar's track show the window.
    const QPoint inColumn = w.scroll->mapTo(w.root.get(), QPoint(20, 200));
    QCOMPARE(image.pixel(inColumn), window);
    const QPoint track = bar->mapTo(w.root.get(), QPoint(5, bar->height() - 5));
    QCOMPARE(image.pixel(track), window);
    // The handle, at the top, is the text colour laid over the window at 28%.
    const QPoint onHandle = bar->mapTo(w.root.get(), QPoint(5, 10));
    const QColor text = AppTheme::of(dark).scheme.onSurface;
    const QColor win(window);
    const auto mix = [](int a, int b) { return qRound(b + (a - b) * 0.28); };
    const QColor expected(mix(text.red(), win.red()), mix(text.green(), win.green()), mix(text.blue(), win.blue()));
    const QColor handle(image.pixel(onHandle));
    QVERIFY2(qAbs(handle.red() - expected.red()) <= 2 && qAbs(handle.blue() - expected.blue()) <= 2,
             qPrintable(handle.name() + QStringLiteral(" for ") + expected.name()));

    // Nothing to scroll: no handle.
    w.column->setMinimumHeight(10);
    w.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QTRY_COMPARE(bar->maximum(), 0);
    const QImage empty = w.root->grab().toImage();
    QCOMPARE(empty.pixel(bar->mapTo(w.root.get(), QPoint(5, 10))), window);
  }
};

QTEST_MAIN(AppStyleTest)
#include "app_style_test.moc"
