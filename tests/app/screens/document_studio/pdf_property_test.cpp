// For a table of documents, the exported PDF is the preview: it has the canvas's page count,
// and the text of PDF page N is exactly the text of the blocks on preview page N, in order.
// Texts are read in physical layout, so a two-column block reads the same alone and on its page.
// Each preview page at zoom 1.0 is saved beside the PDF page rasterised at 96 dpi.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "backend_fixture.h"
#include "engine/platform_channels.h"
#include "screens/record_editor/record_list_logic.h"
#include "screens/document_studio/studio_canvas.h"
#include "services/pdf/pdf_fonts.h"
#include "studio_fixtures.h"
#include "theme/assets.h"

using namespace brivanta;
using namespace studio_fixtures;
using sync_test::await;

namespace {

// Returns what the program printed, or an empty string if it could not start or took longer than
// 60 seconds. The exit code is not looked at; callers notice a failure by the missing text or
// image.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Splits at runs of white space, so column padding, line breaks and the form feed after a page do
// not count. Only the words and their order are compared.
QStringList tokens(const QString& text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return text.split(space, Qt::SkipEmptyParts);
}

// Each piece of each preview page alone on a page of its own, where the preview draws it; its
// text is what the page must hold for that piece.
QList<QStringList> expectedTexts(const pdf::DocumentLayout& layout, const QList<LayoutPage>& pages,
                                 const QString& file) {
  // Remembers how many one-piece pages belong to each preview page. With counts 3 and 2, texts 0
  // to 2 form the first page and texts 3 and 4 the second.
  QList<int> piecesPerPage;
  {
    // The block ends the painter and then the writer, which completes the file before pdftotext
    // reads it.
    QPdfWriter writer(file);
    // At 96 dpi one layout pixel is one unit of the painter, so the pieces can be drawn with the
    // preview's own coordinates.
    writer.setResolution(96);
    const QSizeF page = layout.geometry().page;
    // A point is 1/72 inch and a layout pixel 1/96, hence the factor 0.75: 800 pixels become 600
    // points.
    writer.setPageSize(QPageSize(page * 0.75, QPageSize::Point));
    // Without margins the painter's origin is the corner of the page, as it is in the preview.
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    bool first = true;
    for (const LayoutPage& p : pages) {
      const auto placed = layout.placePage(p);
      piecesPerPage << int(placed.size());
      for (const auto& piece : placed) {
        // The writer begins with a page already open, so a new one is started only between pieces.
        // A blank page in front would shift each text by one.
        if (!first) writer.newPage();
        first = false;
        // A piece without an entry is the signature block, which the layout holds apart from the
        // others.
        const pdf::LayoutBlock& block = piece.entry ? *piece.entry->block : *layout.signatureBlock();
        // `first` and `last` select the part of the block that falls on this page, as a tall block
        // can be split over several.
        block.paint(painter, piece.rect.topLeft(), piece.first, piece.last);
      }
    }
  }
  // pdftotext ends each page with a form feed, so splitting there gives one text per piece, plus
  // an empty one at the end.
  const QStringList chunks =
      run(QStringLiteral("pdftotext"), {"-layout", file, QStringLiteral("-")}).split(QLatin1Char('\f'));
  QList<QStringList> out;
  int at = 0;
  for (int count : piecesPerPage) {
    QStringList words;
    // value() gives an empty string past the end, so missing output shows up as a text mismatch
    // and not as a crash.
    for (int i = 0; i < count; ++i) words << tokens(chunks.value(at++));
    out << words;
  }
  return out;
}

}  // namespace

