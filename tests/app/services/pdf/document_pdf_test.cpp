// Document PDFs written from hand-made records and settings, read back with the poppler tools:
// page count and size, embedded fonts, each page's text; every PDF is also rendered to PNG
// under build/screenshots/pdf for a person to look at.
#include <QtTest>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "pdf_fixtures.h"
#include "services/backend/app_error.h"
#include "services/pdf/page_layout.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_generator_service.h"
#include "services/pdf/pdf_logo_cache_service.h"
#include "services/pdf/text_box.h"
#include "task_wait.h"
#include "theme/assets.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::pdf;
using namespace pdf_fixtures;

namespace {

const QString kOutDir = QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/pdf");
// Serves as a cache key: initTestCase stores a generated image under it.
const QString kLogoUrl = QStringLiteral("https://logos.exemplo.com.br/oficina/logo.png");

// Runs a tool and waits up to 60 seconds. A failure is only logged and whatever was printed is
// returned, so a tool that cannot start shows up as empty output, for instance as zero pages in
// write().
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0)
    qWarning().noquote() << program << args << p.readAllStandardError();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Everything a document test varies. The defaults describe a plain A4 quote of three lines, and
// each test changes just the members it is about.
struct Options {
  StudioPaperSize paper = StudioPaperSize::a4;
  StudioOrientation orientation = StudioOrientation::portrait;
  double margin = 10;
  double fontScale = 1.0;
  int itemLines = 3;
  bool letterhead = true;
  bool logo = false;
  QString signatures = "hidden";  // hidden, last, all
  int noteLines = 0;
  bool cards = true;
  QString longValueIn;  // "card", "item" or "client": one value longer than a page there
};

// "palavra1 … palavra2500": pdftotext shows which words made it onto paper.
QString longText() {
  QStringList words;
  // The upper bound is repeated as the expected total in valueLongerThanAPageIsSplit; change both
  // together.
  for (int i = 1; i <= 2500; ++i) words << QString("palavra%1").arg(i);
  return words.join(' ');
}

// A quote with a client, fields of every printed kind, cards of related records with ids
// above 100000, an item table and totals.
struct Document {
  // The parts that write() hands to the service. known holds the records that ids inside values
  // point to, while related holds the records printed as cards.
  EntityInstanceRow client;
  EntityInstanceRow doc;
  QList<CustomFieldRow> clientFields;
  QList<RelatedItemForPdf> related;
  QList<EntityInstanceRow> known;
  PdfSettingsRow settings;
  std::optional<CompanyProfile> profile;
};

