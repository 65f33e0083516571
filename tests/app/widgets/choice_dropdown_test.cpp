// The member rows' role drop-down: it must measure and draw like the borderless styled combo box
// it replaced, and answer the mouse and keyboard as a combo box does, reporting only real picks.
#include <QtTest>

#include <QAccessible>
#include <QComboBox>
#include <QMenu>
#include <QVBoxLayout>

#include <functional>

#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/choice_dropdown.h"

using namespace brivanta;
using theme::AppTheme;
using widgets::ChoiceDropdown;

namespace {

// Both the combo box and the drop-down add this choice first and the next one second, so index 0
// means the longer text and index 1 the shorter in every test here.
const QString kAdmin = QStringLiteral("Administrador");
const QString kEmployee = QStringLiteral("Funcionário");

// Shows the control that make builds in a fresh themed window and returns the pixels of the whole
// window, so a shift in position counts as a difference too. The control dies with root on return,
// hence the size hint is handed out through hint.
QImage render(bool dark, const std::function<QWidget*(QWidget*)>& make, QSize* hint) {
  QWidget root;
  // Application-wide, as the app themes itself: plain widgets draw from the application's palette.
  AppTheme::applyTo(&root, AppTheme::of(dark), true);
  root.resize(260, 60);
  auto* column = new QVBoxLayout(&root);
  QWidget* control = make(&root);
  // Left alignment keeps the layout from stretching the control across the 260 px window, so a
  // difference in its own width reaches the image.
  column->addWidget(control, 0, Qt::AlignLeft);
  column->addStretch(1);
  root.show();
  QCoreApplication::processEvents();
  *hint = control->sizeHint();
  // QImage equality also looks at the format, so both images are brought to the same one before
  // they are compared.
  return root.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Builds the two-choice drop-down, owned by parent. Its font has to agree with the style sheet in
// looksLikeStyledCombo: 13 pixels, and QFont::Bold, which is weight 700.
ChoiceDropdown* roles(QWidget* parent, int current, const QColor& colour = QColor()) {
  auto* dropdown = new ChoiceDropdown(parent);
  QFont font;
  font.setPixelSize(13);
  font.setWeight(QFont::Bold);
  dropdown->setFont(font);
  dropdown->setTextColour(colour);
  dropdown->addChoice(kAdmin, QStringLiteral("admin"));
  dropdown->addChoice(kEmployee, QStringLiteral("employee"));
  dropdown->setCurrentIndex(current);
  return dropdown;
}

}  // namespace

class ChoiceDropdownTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before the other slots, so the fonts are loaded before any control is
  // measured or drawn.
  void initTestCase() { shelltest::loadFonts(); }