// Each row builds a studio state, lays it out in a canvas and exports it. The canvas supplies the
// expected pages and pieces, and the command line tools pdfinfo, pdftotext and pdftoppm read the
// exported file, so the two sides are compared only by page count and words.
class StudioPdfPropertyTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    pdf::registerDocumentFonts();
    // Stands in for the platform's launcher: it notes the address and reports success, so the
    // export can open its file without starting a viewer.
    engine::PlatformChannels::instance().setSyncHandler(
        QStringLiteral("brivanta/url_launcher"), [this](const QString&, const QJsonValue& args) -> QJsonValue {
          opened << args.toObject().value(QStringLiteral("url")).toString();
          return true;
        });
  }

  // Each row pushes a limit or two: paper, margins, scale, spacing, or content long enough to
  // break across pages. With notesWords at 0 the notes section is left as it is.
  void previewPageIsPdfPage_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<double>("margin");
    QTest::addColumn<double>("fontScale");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<bool>("signaturesOnAll");
    QTest::addColumn<int>("itemLines");
    QTest::addColumn<int>("descriptionWords");
    QTest::addColumn<int>("notesWords");
    QTest::addColumn<bool>("cards");
    QTest::addColumn<bool>("letterhead");
    QTest::newRow("a4 portrait") << "a4" << false << 10.0 << 1.0 << 12.0 << false << 3 << 4 << 0 << false << true;
    QTest::newRow("a4 landscape, margins 0")
        << "a4" << true << 0.0 << 1.0 << 12.0 << false << 40 << 4 << 0 << false << true;
    QTest::newRow("a3 landscape, margins 35")
        << "a3" << true << 35.0 << 1.0 << 12.0 << true << 60 << 4 << 0 << true << true;
    QTest::newRow("a3 portrait, font 0.7, spacing 4")
        << "a3" << false << 10.0 << 0.7 << 4.0 << false << 30 << 300 << 0 << true << true;
    QTest::newRow("letter portrait, font 1.3, spacing 40")
        << "letter" << false << 10.0 << 1.3 << 40.0 << false << 30 << 4 << 0 << true << true;
    QTest::newRow("letter landscape, margins 35")
        << "letter" << true << 35.0 << 1.0 << 12.0 << false << 10 << 4 << 0 << false << true;
    QTest::newRow("signatures on all pages, 200 lines")
        << "a4" << false << 10.0 << 1.0 << 12.0 << true << 200 << 4 << 0 << true << true;
    QTest::newRow("signatures on the last page, 200 lines")
        << "a4" << false << 10.0 << 1.0 << 12.0 << false << 200 << 4 << 0 << false << true;
    QTest::newRow("fields across pages") << "a4" << false << 10.0 << 1.0 << 12.0 << false << 5 << 2500 << 0 << true
                                         << true;
    QTest::newRow("notes taller than a page")
        << "a4" << true << 10.0 << 1.3 << 12.0 << true << 5 << 4 << 2500 << false << true;
    QTest::newRow("no letterhead") << "a4" << false << 10.0 << 1.0 << 12.0 << false << 20 << 4 << 0 << true << false;
  }

  void previewPageIsPdfPage() {
    QFETCH(QString, paper);
    QFETCH(bool, landscape);
    QFETCH(double, margin);
    QFETCH(double, fontScale);
    QFETCH(double, spacing);
    QFETCH(bool, signaturesOnAll);
    QFETCH(int, itemLines);
    QFETCH(int, descriptionWords);
    QFETCH(int, notesWords);
    QFETCH(bool, cards);
    QFETCH(bool, letterhead);

    Options options;
    options.itemLines = itemLines;
    options.description = QStringLiteral("serviço ").repeated(descriptionWords).trimmed();
    auto [doc, records] = document(options);
    StudioState state(doc, QStringLiteral("ws"), nullptr);
    StudioLoad l = load(records);
    // The profiles have to be removed before the load is applied, as the state takes its data from
    // it.
    if (!letterhead) l.profiles.clear();
    state.applyLoad(l);
    state.layout()->setPaperSize(paperSizeFromString(paper));
    state.layout()->setOrientation(landscape ? StudioOrientation::landscape : StudioOrientation::portrait);
    state.layout()->setMargin(margin, margin, margin, margin);
    state.layout()->setFontScale(fontScale);
    state.layout()->setContentSpacing(spacing);
    state.layout()->toggleSectionVisibility(StudioSections::signatures);  // hidden in a fresh layout
    state.layout()->setSignaturesOnAllPages(signaturesOnAll);
    // The section is toggled and not set, so it is touched only when there are notes to show.
    if (notesWords) {
      state.layout()->toggleSectionVisibility(StudioSections::notes);
      state.layout()->setNotesText(QStringLiteral("Observação ").repeated(notesWords).trimmed());
    }
    if (cards) {
      state.layout()->toggleRelatedField(kDocVehicle, kVehiclePlate, true);
      state.layout()->toggleRelatedField(kDocVehicle, kVehicleModel, true);
    }

    StudioCanvas canvas(&state);
    canvas.resize(1200, 900);
    // Brings the layout up to date now, since the pages are read on the next line without a turn
    // of the event loop.
    canvas.flush();
    const QList<LayoutPage> pages = canvas.pages();
    QVERIFY(!pages.isEmpty());
    // The page list that the canvas hands to the view state must be the one it shows.
    QCOMPARE(state.view()->layoutPages(), std::optional(pages));

    QTemporaryDir dir;
    // A documents folder that does not exist yet is made by the export.
    state.setDocumentsDir(dir.filePath("Documentos"));
    // The list is shared by the rows, so addresses from earlier exports are dropped first.
    opened.clear();
    const QString path = await(state.exportPdf());
    // Named, and numbered inside, by the document's number as the record list shows it.
    const QString label = record_editor::editorDocumentLabel(QStringLiteral("orc"), 42);
    QCOMPARE(QFileInfo(path).fileName(), label + QStringLiteral("_Mercado_Boa_Esperana.pdf"));
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(dir.filePath("Documentos")).absolutePath());
    QCOMPARE(opened, QStringList{QUrl::fromLocalFile(path).toString()});
    const QString printed = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QVERIFY2(printed.contains(label), qPrintable(printed.left(300)));

    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    QVERIFY2(count.hasMatch(), qPrintable(info));
    QCOMPARE(count.captured(1).toInt(), int(pages.size()));

    QList<QStringList> expected = expectedTexts(*canvas.layout(), pages, dir.filePath("pieces.pdf"));
    // Without a company profile the preview shows where to choose one; paper leaves it out.
    const QStringList hint = tokens(QStringLiteral("Selecione um perfil de empresa"));
    // Checks both ways: the hint opens the first page when there is no profile and is absent when
    // there is one.
    QCOMPARE(expected[0].mid(0, hint.size()) == hint, !letterhead);
    if (!letterhead) expected[0].remove(0, hint.size());
    // Runs of other characters become one underscore: "a3 landscape, margins 35" turns into
    // "a3_landscape_margins_35".
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), "_");
    QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR));
    for (int i = 0; i < pages.size(); ++i) {
      // The PDF tools count pages from 1, the canvas from 0.
      const QString n = QString::number(i + 1);
      const QStringList got = tokens(run(QStringLiteral("pdftotext"), {"-layout", "-f", n, "-l", n, path, "-"}));
      QVERIFY2(got == expected[i], qPrintable(QStringLiteral("page %1:\n  pdf:     %2\n  preview: %3")
                                                  .arg(n, got.join(' ').left(400), expected[i].join(' ').left(400))));

      // The preview at zoom 1.0 beside the PDF page at 96 dpi.
      const QImage preview = canvas.renderPage(i);
      // With -singlefile the output is named page.png without a page number, so each round writes
      // over the last.
      run(QStringLiteral("pdftoppm"),
          {"-r", "96", "-f", n, "-l", n, "-png", "-singlefile", path, dir.filePath("page")});
      const QImage printed(dir.filePath("page.png"));
      QVERIFY(!printed.isNull());
      // The extra 24 pixels are 8 at the left, 8 between the images and 8 at the right; the 16 are
      // 8 above and 8 below.
      QImage both(preview.width() + printed.width() + 24, qMax(preview.height(), printed.height()) + 16,
                  QImage::Format_RGB32);
      both.fill(QColor(0x9A, 0x9E, 0xA6));
      QPainter p(&both);
      p.drawImage(8, 8, preview);
      p.drawImage(preview.width() + 16, 8, printed);
      // The painter has to be finished with the image before it is saved.
      p.end();
      QVERIFY(both.save(QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/studio_pdf_%1_p%2.png").arg(tag, n)));
    }
  }

 private:
  // The addresses the export asked the launcher to open, filled by the handler set in
  // initTestCase.
  QStringList opened;
};

QTEST_MAIN(StudioPdfPropertyTest)
#include "pdf_property_test.moc"