// Builds the types first, then the records that use them, then the settings. The field ids are a
// contract with the tests: 10 is passed on as the client field, 13 is the header date, and 11, 14
// and 16 are picked by number in givenPagesPrintExactlyTheirItems.
Document makeDocument(const Options& o) {
  Document d;
  const CustomEntityRow clients =
      type(2, "Clientes",
           {field(1, "Telefone", FieldType::telefone), field(2, "Nome", FieldType::texto, true),
            field(3, "Cidade", FieldType::texto), field(4, "E-mail", FieldType::email)});
  d.client = record(500, clients,
                    {{1, "(81) 99999-0000"},
                     {2, "Maria da Silva"},
                     {3, o.longValueIn == "client" ? longText() : "Recife"},
                     {4, "maria@exemplo.com.br"}});
  d.clientFields = clients.customFields;

  CustomEntityRow products = type(3, "Produtos", {field(1, "Produto", FieldType::texto, true)});
  // Set before the items are made, as record() is given the type.
  products.hasStock = true;
  const CustomEntityRow machines =
      type(4, "Equipamentos", {field(1, "Modelo", FieldType::texto, true), field(2, "Série", FieldType::texto)});

  CustomEntityRow quote = type(
      1, "Orçamento",
      {field(10, "Cliente", FieldType::relacionamento, false, "unica"), field(11, "Título", FieldType::texto),
       field(12, "Descrição", FieldType::texto), field(13, "Entrega", FieldType::data),
       field(14, "Garantia", FieldType::booleano),
       field(15, "Equipamento", FieldType::relacionamento, false, "unica"), multiple(16, "Acessórios"),
       field(17, "Fotos", FieldType::imagem), field(18, "Mão de obra", FieldType::valor),
       field(19, "Acréscimo", FieldType::taxa), field(20, "Desconto", FieldType::desconto), multiple(21, "Itens")});
  quote.sigla = "ORC";
  QList<std::tuple<qint64, double, double>> lines;
  for (int i = 1; i <= o.itemLines; ++i) {
    // Padded to three digits so that no name is part of another: with plain numbers "Item 1" would
    // also be found inside "Item 10" and the counts of one would fail.
    QString name = QString("Item %1").arg(i, 3, 10, QChar('0'));
    if (i == 1 && o.longValueIn == "item") name += ' ' + longText();
    EntityInstanceRow item = record(1000 + i, products, {{1, name}});
    item.unit = "Unidade (un)";
    d.known << item;
    // Item 1 becomes 1001, 13.5 and 2. With at most 200 lines the ids end at 1200, clear of the
    // client at 500 and the machines from 250000.
    lines.append({1000 + i, 12.5 + i, i % 3 + 1});
  }
  // Relations are stored as text holding record ids: a single id for the client and the first
  // machine, a bracketed list where several are allowed. The upper-case TRUE and the ISO date are
  // there to be printed in another form.
  d.doc = record(77, quote,
                 {{10, "500"},
                  {11, "Reforma da cozinha"},
                  {12, "Troca de bancada — inclui remoção… e instalação · garantia de 90 dias nº 1"},
                  {13, "2024-03-05"},
                  {14, "TRUE"},
                  {15, "250000"},
                  {16, "[250001, 250002]"},
                  {17, "[\"ws/fotos/a.png\"]"},
                  {18, "1500"},
                  {19, "10"},
                  {20, "50"}},
                 {items(21, lines)});
  // Together with the sigla this makes the printed number ORC-0042, filled up to four digits.
  d.doc.documentNumber = 42;
  for (qint64 id : {250000, 250001, 250002}) {
    // Derived from the id so that each serial is distinct: 250002 * 7 gives SN-1750014, which
    // documents() looks for.
    QString serial = QString("SN-%1").arg(id * 7);
    // Goes to the first of the two records in field 16, so another card still follows the long one
    // and can show whether anything after it was lost.
    if (id == 250001 && o.longValueIn == "card") serial += ' ' + longText();
    const EntityInstanceRow machine = record(id, machines, {{1, QString("Modelo %1").arg(id)}, {2, serial}});
    if (o.cards)
      d.related << RelatedItemForPdf{id == 250000 ? 15 : 16,
                                     (id == 250000 ? "EQUIPAMENTO: " : "ACESSÓRIOS: ") + QString("Modelo %1").arg(id),
                                     machine, machines.customFields};
    // Machines are registered as known apart from their cards, because the quote's own values
    // refer to them by id.
    d.known << machine;
  }

  PdfSettingsRow& s = d.settings;
  s.paperSize = o.paper;
  s.orientation = o.orientation;
  s.marginTop = s.marginBottom = s.marginLeft = s.marginRight = o.margin;
  s.fontScale = o.fontScale;
  s.headerDateFieldIds = {13};
  s.visibleClientFieldIds = {1, 2, 3, 4};
  // The section list comes from the defaults of the settings. Only these two switches are changed;
  // the other sections keep their default state.
  for (SectionConfig& c : s.sections) {
    if (c.sectionId == "signatures") c.visible = o.signatures != "hidden";
    if (c.sectionId == "notes") c.visible = o.noteLines > 0;
  }
  s.signaturesOnAllPages = o.signatures == "all";
  QStringList notes;
  for (int i = 1; i <= o.noteLines; ++i) notes << QString("Linha de observação %1 do documento.").arg(i);
  s.notesText = notes.join('\n');
  // Without a letterhead the profile stays empty, not merely blank, so the service receives no
  // company at all.
  if (o.letterhead) {
    CompanyProfile p;
    p.id = "p1";
    p.companyName = "Oficina Silva & Filhos";
    p.city = "Recife";
    p.state = "PE";
    p.email = "contato@oficina.com.br";
    p.phone = "(81) 3333-4444";
    p.cnpj = "12.345.678/0001-90";
    if (o.logo) p.logoUrl = kLogoUrl;
    d.profile = p;
  }
  return d;
}

