#pragma once

// What a user sees of a window, measured on the pixels it rendered: the contrast of each text
// against what is painted behind it (a label's, and each run of text a widget paints itself),
// the boundary of each input against its surroundings,
// texts that overlap, are cut or covered, dialogs outside the window, controls with the
// platform's plain look, a chosen option that does not look chosen, words that lost their
// accents. Each finding names the widget and the figure.

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <cmath>
#include <limits>

#include "theme/luminance.h"
#include "widgets/choice_dropdown.h"
#include "widgets/input_field.h"
#include "widgets/paint_cache.h"

namespace audit {

// How a widget is named in a finding: its class, object name and accessible name or text.
inline QString nameOf(const QWidget* w) {
  QString out = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) out += QStringLiteral(" #") + w->objectName();
  QString text = w->accessibleName();
  if (text.isEmpty()) {
    if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    else if (auto* e = qobject_cast<const QLineEdit*>(w)) text = e->text().isEmpty() ? e->placeholderText() : e->text();
    else if (auto* d = qobject_cast<const brivanta::widgets::ChoiceDropdown*>(w)) text = d->currentText();
  }
  if (text.size() > 40) text = text.left(39) + QChar(0x2026);
  if (!text.isEmpty()) out += QStringLiteral(" \"%1\"").arg(text.simplified());
  return out;
}

inline QString plainText(const QLabel* l) {
  if (Qt::mightBeRichText(l->text()) && l->textFormat() != Qt::PlainText) {
    QTextDocument doc;
    doc.setHtml(l->text());
    return doc.toPlainText();
  }
  return l->text();
}

inline double contrast(QRgb a, QRgb b) { return brivanta::theme::contrastRatio(QColor(a), QColor(b)); }

// The colour most pixels of `r` have (the background there) and the share of them that have it.
inline QRgb modeColour(const QImage& img, const QRect& r, double* share = nullptr) {
  QHash<QRgb, int> counts;
  int total = 0;
  const QRect c = r & img.rect();
  for (int y = c.top(); y <= c.bottom(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = c.left(); x <= c.right(); ++x) {
      ++counts[line[x] | 0xFF000000u];
      ++total;
    }
  }
  QRgb best = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      best = it.key();
    }
  if (share) *share = total ? double(most) / total : 0;
  return best;
}

// The contrast of the strongest pixel of `r` against its background: how well its text reads
// at its crispest (anti-aliased edges only ever read less well).
inline double textContrast(const QImage& img, const QRect& r) {
  double share = 0;
  const QRgb bg = modeColour(img, r, &share);
  double best = 1.0;
  const QRect c = r & img.rect();
  for (int y = c.top(); y <= c.bottom(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = c.left(); x <= c.right(); ++x) best = std::max(best, contrast(line[x] | 0xFF000000u, bg));
  }
  return best;
}

// Text of 18 pt or more, or bold of 14 pt or more, reads at 3:1; any other at 4.5:1.
inline double neededContrast(const QFont& font) {
  const double pt = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
  const bool bold = font.weight() >= QFont::DemiBold;
  return (pt >= 18 || (bold && pt >= 14)) ? 3.0 : 4.5;
}

struct Context {
  QWidget* window;   // what was grabbed
  QImage image;      // its pixels
  QWidget* root;     // the part audited (the page, or the dialog over it)
  QList<QRect> covered;  // under a floating bar
  QRect area;        // where a dialog must lie, in window coordinates
  QStringList* findings;
  QString screen;
  void add(const QWidget* w, const QString& what) const {
    *findings << QStringLiteral("%1: %2: %3").arg(screen, w ? nameOf(w) : QStringLiteral("-"), what);
  }
};

// The part of `w` left to see, in window coordinates.
inline QRect shownRect(const QWidget* w, const QWidget* window) {
  const QRect visible = w->visibleRegion().boundingRect();
  if (visible.isEmpty()) return {};
  return QRect(w->mapTo(window, visible.topLeft()), visible.size());
}