  void looksLikeStyledCombo_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("current");
    // The longest choice is cut at the text field's end in both.
    QTest::newRow("light, longest choice") << false << 0;
    QTest::newRow("light, shorter choice") << false << 1;
    QTest::newRow("dark, longest choice") << true << 0;
    QTest::newRow("dark, shorter choice") << true << 1;
  }
  // Draws a real styled QComboBox as the reference, then the drop-down under the same theme,
  // choice and colour. The hints are compared first, so a wrong size fails with both sizes printed
  // rather than as a bare image mismatch.
  void looksLikeStyledCombo() {
    QFETCH(bool, dark);
    QFETCH(int, current);
    const QColor primary = AppTheme::of(dark).scheme.primary;
    QSize comboHint, dropdownHint;
    const QImage combo = render(
        dark,
        [&](QWidget* root) {
          auto* box = new QComboBox(root);
          box->addItem(kAdmin);
          box->addItem(kEmployee);
          box->setCurrentIndex(current);
          box->setStyleSheet(QStringLiteral("QComboBox { border: none; font-weight: 700; font-size: 13px; color: %1; }")
                                 .arg(primary.name()));
          return box;
        },
        &comboHint);
    const QImage dropdown = render(
        dark, [&](QWidget* root) { return roles(root, current, primary); }, &dropdownHint);
    QCOMPARE(dropdownHint, comboHint);
    QCOMPARE(dropdown, combo);
  }

  // Runs one drop-down through the steps in order, each starting at the index the last one left.
  // From 0, Down moves to 1 and reports it; a second Down is already at the end, so it stays at 1
  // and reports nothing.
  void keysStepThroughChoices() {
    QWidget host;
    ChoiceDropdown* dropdown = roles(&host, 0);
    QSignalSpy picks(dropdown, &ChoiceDropdown::activated);
    struct Step {
      Qt::Key key;
      int index;  // afterwards
      bool reported;
    };
    const Step steps[] = {{Qt::Key_Down, 1, true},  {Qt::Key_Down, 1, false}, {Qt::Key_Up, 0, true},
                          {Qt::Key_Up, 0, false},   {Qt::Key_End, 1, true},   {Qt::Key_Home, 0, true},
                          {Qt::Key_Home, 0, false}, {Qt::Key_A, 0, false}};
    for (const Step& step : steps) {
      // The spy keeps counting across steps, so only the growth belongs to this key: the third
      // step, Up, takes it from 1 to 2, one report.
      const qsizetype before = picks.size();
      QTest::keyClick(dropdown, step.key);
      QCOMPARE(dropdown->currentIndex(), step.index);
      QCOMPARE(picks.size() - before, step.reported ? 1 : 0);
      if (step.reported) QCOMPARE(picks.last().at(0).toInt(), step.index);
    }
    // None of these keys may open the list; the next test covers the ones that do.
    QVERIFY(!dropdown->choicesMenu());
  }

  // The key travels as an int so that 0 can stand for the mouse.
  void opensOnTheCurrentChoice_data() {
    QTest::addColumn<int>("key");  // 0: a click
    QTest::addColumn<int>("modifiers");
    QTest::newRow("click") << 0 << 0;
    QTest::newRow("space") << int(Qt::Key_Space) << 0;
    QTest::newRow("enter") << int(Qt::Key_Return) << 0;
    QTest::newRow("alt+down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    QTest::newRow("f4") << int(Qt::Key_F4) << 0;
  }
  // Opens the list twice in the same way, starting from the second choice: once to dismiss it,
  // once to pick from it.
  void opensOnTheCurrentChoice() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QWidget host;
    host.resize(200, 60);
    ChoiceDropdown* dropdown = roles(&host, 1);
    // The host has no layout, so the drop-down is given its hinted size by hand; the mouse click
    // lands at its centre.
    dropdown->setGeometry(QRect(QPoint(10, 10), dropdown->sizeHint()));
    host.show();
    QSignalSpy picks(dropdown, &ChoiceDropdown::activated);
    // Returns the menu afresh on each call, since the one from an earlier opening may be gone once
    // it has closed.
    const auto open = [&] {
      if (key) QTest::keyClick(dropdown, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
      else QTest::mouseClick(dropdown, Qt::LeftButton);
      return dropdown->choicesMenu();
    };

    // Escape leaves the choice as it was and reports nothing.
    QMenu* menu = open();
    QVERIFY(menu && menu->isVisible());
    QCOMPARE(menu->activeAction()->text(), kEmployee);
    QVERIFY(menu->activeAction()->isChecked());
    QTest::keyClick(menu, Qt::Key_Escape);
    // A closed list may be either hidden or already dropped, and both count.
    QTRY_VERIFY(!dropdown->choicesMenu() || !dropdown->choicesMenu()->isVisible());
    QCOMPARE(dropdown->currentIndex(), 1);
    QCOMPARE(picks.size(), 0);

    // A click on the other choice picks it.
    menu = open();
    QVERIFY(menu && menu->isVisible());
    QAction* admin = menu->actions().at(0);
    // The click is aimed at the entry's rectangle in the menu's own coordinates; entries follow
    // the order of addChoice, so the first is index 0.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(admin).center());
    QCOMPARE(dropdown->currentIndex(), 0);
    QCOMPARE(dropdown->currentValue(), QStringLiteral("admin"));
    QCOMPARE(picks.size(), 1);
    QCOMPARE(picks.at(0).at(0).toInt(), 0);
  }

  // Focus reached from the keyboard shows on the control (a tint over it) and goes when focus
  // leaves; focus given by a click does not.
  void focusIsVisible() {
    QWidget root;
    AppTheme::applyTo(&root, AppTheme::light(), true);
    root.resize(260, 60);
    auto* column = new QVBoxLayout(&root);
    ChoiceDropdown* dropdown = roles(&root, 0);
    // Gives the focus somewhere else to go, so the drop-down can be drawn without it.
    auto* other = new QWidget(&root);
    other->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(dropdown, 0, Qt::AlignLeft);
    column->addWidget(other);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    other->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(other->hasFocus());
    // The baseline for all three comparisons below, taken while the other widget holds the focus.
    const QImage resting = dropdown->grab().toImage();
    dropdown->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(dropdown->hasFocus());
    QVERIFY(dropdown->grab().toImage() != resting);
    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!dropdown->hasFocus());
    QCOMPARE(dropdown->grab().toImage(), resting);
    // The drop-down does hold the focus here, so the matching image shows that the reason decides
    // the tint, not the focus alone.
    dropdown->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(dropdown->hasFocus());
    QCOMPARE(dropdown->grab().toImage(), resting);
  }

  void readsAsComboBox() {
    QWidget host;
    ChoiceDropdown* dropdown = roles(&host, 0);
    dropdown->setAccessibleName(QStringLiteral("Cargo de Ana"));
    QCOMPARE(dropdown->focusPolicy(), Qt::StrongFocus);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(dropdown);
    QVERIFY(a11y);
    QCOMPARE(a11y->role(), QAccessible::ComboBox);
    QCOMPARE(a11y->text(QAccessible::Name), QStringLiteral("Cargo de Ana"));
    QCOMPARE(a11y->text(QAccessible::Value), kAdmin);
    // The interface obtained earlier is asked again, so its value must follow the current choice
    // and not stay as it was at the first query.
    dropdown->setCurrentIndex(1);
    QCOMPARE(a11y->text(QAccessible::Value), kEmployee);
  }
};

// Supplies main with a QApplication. The moc output is included below because the Q_OBJECT class
// is declared in this source file, not in a header.
QTEST_MAIN(ChoiceDropdownTest)
#include "choice_dropdown_test.moc"
