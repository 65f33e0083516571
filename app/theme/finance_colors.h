#pragma once

#include <QRgb>

#include "theme/app_theme.h"

namespace brivanta::theme {

// Colours that carry a meaning in the finance views whatever the theme. Text and icons in
// them go through legibleOn on a dark theme, as the other fixed meaning colours do; an expense
// takes the scheme's error colour.
inline constexpr QRgb kIncomeColor = 0xFF1AAD72;       // income and positive figures of the summaries
inline constexpr QRgb kTransferColor = 0xFF84D9ED;     // a transfer between accounts
inline constexpr QRgb kIncomingColor = kConfirmColor;  // money coming into an account
inline constexpr QRgb kPendingColor = kLeaveColor;     // a row not yet settled

}  // namespace brivanta::theme