inline bool faded(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (p->graphicsEffect() && p->graphicsEffect()->isEnabled()) return true;
  return false;
}

// A record's save bar floats over its form on purpose: the form scrolls clear of it.
inline bool floating(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    const QByteArray name = p->metaObject()->className();
    if (name.endsWith("FloatingActionBar") || name.endsWith("MobileActionBar")) return true;
  }
  return false;
}

// Where the floating bars lie in the window: what they cover is read once scrolled clear.
inline QList<QRect> floatingBars(QWidget* root, const QWidget* window) {
  QList<QRect> out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    const QByteArray name = w->metaObject()->className();
    if (w->isVisible() && (name.endsWith("FloatingActionBar") || name.endsWith("MobileActionBar")))
      out << QRect(w->mapTo(window, QPoint(0, 0)), w->size());
  }
  return out;
}

inline bool isTextField(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w);
}

// The text a widget shows, or "" when it shows none (an icon, an empty field).
inline QString shownText(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->pixmap().isNull() ? plainText(l).trimmed() : QString();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().trimmed();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) {
    if (e->echoMode() != QLineEdit::Normal && !e->text().isEmpty()) return QStringLiteral("••••");
    if (!e->text().isEmpty()) return e->text();
    if (!e->placeholderText().isEmpty()) return e->placeholderText();
    // An empty field shows its label inside it until it takes the focus; then the label sits on
    // its outline and the field shows only the cursor.
    if (auto* field = qobject_cast<const brivanta::widgets::InputField*>(e->parentWidget()); field && !e->hasFocus())
      return field->label();
    return QString();
  }
  if (auto* d = qobject_cast<const brivanta::widgets::ChoiceDropdown*>(w))
    return d->currentText().isEmpty() ? d->placeholderText() : d->currentText();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  return QString();
}

// Where the widget's text lies, in window coordinates (the whole box for wrapped or rich text,
// fields and buttons).
inline QRect textRect(const QWidget* w, const QWidget* window) {
  QRect r = w->contentsRect();
  if (auto* l = qobject_cast<const QLabel*>(w); l && !l->wordWrap() && !Qt::mightBeRichText(l->text())) {
    const QFontMetrics fm(l->font());
    const int lines = int(l->text().count(QLatin1Char('\n'))) + 1;
    QSize size(std::min(fm.horizontalAdvance(l->text()), r.width()), std::min(fm.height() * lines, r.height()));
    r = QStyle::alignedRect(l->layoutDirection(), l->alignment(), size, r.adjusted(l->margin(), l->margin(),
                                                                                   -l->margin(), -l->margin()));
  }
  return QRect(w->mapTo(window, r.topLeft()), r.size()) & shownRect(w, window);
}

// Labels, buttons, fields and drop-downs that show a text, under root.
inline QList<QWidget*> textWidgets(QWidget* root) {
  QList<QWidget*> out;
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* w : all) {
    if (!w->isVisible() || shownText(w).isEmpty()) continue;
    if (w->width() <= 0 || w->height() <= 0) continue;
    out << w;
  }
  return out;
}

// An icon glyph of the icon font (private use area) or a status dot: a graphic, read at 3:1.
inline bool isGlyph(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar ch : text) {
    const bool graphic = (ch.unicode() >= 0xE000 && ch.unicode() <= 0xF8FF) || ch.isSurrogate() || ch == QChar(0x25CF);
    if (!ch.isSpace() && !graphic) return false;
  }
  return true;
}

inline void checkContrast(const Context& c, QWidget* w) {
  if (!w->isEnabled() || faded(w)) return;  // inactive controls are exempt
  if (w->inherits("brivanta::theme::DecorativeIcon")) return;  // decoration, beside a text that says it
  QRect r;
  if (qobject_cast<QLabel*>(w)) r = textRect(w, c.window);
  else {
    const QRect box(w->mapTo(c.window, QPoint(0, 0)), w->size());
    // A control scrolled partly out of view may show none of its text: read once scrolled in.
    if (shownRect(w, c.window) != box) return;
    r = box.adjusted(4, 4, -4, -4);
  }
  if (r.width() < 3 || r.height() < 3 || !c.image.rect().contains(r)) return;
  const double measured = textContrast(c.image, r);
  for (const QRect& bar : c.covered)
    if (!floating(w) && bar.intersects(r)) return;
  const double needed = isGlyph(shownText(w)) ? 3.0 : neededContrast(w->font());
  if (measured + 0.005 < needed)
    c.add(w, QStringLiteral("text contrast %1:1 < %2:1").arg(measured, 0, 'f', 2).arg(needed, 0, 'f', 1));
}

