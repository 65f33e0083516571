#pragma once

#include <QRgb>

namespace brivanta::theme {

// The kinds of money movement that keep their colour whatever the theme: income and transfer
// (an expense takes the scheme's error colour).
inline constexpr QRgb kIncomeColor = 0xFF1AAD72;
inline constexpr QRgb kTransferColor = 0xFF84D9ED;

}  // namespace brivanta::theme
