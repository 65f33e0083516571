#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icons.h"

// The dashboard's painted building blocks: tinted boxes, icon chips, glyphs and bars.
namespace brivanta::dashboard {

// A card palette: a light tone, a dark tone and the palest tone.
using CardPalette = theme::ToneFamily;
inline constexpr CardPalette kBlue = theme::kInfoTones;
inline constexpr CardPalette kAmber = theme::kPendingTones;
inline constexpr CardPalette kGreen = theme::kIncomeTones;
inline constexpr CardPalette kRed = theme::kExpenseTones;

inline QColor positiveAccent(bool dark) { return kGreen.accent(dark); }
inline QColor negativeAccent(bool dark) { return kRed.accent(dark); }
inline QColor warningAccent(bool dark) { return kAmber.accent(dark); }

// The agenda's kinds: deep in the light theme, bright in the dark one.
QColor brightFor(const QColor& colour);

// Glyphs the icon table does not name.
namespace glyph {
inline constexpr char32_t kRefresh = theme::icons::kRefresh;     // arrows turning clockwise
inline constexpr char32_t kArrow = theme::icons::kArrowForward;  // arrow_forward: the chevron, and turned for trends
}  // namespace glyph

// The glyph of an icon-table name.
char32_t named(const char* name);

// One glyph painted in a colour, optionally turned (degrees).
class GlyphView : public QWidget {
 public:
  GlyphView(char32_t glyph, const QColor& colour, int size, QWidget* parent = nullptr, qreal rotation = 0);
  QSize sizeHint() const override { return QSize(m_size, m_size); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char32_t m_glyph;
  QColor m_colour;
  int m_size;
  qreal m_rotation;
};

// A rounded box: fill and outline, a glyph centred when given; tappable with an action, then
// tinted on hover and press.
class TintBox : public QWidget {
 public:
  explicit TintBox(QWidget* parent = nullptr);
  void setColors(const QColor& fill, const QColor& border = QColor());
  void setRadius(qreal radius) { m_radius = radius; }
  // Pill-shaped: the radius is half the height.
  void setPill(bool pill) { m_pill = pill; }
  void setGlyph(char32_t glyph, const QColor& colour, qreal size, qreal rotation = 0);
  void setOnTap(std::function<void()> onTap);
  void setHoverTint(const QColor& hover, const QColor& pressed);
  // Paint the shared card decoration instead of the plain fill.
  void setCardLook(bool card) { m_card = card; }
  bool isTappable() const { return bool(m_onTap); }
  void tap() {
    if (m_onTap) m_onTap();
  }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  QColor m_fill, m_border, m_hover, m_pressedTint;
  qreal m_radius = 8;
  bool m_pill = false;
  bool m_card = false;
  bool m_pressed = false;
  char32_t m_glyph = 0;
  QColor m_glyphColour;
  qreal m_glyphSize = 0;
  qreal m_glyphRotation = 0;
  std::function<void()> m_onTap;
};

// The icon chip: a square of `box` with the glyph in the palette's deep tone on its bright one.
TintBox* iconChip(char32_t glyph, const CardPalette& palette, int iconSize, int box, QWidget* parent = nullptr);

// A thin rounded progress bar.
class ProgressBar : public QWidget {
 public:
  ProgressBar(qreal fraction, const QColor& bar, const QColor& track, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(60, 5); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  qreal m_fraction;
  QColor m_bar, m_track;
};

// One line of text cut with an ellipsis to the width it gets.
class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  QSize minimumSizeHint() const override { return QSize(20, QLabel::minimumSizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A 1 px rule.
QWidget* rule(const QColor& colour, QWidget* parent = nullptr, bool vertical = false);
// A label with a font and a text colour.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
QLabel* elided(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
// A small filled dot.
QWidget* dot(const QColor& colour, int size, QWidget* parent = nullptr);

}  // namespace brivanta::dashboard
