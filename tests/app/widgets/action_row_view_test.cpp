// A row view paints its rows' buttons itself, so it must give them what button widgets had:
// clicks only on enabled buttons, hover and the pointing cursor, buttons painted as IconButton
// paints itself, no focus stop without buttons, and actions run from the keyboard on the row.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>

#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/action_row_view.h"
#include "widgets/app_button.h"

using namespace brivanta;
using namespace brivanta::widgets;

namespace {

constexpr int kRowHeight = 40;

// Rows of 40 px with their buttons at the right, in order; each press is recorded as "row.action".
class Rows : public ActionRowView {
 public:
  QStringList pressed;
  QList<QList<bool>> enabled;  // per row, per button

  explicit Rows(QWidget* parent) : ActionRowView(parent) {
    setItemDelegate(new Delegate(this));
    connect(this, &ActionRowView::actionTriggered, this,
            [this](int row, const QString& name) { pressed << QStringLiteral("%1.%2").arg(row).arg(name.back()); });
  }
  void setLayout(const QList<QList<bool>>& rows) {
    enabled = rows;
    QList<RowTextModel::Row> texts;
    for (int r = 0; r < rows.size(); ++r)
      texts.append({QString::number(r), QStringLiteral("Linha %1").arg(r), QStringLiteral("Descrição %1").arg(r)});
    QList<std::pair<RowAction, QKeySequence>> kinds;
    int most = 0;
    for (const auto& row : rows) most = std::max(most, int(row.size()));
    for (int a = 0; a < most; ++a) kinds.append({action(a, true), QKeySequence(Qt::Key_F1 + a)});
    setRows(texts, kinds);
    updateGeometry();
  }
  QList<RowAction> rowActions(int row) const override {
    QList<RowAction> actions;
    for (int a = 0; a < enabled.value(row).size(); ++a) actions.append(action(a, enabled[row][a]));
    return actions;
  }
  QList<QRect> actionRects(int row, const QRect& itemRect) const override {
    QList<QRect> rects;
    const int n = int(enabled.value(row).size());
    for (int a = 0; a < n; ++a) rects.append(QRect(viewport()->width() - (n - a) * 34, itemRect.top() + 5, 30, 30));
    return rects;
  }
  QSize sizeHint() const override { return QSize(300, rowCount() * kRowHeight); }

 private:
  static RowAction action(int a, bool on) {
    return {QStringLiteral("act%1").arg(a), QStringLiteral("Ação %1").arg(a), theme::icons::kDelete, 18, QColor(), on};
  }
  class Delegate : public QStyledItemDelegate {
   public:
    explicit Delegate(Rows* rows) : QStyledItemDelegate(rows), m_rows(rows) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(0, kRowHeight); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
      m_rows->paintActions(*painter, index.row(), option.rect);
    }

   private:
    Rows* m_rows;
  };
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
    rows->setLayout(layout);
    window.resize(320, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window)) QTest::qFail("the window never became active", __FILE__, __LINE__);
    before->setFocus(Qt::OtherFocusReason);
  }
  QPoint at(int row, int a) const { return rows->actionRect(row, QStringLiteral("act%1").arg(a)).center(); }
  // The pixels of a part of the window, over its background.
  QImage look(const QWidget* w, const QRect& r) {
    return window.grab(QRect(w->mapTo(&window, r.topLeft()), r.size())).toImage();
  }
  QImage look(int row, int a) { return look(rows->viewport(), rows->actionRect(row, QStringLiteral("act%1").arg(a))); }
};

}  // namespace

class ActionRowViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(!theme::registerApplicationFonts(QDir(QStringLiteral(BRIVANTA_SOURCE_DIR)).filePath("assets")).isEmpty());
  }

  // Only a press and release on the same enabled button presses it.
  void clicks_data() {
    QTest::addColumn<QPoint>("press");  // row, button
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QStringList>("pressed");
    QTest::newRow("enabled") << QPoint(0, 1) << QPoint(0, 1) << QStringList{"0.1"};
    QTest::newRow("second row") << QPoint(1, 1) << QPoint(1, 1) << QStringList{"1.1"};
    QTest::newRow("disabled") << QPoint(1, 0) << QPoint(1, 0) << QStringList{};
    QTest::newRow("released on another") << QPoint(0, 0) << QPoint(0, 1) << QStringList{};
  }
  void clicks() {
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    Page page({{true, true}, {false, true}});
    QWidget* viewport = page.rows->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, page.at(press.x(), press.y()));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, page.at(release.x(), release.y()));
    QTEST(page.rows->pressed, "pressed");
    // Beside the buttons nothing happens.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(10, 10));
    QTEST(page.rows->pressed, "pressed");
  }

  // Hovering a button lights it and shows the pointing hand; a disabled one keeps the arrow.
  void hover() {
    Page page({{true, false}});
    QWidget* viewport = page.rows->viewport();
    const QImage rest = page.look(0, 0);
    QTest::mouseMove(viewport, page.at(0, 0));
    QTRY_COMPARE(viewport->cursor().shape(), Qt::PointingHandCursor);
    QTRY_VERIFY(page.look(0, 0) != rest);
    QTest::mouseMove(viewport, page.at(0, 1));
    QTRY_COMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
    QTRY_COMPARE(page.look(0, 0), rest);
  }

  // A button looks like an IconButton with the same glyph, at rest and hovered.
  void paintsLikeIconButton() {
    Page page(QList<QList<bool>>{{true}});
    auto* button = new IconButton(theme::icons::kDelete, &page.window, 18);
    // Over the empty part of the rows.
    button->move(20, page.rows->geometry().bottom() - 40);
    button->show();
    QCOMPARE(page.look(0, 0), page.look(button, button->rect()));
    // From beside the button: a move to where the pointer already is (as the last test left it)
    // delivers nothing.
    QTest::mouseMove(page.rows->viewport(), QPoint(5, 5));
    QTest::mouseMove(page.rows->viewport(), page.at(0, 0));
    QTRY_COMPARE(page.rows->viewport()->cursor().shape(), Qt::PointingHandCursor);
    const QPointF inside = button->rect().center();
    QEnterEvent enter(inside, inside, button->mapToGlobal(inside));
    QApplication::sendEvent(button, &enter);
    QTRY_COMPARE(page.look(0, 0), page.look(button, button->rect()));
  }

  // Tab stops once at the list, on its first row; the arrows move the row; each action's key runs
  // it on that row where it is enabled; Tab leaves for the next widget. The rows and the actions
  // are read by name.
  void keyboardAndNames() {
    Page page({{true, false}, {true, true}});
    Rows* rows = page.rows;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows);
    QCOMPARE(list->childCount(), 2);
    QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("Linha 1"));
    QCOMPARE(list->child(1)->text(QAccessible::Description), QStringLiteral("Descrição 1"));
    QCOMPARE(rows->rowAction("act1")->text(), QStringLiteral("Ação 1"));
    QCOMPARE(rows->contextMenuPolicy(), Qt::ActionsContextMenu);

    // The keyboard's row is outlined once Tab brings the keyboard there, not before.
    const auto firstRow = [&] { return page.look(rows->viewport(), rows->visualRect(rows->rowModel()->index(0))); };
    const QImage unfocused = firstRow();
    QTest::keyClick(page.before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), rows);
    QCOMPARE(rows->currentIndex().row(), 0);
    QTRY_VERIFY(firstRow() != unfocused);
    QVERIFY(!rows->rowAction("act1")->isEnabled());
    QTest::keyClick(rows, Qt::Key_F2);  // disabled on the first row
    QTest::keyClick(rows, Qt::Key_F1);
    QTest::keyClick(rows, Qt::Key_Down);
    QVERIFY(rows->rowAction("act1")->isEnabled());
    QTest::keyClick(rows, Qt::Key_F2);
    QCOMPARE(rows->pressed, (QStringList{"0.0", "1.1"}));
    QTest::keyClick(rows, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), page.after);
  }

  // Rows without buttons take no focus: Tab passes them by; buttons arriving make it reachable.
  void withoutButtonsTakesNoFocus() {
    Page page(QList<QList<bool>>{{}, {}});
    QCOMPARE(page.rows->focusPolicy(), Qt::NoFocus);
    QTest::keyClick(page.before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), page.after);
    page.rows->setLayout({{true}});
    QCOMPARE(page.rows->focusPolicy(), Qt::TabFocus);
  }
};

QTEST_MAIN(ActionRowViewTest)
#include "action_row_view_test.moc"
