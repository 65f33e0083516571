#pragma once

#include <QColor>
#include <QRgb>

#include "theme/app_theme.h"

namespace brivanta::theme {

// Colours with a meaning in the client panel whatever the theme; text in them goes through
// legibleOn.
inline constexpr QRgb kPanelIncomeColor = kConfirmColor;      // income, paid, a finished run
inline constexpr QRgb kPanelExpenseColor = kAuthErrorColor;   // expense, failures
inline constexpr QRgb kPanelPendingColor = kLeaveColor;       // not yet paid
inline constexpr QRgb kPanelInProgressColor = 0xFF00598D;     // a run under way, the current step

}  // namespace brivanta::theme