// A run of text a widget paints itself (a delegate's row, a tile's title, a badge, a button's
// label): its text and font, and where its line box lies in the widget.
struct PaintedRun {
  QString text;
  QFont font;
  QRectF rect;
};

// A paint engine that draws nothing and keeps each run of text it is asked to draw, placed by
// the painter's transform. Every feature is claimed so that the painter hands text over as
// text, never as shapes.
class TextRecorderEngine : public QPaintEngine {
 public:
  TextRecorderEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & QPaintEngine::DirtyTransform) m_transform = state.transform();
    if (state.state() & QPaintEngine::DirtyPen) m_pen = state.pen().color();
    if (state.state() & QPaintEngine::DirtyOpacity) m_opacity = state.opacity();
  }
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    // A text drawn in no colour shows nothing to read; one drawn faded is an inactive item's (a
    // row already taken, a block already added), exempt as inactive controls are.
    if (item.text().trimmed().isEmpty() || m_pen.alpha() == 0 || m_opacity < 0.99) return;
    const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    runs << PaintedRun{item.text(), item.font(), m_transform.mapRect(box)};
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}

  QList<PaintedRun> runs;

 private:
  QTransform m_transform;
  QColor m_pen;
  qreal m_opacity = 1;
};

// A device of the widget's size and resolution for the recorder.
class TextRecorder : public QPaintDevice {
 public:
  explicit TextRecorder(const QWidget* like) : m_size(like->size()), m_dpiX(like->logicalDpiX()), m_dpiY(like->logicalDpiY()) {}
  QPaintEngine* paintEngine() const override { return &m_engine; }
  QList<PaintedRun> runs() const { return m_engine.runs; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return m_size.width();
      case PdmHeight: return m_size.height();
      case PdmWidthMM: return qRound(m_size.width() * 25.4 / m_dpiX);
      case PdmHeightMM: return qRound(m_size.height() * 25.4 / m_dpiY);
      case PdmDpiX:
      case PdmPhysicalDpiX: return m_dpiX;
      case PdmDpiY:
      case PdmPhysicalDpiY: return m_dpiY;
      case PdmNumColors: return std::numeric_limits<int>::max();
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  QSize m_size;
  int m_dpiX, m_dpiY;
  mutable TextRecorderEngine m_engine;
};

// The runs of text `w` paints itself, without its children and its background: what its own
// paint event draws. Painting caches are off meanwhile, so that text is drawn as text.
inline QList<PaintedRun> paintedRuns(QWidget* w) {
  if (w->width() <= 0 || w->height() <= 0) return {};
  TextRecorder recorder(w);
  const bool cached = brivanta::widgets::paintCacheEnabled();
  brivanta::widgets::setPaintCacheEnabled(false);
  w->render(&recorder, QPoint(), QRegion(), {});
  brivanta::widgets::setPaintCacheEnabled(cached);
  return recorder.runs();
}

// Text a widget paints itself, each run read on the pixels under it: labels and text fields are
// read as a whole by checkContrast (their text is drawn by Qt's own text controls).
inline void checkPaintedText(const Context& c, QWidget* w) {
  if (!w->isEnabled() || faded(w) || qobject_cast<QLabel*>(w) || isTextField(w)) return;
  if (w->inherits("brivanta::theme::DecorativeIcon")) return;
  const QRect shown = shownRect(w, c.window);
  if (shown.isEmpty()) return;
  const QPoint origin = w->mapTo(c.window, QPoint(0, 0));
  QSet<QString> said;
  for (const PaintedRun& run : paintedRuns(w)) {
    const QRect whole = run.rect.toAlignedRect().translated(origin);
    const QRect r = whole & shown;
    if (r.width() < 3 || r.height() < 3 || !c.image.rect().contains(r)) continue;
    // A line scrolled partly out of view shows a sliver of its glyphs: read once scrolled in.
    if (r.height() < whole.height()) continue;
    bool underBar = false;
    for (const QRect& bar : c.covered) underBar = underBar || (!floating(w) && bar.intersects(r));
    if (underBar) continue;
    // Something else drawn over it there (a child, a sibling on top) is read on its own.
    QWidget* hit = c.window->childAt(r.center());
    if (hit && hit != w && !w->isAncestorOf(hit) && !hit->isAncestorOf(w)) continue;
    const double needed = isGlyph(run.text) ? 3.0 : neededContrast(run.font);
    const double measured = textContrast(c.image, r);
    const QString text = run.text.simplified().left(30);
    if (measured + 0.005 < needed && !said.contains(text)) {
      said.insert(text);
      c.add(w, QStringLiteral("painted text \"%1\" contrast %2:1 < %3:1").arg(text).arg(measured, 0, 'f', 2).arg(needed, 0, 'f', 1));
    }
  }
}

// The boundary of an input: along its middle line, from just outside its box to just inside,
// the strongest colour against what lies outside it. A box whose fill or outline reads at 3:1
// against the surroundings passes on that side.
inline double boundaryContrast(const QImage& img, const QRect& box) {
  const int y = box.center().y();
  double best = 1.0;
  bool measured = false;
  auto side = [&](int outsideX, int from, int to) {
    if (outsideX < 0 || outsideX >= img.width() || y < 0 || y >= img.height()) return;
    const QRgb outside = modeColour(img, QRect(outsideX, y - 2, 1, 5));
    measured = true;
    for (int x = std::max(0, std::min(from, to)); x <= std::min(img.width() - 1, std::max(from, to)); ++x)
      best = std::max(best, contrast(img.pixel(x, y) | 0xFF000000u, outside));
  };
  side(box.left() - 4, box.left() - 1, box.left() + 5);
  side(box.right() + 4, box.right() + 1, box.right() - 5);
  return measured ? best : 21.0;
}

inline void checkBoundary(const Context& c, QWidget* w) {
  if (!w->isEnabled() || faded(w)) return;
  QWidget* control = nullptr;
  if (auto* field = qobject_cast<brivanta::widgets::InputField*>(w)) control = field;
  else if (auto* e = qobject_cast<QLineEdit*>(w); e && e->hasFrame() &&
                                                  !qobject_cast<brivanta::widgets::InputField*>(e->parentWidget()))
    control = e;
  else if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<brivanta::widgets::ChoiceDropdown*>(w))
    control = w;
  if (qobject_cast<QCheckBox*>(w) || w->inherits("brivanta::widgets::CheckBox")) {
    // The indicator sits at the left edge: its boundary is read there only.
    const QRect box(w->mapTo(c.window, QPoint(0, 0)), QSize(std::min(w->width(), 18), w->height()));
    if (box.left() < 4 || shownRect(w, c.window).isEmpty()) return;
    const int y = box.center().y();
    // An indicator under a floating bar or scrolled out shows what covers it: whether something
    // covers a control is the layout audit's question, not a contrast.
    const QWidget* top = c.window->childAt(box.left() + 4, y);
    if (top != w && !w->isAncestorOf(top)) return;
    const QRgb outside = modeColour(c.image, QRect(box.left() - 4, y - 2, 1, 5));
    double best = 1.0;
    for (int x = box.left(); x <= box.left() + 8; ++x) best = std::max(best, contrast(c.image.pixel(x, y), outside));
    if (best + 0.005 < 3.0) c.add(w, QStringLiteral("check box boundary contrast %1:1 < 3:1").arg(best, 0, 'f', 2));
    return;
  }
  if (!control) return;
  if (auto* e = qobject_cast<QLineEdit*>(control); e && e->isReadOnly()) return;
  QRect box(control->mapTo(c.window, QPoint(0, 0)), control->size());
  if (auto* field = qobject_cast<brivanta::widgets::InputField*>(control)) {
    const QRect edit = field->lineEdit()->geometry();
    box = QRect(box.left(), box.top() + edit.top(), box.width(), edit.height());
  }
  if (shownRect(control, c.window) != QRect(control->mapTo(c.window, QPoint(0, 0)), control->size())) return;
  for (const QRect& bar : c.covered)
    if (bar.intersects(box)) return;
  const double measured = boundaryContrast(c.image, box);
  if (measured + 0.005 < 3.0) c.add(control, QStringLiteral("boundary contrast %1:1 < 3:1").arg(measured, 0, 'f', 2));
}

