#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace brivanta::widgets {

// An indeterminate circular progress indicator; it turns only while visible.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(QWidget* parent = nullptr, int diameter = 24);

  void setColor(const QColor& colour);  // invalid colour: the theme's primary
  void setStrokeWidth(qreal width);
  QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }
  // Draws the indicator at a given phase (0..1) into `rect`; shared with buttons.
  static void paintArc(QPainter& painter, const QRectF& rect, const QColor& colour, qreal stroke, qreal phase);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  int m_diameter;
  qreal m_stroke = 2.5;
  QColor m_color;
  QVariantAnimation m_turn;
};

// A 3-pixel linear progress bar: a value from 0 to 1, or indeterminate when none is set.
class LinearProgress : public QWidget {
  Q_OBJECT
 public:
  explicit LinearProgress(QWidget* parent = nullptr);

  void setValue(std::optional<qreal> value);
  std::optional<qreal> value() const { return m_value; }
  void setColors(const QColor& bar, const QColor& track);  // invalid: from the theme
  QSize sizeHint() const override { return QSize(120, 3); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  std::optional<qreal> m_value;
  QColor m_bar, m_track;
  QVariantAnimation m_sweep;
};

}  // namespace brivanta::widgets
