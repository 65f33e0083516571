/*
 * Paints the small pieces the dashboard is made of: tinted boxes, glyphs, a progress bar,
 * hairlines, dots and cut-off text. The widgets keep their colours and sizes as members and draw
 * from them in paintEvent, so the setters of TintBox that change its fill or glyph ask for a
 * repaint. TintBox is the interactive one: setOnTap arms it, a left press marks it, and a release
 * inside it runs the action. The free functions build ready-made widgets that belong to the parent
 * passed in.
 */
#include "screens/dashboard/dashboard_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "theme/app_icons.h"
#include "theme/icon_map.h"
#include "widgets/accessibility.h"
#include "widgets/captions.h"

namespace brivanta::dashboard {

using theme::AppTheme;

// Finds the palette whose deep tone equals the colour, alpha included, and returns its bright
// tone. A colour outside the four palettes becomes itself at 20 % opacity.
QColor brightFor(const QColor& colour) {
  for (const CardPalette& tones : {kGreen, kAmber, kRed, kBlue})
    if (colour.rgba() == tones.deep) return QColor::fromRgba(tones.bright);
  return AppTheme::withOpacity(colour, 0.2);
}

char32_t named(const char* name) { return theme::IconMap::iconNameToData(QString::fromLatin1(name)); }

GlyphView::GlyphView(char32_t glyph, const QColor& colour, int size, QWidget* parent, qreal rotation)
    : QWidget(parent), m_glyph(glyph), m_colour(colour), m_size(size), m_rotation(rotation) {
  setFixedSize(size, size);
  // Clicks pass through to the widget beneath, so a glyph laid on a tappable box does not block
  // the tap.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (m_rotation != 0) {
    // Moves the origin to the centre, turns, and moves back; a bare rotate would swing the glyph
    // around the top left corner. At 24 px the pivot is (12, 12).
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_rotation);
    p.translate(-width() / 2.0, -height() / 2.0);
  }
  theme::paintIcon(p, QRectF(rect()), m_glyph, m_colour, m_size);
}

TintBox::TintBox(QWidget* parent) : QWidget(parent) {}

void TintBox::setColors(const QColor& fill, const QColor& border) {
  m_fill = fill;
  m_border = border;
  update();
}

void TintBox::setGlyph(char32_t glyph, const QColor& colour, qreal size, qreal rotation) {
  m_glyph = glyph;
  m_glyphColour = colour;
  m_glyphSize = size;
  m_glyphRotation = rotation;
  update();
}

// An empty function makes the box inert again, with the arrow cursor and no hover. Set the title
// and label properties and the tooltip before this call, because the accessible name is taken from
// them here, and only if none is set yet.
void TintBox::setOnTap(std::function<void()> onTap) {
  m_onTap = std::move(onTap);
  setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // With this attribute Qt repaints the box when the pointer enters or leaves.
  setAttribute(Qt::WA_Hover, bool(m_onTap));
  if (!m_onTap) return;
  // Enter, Space and the accessible press tap it; a reader names it by what it shows.
  widgets::makePressable(this, [this] { tap(); });
  if (accessibleName().isEmpty()) {
    const QString shown = property("title").toString() + property("label").toString();
    setAccessibleName(shown.isEmpty() ? toolTip() : shown);
  }
}

void TintBox::setHoverTint(const QColor& hover, const QColor& pressed) {
  m_hover = hover;
  m_pressedTint = pressed;
}

void TintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF r = QRectF(rect());
  // A pill 28 high gets a radius of 14; otherwise the radius that was set applies.
  const qreal radius = m_pill ? r.height() / 2 : m_radius;
  if (m_card) {
    theme::BoxDecoration deco = AppTheme::cardDecoration(AppTheme::current(this).scheme);
    deco.radius = radius;
    // Leaves room for the card's shadow inside the widget, at most 3 px and one less at the top.
    // With 3, a box of 100 by 40 draws its card at 94 by 35.
    const qreal extent = qMin<qreal>(deco.shadowExtent(), 3);
    r = r.adjusted(extent, extent - 1, -extent, -extent);
    deco.paint(p, r);
  } else {
    // A 1 px pen is centred on its path, so half a pixel of inset keeps the outline from being
    // clipped at the widget's edge.
    const qreal inset = m_border.isValid() ? 0.5 : 0;
    r = r.adjusted(inset, inset, -inset, -inset);
    p.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
    p.setBrush(m_fill.isValid() ? QBrush(m_fill) : Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);
  }
  // Drawn over the fill and before the glyph, so the tint does not dull the icon.
  if (m_onTap && (underMouse() || m_pressed)) {
    // The press tint wins while the button is down; without one the hover tint is used for both
    // states, and without that the theme's hover colour.
    const QColor tint = m_pressed && m_pressedTint.isValid() ? m_pressedTint
                        : m_hover.isValid()                   ? m_hover
                                                              : AppTheme::current(this).components.hover;
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(r, radius, radius);
  }
  if (m_glyph) {
    if (m_glyphRotation != 0) {
      // The pivot is the centre of the drawn area, which in the card look lies slightly below the
      // widget's centre.
      p.translate(r.center());
      p.rotate(m_glyphRotation);
      p.translate(-r.center());
    }
    theme::paintIcon(p, r, m_glyph, m_glyphColour, m_glyphSize);
  }
}