// What is wrong with an amount a label shows cut ("R$ 1.234.5…"): its whole value must be in
// its tool tip and in what a screen reader says of it. Empty when it shows whole or says it.
inline QString cutFigureFault(const QLabel* l) {
  const QString shown = plainText(l);
  const QChar cut(0x2026);
  if (!shown.contains(QStringLiteral("R$")) || !shown.contains(cut)) return {};
  const QString kept = shown.left(shown.indexOf(cut));
  auto whole = [&](const QString& t) { return !t.contains(cut) && t.size() > kept.size() && t.startsWith(kept); };
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(l));
  const QString said = a ? a->text(QAccessible::Name) : QString();
  if (!whole(l->toolTip())) return QStringLiteral("figure cut, its tool tip \"%1\"").arg(l->toolTip());
  if (!whole(said)) return QStringLiteral("figure cut, read out as \"%1\"").arg(said);
  return {};
}

// A text cut: wider than its box on one line, taller than its box when wrapped, or squeezed
// below one line's height.
inline void checkCut(const Context& c, QWidget* w, const QStringList& elisions) {
  if (w->inherits("brivanta::theme::DecorativeIcon")) return;
  const QString text = shownText(w);
  // An amount cut short says its whole value, whatever the design shortens.
  if (auto* l = qobject_cast<QLabel*>(w))
    if (const QString fault = cutFigureFault(l); !fault.isEmpty()) {
      c.add(w, fault);
      return;
    }
  for (const QString& e : elisions)
    if (nameOf(w).contains(e)) return;
  const QFontMetrics fm(w->font());
  if (auto* l = qobject_cast<QLabel*>(w)) {
    const QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    if (l->wordWrap()) {
      const int need = l->heightForWidth(l->width());
      if (need > l->height() + 2) c.add(w, QStringLiteral("wrapped text cut: needs %1 px high, has %2").arg(need).arg(l->height()));
      return;
    }
    if (Qt::mightBeRichText(l->text())) return;
    int need = 0;
    for (const QString& line : l->text().split(QLatin1Char('\n'))) need = std::max(need, fm.horizontalAdvance(line));
    if (need > r.width() + 1) c.add(w, QStringLiteral("text cut: needs %1 px wide, has %2").arg(need).arg(r.width()));
    else if (fm.height() > r.height() + 3) c.add(w, QStringLiteral("text cut: needs %1 px high, has %2").arg(fm.height()).arg(r.height()));
    // An amount cut with its whole value in its tool tip and name is a figure's way to fit.
    else if (text.endsWith(QChar(0x2026)) && !l->toolTip().isEmpty() && l->toolTip() != text &&
             !text.contains(QStringLiteral("R$")))
      c.add(w, QStringLiteral("text elided"));
    return;
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    int need = fm.horizontalAdvance(b->text()) + 8;
    if (!b->icon().isNull()) need += b->iconSize().width() + 4;
    if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) need += 18;
    if (need > b->width() + 1 && b->sizeHint().width() > b->width() + 1)
      c.add(w, QStringLiteral("text cut: needs %1 px wide, has %2").arg(need).arg(b->width()));
    else if (fm.height() > b->height() + 2)
      c.add(w, QStringLiteral("text cut: needs %1 px high, has %2").arg(fm.height()).arg(b->height()));
    return;
  }
  if (isTextField(w) || qobject_cast<brivanta::widgets::ChoiceDropdown*>(w)) {
    if (fm.height() > w->height() + 2)
      c.add(w, QStringLiteral("field crushed: %1 px high, its text needs %2").arg(w->height()).arg(fm.height()));
  }
}

