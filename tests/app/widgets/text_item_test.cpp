// Drawn text items take the place of single-line labels in a layout: the same rows built once
// from QLabels and once from items must come out with the same geometry, or a list drawn by
// its rows would not look like the one it replaces.
#include <QtTest>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "widgets/text_item.h"
#include "test_main.h"

using brivanta::widgets::TextItem;

namespace {

struct Line {
  QString text;
  int pixelSize = 12;
  bool ignoredWidth = false;
  QSize fixed{};  // invalid: measured
  Qt::Alignment alignment{};
};

QFont fontOf(const Line& line) {
  QFont font;
  font.setPixelSize(line.pixelSize);
  return font;
}

// A 40 px avatar aligned to the top, then the lines in a column that takes the rest.
struct Row {
  QWidget host;
  QVBoxLayout* column;
  explicit Row(int width) {
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(8, 8, 8, 8);
    auto* avatar = new QWidget(&host);
    avatar->setFixedSize(40, 40);
    row->addWidget(avatar, 0, Qt::AlignTop);
    column = new QVBoxLayout;
    column->setSpacing(2);
    row->addLayout(column, 1);
    host.resize(width, 10);
  }
  // Lays the row out at its width and the height it asks for.
  void layOut() {
    host.layout()->activate();
    host.layout()->setGeometry(QRect(0, 0, host.width(), host.layout()->sizeHint().height()));
  }
};

}  // namespace

Q_DECLARE_METATYPE(QList<Line>)

class TextItemTest : public QObject {
  Q_OBJECT

 private slots:
  void laysOutLikeLabels_data() {
    QTest::addColumn<QList<Line>>("lines");
    QTest::addColumn<int>("width");
    const Line title{QStringLiteral("Cabeçalho principal da empresa"), 14};
    const Line detail{QStringLiteral("11.222.333/0001-81"), 11};
    QTest::newRow("two lines, room to spare") << QList<Line>{title, detail} << 400;
    QTest::newRow("two lines, too narrow") << QList<Line>{title, detail} << 120;
    Line ignored = title;
    ignored.ignoredWidth = true;
    Line empty{QString(), 11, true};
    QTest::newRow("width ignored, an empty line") << QList<Line>{ignored, empty} << 120;
    Line chip{QStringLiteral("R$"), 12, false, QSize(32, 32)};
    QTest::newRow("fixed size") << QList<Line>{chip, detail} << 300;
    Line left = detail;
    left.alignment = Qt::AlignLeft;
    Line centred{QStringLiteral("PADRÃO"), 10, false, QSize(), Qt::AlignHCenter | Qt::AlignBottom};
    QTest::newRow("aligned in its slot") << QList<Line>{left, centred, title} << 300;
  }
  void laysOutLikeLabels() {
    QFETCH(QList<Line>, lines);
    QFETCH(int, width);
    Row labels(width), items(width);
    QList<QLabel*> built;
    QList<TextItem*> drawn;
    for (const Line& line : lines) {
      auto* label = new QLabel(line.text, &labels.host);
      label->setFont(fontOf(line));
      if (line.ignoredWidth) label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      if (line.fixed.isValid()) label->setFixedSize(line.fixed);
      labels.column->addWidget(label, 0, line.alignment);
      built << label;

      auto* item = new TextItem(line.text, fontOf(line), Qt::black);
      item->resolveFont(items.host.font());
      if (line.ignoredWidth) item->ignoringWidth();
      if (line.fixed.isValid()) item->fixedSize(line.fixed.width(), line.fixed.height());
      item->setAlignment(line.alignment);
      items.column->addItem(item);
      drawn << item;
    }
    QCOMPARE(items.host.layout()->sizeHint(), labels.host.layout()->sizeHint());
    QCOMPARE(items.host.layout()->minimumSize(), labels.host.layout()->minimumSize());
    labels.layOut();
    items.layOut();
    for (int i = 0; i < built.size(); ++i) QCOMPARE(drawn[i]->geometry(), built[i]->geometry());
  }

