// Text labels stand in for QLabel wherever a screen measures many labels: every size they give
// and every pixel they paint must be QLabel's, or swapping them in would move layouts and change
// screenshots. Each case sets a TextLabel and a QLabel up alike and compares them.
#include <QtTest>

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <functional>

#include "theme/app_fonts.h"
#include "theme/app_theme.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/shaped_text.h"
#include "widgets/text_label.h"
#include "widgets/wrapping_label.h"

using namespace brivanta;
using widgets::ShapedText;
using widgets::TextLabel;
using widgets::WrappingLabel;

namespace {

using Setup = std::function<void(QLabel&)>;

const QString kSentence = QStringLiteral("Clientes, documentos e finanças em um só lugar, para o seu negócio");
// Two breaks in a row leave the third of its four lines empty, so a label that skipped empty lines
// would come out too short.
const QString kParagraphs = QStringLiteral("Custo Médio Ponderado\nFórmula: (qtd_atual × custo_atual) ÷ qtd\n\nÚltimo");
// Wrapping breaks between words, and the middle word is far wider than the narrow widths measured
// below, so this text checks a line that cannot be made to fit.
const QString kLongWord = QStringLiteral("Ação inconstitucionalissimamentecomplicadíssima aqui");

// Widths handed to heightForWidth on both labels. -1 and 0 leave no usable width and 1 is too
// narrow for a word, so QLabel's answers at the edges are compared along with the ordinary ones.
const QList<int> kWidths = {-1, 0, 1, 37, 90, 161, 240, 320, 641};

// A themed window holding both labels, as the screens hold theirs.
struct Pair {
  // Parent and owner of both labels, which is why the two raw pointers are never deleted here and
  // must not be used once the Pair is gone.
  QWidget root;
  QLabel* reference;
  TextLabel* label;
  Pair(const QString& text, bool wrap, bool dark) {
    theme::AppTheme::applyTo(&root, dark ? theme::AppTheme::dark() : theme::AppTheme::light());
    root.resize(900, 700);
    reference = new QLabel(text, &root);
    label = wrap ? new WrappingLabel(text, &root) : new TextLabel(text, &root);
    // Wrapping is switched on for the QLabel alone. The WrappingLabel has to wrap from its own
    // constructor, or the pair would differ from the start.
    reference->setWordWrap(wrap);
    for (QLabel* l : {reference, static_cast<QLabel*>(label)}) l->setFont(pricing::labelFont(13));
    root.show();
  }
  // Both labels are changed through a QLabel&. Setters such as setText and setMargin are not
  // virtual, so QLabel's own code runs for the TextLabel too, which has to give matching results
  // without having seen the call.
  void apply(const Setup& setup) {
    setup(*reference);
    setup(*label);
  }
};

// Sizes, heights for a range of widths, and the pixels at a few sizes, compared with QLabel.
void compareWithReference(Pair& pair) {
  // QCOMPARE and QVERIFY2 return from the function they stand in, so a mismatch ends this helper
  // but not the test that called it. Both labels are left at the last size tried, and a second
  // call starts from there.
  QLabel& label = *pair.label;
  QLabel& reference = *pair.reference;
  QCOMPARE(label.sizeHint(), reference.sizeHint());
  QCOMPARE(label.minimumSizeHint(), reference.minimumSizeHint());
  for (int w : kWidths) QCOMPARE(label.heightForWidth(w), reference.heightForWidth(w));
  const QSize hint = reference.sizeHint();
  // A wrapped sentence needs more height at 90 px than its hint has, while an unwrapped one may
  // need no more than the hint. The larger of the two leaves room in both cases.
  const int narrowHeight = qMax(reference.heightForWidth(90), hint.height());
  // The hint itself, a narrow slot, one with room to spare where alignment shows, and one too
  // small that cuts the text. A hint of 200x16 would give 241x33 for the third and 101x11 for the
  // last; the added 1 and 3 keep that last size from being empty when the hint is zero.
  const QList<QSize> sizes = {hint, QSize(90, narrowHeight), hint + QSize(41, 17),
                              QSize(hint.width() / 2 + 1, hint.height() / 2 + 3)};
  for (const QSize& size : sizes) {
    label.resize(size);
    reference.resize(size);
    const QImage drawn = label.grab().toImage();
    const QImage expected = reference.grab().toImage();
    if (drawn != expected) {
      // The file names are fixed, so a later mismatch overwrites an earlier one: after a run the
      // two pictures belong to the last pair that differed.
      drawn.save(QDir::temp().filePath(QStringLiteral("text_label_drawn.png")));
      expected.save(QDir::temp().filePath(QStringLiteral("text_label_expected.png")));
    }
    QVERIFY2(drawn == expected,
             qPrintable(QStringLiteral("pixels differ at %1x%2").arg(size.width()).arg(size.height())));
  }
}

}  // namespace

