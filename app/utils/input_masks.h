#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// Brazilian masks (CPF, CNPJ, phone) as pure functions of the edited text and its cursor, so a
// line edit can switch masks while typing, which QLineEdit::setInputMask cannot.
namespace brivanta::masks {

struct Edit {
  QString text;
  int cursor = 0;
  bool operator==(const Edit&) const = default;
};

// What slot `index` of a mask stores for `c`: the character (possibly upper-cased) or a null
// QChar to drop it.
using SlotRule = std::function<QChar(int index, QChar c)>;

// Fills the '#' slots of `mask` with the characters of `text` that the rule takes, in order;
// the other mask characters are written only once a slot after them is filled (lazy), and
// characters beyond the last slot are dropped. The cursor stays after the same taken
// character it followed in `text`.
Edit applyMask(QStringView mask, const QString& text, int cursor, const SlotRule& rule);

// '#' takes a decimal digit only.
Edit applyDigitMask(QStringView mask, const QString& text, int cursor);

inline constexpr QStringView kCnpjMask = u"##.###.###/####-##";
inline constexpr QStringView kCpfMask = u"###.###.###-##";

// CNPJ since July 2026: the first 12 places take A–Z (lower case turns upper) or digits, the
// two check digits only digits. Stored numeric CNPJs format as before.
Edit formatCnpj(const QString& text, int cursor);

// A CPF (11 digits) or a CNPJ told apart as typed: a letter, or more than 11 characters, takes
// the CNPJ mask; digits alone up to 11 take the CPF mask. The cursor lands at the end.
Edit formatCpfCnpj(const QString& text);

// "(##) ####-####" up to ten digits, "(##) #####-####" with the eleventh; a twelfth is dropped.
Edit formatPhone(const QString& text, int cursor);

}  // namespace brivanta::masks
