#pragma once

#include <QColor>
#include <QList>
#include <QRgb>

namespace brivanta::theme::designer {

// Each kind of field and special block has a colour of its own: its glyph, its tile's tint and
// its dialog's button. Drawn as ink it is toned to read on its tint; as a button's fill, toned so
// that the white text on it reads.
inline constexpr QRgb kIndigo = 0xFF6366F1;   // text, physical stock
inline constexpr QRgb kViolet = 0xFF8B5CF6;   // number
inline constexpr QRgb kEmerald = 0xFF10B981;  // value
inline constexpr QRgb kGreen = 0xFF059669;    // rate
inline constexpr QRgb kAmber = 0xFFF59E0B;    // discount
inline constexpr QRgb kBlue = 0xFF3B82F6;     // date
inline constexpr QRgb kSky = 0xFF0EA5E9;      // time, service
inline constexpr QRgb kTeal = 0xFF14B8A6;     // yes/no
inline constexpr QRgb kPink = 0xFFEC4899;     // choice, address
inline constexpr QRgb kOrange = 0xFFF97316;   // relation
inline constexpr QRgb kSlate = 0xFF64748B;    // e-mail
inline constexpr QRgb kSlateDark = 0xFF475569;  // phone
inline constexpr QRgb kOcean = 0xFF0284C7;    // URL
inline constexpr QRgb kPurple = 0xFF7C3AED;   // CPF/CNPJ
inline constexpr QRgb kCyan = 0xFF0891B2;     // record image

// The colours a user picks for a tag and for a document status; a new tag starts blue, a new
// status slate. Stored in the rows as they stand.
const QList<QColor>& tagColours();
const QList<QColor>& statusColours();
inline constexpr QRgb kNewTagColour = 0xFF3A86FF;
inline constexpr QRgb kNotStartedStatus = kSlate;
inline constexpr QRgb kInProgressStatus = kBlue;
inline constexpr QRgb kDoneStatus = kEmerald;

// A kind's colour as ink on its own tint (`fillAlpha` of it) over `card`: the nearest tone of its
// hue that reads at `ratio` there.
QColor inkOnTint(const QColor& kind, qreal fillAlpha, const QColor& card, double ratio);
// A kind's colour as the fill of a button whose text is kOnKind: toned until the text reads.
QColor buttonFill(const QColor& kind);
inline constexpr QRgb kOnKind = 0xFFFFFFFF;
// The mark drawn on a picked colour's disc: dark on light colours, white on dark ones.
QColor markOn(const QColor& disc);

}  // namespace brivanta::theme::designer
