// Painted chips and panels stand in for labels and boxes given a style sheet of their own: built
// side by side under the app's theme, each pair must measure and draw the same, or the page they
// were swapped into would shift or change colour.
#include <QtTest>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/filled_shapes.h"
#include "widgets/pricing/pricing_widgets.h"

using namespace brivanta;
using theme::AppTheme;

namespace {

// A themed page holding what `build` adds to its layout, drawn once laid out and shown.
QImage render(bool dark, const std::function<void(QWidget*, QVBoxLayout*)>& build) {
  QWidget root;
  AppTheme::applyTo(&root, AppTheme::of(dark));
  root.resize(320, 140);
  auto* column = new QVBoxLayout(&root);
  build(&root, column);
  column->addStretch(1);
  root.show();
  QCoreApplication::processEvents();
  return root.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QString css(const QMargins& m) {
  return QStringLiteral("%1px %2px %3px %4px").arg(m.top()).arg(m.right()).arg(m.bottom()).arg(m.left());
}

}  // namespace

class FilledShapesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { shelltest::loadFonts(); }

  void chipsLikeStyledLabels_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QMargins>("padding");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<qreal>("opacity");
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    for (const bool dark : {false, true}) {
      const char* tag = dark ? "dark" : "light";
      // A padded label left or right aligned is indented by an "x" beyond its padding.
      QTest::addRow("badge, %s", tag) << "PADRÃO" << 10 << 700 << 6 << QMargins(6, 1, 6, 1) << left << 1.0;
      QTest::addRow("counter, %s", tag) << "4/5" << 12 << 700 << 8 << QMargins(8, 2, 8, 2) << left << 1.0;
      QTest::addRow("right aligned, %s", tag)
          << "Você" << 10 << 600 << 6 << QMargins(6, 1, 6, 1) << int(Qt::AlignRight | Qt::AlignVCenter) << 1.0;
      // Centred: no indent; a 6 % fill is drawn at the style sheet's 8-bit alpha.
      QTest::addRow("centred note, translucent, %s", tag) << "Nenhum cabeçalho cadastrado." << 13 << 400 << 12
                                                          << QMargins(16, 16, 16, 16) << int(Qt::AlignCenter) << 0.06;
      // Corners that would meet are dropped.
      QTest::addRow("radius beyond half the height, %s", tag)
          << "x" << 10 << 400 << 12 << QMargins(2, 1, 2, 1) << left << 1.0;
    }
  }
  void chipsLikeStyledLabels() {
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(int, weight);
    QFETCH(int, radius);
    QFETCH(QMargins, padding);
    QFETCH(int, alignment);
    QFETCH(qreal, opacity);
    const bool dark = QByteArray(QTest::currentDataTag()).endsWith("dark");
    const theme::ColorScheme& s = AppTheme::of(dark).scheme;
    const QColor fill = AppTheme::withOpacity(s.primary, opacity);
    // Each look twice: at its own size beside a stretch, and stretched across the page.
    const auto lay = [](QVBoxLayout* column, QLabel* alone, QLabel* wide) {
      auto* row = new QHBoxLayout;
      row->addWidget(alone);
      row->addStretch(1);
      column->addLayout(row);
      column->addWidget(wide);
      alone->ensurePolished();
      return alone->sizeHint();
    };
    QSize styledHint, paintedHint;
    const QImage styled = render(dark, [&](QWidget* root, QVBoxLayout* column) {
      QLabel* labels[2];
      for (QLabel*& label : labels) {
        label = pricing::makeLabel(text, root, size, weight);
        label->setAlignment(Qt::Alignment(alignment));
        pricing::setChipStyle(label, s.onPrimary, fill, radius, css(padding));
      }
      styledHint = lay(column, labels[0], labels[1]);
    });
    const QImage painted = render(dark, [&](QWidget* root, QVBoxLayout* column) {
      QLabel* chips[2];
      for (QLabel*& chip : chips) {
        chip = pricing::makeChip(text, root, size, weight, s.onPrimary, fill, radius, padding);
        chip->setAlignment(Qt::Alignment(alignment));  // after the chip is made, as callers may
      }
      paintedHint = lay(column, chips[0], chips[1]);
    });
    QCOMPARE(paintedHint, styledHint);
    QCOMPARE(painted, styled);
  }

  void panelsLikeStyledBoxes_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("radius");
    QTest::addColumn<qreal>("opacity");
    for (const bool dark : {false, true}) {
      const char* tag = dark ? "dark" : "light";
      QTest::addRow("rounded panel, %s", tag) << QSize(220, 120) << 16 << 1.0;
      QTest::addRow("translucent rule, %s", tag) << QSize(200, 1) << 0 << 0.2;
      QTest::addRow("radius beyond half the height, %s", tag) << QSize(120, 20) << 16 << 1.0;
    }
  }
  void panelsLikeStyledBoxes() {
    QFETCH(QSize, size);
    QFETCH(int, radius);
    QFETCH(qreal, opacity);
    const bool dark = QByteArray(QTest::currentDataTag()).endsWith("dark");
    const theme::ColorScheme& s = AppTheme::of(dark).scheme;
    const QColor fill = AppTheme::withOpacity(s.primaryContainer, opacity);
    // Each box holds a label of its own colour, which the box's style sheet would reach too.
    const auto withCaption = [&](QWidget* box) {
      auto* inner = new QVBoxLayout(box);
      inner->setContentsMargins(12, 10, 12, 10);
      if (size.height() > 40) {
        QLabel* caption = pricing::makeLabel(QStringLiteral("Valor sugerido/hora"), box, 11);
        pricing::setTextColour(caption, s.onPrimaryContainer);  // as the panels' labels are
        inner->addWidget(caption);
      }
      box->setFixedSize(size);
    };
    const QImage styled = render(dark, [&](QWidget* root, QVBoxLayout* column) {
      auto* box = new QWidget(root);
      box->setObjectName(QStringLiteral("box"));
      box->setStyleSheet(QStringLiteral("QWidget#box { background: %1; border-radius: %2px; }")
                             .arg(fill.name(QColor::HexArgb))
                             .arg(radius));
      withCaption(box);
      column->addWidget(box);
    });
    const QImage painted = render(dark, [&](QWidget* root, QVBoxLayout* column) {
      auto* box = new widgets::FilledPanel(root);
      box->setFill(fill, radius);
      withCaption(box);
      column->addWidget(box);
    });
    QCOMPARE(painted, styled);
  }
};

QTEST_MAIN(FilledShapesTest)
#include "filled_shapes_test.moc"