inline bool related(const QWidget* a, const QWidget* b) { return a->isAncestorOf(b) || b->isAncestorOf(a); }


inline void checkOverlaps(const Context& c, const QList<QWidget*>& texts) {
  QList<QRect> rects;
  for (QWidget* w : texts) rects << textRect(w, c.window);
  for (int i = 0; i < texts.size(); ++i)
    for (int j = i + 1; j < texts.size(); ++j) {
      const QRect hit = rects[i] & rects[j];
      if (hit.width() < 4 || hit.height() < 4 || related(texts[i], texts[j])) continue;
      if (floating(texts[i]) != floating(texts[j])) continue;
      c.add(texts[i], QStringLiteral("overlaps %1 by %2×%3 px").arg(nameOf(texts[j])).arg(hit.width()).arg(hit.height()));
    }
}

// A control left to the platform: a spin box (the app has none of its own look), or a drop-down
// with a style of its own (a sheet, another style) rather than the application's, which draws
// drop-downs as the app's fields.
inline void checkPlatformLook(const Context& c, QWidget* w) {
  if (qobject_cast<QAbstractSpinBox*>(w)) {
    c.add(w, QStringLiteral("platform-look spin box"));
    return;
  }
  if (!qobject_cast<QComboBox*>(w)) return;
  const bool ownStyle = w->style() != QApplication::style() || !w->styleSheet().isEmpty();
  if (ownStyle || !QApplication::style()->inherits("brivanta::theme::AppStyle"))
    c.add(w, QStringLiteral("platform-look drop-down"));
}

