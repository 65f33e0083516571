#include "services/pdf/pdf_fonts.h"

#include <QBuffer>
#include <QDebug>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>

#include "services/backend/app_error.h"
#include "services/pdf/pdf_generator_service.h"
#include "services/pdf/text_box.h"
#include "theme/app_fonts.h"
#include "theme/assets.h"

namespace brivanta::pdf {

namespace {

const QString kGlyphs = QStringLiteral("º—…·") + QChar(0x00A0);

struct Registration {
  bool ok = false;
  QString error;
};

Registration registerOnce() {
  Registration r;
  // The application registers every bundled font at start-up: a second registration of the
  // same files would add a second, identical family to the database for the rest of the run.
  if (theme::waitForApplicationFonts().contains(QStringLiteral("Geist"))) {
    r.ok = true;
    return r;
  }
  for (const char* file : {"fonts/Geist.ttf", "fonts/Geist-Bold.ttf"}) {
    const QString path = theme::assetPath(QString::fromLatin1(file));
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Geist"))) {
      r.error = QStringLiteral("Não foi possível carregar a fonte %1.").arg(path);
      return r;
    }
  }
  r.ok = true;
  return r;
}

}  // namespace

void registerDocumentFonts() {
  static const Registration registration = [] {
    Registration r = registerOnce();
    if (r.ok) {
      const QString missing = missingDocumentGlyphs();
      if (!missing.isEmpty()) qWarning().noquote() << "[PdfFonts] Geist sem os caracteres:" << missing;
    }
    return r;
  }();
  if (!registration.ok) throw AppError(AppError::Kind::InvalidInput, registration.error);
}

void warmDocumentEngines() {
  static bool warmed = false;
  if (warmed) return;
  warmed = true;
  try {
    registerDocumentFonts();
  } catch (const AppError&) {
    return;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(96);
  writer.setCreator(QString());
  QPainter painter(&writer);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Every letter, digit and sign a document commonly shows, at every size the page layout
  // uses: each size and weight is an engine of its own, with its own glyph cache.
  const QString sample = QStringLiteral(
                             "Orçamento nº 0123456789 — R$ 1.234,56 · Ação, coração… ÁÉÍÓÚ àèìòù ç "
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz /-:;()%&@#*+=!?\"'") +
                         kGlyphs;
  qreal y = 20;
  for (bool bold : {false, true}) {
    for (qreal size : {8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 18.0}) {
      const TextBox box = TextBox::plain(sample, size, 600, bold);
      box.draw(painter, QPointF(20, y));
      y += box.height();
    }
  }
  painter.end();
  // The glyphs are not all: the first export also pages in and binds the code of the layout,
  // the tables, the money and date formats and the writer's page set-up. A small document
  // through the same writer runs that code once.
  try {
    PdfGeneratorService::writeSampleDocument();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[PdfFonts] pré-aquecimento:" << e.what();
  }
}

QString missingDocumentGlyphs() {
  QString missing;
  for (bool bold : {false, true}) {
    const QRawFont raw = QRawFont::fromFont(documentFont(12, bold));
    for (const QChar c : kGlyphs)
      if (!raw.supportsCharacter(c) && !missing.contains(c)) missing += c;
  }
  return missing;
}

}  // namespace brivanta::pdf
