#include "theme/app_theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <vector>

#include "theme/app_fonts.h"
#include "theme/app_style.h"
#include "theme/legible_pairs.h"
#include "theme/luminance.h"
#include "theme/painted_cache.h"

namespace brivanta::theme {

namespace {

QColor argb(QRgb value) { return QColor::fromRgba(value); }

// The roots applyTo marked and their theme. A walk up from a widget compares its ancestors with
// these few pointers: asking each ancestor for a property by name searches its meta-object.
struct ThemedRoot {
  QPointer<QWidget> widget;
  bool dark;
  bool applicationWide = false;
};

std::vector<ThemedRoot>& themedRoots() {
  static std::vector<ThemedRoot> roots;
  return roots;
}

QString css(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(QString::number(c.alphaF(), 'f', 3));
}

TextStyle style(const char* family, qreal size, int weight, qreal spacing, qreal height) {
  TextStyle s;
  s.family = QString::fromLatin1(family);
  s.size = size;
  s.weight = weight;
  s.letterSpacing = spacing;
  s.height = height;
  return s;
}

TextTheme colored(const TextTheme& base, const ColorScheme& scheme) {
  TextTheme t = base;
  for (TextStyle* s : {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineLarge, &t.headlineMedium,
                       &t.headlineSmall, &t.titleLarge, &t.titleMedium, &t.titleSmall, &t.bodyLarge, &t.bodyMedium,
                       &t.bodySmall, &t.labelLarge, &t.labelMedium, &t.labelSmall})
    s->color = scheme.onSurface;
  return t;
}

// Upper tail of the normal distribution: the share of a blurred edge beyond distance x.
qreal gaussTail(qreal x, qreal sigma) { return 0.5 * std::erfc(x / (sigma * std::sqrt(2.0))); }

qreal blurSigma(qreal blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }

}  // namespace

// ---- TextStyle ----

QFont TextStyle::font() const {
  QFont f(family);
  f.setPixelSize(qMax(1, qRound(size)));
  f.setWeight(static_cast<QFont::Weight>(weight));
  if (!qFuzzyIsNull(letterSpacing)) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

TextStyle TextStyle::withColor(const QColor& c) const {
  TextStyle s = *this;
  s.color = c;
  return s;
}

TextStyle TextStyle::withSize(qreal value) const {
  TextStyle s = *this;
  s.size = value;
  return s;
}

TextStyle TextStyle::withWeight(int w) const {
  TextStyle s = *this;
  s.weight = w;
  return s;
}

// ---- BoxDecoration ----

qreal BoxDecoration::shadowExtent() const {
  qreal extent = 0;
  for (const BoxShadow& s : shadows) {
    const qreal reach = 3 * blurSigma(s.blur) + qMax(qAbs(s.offset.x()), qAbs(s.offset.y()));
    extent = qMax(extent, reach);
  }
  return std::ceil(extent);
}

// The decoration rasterised in place: what `paint` keeps as a picture.
static void paintRings(const BoxDecoration& box, QPainter& painter, const QRectF& rect) {
  const auto& [color, radius, shadows, borderColor, borderWidth] = box;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // A blurred shadow drawn as thin rings whose opacity follows the Gaussian edge profile.
  for (const BoxShadow& shadow : shadows) {
    const qreal sigma = blurSigma(shadow.blur);
    const QRectF base = rect.translated(shadow.offset);
    if (sigma <= 0) {
      painter.setBrush(shadow.color);
      painter.drawRoundedRect(base, radius, radius);
      continue;
    }
    const qreal step = 0.5;
    const qreal reach = 3 * sigma;
    for (qreal d = reach; d > -sigma; d -= step) {
      const qreal outer = d, inner = d - step;
      QPainterPath ring;
      const QRectF o = base.adjusted(-outer, -outer, outer, outer);
      ring.addRoundedRect(o, qMax<qreal>(0, radius + outer), qMax<qreal>(0, radius + outer));
      if (inner > -sigma) {
        QPainterPath hole;
        const QRectF i = base.adjusted(-inner, -inner, inner, inner);
        hole.addRoundedRect(i, qMax<qreal>(0, radius + inner), qMax<qreal>(0, radius + inner));
        ring = ring.subtracted(hole);
      }
      QColor c = shadow.color;
      c.setAlphaF(shadow.color.alphaF() * gaussTail(d - step / 2, sigma));
      painter.setBrush(c);
      painter.drawPath(ring);
    }
  }
  painter.setBrush(color);
  if (borderWidth > 0 && borderColor.isValid()) {
    const qreal half = borderWidth / 2;
    painter.setPen(QPen(borderColor, borderWidth));
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
  } else {
    painter.drawRoundedRect(rect, radius, radius);
  }
  painter.restore();
}

void BoxDecoration::paint(QPainter& painter, const QRectF& rect) const {
  // Kept as a picture per size and look: the rings below are dozens of antialiased paths.
  QString key = QStringLiteral("box %1 %2 %3 %4")
                    .arg(color.rgba(), 0, 16)
                    .arg(radius)
                    .arg(borderColor.isValid() ? borderColor.rgba() : 0, 0, 16)
                    .arg(borderWidth);
  for (const BoxShadow& s : shadows)
    key += QStringLiteral(" %1 %2 %3 %4").arg(s.color.rgba(), 0, 16).arg(s.blur).arg(s.offset.x()).arg(s.offset.y());
  const qreal reach = shadowExtent() + 1;
  paintCached(painter, rect.adjusted(-reach, -reach, reach, reach), key,
              [this, &rect](QPainter& p) { paintRings(*this, p, rect); });
}

// ---- AppTheme ----

const ColorScheme& AppTheme::lightScheme() {
  static const ColorScheme s = [] {
    ColorScheme c;
    c.dark = false;
    c.primary = argb(0xFF1C1C1C);
    c.onPrimary = argb(0xFFFFFFFF);
    c.primaryContainer = argb(0xFF1C1C1C);
    c.onPrimaryContainer = argb(0xFFF8F8F6);
    c.secondary = argb(0xFFA3A8B0);
    c.onSecondary = argb(0xFFFFFFFF);
    c.secondaryContainer = argb(0xFFF0F1F2);
    c.onSecondaryContainer = argb(0xFF1C1C1C);
    c.tertiary = argb(kLeaveColor);
    c.onTertiary = argb(0xFFFFFFFF);
    c.tertiaryContainer = argb(0xFFFFF7E2);
    c.onTertiaryContainer = argb(kLeaveColor);
    c.error = argb(kAuthErrorColor);
    c.onError = argb(0xFFFFFFFF);
    c.errorContainer = argb(0xFFFFE3D5);
    c.onErrorContainer = argb(kAuthErrorColor);
    c.surface = argb(0xFFF0F1F2);
    c.onSurface = argb(0xFF1C1C1C);
    c.surfaceDim = argb(0xFFE1E4E9);
    c.surfaceBright = argb(0xFFFFFFFF);
    c.surfaceContainerLowest = argb(0xFFFFFFFF);
    c.surfaceContainerLow = argb(0xFFF8F8F6);
    c.surfaceContainer = argb(0xFFF0F1F2);
    c.surfaceContainerHigh = argb(0xFFE1E4E9);
    c.surfaceContainerHighest = argb(0xFFE1E4E9);
    // The designer's #797E86 reads at 4.1:1 on white and 3.6:1 on the surface: the same grey
    // one step darker reads at 4.5:1 even on the highest container.
    c.onSurfaceVariant = argb(0xFF62666D);
    c.outline = argb(0x17000000);
    c.outlineVariant = argb(0x26000000);
    c.shadow = argb(0x1A1C1C1C);
    c.scrim = argb(0x331C1C1C);
    c.inverseSurface = argb(0xFF1C1C1C);
    c.inversePrimary = argb(0xFFF8F8F6);
    return c;
  }();
  return s;
}

const ColorScheme& AppTheme::darkScheme() {
  static const ColorScheme s = [] {
    ColorScheme c;
    c.dark = true;
    c.primary = argb(0xFFF8F8F6);
    c.onPrimary = argb(0xFF1C1C1C);
    c.primaryContainer = argb(0xFF25282D);
    c.onPrimaryContainer = argb(0xFFF8F8F6);
    c.secondary = argb(0xFFA3A8B0);
    c.onSecondary = argb(0xFF1C1C1C);
    c.secondaryContainer = argb(0x241C1C1C);
    c.onSecondaryContainer = argb(0xFFE1E4E9);
    c.tertiary = argb(0xFFFFD873);
    c.onTertiary = argb(0xFF1C1C1C);
    c.tertiaryContainer = argb(0xFF2A1A00);
    c.onTertiaryContainer = argb(0xFFFFD873);
    c.error = argb(0xFFFF7848);
    c.onError = argb(0xFF1C1C1C);
    c.errorContainer = argb(0xFF330018);
    c.onErrorContainer = argb(0xFFFF7848);
    c.surface = argb(0xFF1C1C1C);
    c.onSurface = argb(0xFFF8F8F6);
    c.surfaceDim = argb(0xFF101012);
    c.surfaceBright = argb(0xFF3A3D42);
    c.surfaceContainerLowest = argb(0xFF101012);
    c.surfaceContainerLow = argb(0xFF1C1C1C);
    c.surfaceContainer = argb(0xFF25282D);
    c.surfaceContainerHigh = argb(0xFF3A3D42);
    c.surfaceContainerHighest = argb(0xFF3A3D42);
    c.onSurfaceVariant = argb(0xFFCBCFD5);
    c.outline = argb(0x3DFFFFFF);
    c.outlineVariant = argb(0x14FFFFFF);
    c.shadow = argb(0xFF000000);
    c.scrim = argb(0xFF000000);
    c.inverseSurface = argb(0xFFF8F8F6);
    c.inversePrimary = argb(0xFF1C1C1C);
    return c;
  }();
  return s;
}

const TextTheme& AppTheme::textTheme() {
  static const TextTheme t = [] {
    TextTheme x;
    x.displayLarge = style(kDisplayFamily, 60, 400, -1.2, 1.08);
    x.displayMedium = style(kDisplayFamily, 38, 400, -0.38, 1.22);
    x.displaySmall = style(kDisplayFamily, 30, 400, -0.3, 1.22);
    x.headlineLarge = style(kDisplayFamily, 24, 400, -0.24, 1.22);
    x.headlineMedium = style(kDisplayFamily, 20, 400, 0, 1.22);
    x.headlineSmall = style(kDisplayFamily, 18, 400, 0, 1.45);
    x.titleLarge = style(kBodyFamily, 18, 600, -0.18, 1.22);
    x.titleMedium = style(kBodyFamily, 16, 600, -0.16, 1.22);
    x.titleSmall = style(kBodyFamily, 14, 600, -0.07, 1.22);
    x.bodyLarge = style(kBodyFamily, 16, 400, 0, 1.6);
    x.bodyMedium = style(kBodyFamily, 14, 400, 0, 1.45);
    x.bodySmall = style(kBodyFamily, 12, 400, 0, 1.45);
    x.labelLarge = style(kBodyFamily, 14, 500, -0.07, 1.3);
    x.labelMedium = style(kBodyFamily, 12, 500, 0.48, 1.3);
    x.labelSmall = style(kBodyFamily, 10, 500, 1.2, 1.2);
    return x;
  }();
  return t;
}

const ThemeData& AppTheme::light() {
  static const ThemeData t = buildTheme(lightScheme());
  return t;
}

const ThemeData& AppTheme::dark() {
  static const ThemeData t = buildTheme(darkScheme());
  return t;
}

BoxDecoration AppTheme::cardDecoration(const ColorScheme& scheme) {
  BoxDecoration d;
  d.color = scheme.dark ? argb(0xFF25282D) : argb(0xFFFFFFFF);
  d.radius = 14;
  d.shadows = {BoxShadow{argb(0x0F2C321A), 2, QPointF(0, 1)}, BoxShadow{argb(0x0A2C321A), 1, QPointF(0, 1)}};
  return d;
}

TextStyle AppTheme::fieldLabel(const ColorScheme& scheme) {
  TextStyle s = style(kBodyFamily, 12, 500, 0, 1.2);
  s.color = scheme.onSurface;
  return s;
}

TextStyle AppTheme::eyebrow(const QColor& colour) {
  TextStyle s = style(kDisplayFamily, 11, 600, 0, 1.2);
  s.color = colour;
  return s;
}

QColor AppTheme::withOpacity(QColor colour, qreal opacity) {
  colour.setAlphaF(qBound<qreal>(0, opacity, 1));
  return colour;
}

const ThemeData& AppTheme::current(const QWidget* widget) {
  const auto& roots = themedRoots();
  if (roots.empty()) return light();
  for (const QWidget* w = widget; w; w = w->parentWidget())
    for (const ThemedRoot& root : roots)
      if (root.widget.data() == w) return of(root.dark);
  // Not (yet) inside a themed part: a dialog or page being built before it joins its window is
  // drawn in the application's theme, the one of the window it will open over.
  for (const ThemedRoot& root : roots)
    if (root.applicationWide && !root.widget.isNull()) return of(root.dark);
  return light();
}

QColor legibleOn(const QColor& colour, const ThemeData& theme) {
  // The nearest tone of the hue that reads on the theme's highest container, as the theme's own
  // secondary text does: darker on a light theme, lighter on a dark one. It then reads on every
  // surface.
  return toneAgainst(colour, theme.scheme.surfaceContainerHighest, 4.5);
}

QColor legibleOnTint(const QColor& colour, qreal tint, const ThemeData& theme, double ratio) {
  if (!colour.isValid()) return colour;
  const QColor wash = AppTheme::withOpacity(colour, tint);
  QColor tone = colour;
  // The page and the card lie on one side of the middle grey in a theme: each pass moves the
  // tone further from both.
  for (const QColor& under : {theme.scheme.surface, theme.components.cardFill})
    tone = toneAgainst(tone, composited(wash, under), ratio);
  return tone;
}

void AppTheme::applyTo(QWidget* root, const ThemeData& theme, bool applicationWide) {
  if (!root) return;
  AppStyle::install();
  // Without this, every widget a style sheet polishes takes the application's palette instead of
  // its parent's, so a part themed apart from the application (a dark menu, a screen under
  // test) keeps light fills and texts.
  QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
  if (applicationWide) QApplication::setPalette(theme.palette);
  auto& roots = themedRoots();
  // A deleted root leaves a null pointer that matches no widget; drop those as others come.
  std::erase_if(roots, [root](const ThemedRoot& r) { return r.widget.isNull() || r.widget.data() == root; });
  // One application-wide root: the latest.
  if (applicationWide)
    for (ThemedRoot& r : roots) r.applicationWide = false;
  roots.push_back({root, theme.isDark(), applicationWide});
  root->setPalette(theme.palette);
  root->setFont(theme.coloredText.bodyMedium.font());
  AppStyle::restyle(root);
  root->update();
}

ThemeData AppTheme::buildTheme(const ColorScheme& s) {
  ThemeData t;
  t.scheme = s;
  t.text = &textTheme();
  t.coloredText = colored(textTheme(), s);

  ComponentColors& c = t.components;
  c.filledButtonBackground = s.dark ? argb(0xFFFFFFFF) : argb(0xFF1C1C1C);
  c.filledButtonForeground = s.dark ? argb(0xFF1C1C1C) : argb(0xFFFFFFFF);
  c.disabledBackground = withOpacity(s.onSurface, 0.12);
  c.disabledForeground = withOpacity(s.onSurface, 0.38);
  c.inputFill = s.dark ? s.surfaceContainerLow : argb(0xFFFCFCFC);
  // A field's outline is what tells it apart from the card it sits on: 3:1 against every
  // surface of its scheme (the designer's #CBCFD5 read at 1.5:1 on white).
  c.inputBorder = s.dark ? argb(0xFF7A7F87) : argb(0xFF858A92);
  c.dialogBackground = s.dark ? s.surfaceContainer : s.surfaceBright;
  c.cardFill = s.dark ? argb(0xFF25282D) : argb(0xFFFFFFFF);
  c.switchThumbOn = argb(0xFFF8F8F6);
  c.switchThumbOff = s.dark ? argb(0xFFA3A8B0) : argb(0xFFFFFFFF);
  c.switchTrackOn = s.dark ? argb(0xFFE1E4E9) : argb(0xFF1C1C1C);
  c.switchTrackOff = s.dark ? argb(0xFF3A3D42) : argb(0xFFCBCFD5);
  c.checkFill = s.dark ? argb(0xFFF8F8F6) : argb(0xFF1C1C1C);
  c.checkMark = s.dark ? argb(0xFF1C1C1C) : argb(0xFFF8F8F6);
  c.checkBorder = argb(0xFFCBCFD5);
  c.menuBackground = s.dark ? s.surfaceContainerHigh : s.surfaceContainerLowest;
  c.focus = argb(0x73FFF86B);
  c.hover = withOpacity(s.onSurface, 0.08);
  c.splash = withOpacity(s.primary, 0.15);
  c.highlight = withOpacity(s.primary, 0.08);

  QPalette& p = t.palette;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(g, QPalette::Window, s.surface);
    p.setColor(g, QPalette::WindowText, s.onSurface);
    p.setColor(g, QPalette::Base, c.inputFill);
    p.setColor(g, QPalette::AlternateBase, s.surfaceContainerLow);
    p.setColor(g, QPalette::Text, s.onSurface);
    p.setColor(g, QPalette::Button, s.surfaceContainer);
    p.setColor(g, QPalette::ButtonText, s.onSurface);
    p.setColor(g, QPalette::BrightText, s.onPrimary);
    p.setColor(g, QPalette::Highlight, withOpacity(s.primary, s.dark ? 0.35 : 0.18));
    p.setColor(g, QPalette::HighlightedText, s.onSurface);
    p.setColor(g, QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(g, QPalette::ToolTipText, s.inversePrimary);
    p.setColor(g, QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(g, QPalette::Link, s.primary);
    p.setColor(g, QPalette::LinkVisited, s.primary);
    p.setColor(g, QPalette::Light, s.surfaceBright);
    p.setColor(g, QPalette::Midlight, s.surfaceContainerHigh);
    p.setColor(g, QPalette::Mid, s.outlineVariant);
    p.setColor(g, QPalette::Dark, s.onSurfaceVariant);
    p.setColor(g, QPalette::Shadow, s.shadow);
  }
  p.setColor(QPalette::Disabled, QPalette::WindowText, c.disabledForeground);
  p.setColor(QPalette::Disabled, QPalette::Text, c.disabledForeground);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, c.disabledForeground);

  const TextTheme& tt = textTheme();
  const QString body = QString::fromLatin1(kBodyFamily);
  // Each set on such a widget alone (see AppStyle); tooltips, scroll areas and scroll bars are
  // drawn natively.
  const QString bodySize = QString::number(qRound(tt.bodyMedium.size));
  // No font in it: the style sets the text field's font (AppStyle::applySheet), see there why.
  // No text colour either: the palette's text and placeholder roles give them, where a sheet's
  // colour would make the placeholder that colour at half strength (3.3:1 on the field).
  t.textEditSheet =
      QStringLiteral(
          "QPlainTextEdit, QTextEdit { background: %1;"
          " border: 1px solid %2; border-radius: 10px; padding: 10px 14px;"
          " selection-background-color: %3; }\n"
          "QPlainTextEdit:focus, QTextEdit:focus { border: 1.5px solid %4; }\n"
          "QAbstractScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; border: none; }\n")
          .arg(css(c.inputFill), css(c.inputBorder), css(withOpacity(s.primary, 0.2)), css(s.primary));
  t.menuSheet =
      QStringLiteral(
          "QMenu { background: %1; border: 1px solid %2; border-radius: 14px; padding: 6px; }\n"
          "QMenu::item { color: %3; padding: 8px 14px; border-radius: 8px; font-family: '%4'; font-size: %5px; }\n"
          "QMenu::item:selected { background: %6; }\n"
          "QMenu::separator { height: 1px; background: %7; margin: 4px 8px; }\n")
          .arg(css(c.menuBackground), css(s.outlineVariant), css(s.onSurface), body, bodySize, css(c.hover),
               css(s.outline));
  return t;
}

}  // namespace brivanta::theme
