// The value summary beside the form: which rows it shows for each combination of surcharge and
// discount, in the side panel and the strip, and that typing only changes their texts: the
// labels stay the same widgets, so a keystroke never rebuilds or restyles the panels.
#include <QEvent>
#include <QLabel>
#include <QTest>

#include <algorithm>

#include "screens/record_editor/checkout_summary.h"
#include "test_main.h"
#include "theme/app_theme.h"
#include "theme/luminance.h"

using namespace brivanta;
using namespace brivanta::record_editor;

Q_DECLARE_METATYPE(brivanta::record_editor::SummaryFigures)

namespace {

using Rows = QList<std::pair<QString, QString>>;

// Counts the style changes the watched widgets receive (each setStyleSheet sends one).
class StyleChanges : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::StyleChange) ++count;
    return false;
  }
};

// The figures in reais, held in cents as the form computes them.
SummaryFigures figures(double subtotalReais, double rateReais, double discountReais) {
  const qint64 subtotal = qRound64(subtotalReais * 100), rate = qRound64(rateReais * 100);
  const qint64 discount = qRound64(discountReais * 100);
  SummaryFigures f;
  f.subtotal = subtotal;
  f.rateAmount = rate;
  f.rateLabel = QStringLiteral("10,00%");
  f.withRate = rate > 0 ? subtotal + rate : 0;
  f.discount = discount;
  f.total = (rate > 0 ? subtotal + rate : subtotal) - discount;
  return f;
}

// The label and value of each row the panel shows, top to bottom.
Rows shownRows(QWidget* panel) {
  Rows rows;
  for (QLabel* value : panel->findChildren<QLabel*>(QStringLiteral("summaryValue"))) {
    if (!value->isVisibleTo(panel)) continue;
    QLabel* label = nullptr;
    for (QLabel* l : value->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
      if (l != value) label = l;
    rows.append({label ? label->text() : QString(), value->text()});
  }
  return rows;
}

QStringList shownLines(QWidget* strip) {
  QStringList lines;
  for (QLabel* l : strip->findChildren<QLabel*>())
    if (l->isVisibleTo(strip)) lines << l->text();
  return lines;
}

struct Fixture {
  QWidget host;
  QWidget* side;
  QWidget* strip;
  QWidget* openRow;
  CheckoutSummary* summary;
  Fixture() {
    host.resize(1280, 800);
    side = new QWidget(&host);
    side->setObjectName(QStringLiteral("summarySidePanel"));
    strip = new QWidget(&host);
    strip->setObjectName(QStringLiteral("summaryStrip"));
    openRow = new QWidget(&host);
    summary = new CheckoutSummary(&host, side, strip, openRow);
    host.show();
  }
};

}  // namespace

class CheckoutSummaryTest : public QObject {
  Q_OBJECT

 private slots:
  void rowsFollowTheFigures_data() {
    QTest::addColumn<SummaryFigures>("shown");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("strip");

    QTest::newRow("subtotal only") << figures(100, 0, 0)
                                   << Rows{{"Subtotal", "R$ 100,00"}, {"Total", "R$ 100,00"}}
                                   << QStringList{"Total: <b>R$ 100,00</b>"};
    QTest::newRow("surcharge") << figures(100, 10, 0)
                               << Rows{{"Subtotal", "R$ 100,00"}, {"c/ Taxa (10,00%)", "R$ 110,00"},
                                       {"Total", "R$ 110,00"}}
                               << QStringList{"Total: <b>R$ 100,00</b>&nbsp;&nbsp;&nbsp;c/ Taxa (10,00%): <b>R$ 110,00</b>"};
    QTest::newRow("discount") << figures(100, 0, 5)
                              << Rows{{"Subtotal", "R$ 100,00"}, {"c/ Desconto", "R$ 95,00"}, {"Total", "R$ 95,00"}}
                              << QStringList{"Total: <b>R$ 100,00</b>", "Total c/ desc.: <b>R$ 95,00</b>"};
    QTest::newRow("surcharge and discount")
        << figures(100, 10, 5)
        << Rows{{"Subtotal", "R$ 100,00"},
                {"c/ Taxa (10,00%)", "R$ 110,00"},
                {"S/ Taxa c/ Desc.", "R$ 95,00"},
                {"C/ Taxa s/ Desc.", "R$ 110,00"},
                {"Total", "R$ 105,00"}}
        << QStringList{"Total: <b>R$ 100,00</b>&nbsp;&nbsp;&nbsp;c/ Taxa (10,00%): <b>R$ 110,00</b>",
                       "S/ Taxa c/ Desc.: <b>R$ 95,00</b>&nbsp;&nbsp;&nbsp;C/ Taxa s/ Desc.: <b>R$ 110,00</b>"};
  }