// Portuguese words as they read when their accents are lost on the way (a text typed without
// them, a lookup that strips them): each a whole word, any case.
inline const QStringList& unaccented() {
  static const QStringList words{
      QStringLiteral("Selecao"),     QStringLiteral("Unica"),        QStringLiteral("Multipla"),
      QStringLiteral("Descricao"),   QStringLiteral("Informacoes"),  QStringLiteral("Configuracoes"),
      QStringLiteral("Transacao"),   QStringLiteral("Transacoes"),   QStringLiteral("Numero"),
      QStringLiteral("Endereco"),    QStringLiteral("Codigo"),       QStringLiteral("Observacoes"),
      QStringLiteral("Opcoes"),      QStringLiteral("Servico"),      QStringLiteral("Servicos"),
      QStringLiteral("Orcamento"),   QStringLiteral("Calendario"),   QStringLiteral("Usuario"),
      QStringLiteral("Preco"),       QStringLiteral("Titulo"),       QStringLiteral("Relatorio"),
      QStringLiteral("Historico"),   QStringLiteral("Saida"),        QStringLiteral("Saidas"),
      QStringLiteral("Transferencia"), QStringLiteral("Periodo"),    QStringLiteral("Voce"),
      QStringLiteral("Nao"),         QStringLiteral("Sao"),          QStringLiteral("Conteudo"),
      QStringLiteral("Pagina"),      QStringLiteral("Paginas"),      QStringLiteral("Cabecalho"),
      QStringLiteral("Secao"),       QStringLiteral("Acoes"),        QStringLiteral("Situacao"),
      QStringLiteral("Medio"),       QStringLiteral("Mes"),          QStringLiteral("Vinculo"),
      QStringLiteral("Numerico"),    QStringLiteral("Unico"),        QStringLiteral("Multiplo"),
      QStringLiteral("Lancamento"),  QStringLiteral("Lancamentos"),  QStringLiteral("Sumario"),
      QStringLiteral("Composicao"),  QStringLiteral("Gestao"),       QStringLiteral("Proximo"),
      QStringLiteral("Credito"),     QStringLiteral("Debito"),       QStringLiteral("Invalido"),
  };
  return words;
}

