#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

#include <optional>

class QPainter;

namespace brivanta::widgets {

// The house button: filled (dark fill), outlined or text, with an optional leading glyph and
// a busy state in which a spinner stands in place of the label and clicks are ignored.
class AppButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Variant { Filled, Outlined, Text };

  explicit AppButton(const QString& text, Variant variant = Variant::Filled, QWidget* parent = nullptr);

  Variant variant() const { return m_variant; }
  void setVariant(Variant variant);
  void setIcon(char32_t glyph);
  void setTrailingIcon(char32_t glyph);
  // Smaller height and padding, for links inside forms.
  void setCompact(bool compact);
  // Colours of the label (and of the fill for a filled button) instead of the theme's. Over
  // the page (no fill, or a faint one) a dark theme lifts them where they would not read.
  void setColors(const QColor& foreground, const QColor& background = QColor());
  void setUnderlined(bool underlined);

  void setBusy(bool busy);
  bool isBusy() const { return m_busy; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  QColor foreground() const;
  QColor background() const;
  bool labelOnSurface() const;
  QFont labelFont() const;
  // The room a label leaves: padding on each side, and the icons with their gaps. The size hint
  // and the painting share them, so a button at its natural width never elides.
  int padding() const { return m_compact ? 8 : 18; }
  qreal iconsWidth() const;

  Variant m_variant;
  char32_t m_icon = 0;
  char32_t m_trailingIcon = 0;
  bool m_compact = false;
  bool m_underlined = false;
  bool m_busy = false;
  bool m_hovered = false;
  QColor m_fg, m_bg;
  QVariantAnimation m_turn;
};

// A round, borderless button showing one glyph, with a hover halo and a tooltip.
class IconButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit IconButton(char32_t glyph, QWidget* parent = nullptr, int glyphSize = 20);

  void setGlyph(char32_t glyph);
  char32_t glyph() const { return m_glyph; }
  // Invalid: the theme's on-surface variant; a dark theme lifts a colour that would not read.
  void setColor(const QColor& colour);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  char32_t m_glyph;
  int m_glyphSize;
  QColor m_color;
  bool m_hovered = false;
};

// IconButton's look in `rect` of `owner`, for surfaces that draw such buttons themselves:
// `colour` as given to setColor, `halo` the opacity of the state circle (kHaloHovered, kHaloPressed
// or none).
inline constexpr qreal kHaloHovered = 0.10, kHaloPressed = 0.18;
void paintIconButton(QPainter& painter, const QWidget& owner, const QRect& rect, char32_t glyph, int glyphSize,
                     const QColor& colour, qreal halo);
inline int iconButtonSide(int glyphSize) { return glyphSize + 12; }

}  // namespace brivanta::widgets