// What the poppler tools report about a saved PDF. pageTexts counts from 0, so pageTexts[0] is
// page 1.
struct Written {
  QString path;
  int pages = 0;
  QStringList pageTexts;
};

// Generates the PDF, saves it, then reads the saved file back through the tools, so the tests
// judge the real output and not the layout's own figures. Without pages the service paginates by
// itself; given pages are passed through. The name becomes the file name, so two documents sharing
// one would overwrite each other.
Written write(const QString& name, const Document& d, std::optional<QList<LayoutPage>> pages = std::nullopt) {
  PdfGeneratorService service;
  // Given before generating, so that the ids stored in the document's values can be resolved to
  // records.
  service.setKnownRecords(d.known);
  const QByteArray bytes = testing::wait(service.generateDocumentPdf(d.client, 10, d.profile, d.doc, pages, d.related,
                                                                     d.clientFields, d.settings, nullptr, {}));
  QDir().mkpath(kOutDir);
  Written w;
  w.path = kOutDir + "/" + name + ".pdf";
  QFile file(w.path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  // Closing flushes the data; the tools below open the file from other processes.
  file.close();
  const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {w.path}));
  // When pdfinfo printed nothing the capture is empty and this gives 0, so no page text is read
  // and the page checks fail.
  w.pages = m.captured(1).toInt();
  // The same number for -f and -l limits pdftotext to one page, and the final "-" sends the text
  // to standard output. Pages count from 1 here.
  for (int i = 1; i <= w.pages; ++i)
    w.pageTexts << run("pdftotext", {"-f", QString::number(i), "-l", QString::number(i), w.path, "-"});
  QFile::remove(kOutDir + "/" + name + "-*.png");
  run("pdftoppm", {"-png", "-r", "60", w.path, kOutDir + "/" + name});
  return w;
}

int count(const QString& text, const QString& what) { return int(text.count(what)); }