// A left press on a tappable box is accepted, so the matching release arrives here. Other presses
// go to QWidget, which ignores them and lets the parent handle them.
void TintBox::mousePressEvent(QMouseEvent* e) {
  if (m_onTap && e->button() == Qt::LeftButton) {
    m_pressed = true;
    update();
    e->accept();
    return;
  }
  QWidget::mousePressEvent(e);
}

void TintBox::mouseReleaseEvent(QMouseEvent* e) {
  // The mark is cleared before anything else runs, since the action may not leave a box to clear
  // it on.
  const bool was = m_pressed;
  m_pressed = false;
  update();
  // Letting go outside the box cancels the tap.
  if (was && m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    // The action may rebuild the view and delete this box.
    auto action = m_onTap;
    // Runs the local copy, which outlives the box; after this call no member may be touched, hence
    // the direct return.
    action();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

TintBox* iconChip(char32_t glyph, const CardPalette& palette, int iconSize, int box, QWidget* parent) {
  auto* chip = new TintBox(parent);
  chip->setFixedSize(box, box);
  // The corners grow with the chip: a box of 40 gets a radius of 12.8.
  chip->setRadius(0.32 * box);
  chip->setColors(QColor::fromRgba(palette.bright));
  chip->setGlyph(glyph, QColor::fromRgba(palette.deep), iconSize);
  // The chip lets clicks through to whatever holds it.
  chip->setAttribute(Qt::WA_TransparentForMouseEvents);
  return chip;
}

// Fractions outside 0 to 1 are clamped, so 1.3 fills the bar and -0.2 leaves it empty.
ProgressBar::ProgressBar(qreal fraction, const QColor& bar, const QColor& track, QWidget* parent)
    : QWidget(parent), m_fraction(qBound<qreal>(0, fraction, 1)), m_bar(bar), m_track(track) {
  setFixedHeight(5);
}

void ProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF r(rect());
  p.setBrush(m_track);
  // Half of the fixed height of 5, which makes the ends round.
  p.drawRoundedRect(r, 2.5, 2.5);
  // At zero the track stands alone; at 0.5 a bar 60 wide is filled for 30.
  if (m_fraction > 0) {
    p.setBrush(m_bar);
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * m_fraction, r.height()), 2.5, 2.5);
  }
}

namespace {
class Line : public QWidget {
 public:
  // Fixes the thickness alone; the length comes from the layout.
  Line(const QColor& c, bool vertical, QWidget* parent) : QWidget(parent), m_colour(c) {
    if (vertical) setFixedWidth(1);
    else setFixedHeight(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

 private:
  QColor m_colour;
};

class Dot : public QWidget {
 public:
  Dot(const QColor& c, int size, QWidget* parent) : QWidget(parent), m_colour(c) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  QColor m_colour;
};
}  // namespace

QWidget* rule(const QColor& colour, QWidget* parent, bool vertical) { return new Line(colour, vertical, parent); }

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  return widgets::fontLabel(text, font, colour, parent);
}

// Cuts the text afresh at each paint from the width at hand, while text() keeps the full string.
// It replaces QLabel's own drawing, so markup would appear as plain characters.
void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.setFont(font());
  const QRect r = contentsRect();
  p.drawText(r, int(alignment() | Qt::TextSingleLine), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

QLabel* elided(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new ElidedLabel(text, parent);
  label->setFont(font);
  QPalette pal = label->palette();
  // The colour goes through the palette because ElidedLabel::paintEvent takes its pen from
  // WindowText.
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
  return label;
}

QWidget* dot(const QColor& colour, int size, QWidget* parent) { return new Dot(colour, size, parent); }

}  // namespace brivanta::dashboard
