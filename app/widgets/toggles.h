#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRadioButton>
#include <QVariantAnimation>

namespace brivanta::theme {
struct ColorScheme;
struct ThemeData;
}  // namespace brivanta::theme

namespace brivanta::widgets {

// A check box painted in the house style (corner radius 5), with an optional text beside it.
class CheckBox : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CheckBox(const QString& text = QString(), QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A radio button painted in the house style, legible on light and dark surfaces: a ring in the
// secondary text colour, in the check box's fill around a dot when chosen. Keeps QRadioButton's
// grouping and arrow keys.
class RadioButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit RadioButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(20, 20); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// An on/off switch with a sliding thumb.
class Switch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Switch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(52, 32); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void checkStateSet() override;
  void nextCheckState() override;

 private:
  QVariantAnimation m_slide;
};

// A fully rounded chip; when checkable, a selected chip is filled with the primary colour
// and shows a check mark. An optional delete glyph emits deleteRequested.
// With an accent (a fixed colour, or a role of the scheme so it follows the theme), a selected
// chip is instead tinted with it at 15 % and bordered and checked in it, made legible on the
// theme; an unselected one keeps the neutral border.
class Chip : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Chip(const QString& text, QWidget* parent = nullptr);
  void setDeletable(bool deletable);
  void setLeadingIcon(char32_t glyph);
  void setAccent(const QColor& colour);
  void setAccentRole(QColor theme::ColorScheme::*role);
  // The accent's ink on the chip's theme (border, check mark); invalid without an accent.
  QColor accentInk() const;
  QSize sizeHint() const override;

 signals:
  void deleteRequested();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QRectF deleteRect() const;
  bool m_deletable = false;
  char32_t m_leading = 0;
  QColor m_accent;
  QColor theme::ColorScheme::*m_accentRole = nullptr;
};

}  // namespace brivanta::widgets
