// A segmented choice as a screen reader meets it: a group of radio buttons, one per segment,
// the chosen one checked and said as the group's value; a reader's press of a segment chooses
// it as a click does, and a locked choice takes none.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "widgets/accessibility.h"
#include "widgets/segmented_choice.h"

using namespace brivanta;

// Each data row builds a fresh three-segment choice in a shown window, checks the accessible tree
// reported for it, then performs one accessible action and compares the widget, its signal and the
// tree again. Locked and unlocked rows share this body; the locked flag switches the expected
// results.
class SegmentedChoiceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    widgets::installAccessibility();
    // Switched on by hand, since a test run may have no assistive technology attached to activate
    // it.
    QAccessible::setActive(true);
  }

  void segmentsAreARadioGroup_data() {
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("locked");
    for (const QString& action :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
      // Segment 0 is already chosen at the start, so only 1 and 2 can show a change.
      QTest::addRow("Parcelada by %s", qPrintable(action)) << 1 << action << false;
      QTest::addRow("Fixa Mensal by %s", qPrintable(action)) << 2 << action << false;
    }
    QTest::addRow("locked") << 2 << QAccessibleActionInterface::pressAction() << true;
  }
  void segmentsAreARadioGroup() {
    QFETCH(int, segment);
    QFETCH(QString, action);
    QFETCH(bool, locked);
    const QStringList labels{QStringLiteral("Única"), QStringLiteral("Parcelada"), QStringLiteral("Fixa Mensal")};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* choice = new widgets::SegmentedChoice(labels, &window);
    layout->addWidget(choice);
    choice->setLocked(locked);
    window.show();
    // The rectangle and hit-test checks below need a window that is laid out and on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy chosen(choice, &widgets::SegmentedChoice::chosen);

    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(choice);
    QVERIFY(group);
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Value), QStringLiteral("Única"));
    QCOMPARE(group->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
      QAccessibleInterface* child = group->child(i);
      QVERIFY(child);
      QCOMPARE(child->role(), QAccessible::RadioButton);
      QCOMPARE(child->text(QAccessible::Name), labels.at(i));
      QCOMPARE(child->state().checked, i == 0);
      QCOMPARE(child->state().disabled, locked);
      // Pointers are compared, so parent() must return the very same interface object, not an
      // equivalent one.
      QCOMPARE(child->parent(), group);
      QCOMPARE(group->indexOfChild(child), i);
      QVERIFY(!child->rect().isEmpty());
      QCOMPARE(group->childAt(child->rect().center().x(), child->rect().center().y()), child);
    }

    QAccessibleInterface* target = group->child(segment);
    QVERIFY(target->actionInterface());
    QCOMPARE(target->actionInterface()->actionNames().contains(action), !locked);
    // Called on locked rows too, where the action is not offered, to prove that a direct call
    // changes nothing.
    target->actionInterface()->doAction(action);
    // Asking for segment 2 gives 2 and one signal when unlocked, but 0 and no signal when locked.
    const int expected = locked ? 0 : segment;
    QCOMPARE(choice->current(), expected);
    QCOMPARE(chosen.size(), locked ? 0 : 1);
    if (!locked) QCOMPARE(chosen.first().first().toInt(), segment);
    QCOMPARE(group->text(QAccessible::Value), labels.at(expected));
    for (int i = 0; i < 3; ++i) QCOMPARE(group->child(i)->state().checked, i == expected);
  }
};

QTEST_MAIN(SegmentedChoiceTest)
#include "segmented_choice_test.moc"
