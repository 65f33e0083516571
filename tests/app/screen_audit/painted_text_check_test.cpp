// The audit's reading of text a widget paints itself: each run found where it is drawn, read on
// the rendered pixels against the contrast its size needs, and a run that another widget covers
// left to that widget.
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "audit_checks.h"

namespace {

// Paints one line of text in `ink` on `fill`, as a badge or a tile does.
class PaintedBadge : public QWidget {
 public:
  PaintedBadge(QColor fill, QColor ink, int pixelSize, QWidget* parent)
      : QWidget(parent), m_fill(fill), m_ink(ink), m_pixelSize(pixelSize) {
    setFixedSize(220, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), m_fill);
    // A frame in a strong colour, as a tile's outline: it must not stand in for the text.
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont f = font();
    f.setPixelSize(m_pixelSize);
    p.setFont(f);
    p.setPen(m_ink);
    p.drawText(QRect(12, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Em andamento"));
  }

 private:
  QColor m_fill, m_ink;
  int m_pixelSize;
};

QStringList audited(QWidget& window) {
  QStringList findings;
  const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  audit::Context c{&window, image, &window, {}, window.rect(), &findings, QStringLiteral("fixture")};
  audit::run(c, {});
  return findings;
}

}  // namespace

class PaintedTextCheckTest : public QObject {
  Q_OBJECT

 private slots:
  void paintedTextIsRead_data() {
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("found");
    // The support badge as it was: the warning yellow on its own pale tint.
    QTest::newRow("yellow on its tint") << QColor(0xFF, 0xF9, 0xEA) << QColor(0xFF, 0xD8, 0x73) << 11 << true;
    QTest::newRow("its deep tone on the tint") << QColor(0xFF, 0xF7, 0xE2) << QColor(0x5C, 0x37, 0x00) << 11 << false;
    // Light text on a tile left white in the dark theme.
    QTest::newRow("light text on white") << QColor(Qt::white) << QColor(0xF8, 0xF8, 0xF6) << 12 << true;
    QTest::newRow("grey at 4.1:1, small") << QColor(Qt::white) << QColor(0x79, 0x7E, 0x86) << 12 << true;
    // Large text reads at 3:1.
    QTest::newRow("grey at 4.1:1, large") << QColor(Qt::white) << QColor(0x79, 0x7E, 0x86) << 26 << false;
    QTest::newRow("dark theme text") << QColor(0x25, 0x28, 0x2D) << QColor(0xF8, 0xF8, 0xF6) << 12 << false;
  }
  void paintedTextIsRead() {
    QFETCH(QColor, fill);
    QFETCH(QColor, ink);
    QFETCH(int, pixelSize);
    QFETCH(bool, found);
    QWidget window;
    window.resize(260, 80);
    auto* badge = new PaintedBadge(fill, ink, pixelSize, &window);
    badge->move(20, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QList<audit::PaintedRun> runs = audit::paintedRuns(badge);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().text, QStringLiteral("Em andamento"));
    // The run lies where it was drawn: inside the badge, left of its middle, as tall as its line.
    QVERIFY(QRectF(badge->rect()).contains(runs.first().rect));
    QVERIFY(runs.first().rect.left() >= 11 && runs.first().rect.left() <= 13);
    QVERIFY(runs.first().rect.height() >= pixelSize);

    const QStringList findings = audited(window);
    QCOMPARE(findings.filter(QStringLiteral("painted text \"Em andamento\"")).size(), found ? 1 : 0);
  }

  // Covered by another widget, the run is that widget's to be read, not this one's.
  void coveredRunIsLeftToWhatCoversIt() {
    QWidget window;
    window.resize(260, 80);
    auto* badge = new PaintedBadge(QColor(Qt::white), QColor(0xF8, 0xF8, 0xF6), 12, &window);
    badge->move(20, 20);
    auto* cover = new QWidget(&window);
    cover->setAutoFillBackground(true);
    cover->setGeometry(20, 20, 220, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(audited(window).filter(QStringLiteral("painted text")).isEmpty());
  }

  // A line cut by the edge of the view that shows it (a list scrolled part way, a sheet's last
  // row at the window's edge) shows a sliver of its glyphs: it is read once scrolled in. The same
  // line shown whole is read, and fails.
  void runCutByItsViewIsLeftUntilShown_data() {
    QTest::addColumn<int>("viewHeight");
    QTest::addColumn<bool>("found");
    QTest::newRow("shown whole") << 40 << true;
    QTest::newRow("cut through its glyphs") << 24 << false;
  }
  void runCutByItsViewIsLeftUntilShown() {
    QFETCH(int, viewHeight);
    QFETCH(bool, found);
    QWidget window;
    window.resize(260, 80);
    auto* view = new QWidget(&window);
    view->setGeometry(20, 20, 220, viewHeight);
    new PaintedBadge(QColor(Qt::white), QColor(0xF8, 0xF8, 0xF6), 12, view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(audited(window).filter(QStringLiteral("painted text \"Em andamento\"")).size(), found ? 1 : 0);
  }
};

QTEST_MAIN(PaintedTextCheckTest)
#include "painted_text_check_test.moc"