  // A drawn item keeps its laid-out line between paints; it must put every pixel where the
  // painter's own drawText would, in every placement the rows use, clipped or not.
  void drawsLikeThePainter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("weight");
    const int leftCentred = int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("name") << QStringLiteral("Taxa de cartão") << leftCentred << 14 << 600;
    QTest::newRow("clipped title") << QStringLiteral("Taxa 00") << leftCentred << 15 << 400;
    QTest::newRow("subtitle") << QStringLiteral("5.50% sobre o custo") << leftCentred << 12 << 400;
    QTest::newRow("chip") << QStringLiteral("R$") << int(Qt::AlignCenter) << 12 << 700;
    QTest::newRow("top") << QStringLiteral("Cabeçalho 07") << int(Qt::AlignLeft | Qt::AlignTop) << 15 << 700;
    QTest::newRow("bottom") << QStringLiteral("Recife - PE") << int(Qt::AlignLeft | Qt::AlignBottom) << 11 << 400;
    QTest::newRow("spaces") << QStringLiteral("  espaço  no fim  ") << int(Qt::AlignCenter) << 13 << 400;
    QTest::newRow("right, left to the painter")
        << QStringLiteral("R$ 10.00") << int(Qt::AlignRight | Qt::AlignVCenter) << 12 << 400;
    QTest::newRow("two lines, left to the painter") << QStringLiteral("um\ndois") << leftCentred << 12 << 400;
  }
  void drawsLikeThePainter() {
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(int, pixelSize);
    QFETCH(int, weight);
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    const QColor ink(30, 40, 200);
    TextItem item(text, font, ink, Qt::Alignment(alignment));
    auto render = [&](const QRect& rect, bool byItem) {
      QImage image(260, 48, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      if (byItem) {
        item.setGeometry(rect);
        item.paint(painter);
      } else {
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(rect, alignment, text);
      }
      return image;
    };
    // Heights below, at and above the line's, so the line is clipped, fits exactly or floats.
    for (int height = 8; height <= 40; ++height)
      for (const QRect& rect : {QRect(3, 4, 200, height), QRect(10, 3, 32, height), QRect(2, 5, 41, height)})
        QVERIFY2(render(rect, true) == render(rect, false),
                 qPrintable(QStringLiteral("%1x%2").arg(rect.width()).arg(height)));
  }

  // An eliding line too wide for its slot ends in "…" and fits; one that fits is drawn whole.
  void elidesWhenTooWide_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    QTest::newRow("room to spare") << 600 << false;
    QTest::newRow("too narrow") << 90 << true;
    QTest::newRow("narrowed after being wide") << -90 << true;
  }
  void elidesWhenTooWide() {
    QFETCH(int, width);
    QFETCH(bool, elided);
    QFont font;
    font.setPixelSize(12);
    const QString text = QStringLiteral("contato.comercial@empresa-exemplo.com.br");
    TextItem item(text, font, Qt::black);
    item.eliding()->ignoringWidth();
    if (width < 0) {
      item.setGeometry(QRect(0, 0, 600, 20));
      width = -width;
    }
    item.setGeometry(QRect(0, 0, width, 20));
    const QString shown = item.shownText();
    if (!elided) {
      QCOMPARE(shown, text);
      return;
    }
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY(text.startsWith(shown.chopped(1)));
    QVERIFY(QFontMetrics(font).horizontalAdvance(shown) <= width);
    // What is painted is the elided text: nothing lands right of the slot.
    QImage image(200, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    item.paint(painter);
    painter.end();
    for (int x = width; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y) QCOMPARE(image.pixelColor(x, y), QColor(Qt::white));
  }

  // A rule is one pixel high across whatever width it is given, filled in its colour.
  void ruleFillsItsLine() {
    QImage image(20, 5, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    TextItem* rule = brivanta::widgets::ruleItem(Qt::red);
    QCOMPARE(rule->sizeHint().height(), 1);
    QCOMPARE(rule->maximumSize().height(), 1);
    rule->setGeometry(QRect(0, 0, 20, 5));
    QCOMPARE(rule->geometry(), QRect(0, 2, 20, 1));
    QPainter painter(&image);
    rule->paint(painter);
    painter.end();
    QCOMPARE(image.pixelColor(10, 2), QColor(Qt::red));
    QCOMPARE(image.pixelColor(10, 1), QColor(Qt::white));
    QCOMPARE(image.pixelColor(10, 3), QColor(Qt::white));
    delete rule;
  }
};

BRIVANTA_TEST_MAIN(TextItemTest)
#include "text_item_test.moc"
