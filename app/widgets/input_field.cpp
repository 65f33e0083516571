#include "widgets/input_field.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"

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
  m_float.setDuration(150);
  m_float.setStartValue(0.0);
  m_float.setEndValue(1.0);
  m_float.setEasingCurve(QEasingCurve::OutCubic);
  connect(&m_float, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(m_edit, &QLineEdit::returnPressed, this, &InputField::submitted);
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
    m_eye->setFocusPolicy(Qt::NoFocus);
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

QRectF InputField::boxRect() const { return QRectF(0.75, kTop + 0.75, width() - 1.5, kBoxHeight - 1.5); }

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
  return QWidget::eventFilter(watched, event);
}

void InputField::mousePressEvent(QMouseEvent*) { m_edit->setFocus(Qt::MouseFocusReason); }

void InputField::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  const auto& s = t.scheme;
  const auto& tt = *t.text;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  const bool focused = m_edit->hasFocus();
  const bool hasError = !m_error.isEmpty();
  const QRectF box = boxRect();
  const qreal f = m_float.currentValue().toReal();

  // Label geometry: resting inside the box in body medium, floating on the border in body small.
  const QFont restFont = tt.bodyMedium.font();
  QFont floatFont = tt.bodySmall.font();
  floatFont.setWeight(QFont::Medium);
  const qreal restSize = tt.bodyMedium.size, floatSize = tt.bodySmall.size;
  QFont labelFont = restFont;
  labelFont.setPixelSize(qRound(restSize + (floatSize - restSize) * f));
  if (f > 0.5) labelFont.setWeight(QFont::Medium);
  const QFontMetricsF lfm(labelFont);
  const qreal labelW = lfm.horizontalAdvance(m_label);
  const qreal labelX = kPadX + (m_leading ? 28 * (1 - f) : 0);
  const qreal restY = box.center().y();
  const qreal floatY = box.top();
  const qreal labelCY = restY + (floatY - restY) * f;

  // Fill, then the border with a notch behind a floating label.
  p.setPen(Qt::NoPen);
  p.setBrush(t.components.inputFill);
  p.drawRoundedRect(box, 10, 10);

  QColor border = t.components.inputBorder;
  qreal bw = 1;
  if (hasError) {
    border = s.error;
    bw = focused ? 1.5 : 1;
  } else if (focused) {
    border = s.primary;
    bw = 1.5;
  } else if (m_hovered && s.dark) {
    border = s.onSurfaceVariant;
  }
  if (s.dark && !focused && !hasError && !m_hovered) border = s.outline;
  QPainterPath outline;
  outline.addRoundedRect(box, 10, 10);
  if (f > 0.01 && !m_label.isEmpty()) {
    QPainterPath notch;
    const qreal gapW = (labelW + 8) * qMin<qreal>(1, f * 1.2);
    notch.addRect(QRectF(labelX - 4, box.top() - 3, gapW, 6));
    p.save();
    QPainterPath clip;
    clip.addRect(QRectF(rect()));
    p.setClipPath(clip.subtracted(notch));
    p.setPen(QPen(border, bw));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.restore();
  } else {
    p.setPen(QPen(border, bw));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
  }

  if (m_leading) theme::paintIcon(p, QRectF(kPadX - 2, box.top(), 24, box.height()), m_leading, s.onSurfaceVariant, 18);

  if (!m_label.isEmpty()) {
    QColor labelColor = s.onSurfaceVariant;
    if (f > 0.5) labelColor = hasError ? s.error : (focused ? s.primary : s.onSurfaceVariant);
    p.setFont(labelFont);
    p.setPen(labelColor);
    const qreal h = lfm.height();
    p.drawText(QRectF(labelX, labelCY - h / 2, labelW + 2, h), Qt::AlignLeft | Qt::AlignVCenter, m_label);
  }

  // Below the box: the error text in label small, or the hint line in body small.
  const qreal belowY = kTop + kBoxHeight + kBelowGap;
  const QRectF below(kPadX, belowY, width() - 2 * kPadX, height() - belowY);
  if (hasError) {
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
