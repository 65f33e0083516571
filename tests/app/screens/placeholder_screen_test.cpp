// The placeholder pages that stand in for later screens: the card shows every line of its
// wrapped texts whole, at any width, and its buttons at the theme's minimum height.
#include <QLabel>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include "screens/placeholder_screen.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"

using namespace brivanta;

// Puts a placeholder page with a title, a long sentence and two actions into a bare window, once
// per data row, and measures what the layout gave each label and button. The height a label needs
// is worked out by a separate text layout at the label's real width, so the check doesn't depend
// on the label's own size hint. Measuring starts only once the window is exposed, because sizes
// aren't settled before that.
class PlaceholderScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { shelltest::loadFonts(); }

  void wrappedTextAndButtonsAreWhole_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("dark");
    QTest::newRow("wide") << QSize(1280, 720) << false;
    QTest::newRow("narrow, dark") << QSize(420, 760) << true;
  }
  void wrappedTextAndButtonsAreWhole() {
    QFETCH(QSize, size);
    QFETCH(bool, dark);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Without margins the page gets the window's whole width, so the narrow row really tests it at
    // 420 px.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new screens::PlaceholderScreen(
        QStringLiteral("Configuração inicial"),
        QStringLiteral(
            "O assistente de configuração do seu espaço de trabalho ainda não está disponível nesta versão."),
        &window);
    page->addAction(QStringLiteral("Sair"), {});
    page->addAction(QStringLiteral("Tentar novamente"), {}, true);
    layout->addWidget(page);
    theme::AppTheme::applyTo(&window, theme::AppTheme::of(dark));
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    // An empty list would let the loop below pass without measuring anything.
    QVERIFY(!labels.isEmpty());
    for (QLabel* label : labels) {
      // Every line the text wraps to at the label's width gets the font's full line spacing,
      // descenders included.
      const QRect box = label->contentsRect();
      QTextLayout text(label->text(), label->font());
      text.beginLayout();
      int lines = 0;
      // The width must be set before the next createLine(), since it decides how much text the
      // current line takes; an invalid line means the text is used up.
      for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
        line.setLineWidth(box.width());
        ++lines;
      }
      text.endLayout();
      // Three lines at a spacing of 20 px, for example, need a box of at least 60 px.
      const int needed = lines * QFontMetrics(label->font()).lineSpacing();
      QVERIFY2(box.height() >= needed, qPrintable(QStringLiteral("\"%1\" is %2 px high, its %3 lines need %4")
                                                      .arg(label->text())
                                                      .arg(box.height())
                                                      .arg(lines)
                                                      .arg(needed)));
    }
    const QList<widgets::AppButton*> buttons = page->findChildren<widgets::AppButton*>();
    QCOMPARE(buttons.size(), 2);
    for (widgets::AppButton* button : buttons) QVERIFY2(button->height() >= 44, qPrintable(button->text()));
    // The name follows the theme, so the two rows don't overwrite each other's picture.
    QVERIFY(shelltest::saveShot(&window, dark ? "placeholder_narrow_dark" : "placeholder_wide_light"));
  }
};

QTEST_MAIN(PlaceholderScreenTest)
#include "placeholder_screen_test.moc"
