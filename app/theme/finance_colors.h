#pragma once

#include <QColor>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include "theme/app_theme.h"

namespace brivanta::theme {

// Colours that carry a meaning in the finance views whatever the theme. Text and icons in
// them go through legibleOn in both themes (the light theme darkens the green and the blue),
// their fills and bars keep the colour; an expense takes the scheme's error colour.
inline constexpr QRgb kIncomeColor = 0xFF1AAD72;       // income and positive figures of the summaries
inline constexpr QRgb kTransferColor = 0xFF84D9ED;     // a transfer between accounts
inline constexpr QRgb kIncomingColor = kConfirmColor;  // money coming into an account
inline constexpr QRgb kPendingColor = kLeaveColor;     // a row not yet settled
inline constexpr QRgb kInfoColor = 0xFF00598D;         // taxes and information
inline constexpr QRgb kSettledColor = 0xFF00897B;      // a paid row, an income in the history
inline constexpr QRgb kEditedColor = 0xFF1976D2;       // a changed row in the history
inline constexpr QRgb kImportedColor = 0xFF757575;     // a row brought in by an import
inline constexpr QRgb kBatchColor = 0xFF7B1FA2;        // rows created together
inline constexpr QRgb kNeutralColor = 0xFF9E9E9E;      // a category without a readable colour
// The financial report's status chips: settled rows, rows still pending.
inline constexpr QRgb kReportPaidChipColor = kConfirmColor;
inline constexpr QRgb kReportPendingChipColor = kLeaveColor;
// The report by document field: income and a balance of zero or more, expense and a negative
// balance (the printed reports use the same two).
inline constexpr QRgb kReportIncomeColor = 0xFF2E7D32;
inline constexpr QRgb kReportExpenseColor = 0xFFC62828;
// Text and icons on a filled chip or button of one of the colours above.
inline constexpr QRgb kOnMeaningColor = 0xFFFFFFFF;
inline constexpr QRgb kPaidColor = 0xFF1E8A44;     // a settled entry on the calendar, the incomes calendar
inline constexpr QRgb kExpenseColor = 0xFFDB4437;  // the expenses calendar
inline constexpr QRgb kTodayColor = 0xFFB07800;    // today's date on the calendar; kTodayOnDarkColor on a dark theme
inline constexpr QRgb kTodayOnDarkColor = 0xFFFFF86B;
// The agenda's parts of the day (the rest of the day takes the card's accent).
inline constexpr QRgb kMorningColor = 0xFFC8841A;
inline constexpr QRgb kEveningColor = 0xFF5B4B8A;

// A meaning's tones for cards and chips: the bright one is its accent on a dark theme and a
// badge fill, the deep one its accent on a light theme and the text on its bright and soft tones,
// the soft one a pale fill that stays light in both themes.
struct ToneFamily {
  QRgb bright;
  QRgb deep;
  QRgb soft;
  QColor accent(bool dark) const { return QColor::fromRgba(dark ? bright : deep); }
};
inline constexpr ToneFamily kIncomeTones{0xFF52D99F, kConfirmColor, 0xFFDAFFE0};
inline constexpr ToneFamily kExpenseTones{0xFFFF7848, kAuthErrorColor, 0xFFFFE3D5};
inline constexpr ToneFamily kPendingTones{kWarningColor, kLeaveColor, 0xFFFFF7E2};
inline constexpr ToneFamily kInfoTones{kTransferColor, kInfoColor, 0xFFDFFCFF};

// A category's glyph stands on its colour at this opacity, in its own tone of that colour
// (legibleOnTint), so the pale ones of the palette still read.
inline constexpr qreal kCategoryTint = 0.15;

// The colours a user picks for a category; stored as "#RRGGBB" in the category's row.
inline const QStringList& categoryPalette() {
  static const QStringList palette{
      QStringLiteral("#4CAF50"), QStringLiteral("#2196F3"), QStringLiteral("#F44336"), QStringLiteral("#FF9800"),
      QStringLiteral("#9C27B0"), QStringLiteral("#E91E63"), QStringLiteral("#00BCD4"), QStringLiteral("#795548"),
      QStringLiteral("#607D8B"), QStringLiteral("#FF5722"), QStringLiteral("#3F51B5"), QStringLiteral("#009688"),
      QStringLiteral("#CDDC39"), QStringLiteral("#FFC107"), QStringLiteral("#8BC34A"),
  };
  return palette;
}

// The colours a user picks for a calendar or an event; stored with it.
inline const QList<QRgb>& eventPalette() {
  static const QList<QRgb> palette{0xFF1A73E8, 0xFF0F9D58, 0xFFDB4437, 0xFFF4B400, 0xFF9334E6, 0xFF00BCD4,
                                   0xFFFF6D00, 0xFFE91E63, 0xFF607D8B, 0xFF4CAF50, 0xFF795548, 0xFF009688};
  return palette;
}

// A stored "#RRGGBB" (opaque) or "#AARRGGBB"; anything else reads as the neutral grey.
inline QColor storedColour(const QString& text) {
  QString hex = text.trimmed();
  if (hex.startsWith(u'#')) hex.remove(0, 1);
  bool ok = false;
  const uint value = hex.toUInt(&ok, 16);
  if (!ok || (hex.size() != 6 && hex.size() != 8)) return QColor::fromRgba(kNeutralColor);
  return QColor::fromRgba(hex.size() == 6 ? (0xFF000000u | value) : value);
}

}  // namespace brivanta::theme
