#pragma once

#include <QString>

namespace brivanta::pdf {

// Registers assets/fonts/Geist.ttf and Geist-Bold.ttf with the font database once per process,
// on first use (later calls only answer); when the application has registered its fonts, that
// registration is the one used. Throws AppError when either file cannot be loaded.
void registerDocumentFonts();

// Loads the document faces, their text shaping and the PDF engine once per process by writing
// a one-page document into memory, so the first export a user asks for costs what later ones
// do. Called when the studio opens; failures are left for the export to report.
void warmDocumentEngines();

// The characters documents print that the registered faces lack ("º", "—", "…", "·", the
// no-break space); empty when every one is there.
QString missingDocumentGlyphs();

}  // namespace brivanta::pdf
