// The application style: the theme's look without a style sheet on the window.
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QToolTip>

#include <memory>

#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_style.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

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
  void initTestCase() {
    QVERIFY(!brivanta::theme::registerApplicationFonts(QDir(QStringLiteral(BRIVANTA_SOURCE_DIR)).filePath("assets"))
                 .isEmpty());
  }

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

  // A label that carries its own font keeps it through its style-sheet polish, however many text
  // fields came and went before it. Qt's style-sheet style, with sheet propagation on as the
  // theme sets it, remembers per widget address the font a rule gave it; a text field whose
  // sheet set the font left that behind when deleted, and a label later made at the same address
  // was polished back to the inherited font: an icon drew as an empty box, a caption in the body
  // size. Heap reuse decides which label, so the cases are built and dropped many times over.
  void ownFontsSurviveTextFieldsComingAndGoing_data() { bothThemes(); }
  void ownFontsSurviveTextFieldsComingAndGoing() {
    namespace theme = brivanta::theme;
    QFETCH(bool, dark);
    Window w(dark);
    QVERIFY(QTest::qWaitForWindowExposed(w.root.get()));
    auto* page = new QWidget(w.root.get());
    auto* column = new QVBoxLayout(page);
    w.root->layout()->addWidget(page);
    const QColor muted = AppTheme::of(dark).scheme.onSurfaceVariant;
    const QString colour = QStringLiteral("color: %1;").arg(muted.name(QColor::HexArgb));
    QFont caption(QString::fromLatin1(theme::kMonoFamily));
    caption.setPixelSize(11);
    const QFont icon = theme::iconFont(16);
    const QString iconFamily = QFontInfo(icon).family();
    QVERIFY2(iconFamily != QFontInfo(w.root->font()).family(), qPrintable(iconFamily));

    // The ways the app builds such labels: an icon coloured by its sheet, a caption with a font
    // and a colour of its own, and a caption inside a card whose sheet draws its border.
    struct Made {
      QLabel* label;
      QFont font;
      const char* kind;
    };
    QStringList wrong;
    for (int round = 0; round < 150 && wrong.size() < 5; ++round) {
      // The text fields take the theme's sheet from the style as they are polished.
      QWidget* field = round % 2 ? static_cast<QWidget*>(new QPlainTextEdit(page)) : new QTextEdit(page);
      column->addWidget(field);
      field->show();
      QVERIFY(!field->styleSheet().isEmpty());
      QCoreApplication::processEvents();
      // The theme's sheet leaves the text field the body font.
      QCOMPARE(field->font().family(), QString::fromLatin1(theme::kBodyFamily));
      QCOMPARE(field->font().pixelSize(), qRound(AppTheme::textTheme().bodyMedium.size));
      delete field;

      QList<Made> made;
      auto* card = new QWidget(page);
      card->setObjectName(QStringLiteral("card"));
      card->setStyleSheet(QStringLiteral("#card { border: 1px solid %1; }").arg(muted.name()));
      auto* cardColumn = new QVBoxLayout(card);
      column->addWidget(card);
      for (int i = 0; i < 6; ++i) {
        QLabel* glyph = theme::decorativeIcon(theme::icons::kLink, 16, page);
        glyph->setStyleSheet(colour);
        made.append({glyph, icon, "icon"});
        auto* own = new QLabel(QStringLiteral("CPF/CNPJ"), page);
        own->setFont(caption);
        own->setStyleSheet(colour);
        made.append({own, caption, "caption"});
        auto* inCard = new QLabel(QStringLiteral("Complemento"), card);
        inCard->setFont(caption);
        cardColumn->addWidget(inCard);
        made.append({inCard, caption, "caption in a card"});
      }
      for (const Made& m : made) {
        if (m.label->parentWidget() == page) column->addWidget(m.label);
        m.label->show();
      }
      QCoreApplication::processEvents();
      for (const Made& m : made) {
        const QFont f = m.label->font();
        const QString used = QFontInfo(f).family();
        if (f.family() != m.font.family() || f.pixelSize() != m.font.pixelSize() ||
            used != QFontInfo(m.font).family())
          wrong << QStringLiteral("round %1, %2: %3 %4px (drawn in %5)")
                       .arg(round).arg(QLatin1String(m.kind), f.family()).arg(f.pixelSize()).arg(used);
      }
      for (const Made& m : made)
        if (m.label->parentWidget() == page) delete m.label;
      delete card;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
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
