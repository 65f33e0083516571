// The wrapping layout of chips, palette tiles and colour discs: where items land, how tall it
// asks to be, and what it does with hidden and over-wide items.
#include <QtTest>

#include <QWidget>

#include "widgets/flow_layout.h"
#include "test_main.h"

using brivanta::widgets::FlowLayout;

namespace {

// A chip with a long name: it would like more room than a line has.
class WideItem : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return QSize(300, 20); }
};

}  // namespace

class FlowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void wrapsAtTheLineEnd_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QPoint>>("positions");
    QTest::addColumn<int>("height");
    // Three 50 x 20 items, 8 between items and 6 between lines.
    QTest::newRow("all on one line") << 166 << QList<QPoint>{{0, 0}, {58, 0}, {116, 0}} << 20;
    QTest::newRow("one pixel short") << 165 << QList<QPoint>{{0, 0}, {58, 0}, {0, 26}} << 46;
    QTest::newRow("exactly two") << 108 << QList<QPoint>{{0, 0}, {58, 0}, {0, 26}} << 46;
    QTest::newRow("one a line") << 107 << QList<QPoint>{{0, 0}, {0, 26}, {0, 52}} << 72;
  }
  void wrapsAtTheLineEnd() {
    QFETCH(int, width);
    QFETCH(QList<QPoint>, positions);
    QFETCH(int, height);
    QWidget host;
    auto* flow = new FlowLayout(&host, 8, 6);
    QList<QWidget*> items;
    for (int i = 0; i < 3; ++i) {
      auto* item = new QWidget(&host);
      item->setFixedSize(50, 20);
      flow->addWidget(item);
      items << item;
    }
    QCOMPARE(flow->heightForWidth(width), height);
    flow->setGeometry(QRect(0, 0, width, height));
    for (int i = 0; i < 3; ++i) QCOMPARE(items.at(i)->geometry(), QRect(positions.at(i), QSize(50, 20)));
  }

  void skipsHiddenItemsAndNarrowsOverWideOnes() {
    QWidget host;
    auto* flow = new FlowLayout(&host, 8, 6);
    flow->setContentsMargins(4, 4, 4, 4);
    auto* first = new QWidget(&host);
    first->setFixedSize(50, 20);
    auto* hidden = new QWidget(&host);
    hidden->setFixedSize(50, 20);
    hidden->hide();
    auto* wide = new WideItem(&host);
    flow->addWidget(first);
    flow->addWidget(hidden);
    flow->addWidget(wide);
    // A hidden item takes no room; an item wider than the line gets a line of its own, no wider
    // than the line, instead of spilling past the edge.
    QCOMPARE(flow->heightForWidth(100), 4 + 20 + 6 + 20 + 4);
    flow->setGeometry(QRect(0, 0, 100, 54));
    QCOMPARE(first->geometry(), QRect(4, 4, 50, 20));
    QCOMPARE(wide->geometry(), QRect(4, 30, 92, 20));
  }
};

BRIVANTA_TEST_MAIN(FlowLayoutTest)
#include "flow_layout_test.moc"
