#pragma once

#include <QRgb>

// Fixed colours of the help centre and the support page: the callout kinds, the code box, the
// table's check marks, the ticket status groups and the banners keep their meaning in both
// themes.
namespace brivanta::theme::help {

struct CalloutColors {
  QRgb icon, backgroundLight, backgroundDark, border, textLight, textDark;
};
inline constexpr CalloutColors kWarningCallout{0xFFD9CC1C, 0xFFFFF7E2, 0x1AFFD873, 0x40FFD873, 0xFF5C3700, 0xFFFFD873};
inline constexpr CalloutColors kDangerCallout{0xFFFF7848, 0xFFFFE3D5, 0x1AFF7848, 0x40FF7848, 0xFF750037, 0xFFFF7848};
inline constexpr CalloutColors kTipCallout{0xFF52D99F, 0xFFDAFFE0, 0x1A52D99F, 0x4052D99F, 0xFF004258, 0xFF52D99F};
inline constexpr CalloutColors kInfoCallout{0xFF84D9ED, 0xFFDFFCFF, 0x1A84D9ED, 0x4084D9ED, 0xFF00598D, 0xFF84D9ED};

inline constexpr QRgb kCodeBackgroundDark = 0xFF101012;
inline constexpr QRgb kCodeBackgroundLight = 0xFFF0F1F2;
inline constexpr QRgb kCodeTextDark = 0xFFF8F8F6;
inline constexpr QRgb kCodeTextLight = 0xFF1C1C1C;

inline constexpr QRgb kCheckMark = 0xFF52D99F;
inline constexpr QRgb kCrossMark = 0xFFFF7848;

inline constexpr QRgb kDrawerScrim = 0x8A000000;  // black at 54 % behind the help drawer
inline constexpr QRgb kBookmarked = 0xFFFFD873;
inline constexpr QRgb kOnVideo = 0xFFFFFFFF;   // icon and badge text over a video picture
inline constexpr QRgb kVideoShade = 0xFF000000;  // the picture's gradient and the badge, with opacity

// A ticket's status badge: dark text on a pale fill in the light theme; in the dark theme the
// bright tone as text on a faint tint of itself over the card.
struct BadgeTones {
  QRgb lightText, lightFill, darkText;
  qreal darkTint;  // the bright tone's opacity as the fill in the dark theme
};
inline constexpr BadgeTones kResolvedBadge{0xFF004258, 0xFFDAFFE0, 0xFF52D99F, 0.15};
inline constexpr BadgeTones kInProgressBadge{0xFF5C3700, 0xFFFFF7E2, 0xFFFFD873, 0.15};
inline constexpr QRgb kErrorAccent = 0xFFFF7848;
inline constexpr QRgb kErrorBackground = 0xFFFFE3D5;
inline constexpr QRgb kSuccessAccent = 0xFF52D99F;
inline constexpr QRgb kSuccessBackground = 0xFFDAFFE0;

}  // namespace brivanta::theme::help
