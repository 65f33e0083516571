#pragma once

#include <QString>

// Text searches that ignore letter case, outer blanks and the accents of Portuguese (and a few
// neighbours), shared by every search box of the app.
namespace brivanta::SearchNormalization {

// Lower-cased, trimmed, with accented letters replaced by their plain letter ("São JOÃO " ->
// "sao joao"). Other characters are kept as they are.
QString normalizeForSearch(const QString& text);

// True when the normalised query is empty or occurs in the normalised text.
bool matchesSearch(const QString& text, const QString& query);

}  // namespace brivanta::SearchNormalization