// Lets a test table carry functions: addColumn and QFETCH move values by their metatype. The macro
// has to stand outside the namespace.
Q_DECLARE_METATYPE(Setup)

class TextLabelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Runs once before the test functions. An empty answer stops the run here, before labels are
    // measured without the application's fonts.
    QVERIFY(!theme::registerApplicationFonts(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets")).isEmpty());
  }

  // Measured through a few widths and painted, in the light and dark themes.
  void matchesQLabel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<Setup>("setup");
    const Setup none = [](QLabel&) {};
    const QList<std::tuple<const char*, QString, Setup>> cases = {
        {"sentence", kSentence, none},
        {"accents", QStringLiteral("Configurações do Workspace — ÁÉÍÓÚ ãõç"), none},
        {"paragraphs", kParagraphs, none},
        {"long word", kLongWord, none},
        {"trailing spaces", QStringLiteral("Texto com espaços no fim    "), none},
        {"leading spaces", QStringLiteral("    recuado e mais um pouco de texto"), none},
        {"carriage return", QStringLiteral("antes\r\ndepois de uma quebra"), none},
        {"one letter", QStringLiteral("é"), none},
        {"empty", QString(), none},
        {"margin and indent", kSentence,
         [](QLabel& l) {
           // The margin goes round all four sides, the indent only on the side the text is aligned
           // to. With the default left alignment the text starts 5 + 11 = 16 px in, but keeps 5 px
           // on the right.
           l.setMargin(5);
           l.setIndent(11);
         }},
        {"contents margins", kParagraphs, [](QLabel& l) { l.setContentsMargins(7, 3, 13, 9); }},
        {"centred", kParagraphs, [](QLabel& l) { l.setAlignment(Qt::AlignCenter); }},
        {"right bottom indented", kParagraphs,
         [](QLabel& l) {
           // Aligned to two edges, the text is indented from both: it stays 6 px away from the
           // right and from the bottom.
           l.setAlignment(Qt::AlignRight | Qt::AlignBottom);
           l.setIndent(6);
         }},
        {"top trailing", kLongWord, [](QLabel& l) { l.setAlignment(Qt::AlignTrailing | Qt::AlignTop); }},
        {"bold large", kSentence, [](QLabel& l) { l.setFont(pricing::labelFont(22, QFont::Bold)); }},
        {"display font", kSentence, [](QLabel& l) { l.setFont(theme::AppTheme::dark().text->headlineSmall.font()); }},
        {"coloured", kSentence, [](QLabel& l) { pricing::setTextColour(&l, QColor(0xFF1AAD72)); }},
        {"disabled", kSentence, [](QLabel& l) { l.setEnabled(false); }},
        {"minimum and maximum width", kSentence,
         [](QLabel& l) {
           // QWidget holds a resize within these bounds, so the 90 px slot of the comparison
           // becomes 120 px on both labels.
           l.setMinimumWidth(120);
           l.setMaximumWidth(260);
         }},
        // Left to QLabel's own code.
        {"rich text", QStringLiteral("<b>Negrito</b> e <i>itálico</i> juntos numa frase"), none},
        {"plain format with tags", QStringLiteral("<b>literal</b> com marcação"),
         [](QLabel& l) { l.setTextFormat(Qt::PlainText); }},
        {"selectable", kSentence, [](QLabel& l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
        {"tabs", QStringLiteral("coluna\tcoluna\toutra"), none},
        {"framed", kSentence,
         [](QLabel& l) {
           // The frame takes room from the text as well as being drawn round it, and with no
           // indent set QLabel also moves the text in by a part of a letter's width.
           l.setFrameShape(QFrame::Box);
           l.setLineWidth(2);
         }},
        {"justified", kParagraphs, [](QLabel& l) { l.setAlignment(Qt::AlignJustify); }},
    };
    // Crosses the 25 cases with two wrap modes and two themes, 100 rows in all. The theme has no
    // column: it travels as the last word of the row's name, as in "sentence wrapped dark".
    for (bool dark : {false, true})
      for (bool wrap : {false, true})
        for (const auto& [name, text, setup] : cases)
          QTest::addRow("%s %s %s", name, wrap ? "wrapped" : "single", dark ? "dark" : "light")
              << text << wrap << setup;
  }
  void matchesQLabel() {
    QFETCH(QString, text);
    QFETCH(bool, wrap);
    QFETCH(Setup, setup);
    // Reads the theme back from the row's name. If the names stopped ending in "dark", those rows
    // would quietly run in the light theme.
    const bool dark = QString::fromLatin1(QTest::currentDataTag()).endsWith(u"dark");
    Pair pair(text, wrap, dark);
    pair.apply(setup);
    compareWithReference(pair);
  }

  // QLabel keeps its size hints until its text, font, margins or alignment change, but not when
  // its minimum or maximum size does; its height for a width reads them every time. Whatever
  // changes after a first measurement must give what QLabel gives then.
  void followsChangesAfterMeasuring_data() {
    QTest::addColumn<Setup>("change");
    QTest::newRow("text") << Setup(
        [](QLabel& l) { l.setText(l.text() + QStringLiteral(" e mais uma linha de texto")); });
    QTest::newRow("text to empty") << Setup([](QLabel& l) { l.setText(QString()); });
    // Moves the label from its own measuring to QLabel's after it has been measured, so nothing
    // kept from the plain text may survive the change.
    QTest::newRow("text to rich") << Setup([](QLabel& l) { l.setText(QStringLiteral("<b>agora</b> rico")); });
    QTest::newRow("font") << Setup([](QLabel& l) { l.setFont(pricing::labelFont(26, QFont::Bold)); });
    QTest::newRow("margin") << Setup([](QLabel& l) { l.setMargin(20); });
    QTest::newRow("contents margins") << Setup([](QLabel& l) { l.setContentsMargins(30, 10, 30, 10); });
    QTest::newRow("indent") << Setup([](QLabel& l) { l.setIndent(40); });
    QTest::newRow("alignment") << Setup([](QLabel& l) { l.setAlignment(Qt::AlignHCenter | Qt::AlignBottom); });
    // Turns wrapping on in a TextLabel and off in a WrappingLabel, so neither may count on the
    // mode it was built with.
    QTest::newRow("wrap toggled") << Setup([](QLabel& l) { l.setWordWrap(!l.wordWrap()); });
    // Eight of the nine widths in kWidths lie below 500, so a bound that went unnoticed would show
    // in the heights.
    QTest::newRow("minimum width") << Setup([](QLabel& l) { l.setMinimumWidth(500); });
    QTest::newRow("maximum width") << Setup([](QLabel& l) { l.setMaximumWidth(120); });
    QTest::newRow("size policy") << Setup([](QLabel& l) { l.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); });
    QTest::newRow("colour") << Setup([](QLabel& l) { pricing::setTextColour(&l, QColor(Qt::red)); });
    QTest::newRow("disabled") << Setup([](QLabel& l) { l.setEnabled(false); });
  }
  void followsChangesAfterMeasuring() {
    QFETCH(Setup, change);
    for (bool wrap : {false, true}) {
      Pair pair(kSentence, wrap, false);
      // Not just a check: it makes both labels measure and paint, so that whatever they keep is
      // filled before the change. Without it the second comparison would only test fresh labels.
      compareWithReference(pair);
      pair.apply(change);
      compareWithReference(pair);
    }
  }

  // Labels of one text share its shaping; each must still paint its own lines when they are
  // painted in turn at different widths.
  void labelsOfOneTextPaintTheirOwnLines() {
    Pair narrow(kSentence, true, false), wide(kSentence, true, false);
    // Each label takes the height it asks for itself, so a wrong height would also give the two
    // pictures different sizes.
    narrow.apply([](QLabel& l) { l.resize(90, l.heightForWidth(90)); });
    wide.apply([](QLabel& l) { l.resize(400, l.heightForWidth(400)); });
    // The second round matters: the narrow label is then painted after the wide one has used the
    // same text, and lines left over from 400 px would show at 90 px.
    for (int round = 0; round < 2; ++round) {
      for (Pair* pair : {&narrow, &wide}) {
        QCOMPARE(pair->label->heightForWidth(pair->label->width()),
                 pair->reference->heightForWidth(pair->label->width()));
        QVERIFY(pair->label->grab().toImage() == pair->reference->grab().toImage());
      }
    }
  }

  // The shaped text against the painter and the font metrics it stands in for, over the flags
  // QLabel passes: bounds, and the pixels of rectangles too small, just right and too large.
  void shapedTextMatchesThePainter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    const QList<std::pair<const char*, int>> alignments = {
        {"left", Qt::AlignLeft | Qt::AlignVCenter},
        {"top", Qt::AlignLeft | Qt::AlignTop},
        {"centre", Qt::AlignCenter},
        {"right bottom", Qt::AlignRight | Qt::AlignBottom},
        {"unclipped", Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip}};
    const QList<std::pair<const char*, QString>> texts = {
        {"sentence", kSentence}, {"paragraphs", kParagraphs}, {"long word", kLongWord}, {"empty", QString()}};
    // Four texts, five alignments and two wrap modes make 40 rows. Wrapping is folded into the
    // same int as the alignment, as QPainter::drawText takes its flags.
    for (const auto& [textName, text] : texts)
      for (const auto& [alignName, align] : alignments)
        for (bool wrap : {false, true})
          QTest::addRow("%s %s%s", textName, alignName, wrap ? " wrapped" : "")
              << text << (align | (wrap ? Qt::TextWordWrap : 0));
  }
  void shapedTextMatchesThePainter() {
    QFETCH(QString, text);
    QFETCH(int, flags);
    const QFont font = pricing::labelFont(15, QFont::DemiBold);
    const QFontMetrics metrics(font);
    // One object serves the four widths and then the four rectangles, so lines laid out for one
    // width must not leak into the next call.
    ShapedText shaped(text, font);
    for (int width : {0, 60, 150, 400}) {
      const QRect room(3, 2, width, 2000);
      QCOMPARE(shaped.boundingRect(room, flags), metrics.boundingRect(room, flags, text));
    }
    const QRect full = metrics.boundingRect(QRect(0, 0, 150, 2000), flags, text);
    // At 150 px the text fits exactly, then floats in 7 px of spare height; at 70 px and about
    // half the height it is cut; the last, 9 px high, leaves room for less than a line.
    for (const QRect& rect : {QRect(4, 5, 150, full.height()), QRect(4, 5, 150, full.height() + 7),
                              QRect(4, 5, 70, full.height() / 2 + 1), QRect(4, 5, 151, 9)}) {
      // A new QImage holds undefined pixels, so both are filled before they are painted and
      // compared.
      QImage drawn(200, 240, QImage::Format_ARGB32_Premultiplied), expected = drawn;
      for (QImage* image : {&drawn, &expected}) image->fill(Qt::transparent);
      QPainter onDrawn(&drawn), onExpected(&expected);
      for (QPainter* p : {&onDrawn, &onExpected}) {
        p->setFont(font);
        p->setPen(QColor(0x20, 0x40, 0x90));
      }
      shaped.draw(onDrawn, rect, flags);
      onExpected.drawText(rect, flags, text);
      QVERIFY2(drawn == expected,
               qPrintable(QStringLiteral("pixels differ in %1x%2").arg(rect.width()).arg(rect.height())));
    }
  }

  // The text lines of buttons and fields: the advance and height of the font metrics, and the
  // pixels of drawText left-aligned and centred vertically, at fractional places too, whether
  // the line fits its rectangle or is cut by it.
  void textLinesMatchThePainter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    QTest::newRow("button") << QStringLiteral("Salvar Configuração")
                            << theme::AppTheme::light().text->labelLarge.font();
    QTest::newRow("field label") << QStringLiteral("Nome da Empresa") << pricing::labelFont(13, QFont::Medium);
    QTest::newRow("trailing spaces") << QStringLiteral("Valor  ") << pricing::labelFont(15);
    QTest::newRow("accents bold") << QStringLiteral("Ações — ÁÉÍÓÚ ãõç") << pricing::labelFont(12, QFont::Bold);
    QTest::newRow("tab, left to the painter") << QStringLiteral("a\tb") << pricing::labelFont(13);
    QTest::newRow("empty") << QString() << pricing::labelFont(13);
  }
  void textLinesMatchThePainter() {
    QFETCH(QString, text);
    QFETCH(QFont, font);
    const QFontMetricsF metrics(font);
    // The advance counts the spaces at the end, which the "Valor  " row depends on.
    QCOMPARE(widgets::textLineWidth(font, text), metrics.horizontalAdvance(text));
    // The height is the font's and not the text's, so the empty row must still give a full line.
    QCOMPARE(widgets::textLineHeight(font, text), metrics.height());
    const qreal w = metrics.horizontalAdvance(text), h = metrics.height();
    // Room to spare below and above, then a fractional origin with exactly the line's height, then
    // half the width and 3 px too little height, so the line is cut both ways.
    for (const QRectF& rect : {QRectF(4, 5, w + 1, 44), QRectF(12.25, 3.6, w + 2, h), QRectF(3.5, 20.5, w / 2, h - 3)}) {
      QImage drawn(260, 60, QImage::Format_ARGB32_Premultiplied), expected = drawn;
      for (QImage* image : {&drawn, &expected}) image->fill(Qt::white);
      QPainter onDrawn(&drawn), onExpected(&expected);
      for (QPainter* p : {&onDrawn, &onExpected}) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QColor(0x20, 0x40, 0x90));
      }
      // This painter is never given the font, unlike the other one: drawTextLine has to apply the
      // font it is passed.
      widgets::drawTextLine(onDrawn, rect, font, text);
      onExpected.setFont(font);
      onExpected.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
      QVERIFY2(drawn == expected, qPrintable(QStringLiteral("pixels differ in %1,%2 %3x%4")
                                                 .arg(rect.x())
                                                 .arg(rect.y())
                                                 .arg(rect.width())
                                                 .arg(rect.height())));
    }
  }
};

// Supplies main with a QApplication, which widgets need. The .moc include after it is there
// because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TextLabelTest)
#include "text_label_test.moc"