inline QString unaccentedWord(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("(?<![\\p{L}])(%1)(?![\\p{L}])").arg(unaccented().join(QLatin1Char('|'))),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  const QRegularExpressionMatch m = pattern.match(text);
  return m.hasMatch() ? m.captured(1) : QString();
}

// Help markup that reaches a reader as it is written: a link's target, a callout's fence.
inline QString shownMarkup(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(R"(\]\((article|https?):|(^|\s):::\w*)"));
  const QRegularExpressionMatch m = pattern.match(text);
  return m.hasMatch() ? m.captured().trimmed() : QString();
}

// What a text says wrongly to its reader: a word whose accents are lost, markup shown raw.
inline QStringList textFaults(const QString& text) {
  QStringList out;
  if (const QString word = unaccentedWord(text); !word.isEmpty()) out << QStringLiteral("accents lost: \"%1\"").arg(word);
  if (const QString mark = shownMarkup(text); !mark.isEmpty()) out << QStringLiteral("markup shown: \"%1\"").arg(mark);
  return out;
}

// Every text a visible widget gives its reader: its own text, its tool tip, what it tells a
// screen reader (a control that paints its texts itself gives them there), and each text role
// of the rows a list shows (a delegate paints more than the display role).
inline void checkAccents(const Context& c, QWidget* w) {
  QStringList texts{shownText(w), w->toolTip()};
  if (!qobject_cast<QLineEdit*>(w))
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
      texts << a->text(QAccessible::Name) << a->text(QAccessible::Value) << a->text(QAccessible::Description);
  if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
    const QRect area = view->viewport()->rect();
    QList<int> roles{Qt::DisplayRole, Qt::ToolTipRole, Qt::AccessibleTextRole};
    for (int role = Qt::UserRole; role < Qt::UserRole + 40; ++role) roles << role;
    for (int row = 0; row < view->model()->rowCount() && row < 200; ++row)
      for (int column = 0; column < view->model()->columnCount(); ++column) {
        const QModelIndex index = view->model()->index(row, column);
        if (!view->visualRect(index).intersects(area)) continue;
        for (int role : roles)
          if (const QVariant v = index.data(role); v.typeId() == QMetaType::QString) texts << v.toString();
      }
  }
  QSet<QString> said;
  for (const QString& t : texts)
    for (const QString& fault : textFaults(t))
      if (!said.contains(fault)) {
        said.insert(fault);
        c.add(w, fault);
      }
}

// A text covered by another widget drawn over it: at its middle, what a click would reach is
// neither it nor one of its own.
inline void checkCovered(const Context& c, QWidget* w) {
  if (floating(w)) return;
  const QRect r = textRect(w, c.window);
  if (r.width() < 4 || r.height() < 4) return;
  for (const QRect& bar : c.covered)
    if (bar.intersects(r)) return;
  QWidget* hit = c.window->childAt(r.center());
  if (!hit || hit == w || w->isAncestorOf(hit) || hit->isAncestorOf(w)) return;
  // A sibling shown through (a transparent overlay that lets clicks by) is no cover.
  if (hit->testAttribute(Qt::WA_TransparentForMouseEvents)) return;
  c.add(w, QStringLiteral("covered by %1").arg(nameOf(hit)));
}

