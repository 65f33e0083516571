#pragma once

#include <QString>

namespace brivanta {

// The password policy: the message of the first rule `password` breaks, or an empty text
// when it keeps them all. A null text counts as empty.
QString passwordRuleError(const QString& password);

// The hint shown under every field that this policy validates.
inline constexpr auto kPasswordRuleHint = "Mínimo de 8 caracteres, com letra maiúscula, minúscula, número e símbolo.";

}  // namespace brivanta
