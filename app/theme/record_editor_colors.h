#pragma once

#include <QRgb>

namespace brivanta::theme {

// Dims the record form behind the value summary when the summary opens over it: near-black at
// 40 %, the same in both themes.
inline constexpr QRgb kSummaryScrim = 0x661C1C1C;

}  // namespace brivanta::theme
