#pragma once

#include <QString>

namespace brivanta::pdf {

// Registers assets/fonts/Geist.ttf and Geist-Bold.ttf with the font database once per process
// (later calls only answer). Throws AppError when either file cannot be loaded.
void registerDocumentFonts();

// The characters documents print that the registered faces lack ("º", "—", "…", "·", the
// no-break space); empty when every one is there.
QString missingDocumentGlyphs();

}  // namespace brivanta::pdf
