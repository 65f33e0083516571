// The app's accessibility additions: a scroll area asked for a child it had before its scroll
// bar hid, pressable widgets by keyboard and by the accessible press, decorative glyphs.
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "accessibility_walk.h"
#include "widgets/accessibility.h"
#include "widgets/popup_menu.h"

using namespace brivanta;

namespace {

// A widget of the pressable kind the screens have: a row or card drawn by hand.
class Card : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
};

class OwnArea : public QScrollArea {
  Q_OBJECT
 public:
  using QScrollArea::QScrollArea;
};

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    widgets::installAccessibility();
    QAccessible::setActive(true);
  }

  // A reader counts the area's children while its vertical scroll bar shows; the content
  // shrinks, the bar hides, and the reader asks for the last child it counted.
  void scrollAreaChildAskedAfterItsScrollBarHid_data() {
    QTest::addColumn<bool>("subclass");
    QTest::newRow("QScrollArea") << false;
    QTest::newRow("a scroll area of the app's own class") << true;
  }
  void scrollAreaChildAskedAfterItsScrollBarHid() {
    QFETCH(bool, subclass);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QScrollArea* area = subclass ? new OwnArea(&window) : new QScrollArea(&window);
    layout->addWidget(area);
    auto* content = new QWidget;
    content->setMinimumSize(100, 2000);
    area->setWidget(content);
    area->setWidgetResizable(true);
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(area->verticalScrollBar()->isVisible());

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(area);
    QVERIFY(iface);
    QCOMPARE(iface->childCount(), 2);
    QAccessibleInterface* bar = iface->child(1);
    QVERIFY(bar);
    QCOMPARE(iface->indexOfChild(bar), 1);

    content->setMinimumSize(100, 10);
    QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
    QCOMPARE(iface->childCount(), 1);
    QCOMPARE(iface->child(1), nullptr);
    QCOMPARE(iface->child(-1), nullptr);
    QCOMPARE(iface->child(7), nullptr);
    QCOMPARE(iface->indexOfChild(bar), -1);
    QVERIFY(iface->child(0));
    QCOMPARE(iface->child(0)->object(), area->viewport());
    QCOMPARE(iface->indexOfChild(iface->child(0)), 0);
    const QPoint inside = area->viewport()->mapToGlobal(QPoint(5, 5));
    QVERIFY(iface->childAt(inside.x(), inside.y()));
  }

  // Enter, Return, Space and the accessible press each press once; a disabled widget and a
  // key with a modifier do not; the reader sees a named button with the press action.
  void pressableByKeyboardAndAction() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new Card(&window);
    card->setMinimumSize(100, 40);
    card->setAccessibleName(QStringLiteral("Clientes"));
    int presses = 0;
    widgets::makePressable(card, [&presses] { ++presses; });
    layout->addWidget(card);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(card->focusPolicy() & Qt::TabFocus);
    card->setFocus();
    QTRY_VERIFY(card->hasFocus());

    QTest::keyClick(card, Qt::Key_Return);
    QTest::keyClick(card, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(card, Qt::Key_Space);
    QCOMPARE(presses, 3);
    QTest::keyClick(card, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(presses, 3);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Clientes"));
    QVERIFY(iface->state().focusable);
    QVERIFY(iface->actionInterface());
    QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(presses, 4);
    QVERIFY(a11y_walk::problems(&window).isEmpty());

    card->setEnabled(false);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QCOMPARE(presses, 4);
  }

  // An open pop-up menu is a child of the window it opened over, its rows menu items that the
  // arrows focus and the accessible press runs.
  void popupMenuOnTheTree() {
    QWidget window;
    window.resize(400, 300);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(10, 10, 100, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    const int before = root->childCount();

    auto* menu = new widgets::PopupMenu(anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QStringList picked;
    menu->addItem(QStringLiteral("Finalizar"), [&picked] { picked << QStringLiteral("Finalizar"); });
    menu->addSeparator();
    menu->addItem(
        QStringLiteral("Excluir"), [&picked] { picked << QStringLiteral("Excluir"); }, 0, true);
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    QTRY_VERIFY(menu->isVisible());

    QCOMPARE(root->childCount(), before + 1);
    QAccessibleInterface* tree = root->child(before);
    QVERIFY(tree);
    QCOMPARE(tree->object(), menu);
    QCOMPARE(root->indexOfChild(tree), before);
    QCOMPARE(tree->parent(), root);
    QCOMPARE(tree->role(), QAccessible::PopupMenu);
    QCOMPARE(tree->childCount(), 3);
    QCOMPARE(tree->child(0)->role(), QAccessible::MenuItem);
    QCOMPARE(tree->child(0)->text(QAccessible::Name), QStringLiteral("Finalizar"));
    QCOMPARE(tree->child(1)->role(), QAccessible::Separator);
    QCOMPARE(tree->child(2)->text(QAccessible::Name), QStringLiteral("Excluir"));
    QCOMPARE(tree->indexOfChild(tree->child(2)), 2);
    QCOMPARE(tree->child(2)->parent(), tree);
    QCOMPARE(tree->child(9), nullptr);

    // Down twice skips the separator; the row reached is the focused one.
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->currentIndex(), 0);
    QVERIFY(tree->child(0)->state().focused);
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->currentIndex(), 2);
    QVERIFY(tree->child(2)->state().focused);
    QCOMPARE(tree->focusChild(), tree->child(2));
    QAccessibleActionInterface* press = tree->child(0)->actionInterface();
    QVERIFY(press && press->actionNames() == QStringList{QAccessibleActionInterface::pressAction()});
    press->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(picked, QStringList{QStringLiteral("Finalizar")});
    QTRY_COMPARE(root->childCount(), before);
  }

  // A glyph label is not read; the audit finds one that is, and a pointing-hand control
  // without a name or action.
  void decorativeGlyphsAndTheAudit() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* hidden = new QLabel(QString(QChar(0xE184)), &window);
    widgets::hideFromAccessibility(hidden);
    layout->addWidget(hidden);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QAccessible::queryAccessibleInterface(hidden)->state().invisible);
    QVERIFY(QAccessible::queryAccessibleInterface(hidden)->text(QAccessible::Name).isEmpty());
    QVERIFY2(a11y_walk::problems(&window).isEmpty(), qPrintable(a11y_walk::problems(&window).join('\n')));

    // A glyph alone is taken for decoration; beside words it is read, and the audit says so.
    auto* alone = new QLabel(QString(QChar(0xE2CE)), &window);
    layout->addWidget(alone);
    alone->show();
    QVERIFY(QAccessible::queryAccessibleInterface(alone)->state().invisible);
    auto* read = new QLabel(QString(QChar(0xE2CE)) + QStringLiteral(" Salvar"), &window);
    auto* clickable = new Card(&window);
    clickable->setCursor(Qt::PointingHandCursor);
    layout->addWidget(read);
    layout->addWidget(clickable);
    read->show();
    clickable->show();
    const QStringList found = a11y_walk::problems(&window);
    QVERIFY2(found.filter(QStringLiteral("icon glyph as text")).size() == 1, qPrintable(found.join('\n')));
    QVERIFY2(found.filter(QStringLiteral("no name: role")).filter(QStringLiteral("Card")).size() == 1,
             qPrintable(found.join('\n')));
    QVERIFY2(found.filter(QStringLiteral("no action")).filter(QStringLiteral("Card")).size() == 1,
             qPrintable(found.join('\n')));
  }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
