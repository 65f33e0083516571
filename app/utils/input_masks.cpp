/*
 * Rebuilds typed text into a mask such as "##.###.###/####-##" and works out where the cursor
 * belongs afterwards. The public formatters pick a mask and a slot rule, then hand both to
 * applyMask, which walks the text once. No state is kept, so old separators are simply dropped and
 * written afresh on each call.
 */
#include "utils/input_masks.h"

namespace brivanta::masks {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

QChar digitSlot(int, QChar c) { return isAsciiDigit(c) ? c : QChar(); }

// First 12 places alphanumeric, the check digits numeric.
QChar cnpjSlot(int index, QChar c) {
  if (isAsciiDigit(c)) return c;
  if (index < 12 && isAsciiLetter(c)) return c.toUpper();
  return QChar();
}

int slotCount(QStringView mask) { return int(mask.count(u'#')); }

}  // namespace

Edit applyMask(QStringView mask, const QString& text, int cursor, const SlotRule& rule) {
  Edit out;
  const int slotTotal = slotCount(mask);
  int maskPos = 0;
  int filled = 0;
  bool cursorPlaced = cursor <= 0;
  for (int i = 0; i < text.size() && filled < slotTotal; ++i) {
    // Noted before this character's separators are written: "1199" with the cursor at 2 gives
    // "(11" so far, hence cursor 3, ahead of ") ".
    if (!cursorPlaced && i >= cursor) {
      out.cursor = int(out.text.size());
      cursorPlaced = true;
    }
    const QChar kept = rule(filled, text.at(i));
    if (kept.isNull()) continue;
    while (maskPos < mask.size() && mask.at(maskPos) != u'#') out.text += mask.at(maskPos++);
    out.text += kept;
    ++maskPos;
    ++filled;
  }
  // The cursor sat at the end of the text, or past the last character that fitted.
  if (!cursorPlaced) out.cursor = int(out.text.size());
  return out;
}

Edit applyDigitMask(QStringView mask, const QString& text, int cursor) {
  return applyMask(mask, text, cursor, digitSlot);
}

Edit formatCnpj(const QString& text, int cursor) { return applyMask(kCnpjMask, text, cursor, cnpjSlot); }

Edit formatCpfCnpj(const QString& text) {
  int taken = 0;
  bool letter = false;
  for (const QChar c : text) {
    if (isAsciiLetter(c)) {
      letter = true;
      ++taken;
    } else if (isAsciiDigit(c)) {
      ++taken;
    }
  }
  // Twelve digits already switch to the CNPJ mask, while eleven still fill a CPF.
  Edit out =
      letter || taken > 11 ? formatCnpj(text, int(text.size())) : applyDigitMask(kCpfMask, text, int(text.size()));
  out.cursor = int(out.text.size());
  return out;
}

Edit formatPhone(const QString& text, int cursor) {
  int digits = 0;
  for (const QChar c : text)
    if (isAsciiDigit(c)) ++digits;
  return applyDigitMask(digits >= 11 ? QStringView(u"(##) #####-####") : QStringView(u"(##) ####-####"), text, cursor);
}

}  // namespace brivanta::masks
