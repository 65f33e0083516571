// The document rows of the add-step dialog as a keyboard or screen-reader user meets them: a
// row is taken by Return, Space and a reader's press as by a click; a document already in the
// workflow is taken by none.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QListWidget>
#include <QTest>

#include <QCoroTask>

#include <optional>

#include "screens/workflows/field_mapping_dialog.h"
#include "shell_test_support.h"
#include "widgets/accessibility.h"
#include "widgets/dialog_host.h"

using namespace brivanta;

namespace {

// Builds an entity row with just an id and a name; other fields keep their defaults.
CustomEntityRow type(qint64 id, const QString& name) {
  CustomEntityRow t;
  t.id = id;
  t.name = name;
  return t;
}

}  // namespace

class AddStepDialogUiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    shelltest::loadFonts();
    widgets::installAccessibility();
    // Turned on by hand, since no screen reader need be running to switch accessibility on during
    // the test.
    QAccessible::setActive(true);
  }

  void documentRowsActByKeyAndAccessibleAction_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    // Row 1 is "Contrato" with id 20, which is free; row 0 is "Orçamento" with id 10, which is in
    // the used set.
    QTest::addColumn<qint64>("expected");  // 0: nothing taken, the dialog stays
    for (const char* how : {"click", "Return", "Space", "press action"})
      QTest::addRow("%s on a free document", how) << QString::fromLatin1(how) << 1 << qint64(20);
    // The keys cannot make a disabled row current.
    for (const char* how : {"click", "press action"})
      QTest::addRow("%s on a document already added", how) << QString::fromLatin1(how) << 0 << qint64(0);
  }
  void documentRowsActByKeyAndAccessibleAction() {
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(qint64, expected);
    QWidget root;
    root.resize(900, 700);
    widgets::markOverlayHost(&root);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    // The outer optional tells whether the dialog has finished, the inner one whether it returned
    // a row. A plain optional could not tell a cancelled dialog from one still open.
    std::optional<std::optional<CustomEntityRow>> result;
    const QList<CustomEntityRow> types{type(10, QStringLiteral("Orçamento")), type(20, QStringLiteral("Contrato"))};
    const QSet<qint64> used{10};
    // The coroutine reads its captures through this closure after it resumes, so the closure stays
    // a named local that outlives the task.
    auto open = [&]() -> QCoro::Task<> { result = co_await workflows::showAddStepDialog(&root, types, used); };
    QCoro::Task<> task = open();
    QListWidget* list = nullptr;
    const QString listName = QStringLiteral("documentTypes");
    // The list is looked up again on each retry, because the dialog may appear after the event
    // loop has run.
    QTRY_VERIFY((list = root.findChild<QListWidget*>(listName)) && list->isVisible());
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(list)->child(row);
    QVERIFY(item);
    QCOMPARE(item->role(), QAccessible::ListItem);
    QVERIFY(
        item->text(QAccessible::Name).startsWith(row == 0 ? QStringLiteral("Orçamento") : QStringLiteral("Contrato")));
    // A used document is still listed, but its accessible state must say disabled.
    QCOMPARE(item->state().disabled, row == 0);
    if (how == QLatin1String("press action")) {
      QVERIFY(item->actionInterface());
      item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else if (how == QLatin1String("click")) {
      // Item views receive mouse events on their viewport, and visualRect is in viewport
      // coordinates.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    } else {
      list->setFocus();
      // Keys act on the current row, so focus and the current index are set before the key is
      // sent.
      list->setCurrentIndex(list->model()->index(row, 0));
      QTest::keyClick(list, how == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    }
    if (expected == 0) {
      // Nothing taken: the dialog stays until it is closed.
      QVERIFY(!result.has_value());
      QVERIFY(list->isVisible());
      // Escape ends the dialog with the outer optional set and the inner one empty, which proves
      // that the earlier press took nothing.
      QTest::keyClick(list, Qt::Key_Escape);
      QTRY_VERIFY(result.has_value());
      QVERIFY(!result->has_value());
    } else {
      QTRY_VERIFY(result.has_value());
      QVERIFY(result->has_value());
      QCOMPARE((*result)->id, expected);
    }
  }
};

// Widgets, focus and key events need an application object, which this main creates.
QTEST_MAIN(AddStepDialogUiTest)
#include "add_step_dialog_ui_test.moc"
