#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace brivanta::theme {

// The colour roles of one theme, light or dark.
struct ColorScheme {
  bool dark = false;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, surfaceDim, surfaceBright;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
  QColor onSurfaceVariant, outline, outlineVariant, shadow, scrim;
  QColor inverseSurface, inversePrimary;
};

// A text style in logical pixels; `height` is the line height as a multiple of the size.
struct TextStyle {
  QString family;
  qreal size = 14;
  int weight = 400;
  qreal letterSpacing = 0;
  qreal height = 1.45;
  QColor color;

  QFont font() const;
  int lineHeight() const { return qRound(size * height); }
  TextStyle withColor(const QColor& c) const;
  TextStyle withSize(qreal s) const;
  TextStyle withWeight(int w) const;
};

struct TextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
};

struct BoxShadow {
  QColor color;
  qreal blur = 0;
  QPointF offset;
};

// A filled rounded box with optional border and soft shadows, painted by `paint`.
struct BoxDecoration {
  QColor color;
  qreal radius = 0;
  QList<BoxShadow> shadows;
  QColor borderColor;
  qreal borderWidth = 0;

  // Paints the shadows outside and the box inside `rect`.
  void paint(QPainter& painter, const QRectF& rect) const;
  // How far the shadows reach beyond the box (for widgets that reserve room for them).
  qreal shadowExtent() const;
};

// The resolved colours of the components, derived once per scheme.
struct ComponentColors {
  QColor filledButtonBackground, filledButtonForeground;
  QColor disabledBackground, disabledForeground;
  QColor inputFill, inputBorder;
  QColor dialogBackground;
  QColor cardFill;
  QColor switchThumbOn, switchThumbOff, switchTrackOn, switchTrackOff;
  QColor checkFill, checkMark, checkBorder;
  QColor menuBackground;
  QColor focus, hover, splash, highlight;
};

struct ThemeData {
  ColorScheme scheme;
  const TextTheme* text = nullptr;  // shared, with body/display colours set per scheme
  TextTheme coloredText;
  ComponentColors components;
  QPalette palette;
  // The theme's sheets for multi-line text fields and menus, each set on such a widget alone by
  // AppStyle.
  QString textEditSheet, menuSheet;

  bool isDark() const { return scheme.dark; }
};

class AppTheme {
 public:
  static const ColorScheme& lightScheme();
  static const ColorScheme& darkScheme();
  static const ThemeData& light();
  static const ThemeData& dark();
  static const ThemeData& of(bool dark) { return dark ? AppTheme::dark() : light(); }

  // The shared text theme without colours; built once.
  static const TextTheme& textTheme();

  static BoxDecoration cardDecoration(const ColorScheme& scheme);
  static TextStyle fieldLabel(const ColorScheme& scheme);
  static TextStyle eyebrow(const QColor& colour);

  // A colour with its opacity replaced (red, green and blue kept).
  static QColor withOpacity(QColor colour, qreal opacity);

  // The theme a widget is drawn in: the nearest ancestor that carries a theme (see applyTo), else
  // the application's (a widget built before it joins its window), else the light theme.
  static const ThemeData& current(const QWidget* widget);
  // Marks `root` and everything below it as drawn in `theme`: palette, font and, through
  // AppStyle, the look of scroll bars, menus, text fields and tooltips. The
  // application's root view also makes it the application palette, so that widgets built
  // before they join the tree get it too.
  static void applyTo(QWidget* root, const ThemeData& theme, bool applicationWide = false);

 private:
  static ThemeData buildTheme(const ColorScheme& scheme);
};

// The text tone of `colour` (a meaning colour, a user's colour) over `theme`'s surfaces: text
// and icons in such a colour go through it, its fills and bars keep the colour itself. A colour
// that does not read on every surface of the theme (contrast under 4.5 : 1 on its highest
// container) takes the nearest tone of its hue that does: lighter on a dark theme, darker on a
// light one; a colour that reads is kept. Opacity is kept, so a tint made from it follows it.
QColor legibleOn(const QColor& colour, const ThemeData& theme);
// A glyph or text in `colour` over that colour's own tint (`tint` its opacity) on the theme's page
// or card, as a user's colour is drawn: the nearest tone of its hue that reads there at `ratio`,
// so the tint keeps the colour as picked and the mark on it stays legible.
QColor legibleOnTint(const QColor& colour, qreal tint, const ThemeData& theme, double ratio);

// Colours that keep their meaning whatever the theme: failure, danger and shortage; confirmation
// and a positive figure; leaving or a pending booking. They are dark tones: text and icons in
// them on a dark theme go through legibleOn.
inline constexpr QRgb kAuthErrorColor = 0xFF750037;
inline constexpr QRgb kConfirmColor = 0xFF004258;
inline constexpr QRgb kLeaveColor = 0xFF5C3700;
inline constexpr QRgb kToastBackground = 0xFF25282D;
inline constexpr QRgb kWarningColor = 0xFFFFD873;

}  // namespace brivanta::theme
