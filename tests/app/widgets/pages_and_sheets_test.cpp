// The page stack's results and the bottom sheet's extent, drag and dismissal.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "widgets/bottom_sheet.h"
#include "widgets/navigator.h"
#include "widgets/page_stack.h"
#include "test_main.h"

using namespace brivanta::widgets;

namespace {

// A page that counts how often it is painted.
class CountingPage : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// A pixel above the pages that paints only itself: once it has painted after an update, the
// window's paint pass has run and every repaint pending before it with it.
class PaintPass : public CountingPage {
 public:
  explicit PaintPass(QWidget* window) : CountingPage() {
    setParent(window);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(0, 0, 1, 1);
    raise();
    show();
  }
  [[nodiscard]] bool run() {
    const int before = paints;
    update();
    return QTest::qWaitFor([&] { return paints > before; });
  }
};

}  // namespace

class PagesAndSheetsTest : public QObject {
  Q_OBJECT

 private slots:
  void pageClosesWithItsResultOnce() {
    QWidget window;
    auto* navigator = new Navigator(&window);
    auto* root = new QWidget;
    navigator->push(root);
    auto* page = new QWidget;
    PageRoute* route = PageStack::push(root, page);
    QVERIFY(route);
    QSignalSpy closed(route, &PageRoute::closed);
    QVERIFY(PageStack::canClose(page));
    QVERIFY(!PageStack::canClose(root));
    QVERIFY(!PageStack::close(root, true));  // the root page never closes
    QVERIFY(PageStack::close(page, true));
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.first().first(), QVariant(true));
    QCOMPARE(navigator->top(), root);
    QVERIFY(!PageStack::close(page, false));
    QCOMPARE(closed.size(), 1);
  }

  void pageGoneWithoutResult() {
    QWidget window;
    auto* navigator = new Navigator(&window);
    navigator->push(new QWidget);
    auto* page = new QWidget;
    PageRoute* route = PageStack::push(navigator->top(), page);
    auto* above = new QWidget;
    PageStack::push(page, above);
    QSignalSpy closed(route, &PageRoute::closed);
    QVERIFY(!PageStack::close(page, true));  // not the top page
    navigator->replaceAll(new QWidget);
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!closed.first().first().isValid());
  }

  // The page left behind is deleted later; its deletion must not paint the page that took its
  // place a second time.
  void leavingAPagePaintsTheNextOnce() {
    QWidget window;
    window.resize(400, 300);
    auto* navigator = new Navigator(&window);
    navigator->resize(window.size());
    navigator->push(new QLabel(QStringLiteral("primeira")));
    PaintPass pass(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* next = new CountingPage;
    navigator->replaceAll(next);
    QTRY_COMPARE(next->paints, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(pass.run());
    QCOMPARE(next->paints, 1);

    auto* above = new QLabel(QStringLiteral("acima"));
    navigator->push(above);
    QTRY_VERIFY(above->isVisible());
    QVERIFY(pass.run());
    const int before = next->paints;
    QVERIFY(navigator->pop());
    QTRY_COMPARE(next->paints, before + 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(pass.run());
    QCOMPARE(next->paints, before + 1);
  }

  void pushOutsideAStack() {
    QWidget loose;
    auto* page = new QWidget;
    QVERIFY(!PageStack::push(&loose, page));
    QVERIFY(!PageStack::canClose(page));
    delete page;
  }

  void sheetExtentAndDrag() {
    QWidget window;
    window.resize(800, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* content = new QLabel("conteúdo");
    BottomSheet* sheet = BottomSheet::open(&window, content, {0.35, 0.9, 0.55, false});
    QVERIFY(sheet);
    QCOMPARE(BottomSheet::current(&window), sheet);
    QCOMPARE(sheet->fraction(), 0.55);
    QCOMPARE(sheet->panel()->height(), 550);
    QCOMPARE(sheet->panel()->geometry().bottom(), 999);

    // Dragging the handle follows the pointer and stops at the extent's ends.
    QWidget* handle = sheet->panel()->childAt(sheet->panel()->width() / 2, 5);
    QVERIFY(handle);
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(0, 100));
    QCOMPARE(sheet->fraction(), 0.65);
    QTest::mouseMove(handle, grip - QPoint(0, 900));
    QCOMPARE(sheet->fraction(), 0.9);
    QTest::mouseMove(handle, grip + QPoint(0, 900));
    QCOMPARE(sheet->fraction(), 0.35);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 900));

    QSignalSpy closed(sheet, &BottomSheet::closed);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QCOMPARE(closed.size(), 1);
    QVERIFY(!BottomSheet::current(&window));
  }

  void sheetFitsItsContentAndClosesOnTheScrim() {
    QWidget window;
    window.resize(800, 1000);
    window.show();
    auto* content = new QWidget;
    content->setMinimumHeight(176);
    BottomSheet* sheet = BottomSheet::open(&window, content, {0.2, 0.9, 0.5, true});
    QCOMPARE(sheet->panel()->height(), 200);  // the content and the 24-pixel handle
    QSignalSpy closed(sheet, &BottomSheet::closed);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 200));
    QCOMPARE(closed.size(), 1);
  }
};

BRIVANTA_TEST_MAIN(PagesAndSheetsTest)
#include "pages_and_sheets_test.moc"
