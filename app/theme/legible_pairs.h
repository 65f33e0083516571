#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace brivanta::theme {

// One text (or glyph) colour a palette draws on one of its backgrounds, and the contrast it must
// reach there: 4.5:1 for text, 3:1 for large or bold text, badges' glyphs and lines that carry
// a meaning. Translucent colours are laid over the ones under them before measuring.
struct LegiblePair {
  QString name;
  QColor text;
  QColor background;
  double needed = 4.5;
  // What a translucent background lies on (the card, the page); unused when it is opaque.
  QColor base = QColor(0xFF, 0xFF, 0xFF);
};

// `top` laid over the opaque `under`.
QColor composited(const QColor& top, const QColor& under);

// The contrast a pair reaches once its colours are laid over what lies under them.
double pairContrast(const LegiblePair& pair);

// Every named palette of the screens, with the pairs it draws, in one theme.
struct NamedPalette {
  QString name;
  QList<LegiblePair> pairs;
};
QList<NamedPalette> screenPalettes(bool dark);

}  // namespace brivanta::theme
