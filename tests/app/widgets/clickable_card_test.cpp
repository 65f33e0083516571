// A card made clickable: the mouse, the keys and the accessible press run its one handler; the
// buttons it holds keep their own clicks; it is read with the role, name, value and state its
// screen gives it; and taken back, it is no control at all.
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "accessibility_walk.h"
#include "widgets/accessibility.h"

using namespace brivanta;

namespace {

// A card as the screens draw them: a frame with a text that lets clicks through and a button
// of its own.
struct Scene {
  QWidget window;
  QFrame* card = nullptr;
  QLabel* label = nullptr;
  QPushButton* button = nullptr;
  int presses = 0;
  int buttonClicks = 0;

  Scene() {
    auto* layout = new QVBoxLayout(&window);
    card = new QFrame(&window);
    card->setMinimumSize(220, 90);
    card->setAccessibleName(QStringLiteral("Conta Caixa"));
    auto* inside = new QVBoxLayout(card);
    label = new QLabel(QStringLiteral("Caixa"), card);
    button = new QPushButton(QStringLiteral("Opções"), card);
    inside->addWidget(label);
    inside->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, [this] { ++buttonClicks; });
    widgets::makeClickable(card, [this] { ++presses; });
    layout->addWidget(card);
  }
  bool show() {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    card->setFocus(Qt::TabFocusReason);
    return QTest::qWaitFor([this] { return card->hasFocus(); });
  }
  QAccessibleActionInterface* actions() const {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
    return iface ? iface->actionInterface() : nullptr;
  }
  // A point of the card clear of its label and button.
  QPoint bare() const { return QPoint(card->width() - 4, 4); }
};

}  // namespace

class ClickableCardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    widgets::installAccessibility();
    QAccessible::setActive(true);
  }

  void everyWayOfPressingRunsTheOneHandler_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("buttonClicks");
    QTest::newRow("left click") << "click" << true << 1 << 0;
    QTest::newRow("left click on its text") << "click label" << true << 1 << 0;
    QTest::newRow("double click: two clicks") << "double click" << true << 2 << 0;
    QTest::newRow("Return") << "Return" << true << 1 << 0;
    QTest::newRow("keypad Enter") << "Enter" << true << 1 << 0;
    QTest::newRow("Space") << "Space" << true << 1 << 0;
    QTest::newRow("accessible press") << "press action" << true << 1 << 0;
    QTest::newRow("its own button keeps its click") << "click button" << true << 0 << 1;
    QTest::newRow("right click") << "right click" << true << 0 << 0;
    QTest::newRow("pressed on it, released off it") << "drag off" << true << 0 << 0;
    QTest::newRow("released on it, pressed elsewhere") << "release only" << true << 0 << 0;
    QTest::newRow("Ctrl+Return") << "Ctrl+Return" << true << 0 << 0;
    QTest::newRow("disabled, click") << "click" << false << 0 << 0;
    QTest::newRow("disabled, Space") << "Space" << false << 0 << 0;
    QTest::newRow("disabled, accessible press") << "press action" << false << 0 << 0;
  }
  void everyWayOfPressingRunsTheOneHandler() {
    QFETCH(QString, how);
    QFETCH(bool, enabled);
    QFETCH(int, presses);
    QFETCH(int, buttonClicks);
    Scene s;
    QVERIFY(s.show());
    s.card->setEnabled(enabled);
    if (how == u"click") QTest::mouseClick(s.card, Qt::LeftButton, {}, s.bare());
    else if (how == u"click label") QTest::mouseClick(s.label, Qt::LeftButton, {}, s.label->rect().center());
    else if (how == u"double click") {
      // As the window system sends it: a click, then a press, the double click and a release.
      QTest::mouseClick(s.card, Qt::LeftButton, {}, s.bare());
      QTest::mousePress(s.card, Qt::LeftButton, {}, s.bare());
      QTest::mouseDClick(s.card, Qt::LeftButton, {}, s.bare());
      QTest::mouseRelease(s.card, Qt::LeftButton, {}, s.bare());
    } else if (how == u"Return") QTest::keyClick(s.card, Qt::Key_Return);
    else if (how == u"Enter") QTest::keyClick(s.card, Qt::Key_Enter, Qt::KeypadModifier);
    else if (how == u"Space") QTest::keyClick(s.card, Qt::Key_Space);
    else if (how == u"Ctrl+Return") QTest::keyClick(s.card, Qt::Key_Return, Qt::ControlModifier);
    else if (how == u"press action") s.actions()->doAction(QAccessibleActionInterface::pressAction());
    else if (how == u"click button") QTest::mouseClick(s.button, Qt::LeftButton, {}, s.button->rect().center());
    else if (how == u"right click") QTest::mouseClick(s.card, Qt::RightButton, {}, s.bare());
    else if (how == u"drag off") {
      QTest::mousePress(s.card, Qt::LeftButton, {}, s.bare());
      QTest::mouseRelease(s.card, Qt::LeftButton, {}, QPoint(s.card->width() + 20, -20));
    } else if (how == u"release only") {
      QTest::mouseRelease(s.card, Qt::LeftButton, {}, s.bare());
    } else QFAIL(qPrintable(how));
    QCOMPARE(s.presses, presses);
    QCOMPARE(s.buttonClicks, buttonClicks);
  }

  // What a reader hears: the role, name, value and state the screen gives; the press action
  // while enabled; the card reached by Tab with a pointing hand, and nothing the audit of a
  // reader's stumbles would report.
  void readAsItsScreenSaysItIs_data() {
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("checked");
    QTest::addColumn<QVariant>("expanded");
    QTest::newRow("card with a figure") << QAccessible::Button << "R$ 1.234,56" << QVariant() << QVariant();
    QTest::newRow("shown calendar") << QAccessible::CheckBox << QString() << QVariant(true) << QVariant();
    QTest::newRow("hidden calendar") << QAccessible::CheckBox << QString() << QVariant(false) << QVariant();
    QTest::newRow("current workspace") << QAccessible::RadioButton << QString() << QVariant(true) << QVariant();
    QTest::newRow("opened category") << QAccessible::Button << QString() << QVariant() << QVariant(true);
    QTest::newRow("closed category") << QAccessible::Button << QString() << QVariant() << QVariant(false);
    QTest::newRow("chosen flow") << QAccessible::ComboBox << "Atendimento" << QVariant() << QVariant();
  }
  void readAsItsScreenSaysItIs() {
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, value);
    QFETCH(QVariant, checked);
    QFETCH(QVariant, expanded);
    Scene s;
    int presses = 0;
    widgets::makeClickable(
        s.card, [&presses] { ++presses; }, role);
    if (!value.isEmpty()) widgets::setAccessibleValue(s.card, value);
    if (checked.isValid()) widgets::setAccessibleChecked(s.card, checked.toBool());
    if (expanded.isValid()) widgets::setAccessibleExpanded(s.card, expanded.toBool());
    QVERIFY(s.show());

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(s.card);
    QVERIFY(iface);
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Conta Caixa"));
    QCOMPARE(iface->text(QAccessible::Value), value);
    if (!value.isEmpty()) {
      QVERIFY(iface->textInterface());
      QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()), value);
    }
    const QAccessible::State state = iface->state();
    QVERIFY(state.focusable);
    QCOMPARE(bool(state.checkable), checked.isValid());
    QCOMPARE(bool(state.checked), checked.toBool());
    QCOMPARE(bool(state.expandable), expanded.isValid());
    QCOMPARE(bool(state.expanded), expanded.isValid() && expanded.toBool());
    QCOMPARE(bool(state.collapsed), expanded.isValid() && !expanded.toBool());
    QVERIFY(s.card->focusPolicy() & Qt::TabFocus);
    QCOMPARE(s.card->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    const QStringList stumbles = a11y_walk::problems(&s.window);
    QVERIFY2(stumbles.isEmpty(), qPrintable(stumbles.join(QStringLiteral("; "))));

    // The state follows the screen, and says so to the reader.
    if (checked.isValid()) {
      widgets::setAccessibleChecked(s.card, !checked.toBool());
      QCOMPARE(bool(iface->state().checked), !checked.toBool());
    }
    if (expanded.isValid()) {
      widgets::setAccessibleExpanded(s.card, !expanded.toBool());
      QCOMPARE(bool(iface->state().expanded), !expanded.toBool());
    }
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(presses, 1);
  }

  // Taken back (a logo only an admin may change), the card is pressed by nothing and is no
  // control: not on the Tab path, no action, no hand. Made clickable again, it works again.
  void takenBackAndGivenAgain() {
    Scene s;
    QVERIFY(s.show());
    widgets::makeUnpressable(s.card);
    QCOMPARE(s.card->focusPolicy(), Qt::NoFocus);
    QVERIFY(s.card->cursor().shape() != Qt::PointingHandCursor);
    QVERIFY(!s.actions() || !s.actions()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QTest::mouseClick(s.card, Qt::LeftButton, {}, s.bare());
    QTest::keyClick(s.card, Qt::Key_Space);
    QCOMPARE(s.presses, 0);
    QVERIFY(a11y_walk::problems(&s.window).isEmpty());

    widgets::makeClickable(s.card, [&s] { s.presses += 10; });
    QVERIFY(s.card->focusPolicy() & Qt::TabFocus);
    QTest::mouseClick(s.card, Qt::LeftButton, {}, s.bare());
    s.actions()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(s.presses, 20);
  }

  // A screen that builds its cards again on the press (a list that re-reads its store) may
  // take the card away while its press runs, by mouse or by key.
  void cardGoneWithItsPress_data() {
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("click") << true;
    QTest::newRow("Space") << false;
  }
  void cardGoneWithItsPress() {
    QFETCH(bool, byMouse);
    Scene s;
    QPointer<QFrame> card(s.card);
    int ran = 0;
    widgets::makeClickable(s.card, [&] {
      ++ran;
      delete card.data();
    });
    QVERIFY(s.show());
    // The press alone for the keys: the release would go to a card no longer there.
    if (byMouse) QTest::mouseClick(s.card, Qt::LeftButton, {}, s.bare());
    else QTest::keyPress(s.card, Qt::Key_Space);
    QCOMPARE(ran, 1);
    QVERIFY(!card);
  }
};

QTEST_MAIN(ClickableCardTest)
#include "clickable_card_test.moc"
