/*
 * Tests a password against the rules in a fixed order and returns at the first broken one, so
 * "abc" is told only about its length and "abcdefgh" only about the missing capital.
 */
#include "password_rules.h"

namespace brivanta {

QString passwordRuleError(const QString& password) {
  if (password.isEmpty()) return QStringLiteral("Informe uma senha.");
  // size() counts UTF-16 units, so an emoji outside the basic plane counts as two.
  if (password.size() < 8) return QStringLiteral("A senha deve ter no mínimo 8 caracteres.");
  bool lower = false, upper = false, digit = false, symbol = false;
  for (const QChar c : password) {
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z') lower = true;
    else if (u >= u'A' && u <= u'Z') upper = true;
    else if (u >= u'0' && u <= u'9') digit = true;
    else symbol = true;  // blanks and accented letters count as symbols
  }
  if (!lower) return QStringLiteral("Inclua ao menos uma letra minúscula.");
  if (!upper) return QStringLiteral("Inclua ao menos uma letra maiúscula.");
  if (!digit) return QStringLiteral("Inclua ao menos um número.");
  // "Senha123" ends here, while "Senha 123" passes because of its blank.
  if (!symbol) return QStringLiteral("Inclua ao menos um símbolo (ex.: ! @ # $ %).");
  return QString();
}

}  // namespace brivanta
