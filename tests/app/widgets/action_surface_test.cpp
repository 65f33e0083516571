// A surface paints its items' buttons itself, so it must give them what button widgets had:
// clicks only on enabled buttons, hover and the pointing cursor, Tab stepping through them in
// reading order and on out, Enter and Space, a focus halo only from the keyboard, buttons
// painted as IconButton paints itself, accessible children that press them, and painting only
// what was asked for.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/action_surface.h"
#include "widgets/app_button.h"

using namespace brivanta;
using namespace brivanta::widgets;
using Spot = ActionSurface::Spot;

Q_DECLARE_METATYPE(Spot)

namespace {

constexpr int kRowHeight = 40;

// Rows of 40 px with their buttons at the right, in order; each press is recorded as "row.action".
class Rows : public ActionSurface {
 public:
  using ActionSurface::ActionSurface;
  QList<int> painted;
  QStringList pressed;

  // Per row, per button: whether it is enabled.
  void setRows(const QList<QList<bool>>& rows) {
    QList<SurfaceItem> items;
    for (int r = 0; r < rows.size(); ++r) {
      SurfaceItem item{
          QString::number(r), QStringLiteral("Linha %1").arg(r), QStringLiteral("Descrição %1").arg(r), {}, {}};
      for (int a = 0; a < rows[r].size(); ++a)
        item.actions.append({QStringLiteral("act%1").arg(a),
                             theme::icons::kDelete,
                             18,
                             QColor(),
                             QStringLiteral("Ação %1").arg(a),
                             rows[r][a],
                             [this, r, a] { pressed << QStringLiteral("%1.%2").arg(r).arg(a); },
                             {}});
      items.append(item);
    }
    setItems(items);
    updateGeometry();
  }
  QSize sizeHint() const override { return QSize(300, itemCount() * kRowHeight); }

 protected:
  void layoutItems(int width) override {
    for (int r = 0; r < itemCount(); ++r) {
      SurfaceItem& item = items()[r];
      item.rect = QRect(0, r * kRowHeight, width, kRowHeight);
      const int n = int(item.actions.size());
      for (int a = 0; a < n; ++a) item.actions[a].rect = QRect(width - (n - a) * 34, r * kRowHeight + 5, 30, 30);
    }
  }
  void paintItem(QPainter&, int index) override { painted << index; }
};

// A themed window: a field, the rows, another field.
struct Page {
  QWidget window;
  QLineEdit* before = new QLineEdit(&window);
  Rows* rows = new Rows(&window);
  QLineEdit* after = new QLineEdit(&window);

  explicit Page(const QList<QList<bool>>& layout) {
    window.setAutoFillBackground(true);
    theme::AppTheme::applyTo(&window, theme::AppTheme::of(false));
    auto* box = new QVBoxLayout(&window);
    box->addWidget(before);
    box->addWidget(rows);
    box->addWidget(after);
    rows->setRows(layout);
    window.resize(320, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window);
    before->setFocus(Qt::OtherFocusReason);
  }
  QPoint at(Spot spot) const { return rows->actionRect(spot).center(); }
  // The pixels of a part of the window, over its background.
  QImage look(const QWidget* w, const QRect& r) {
    return window.grab(QRect(w->mapTo(&window, r.topLeft()), r.size())).toImage();
  }
  QImage look(Spot spot) { return look(rows, rows->actionRect(spot)); }
};

}  // namespace

class ActionSurfaceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(!theme::registerApplicationFonts(QDir(QStringLiteral(BRIVANTA_SOURCE_DIR)).filePath("assets")).isEmpty());
  }

  // Only a press and release on the same enabled button presses it.
  void clicks_data() {
    QTest::addColumn<Spot>("press");
    QTest::addColumn<Spot>("release");
    QTest::addColumn<QStringList>("pressed");
    QTest::newRow("enabled") << Spot{0, 1} << Spot{0, 1} << QStringList{"0.1"};
    QTest::newRow("second row") << Spot{1, 1} << Spot{1, 1} << QStringList{"1.1"};
    QTest::newRow("disabled") << Spot{1, 0} << Spot{1, 0} << QStringList{};
    QTest::newRow("released on another") << Spot{0, 0} << Spot{0, 1} << QStringList{};
  }
  void clicks() {
    QFETCH(Spot, press);
    QFETCH(Spot, release);
    Page page({{true, true}, {false, true}});
    QTest::mousePress(page.rows, Qt::LeftButton, {}, page.at(press));
    QTest::mouseRelease(page.rows, Qt::LeftButton, {}, page.at(release));
    QTEST(page.rows->pressed, "pressed");
    // Between the buttons nothing happens.
    QTest::mouseClick(page.rows, Qt::LeftButton, {}, QPoint(10, 10));
    QTEST(page.rows->pressed, "pressed");
  }

  // Hovering a button lights it and shows the pointing hand; a disabled one keeps the arrow.
  void hover() {
    Page page({{true, false}});
    const Spot enabled{0, 0}, disabled{0, 1};
    const QImage rest = page.look(enabled);
    QTest::mouseMove(page.rows, page.at(enabled));
    QTRY_VERIFY(page.rows->hoveredAction() == enabled);
    QCOMPARE(page.rows->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(page.look(enabled) != rest);
    QTest::mouseMove(page.rows, page.at(disabled));
    QTRY_VERIFY(page.rows->hoveredAction() == disabled);
    QCOMPARE(page.rows->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(page.rows, QPoint(5, 5));
    QTRY_VERIFY(!page.rows->hoveredAction().valid());
    QCOMPARE(page.look(enabled), rest);
  }

  // A button looks like an IconButton with the same glyph, at rest and hovered.
  void paintsLikeIconButton() {
    Page page(QList<QList<bool>>{{true}});
    auto* button = new IconButton(theme::icons::kDelete, &page.window, 18);
    // Over the empty part of the rows.
    button->move(20, page.rows->geometry().bottom() - 40);
    button->show();
    QCOMPARE(page.look({0, 0}), page.look(button, button->rect()));
    QTest::mouseMove(page.rows, page.at({0, 0}));
    QTRY_VERIFY(page.rows->hoveredAction().valid());
    const QPointF inside = button->rect().center();
    QEnterEvent enter(inside, inside, button->mapToGlobal(inside));
    QApplication::sendEvent(button, &enter);
    QCOMPARE(page.look({0, 0}), page.look(button, button->rect()));
  }

  // Tab enters at the first enabled button, steps through the enabled ones in reading order and
  // leaves for the next widget; Shift+Tab comes back in at the last. Enter and Space press.
  void keyboard() {
    Page page({{true, false, true}, {true}});
    Rows* rows = page.rows;
    QTest::keyClick(page.before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), rows);
    for (const Spot spot : {Spot{0, 0}, Spot{0, 2}, Spot{1, 0}}) {
      QVERIFY(rows->focusedAction() == spot);
      if (spot != Spot{1, 0}) QTest::keyClick(rows, Qt::Key_Tab);
    }
    QTest::keyClick(rows, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), page.after);
    QTest::keyClick(page.after, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), rows);
    QVERIFY(rows->focusedAction() == (Spot{1, 0}));
    QTest::keyClick(rows, Qt::Key_Backtab);
    QVERIFY(rows->focusedAction() == (Spot{0, 2}));
    QTest::keyClick(rows, Qt::Key_Return);
    QTest::keyClick(rows, Qt::Key_Space);
    QCOMPARE(rows->pressed, (QStringList{"0.2", "0.2"}));
    // Up and Down keep the column where the row has that button.
    QTest::keyClick(rows, Qt::Key_Backtab);
    QTest::keyClick(rows, Qt::Key_Down);
    QVERIFY(rows->focusedAction() == (Spot{1, 0}));
    QTest::keyClick(rows, Qt::Key_Up);
    QVERIFY(rows->focusedAction() == (Spot{0, 0}));
    QTest::keyClick(rows, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), page.before);
  }

  // The focus halo shows when the keyboard brought the focus, not when code set it.
  void focusHaloFromKeyboardOnly() {
    Page page(QList<QList<bool>>{{true}});
    const QImage rest = page.look({0, 0});
    page.rows->setFocus(Qt::OtherFocusReason);
    QVERIFY(page.rows->hasFocus());
    QCOMPARE(page.look({0, 0}), rest);
    page.before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(page.before, Qt::Key_Tab);
    QVERIFY(page.rows->hasFocus());
    QVERIFY(page.look({0, 0}) != rest);
    QTest::keyClick(page.rows, Qt::Key_Tab);
    QVERIFY(!page.rows->hasFocus());
    QCOMPARE(page.look({0, 0}), rest);
  }

  // Rows without buttons take no focus: Tab passes them by.
  void withoutButtonsTakesNoFocus() {
    Page page(QList<QList<bool>>{{}, {false}});
    QCOMPARE(page.rows->focusPolicy(), Qt::NoFocus);
    QTest::keyClick(page.before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), page.after);
    // Buttons arriving make it reachable.
    page.rows->setRows({{true}});
    QCOMPARE(page.rows->focusPolicy(), Qt::TabFocus);
  }

  // An accessible child per row, named and described, with a button child per action named by
  // its tooltip, disabled where it is, whose Press action presses it.
  void accessibleChildren() {
    Page page({{true, true}, {false}});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page.rows);
    QVERIFY(list);
    QCOMPARE(list->childCount(), 2);
    QAccessibleInterface* row = list->child(1);
    QVERIFY(row && row->isValid());
    QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Linha 1"));
    QCOMPARE(row->text(QAccessible::Description), QStringLiteral("Descrição 1"));
    QCOMPARE(row->parent(), list);
    QCOMPARE(list->indexOfChild(row), 1);
    QCOMPARE(row->rect().size(), QSize(page.rows->width(), kRowHeight));
    QCOMPARE(row->childCount(), 1);
    QAccessibleInterface* off = row->child(0);
    QCOMPARE(off->role(), QAccessible::Button);
    QCOMPARE(off->text(QAccessible::Name), QStringLiteral("Ação 0"));
    QVERIFY(off->state().disabled);
    off->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(page.rows->pressed.isEmpty());

    QAccessibleInterface* on = list->child(0)->child(1);
    QCOMPARE(on->parent()->indexOfChild(on), 1);
    QVERIFY(!on->state().disabled);
    QVERIFY(on->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    on->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(page.rows->pressed, QStringList{"0.1"});
    const QPoint centre = on->rect().center();
    QCOMPARE(list->childAt(centre.x(), centre.y()), list->child(0));
    QCOMPARE(list->child(0)->childAt(centre.x(), centre.y()), on);

    // New rows: the children follow.
    page.rows->setRows({{true}});
    QCOMPARE(list->childCount(), 1);
    QCOMPARE(list->child(0)->childCount(), 1);
  }

  // A partial repaint paints the rows it touches and no other.
  void paintsOnlyDirtyRows() {
    Page page({{true}, {true}, {true}, {true}});
    page.rows->painted.clear();
    page.rows->repaint(page.rows->item(2).rect);
    QCOMPARE(page.rows->painted, QList<int>{2});
  }
};

QTEST_MAIN(ActionSurfaceTest)
#include "action_surface_test.moc"