  // Each case is reached from every other, so rows that appear and rows that must go are both
  // exercised; the widgets are the same before and after.
  void rowsFollowTheFigures() {
    QFETCH(SummaryFigures, shown);
    QFETCH(Rows, rows);
    QFETCH(QStringList, strip);
    const QList<SummaryFigures> before{figures(250, 0, 0), figures(250, 30, 0), figures(250, 0, 12),
                                       figures(250, 30, 12)};
    for (const SummaryFigures& start : before) {
      Fixture f;
      f.summary->setFigures(start);
      const QList<QLabel*> labelsBefore = f.host.findChildren<QLabel*>();
      f.summary->setFigures(shown);
      QCOMPARE(shownRows(f.side), rows);
      QCOMPARE(shownLines(f.strip), strip);
      QCOMPARE(f.host.findChildren<QLabel*>(), labelsBefore);
    }
  }

  // Typing amounts one key at a time: the totals follow each key and no widget is made, removed
  // or restyled meanwhile.
  void typingChangesOnlyTexts() {
    Fixture f;
    f.summary->setFigures(figures(1, 0, 0));
    const QList<QWidget*> widgets = f.host.findChildren<QWidget*>();
    StyleChanges restyled;
    for (QWidget* w : widgets) w->installEventFilter(&restyled);
    for (const double amount : {12.0, 123.0, 1234.0, 12345.0, 1234.0}) {
      f.summary->setFigures(figures(amount, amount / 10, 0));
      const Rows rows = shownRows(f.side);
      QCOMPARE(rows.size(), 3);
      QCOMPARE(rows.last().first, QStringLiteral("Total"));
      QCOMPARE(rows.last().second, rows.at(1).second);
    }
    QCOMPARE(shownRows(f.side).last().second, QStringLiteral("R$ 1.357,40"));
    QCOMPARE(f.host.findChildren<QWidget*>(), widgets);
    QCOMPARE(restyled.count, 0);
  }

  // Switched between themes while shown, every row reads at 4.5 : 1 or more on the panel, the
  // highlighted discount rows and the muted ones included.
  void rowsStayLegibleAcrossThemeSwitches() {
    Fixture f;
    f.side->setAttribute(Qt::WA_StyledBackground, true);  // as beside the form
    theme::AppTheme::applyTo(&f.host, theme::AppTheme::light());
    f.summary->setWindowWidth(1280);
    f.summary->setFigures(figures(100, 10, 5));
    f.side->setGeometry(0, 0, CheckoutSummary::kOpenWidth, 400);
    for (const bool dark : {true, false, true}) {
      theme::AppTheme::applyTo(&f.host, dark ? theme::AppTheme::dark() : theme::AppTheme::light());
      QCoreApplication::processEvents();
      const QImage shot = f.side->grab().toImage();
      int rows = 0;
      for (QLabel* label : f.side->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(f.side) || label->text().isEmpty()) continue;
        const QImage seen = shot.copy(QRect(label->mapTo(f.side, QPoint(0, 0)), label->size()));
        const QColor background = seen.pixelColor(0, 0);
        double contrast = 1;
        for (int y = 0; y < seen.height(); ++y)
          for (int x = 0; x < seen.width(); ++x)
            contrast = std::max(contrast, theme::contrastRatio(seen.pixelColor(x, y), background));
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1 \"%2\" at %3 on %4")
                                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), label->text())
                                                 .arg(contrast, 0, 'f', 2)
                                                 .arg(background.name())));
        ++rows;
      }
      QVERIFY(rows >= 10);  // title, five label and value pairs
    }
  }

  // The summary is shown only once there is a subtotal, and hides again at zero.
  void shownOnlyWithASubtotal() {
    Fixture f;
    f.summary->setWindowWidth(1280);
    QVERIFY(!f.side->isVisible());
    f.summary->setFigures(figures(50, 0, 0));
    QVERIFY(f.side->isVisible());
    f.summary->setFigures(figures(0, 0, 0));
    QVERIFY(!f.side->isVisible());
  }
};

BRIVANTA_TEST_MAIN(CheckoutSummaryTest)
#include "checkout_summary_test.moc"