QByteArray pngLogo() {
  QImage image(200, 100, QImage::Format_ARGB32);
  image.fill(QColor("#1E88E5"));
  QPainter p(&image);
  p.fillRect(20, 20, 60, 60, Qt::white);
  // Painting must end before the image is saved.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

// Both macros must stand at global scope, outside the unnamed namespace. They let the types travel
// through test data columns and QFETCH.
Q_DECLARE_METATYPE(Options)
Q_DECLARE_METATYPE(brivanta::pdf::TextBox::Span)

class DocumentPdfTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Sends the standard writable locations to test directories, so it comes before anything asks
    // for a path.
    QStandardPaths::setTestModeEnabled(true);
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    registerDocumentFonts();
    // The header reads logos only from the cache: seed its disk copy and preload it.
    PdfLogoCacheService& cache = PdfLogoCacheService::instance();
    // Opening a file for writing does not create its folder, which may be missing on a first run.
    QDir().mkpath(QFileInfo(cache.getCacheFile(kLogoUrl)).path());
    QFile file(cache.getCacheFile(kLogoUrl));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngLogo());
    file.close();
    testing::wait(cache.preload(kLogoUrl));
    // Checks the seeding here, so that a failure does not first appear as a missing image in the
    // logo row of documents().
    QVERIFY(cache.getCachedBytes(kLogoUrl));
  }

  void fontsHaveTheDocumentGlyphs() { QCOMPARE(missingDocumentGlyphs(), QString()); }

  // Paragraphs are laid out once per look: a box that differs from an earlier one in a single
  // attribute must still paint as itself, not as the earlier layout.
  void textBoxDifferingInOneAttributePaintsItself_data() {
    QTest::addColumn<QList<TextBox::Span>>("spans");
    QTest::addColumn<qreal>("size");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("align");
    const QString words = QStringLiteral("Serviço de pintura completa");
    // The baseline look, not bold and black, which the size, width and alignment rows reuse at 12
    // points, 300 wide and left-aligned except for the attribute each one changes.
    const QList<TextBox::Span> plain{{words, false, Qt::black}};
    QTest::newRow("bold") << QList<TextBox::Span>{{words, true, Qt::black}} << 12.0 << 300.0 << int(Qt::AlignLeft);
    QTest::newRow("colour") << QList<TextBox::Span>{{words, false, Qt::red}} << 12.0 << 300.0 << int(Qt::AlignLeft);
    QTest::newRow("size") << plain << 14.0 << 300.0 << int(Qt::AlignLeft);
    QTest::newRow("narrower: wraps") << plain << 12.0 << 90.0 << int(Qt::AlignLeft);
    QTest::newRow("alignment") << plain << 12.0 << 300.0 << int(Qt::AlignRight);
    QTest::newRow("split in spans") << QList<TextBox::Span>{{QStringLiteral("Serviço: "), true, Qt::black},
                                                            {QStringLiteral("de pintura completa"), false, Qt::black}}
                                    << 12.0 << 300.0 << int(Qt::AlignLeft);
  }
  void textBoxDifferingInOneAttributePaintsItself() {
    QFETCH(QList<TextBox::Span>, spans);
    QFETCH(qreal, size);
    QFETCH(qreal, width);
    QFETCH(int, align);
    // Draws on a fresh white image of fixed size each time, so two results can be compared pixel
    // by pixel.
    const auto paint = [](const TextBox& box) {
      QImage image(320, 80, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter p(&image);
      box.draw(p, QPointF(0, 0));
      return image;
    };
    const QString words = QStringLiteral("Serviço de pintura completa");
    const QImage first = paint(TextBox({{words, false, Qt::black}}, 12, 300, Qt::AlignLeft));
    const QImage again = paint(TextBox({{words, false, Qt::black}}, 12, 300, Qt::AlignLeft));
    // Equal input must give equal pixels. Without this, the inequality at the end could come from
    // unsteady drawing and would prove nothing.
    QCOMPARE(again, first);
    // Built after the baseline has been laid out twice, so an earlier layout exists that could be
    // taken by mistake.
    const TextBox other(spans, size, width, Qt::Alignment(align));
    QVERIFY(other.lineCount() >= 1);
    QVERIFY(paint(other) != first);
  }

  void documents_data() {
    QTest::addColumn<Options>("options");
    QTest::addColumn<int>("pages");  // above 0: exactly; otherwise more than its negation
    QTest::addColumn<QString>("size");
    Options o;
    // A page count of 0 asks for more than zero pages. Sizes are in points, 72 to the inch: A4 is
    // 210 by 297 mm, which rounds to 595 x 842.
    QTest::newRow("a4-portrait") << o << 0 << "595 x 842";
    // Each row stores a copy of o, so later changes touch only later rows, and whatever is not
    // reset carries over. This row is still A4 because only orientation and margin change.
    o.orientation = StudioOrientation::landscape;
    o.margin = 0;
    QTest::newRow("a4-landscape-margin-0") << o << 0 << "842 x 595";
    o = Options();
    o.paper = StudioPaperSize::a3;
    o.margin = 35;
    o.fontScale = 0.7;
    QTest::newRow("a3-portrait-margin-35-scale-0.7") << o << 1 << "842 x 1191";
    // Keeps the margin of 35 and the scale of 0.7 from the row above.
    o.orientation = StudioOrientation::landscape;
    QTest::newRow("a3-landscape") << o << 0 << "1191 x 842";
    o = Options();
    o.paper = StudioPaperSize::letter;
    o.fontScale = 1.3;
    QTest::newRow("letter-portrait-scale-1.3") << o << 0 << "612 x 792";
    // Still letter paper at scale 1.3, now turned and with the logo.
    o.orientation = StudioOrientation::landscape;
    o.logo = true;
    QTest::newRow("letter-landscape-logo") << o << 0 << "792 x 612";
    o = Options();
    o.letterhead = false;
    QTest::newRow("no-letterhead") << o << 0 << "595 x 842";
    o = Options();
    o.itemLines = 200;
    o.signatures = "last";
    // -1 asks for more than one page, which signatures on the last page only need in order to mean
    // anything.
    QTest::newRow("200-lines-signatures-last") << o << -1 << "595 x 842";
    // Keeps the 200 lines and adds the larger text, so the signatures take room on many full
    // pages.
    o.signatures = "all";
    o.fontScale = 1.3;
    QTest::newRow("200-lines-signatures-all") << o << -1 << "595 x 842";
    o = Options();
    o.noteLines = 120;
    QTest::newRow("notes-taller-than-a-page") << o << -1 << "595 x 842";
  }

  void documents() {
    QFETCH(Options, options);
    QFETCH(int, pages);
    QFETCH(QString, size);
    // The row's name becomes the file name, which gives every row its own PDF and pictures.
    const Written w = write(QTest::currentDataTag(), makeDocument(options));
    if (pages > 0) QCOMPARE(w.pages, pages);
    else QVERIFY2(w.pages > -pages, qPrintable(QString::number(w.pages)));

    const QString info = run("pdfinfo", {w.path});
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+" + size + " pts")), qPrintable(info));
    const QString fonts = run("pdffonts", {w.path});
    const QStringList fontLines = fonts.split('\n').filter("Geist");
    QVERIFY2(!fontLines.isEmpty(), qPrintable(fonts));
    // The pattern follows the emb, sub and uni columns of pdffonts: the font must be embedded and
    // carry a Unicode map, while a subset is optional. Without that map the text checks below
    // could not be relied on.
    for (const QString& line : fontLines)
      QVERIFY2(line.contains(QRegularExpression("\\s+yes\\s+(yes|no)\\s+yes\\s")), qPrintable(line));
    // The two heading lines also begin with a visible character, hence the 2. The remaining lines
    // must be as many as the Geist ones.
    QCOMPARE(fonts.split('\n').filter(QRegularExpression("^\\S")).size() - 2, fontLines.size());  // nothing else

    const QString all = w.pageTexts.join('\n');
    QCOMPARE(count(all, "Orçamento"), 1);
    QCOMPARE(count(all, "ORC-0042"), 1);
    // The stored 2024-03-05 prints once, in the header, so a date field chosen for the header is
    // not repeated among the other fields.
    QCOMPARE(count(all, "05/03/2024"), 1);
    QCOMPARE(count(all, "Dados Clientes"), 1);
    QCOMPARE(count(all, "Maria da Silva"), 1);
    QVERIFY(all.contains("Garantia? Sim"));
    QVERIFY(all.contains("Troca de bancada — inclui remoção… e instalação · garantia de 90 dias nº 1"));
    QVERIFY(!all.contains("ws/fotos"));    // image paths never print
    QCOMPARE(count(all, "Acréscimo"), 0);  // money fields feed the totals, not the fields
    QCOMPARE(count(all, "EQUIPAMENTO: Modelo 250000"), 1);
    QCOMPARE(count(all, "ACESSÓRIOS: Modelo 250001"), 1);
    QCOMPARE(count(all, "ACESSÓRIOS: Modelo 250002"), 1);
    QCOMPARE(count(all, "Série: SN-1750014"), 1);
    QCOMPARE(count(all, "Oficina Silva & Filhos"), options.letterhead ? 1 : 0);
    QCOMPARE(count(all, "Recife - PE"), options.letterhead ? 1 : 0);
    // The no-break space shares the space's glyph, so the text layer reads either.
    QVERIFY(all.contains(QRegularExpression(QString("R\\$[ ") + QChar(0x00A0) + "]1\\.500,00")));

    // Every item line once, in order, across the pages.
    int previous = 0;
    // Each name must occur once and start further on in the joined text than the one before, which
    // rules out lost, repeated and swapped rows, also across a page break.
    for (int i = 1; i <= options.itemLines; ++i) {
      const QString name = QString("Item %1").arg(i, 3, 10, QChar('0'));
      QCOMPARE(count(all, name), 1);
      const int at = int(all.indexOf(name));
      QVERIFY2(at > previous, qPrintable(name));
      previous = at;
    }
    for (int i = 1; i <= options.noteLines; ++i) QCOMPARE(count(all, QString("Linha de observação %1 do").arg(i)), 1);

    // Signatures: last page only, every page, or nowhere.
    for (int p = 0; p < w.pages; ++p) {
      const bool expected = options.signatures == "all" || (options.signatures == "last" && p == w.pages - 1);
      QCOMPARE(count(w.pageTexts[p], "Assinatura Cliente"), expected ? 1 : 0);
    }
    const QString images = run("pdfimages", {"-list", w.path});
    // Matches rows with a page number, an image number and the type "image", so a separate mask
    // listed for the logo would not count as a second picture.
    QCOMPARE(images.split('\n').filter(QRegularExpression("^\\s+\\d+\\s+\\d+\\s+image")).size(), options.logo ? 1 : 0);
  }

  // The studio's pages print one to one: page N holds exactly its items.
  void givenPagesPrintExactlyTheirItems() {
    Options o;
    o.itemLines = 40;
    const Document d = makeDocument(o);
    QList<LayoutPage> pages;
    pages << LayoutPage{wholeSection("header"), wholeSection("doc_info")};
    // Names two fields and one card instead of the whole section, so the Descrição field and the
    // card of 250001 must be absent from this page.
    PageItem someFields{"fields", QList<qint64>{11, 14}, {CardRef{16, 250002}}};
    pages << LayoutPage{someFields, wholeSection("signatures")};
    PageItem table = wholeSection("stock_table");
    // Units count from 0 and both ends are included: 10 to 19 prints Item 011 to Item 020.
    table.firstUnit = 10;
    table.lastUnit = 19;
    pages << LayoutPage{table, wholeSection("totals")};
    Document shown = d;
    // makeDocument switched the section off, as the options leave signatures hidden, but the
    // second page below asks for it.
    shown.settings.sections[7].visible = true;  // signatures
    const Written w = write("given-pages", shown, pages);
    QCOMPARE(w.pages, 3);
    QVERIFY(w.pageTexts[0].contains("Oficina Silva"));
    QVERIFY(w.pageTexts[0].contains("ORC-0042"));
    QVERIFY(!w.pageTexts[0].contains("Reforma"));
    QVERIFY(!w.pageTexts[0].contains("Assinatura"));
    QVERIFY(w.pageTexts[1].contains("Reforma da cozinha"));
    QVERIFY(w.pageTexts[1].contains("Garantia? Sim"));
    QVERIFY(w.pageTexts[1].contains("ACESSÓRIOS: Modelo 250002"));
    QVERIFY(!w.pageTexts[1].contains("250001"));
    QVERIFY(!w.pageTexts[1].contains("Descrição"));
    QVERIFY(w.pageTexts[1].contains("Assinatura Cliente"));
    // With 40 items every name starts with "Item 0", so this rules out the whole table on the
    // page.
    QVERIFY(!w.pageTexts[1].contains("Item 0"));
    for (int i = 1; i <= 40; ++i) {
      const QString name = QString("Item %1").arg(i, 3, 10, QChar('0'));
      QCOMPARE(count(w.pageTexts[2], name), (i >= 11 && i <= 20) ? 1 : 0);
    }
    QVERIFY(w.pageTexts[2].contains("Valor Total") || w.pageTexts[2].contains("Total a Prazo"));
    QVERIFY(!w.pageTexts[2].contains("Assinatura"));
  }

  // Flowing output follows the same pagination the studio shows.
  void flowingOutputFollowsThePagination() {
    Options o;
    o.itemLines = 120;
    o.noteLines = 60;
    const Document d = makeDocument(o);
    // Filled with the same records that write() gives the service. The input below also repeats
    // its arguments, client field 10 included, so the two page counts can be compared.
    DocumentValues values;
    for (const auto& r : d.known) values.cacheRecord(r);
    const DocumentInput input{d.client, 10, d.profile, d.doc, d.related, d.clientFields, d.settings, {}};
    const DocumentLayout layout(input, values, std::nullopt);
    const QList<LayoutPage> pages = layout.paginate();
    QVERIFY(pages.size() > 2);
    // No page holds more than its usable height, counting gaps between sections.
    for (const LayoutPage& page : pages) {
      qreal used = 0;
      for (int i = 0; i < page.size(); ++i) {
        // The gap belongs between items, so the first one on a page adds none.
        if (i > 0) used += d.settings.contentSpacing;
        // An item can stand for part of a section, so the height is taken from the range of units
        // that each piece really covers.
        for (const auto& piece : layout.piecesOf(page[i])) used += piece.entry->block->height(piece.first, piece.last);
      }
      // Allows one extra section gap and half a unit for rounding beyond the usable height.
      QVERIFY2(used <= layout.usableHeight() + d.settings.contentSpacing + 0.5, qPrintable(QString::number(used)));
    }
    const Written w = write("flowing", d);
    QCOMPARE(w.pages, int(pages.size()));
  }

  // One value longer than a page in a card line, an item row or a client row: cut between its
  // lines onto the following pages, every word printed once and in order, nothing after it lost.
  void valueLongerThanAPageIsSplit_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("card-line") << "card";
    QTest::newRow("item-row") << "item";
    QTest::newRow("client-row") << "client";
  }
  void valueLongerThanAPageIsSplit() {
    QFETCH(QString, where);
    Options o;
    o.longValueIn = where;
    // Puts something after all the content, so the test can tell that the end of the document was
    // reached.
    o.signatures = "last";
    const Written w = write("long-value-" + where, makeDocument(o));
    QVERIFY2(w.pages > 2, qPrintable(QString::number(w.pages)));
    const QString all = w.pageTexts.join('\n');
    const QRegularExpression word("\\bpalavra(\\d+)\\b");
    int expected = 1;
    // expected rises by one for each word found, so a missing, repeated or misplaced word stops
    // the test right where it happens and the message names both numbers.
    for (auto it = word.globalMatch(all); it.hasNext();) {
      const int n = it.next().captured(1).toInt();
      QVERIFY2(n == expected, qPrintable(QString("palavra%1 where palavra%2 was due").arg(n).arg(expected)));
      ++expected;
    }
    // The loop cannot notice words cut off at the end: text stopping at palavra2400 would pass it
    // and leave 2400 here.
    QCOMPARE(expected - 1, 2500);
    // What follows the long value still prints, and the signatures close the last page.
    QCOMPARE(count(all, "Item 003"), 1);
    QCOMPARE(count(all, "ACESSÓRIOS: Modelo 250002"), 1);
    QVERIFY(w.pageTexts.last().contains("Assinatura Cliente"));
  }

  void documentWithoutItsTypeFailsClearly() {
    // Has an id but no type, and the service needs the type to know the fields.
    EntityInstanceRow bare;
    bare.id = 5;
    PdfGeneratorService service;
    try {
      testing::wait(service.generateDocumentPdf(std::nullopt, std::nullopt, std::nullopt, bare, std::nullopt, {}, {},
                                                PdfSettingsRow(), nullptr, {}));
      // Reached only when nothing was thrown; it records the failure and returns. An exception of
      // another type is not caught below and fails the test as well.
      QFAIL("expected an error");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::InvalidInput);
      QVERIFY(e.message().contains("tipo de registro"));
    }
  }

  void emptyDocumentIsOneBlankPage() {
    EntityInstanceRow doc = record(9, type(1, "Vazio", {}), {});
    PdfSettingsRow s;
    // The only section is a visible one for which the test sets no text, and the type has no
    // fields. With nothing to print the output must still be a valid PDF of one page, not of none.
    s.sections = {SectionConfig{"notes", true, 0}};
    Document d;
    d.doc = doc;
    d.settings = s;
    const Written w = write("empty", d);
    QCOMPARE(w.pages, 1);
  }
};

BRIVANTA_TEST_MAIN(DocumentPdfTest)
#include "document_pdf_test.moc"
