#pragma once

#include <QColor>

#include "theme/app_theme.h"
#include "theme/finance_colors.h"

// The meaning colours of the document's finance dialogs. They are fixed tones whatever the
// theme; on a dark theme text and icons in them go through theme::legibleOn.
namespace brivanta::finance_launch {

inline constexpr QRgb kExpenseColor = theme::kAuthErrorColor;  // expense and cost of goods
inline constexpr QRgb kIncomeChipColor = theme::kIncomeColor;    // the income switch
inline constexpr QRgb kInfoColor = theme::kInfoColor;             // taxes and information
inline constexpr QRgb kWarnColor = theme::kLeaveColor;           // discounts, what is left
inline constexpr QRgb kPaidColor = theme::kConfirmColor;         // paid, settled, income rows

// A meaning colour as text over the widget's theme.
inline QColor meaning(QRgb rgb, const theme::ThemeData& theme) { return theme::legibleOn(QColor::fromRgba(rgb), theme); }

}  // namespace brivanta::finance_launch
