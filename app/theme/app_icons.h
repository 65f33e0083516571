#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QIcon;
class QLabel;
class QPainter;
class QWidget;

namespace brivanta::theme {

// Glyphs of the outline icon font used by the shell's own controls.
namespace icons {
inline constexpr char32_t kClose = 58614;
inline constexpr char32_t kVisibility = 57888;
inline constexpr char32_t kVisibilityOff = 57892;
inline constexpr char32_t kArrowBack = 57432;
inline constexpr char32_t kArrowForward = 57452;
inline constexpr char32_t kCheckCircle = 57732;
inline constexpr char32_t kEmail = 57876;
inline constexpr char32_t kLock = 58106;
inline constexpr char32_t kKey = 58070;
inline constexpr char32_t kWarning = 58592;
inline constexpr char32_t kError = 58594;
inline constexpr char32_t kInfo = 58062;
inline constexpr char32_t kPerson = 58562;
inline constexpr char32_t kGroup = 58582;
inline constexpr char32_t kShowChart = 57684;
inline constexpr char32_t kBarChart = 57680;
inline constexpr char32_t kAdd = 58324;
inline constexpr char32_t kSettings = 57968;
inline constexpr char32_t kHome = 58050;
inline constexpr char32_t kSearch = 58124;
inline constexpr char32_t kEdit = 58292;
inline constexpr char32_t kDelete = 58534;
inline constexpr char32_t kLogout = 58410;
inline constexpr char32_t kLogin = 58408;
inline constexpr char32_t kCategory = 58468;
inline constexpr char32_t kDownload = 57868;
inline constexpr char32_t kCalendar = 57608;
}  // namespace icons

QString iconText(char32_t codePoint);
QFont iconFont(qreal pixelSize);
// Draws one glyph centred in `rect`.
void paintIcon(QPainter& painter, const QRectF& rect, char32_t codePoint, const QColor& colour, qreal pixelSize);

// One glyph as an icon of `size` logical pixels, drawn at twice the resolution.
QIcon glyphIcon(char32_t codePoint, const QColor& colour, int size);

// A label showing one glyph of the icon font that only decorates (beside a text that says
// the same): assistive technology reports it as not there, so a screen reader does not read
// its private-use character.
QLabel* decorativeIcon(char32_t codePoint, qreal pixelSize, QWidget* parent);

}  // namespace brivanta::theme
