#include "widgets/input_field.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/paint_cache.h"
#include "widgets/shaped_text.h"

namespace brivanta::widgets {

using theme::AppTheme;

namespace {
constexpr int kTop = 8;  // room above the box for the floating label
constexpr int kBoxHeight = 48;
constexpr int kPadX = 14;
constexpr int kBelowGap = 6;

// Height of `text` wrapped to `width` in `font`, capped to `maxLines` lines.
qreal wrappedHeight(const QString& text, const QFont& font, qreal width, qreal lineHeight, int maxLines) {
  if (text.isEmpty() || width <= 0) return 0;
  QTextLayout layout(text, font);
  layout.beginLayout();
  int lines = 0;
  while (lines < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines * lineHeight;
}

// Where the label stands at `progress`: resting inside the box in body medium, floating on
// the border in body small.
struct LabelPlace {
  QFont font;
  qreal x, centreY, width, height;
};

LabelPlace labelPlace(const QString& label, bool leading, qreal progress, const QRectF& box) {
  const auto& tt = AppTheme::textTheme();
  const qreal restSize = tt.bodyMedium.size, floatSize = tt.bodySmall.size;
  LabelPlace place{tt.bodyMedium.font(), 0, 0, 0, 0};
  place.font.setPixelSize(qRound(restSize + (floatSize - restSize) * progress));
  if (progress > 0.5) place.font.setWeight(QFont::Medium);
  place.width = textLineWidth(place.font, label);
  place.height = textLineHeight(place.font, label);
  place.x = kPadX + (leading ? 28 * (1 - progress) : 0);
  place.centreY = box.center().y() + (box.top() - box.center().y()) * progress;
  return place;
}
}  // namespace

void InputField::setLabel(const QString& label) {
  m_label = label;
  m_edit->setAccessibleName(label);
  update();
}

InputField::InputField(const QString& label, QWidget* parent) : QWidget(parent), m_label(label) {
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_edit = new QLineEdit(this);
  m_edit->setFrame(false);
  m_edit->setAccessibleName(label);
  m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
  m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  m_edit->installEventFilter(this);
  setFocusProxy(m_edit);
  // A child, so that whoever waits for the widget's animations to end finds it.
  m_float.setParent(this);
  m_float.setDuration(150);
  m_float.setStartValue(0.0);
  m_float.setEndValue(1.0);
  m_float.setEasingCurve(QEasingCurve::OutCubic);
  connect(&m_float, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& t) {
    updateFloat(true);
    emit textChanged(t);
  });
  updateFloat(false);
  relayout();
}

void InputField::setHelperText(const QString& text) {
  m_helper = text;
  updateDescription();
  updateGeometry();
  update();
}

void InputField::setPasswordToggle(const QString& showTooltip, const QString& hideTooltip) {
  m_showTip = showTooltip;
  m_hideTip = hideTooltip;
  m_edit->setEchoMode(QLineEdit::Password);
  if (!m_eye) {
    m_eye = new IconButton(theme::icons::kVisibility, this, 20);
    m_eye->setObjectName(QStringLiteral("eyeButton"));
    // Reached by Tab after the text; a click leaves the keyboard in the text.
    m_eye->setFocusPolicy(Qt::TabFocus);
    connect(m_eye, &QAbstractButton::clicked, this, [this] {
      const bool hidden = m_edit->echoMode() == QLineEdit::Password;
      m_edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
      m_eye->setGlyph(hidden ? theme::icons::kVisibilityOff : theme::icons::kVisibility);
      updateEyeName();
    });
  }
  m_eye->setGlyph(theme::icons::kVisibility);
  updateEyeName();
  relayout();
}

void InputField::setLeadingIcon(char32_t glyph) {
  m_leading = glyph;
  relayout();
  update();
}

// The error or hint is painted, not a widget: assistive technology reads it as the field's
// description instead.
void InputField::updateDescription() { m_edit->setAccessibleDescription(m_error.isEmpty() ? m_helper : m_error); }

void InputField::updateEyeName() {
  if (!m_eye) return;
  const bool hidden = m_edit->echoMode() == QLineEdit::Password;
  const QString tip = hidden ? m_showTip : m_hideTip;
  m_eye->setToolTip(tip);
  m_eye->setAccessibleName(
      !tip.isEmpty() ? tip : (hidden ? QStringLiteral("Mostrar senha") : QStringLiteral("Ocultar senha")));
}

bool InputField::validate() {
  setErrorText(m_validator ? m_validator(m_edit->text()) : QString());
  return m_error.isEmpty();
}

void InputField::setErrorText(const QString& error) {
  if (m_error == error) return;
  m_error = error;
  updateDescription();
  updateGeometry();
  update();
}

// On the half pixel: a one-pixel outline falls on whole pixels, in its full colour.
QRectF InputField::boxRect() const { return QRectF(0.5, kTop + 0.5, width() - 1.0, kBoxHeight - 1.0); }

int InputField::belowHeight() const {
  const auto& tt = AppTheme::textTheme();
  const qreal w = qMax(40, width() - 2 * kPadX);
  if (!m_error.isEmpty())
    return kBelowGap +
           qCeil(wrappedHeight(m_error, tt.labelSmall.font(), w, qMax<qreal>(tt.labelSmall.lineHeight(), 14), 2));
  if (!m_helper.isEmpty())
    return kBelowGap + qCeil(wrappedHeight(m_helper, tt.bodySmall.font(), w, tt.bodySmall.lineHeight(), 2));
  return 0;
}

QSize InputField::sizeHint() const { return QSize(280, kTop + kBoxHeight + belowHeight()); }
QSize InputField::minimumSizeHint() const { return QSize(120, kTop + kBoxHeight + belowHeight()); }

void InputField::relayout() {
  const int left = kPadX + (m_leading ? 28 : 0);
  const int right = kPadX + (m_eye ? 30 : 0);
  const int editH = 22;
  m_edit->setGeometry(left, kTop + (kBoxHeight - editH) / 2, qMax(10, width() - left - right), editH);
  if (m_eye) m_eye->move(width() - 8 - m_eye->width(), kTop + (kBoxHeight - m_eye->height()) / 2);
}

void InputField::resizeEvent(QResizeEvent*) {
  relayout();
  updateGeometry();
}

void InputField::updateFloat(bool animate) {
  const bool floating = m_edit->hasFocus() || !m_edit->text().isEmpty();
  const qreal target = floating ? 1.0 : 0.0;
  const qreal now = m_float.currentValue().isValid() ? m_float.currentValue().toReal() : 0.0;
  if (qFuzzyCompare(now + 1, target + 1) && m_float.state() != QAbstractAnimation::Running) return;
  m_float.stop();
  if (!animate || !isVisible()) {
    m_float.setStartValue(target);
    m_float.setEndValue(target);
    m_float.setDuration(0);
    m_float.start();
    m_float.setDuration(150);
    update();
    return;
  }
  m_float.setStartValue(now);
  m_float.setEndValue(target);
  m_float.start();
}

bool InputField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    updateFloat(true);
    update();
  }
  // Return is the field's own only when someone listens for it; else it goes on to the dialog,
  // whose default button takes it.
  if (watched == m_edit && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        isSignalConnected(QMetaMethod::fromSignal(&InputField::submitted))) {
      emit submitted();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void InputField::mousePressEvent(QMouseEvent*) { m_edit->setFocus(Qt::MouseFocusReason); }

InputField::Look InputField::look() const {
  const auto& t = AppTheme::current(this);
  const auto& s = t.scheme;
  const bool focused = m_edit->hasFocus();
  const bool hasError = !m_error.isEmpty();
  // A field that shows a hint ("R$ 0,00") keeps its label on the border: resting inside the box,
  // the label would be drawn over the hint.
  const qreal progress = m_edit->placeholderText().isEmpty() ? m_float.currentValue().toReal() : 1.0;
  Look look{&t, progress, t.components.inputBorder, 1, s.onSurfaceVariant};
  if (hasError) {
    look.border = s.error;
    look.borderWidth = focused ? 1.5 : 1;
  } else if (focused) {
    look.border = s.primary;
    look.borderWidth = 1.5;
  } else if (m_hovered && s.dark) {
    look.border = s.onSurfaceVariant;
  }
  if (look.progress > 0.5) look.labelColour = hasError ? s.error : (focused ? s.primary : s.onSurfaceVariant);
  return look;
}

void InputField::paintEvent(QPaintEvent*) {
  const Look l = look();
  const auto& s = l.theme->scheme;
  QPainter p(this);
  const QRectF box = boxRect();
  const PaintLayer fill = roundedFill(box, 10, l.theme->components.inputFill);
  const PaintLayer outline = [&](QPainter& painter) { paintOutline(painter, l); };
  PaintLayer icon;
  if (m_leading)
    icon = [&](QPainter& painter) {
      painter.setRenderHint(QPainter::Antialiasing);
      theme::paintIcon(painter, QRectF(kPadX - 2, box.top(), 24, box.height()), m_leading, s.onSurfaceVariant, 18);
    };
  // The label on its way between resting and floating is drawn afresh on every frame.
  const bool resting = m_float.state() != QAbstractAnimation::Running;
  PaintKey key(QLatin1String("InputField"));
  key << l.theme->components.inputFill << l.border << l.borderWidth << s.onSurfaceVariant << l.progress << m_leading
      << m_label;
  const Kept still = resting ? Kept::Alone : Kept::Never;
  paintCached(p, *this, key, {Layer(fill, still), Layer(outline, still), Layer(icon, still)});
  paintTexts(p, l);
}

// The border, with a notch behind a floating label.
void InputField::paintOutline(QPainter& p, const Look& look) const {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = boxRect();
  const qreal f = look.progress;
  QPainterPath outline;
  outline.addRoundedRect(box, 10, 10);
  if (f > 0.01 && !m_label.isEmpty()) {
    const LabelPlace label = labelPlace(m_label, m_leading, f, box);
    const qreal gapW = (label.width + 8) * qMin<qreal>(1, f * 1.2);
    const QRect notch = QRectF(label.x - 4, box.top() - 3, gapW, 6).toAlignedRect();
    p.save();
    // A clip of whole pixels: the engine clips a stroke to a few rectangles cheaply, while a
    // clip path is rasterised into a mask over the whole field on every paint.
    p.setClipRegion(QRegion(rect()).subtracted(QRegion(notch)));
    p.setPen(QPen(look.border, look.borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.restore();
  } else {
    p.setPen(QPen(look.border, look.borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
  }
}

// The label, and below the box the error text in label small or the hint line in body small.
void InputField::paintTexts(QPainter& p, const Look& look) const {
  const auto& s = look.theme->scheme;
  const auto& tt = *look.theme->text;
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (!m_label.isEmpty()) {
    const LabelPlace label = labelPlace(m_label, m_leading, look.progress, boxRect());
    p.setPen(look.labelColour);
    drawTextLine(p, QRectF(label.x, label.centreY - label.height / 2, label.width + 2, label.height), label.font,
                 m_label);
  }

  const qreal belowY = kTop + kBoxHeight + kBelowGap;
  const QRectF below(kPadX, belowY, width() - 2 * kPadX, height() - belowY);
  if (!m_error.isEmpty()) {
    p.setFont(tt.labelSmall.font());
    p.setPen(s.error);
    p.drawText(below, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_error);
  } else if (!m_helper.isEmpty()) {
    p.setFont(tt.bodySmall.font());
    p.setPen(s.onSurfaceVariant);
    p.drawText(below, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_helper);
  }
}

}  // namespace brivanta::widgets