// Of two or more buttons that choose one thing (an exclusive group), the chosen one must look
// unlike the others: its fill or its ink differs from theirs by at least 1.5:1.
inline void checkChosenShown(const Context& c, QWidget* w) {
  auto* b = qobject_cast<QAbstractButton*>(w);
  if (!b || !b->isCheckable() || !b->isChecked() || !b->isEnabled()) return;
  QList<QAbstractButton*> others;
  if (b->group() && b->group()->exclusive()) {
    for (QAbstractButton* o : b->group()->buttons())
      if (o != b) others << o;
  } else if (b->autoExclusive() && b->parentWidget()) {
    for (QAbstractButton* o : b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
      if (o != b && o->autoExclusive() && o->isCheckable()) others << o;
  }
  auto look = [&](QWidget* x, QRgb* fill, QRgb* ink) {
    const QRect r = QRect(x->mapTo(c.window, QPoint(0, 0)), x->size()).adjusted(2, 2, -2, -2) & shownRect(x, c.window);
    if (r.width() < 4 || r.height() < 4) return false;
    *fill = modeColour(c.image, r);
    double best = 1.0;
    *ink = *fill;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int xx = r.left(); xx <= r.right(); ++xx) {
        const QRgb p = c.image.pixel(xx, y) | 0xFF000000u;
        if (const double k = contrast(p, *fill); k > best) {
          best = k;
          *ink = p;
        }
      }
    return true;
  };
  QRgb fill = 0, ink = 0;
  if (!look(b, &fill, &ink)) return;
  for (QAbstractButton* o : others) {
    if (!o->isVisible() || o->isChecked()) continue;
    QRgb ofill = 0, oink = 0;
    if (!look(o, &ofill, &oink)) continue;
    const double differs = std::max(contrast(fill, ofill), contrast(ink, oink));
    if (differs + 0.005 < 1.5)
      c.add(b, QStringLiteral("chosen state not shown: differs from %1 by %2:1 < 1.5:1").arg(nameOf(o)).arg(differs, 0, 'f', 2));
    return;
  }
}

// Every check over the audited part of the grabbed window.
// A control cut by what holds it where nothing scrolls to the rest of it (a row's buttons past
// the edge of a canvas that does not scroll sideways): out of reach for the mouse, and a focus
// ring drawn there is not seen.
inline void checkReach(const Context& c, QWidget* w) {
  const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                       qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
  if (!control || !w->isEnabled() || w->width() < 4 || w->height() < 4 || faded(w) || floating(w)) return;
  const QRect full(w->mapTo(c.window, QPoint(0, 0)), w->size());
  QRect shown = full;
  bool scrollsX = false, scrollsY = false;
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    // A list's own editors and row widgets scroll with the list.
    if (qobject_cast<QAbstractItemView*>(p)) return;
    shown &= QRect(p->mapTo(c.window, QPoint(0, 0)), p->size());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
      scrollsX = scrollsX || area->horizontalScrollBar()->maximum() > 0;
      scrollsY = scrollsY || area->verticalScrollBar()->maximum() > 0;
    }
    if (p == c.window) break;
  }
  if (shown.isEmpty() && (scrollsX || scrollsY)) return;  // scrolled out of view: scrolled back to
  const bool cutX = shown.width() < full.width(), cutY = shown.height() < full.height();
  if ((cutX && !scrollsX) || (cutY && !scrollsY))
    c.add(w, QStringLiteral("out of reach: %1×%2 of its %3×%4 shown, and nothing scrolls to the rest")
                 .arg(shown.width()).arg(shown.height()).arg(full.width()).arg(full.height()));
}

inline void run(const Context& c, const QStringList& elisions) {
  const QList<QWidget*> texts = textWidgets(c.root);
  for (QWidget* w : texts) {
    checkContrast(c, w);
    checkCut(c, w, elisions);
    checkCovered(c, w);
  }
  checkOverlaps(c, texts);
  QList<QWidget*> all = c.root->findChildren<QWidget*>();
  all.prepend(c.root);
  for (QWidget* w : all) {
    if (!w->isVisible() || shownRect(w, c.window).isEmpty()) continue;
    checkPaintedText(c, w);
    checkBoundary(c, w);
    checkPlatformLook(c, w);
    checkAccents(c, w);
    checkChosenShown(c, w);
    checkReach(c, w);
  }
  if (c.root != c.window) {
    const QRect r(c.root->mapTo(c.window, QPoint(0, 0)), c.root->size());
    if (!c.area.contains(r))
      c.add(c.root, QStringLiteral("lies outside the window: %1,%2 %3×%4 in %5×%6")
                        .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(c.area.width()).arg(c.area.height()));
  }
}

}  // namespace audit
